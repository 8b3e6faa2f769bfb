// Values shared by the whole program: its folders, the catalog filter, the
// catalog on view, the counters and the load flag of long operations, and the
// fixed message texts. They live for the whole run.
#pragma once

#include <cstdint>
#include <string>

namespace vaultry {

// Folder of the running executable, with a trailing '/'.
extern std::string ProgramFolder;
// ProgramFolder + "Catalogs/".
extern std::string CatalogFolder;
// Prefix a catalog's file name must start with to be listed; empty lists all.
extern std::string CatalogFilter;
// Name of the catalog whose file the tree holds; empty when it holds none.
extern std::string CurrentCatalog;
// Entries counted by the count pass of a scan: the tree pass's progress maximum.
extern int32_t EntryCount;
// Nodes added so far by the running tree pass or load: the progress position.
extern int32_t AddedCount;
// True while a catalog file is being read into the tree.
extern bool CatalogLoading;

// The fourteen message texts, set by InitMessages().
extern std::string MsgWrongCharacter;
extern std::string MsgDeleteCatalogs;
extern std::string MsgRenameFailed;
extern std::string MsgRenameTargetExists;
extern std::string MsgCatalogExists;
extern std::string MsgCannotCreate;
extern std::string MsgNoCatalogAdded;
extern std::string MsgTotalEntries;
extern std::string MsgCatalogCount;
extern std::string MsgPreparing;
extern std::string MsgPressEsc;
extern std::string MsgFinishing;
extern std::string MsgFilesAndFolders;
extern std::string MsgItemsFound;

// Failure texts of the catalog file layer ("%s" is the path).
inline constexpr const char* kCannotOpenFile = "Cannot open file %s";
inline constexpr const char* kCannotCreateFile = "Cannot create file %s";
inline constexpr const char* kInvalidLevel = "Invalid level (%d) for item \"%s\"";

// Sets the fourteen message texts.
void InitMessages();

// The folder part of a path: everything up to and including the last '/';
// empty when the path holds none.
[[nodiscard]] std::string FolderOf(const std::string& path);

// Full path of the running executable (from /proc/self/exe, links resolved);
// empty when it can't be read.
[[nodiscard]] std::string ExecutablePath();

// Sets ProgramFolder from the given program file and CatalogFolder from it, and
// creates the catalog folder (with any missing folder above it) when it is
// missing. A failure to create it is silent: the list then shows no catalog.
void InitGlobalFolders(const std::string& programFile);

// The catalog path of a name: CatalogFolder + name + ".txt".
[[nodiscard]] std::string CatalogPath(const std::string& name);

// True when the name's catalog file lies directly in the catalog folder: the
// name holds no '/' and no NUL byte. Writing, renaming and deleting refuse any
// other name, as a file system refuses a forbidden file name.
[[nodiscard]] bool CatalogNameStaysInFolder(const std::string& name);

} // namespace vaultry
