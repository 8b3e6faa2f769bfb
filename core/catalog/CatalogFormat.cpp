#include "core/catalog/CatalogFormat.h"

#include "core/Errors.h"
#include "core/catalog/CatalogLines.h"
#include "core/io/ContentHash.h"
#include "core/io/FileImage.h"
#include "core/io/FileIo.h"
#include "core/io/PathWalk.h"
#include "core/search/CatalogFileSearch.h"
#include "core/settings/Messages.h"
#include "core/settings/ProgramFolders.h"
#include "core/text/ByteScan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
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

namespace {

// Notes where lines end in 64-byte blocks of text: at every CR, and at every LF
// that no CR comes right before. Both versions below take `blocks` blocks at p
// and write the places, counted from `offset` at p, to out (which has room for
// 64 places a block and 8 more); crBefore is 1 when the byte before p was a CR,
// and is left so for the next call. They stop at the first NUL, setting nul to
// its place from p (the places of line ends before it are written), and return
// how many places they wrote.

// The number of one bits, without the library call a processor of the baseline
// instruction set would need.
inline unsigned bitCount(uint64_t v) {
#ifdef __POPCNT__
    return unsigned(__builtin_popcountll(v));
#else
    v = v - ((v >> 1) & 0x5555555555555555u);
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return unsigned((v * 0x0101010101010101u) >> 56);
#endif
}

// Writes the places of the bits to out: four whatever their number (places past
// the count are written over by the next block), more only for short lines.
inline unsigned writePlaces(uint64_t bits, uint32_t offset, uint32_t* out) {
    const unsigned n = bitCount(bits);
    for (unsigned i = 0; i < 4; ++i) {
        out[i] = offset + unsigned(__builtin_ctzll(bits | (uint64_t(1) << 63)));
        bits &= bits - 1;
    }
    for (unsigned i = 4; i < n; ++i) {
        out[i] = offset + unsigned(__builtin_ctzll(bits));
        bits &= bits - 1;
    }
    return n;
}

// The line ends of one block from its CR and LF bits; the NUL at `nul` (64 for
// none) ends the text.
inline uint64_t lineEndsOf(uint64_t cr, uint64_t lf, uint64_t& crBefore, unsigned nul) {
    uint64_t ends = cr | (lf & ~((cr << 1) | crBefore));
    crBefore = cr >> 63;
    if (nul < 64)
        ends &= nul == 0 ? 0 : ~uint64_t(0) >> (64 - nul);
    return ends;
}

} // namespace

// Notes the line ends of one block: with places, writes them to out; without,
// counts them and keeps the place of the last in out[0].
template <bool places>
inline unsigned noteLineEnds(uint64_t ends, uint32_t offset, uint32_t* out, size_t count) {
    if constexpr (places) {
        return writePlaces(ends, offset, out + count);
    } else {
        if (ends != 0)
            out[0] = offset + 63 - unsigned(__builtin_clzll(ends));
        return bitCount(ends);
    }
}

#ifdef VAULTRY_AVX2
template <bool places>
__attribute__((target("avx2,popcnt,bmi"))) static size_t
findLineEndsAvx2(const char* p, size_t blocks, uint32_t offset, uint64_t& crBefore, uint32_t* out,
                 size_t& nul) {
    const __m256i crs = _mm256_set1_epi8('\r');
    const __m256i lfs = _mm256_set1_epi8('\n');
    const __m256i zero = _mm256_setzero_si256();
    size_t count = 0;
    for (size_t b = 0; b < blocks; ++b, p += 64, offset += 64) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const uint64_t cr = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, crs)))) |
                            uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(y, crs))))
                                << 32;
        const uint64_t lf = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, lfs)))) |
                            uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(y, lfs))))
                                << 32;
        unsigned at = 64;
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(x, y), zero)) != 0) {
            const uint64_t nuls =
                uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, zero)))) |
                uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(y, zero)))) << 32;
            at = unsigned(__builtin_ctzll(nuls));
        }
        count += noteLineEnds<places>(lineEndsOf(cr, lf, crBefore, at), offset, out, count);
        if (at < 64) {
            nul = b * 64 + at;
            break;
        }
    }
    return count;
}
#endif

template <bool places>
static size_t findLineEndsSse2(const char* p, size_t blocks, uint32_t offset, uint64_t& crBefore,
                               uint32_t* out, size_t& nul) {
    size_t count = 0;
    for (size_t b = 0; b < blocks; ++b, p += 64, offset += 64) {
        uint64_t cr = 0;
        uint64_t lf = 0;
        unsigned at = 64;
#ifdef VAULTRY_SSE2
        const __m128i crs = _mm_set1_epi8('\r');
        const __m128i lfs = _mm_set1_epi8('\n');
        const __m128i zero = _mm_setzero_si128();
        __m128i v[4];
        for (unsigned k = 0; k < 4; ++k) {
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size_t(16) * k));
            cr |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], crs)))) << (16 * k);
            lf |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], lfs)))) << (16 * k);
        }
        const __m128i least = _mm_min_epu8(_mm_min_epu8(v[0], v[1]), _mm_min_epu8(v[2], v[3]));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)) != 0)
            at = unsigned(textEndIn(p, 64));
#else
        for (unsigned i = 0; i < 64; ++i) {
            cr |= p[i] == '\r' ? uint64_t(1) << i : 0;
            lf |= p[i] == '\n' ? uint64_t(1) << i : 0;
        }
        at = unsigned(textEndIn(p, 64));
#endif
        count += noteLineEnds<places>(lineEndsOf(cr, lf, crBefore, at), offset, out, count);
        if (at < 64) {
            nul = b * 64 + at;
            break;
        }
    }
    return count;
}

// Either version, the processor's best. With places, writes the places of the
// line ends to out; without, only counts them, with the place of the last in
// out[0].
template <bool places>
static size_t findLineEnds(const char* p, size_t blocks, uint32_t offset, uint64_t& crBefore,
                           uint32_t* out, size_t& nul) {
#ifdef VAULTRY_AVX2
    if (detail::useAvx2)
        return findLineEndsAvx2<places>(p, blocks, offset, crBefore, out, nul);
#endif
    return findLineEndsSse2<places>(p, blocks, offset, crBefore, out, nul);
}

namespace {

// The indent bytes (TAB, blank) at p, counted up to 32; p[0, 32) must be
// readable.
inline unsigned indentUpTo32(const char* p) {
#ifdef VAULTRY_SSE2
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const uint64_t bits =
        uint64_t(unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, tab), _mm_cmpeq_epi8(a, blank))))) |
        uint64_t(unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, tab), _mm_cmpeq_epi8(b, blank)))))
            << 16;
    return unsigned(__builtin_ctzll(~bits)); // bit 32 of ~bits is always set
#else
    unsigned n = 0;
    while (n < 32 && isIndentByte(p[n]))
        ++n;
    return n;
#endif
}

} // namespace

// Builds a tree from the lines of a catalog file's image, the names left where
// they lie; a friend of CatalogTree for the fast append.
class CatalogLoader {
public:
    // With marks, notes where every kLineMarkStride-th line starts; with other,
    // lets go of the image's pages only up to where that reader has read.
    CatalogLoader(CatalogTree& tree, std::vector<LineMark>* marks,
                  const std::atomic<uint64_t>* other)
        : m_tree(tree), m_marks(marks), m_other(other) {}

    // Sets room aside for a file of that size, unless the tree has room already:
    // a catalog's lines are rarely shorter than 16 bytes. Pages that stay
    // untouched cost nothing.
    void reserve(size_t fileSize) {
        const size_t nodes = fileSize / 16 + 16;
        if (m_tree.m_nodes.capacity() < nodes / 4)
            m_tree.reserve(int32_t(std::min<size_t>(nodes, size_t(INT32_MAX))));
    }

    // Gives the tree the image whose lines are to be read.
    const FileImage& takeImage(std::unique_ptr<FileImage> image) {
        m_tree.m_image = std::move(image);
        return *m_tree.m_image;
    }

    // Adds a node for every line of the image, which the tree holds. The text is
    // gone through in pieces: first where each line of a piece ends, from the
    // bits of 64 bytes at a time, then the piece's lines one after the other, so
    // that neither pass branches on the length of a line.
    void readLines() {
        const FileImage& image = *m_tree.m_image;
        m_bytes = image.data();
        m_size = image.size();
        const size_t parts =
            std::min<size_t>(size_t(searchThreadCount()),
                             size_t(m_size / std::max<uint64_t>(detail::loadPartBytes, 64)));
        // One part still counts the lines first, for a count hook.
        if (parts >= 2 || m_tree.m_onCount) {
            readLinesInParts(std::max<size_t>(parts, 1));
            return;
        }
        reserve(size_t(m_size));
        m_ends.resize(kPiece + 64);
        uint64_t lineStart = 0;
        uint64_t textEnd = m_size;
        uint64_t crBefore = 0;  // 1 when the byte before the 64 was a CR
        uint64_t forgotten = 0; // the image's pages before this are let go
        bool ended = false;     // a NUL ended the text
        for (uint64_t piece = 0; piece < m_size && !ended; piece += kPiece) {
            const uint64_t pieceEnd = std::min(piece + kPiece, m_size);
            uint32_t* const ends = m_ends.data();
            const size_t blocks = size_t(pieceEnd - piece) / 64;
            size_t nul = SIZE_MAX;
            size_t count = findLineEnds<true>(m_bytes + piece, blocks, 0, crBefore, ends, nul);
            if (nul == SIZE_MAX && pieceEnd - piece > blocks * 64) {
                // The last bytes, padded with NULs: the text ends where the file does.
                char tail[64] = {};
                const uint64_t at = piece + blocks * 64;
                std::memcpy(tail, m_bytes + at, size_t(m_size - at));
                count +=
                    findLineEnds<true>(tail, 1, uint32_t(at - piece), crBefore, ends + count, nul);
                if (nul != SIZE_MAX)
                    nul += blocks * 64;
            }
            if (nul != SIZE_MAX) {
                textEnd = piece + nul;
                ended = true;
            }
            lineStart = m_tree.m_onAddition ? addLines<true>(lineStart, piece, count, textEnd)
                                            : addLines<false>(lineStart, piece, count, textEnd);
            if (lineStart - forgotten >= kForgetStride)
                forgotten = forgetUpTo(forgotten, lineStart);
        }
        // A last line without a line end.
        if (lineStart < textEnd) {
            m_ends[0] = uint32_t(0);
            if (m_tree.m_onAddition)
                (void)addLines<true>(lineStart, textEnd, 1, textEnd);
            else
                (void)addLines<false>(lineStart, textEnd, 1, textEnd);
        }
        // The hook sees the last node also when it is told every so many only.
        CatalogTree& tree = m_tree;
        const size_t n = tree.m_nodes.size();
        if (tree.m_onAddition && n > 0 && n % tree.m_hookEvery != 0) {
            tree.invalidateIndexes();
            tree.tellAdded(NodeId(n - 1));
        }
    }

    // However the read ended: the indexes go, and so do the image's pages both
    // readers have passed.
    void finish() {
        m_tree.invalidateIndexes();
        if (m_tree.m_image)
            (void)forgetUpTo(0, m_tree.m_image->size());
    }

private:
    // The image's pages before `to` that both readers have passed go from the
    // program's resident set; returns where that ended.
    uint64_t forgetUpTo(uint64_t from, uint64_t to) {
        if (m_other != nullptr)
            to = std::min(to, m_other->load(std::memory_order_relaxed));
        if (to > from)
            m_tree.m_image->forgetPages(from, to);
        return std::max(from, to);
    }

    // Adds the nodes of count lines, the first starting at lineStart, the k-th
    // ending (before its line end) at base + m_ends[k]; returns where the line
    // after them starts. Hooked: the tree is as it should be for the addition
    // hook after every node; otherwise the arrays are written through pointers
    // held here and the tree learns its size at the end (or when a line fails).
    template <bool hooked>
    uint64_t addLines(uint64_t lineStart, uint64_t base, size_t count, uint64_t textEnd) {
        CatalogTree& tree = m_tree;
        const char* const bytes = m_bytes;
        size_t n = tree.m_nodes.size();
        tree.m_nodes.reserve(n + count);
        tree.m_firstBytes.reserve(n + count);
        CatalogTree::Node* const nodes = tree.m_nodes.data();
        unsigned char* const firstBytes = tree.m_firstBytes.data();
        std::vector<NodeId>& spine = tree.m_spine;
        size_t spineSize = tree.m_spineSize;
        const size_t start = n;
        // The tree's sizes as they stand after node n - 1.
        const auto settle = [&](uint64_t lastEnd) {
            tree.m_nodes.resize(n);
            tree.m_firstBytes.resize(n);
            tree.m_spineSize = spineSize;
            if (n > start)
                tree.m_lastNameEnd = lastEnd;
        };
        uint64_t lastEnd = tree.m_lastNameEnd;
        for (size_t k = 0; k < count; ++k) {
            const uint64_t end = base + m_ends[k];
            size_t indent;
            if (lineStart + 32 <= m_size) {
                indent = indentUpTo32(bytes + lineStart);
                if (indent == 32)
                    indent = indentOf(bytes + lineStart, bytes + end);
            } else {
                indent = indentOf(bytes + lineStart, bytes + end);
            }
            const uint64_t nameStart = lineStart + indent;
            // The first line is a top-level node whatever its indent; any other may
            // be at most one level below the line before.
            const auto id = NodeId(n);
            if (id > 0 && (indent > spineSize || indent > CatalogTree::kMaxLevel)) {
                settle(lastEnd);
                throw InvalidLevelError(invalidLevelMessage(
                    indent, std::string_view(bytes + nameStart, size_t(end - nameStart))));
            }
            const uint32_t level = id == 0 ? 0 : uint32_t(indent);
            // A fresh tree in pre-order without parents or attributes kept: the
            // node, its first byte and the spine are all there is to keep.
            nodes[n] = CatalogTree::packNode(nameStart, level);
            firstBytes[n] = nameStart < end ? static_cast<unsigned char>(bytes[nameStart]) : 0;
            ++n;
            NodeId entryBefore = kNoNode;
            if (level < spine.size()) {
                entryBefore = spine[level];
                spine[level] = id;
            } else {
                spine.push_back(id);
            }
            const size_t spineBefore = spineSize;
            spineSize = level + 1;
            if (level == 0)
                tree.m_rootIds.push_back(id);
            if constexpr (hooked) {
                // What removeLast needs to take the node out again, kept for
                // every node: the last of a load is told whatever its turn.
                tree.m_undoSpineSize = spineBefore;
                tree.m_undoSpineEntry = entryBefore;
                tree.m_undoPreorder = true;
            }
            if (hooked && (size_t(id) + 1) % tree.m_hookEvery == 0) {
                const uint64_t endBefore = lastEnd;
                settle(end);
                tree.invalidateIndexes();
                try {
                    tree.m_onAddition(id);
                } catch (...) {
                    tree.removeLast();
                    tree.m_lastNameEnd = endBefore;
                    throw;
                }
            }
            lastEnd = end;
            if (m_marks != nullptr && id % kLineMarkStride == 0)
                m_marks->push_back({int64_t(id), lineStart});
            lineStart = end + 1;
            // A last line without a line end ends at the text's end, which may be
            // the image's: no byte of it is read there.
            if (end < textEnd && bytes[end] == '\r' && lineStart < textEnd &&
                bytes[lineStart] == '\n')
                ++lineStart;
        }
        settle(lastEnd);
        return lineStart;
    }

    // Where the text between two places of the image (both on 64-byte steps, or
    // the second at the image's end) ends lines: the piece of the image a thread
    // reads, what the first reading found, and what the second made of it.
    struct Part {
        uint64_t from = 0;
        uint64_t to = 0;
        // The first reading: the line ends in [from, to) before any NUL.
        size_t ends = 0;
        uint64_t lastEnd = 0;      // the place of the last one
        uint64_t nul = UINT64_MAX; // the first NUL
        // Before the second: where the first line ending in the part starts and
        // which node it becomes.
        uint64_t lineStart = 0;
        size_t firstNode = 0;
        // The second: the first line's indent and the last node's level, the
        // top-level nodes and the marks; the first line more than one level deeper
        // than the one before it (its node, where it starts, the message).
        size_t firstIndent = 0;
        uint32_t lastLevel = 0;
        std::vector<NodeId> roots;
        std::vector<LineMark> marks;
        size_t failedNode = SIZE_MAX;
        uint64_t failedLineStart = 0;
        std::string failure;
        std::exception_ptr error; // anything else (no memory)
    };

    // Calls fn(part) for every part, on as many threads as there are parts, and
    // rethrows the first failure other than a line's.
    // A part whose thread can't be started is read on this thread.
    template <typename Fn> static void onThreads(std::vector<Part>& parts, Fn&& fn) {
        std::vector<std::thread> threads;
        threads.reserve(parts.size());
        size_t started = 1;
        try {
            for (; started < parts.size(); ++started)
                threads.emplace_back([&parts, &fn, i = started] { fn(parts[i]); });
        } catch (const std::system_error&) {
        }
        fn(parts[0]);
        for (size_t i = started; i < parts.size(); ++i)
            fn(parts[i]);
        for (std::thread& thread : threads)
            thread.join();
        for (Part& part : parts)
            if (part.error)
                std::rethrow_exception(part.error);
    }

    // The line ends of [from, to) in pieces: with places, fn(base, count) for each
    // piece whose line ends lie at base + ends[0 .. count); without, fn(base,
    // count) with the last of them at base + ends[0] when count > 0. Stops at the
    // first NUL, whose place it returns (UINT64_MAX for none).
    template <bool places, typename Fn>
    uint64_t forEachPiece(uint64_t from, uint64_t to, std::vector<uint32_t>& ends, Fn&& fn) const {
        ends.resize(kPiece + 64);
        uint64_t crBefore = from > 0 && m_bytes[from - 1] == '\r' ? 1 : 0;
        for (uint64_t piece = from; piece < to; piece += kPiece) {
            const uint64_t pieceEnd = std::min(piece + kPiece, to);
            const size_t blocks = size_t(pieceEnd - piece) / 64;
            size_t nul = SIZE_MAX;
            size_t count =
                findLineEnds<places>(m_bytes + piece, blocks, 0, crBefore, ends.data(), nul);
            if (nul == SIZE_MAX && pieceEnd - piece > blocks * 64) {
                char tail[64] = {};
                const uint64_t at = piece + blocks * 64;
                std::memcpy(tail, m_bytes + at, size_t(pieceEnd - at));
                // Without places, the tail's last line end (if any) is the piece's.
                count += findLineEnds<places>(tail, 1, uint32_t(at - piece), crBefore,
                                              ends.data() + (places ? count : 0), nul);
                if (nul != SIZE_MAX)
                    nul += blocks * 64;
            }
            fn(piece, count);
            if (nul != SIZE_MAX)
                return piece + nul;
        }
        return UINT64_MAX;
    }

    // The indent of the line starting at lineStart and ending at end.
    size_t indentAt(uint64_t lineStart, uint64_t end) const {
        if (lineStart + 32 <= m_size) {
            const size_t indent = indentUpTo32(m_bytes + lineStart);
            if (indent < 32)
                return indent;
        }
        return indentOf(m_bytes + lineStart, m_bytes + end);
    }

    // Where the line after the one ending at end starts.
    uint64_t afterLineEnd(uint64_t end, uint64_t textEnd) const {
        const uint64_t next = end + 1;
        return end < textEnd && m_bytes[end] == '\r' && next < textEnd && m_bytes[next] == '\n'
                   ? next + 1
                   : next;
    }

    // A large image is read on several threads: a first reading of every part
    // counts its lines, so that every part knows its first node and where its
    // first line starts; a second writes each part's nodes into arrays as large as
    // the count. The checks that span two parts, the top-level nodes, the marks
    // and the spine follow, and the addition hook sees every node in order last.
    // The result is the one reading it line by line gives.
    void readLinesInParts(size_t count) {
        CatalogTree& tree = m_tree;
        std::vector<Part> parts(count);
        const uint64_t step = (m_size / count + 63) / 64 * 64;
        for (size_t i = 0; i < count; ++i) {
            parts[i].from = std::min(m_size, step * i);
            parts[i].to = i + 1 == count ? m_size : std::min(m_size, step * (i + 1));
        }
        onThreads(parts, [this](Part& part) {
            try {
                std::vector<uint32_t> ends;
                uint64_t forgotten = part.from;
                part.nul =
                    forEachPiece<false>(part.from, part.to, ends, [&](uint64_t base, size_t n) {
                        if (n > 0)
                            part.lastEnd = base + ends[0];
                        part.ends += n;
                        if (base + kPiece - forgotten >= kForgetStrideOfAPart)
                            forgotten = forgetUpTo(forgotten, std::min(base + kPiece, part.to));
                    });
                (void)forgetUpTo(forgotten, part.to);
            } catch (...) {
                part.error = std::current_exception();
            }
        });
        // The text ends at the first NUL; the parts after it hold no lines.
        uint64_t textEnd = m_size;
        size_t nodes = 0;
        uint64_t lineStart = 0;
        for (Part& part : parts) {
            if (textEnd < m_size) {
                part.ends = 0;
                continue;
            }
            part.lineStart = lineStart;
            part.firstNode = nodes;
            nodes += part.ends;
            if (part.ends > 0)
                lineStart = afterLineEnd(part.lastEnd, std::min(part.nul, m_size));
            if (part.nul != UINT64_MAX)
                textEnd = part.nul;
        }
        const bool lastLineOpen = lineStart < textEnd; // a last line without a line end
        if (tree.m_onCount)
            tree.m_onCount(int32_t(std::min<size_t>(nodes + (lastLineOpen ? 1 : 0), INT32_MAX)));
        // The arrays as large as the lines, taken in one piece.
        tree.m_nodes.reserve(nodes + 1);
        tree.m_firstBytes.reserve(nodes + 1);
        tree.m_nodes.resize(nodes);
        tree.m_firstBytes.resize(nodes);

        try {
            onThreads(parts, [this, textEnd](Part& part) {
                try {
                    readPart(part, textEnd);
                } catch (...) {
                    part.error = std::current_exception();
                }
            });
        } catch (...) {
            keepPrefix(0, 0);
            throw;
        }

        // The checks across parts, in order: the first line that fails ends the
        // tree before it.
        size_t failedNode = nodes;
        uint64_t failedLineStart = 0;
        std::string failure;
        uint32_t levelBefore = 0;
        for (const Part& part : parts) {
            if (part.ends == 0)
                continue;
            if (part.firstNode > 0 && (part.firstIndent > size_t(levelBefore) + 1 ||
                                       part.firstIndent > CatalogTree::kMaxLevel)) {
                failedNode = part.firstNode;
                failedLineStart = part.lineStart;
                const uint64_t nameStart = part.lineStart + part.firstIndent;
                failure = invalidLevelMessage(
                    part.firstIndent,
                    std::string_view(m_bytes + nameStart,
                                     size_t(nameEndOfLine(nameStart, textEnd) - nameStart)));
                break;
            }
            if (part.failedNode != SIZE_MAX) {
                failedNode = part.failedNode;
                failedLineStart = part.failedLineStart;
                failure = part.failure;
                break;
            }
            levelBefore = part.lastLevel;
        }
        // The last line without a line end, when nothing failed before it.
        size_t total = failedNode;
        uint64_t lastEnd = lastEndOf(parts);
        if (failure.empty() && lastLineOpen) {
            const size_t indent = indentOf(m_bytes + lineStart, m_bytes + textEnd);
            if (nodes > 0 &&
                (indent > size_t(levelBefore) + 1 || indent > CatalogTree::kMaxLevel)) {
                failedLineStart = lineStart;
                failure = invalidLevelMessage(
                    indent, std::string_view(m_bytes + lineStart + indent,
                                             size_t(textEnd - lineStart - indent)));
            } else {
                const auto level = uint32_t(nodes == 0 ? 0 : indent);
                const uint64_t nameStart = lineStart + indent;
                tree.m_nodes.push_back(CatalogTree::packNode(nameStart, level));
                tree.m_firstBytes.push_back(
                    nameStart < textEnd ? static_cast<unsigned char>(m_bytes[nameStart]) : 0);
                ++total;
                lastEnd = textEnd;
                if (level == 0)
                    parts.back().roots.push_back(NodeId(nodes));
                if (m_marks != nullptr && nodes % kLineMarkStride == 0)
                    parts.back().marks.push_back({int64_t(nodes), lineStart});
            }
        }
        // When a line failed, the last name ends before the line that failed.
        if (!failure.empty() && total > 0)
            lastEnd = CatalogTree::nameEndBefore(m_bytes, tree.m_nodes[total - 1].nameOff,
                                                 failedLineStart);
        keepNodes(parts, total, lastEnd);
        if (tree.m_onAddition)
            tellEveryNode();
        if (!failure.empty())
            throw InvalidLevelError(failure);
    }

    // The place of the last line end of the parts.
    static uint64_t lastEndOf(const std::vector<Part>& parts) {
        for (auto it = parts.rbegin(); it != parts.rend(); ++it)
            if (it->ends > 0)
                return it->lastEnd;
        return 0;
    }

    // Where the name starting at nameStart ends: at its line's end, or at textEnd.
    uint64_t nameEndOfLine(uint64_t nameStart, uint64_t textEnd) const {
        return uint64_t(findLineEnd(m_bytes + nameStart, m_bytes + textEnd) - m_bytes);
    }

    // The second reading of a part: its nodes, written at their places.
    void readPart(Part& part, uint64_t textEnd) {
        if (part.ends == 0)
            return;
        CatalogTree::Node* const nodes = m_tree.m_nodes.data();
        unsigned char* const firstBytes = m_tree.m_firstBytes.data();
        const char* const bytes = m_bytes;
        size_t n = part.firstNode;
        const size_t last = part.firstNode + part.ends;
        uint64_t lineStart = part.lineStart;
        uint32_t levelBefore = 0;
        uint64_t forgotten = part.from;
        std::vector<uint32_t> ends;
        (void)forEachPiece<true>(part.from, part.to, ends, [&](uint64_t base, size_t count) {
            for (size_t k = 0; k < count && n < last && part.failedNode == SIZE_MAX; ++k) {
                const uint64_t end = base + ends[k];
                const size_t indent = indentAt(lineStart, end);
                const uint64_t nameStart = lineStart + indent;
                uint32_t level = 0;
                if (n == part.firstNode) {
                    // Checked against the part before once both are read.
                    part.firstIndent = indent;
                    if (n > 0 && indent > CatalogTree::kMaxLevel) {
                        part.failedNode = n;
                        break;
                    }
                    level = n == 0 ? 0 : uint32_t(indent);
                } else if (indent > size_t(levelBefore) + 1) {
                    part.failedNode = n;
                    part.failedLineStart = lineStart;
                    part.failure = invalidLevelMessage(
                        indent, std::string_view(bytes + nameStart, size_t(end - nameStart)));
                    break;
                } else {
                    level = uint32_t(indent);
                }
                nodes[n] = CatalogTree::packNode(nameStart, level);
                firstBytes[n] = nameStart < end ? static_cast<unsigned char>(bytes[nameStart]) : 0;
                if (level == 0)
                    part.roots.push_back(NodeId(n));
                if (m_marks != nullptr && n % kLineMarkStride == 0)
                    part.marks.push_back({int64_t(n), lineStart});
                levelBefore = level;
                ++n;
                lineStart = afterLineEnd(end, textEnd);
            }
            if (lineStart - forgotten >= kForgetStrideOfAPart)
                forgotten = forgetUpTo(forgotten, std::min(lineStart, part.to));
        });
        (void)forgetUpTo(forgotten, part.to);
        part.lastLevel = levelBefore;
    }

    // Gives the tree the first total nodes of the parts: its sizes, the end of
    // the last name, the top-level nodes, the marks and the spine.
    void keepNodes(std::vector<Part>& parts, size_t total, uint64_t lastEnd) {
        CatalogTree& tree = m_tree;
        tree.m_nodes.resize(total);
        tree.m_firstBytes.resize(total);
        tree.m_lastNameEnd = lastEnd;
        for (Part& part : parts) {
            for (NodeId root : part.roots)
                if (root < total)
                    tree.m_rootIds.push_back(root);
            if (m_marks != nullptr)
                for (const LineMark& mark : part.marks)
                    if (size_t(mark.line) < total)
                        m_marks->push_back(mark);
        }
        rebuildSpine();
    }

    // The spine of the tree as it stands: the last node and its ancestors, found
    // by going back to the nearest node of each smaller level.
    void rebuildSpine() {
        CatalogTree& tree = m_tree;
        tree.m_spine.clear();
        tree.m_spineSize = 0;
        const size_t n = tree.m_nodes.size();
        if (n == 0)
            return;
        uint32_t level = tree.m_nodes[n - 1].level;
        tree.m_spine.assign(size_t(level) + 1, kNoNode);
        tree.m_spine[level] = NodeId(n - 1);
        tree.m_spineSize = size_t(level) + 1;
        for (size_t i = n - 1; i-- > 0 && level > 0;) {
            const uint32_t l = tree.m_nodes[i].level;
            if (l < level) {
                level = l;
                tree.m_spine[level] = NodeId(i);
            }
        }
    }

    // Calls the addition hook for every node in order, the tree then as large as
    // the node's index plus one; when it throws, the node that saw it goes again
    // with those after it.
    void tellEveryNode() {
        CatalogTree& tree = m_tree;
        const size_t total = tree.m_nodes.size();
        const uint64_t lastEnd = tree.m_lastNameEnd;
        const size_t every = tree.m_hookEvery;
        // Every every-th node and the last.
        for (size_t i = std::min(every, total) - 1; i < total;
             i = i + 1 == total ? total : std::min(i + every, total - 1)) {
            tree.m_nodes.resize(i + 1);
            tree.m_firstBytes.resize(i + 1);
            // Where the name of a node before the last ends is found only when
            // asked: telling every node must not read the whole image again.
            tree.m_lastNameEnd = i + 1 < total ? CatalogTree::kNameEndUnknown : lastEnd;
            tree.invalidateIndexes();
            try {
                tree.m_onAddition(NodeId(i));
            } catch (...) {
                const uint64_t end =
                    i > 0 ? CatalogTree::nameEndBefore(m_bytes, tree.m_nodes[i - 1].nameOff,
                                                       lineStartOf(i))
                          : 0;
                keepPrefix(i, end);
                throw;
            }
        }
        tree.m_nodes.resize(total);
        tree.m_firstBytes.resize(total);
        tree.m_lastNameEnd = lastEnd;
    }

    // Where the line of node i (not the first) starts: its name less its level.
    uint64_t lineStartOf(size_t i) const {
        const CatalogTree::Node& node = m_tree.m_nodes.data()[i];
        return node.nameOff - node.level;
    }

    // Keeps the first n nodes only.
    void keepPrefix(size_t n, uint64_t lastEnd) {
        CatalogTree& tree = m_tree;
        tree.m_rootIds.erase(std::lower_bound(tree.m_rootIds.begin(), tree.m_rootIds.end(), n),
                             tree.m_rootIds.end());
        if (m_marks != nullptr)
            while (!m_marks->empty() && size_t(m_marks->back().line) >= n)
                m_marks->pop_back();
        tree.m_nodes.resize(n);
        tree.m_firstBytes.resize(n);
        tree.m_lastNameEnd = lastEnd;
        rebuildSpine();
    }

    // The text is gone through in pieces of this many bytes.
    static constexpr uint64_t kPiece = uint64_t(16) << 10;
    // How much of its part a thread reads before it lets the pages go: several
    // threads read at once.
    static constexpr uint64_t kForgetStrideOfAPart = uint64_t(1) << 20;
    // How much of the image is read before its pages are let go.
    static constexpr uint64_t kForgetStride = uint64_t(4) << 20;

    CatalogTree& m_tree;
    std::vector<LineMark>* m_marks;       // may be nullptr
    const std::atomic<uint64_t>* m_other; // may be nullptr
    const char* m_bytes = nullptr;        // the image's
    uint64_t m_size = 0;
    std::vector<uint32_t> m_ends; // where the lines of a piece end, from its start
};

void loadFromFile(CatalogTree& tree, const std::string& path, FileStamp* stamp,
                  std::vector<LineMark>* marks, ImageReader* alsoReading) {
    FileStamp opened;
    FileHandle fd = openCatalogFile(path, &opened);
    if (stamp != nullptr)
        *stamp = opened;
    CatalogTree::UpdateGuard bracket(tree);
    tree.clear();
    if (marks != nullptr)
        marks->clear();
    CatalogLoader loader(tree, marks, alsoReading ? &alsoReading->readUpTo : nullptr);
    const FileImage& image = loader.takeImage(FileImage::of(std::move(fd), opened.size, path));
    if (alsoReading != nullptr && alsoReading->begin)
        alsoReading->begin(image);
    struct Finisher {
        CatalogLoader& l;
        ~Finisher() { l.finish(); }
    } finisher{loader};
    loader.readLines();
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
