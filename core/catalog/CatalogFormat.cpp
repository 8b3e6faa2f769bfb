#include "core/catalog/CatalogFormat.h"

#include "core/Errors.h"
#include "core/catalog/CatalogLines.h"
#include "core/io/ContentHash.h"
#include "core/io/FileIo.h"
#include "core/io/PathWalk.h"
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

} // namespace

std::string openFailure(const std::string& path, const PathProblem& problem) {
    std::string message = formatMessage(kCannotOpenFile, path);
    // A missing or unreadable file is said as ever; a link Vaultry won't follow
    // is named, since the kernel would have followed it.
    if (problem.refusal == kForeignLinkInSharedFolder)
        message += std::string(": ") + problem.refusal;
    return message;
}

FileHandle openCatalogFile(const std::string& path, FileStamp* stamp) {
    // Only a regular file is opened, without waiting and by the rule of sticky
    // folders for links (openRegularFile).
    struct stat st {};
    PathProblem problem;
    FileHandle fd = openRegularFile(path, &problem, &st);
    if (!fd.isOpen())
        throw VaultryError(openFailure(path, problem));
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
    // With marks, notes where every kLineMarkStride-th line starts.
    CatalogLoader(CatalogTree& tree, std::vector<LineMark>* marks) : m_tree(tree), m_marks(marks) {}

    // Sets room aside for a file of that size: the names take about its bytes.
    // Pages that stay untouched cost nothing.
    void reserve(size_t fileSize) {
        const size_t nodes = fileSize / 16 + 16;
        m_tree.m_names.reserve(fileSize + 16);
        m_tree.m_nodes.reserve(nodes);
        m_tree.m_firstBytes.reserve(nodes);
    }

    // Reads the lines of the file and adds a node for each.
    void readLines(int fd, const std::string& path) {
        std::vector<char> room(kLoadChunk);
        char* const buf = room.data();
        size_t have = 0;
        bool eof = false;
        bool skipLf = false; // a line ended with a CR as the last byte read
        while (!eof) {
            if (have == kLoadChunk) {
                have = addLongLine(fd, path, buf, have, eof, skipLf);
                continue;
            }
            // The text read so far ends at buf + have: a byte at q lies at file
            // offset m_textRead - (buf + have - q), before and after this read.
            const size_t got = readText(fd, buf + have, kLoadChunk - have, path, eof);
            const char* p = buf;
            if (skipLf && got > 0) {
                skipLf = false;
                if (buf[have] == '\n') // have is 0 here: nothing was left of the line
                    ++p;
            }
            have += got;
            const char* end = buf + have;
            while (p < end) {
                const char* e = findLineEnd(p, end);
                if (e == end) {
                    if (!eof)
                        break; // the line goes on in the next chunk
                    addLine(p, e, m_textRead - uint64_t(end - p));
                    p = e;
                    break;
                }
                if (*e == '\r' && e + 1 == end && !eof)
                    break; // a CR LF may be split between chunks
                addLine(p, e, m_textRead - uint64_t(end - p));
                p = e + ((*e == '\r' && e + 1 < end && e[1] == '\n') ? 2 : 1);
            }
            have = size_t(end - p);
            std::memmove(buf, p, have);
        }
    }

    void finish() { m_tree.invalidateIndexes(); }

private:
    // Adds the node of one line, given without its line end, that starts at that
    // file offset.
    void addLine(const char* p, const char* end, uint64_t offset) {
        const size_t d = indentOf(p, end);
        const std::string_view text(p + d, size_t(end - p - d));
        if (!levelFits(d))
            throw VaultryError(invalidLevelMessage(d, text));
        const unsigned char first = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
        add(d, m_tree.appendName(text), first);
        noteMark(offset);
    }

    // Notes where the line of the node just added starts, when it is one of the
    // marked lines.
    void noteMark(uint64_t offset) {
        const int64_t line = int64_t(m_tree.m_nodes.size()) - 1;
        if (m_marks != nullptr && line % kLineMarkStride == 0)
            m_marks->push_back({line, offset});
    }

    // A line longer than the buffer, whose start buf[0, have) holds: its name goes
    // from the buffer into the tree's arena piece by piece, so a name of any
    // length is held once. Returns how much of buf, moved to its start, follows
    // the line.
    size_t addLongLine(int fd, const std::string& path, char* buf, size_t have, bool& eof,
                       bool& skipLf) {
        const uint64_t offset = m_textRead - have; // the line starts at buf[0]
        // The indent, which may itself run on past the buffer.
        size_t d = 0;
        size_t pos = 0;
        for (;;) {
            while (pos < have && isIndentByte(buf[pos]))
                ++pos, ++d;
            if (pos < have || eof)
                break;
            have = readText(fd, buf, kLoadChunk, path, eof);
            pos = 0;
        }
        if (!levelFits(d)) {
            std::string text;
            (void)restOfLine(fd, path, buf, pos, have, eof, skipLf,
                             [&](const char* p, size_t n) { text.append(p, n); });
            throw VaultryError(invalidLevelMessage(d, text));
        }
        HugeArray<char>& names = m_tree.m_names;
        const uint64_t nameOff = m_tree.beginName();
        have = restOfLine(fd, path, buf, pos, have, eof, skipLf,
                          [&](const char* p, size_t n) { names.append(p, n); });
        add(d, nameOff, m_tree.finishName(nameOff));
        noteMark(offset);
        return have;
    }

    // Whether a line indented by d may follow the lines before it: at most one
    // level below the line before. The first line may have any indent.
    bool levelFits(size_t d) const {
        return m_tree.m_nodes.empty() || (d <= m_tree.m_spineSize && d <= CatalogTree::kMaxLevel);
    }

    // Appends the node of a line indented by d whose name the arena holds.
    void add(size_t d, uint64_t nameOff, unsigned char firstByte) {
        // The first line is a top-level node whatever its indent.
        const uint32_t level = m_tree.m_nodes.empty() ? 0 : uint32_t(d);
        const NodeId parent = level == 0 ? kNoNode : m_tree.m_spine[level - 1];
        const NodeId id = m_tree.appendNode(parent, level, nameOff, firstByte);
        if (m_tree.m_onAddition) {
            m_tree.invalidateIndexes();
            m_tree.notifyAdded(id);
        }
    }

    // Reads up to n bytes into `into`; the text ends at the first NUL byte or at
    // the end of the file, either of which sets eof. Counts the text's bytes.
    size_t readText(int fd, char* into, size_t n, const std::string& path, bool& eof) {
        const size_t got = readChunk(fd, into, n, path);
        const size_t text = textEndIn(into, got);
        if (got == 0 || text < got)
            eof = true;
        m_textRead += text;
        return text;
    }

    // Passes the rest of a line to sink: buf[pos, have), then what the next reads
    // bring, up to the line end. Returns how much of buf follows the line end,
    // moved to its start; sets skipLf when the line ended with a CR that was the
    // last byte read, since an LF may follow with the next read.
    template <typename Sink>
    size_t restOfLine(int fd, const std::string& path, char* buf, size_t pos, size_t have,
                      bool& eof, bool& skipLf, Sink&& sink) {
        for (;;) {
            const char* p = buf + pos;
            const char* end = buf + have;
            const char* e = findLineEnd(p, end);
            sink(p, size_t(e - p));
            if (e < end) {
                const char* after = e + 1;
                if (*e == '\r') {
                    if (after < end && *after == '\n')
                        ++after;
                    else if (after == end && !eof)
                        skipLf = true;
                }
                const size_t rest = size_t(end - after);
                std::memmove(buf, after, rest);
                return rest;
            }
            if (eof)
                return 0;
            have = readText(fd, buf, kLoadChunk, path, eof);
            pos = 0;
        }
    }

    // Lines are read through a buffer of this size; a longer line is read in
    // pieces of it.
    static constexpr size_t kLoadChunk = size_t(128) << 10;

    CatalogTree& m_tree;
    std::vector<LineMark>* m_marks; // may be nullptr
    uint64_t m_textRead = 0;        // bytes of text read from the file so far
};

void loadFromFile(CatalogTree& tree, const std::string& path, FileStamp* stamp,
                  std::vector<LineMark>* marks) {
    const FileHandle fd = openCatalogFile(path, stamp);
    CatalogTree::UpdateGuard bracket(tree);
    tree.clear();
    if (marks != nullptr)
        marks->clear();
    CatalogLoader loader(tree, marks);
    struct stat st {};
    if (fstat(fd.get(), &st) == 0 && st.st_size > 0)
        loader.reserve(size_t(st.st_size));
    struct Finisher {
        CatalogLoader& l;
        ~Finisher() { l.finish(); }
    } finisher{loader};
    loader.readLines(fd.get(), path);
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

bool fileHoldsTree(const CatalogTree& tree, const std::string& path) {
    try {
        const FileHandle fd = openCatalogFile(path);
        struct stat st {};
        if (fstat(fd.get(), &st) != 0)
            return false;
        // The size first: most changed catalogs differ in it, and it costs no read.
        uint64_t size = 0;
        for (NodeId node = tree.firstNode(); node != kNoNode; node = tree.next(node))
            size += tree.level(node) + tree.text(node).size() + 2;
        if (size != uint64_t(st.st_size))
            return false;
        std::string expected;
        expected.reserve(kChunk + 4096);
        std::vector<char> read(kChunk + 4096);
        const auto matches = [&] {
            // What the file holds next must be the expected bytes.
            size_t have = 0;
            while (have < expected.size()) {
                const size_t got =
                    readChunk(fd.get(), read.data() + have, expected.size() - have, path);
                if (got == 0)
                    return false;
                have += got;
            }
            return std::memcmp(read.data(), expected.data(), expected.size()) == 0;
        };
        for (NodeId node = tree.firstNode(); node != kNoNode; node = tree.next(node)) {
            expected.append(tree.level(node), '\t');
            expected.append(tree.text(node));
            expected.append("\r\n", 2);
            if (expected.size() >= kChunk) {
                if (expected.size() > read.size())
                    read.resize(expected.size());
                if (!matches())
                    return false;
                expected.clear();
            }
        }
        if (expected.size() > read.size())
            read.resize(expected.size());
        char extra = 0;
        return matches() && readChunk(fd.get(), &extra, 1, path) == 0;
    } catch (const VaultryError&) {
        return false;
    }
}

namespace {

// Passes the bytes of the catalog file of the tree to sink in pieces of about
// kChunk bytes, in order.
template <typename Sink> void forEachCatalogChunk(const CatalogTree& tree, Sink&& sink) {
    std::string out;
    out.reserve(kChunk + 4096);
    for (NodeId node = tree.firstNode(); node != kNoNode; node = tree.next(node)) {
        out.append(tree.level(node), '\t');
        out.append(tree.text(node));
        out.append("\r\n", 2);
        if (out.size() >= kChunk) {
            sink(std::string_view(out));
            out.clear();
        }
    }
    sink(std::string_view(out));
}

} // namespace

CatalogStamp stampOfTree(const CatalogTree& tree) {
    CatalogStamp stamp;
    ContentHash hash;
    forEachCatalogChunk(tree, [&](std::string_view chunk) {
        hash.add(chunk);
        stamp.bytes += chunk.size();
    });
    stamp.lines = tree.count();
    stamp.hash = hash.value();
    return stamp;
}

void saveToFile(const CatalogTree& tree, const std::string& path, const std::function<void()>& poll,
                CatalogStamp* written, const LinkRules& rules) {
    // A read-only catalog is not written over, nor anything but a regular file
    // (AtomicFile); a replaced catalog keeps its mode and owner.
    AtomicFile file;
    if (!file.open(path, newFileMode(), &rules))
        throw VaultryError(formatMessage(kCannotCreateFile, path) + ": " + file.failure());
    const auto writeError = [&] {
        return VaultryError("Cannot write file " + path + ": " + file.failure());
    };
    ContentHash hash;
    uint64_t bytes = 0;
    forEachCatalogChunk(tree, [&](std::string_view chunk) {
        if (written) {
            hash.add(chunk);
            bytes += chunk.size();
        }
        if (!file.write(chunk))
            throw writeError();
        if (poll && !chunk.empty())
            poll();
    });
    if (!file.commit(poll))
        throw writeError();
    if (written)
        *written = CatalogStamp{bytes, tree.count(), hash.value()};
}

} // namespace vaultry
