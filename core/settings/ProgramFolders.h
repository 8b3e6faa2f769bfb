// Where Vaultry keeps its files: everything lies beside the executable, so a copy
// of the program in another folder is another Vaultry with its own catalogs and
// settings. The folders are set once at start-up and read by the whole program.
#pragma once

#include <string>

namespace vaultry {

// Folder of the running program, with a trailing '/'; empty until
// initProgramFolders runs.
[[nodiscard]] const std::string& programFolder();
// programFolder() + "Catalogs/".
[[nodiscard]] const std::string& catalogFolder();

// Sets the program folder from the given program file and the catalog folder from
// it, and creates the catalog folder (with any missing folder above it) when it is
// missing. A failure to create it is silent: the catalog list then shows nothing
// and writing a catalog fails at the write. Removes the temporary files that
// saves of Settings.ini which died left in the program folder
// (removeStaleTemporaryFiles); the catalog list does the same in the catalog
// folder as it is filled.
void initProgramFolders(const std::string& programFile);

// Empties both folders, as they are before initProgramFolders: a window test that
// starts a new main window in the same process starts from there.
void clearProgramFolders();

// Points the catalog folder elsewhere (the folder, with its trailing '/'), the
// program folder staying. For tests that need a catalog folder that is gone or
// can't be written.
void setCatalogFolder(const std::string& folder);

// The program file whose folder holds Settings.ini, Catalogs/ and Functions.rtf:
// the running executable, unless setProgramFile named another (tests run the
// window in a folder of their own). An empty path goes back to the executable.
[[nodiscard]] std::string programFile();
void setProgramFile(std::string path);

// Full path of Settings.ini beside programFile().
[[nodiscard]] std::string settingsFilePath();

// The folder part of a path: everything up to and including the last '/'; empty
// when the path holds none.
[[nodiscard]] std::string folderOf(const std::string& path);

// Full path of the running executable (from /proc/self/exe, links resolved);
// empty when it can't be read.
[[nodiscard]] std::string executablePath();

} // namespace vaultry
