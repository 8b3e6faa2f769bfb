// Where Vaultry keeps its files. A program folder the user can write is a portable
// home: Catalogs/ and Settings.ini lie beside the executable, so a copy of the
// program in another folder is another Vaultry with its own catalogs and settings.
// An installed Vaultry (a folder under /usr, a read-only prefix, another user's
// folder) keeps them in the user's XDG folders instead:
// $XDG_DATA_HOME/vaultry/Catalogs/ and $XDG_CONFIG_HOME/vaultry/Settings.ini. The
// folders are set once at start-up and read by the whole program.
#pragma once

#include "core/io/FileIo.h"

#include <string>

namespace vaultry {

// Folder of the running program, with a trailing '/'; empty until
// initProgramFolders runs.
[[nodiscard]] const std::string& programFolder();
// The folder of the catalogs, with a trailing '/': programFolder() + "Catalogs/"
// in a portable home, else userDataFolder() + "Catalogs/".
[[nodiscard]] const std::string& catalogFolder();

// Whether the program folder (with its trailing '/') is a portable home: a folder
// the user may write into (as the kernel judges it, so a read-only mount or a
// folder of another user is none) that does not lie under /usr/, where the
// system's packages live and nothing is written even by root.
[[nodiscard]] bool isPortableHome(const std::string& folder);

// The user's folders of an installed Vaultry, with a trailing '/':
// $XDG_DATA_HOME/vaultry/ (default ~/.local/share/vaultry/) and
// $XDG_CONFIG_HOME/vaultry/ (default ~/.config/vaultry/). A variable that is not an
// absolute path counts as unset; the home folder is $HOME, else the user's entry
// in the password database.
[[nodiscard]] std::string userDataFolder();
[[nodiscard]] std::string userConfigFolder();

// Sets the program folder from the given program file and, by isPortableHome,
// the catalog folder, and creates the catalog folder (with any missing folder
// above it) when it is missing; an installed Vaultry also creates the folder of
// its settings. A failure to create them is silent: the catalog list then shows
// nothing and writing a catalog fails at the write. Removes the temporary files
// that saves of Settings.ini which died left beside it (removeStaleTemporaryFiles);
// the catalog list does the same in the catalog folder as it is filled.
void initProgramFolders(const std::string& programFile);

// Empties both folders, as they are before initProgramFolders: a window test that
// starts a new main window in the same process starts from there.
void clearProgramFolders();

// Points the catalog folder elsewhere (the folder, with its trailing '/'), the
// program folder staying. For tests that need a catalog folder that is gone or
// can't be written.
void setCatalogFolder(const std::string& folder);

// The program file whose folder decides where Settings.ini, Catalogs/ and
// Functions.rtf are: the running executable, unless setProgramFile named another
// (tests run the window in a folder of their own). An empty path goes back to
// the executable.
[[nodiscard]] std::string programFile();
void setProgramFile(std::string path);

// Full path of Settings.ini: beside programFile() in a portable home, else in
// userConfigFolder().
[[nodiscard]] std::string settingsFilePath();

// The folder that holds what the user keeps: the program folder of a portable
// home, else the catalog folder. What the Explore command opens.
[[nodiscard]] std::string userFilesFolder();

// Full path of Functions.rtf: beside the program when it is there, else in the
// data folder of the installation the program belongs to (share/vaultry/ under
// the prefix of <prefix>/lib/vaultry/) when it is there; else the path beside the
// program, which then does not exist.
[[nodiscard]] std::string functionsDocumentPath();

// Full path of the running executable (from /proc/self/exe, links resolved);
// empty when it can't be read.
[[nodiscard]] std::string executablePath();

} // namespace vaultry
