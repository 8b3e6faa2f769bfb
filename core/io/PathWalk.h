// How Vaultry follows a path to the file it reads or writes: one part at a time,
// on folder descriptors, so that the symbolic links on the way are followed by
// Vaultry's own rules and nothing swapped in between two steps is followed.
//
// The rule of sticky folders (the kernel's fs.protected_symlinks, applied whether
// the system has it on or not): in a folder that is sticky and writable by
// everybody (/tmp, a shared catalog folder), a link is followed only when it
// belongs to the user or to the folder's owner. Another user's link there could
// lead a read or a write of Vaultry's to any file of the user's.
//
// A write may be confined to a folder as well (LinkRules): the window writes
// catalogs only inside the catalog folder, vaultry-cli only inside the folder of
// the path it was given, unless every link on the way is the user's own.
#pragma once

#include "core/io/FileIo.h"

#include <string>
#include <sys/stat.h>

namespace vaultry {

// Where the links followed to a written file may lead.
struct LinkRules {
    // The folder the file must lie in (this folder or one below it), both taken as
    // they are once their links are resolved; empty: anywhere.
    std::string confineTo;
    // Links that all belong to the user may lead out of confineTo: for a path the
    // user named on the command line.
    bool ownLinksMayLeave = false;
};

// Why a path can't be used: a system error, or one of Vaultry's own refusals.
struct PathProblem {
    int error = 0;                 // errno; also set for a refusal
    const char* refusal = nullptr; // one of the texts below, or none
    // What a message puts after "Cannot create file X: ": the refusal, else the
    // system's text for the error.
    [[nodiscard]] std::string text() const;
};

// The refusals, as messages say them.
inline constexpr char kNotRegularFile[] = "not a regular file";
inline constexpr char kForeignLinkInSharedFolder[] =
    "a symbolic link of another user in a shared folder";
inline constexpr char kLinkLeadsOutOfFolder[] = "a symbolic link that leads out of its folder";
inline constexpr char kReadOnlyFile[] = "the file is read-only";
inline constexpr char kAnotherUsersFile[] = "the file belongs to another user";

// A path resolved to the folder that holds its file and the file's name there.
struct ResolvedPath {
    FileHandle folder; // an O_PATH descriptor of that folder
    std::string
        folderPath;   // a path of that folder, for names made beside the file ("" or ending in '/')
    std::string name; // the file's name in the folder; "." when the path names a folder
    [[nodiscard]] std::string path() const { return folderPath + name; }
};

// Resolves the path part by part, following links (40 at most, as the kernel) by
// the rule of sticky folders and, with rules, confining where they lead. The last
// part need not exist: a missing file, also at the end of a dangling link, is
// the file as named. False with the problem when a folder on the way is missing
// or can't be entered, or a link is refused.
[[nodiscard]] bool resolvePath(const std::string& path, const LinkRules* rules, ResolvedPath& out,
                               PathProblem& problem);

// Opens a regular file for reading, following links by the rule of sticky
// folders. Anything else at the path (a FIFO, a device, a folder) is refused
// without being opened (kNotRegularFile), so that nothing planted under a file's
// name is read for ever or set going; the open never waits and makes no terminal
// the program's own. Fills st when given. A closed handle on failure, with the
// problem when given and errno set.
[[nodiscard]] FileHandle openRegularFile(const std::string& path, PathProblem* problem = nullptr,
                                         struct stat* st = nullptr);

// What a save finds at its path (findSaveTarget).
struct SaveTarget {
    ResolvedPath where;
    bool exists = false;
    struct stat st {}; // of the file replaced, when it exists
};

// Where a save to path writes, and whether it may: the path resolved by the rules,
// and the file there, which must be a regular file (or missing), not read-only
// (isReadOnlyMode) and, unless the process runs as root, the user's own: a
// replaced file keeps its mode and owner, and only root can keep another's. False
// with the problem otherwise; nothing is changed either way.
[[nodiscard]] bool findSaveTarget(const std::string& path, const LinkRules& rules,
                                  SaveTarget& target, PathProblem& problem);

} // namespace vaultry
