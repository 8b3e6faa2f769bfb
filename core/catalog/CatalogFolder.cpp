#include "core/catalog/CatalogFolder.h"

#include "core/catalog/CatalogAttributes.h"
#include "core/catalog/VolumeFacts.h"
#include "core/io/Trash.h"

#include "core/catalog/CatalogName.h"
#include "core/io/FileIo.h"
#include "core/settings/ProgramFolders.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultry {

namespace {

// Moves the file to the desktop's trash, so that the file manager can restore it;
// where no trash takes it, removes it.
void removeToTrash(const std::string& path) {
    if (!moveToTrash(path))
        (void)unlink(path.c_str());
}

// The filter part of a catalog pattern, ready for fnmatch: only '*' and '?' are
// wildcards, so brackets and backslashes in a catalog filter stand for themselves.
struct CatalogPattern {
    std::string escapedStem;
    bool withExtension = false; // the pattern ends in ".txt"
    bool matchesNothing = false;

    explicit CatalogPattern(std::string_view pattern) {
        if (pattern.find('/') != std::string_view::npos ||
            pattern.find('\0') != std::string_view::npos) {
            matchesNothing = true;
            return;
        }
        withExtension = pattern.ends_with(kCatalogExtension);
        if (withExtension)
            pattern.remove_suffix(kCatalogExtension.size());
        escapedStem.reserve(pattern.size() + 4);
        for (const char c : pattern) {
            if (c == '[' || c == ']' || c == '\\')
                escapedStem.push_back('\\');
            escapedStem.push_back(c);
        }
    }

    // When the pattern carries the catalog extension, the name must carry it
    // exactly; the rest matches without regard to letter case.
    [[nodiscard]] bool matches(std::string_view name) const {
        if (matchesNothing)
            return false;
        if (withExtension) {
            if (!name.ends_with(kCatalogExtension))
                return false;
            name.remove_suffix(kCatalogExtension.size());
        }
        return fnmatch(escapedStem.c_str(), std::string(name).c_str(), FNM_CASEFOLD) == 0;
    }
};

// True when the entry is a folder (or a link to one); entries that vanish while
// they are looked at count as no folder, as the listing saw them.
bool isFolderEntry(int dirFd, const dirent* entry) {
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return false;
    struct stat st {};
    return fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Renames without replacing an existing entry. Where the file system lacks the
// atomic no-replace rename, the check and the rename are two steps.
bool renameNoReplace(const std::string& from, const std::string& to) {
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

LinkRules catalogLinkRules() {
    LinkRules rules;
    rules.confineTo = catalogFolder();
    return rules;
}

std::string catalogPath(const std::string& name) {
    return catalogFolder() + name + std::string(kCatalogExtension);
}

void listCatalogFiles(const std::string& folder, const std::string& pattern,
                      std::vector<std::string>& names) {
    const CatalogPattern compiled(pattern);
    if (compiled.matchesNothing)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()),
                                                  &closedir);
    if (!dir)
        return;
    const int fd = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (compiled.matches(name) && !isFolderEntry(fd, entry))
            names.emplace_back(name);
    }
}

bool catalogNameCanBeWritten(const std::string& name) {
    return catalogNameStaysInFolder(name) && nameFitsItsFolder(catalogPath(name));
}

bool catalogFileExists(const std::string& name) {
    if (!catalogNameStaysInFolder(name))
        return false;
    struct stat st {};
    return lstat(catalogPath(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool renameCatalogFile(const std::string& oldName, const std::string& newName) {
    if (!catalogNameStaysInFolder(oldName) || !catalogNameStaysInFolder(newName))
        return false;
    const std::string from = catalogPath(oldName);
    struct stat st {};
    if (lstat(from.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (oldName == newName)
        return true;
    const std::string to = catalogPath(newName);
    if (!renameNoReplace(from, to))
        return false;
    // The facts and the attributes go with the catalog. Those left at the new
    // name by a catalog that is gone describe another volume: they make way, to
    // the trash.
    for (const auto companion : {&factsPathOf, &attributesPathOf}) {
        const std::string oldFile = companion(from);
        const std::string newFile = companion(to);
        struct stat companionStat {};
        if (lstat(newFile.c_str(), &companionStat) == 0 && !S_ISDIR(companionStat.st_mode))
            removeToTrash(newFile);
        if (lstat(oldFile.c_str(), &companionStat) == 0 && !S_ISDIR(companionStat.st_mode))
            (void)rename(oldFile.c_str(), newFile.c_str());
    }
    return true;
}

int removeStaleCatalogSaves(const std::string& folder) {
    return removeStaleTemporaryFiles(
        folder, [](std::string_view target) { return target.ends_with(kCatalogExtension); });
}

bool deleteCatalogFile(const std::string& name) {
    if (!catalogNameStaysInFolder(name))
        return false;
    const std::string path = catalogPath(name);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // A link's own mode always has its write bits; a plain file without any is
    // read-only and stays, as on a desktop that honours the read-only attribute.
    if (!S_ISLNK(st.st_mode) && isReadOnlyMode(st.st_mode))
        return false;
    removeToTrash(path);
    if (lstat(path.c_str(), &st) == 0)
        return false;
    for (const std::string& companion : {factsPathOf(path), attributesPathOf(path)}) {
        if (lstat(companion.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            removeToTrash(companion);
    }
    return true;
}

std::string catalogFactsPath(const std::string& name) {
    return factsPathOf(catalogPath(name));
}

} // namespace vaultry
