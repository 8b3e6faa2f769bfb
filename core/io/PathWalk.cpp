#include "core/io/PathWalk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace vaultry {

namespace {

// The kernel's own limit of links in one path.
constexpr int kMostLinks = 40;

[[nodiscard]] bool fail(PathProblem& problem, int error, const char* refusal = nullptr) {
    problem.error = error;
    problem.refusal = refusal;
    errno = error;
    return false;
}

// The parts of a path, last part first, so that the next one is at the back.
// Empty parts ("a//b") and "." are left out. endsInFolder: the path ends in '/',
// "." or "..", so that it names a folder.
void pushParts(std::string_view path, std::vector<std::string>& parts, bool& endsInFolder) {
    std::vector<std::string> ahead;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(at, end - at);
        if (!part.empty() && part != ".")
            ahead.emplace_back(part);
        at = end + 1;
    }
    const size_t slash = path.rfind('/');
    const std::string_view last = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
    endsInFolder = last.empty() || last == "." || last == "..";
    parts.insert(parts.end(), ahead.rbegin(), ahead.rend());
}

[[nodiscard]] FileHandle openFolderAt(int at, const char* name) {
    return FileHandle(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The rule of sticky folders: in a folder that is sticky and writable by all, a
// link is followed only when it is the user's or the folder owner's.
[[nodiscard]] bool mayFollow(const struct stat& folder, const struct stat& link) {
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// True when the folder (a descriptor) is inside, or is, the folder confine: its
// own folder or one of the folders above it is confine.
[[nodiscard]] bool isInside(int folder, const struct stat& confine) {
    FileHandle at(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; at.isOpen() && depth < 4096; ++depth) {
        struct stat st {};
        if (::fstat(at.get(), &st) != 0)
            return false;
        if (st.st_dev == confine.st_dev && st.st_ino == confine.st_ino)
            return true;
        FileHandle up(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat above {};
        if (!up.isOpen() || ::fstat(up.get(), &above) != 0)
            return false;
        if (above.st_dev == st.st_dev && above.st_ino == st.st_ino)
            return false; // the root: nothing above
        at = std::move(up);
    }
    return false;
}

} // namespace

std::string PathProblem::text() const {
    return refusal != nullptr ? std::string(refusal) : std::string(std::strerror(error));
}

bool resolvePath(const std::string& path, const LinkRules* rules, ResolvedPath& out,
                 PathProblem& problem) {
    if (path.empty())
        return fail(problem, ENOENT);
    std::vector<std::string> parts;
    bool endsInFolder = false;
    pushParts(path, parts, endsInFolder);
    const bool absolute = path.front() == '/';
    FileHandle folder = openFolderAt(AT_FDCWD, absolute ? "/" : ".");
    std::string folderPath = absolute ? "/" : "";
    if (!folder.isOpen())
        return fail(problem, errno);

    int links = 0;
    // Set once the last part of the path turned out to be a link: from then on
    // every link followed leads to the file itself.
    bool followingLastPart = false;
    bool allLinksOwn = true;
    // The file's name in the last folder; "." while the path names a folder.
    std::string name = ".";
    while (!parts.empty()) {
        const std::string part = std::move(parts.back());
        parts.pop_back();
        const bool last = parts.empty();
        if (part == "..") {
            FileHandle up = openFolderAt(folder.get(), "..");
            if (!up.isOpen())
                return fail(problem, errno);
            folder = std::move(up);
            folderPath += "../";
            continue;
        }
        struct stat st {};
        if (::fstatat(folder.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last && !endsInFolder) {
                name = part; // a file to be made
                break;
            }
            return fail(problem, errno);
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat here {};
            if (::fstat(folder.get(), &here) != 0)
                return fail(problem, errno);
            if (!mayFollow(here, st))
                return fail(problem, EACCES, kForeignLinkInSharedFolder);
            if (++links > kMostLinks)
                return fail(problem, ELOOP);
            if (last)
                followingLastPart = true;
            if (followingLastPart && st.st_uid != ::geteuid())
                allLinksOwn = false;
            // st_size is the link's length on most file systems, 0 on some.
            std::string target(std::max<size_t>(size_t(st.st_size), 255) + 1, '\0');
            for (;;) {
                const ssize_t n =
                    ::readlinkat(folder.get(), part.c_str(), target.data(), target.size());
                if (n < 0)
                    return fail(problem, errno);
                if (size_t(n) < target.size()) {
                    target.resize(size_t(n));
                    break;
                }
                target.resize(target.size() * 2);
            }
            if (target.empty())
                return fail(problem, ENOENT);
            bool targetEndsInFolder = false;
            pushParts(target, parts, targetEndsInFolder);
            // "link/" names a folder, and so does a link to "dir/".
            if (last)
                endsInFolder = endsInFolder || targetEndsInFolder;
            if (target.front() == '/') {
                folder = openFolderAt(AT_FDCWD, "/");
                folderPath.assign(1, '/'); // not = "/", which GCC 12 warns of wrongly (-Wrestrict)
                if (!folder.isOpen())
                    return fail(problem, errno);
            }
            continue;
        }
        if (!S_ISDIR(st.st_mode) && (!last || endsInFolder))
            return fail(problem, ENOTDIR);
        if (last && !endsInFolder) {
            name = part;
            break;
        }
        FileHandle next = openFolderAt(folder.get(), part.c_str());
        if (!next.isOpen())
            return fail(problem, errno);
        folder = std::move(next);
        folderPath += part + '/';
    }
    out.folder = std::move(folder);
    out.folderPath = std::move(folderPath);
    out.name = std::move(name);

    if (rules != nullptr && !rules->confineTo.empty() && followingLastPart &&
        !(rules->ownLinksMayLeave && allLinksOwn)) {
        ResolvedPath confine;
        PathProblem ignored;
        struct stat confineSt {};
        if (!resolvePath(rules->confineTo, nullptr, confine, ignored) ||
            ::fstatat(confine.folder.get(), confine.name.c_str(), &confineSt, 0) != 0 ||
            !S_ISDIR(confineSt.st_mode) || !isInside(out.folder.get(), confineSt)) {
            out = ResolvedPath();
            return fail(problem, EACCES, kLinkLeadsOutOfFolder);
        }
    }
    return true;
}

FileHandle openRegularFile(const std::string& path, PathProblem* problem, struct stat* st) {
    PathProblem own;
    PathProblem& p = problem != nullptr ? *problem : own;
    ResolvedPath where;
    if (!resolvePath(path, nullptr, where, p))
        return {};
    struct stat seen {};
    if (::fstatat(where.folder.get(), where.name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        (void)fail(p, errno);
        return {};
    }
    if (!S_ISREG(seen.st_mode)) {
        (void)fail(p, S_ISDIR(seen.st_mode) ? EISDIR : EINVAL, kNotRegularFile);
        return {};
    }
    // O_NOFOLLOW: a link swapped in since is not followed; O_NONBLOCK: nor does a
    // FIFO swapped in make the open wait.
    FileHandle fd(::openat(where.folder.get(), where.name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat now {};
    if (!fd.isOpen() || ::fstat(fd.get(), &now) != 0) {
        (void)fail(p, errno);
        return {};
    }
    if (!S_ISREG(now.st_mode) || now.st_ino != seen.st_ino || now.st_dev != seen.st_dev) {
        (void)fail(p, EINVAL, kNotRegularFile);
        return {};
    }
    if (st != nullptr)
        *st = now;
    return fd;
}

bool findSaveTarget(const std::string& path, const LinkRules& rules, SaveTarget& target,
                    PathProblem& problem) {
    target = SaveTarget();
    if (!resolvePath(path, &rules, target.where, problem))
        return false;
    if (::fstatat(target.where.folder.get(), target.where.name.c_str(), &target.st,
                  AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return fail(problem, errno);
        return true;
    }
    target.exists = true;
    if (!S_ISREG(target.st.st_mode))
        return fail(problem, S_ISDIR(target.st.st_mode) ? EISDIR : EINVAL, kNotRegularFile);
    if (isReadOnlyMode(target.st.st_mode))
        return fail(problem, EACCES, kReadOnlyFile);
    if (target.st.st_uid != ::geteuid() && ::geteuid() != 0)
        return fail(problem, EPERM, kAnotherUsersFile);
    return true;
}

} // namespace vaultry
