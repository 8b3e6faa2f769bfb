#include "core/io/Trash.h"

#include "core/io/FileIo.h"
#include "core/scan/MountTable.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultry {

namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";
// An extension longer than this is part of the name: it is kept whole when a
// long name is cut, and must leave room for the rest.
constexpr size_t kLongestExtension = 32;
// Names tried before a trash counts as full: each try is one failed create.
constexpr int kMostTries = 1000000;

// How a file goes into a trash.
enum class Way {
    Move,       // renamed: the trash lies on the file's file system
    MoveByCopy, // copied, then the file removed: the home trash for a file elsewhere
    Link,       // a hard link, or a copy where the file system refuses one
};

// What a try to put a file into one trash came to. A failure of the trash lets
// the next trash try; a failure of the file itself would fail there too.
enum class Outcome { Done, NameTaken, TrashFailed, FileFailed };

// The file as trashing sees it.
struct Source {
    std::string path;     // as the caller named it: renamed, linked or opened
    std::string realPath; // absolute, without links: what the info file records
    std::string name;     // the name it takes in the trash, before any shortening
    dev_t device = 0;     // of the file system it lies on
};

// A trash folder, open: its "files" and "info" folders as descriptors, so that
// nothing swapped in for them later is followed.
struct OpenTrash {
    std::string folder; // ".../Trash" or "$top/.Trash-1000", no trailing '/'
    std::string top;    // the mount point this trash belongs to; empty for the home trash
    FileHandle files;
    FileHandle info;
};

[[nodiscard]] std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

[[nodiscard]] std::string joinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// True when path is folder or lies inside it ("/a/b" inside "/a", not "/ab").
[[nodiscard]] bool isAtOrInside(std::string_view path, std::string_view folder) {
    if (folder == "/")
        return !path.empty() && path.front() == '/';
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The mount point of the file system the path (absolute, without links) lies on:
// the longest one holding it; of mounts stacked on one point, the last mounted.
// Empty when the mount table can't be read.
[[nodiscard]] std::string mountPointOf(const std::string& path) {
    std::string best;
    bool found = false;
    for (const MountEntry& m : readMountTable()) {
        const std::string point = withoutTrailingSlashes(m.mountPoint);
        if (isAtOrInside(path, point) && (!found || point.size() >= best.size())) {
            best = point;
            found = true;
        }
    }
    return best;
}

// The device of the file system path lies on, or would lie on once made: that
// of its nearest existing folder. False when none can be read.
[[nodiscard]] bool deviceOfNearest(std::string path, dev_t& device) {
    for (;;) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || path == "/")
            return false;
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

// Makes every missing folder of the absolute path, each with mode 0700.
[[nodiscard]] bool makeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// Opens the folder name inside the folder at, making it with mode 0700 when it is
// missing. Only a real folder of this user is opened: a symbolic link (ELOOP or
// ENOTDIR) or another user's folder (EPERM) is refused, so that nobody can lead
// trashed files elsewhere.
[[nodiscard]] FileHandle openOwnFolder(int at, const std::string& name) {
    if (::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    FileHandle folder(
        ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!folder.isOpen() || ::fstat(folder.get(), &st) != 0)
        return {};
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        errno = EPERM;
        return {};
    }
    return folder;
}

// Opens the trash name in the folder at (whose path is atPath), with its "files"
// and "info" folders, making what is missing.
[[nodiscard]] std::unique_ptr<OpenTrash>
openTrashIn(int at, const std::string& atPath, const std::string& name, const std::string& top) {
    const FileHandle folder = openOwnFolder(at, name);
    if (!folder.isOpen())
        return nullptr;
    auto trash = std::make_unique<OpenTrash>();
    trash->folder = joinPath(atPath, name);
    trash->top = top;
    trash->files = openOwnFolder(folder.get(), "files");
    if (!trash->files.isOpen())
        return nullptr;
    trash->info = openOwnFolder(folder.get(), "info");
    if (!trash->info.isOpen())
        return nullptr;
    return trash;
}

[[nodiscard]] std::unique_ptr<OpenTrash> openHomeTrash(const std::string& folder) {
    const size_t slash = folder.rfind('/');
    const std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
    if (!makeFolders(parent))
        return nullptr;
    // The folders above the trash are the user's to arrange, links included.
    const FileHandle at(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at.isOpen())
        return nullptr;
    return openTrashIn(at.get(), parent, folder.substr(slash + 1), {});
}

// The trash at the top of the file system mounted at top: "$top/.Trash/$uid" when
// the administrator made "$top/.Trash" a real folder with the sticky bit (so that
// users can't remove each other's), else "$top/.Trash-$uid".
[[nodiscard]] std::unique_ptr<OpenTrash> openTopTrash(const std::string& top) {
    const FileHandle at(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at.isOpen())
        return nullptr;
    const std::string uid = std::to_string(::geteuid());
    const FileHandle shared(
        ::openat(at.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (shared.isOpen() && ::fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX)) {
        if (auto trash = openTrashIn(shared.get(), joinPath(top, ".Trash"), uid, top))
            return trash;
    }
    return openTrashIn(at.get(), top, ".Trash-" + uid, top);
}

// The path as the Path key of an info file holds it: every byte but the
// unreserved ones of a URL and '/' percent-encoded, as file managers read it.
[[nodiscard]] std::string percentEncoded(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~' || b == '/') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// Now, in local time, as the DeletionDate key holds it: "2026-12-16T10:20:30".
[[nodiscard]] std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, n);
}

// The name of the n-th try (n from 1) for a file named name: the name itself, from
// the second try with ".n" before its extension ("a.2.txt"); cut, at a UTF-8
// character's start and keeping the extension, so that "<name>.trashinfo" fits in
// nameMax bytes. Empty when no part of the name fits.
[[nodiscard]] std::string trashName(std::string_view name, int n, size_t nameMax) {
    const size_t dot = name.rfind('.');
    std::string_view stem = name;
    std::string_view extension;
    if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= kLongestExtension) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    const std::string number = n > 1 ? "." + std::to_string(n) : std::string();
    const size_t fixed = kInfoSuffix.size() + number.size() + extension.size();
    if (fixed >= nameMax)
        return {};
    size_t room = nameMax - fixed;
    if (stem.size() > room) {
        while (room > 0 && (static_cast<unsigned char>(stem[room]) & 0xC0) == 0x80)
            --room;
        if (room == 0)
            return {};
        stem = stem.substr(0, room);
    }
    std::string out(stem);
    out += number;
    out += extension;
    return out;
}

// Renames from to the name in the folder toFolder, never over a file there.
[[nodiscard]] bool renameNoReplace(const std::string& from, int toFolder, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that can't rename without replacing: a file already there
    // under the name just claimed is a leftover of an entry, which stays.
    struct stat st {};
    if (::fstatat(toFolder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(AT_FDCWD, from.c_str(), toFolder, to.c_str()) == 0;
}

// Copies the file's bytes (a symbolic link as a link when follow is false) to
// the new name in the folder files, with its mode and times. durable: flushed to
// disk before it counts as done, for a move that removes the file next.
[[nodiscard]] Outcome copyInto(int files, const std::string& name, const Source& source,
                               bool follow, bool durable) {
    struct stat st {};
    if (!follow) {
        if (::lstat(source.path.c_str(), &st) != 0)
            return Outcome::FileFailed;
        if (S_ISLNK(st.st_mode)) {
            std::string target(size_t(st.st_size) + 1, '\0');
            const ssize_t n = ::readlink(source.path.c_str(), target.data(), target.size());
            if (n < 0 || size_t(n) >= target.size()) {
                if (n >= 0)
                    errno = EAGAIN; // the link changed meanwhile
                return Outcome::FileFailed;
            }
            target.resize(size_t(n));
            if (::symlinkat(target.c_str(), files, name.c_str()) == 0)
                return Outcome::Done;
            return errno == EEXIST ? Outcome::NameTaken : Outcome::TrashFailed;
        }
    }
    // Not blocking on a FIFO: only a regular file's bytes are copied.
    const FileHandle in(::open(source.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                                                        (follow ? 0 : O_NOFOLLOW)));
    if (!in.isOpen() || ::fstat(in.get(), &st) != 0)
        return Outcome::FileFailed;
    if (!S_ISREG(st.st_mode)) {
        // A folder or a device can't be copied into another file system's trash.
        errno = EXDEV;
        return Outcome::FileFailed;
    }
    FileHandle out(
        ::openat(files, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.isOpen())
        return errno == EEXIST ? Outcome::NameTaken : Outcome::TrashFailed;
    const auto fail = [&](Outcome outcome) {
        const int error = errno;
        out.reset();
        ::unlinkat(files, name.c_str(), 0);
        errno = error;
        return outcome;
    };
    std::string buffer(size_t(1) << 20, '\0');
    for (;;) {
        const ssize_t got = readSome(in.get(), buffer.data(), buffer.size());
        if (got < 0)
            return fail(Outcome::FileFailed);
        if (got == 0)
            break;
        if (!writeAll(out.get(), std::string_view(buffer.data(), size_t(got))))
            return fail(Outcome::TrashFailed);
    }
    // The mode and times go with the copy, so that a restored file is the one
    // trashed; failing to set them loses nothing.
    (void)::fchmod(out.get(), st.st_mode & 07777);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::futimens(out.get(), times);
    if (durable && ::fsync(out.get()) != 0)
        return fail(Outcome::TrashFailed);
    if (::close(out.release()) != 0)
        return fail(Outcome::TrashFailed);
    return Outcome::Done;
}

// Puts the file into the folder files under the name.
[[nodiscard]] Outcome placeFile(int files, const std::string& name, const Source& source, Way way) {
    switch (way) {
    case Way::Move:
        if (renameNoReplace(source.path, files, name))
            return Outcome::Done;
        if (errno == EEXIST)
            return Outcome::NameTaken;
        // Another file system after all (a bind mount): another trash may do.
        return errno == EXDEV ? Outcome::TrashFailed : Outcome::FileFailed;
    case Way::Link:
        if (::linkat(AT_FDCWD, source.path.c_str(), files, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return Outcome::Done;
        if (errno == EEXIST)
            return Outcome::NameTaken;
        // Another file system, one without hard links (FAT), a file the user may
        // not link (protected hard links), too many links: a copy does instead.
        return copyInto(files, name, source, true, false);
    case Way::MoveByCopy: {
        const Outcome copied = copyInto(files, name, source, false, true);
        if (copied != Outcome::Done)
            return copied;
        if (::unlink(source.path.c_str()) != 0) {
            const int error = errno;
            ::unlinkat(files, name.c_str(), 0);
            errno = error;
            return Outcome::FileFailed;
        }
        return Outcome::Done;
    }
    }
    return Outcome::FileFailed;
}

// Puts the file into the open trash: claims a name by creating its info file
// (which no other process can then take), writes the info, then puts the file
// under that name; on failure the info file goes again.
[[nodiscard]] Outcome putIntoTrash(OpenTrash& trash, const Source& source, Way way,
                                   TrashEntry& entry) {
    std::string recorded = source.realPath;
    if (!trash.top.empty()) {
        // A top trash records the path below its mount point, so that the entry
        // still restores when the volume is mounted elsewhere.
        recorded = trash.top == "/" ? source.realPath.substr(1)
                                    : source.realPath.substr(trash.top.size() + 1);
    }
    const std::string info = "[Trash Info]\nPath=" + percentEncoded(recorded) +
                             "\nDeletionDate=" + deletionDate() + "\n";
    long nameMax = ::fpathconf(trash.info.get(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;

    for (int n = 1; n <= kMostTries; ++n) {
        const std::string name = trashName(source.name, n, size_t(nameMax));
        if (name.empty()) {
            errno = ENAMETOOLONG;
            return Outcome::TrashFailed;
        }
        const std::string infoName = name + std::string(kInfoSuffix);
        FileHandle infoFile(::openat(trash.info.get(), infoName.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile.isOpen()) {
            if (errno == EEXIST)
                continue;
            return Outcome::TrashFailed;
        }
        const bool written = writeAll(infoFile.get(), info) && ::close(infoFile.release()) == 0;
        const Outcome placed =
            written ? placeFile(trash.files.get(), name, source, way) : Outcome::TrashFailed;
        if (placed == Outcome::Done) {
            entry.file = trash.folder + "/files/" + name;
            entry.info = trash.folder + "/info/" + infoName;
            return Outcome::Done;
        }
        const int error = errno;
        infoFile.reset();
        ::unlinkat(trash.info.get(), infoName.c_str(), 0);
        errno = error;
        if (placed != Outcome::NameTaken)
            return placed;
    }
    errno = EEXIST;
    return Outcome::TrashFailed;
}

// Describes the file to trash: the file itself (follow false) or the file its
// links lead to.
[[nodiscard]] bool describeSource(const std::string& path, bool follow, Source& source) {
    struct stat st {};
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return false;
    source.path = path;
    source.device = st.st_dev;
    if (follow) {
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                               &std::free);
        if (!real)
            return false;
        source.realPath = real.get();
    } else {
        // The folder without links, the name as it stands: a link is trashed
        // itself.
        const std::string trimmed = withoutTrailingSlashes(path);
        const size_t slash = trimmed.rfind('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : trimmed.substr(0, slash);
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr),
                                                               &std::free);
        if (!real)
            return false;
        source.realPath = joinPath(real.get(), trimmed.substr(slash + 1));
    }
    source.name = source.realPath.substr(source.realPath.rfind('/') + 1);
    if (source.name.empty() || source.name == "." || source.name == "..") {
        errno = EINVAL;
        return false;
    }
    return true;
}

// Trashes the file: into the home trash when it lies on the home trash's file
// system, else into the trash at the top of its own; where that can't take it,
// a copy goes into the home trash.
[[nodiscard]] std::optional<TrashEntry> trashFile(const std::string& path, bool keep) {
    Source source;
    if (!describeSource(path, keep, source))
        return std::nullopt;
    const Way direct = keep ? Way::Link : Way::Move;
    const Way byCopy = keep ? Way::Link : Way::MoveByCopy; // a link fails over to a copy
    const std::string home = homeTrashFolder();
    TrashEntry entry;

    dev_t homeDevice = 0;
    const bool homeHere =
        !home.empty() && deviceOfNearest(home, homeDevice) && homeDevice == source.device;
    if (homeHere) {
        const auto trash = openHomeTrash(home);
        const Outcome outcome =
            trash ? putIntoTrash(*trash, source, direct, entry) : Outcome::TrashFailed;
        if (outcome == Outcome::Done)
            return entry;
        // The home trash refused (a link planted there, no room): no other trash
        // is tried for a file that belongs in it. Only another mount of the same
        // file system (EXDEV) goes on to the other trashes.
        if (outcome == Outcome::FileFailed || errno != EXDEV)
            return std::nullopt;
    }

    const std::string top = mountPointOf(source.realPath);
    int error = ENOENT;
    if (!top.empty() && (!homeHere || !isAtOrInside(home, top))) {
        const auto trash = openTopTrash(top);
        const Outcome outcome =
            trash ? putIntoTrash(*trash, source, direct, entry) : Outcome::TrashFailed;
        if (outcome == Outcome::Done)
            return entry;
        if (outcome == Outcome::FileFailed)
            return std::nullopt;
        error = errno;
    }

    if (home.empty()) {
        errno = error;
        return std::nullopt;
    }
    const auto trash = openHomeTrash(home);
    if (!trash)
        return std::nullopt;
    if (putIntoTrash(*trash, source, byCopy, entry) == Outcome::Done)
        return entry;
    return std::nullopt;
}

// The Path key's value decoded: every "%XX" as its byte.
[[nodiscard]] std::string percentDecoded(std::string_view text) {
    const auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The paths a file trashed from path is recorded under: path's folder without
// links and its name (a link itself), and, for a link, the file it leads to.
[[nodiscard]] std::vector<std::string> recordedPathsOf(const std::string& path) {
    std::vector<std::string> paths;
    for (const bool follow : {false, true}) {
        Source source;
        if (describeSource(path, follow, source) &&
            std::find(paths.begin(), paths.end(), source.realPath) == paths.end())
            paths.push_back(source.realPath);
    }
    return paths;
}

// The entries of one trash folder trashed from one of the paths; top is the
// mount point the trash belongs to (its info files record paths below it), empty
// for the home trash.
void collectTrashed(const std::string& folder, const std::string& top,
                    const std::vector<std::string>& paths, std::vector<TrashedFile>& found) {
    const std::string infoFolder = folder + "/info";
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(infoFolder.c_str()), &::closedir);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view infoName = entry->d_name;
        if (infoName.size() <= kInfoSuffix.size() || !infoName.ends_with(kInfoSuffix))
            continue;
        const std::string infoPath = joinPath(infoFolder, infoName);
        std::string text;
        struct stat st {};
        const FileHandle fd(
            ::open(infoPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size > 65536 || readAll(fd.get(), text, size_t(st.st_size)) != ReadResult::Ok)
            continue;
        TrashedFile file;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string_view line(text.data() + at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.starts_with("Path="))
                file.originalPath = percentDecoded(line.substr(5));
            else if (line.starts_with("DeletionDate="))
                file.deletionDate = std::string(line.substr(13));
        }
        if (file.originalPath.empty())
            continue;
        // A top trash may record a path below its mount point.
        if (file.originalPath.front() != '/' && !top.empty())
            file.originalPath =
                top == "/" ? "/" + file.originalPath : top + "/" + file.originalPath;
        if (std::find(paths.begin(), paths.end(), file.originalPath) == paths.end())
            continue;
        file.entry.info = infoPath;
        file.entry.file = folder + "/files/" +
                          std::string(infoName.substr(0, infoName.size() - kInfoSuffix.size()));
        struct stat fileSt {};
        if (::lstat(file.entry.file.c_str(), &fileSt) != 0)
            continue;
        file.trashedAt = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        found.push_back(std::move(file));
    }
}

} // namespace

std::vector<TrashedFile> trashedFrom(const std::string& path) {
    const std::vector<std::string> paths = recordedPathsOf(path);
    std::vector<TrashedFile> found;
    if (paths.empty())
        return found;
    std::vector<std::string> folders; // each trash once
    const auto visit = [&](const std::string& folder, const std::string& top) {
        if (folder.empty() || std::find(folders.begin(), folders.end(), folder) != folders.end())
            return;
        folders.push_back(folder);
        collectTrashed(folder, top, paths, found);
    };
    visit(homeTrashFolder(), {});
    const std::string top = mountPointOf(paths.front());
    if (!top.empty()) {
        const std::string uid = std::to_string(::geteuid());
        visit(joinPath(joinPath(top, ".Trash"), uid), top);
        visit(joinPath(top, ".Trash-" + uid), top);
    }
    std::sort(found.begin(), found.end(), [](const TrashedFile& a, const TrashedFile& b) {
        if (a.trashedAt != b.trashedAt)
            return a.trashedAt > b.trashedAt;
        return a.entry.info > b.entry.info;
    });
    return found;
}

bool restoreFromTrash(const TrashedFile& file, const std::string& path) {
    std::string target;
    if (!resolveSaveTarget(path, target))
        return false;
    if (::rename(file.entry.file.c_str(), target.c_str()) != 0) {
        if (errno != EXDEV)
            return false;
        // Another file system: a copy replaces the file atomically, then the
        // trashed one goes.
        std::string bytes;
        struct stat st {};
        const FileHandle in(
            ::open(file.entry.file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!in.isOpen() || ::fstat(in.get(), &st) != 0)
            return false;
        if (!S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return false;
        }
        if (readAll(in.get(), bytes, size_t(st.st_size)) != ReadResult::Ok)
            return false;
        AtomicFile out;
        if (!out.open(target, st.st_mode & 07777) || !out.write(bytes) || !out.commit())
            return false;
        (void)::unlink(file.entry.file.c_str());
    }
    (void)::unlink(file.entry.info.c_str());
    return true;
}

std::string homeTrashFolder() {
    // Relative values are ignored, as the desktop's base directory rules say.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return joinPath(withoutTrailingSlashes(data), "Trash");
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return joinPath(withoutTrailingSlashes(home), ".local/share/Trash");
    return {};
}

std::optional<TrashEntry> moveToTrash(const std::string& path) {
    return trashFile(path, false);
}

std::optional<TrashEntry> copyToTrash(const std::string& path) {
    return trashFile(path, true);
}

void removeFromTrash(const TrashEntry& entry) {
    // The file first: a trash may hold an info file without its file (a file
    // manager passes over it), never the other way round.
    if (!entry.file.empty())
        ::unlink(entry.file.c_str());
    if (!entry.info.empty())
        ::unlink(entry.info.c_str());
}

} // namespace vaultry
