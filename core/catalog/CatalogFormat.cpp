#include "core/catalog/CatalogFormat.h"

#include "core/Errors.h"
#include "core/io/FileIo.h"
#include "core/settings/Messages.h"
#include "core/settings/ProgramFolders.h"
#include "core/text/ByteScan.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vaultry {

namespace {

// Reads go through a small buffer: every fresh page costs a fault, and a catalog
// streams through the buffer many times over.
constexpr size_t kChunk = size_t(64) << 10;

// Reads up to n bytes; throws on a read error.
size_t readChunk(int fd, char* into, size_t n, const std::string& path) {
    const ssize_t got = readSome(fd, into, n);
    if (got < 0)
        throw VaultryError("Cannot read file " + path + ": " + std::strerror(errno));
    return size_t(got);
}

std::string invalidLevelMessage(size_t level, std::string_view text) {
    std::string msg = kInvalidLevel;
    msg.replace(msg.find("%d"), 2, std::to_string(level));
    msg.replace(msg.find("%s"), 2, std::string(text));
    return msg;
}

} // namespace

FileHandle openCatalogFile(const std::string& path, FileStamp* stamp) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    // It changes nothing for a regular file. O_NOCTTY: a terminal device is never
    // made the program's controlling terminal.
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (!fd.isOpen() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw VaultryError(formatMessage(kCannotOpenFile, path));
    if (stamp != nullptr) {
        stamp->device = uint64_t(st.st_dev);
        stamp->inode = uint64_t(st.st_ino);
        stamp->size = uint64_t(st.st_size);
        stamp->modifiedSeconds = int64_t(st.st_mtim.tv_sec);
        stamp->modifiedNanoseconds = int64_t(st.st_mtim.tv_nsec);
    }
    return fd;
}

// Builds a tree from catalog lines; a friend of CatalogTree for the fast append.
class CatalogLoader {
public:
    explicit CatalogLoader(CatalogTree& tree) : m_tree(tree) {}

    // Sets room aside for a file of that size: the names take at most its bytes.
    // Pages that stay untouched cost nothing.
    void reserve(size_t fileSize) {
        m_tree.m_names.reserve(fileSize);
        m_tree.m_nodes.reserve(fileSize / 16 + 16);
    }

    void addLine(const char* p, const char* end) {
        size_t d = 0;
        while (p + d < end && (p[d] == '\t' || p[d] == ' '))
            ++d;
        const std::string_view text(p + d, size_t(end - p - d));
        NodeId parent = kNoNode;
        size_t level = 0;
        if (m_first) {
            m_first = false; // the first line is a top-level node whatever its indent
        } else {
            if (d > m_spine.size()) // deeper than one below the previous line
                throw VaultryError(invalidLevelMessage(d, text));
            level = d;
            parent = d == 0 ? kNoNode : m_spine[d - 1];
        }
        const bool wasPreorder = m_tree.m_preorder;
        const NodeId id = m_tree.appendPreorder(parent, uint32_t(level), text);
        m_spine.resize(level + 1);
        m_spine[level] = id;
        if (m_tree.m_onAddition) {
            m_tree.invalidateIndexes();
            m_tree.notifyAdded(id, wasPreorder);
        }
    }

    void finish() { m_tree.invalidateIndexes(); }

private:
    CatalogTree& m_tree;
    bool m_first = true;
    std::vector<NodeId> m_spine; // m_spine[k]: the last node added at level k
};

void loadFromFile(CatalogTree& tree, const std::string& path) {
    const FileHandle fd = openCatalogFile(path);
    CatalogTree::UpdateGuard bracket(tree);
    tree.clear();
    CatalogLoader loader(tree);
    struct stat st {};
    if (fstat(fd.get(), &st) == 0 && st.st_size > 0)
        loader.reserve(size_t(st.st_size));
    struct Finisher {
        CatalogLoader& l;
        ~Finisher() { l.finish(); }
    } finisher{loader};

    std::vector<char> buf(kChunk);
    size_t have = 0;
    bool eof = false;
    while (!eof) {
        if (have == buf.size())
            buf.resize(buf.size() * 2); // a line longer than the buffer
        const size_t got = readChunk(fd.get(), buf.data() + have, buf.size() - have, path);
        if (got == 0)
            eof = true;
        // The text ends at the first NUL byte.
        if (const void* nul = std::memchr(buf.data() + have, '\0', got)) {
            have = size_t(static_cast<const char*>(nul) - buf.data());
            eof = true;
        } else {
            have += got;
        }
        const char* p = buf.data();
        const char* end = p + have;
        while (p < end) {
            const char* e = findLineEnd(p, end);
            if (e == end) {
                if (!eof)
                    break; // the line goes on in the next chunk
                loader.addLine(p, e);
                p = e;
                break;
            }
            if (*e == '\r' && e + 1 == end && !eof)
                break; // a CR LF may be split between chunks
            loader.addLine(p, e);
            p = e + ((*e == '\r' && e + 1 < end && e[1] == '\n') ? 2 : 1);
        }
        have = size_t(end - p);
        std::memmove(buf.data(), p, have);
    }
}

int32_t countCatalogLines(const std::string& path) {
    const FileHandle fd = openCatalogFile(path);
    // One byte of room before the data keeps the byte before each block readable.
    static thread_local std::vector<char> room(kChunk + 1);
    char* const buf = room.data() + 1;
    int64_t ends = 0;
    char prev = '\0';      // the last byte of the previous read
    bool lastOpen = false; // bytes after the last line end
    for (bool done = false; !done;) {
        const size_t got = readChunk(fd.get(), buf, kChunk, path);
        if (got == 0)
            break;
        buf[-1] = prev;
        size_t i = countLineEndBlocks(buf, got, ends);
        for (; i < got; ++i) {
            const char c = buf[i];
            if (c == '\0') {
                done = true;
                break;
            }
            // The byte before the first one of a read is the last one of the read
            // before (buf[-1] holds it too, but i - 1 would wrap around for i = 0).
            const char before = i == 0 ? prev : buf[i - 1];
            if (c == '\r' || (c == '\n' && before != '\r'))
                ++ends;
        }
        if (i > 0) {
            prev = buf[i - 1];
            lastOpen = prev != '\r' && prev != '\n';
        }
    }
    return static_cast<int32_t>(ends + (lastOpen ? 1 : 0));
}

void saveToFile(const CatalogTree& tree, const std::string& path,
                const std::function<void()>& poll) {
    // A read-only catalog is not written over; a folder can't be replaced.
    mode_t mode = newFileMode();
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || isReadOnlyMode(st.st_mode))
            throw VaultryError(formatMessage(kCannotCreateFile, path));
        mode = st.st_mode & 07777;
    }

    AtomicFile file;
    if (!file.open(path, mode))
        throw VaultryError(formatMessage(kCannotCreateFile, path));
    const auto writeError = [&] {
        return VaultryError("Cannot write file " + path + ": " + std::strerror(errno));
    };
    std::string out;
    out.reserve(kChunk + 4096);
    for (NodeId node = tree.firstNode(); node != kNoNode; node = tree.next(node)) {
        out.append(tree.level(node), '\t');
        out.append(tree.text(node));
        out.append("\r\n", 2);
        if (out.size() >= kChunk) {
            if (!file.write(out))
                throw writeError();
            out.clear();
            if (poll)
                poll();
        }
    }
    if (!file.write(out))
        throw writeError();
    if (!file.commit(poll))
        throw writeError();
}

} // namespace vaultry
