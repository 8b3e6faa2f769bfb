#include "catalog/CatalogFile.h"

#include "app/Errors.h"
#include "app/Global.h"

#include <cerrno>
#include <cstring>
#include <emmintrin.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vaultry {

namespace {

// Reads go through a small buffer: every fresh page costs a fault, and a catalog
// streams through the buffer many times over.
constexpr size_t kChunk = size_t(64) << 10;

// Closes a descriptor when the scope ends.
class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Opens a catalog file for reading; a folder or a missing file is "Cannot open".
int OpenForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw VaultryError(FormatMessage(kCannotOpenFile, path));
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw VaultryError(FormatMessage(kCannotOpenFile, path));
    }
    return fd;
}

// Reads up to n bytes, retrying interrupted reads; throws on a read error.
size_t ReadSome(int fd, char* into, size_t n, const std::string& path) {
    for (;;) {
        const ssize_t got = ::read(fd, into, n);
        if (got >= 0)
            return size_t(got);
        if (errno != EINTR)
            throw VaultryError("Cannot read file " + path + ": " + std::strerror(errno));
    }
}

// The first CR or LF in [p, end), or end.
inline const char* FindLineEnd(const char* p, const char* end) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (mask)
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

std::string InvalidLevelMessage(size_t level, std::string_view text) {
    std::string msg = kInvalidLevel;
    msg.replace(msg.find("%d"), 2, std::to_string(level));
    msg.replace(msg.find("%s"), 2, std::string(text));
    return msg;
}

} // namespace

// Builds a tree from catalog lines; a friend of CatalogTree for the fast append.
class CatalogLoader {
public:
    explicit CatalogLoader(CatalogTree& tree) : m_tree(tree) {}

    // Sets room aside for a file of that size: the names take at most its bytes.
    // Pages that stay untouched cost nothing.
    void Reserve(size_t fileSize) {
        m_tree.m_names.reserve(fileSize);
        m_tree.m_nodes.reserve(fileSize / 16 + 16);
    }

    void Line(const char* p, const char* end) {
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
                throw VaultryError(InvalidLevelMessage(d, text));
            level = d;
            parent = d == 0 ? kNoNode : m_spine[d - 1];
        }
        const bool wasPreorder = m_tree.m_preorder;
        const NodeId id = m_tree.AppendPreorder(parent, uint32_t(level), text);
        m_spine.resize(level + 1);
        m_spine[level] = id;
        if (m_tree.m_onAddition) {
            m_tree.Changed();
            m_tree.Notify(id, wasPreorder);
        }
    }

    void Finish() { m_tree.Changed(); }

private:
    CatalogTree& m_tree;
    bool m_first = true;
    std::vector<NodeId> m_spine; // m_spine[k]: the last node added at level k
};

void LoadFromFile(CatalogTree& tree, const std::string& path) {
    FileHandle fd(OpenForReading(path));
    CatalogTree::UpdateGuard bracket(tree);
    tree.Clear();
    CatalogLoader loader(tree);
    struct stat st {};
    if (fstat(fd.get(), &st) == 0 && st.st_size > 0)
        loader.Reserve(size_t(st.st_size));
    struct Finisher {
        CatalogLoader& l;
        ~Finisher() { l.Finish(); }
    } finisher{loader};

    std::vector<char> buf(kChunk);
    size_t have = 0;
    bool eof = false;
    while (!eof) {
        if (have == buf.size())
            buf.resize(buf.size() * 2); // a line longer than the buffer
        const size_t got = ReadSome(fd.get(), buf.data() + have, buf.size() - have, path);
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
            const char* e = FindLineEnd(p, end);
            if (e == end) {
                if (!eof)
                    break; // the line goes on in the next chunk
                loader.Line(p, e);
                p = e;
                break;
            }
            if (*e == '\r' && e + 1 == end && !eof)
                break; // a CR LF may be split between chunks
            loader.Line(p, e);
            p = e + ((*e == '\r' && e + 1 < end && e[1] == '\n') ? 2 : 1);
        }
        have = size_t(end - p);
        std::memmove(buf.data(), p, have);
    }
}

namespace {

// Counts line ends in whole 64-byte blocks of [p, p + n) as long as no NUL byte
// occurs, with byte-wide SSE2 counters. A line end is an LF, or a CR that no LF
// follows; p[-1] must be readable (the caller passes the byte before). Returns the
// number of bytes counted, a multiple of 64.
size_t CountLineEndBlocks(const char* p, size_t n, int64_t& ends) {
    const __m128i vcr = _mm_set1_epi8('\r');
    const __m128i vlf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero; // per byte lane: line ends seen, at most 8 per 64 bytes
    int inAcc = 0;
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        __m128i cur[4];
        __m128i nul = zero;
        for (int k = 0; k < 4; ++k) {
            cur[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
            nul = _mm_or_si128(nul, _mm_cmpeq_epi8(cur[k], zero));
        }
        if (_mm_movemask_epi8(nul))
            break; // the text ends in this block: the caller counts it byte by byte
        for (int k = 0; k < 4; ++k) {
            const __m128i prev =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k - 1));
            const __m128i lf = _mm_cmpeq_epi8(cur[k], vlf);
            const __m128i cr = _mm_cmpeq_epi8(cur[k], vcr);
            const __m128i crlf = _mm_and_si128(lf, _mm_cmpeq_epi8(prev, vcr));
            // Each mask lane is 0 or -1: subtracting counts it, adding uncounts.
            acc = _mm_add_epi8(_mm_sub_epi8(_mm_sub_epi8(acc, lf), cr), crlf);
        }
        if (++inAcc == 31) { // byte lanes hold at most 255
            const __m128i sums = _mm_sad_epu8(acc, zero);
            ends += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
            acc = zero;
            inAcc = 0;
        }
    }
    const __m128i sums = _mm_sad_epu8(acc, zero);
    ends += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    return i;
}

} // namespace

int32_t CountCatalogLines(const std::string& path) {
    FileHandle fd(OpenForReading(path));
    // One byte of room before the data keeps the byte before each block readable.
    static thread_local std::vector<char> room(kChunk + 1);
    char* const buf = room.data() + 1;
    int64_t ends = 0;
    char prev = '\0';      // the last byte of the previous read
    bool lastOpen = false; // bytes after the last line end
    for (bool done = false; !done;) {
        const size_t got = ReadSome(fd.get(), buf, kChunk, path);
        if (got == 0)
            break;
        buf[-1] = prev;
        size_t i = CountLineEndBlocks(buf, got, ends);
        for (; i < got; ++i) {
            const char c = buf[i];
            if (c == '\0') {
                done = true;
                break;
            }
            if (c == '\r' || (c == '\n' && buf[i - 1] != '\r'))
                ++ends;
        }
        if (i > 0) {
            prev = buf[i - 1];
            lastOpen = prev != '\r' && prev != '\n';
        }
    }
    return static_cast<int32_t>(ends + (lastOpen ? 1 : 0));
}

void SaveToFile(const CatalogTree& tree, const std::string& path) {
    const std::string folder = FolderOf(path).empty() ? std::string("./") : FolderOf(path);
    const std::string base = path.substr(FolderOf(path).size());

    // A read-only catalog is not written over; a folder can't be replaced.
    mode_t mode = 0666;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            throw VaultryError(FormatMessage(kCannotCreateFile, path));
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }

    std::string temp = folder + "." + base + ".XXXXXX";
    FileHandle fd(mkstemp(temp.data()));
    if (fd.get() < 0)
        throw VaultryError(FormatMessage(kCannotCreateFile, path));
    auto fail = [&](const std::string& message) {
        ::unlink(temp.c_str());
        throw VaultryError(message);
    };
    auto writeError = [&]() { return "Cannot write file " + path + ": " + std::strerror(errno); };
    if (fchmod(fd.get(), mode) != 0)
        fail(FormatMessage(kCannotCreateFile, path));

    std::string out;
    out.reserve(kChunk + 4096);
    auto flush = [&]() {
        const char* p = out.data();
        size_t left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(fd.get(), p, left);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(writeError());
            }
            p += n;
            left -= size_t(n);
        }
        out.clear();
    };
    for (NodeId node = tree.GetFirstNode(); node != kNoNode; node = tree.GetNext(node)) {
        out.append(tree.Level(node), '\t');
        out.append(tree.Text(node));
        out.append("\r\n", 2);
        if (out.size() >= kChunk)
            flush();
    }
    flush();
    if (fsync(fd.get()) != 0)
        fail(writeError());
    if (::close(fd.release()) != 0)
        fail(writeError());
    if (::rename(temp.c_str(), path.c_str()) != 0)
        fail(FormatMessage(kCannotCreateFile, path));
    // Make the rename itself durable.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)fsync(dirFd);
        ::close(dirFd);
    }
}

void ReadWholeFile(const std::string& path, HugeArray<char>& buffer) {
    FileHandle fd(OpenForReading(path));
    struct stat st {};
    (void)fstat(fd.get(), &st);
    buffer.clear();
    buffer.reserve(size_t(st.st_size) + 1);
    for (;;) {
        if (buffer.size() == buffer.capacity())
            buffer.reserve(buffer.capacity() * 2 + kChunk);
        const size_t room = buffer.capacity() - buffer.size();
        const size_t got = ReadSome(fd.get(), buffer.data() + buffer.size(), room, path);
        if (got == 0)
            break;
        buffer.resize(buffer.size() + got);
    }
}

} // namespace vaultry
