#include "catalog/CatalogFiles.h"

#include "app/Global.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultry {

namespace {

bool IsFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode);
}

// Renames without replacing an existing entry. Where the file system lacks the
// atomic no-replace rename, the check and the rename are two steps.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0)
        return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

bool CatalogFileExists(const std::string& name) {
    if (!CatalogNameStaysInFolder(name))
        return false;
    struct stat st {};
    return lstat(CatalogPath(name).c_str(), &st) == 0 && !IsFolder(st);
}

bool RenameCatalogFile(const std::string& oldName, const std::string& newName) {
    if (!CatalogNameStaysInFolder(oldName) || !CatalogNameStaysInFolder(newName))
        return false;
    const std::string from = CatalogPath(oldName);
    struct stat st {};
    if (lstat(from.c_str(), &st) != 0 || IsFolder(st))
        return false;
    if (oldName == newName)
        return true;
    return RenameNoReplace(from, CatalogPath(newName));
}

bool DeleteCatalogFile(const std::string& name) {
    if (!CatalogNameStaysInFolder(name))
        return false;
    const std::string path = CatalogPath(name);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || IsFolder(st))
        return false;
    // A link's own mode always has its write bits; a plain file without any is
    // read-only and stays, as on a desktop that honours the read-only attribute.
    if (!S_ISLNK(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return unlink(path.c_str()) == 0;
}

} // namespace vaultry
