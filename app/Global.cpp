/*
 * Holds the program-wide folders, counters and texts, and builds the paths that depend on them.
 * InitGlobalFolders has to run before CatalogPath, because an empty CatalogFolder would make the
 * result relative to the working directory. InitMessages likewise has to run before a message text
 * is used. Folder strings end in '/', so a path is made by plain appending.
 */
#include "app/Global.h"

#include <cerrno>
#include <climits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultry {

std::string ProgramFolder;
std::string CatalogFolder;
std::string CatalogFilter;
std::string CurrentCatalog;
int32_t EntryCount = 0;
int32_t AddedCount = 0;
bool CatalogLoading = false;

std::string MsgWrongCharacter;
std::string MsgDeleteCatalogs;
std::string MsgRenameFailed;
std::string MsgRenameTargetExists;
std::string MsgCatalogExists;
std::string MsgCannotCreate;
std::string MsgNoCatalogAdded;
std::string MsgTotalEntries;
std::string MsgCatalogCount;
std::string MsgPreparing;
std::string MsgPressEsc;
std::string MsgFinishing;
std::string MsgFilesAndFolders;
std::string MsgItemsFound;

void InitMessages() {
    // Lists eight of the nine characters a catalog name may not hold; the
    // asterisk is refused all the same.
    MsgWrongCharacter = "Wrong character \\ / : ? \" < > |";
    MsgDeleteCatalogs = "Delete selected catalogs?";
    MsgRenameFailed = "Error renaming catalog.";
    MsgRenameTargetExists = "Error renaming catalog. Catalog file already exists.";
    MsgCatalogExists = "Catalog file already exists.";
    MsgCannotCreate = "Cannot create catalog.";
    MsgNoCatalogAdded = "Operation aborted, no catalog added.";
    MsgTotalEntries = "Total files and folders: ";
    MsgCatalogCount = "Catalogs: ";
    MsgPreparing = "Preparing... Press ESC to abort";
    MsgPressEsc = "Press ESC to abort";
    MsgFinishing = "Finishing...";
    MsgFilesAndFolders = "files and folders";
    MsgItemsFound = "items found";
}

// "/opt/v/app" gives "/opt/v/"; a bare "app" gives an empty string, and a name appended to that is
// relative to the working directory.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExecutablePath() {
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        // readlink cuts a long path without an error and adds no NUL, so a completely filled
        // buffer may hold only part of it. Only a shorter count is accepted; otherwise the buffer
        // doubles and the link is read again.
        if (size_t(n) < buf.size()) {
            buf.resize(size_t(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

namespace {

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and every missing folder above it; false on failure.
bool ForceDirectories(const std::string& path) {
    if (path.empty())
        return false;
    // Starting at 1 skips a leading '/', which would give an empty first part. "/a/b" creates "/a"
    // and then "/a/b", the end of the string serving as the last separator.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also reported for a plain file of that name, so the result is checked once more.
    return DirectoryExists(path);
}

} // namespace

void InitGlobalFolders(const std::string& programFile) {
    ProgramFolder = FolderOf(programFile);
    const std::string catalogs = ProgramFolder + "Catalogs";
    if (!DirectoryExists(catalogs))
        (void)ForceDirectories(catalogs); // silent: the list then shows no catalog
    CatalogFolder = ProgramFolder + "Catalogs/";
}

std::string CatalogPath(const std::string& name) {
    return CatalogFolder + name + ".txt";
}

bool CatalogNameStaysInFolder(const std::string& name) {
    // A NUL would end the path early in C file calls and lose the ".txt". The name ".." passes,
    // because with the suffix it is the ordinary file name "...txt".
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

} // namespace vaultry
