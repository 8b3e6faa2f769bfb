// Vaultry's file primitives, one of each: an owned descriptor, reading a whole
// file, writing all of a buffer, and replacing a file atomically.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace vaultry {

// A file descriptor that closes when the scope ends.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle() { reset(); }
    FileHandle(FileHandle&& other) noexcept : m_fd(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(m_fd, -1); }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// Reads up to n bytes, retrying reads a signal interrupted. Returns the number of
// bytes read (0 at the end), or -1 with errno set.
[[nodiscard]] ssize_t readSome(int fd, char* into, std::size_t n);

// Reads up to n bytes at the offset without moving the file position, retrying
// reads a signal interrupted. Returns the number of bytes read (0 at the end), or
// -1 with errno set.
[[nodiscard]] ssize_t readSomeAt(int fd, char* into, std::size_t n, uint64_t offset);

// Writes all bytes, retrying short and interrupted writes. False on failure,
// with errno set.
[[nodiscard]] bool writeAll(int fd, std::string_view data);

enum class ReadResult { Ok, CannotOpen, CannotRead };

// Reads from the descriptor to its end into the buffer, replacing its content.
// The buffer is any byte container with size(), resize() and data() (std::string,
// HugeArray<char>, QByteArray); sizeHint is the expected size (0: unknown).
template <typename Buffer>
[[nodiscard]] ReadResult readAll(int fd, Buffer& into, std::size_t sizeHint = 0);

// Opens the file and reads it whole into the buffer. CannotOpen when it can't be
// opened; CannotRead when a read fails (a folder opens but can't be read).
template <typename Buffer>
[[nodiscard]] ReadResult readWholeFile(const std::string& path, Buffer& into);

// True when a file's mode gives nobody the right to write: Vaultry treats such a
// file as read-only, also when it runs as root, and neither writes over it nor
// deletes it.
[[nodiscard]] inline bool isReadOnlyMode(mode_t mode) {
    return (mode & 0222) == 0;
}

// True when the last part of the path fits the file system of its folder as a
// file name (NAME_MAX there, 255 bytes where the folder can't tell). A folder
// that can't be looked at is left to the write to report.
[[nodiscard]] bool nameFitsItsFolder(const std::string& path);

// The folder part of a path: everything up to and including the last '/'; empty
// when the path holds none.
[[nodiscard]] std::string folderOf(const std::string& path);

// The mode of a newly created file: 0666 less the process's umask.
[[nodiscard]] mode_t newFileMode();

struct LinkRules;   // PathWalk.h
struct SaveTarget;  // PathWalk.h
struct PathProblem; // PathWalk.h

// The file a save to path replaces (findSaveTarget): path itself, or, when path
// is a symbolic link the rules let the save follow, the file its links lead to,
// so that a save writes the link's target and the link stays a link. The file
// need not exist. False, with errno set and the problem when given, when the
// path is refused.
[[nodiscard]] bool resolveSaveTarget(const std::string& path, std::string& target,
                                     const LinkRules* rules = nullptr,
                                     PathProblem* problem = nullptr);

// Replaces a file atomically: the new content goes to a temporary file in the
// same folder, which commit() flushes to disk and renames over the target, so a
// failed or interrupted write leaves the old file as it was. The temporary file is
// hidden and short (".vaultry-" and six random characters), so every name that
// fits the file system can be written. Destroying the object without a commit
// removes the temporary file. While the object lives, it holds a lock on the
// temporary file, which tells a running save from one that died
// (removeStaleTemporaryFiles): the file is made without a name, locked, and only
// then named (O_TMPFILE); where the file system can't do that, it is made by name,
// locked, and made again when a clean-up took it in between.
//
// Only a regular file is replaced (findSaveTarget): a device, FIFO, socket or
// folder at the target is refused, and so is a read-only file, another user's
// (unless the process runs as root) and a link the rules don't follow. The
// replaced file keeps its mode, owner and group; a file that can't keep them is
// not replaced.
class AtomicFile {
public:
    // Creates the temporary file beside the file a save to path replaces, by the
    // rules of links (PathWalk.h; none: only the rule of sticky folders). It gets
    // the mode, owner and group of the file it replaces, or newMode for a new file.
    // False when the target is refused or the file can't be created (errno set,
    // failure() says why).
    [[nodiscard]] bool open(const std::string& path, mode_t newMode,
                            const LinkRules* rules = nullptr);
    // The owner and group a new file gets, where the process may give a file
    // away (root); by default the process's own. Set before open.
    void setNewOwner(uid_t owner, gid_t group) {
        m_newOwner = owner;
        m_newGroup = group;
    }
    // Appends bytes to the new content. False when the write failed (errno set).
    [[nodiscard]] bool write(std::string_view data);
    // Flushes the new content to disk and renames it over the target; then makes
    // the rename durable. False when the flush or the rename failed, or something
    // else than a regular file has taken the target's name meanwhile: the old
    // file is untouched and the temporary file removed.
    [[nodiscard]] bool commit();
    // The same, for a caller that must keep serving events: the flush and the
    // rename run on a second thread while this one calls poll every few
    // milliseconds until they are done. A poll that throws does not stop them:
    // the exception passes on once they are done.
    [[nodiscard]] bool commit(const std::function<void()>& poll);
    ~AtomicFile();

    [[nodiscard]] const std::string& temporaryPath() const { return m_tempPath; }
    // The file replaced or made, as a path (a link's target).
    [[nodiscard]] std::string targetPath() const { return m_folderPath + m_name; }
    // Why the last open, write or commit failed: a refusal ("not a regular file")
    // or the system's text for the error.
    [[nodiscard]] std::string failure() const;

private:
    void discard();
    [[nodiscard]] bool fail(int error, const char* refusal = nullptr);
    // Gives the temporary file its owner, group and mode.
    [[nodiscard]] bool takeOver(const SaveTarget& target, mode_t newMode);
    // The temporary file made unnamed, locked, then linked under its name; false
    // when the file system or the system can't.
    [[nodiscard]] bool openUnnamed(mode_t mode);
    // The temporary file made by name, then locked.
    [[nodiscard]] bool openNamed(mode_t mode);
    // Takes the lock of m_fd on m_lock. False when another process holds it.
    [[nodiscard]] bool lockTemporary();

    FileHandle m_folder;      // the folder of the file replaced (O_PATH)
    std::string m_folderPath; // its path, "" or ending in '/'
    std::string m_name;       // the file replaced: a link's target
    std::string m_tempName;   // the temporary file's name in the folder
    std::string m_tempPath;
    FileHandle m_fd;
    FileHandle m_lock; // a second descriptor of the temporary file, holding its lock
    uid_t m_newOwner = uid_t(-1);
    gid_t m_newGroup = gid_t(-1);
    int m_error = 0;
    const char* m_refusal = nullptr;
};

// Removes the temporary files that saves left in the folder when they died
// (killed, or stopped by a file size limit): regular files of this user, locked by
// no running save, whose names have the forms Vaultry's saves give them:
// ".vaultry-" and six letters or digits, whenever written (a save locks its file
// before the file has a name); and those of earlier versions, ".<target>." and six
// letters or digits, or ".<target>.<pid>-<n>.tmp", where isTarget(target) says
// that target is a file Vaultry saves in that folder, when they were last written
// before this process started (as is every file where the file system takes no
// locks). Nothing else is touched; a missing or unreadable
// folder and files that can't be removed are passed over in silence. Returns the
// number of files removed.
int removeStaleTemporaryFiles(const std::string& folder,
                              const std::function<bool(std::string_view target)>& isTarget);

// ---------------------------------------------------------------------------

template <typename Buffer> ReadResult readAll(int fd, Buffer& into, std::size_t sizeHint) {
    constexpr std::size_t kStep = std::size_t(64) << 10;
    std::size_t have = 0;
    into.resize(sizeHint + 1);
    for (;;) {
        if (have == std::size_t(into.size()))
            into.resize(have * 2 + kStep);
        const ssize_t got = readSome(fd, reinterpret_cast<char*>(into.data()) + have,
                                     std::size_t(into.size()) - have);
        if (got < 0) {
            into.resize(0);
            return ReadResult::CannotRead;
        }
        if (got == 0)
            break;
        have += std::size_t(got);
    }
    into.resize(have);
    return ReadResult::Ok;
}

template <typename Buffer> ReadResult readWholeFile(const std::string& path, Buffer& into) {
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen())
        return ReadResult::CannotOpen;
    return readAll(file.get(), into);
}

} // namespace vaultry
