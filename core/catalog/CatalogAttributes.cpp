#include "core/catalog/CatalogAttributes.h"

#include "core/Errors.h"
#include "core/io/ContentHash.h"
#include "core/io/FileIo.h"
#include "core/settings/Messages.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vaultry {

namespace {

constexpr std::string_view kCatalogExtension = ".txt";
constexpr std::string_view kAttributesExtension = ".atr";
constexpr std::string_view kFormatLine = "format: vaultry-attributes 1";
// The text part is small; a file whose first blank line comes later is no
// attributes file.
constexpr size_t kMaxHeader = 4096;
constexpr size_t kChunk = size_t(64) << 10;

// The byte before each entry's size: its kind in the low two bits, kTimeUnknown
// when no time follows. Other bits are never set.
constexpr uint8_t kKindMask = 0x03;
constexpr uint8_t kTimeUnknown = 0x04;

// Unsigned LEB128: seven bits a byte, low bits first.
inline void putVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(char(value));
}

// How many bytes putVarint writes for the value.
inline unsigned varintLength(uint64_t value) {
    const auto bits = unsigned(64 - __builtin_clzll(value | 1));
    return (bits + 6) / 7;
}

// A time as its difference from the one before, zig-zagged so that small
// differences either way take few bytes. Wraps like the reader, so any two times
// give a difference.
inline uint64_t zigzag(uint64_t difference) {
    return (difference << 1) ^ uint64_t(int64_t(difference) >> 63);
}
inline uint64_t unzigzag(uint64_t z) {
    return (z >> 1) ^ (uint64_t(0) - (z & 1));
}

bool parseNumber(std::string_view text, uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

void addLine(std::string& out, std::string_view key, const std::string& value) {
    out.append(key);
    out.append(": ");
    out.append(value);
    out.push_back('\n');
}

// Where the entries of a large file may be decoded from, apart from those before
// them: the line `part-starts: E O1:T1 O2:T2 ...` says that entry k*E starts O_k
// bytes after the first entry, with T_k the time counted up to it (the last
// time before it, as the writer counts). Several threads decode the parts at
// once; a reader that does not know the line decodes them one after the other.
constexpr size_t kMostParts = 64;
constexpr uint64_t kWrittenParts = 16;
struct PartStarts {
    uint64_t entriesPerPart = 0;                       // 0: no parts
    std::vector<std::pair<uint64_t, uint64_t>> starts; // of parts 1, 2, ...
};

// The part-starts line's value; no parts when it is malformed (the entries are
// then decoded one after the other, which needs no parts).
PartStarts parsePartStarts(std::string_view value) {
    PartStarts parts;
    uint64_t lastOffset = 0;
    size_t at = 0;
    const auto word = [&]() {
        const size_t end = std::min(value.find(' ', at), value.size());
        const std::string_view w = value.substr(at, end - at);
        at = end + 1;
        return w;
    };
    if (!parseNumber(word(), parts.entriesPerPart) || parts.entriesPerPart == 0)
        return {};
    while (at < value.size()) {
        const std::string_view pair = word();
        const size_t colon = pair.find(':');
        uint64_t offset = 0;
        uint64_t time = 0;
        if (colon == std::string_view::npos || !parseNumber(pair.substr(0, colon), offset) ||
            !parseNumber(pair.substr(colon + 1), time) || offset <= lastOffset)
            return {};
        parts.starts.emplace_back(offset, time);
        lastOffset = offset;
    }
    return parts;
}

// Parses the text part (without its closing blank line).
bool parseSummary(std::string_view text, AttributesSummary& summary) {
    AttributesSummary parsed;
    bool format = false;
    bool bytes = false;
    bool lines = false;
    bool hash = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line == kFormatLine) {
            format = true;
            continue;
        }
        const size_t colon = line.find(": ");
        if (line.empty() || line.front() == '#' || colon == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, colon);
        const std::string_view value = line.substr(colon + 2);
        uint64_t number = 0;
        if (key == "catalog-bytes" && parseNumber(value, number)) {
            parsed.catalog.bytes = number;
            bytes = true;
        } else if (key == "catalog-lines" && parseNumber(value, number) &&
                   number <= uint64_t(INT32_MAX)) {
            parsed.catalog.lines = int64_t(number);
            lines = true;
        } else if (key == "catalog-xxh64") {
            hash = parseHashText(value, parsed.catalog.hash);
        } else if (key == "files" && parseNumber(value, number) && number <= uint64_t(INT64_MAX)) {
            parsed.files = int64_t(number);
        } else if (key == "folders" && parseNumber(value, number) &&
                   number <= uint64_t(INT64_MAX)) {
            parsed.folders = int64_t(number);
        } else if (key == "total-size" && parseNumber(value, number)) {
            parsed.totalSize = number;
        }
    }
    if (!format || !bytes || !lines || !hash)
        return false;
    summary = parsed;
    return true;
}

// An attributes file opened for reading, its text part parsed; the descriptor
// stands at the first byte of the entries.
struct OpenedAttributes {
    FileHandle fd;
    AttributesSummary summary;
    std::string rest;          // entry bytes read along with the text part
    uint64_t entriesStart = 0; // the file offset of the first entry
    PartStarts parts;          // none when the file names no parts
};

bool openAttributes(const std::string& path, OpenedAttributes& opened) {
    // Only a regular file: a FIFO or a device planted under the name must not
    // hang the reader.
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (!fd.isOpen() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::string head(kMaxHeader, '\0');
    size_t have = 0;
    for (;;) {
        const ssize_t got = readSome(fd.get(), head.data() + have, head.size() - have);
        if (got < 0)
            return false;
        have += size_t(got);
        if (got == 0 || have == head.size())
            break;
    }
    head.resize(have);
    const size_t end = head.find("\n\n");
    if (end == std::string::npos ||
        !parseSummary(std::string_view(head).substr(0, end + 1), opened.summary))
        return false;
    opened.rest = head.substr(end + 2);
    opened.entriesStart = end + 2;
    const std::string_view text = std::string_view(head).substr(0, end + 1);
    constexpr std::string_view kPartStarts = "\npart-starts: ";
    if (const size_t line = text.find(kPartStarts); line != std::string_view::npos) {
        const size_t from = line + kPartStarts.size();
        opened.parts = parsePartStarts(text.substr(from, text.find('\n', from) - from));
    }
    opened.fd = std::move(fd);
    return true;
}

// Reads the entries of an opened attributes file one after the other.
class EntryReader {
public:
    explicit EntryReader(OpenedAttributes& file) : m_file(file), m_buffer(std::move(file.rest)) {}

    // The next entry; false at the end of the file or on a malformed entry
    // (then failed() is true).
    bool next(EntryAttributes& entry) {
        if (!fill())
            return false;
        const uint8_t tag = uint8_t(m_buffer[m_at++]);
        if ((tag & ~(kKindMask | kTimeUnknown)) != 0)
            return fail();
        entry.kind = EntryKind(tag & kKindMask);
        if (!varint(entry.size))
            return fail();
        if (tag & kTimeUnknown) {
            entry.modified = kNoTime;
        } else {
            uint64_t z = 0;
            if (!varint(z))
                return fail();
            m_time += unzigzag(z);
            entry.modified = int64_t(m_time);
        }
        return true;
    }
    [[nodiscard]] bool failed() const { return m_failed; }
    // True when every byte of the file was read.
    [[nodiscard]] bool atEnd() { return !fill() && !m_failed; }

private:
    bool fail() {
        m_failed = true;
        return false;
    }
    // At least one entry's worth of bytes in the buffer unless the file ends;
    // false when nothing is left.
    bool fill() {
        constexpr size_t kLongestEntry = 1 + 10 + 10;
        if (m_buffer.size() - m_at >= kLongestEntry || m_eof)
            return m_at < m_buffer.size();
        m_buffer.erase(0, m_at);
        m_at = 0;
        const size_t have = m_buffer.size();
        m_buffer.resize(have + kChunk);
        const ssize_t got = readSome(m_file.fd.get(), m_buffer.data() + have, kChunk);
        if (got <= 0) {
            m_eof = true;
            m_failed = m_failed || got < 0;
            m_buffer.resize(have);
        } else {
            m_buffer.resize(have + size_t(got));
        }
        return m_at < m_buffer.size();
    }
    bool varint(uint64_t& value) {
        value = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            if (m_at == m_buffer.size())
                return false;
            const auto byte = uint8_t(m_buffer[m_at++]);
            value |= uint64_t(byte & 0x7F) << shift;
            if (byte < 0x80)
                return true;
        }
        return false;
    }

    OpenedAttributes& m_file;
    std::string m_buffer;
    size_t m_at = 0;
    bool m_eof = false;
    bool m_failed = false;
    uint64_t m_time = 0; // the last time read, as the writer counts
};

// Decoded attributes, ready for a tree.
struct DecodedAttributes {
    bool ok = false;
    HugeArray<uint8_t> kinds;
    HugeArray<uint64_t> sizes;
    HugeArray<int64_t> times;
};

// One varint of up to eight bytes at p, which it passes, read in one step: the
// seven bits of each byte up to the first without its high bit, gathered
// without a branch on the varint's length (which no branch predictor guesses).
// At least eight bytes must lie at p; false for a varint of more bytes.
inline bool takeShortVarint(const uint8_t*& p, uint64_t& value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t x = 0;
    std::memcpy(&x, p, sizeof x);
    const uint64_t stops = ~x & 0x8080808080808080u;
    if (stops == 0)
        return false;
    const auto last = unsigned(__builtin_ctzll(stops)); // the high bit of the last byte
    x &= (uint64_t(2) << last) - 1;                     // all ones when last is 63
    x &= 0x7F7F7F7F7F7F7F7Fu;
    x = (x & 0x007F007F007F007Fu) | ((x & 0x7F007F007F007F00u) >> 1);
    x = (x & 0x00003FFF00003FFFu) | ((x & 0x3FFF00003FFF0000u) >> 2);
    x = (x & 0x000000000FFFFFFFu) | ((x & 0x0FFFFFFF00000000u) >> 4);
    value = x;
    p += (last + 1) / 8;
    return true;
#else
    (void)p;
    (void)value;
    return false;
#endif
}

// One varint at p, which it passes; false when it runs past end or over ten
// bytes.
inline bool takeVarint(const uint8_t*& p, const uint8_t* end, uint64_t& value) {
    if (end - p >= 8 && takeShortVarint(p, value))
        return true;
    value = 0;
    for (unsigned shift = 0; shift < 64 && p != end; shift += 7) {
        const uint8_t byte = *p++;
        value |= uint64_t(byte & 0x7F) << shift;
        if (byte < 0x80)
            return true;
    }
    return false;
}

// Decodes the count entries that lie in the file's bytes [from, to) (to
// UINT64_MAX: up to the end of the file) into the arrays from index first on,
// counting times from time (the rules of EntryReader, which this must agree
// with); false unless those bytes hold exactly these entries.
bool decodeEntries(int fd, uint64_t from, uint64_t to, size_t first, size_t count, uint64_t time,
                   DecodedAttributes& out) {
    uint8_t* const kinds = out.kinds.data() + first;
    uint64_t* const sizes = out.sizes.data() + first;
    int64_t* const times = out.times.data() + first;
    constexpr ptrdiff_t kLongestEntry = 1 + 10 + 10;
    std::string buffer;
    uint64_t readAt = from;
    size_t at = 0;
    bool eof = false;
    size_t i = 0;
    for (;;) {
        const auto* begin = reinterpret_cast<const uint8_t*>(buffer.data());
        const uint8_t* p = begin + at;
        const uint8_t* const end = begin + buffer.size();
        // Only whole entries before the end of what is read, unless the bytes end.
        while (i < count && (eof ? p < end : end - p >= kLongestEntry)) {
            const uint8_t tag = *p++;
            if ((tag & ~(kKindMask | kTimeUnknown)) != 0)
                return false;
            kinds[i] = uint8_t(tag & kKindMask);
            if (!takeVarint(p, end, sizes[i]))
                return false;
            if (tag & kTimeUnknown) {
                times[i] = kNoTime;
            } else {
                uint64_t z = 0;
                if (!takeVarint(p, end, z))
                    return false;
                time += unzigzag(z);
                times[i] = int64_t(time);
            }
            ++i;
        }
        at = size_t(p - begin);
        if (eof || i == count)
            break;
        buffer.erase(0, at);
        at = 0;
        const size_t want = size_t(std::min<uint64_t>(kChunk, to - readAt));
        const size_t have = buffer.size();
        buffer.resize(have + want);
        const ssize_t got = want == 0 ? 0 : readSomeAt(fd, buffer.data() + have, want, readAt);
        if (got < 0)
            return false;
        buffer.resize(have + size_t(got));
        readAt += uint64_t(got);
        eof = got == 0;
    }
    // These entries, and nothing after them.
    if (i != count || at != buffer.size())
        return false;
    if (to != UINT64_MAX)
        return readAt == to;
    char more = 0;
    return eof || readSomeAt(fd, &more, 1, readAt) == 0;
}

// Every entry of an opened attributes file, decoded straight into the arrays
// for the tree: the parts the file names on several threads, else one after
// the other.
DecodedAttributes decodeAll(const OpenedAttributes& file) {
    DecodedAttributes out;
    const auto n = size_t(file.summary.catalog.lines);
    // An entry takes two bytes at least: a count the file can't hold is a
    // damaged file, not a reason to set memory aside.
    struct stat st {};
    if (fstat(file.fd.get(), &st) != 0 || n > uint64_t(st.st_size) / 2)
        return out;
    out.kinds.extend(n);
    out.sizes.extend(n);
    out.times.extend(n);
    const int fd = file.fd.get();
    const PartStarts& parts = file.parts;
    const uint64_t perPart = parts.entriesPerPart;
    // Parts that fit the entries (part k starts at entry k * perPart, below n),
    // and not so many that their threads would cost more than they gain.
    const size_t partCount = parts.starts.size() + 1;
    if (n == 0 || perPart == 0 || parts.starts.size() != (n - 1) / perPart ||
        partCount > kMostParts) {
        out.ok = decodeEntries(fd, file.entriesStart, UINT64_MAX, 0, n, 0, out);
        return out;
    }
    std::atomic<size_t> nextPart{0};
    std::atomic<bool> ok{true};
    const auto decodeParts = [&] {
        for (size_t k = nextPart++; k < partCount; k = nextPart++) {
            const uint64_t from = k == 0 ? 0 : parts.starts[k - 1].first;
            const uint64_t time = k == 0 ? 0 : parts.starts[k - 1].second;
            const uint64_t to =
                k + 1 < partCount ? file.entriesStart + parts.starts[k].first : UINT64_MAX;
            const size_t first = k * perPart;
            const size_t count = std::min<size_t>(perPart, n - first);
            if (!decodeEntries(fd, file.entriesStart + from, to, first, count, time, out))
                ok = false;
        }
    };
    // This thread decodes too, and all of them when no other can be started.
    std::vector<std::thread> helpers;
    const size_t wanted = std::min<size_t>(partCount, std::thread::hardware_concurrency());
    try {
        for (size_t t = 1; t < wanted; ++t)
            helpers.emplace_back(decodeParts);
    } catch (const std::system_error&) {
    }
    decodeParts();
    for (std::thread& helper : helpers)
        helper.join();
    out.ok = ok.load();
    return out;
}

// The catalog file's content stamp and its size and hash, read through one
// descriptor; false when it can't be read.
bool hashCatalog(const std::string& catalogPath, FileStamp& stamp, uint64_t& hash,
                 uint64_t& bytes) {
    try {
        const FileHandle fd = openCatalogFile(catalogPath, &stamp);
        return hashOpenFile(fd.get(), hash, bytes);
    } catch (const VaultryError&) {
        return false;
    }
}

uint64_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? uint64_t(st.st_size)
                                                                 : UINT64_MAX;
}

} // namespace

std::string attributesPathOf(const std::string& catalogPath) {
    std::string path = catalogPath;
    if (std::string_view(path).ends_with(kCatalogExtension))
        path.resize(path.size() - kCatalogExtension.size());
    path.append(kAttributesExtension);
    return path;
}

void writeAttributes(const std::string& path, const CatalogTree& tree, const CatalogStamp& catalog,
                     const LinkRules& rules, const struct stat* catalogFile) {
    AttributesSummary summary;
    summary.catalog = catalog;
    for (NodeId node = tree.firstNode(); node != kNoNode; node = tree.next(node)) {
        const EntryAttributes a = tree.attributes(node);
        if (a.kind == EntryKind::Folder) {
            ++summary.folders;
        } else {
            ++summary.files;
            summary.totalSize += a.size;
        }
    }
    std::string out = "# Vaultry: the kind, size and modification time of each entry of the "
                      "catalog, in its line order\n";
    out.append(kFormatLine);
    out.push_back('\n');
    addLine(out, "catalog-bytes", std::to_string(catalog.bytes));
    addLine(out, "catalog-lines", std::to_string(catalog.lines));
    addLine(out, "catalog-xxh64", hashText(catalog.hash));
    addLine(out, "files", std::to_string(summary.files));
    addLine(out, "folders", std::to_string(summary.folders));
    addLine(out, "total-size", std::to_string(summary.totalSize));
    // Where the parts start, found by the lengths the entries will take, so that
    // a reader decodes them on several threads; at most kWrittenParts of them.
    const auto n = uint64_t(tree.count());
    const uint64_t perPart =
        std::max<uint64_t>(detail::attributesPartEntries, (n + kWrittenParts - 1) / kWrittenParts);
    if (n > perPart) {
        std::string starts = std::to_string(perPart);
        uint64_t offset = 0;
        uint64_t time = 0;
        uint64_t index = 0;
        for (NodeId node = tree.firstNode(); node != kNoNode; node = tree.next(node), ++index) {
            if (index > 0 && index % perPart == 0)
                starts += ' ' + std::to_string(offset) + ':' + std::to_string(time);
            const EntryAttributes a = tree.attributes(node);
            offset += 1 + varintLength(a.size);
            if (a.modified != kNoTime) {
                offset += varintLength(zigzag(uint64_t(a.modified) - time));
                time = uint64_t(a.modified);
            }
        }
        addLine(out, "part-starts", starts);
    }
    out.push_back('\n');

    // A new attributes file tells what the catalog tells: it gets the catalog's
    // mode and owner; a replaced one keeps its own (AtomicFile).
    AtomicFile file;
    mode_t mode = newFileMode();
    if (catalogFile != nullptr) {
        mode = catalogFile->st_mode & 0666;
        file.setNewOwner(catalogFile->st_uid, catalogFile->st_gid);
    }
    const auto failed = [&] {
        return VaultryError(formatMessage(kCannotCreateFile, path) + ": " + file.failure());
    };
    if (!file.open(path, mode, &rules))
        throw failed();
    uint64_t time = 0;
    for (NodeId node = tree.firstNode(); node != kNoNode; node = tree.next(node)) {
        const EntryAttributes a = tree.attributes(node);
        const bool timed = a.modified != kNoTime;
        out.push_back(char(uint8_t(a.kind) | (timed ? 0 : kTimeUnknown)));
        putVarint(out, a.size);
        if (timed) {
            putVarint(out, zigzag(uint64_t(a.modified) - time));
            time = uint64_t(a.modified);
        }
        if (out.size() >= kChunk) {
            if (!file.write(out))
                throw failed();
            out.clear();
        }
    }
    if (!file.write(out) || !file.commit())
        throw failed();
}

bool readAttributesSummary(const std::string& path, AttributesSummary& summary) {
    OpenedAttributes opened;
    if (!openAttributes(path, opened))
        return false;
    summary = opened.summary;
    return true;
}

std::optional<AttributesSummary> attributesOfCatalog(const std::string& catalogPath) {
    AttributesSummary summary;
    if (!readAttributesSummary(attributesPathOf(catalogPath), summary) ||
        fileSize(catalogPath) != summary.catalog.bytes)
        return std::nullopt;
    FileStamp stamp;
    uint64_t hash = 0;
    uint64_t bytes = 0;
    if (!hashCatalog(catalogPath, stamp, hash, bytes) || hash != summary.catalog.hash ||
        bytes != summary.catalog.bytes)
        return std::nullopt;
    return summary;
}

bool loadCatalogWithAttributes(CatalogTree& tree, const std::string& catalogPath, FileStamp* opened,
                               std::vector<LineMark>* marks) {
    // One bracket for the nodes and their attributes: a view is reset once, when
    // both are in.
    CatalogTree::UpdateGuard bracket(tree);
    OpenedAttributes attributes;
    // The cheap checks first: most catalogs either have no attributes or theirs
    // belong; one whose size differs is never read.
    if (!openAttributes(attributesPathOf(catalogPath), attributes) ||
        fileSize(catalogPath) != attributes.summary.catalog.bytes) {
        loadFromFile(tree, catalogPath, opened, marks);
        return false;
    }
    // The catalog's bytes are hashed from the image the load reads the lines
    // from, on a second thread that then decodes the attributes: the file is
    // read once, and the attributes' memory is taken once the image's pages
    // have been let go.
    struct Checked {
        DecodedAttributes decoded;
        uint64_t bytes = 0;
        bool belongs = false;
    };
    ImageReader reader;
    reader.readUpTo.store(0);
    std::future<Checked> work;
    reader.begin = [&](const FileImage& image) {
        work = std::async(std::launch::async, [&attributes, &reader, &image] {
            Checked checked;
            ContentHash hash;
            constexpr uint64_t kPiece = uint64_t(1) << 20;
            for (uint64_t at = 0; at < image.size(); at += kPiece) {
                hash.add(image.data() + at, size_t(std::min(kPiece, image.size() - at)));
                reader.readUpTo.store(std::min(at + kPiece, image.size()),
                                      std::memory_order_relaxed);
            }
            reader.readUpTo.store(UINT64_MAX);
            checked.bytes = image.size();
            checked.belongs = hash.value() == attributes.summary.catalog.hash &&
                              checked.bytes == attributes.summary.catalog.bytes;
            if (checked.belongs)
                checked.decoded = decodeAll(attributes);
            return checked;
        });
    };
    FileStamp loaded;
    try {
        loadFromFile(tree, catalogPath, &loaded, marks, &reader);
    } catch (...) {
        if (work.valid())
            work.wait();
        throw;
    }
    if (opened)
        *opened = loaded;
    Checked checked = work.get();
    DecodedAttributes& decoded = checked.decoded;
    if (const FileImage* image = tree.nameImage())
        image->forgetPages(0, image->size());
    if (!checked.belongs || !decoded.ok || tree.count() != attributes.summary.catalog.lines)
        return false;
    return tree.adoptAttributes(decoded.kinds, decoded.sizes, decoded.times);
}

bool writeAttributesOfTree(const CatalogTree& tree, const std::string& path,
                           const LinkRules& rules) {
    try {
        struct stat st {};
        const FileHandle catalog = openRegularFile(path, nullptr, &st);
        writeAttributes(attributesPathOf(path), tree, stampOfTree(tree), rules,
                        catalog.isOpen() ? &st : nullptr);
    } catch (const VaultryError&) {
        return false;
    }
    return true;
}

bool saveCatalogAndAttributes(const CatalogTree& tree, const std::string& path,
                              const std::function<void()>& poll, const LinkRules& rules) {
    const std::string attributes = attributesPathOf(path);
    CatalogStamp written;
    saveToFile(tree, path, poll, &written, rules);
    if (!tree.hasAttributes()) {
        struct stat st {};
        if (::lstat(attributes.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            (void)::unlink(attributes.c_str());
        return true;
    }
    try {
        struct stat st {};
        const FileHandle catalog = openRegularFile(path, nullptr, &st);
        writeAttributes(attributes, tree, written, rules, catalog.isOpen() ? &st : nullptr);
    } catch (const VaultryError&) {
        return false;
    }
    return true;
}

bool attributesAtOffsets(const std::string& catalogPath, const std::vector<uint64_t>& offsets,
                         std::vector<EntryAttributes>& found, const FileStamp* expected) {
    found.clear();
    OpenedAttributes opened;
    if (!openAttributes(attributesPathOf(catalogPath), opened))
        return false;
    const AttributesSummary& summary = opened.summary;
    // One read of the catalog: its hash, and the line each offset starts. A
    // catalog with attributes is as Vaultry wrote it, every line ended by CR LF.
    std::vector<int64_t> lines;
    lines.reserve(offsets.size());
    try {
        FileStamp stamp;
        const FileHandle fd = openCatalogFile(catalogPath, &stamp);
        if ((expected && !(stamp == *expected)) || stamp.size != summary.catalog.bytes)
            return false;
        std::vector<char> buffer(size_t(256) << 10);
        ContentHash hash;
        uint64_t at = 0;    // file offset of buffer[0]
        int64_t ends = 0;   // line feeds before at
        char before = '\n'; // the byte before the one at offset `at`
        size_t next = 0;    // the next offset to place
        for (;;) {
            const ssize_t got = readSome(fd.get(), buffer.data(), buffer.size());
            if (got < 0)
                return false;
            if (got == 0)
                break;
            hash.add(buffer.data(), size_t(got));
            const char* data = buffer.data();
            size_t counted = 0; // bytes of this chunk whose line feeds are in ends
            while (next < offsets.size() && offsets[next] < at + uint64_t(got)) {
                const uint64_t offset = offsets[next];
                if (offset < at)
                    return false; // not ascending
                const size_t upTo = size_t(offset - at);
                ends += std::count(data + counted, data + upTo, '\n');
                counted = upTo;
                const char previous = upTo == 0 ? before : data[upTo - 1];
                if (previous != '\n')
                    return false; // no line starts there
                lines.push_back(ends);
                ++next;
            }
            ends += std::count(data + counted, data + size_t(got), '\n');
            before = data[got - 1];
            at += uint64_t(got);
        }
        if (next != offsets.size() || hash.value() != summary.catalog.hash ||
            at != summary.catalog.bytes)
            return false;
    } catch (const VaultryError&) {
        return false;
    }
    // Read to the end, so that a damaged file is passed over as a load passes it.
    EntryReader reader(opened);
    EntryAttributes entry;
    int64_t line = -1;
    size_t next = 0;
    while (line + 1 < summary.catalog.lines) {
        if (!reader.next(entry))
            return false;
        ++line;
        for (; next < lines.size() && lines[next] == line; ++next)
            found.push_back(entry);
    }
    if (!reader.atEnd() || found.size() != offsets.size()) {
        found.clear();
        return false;
    }
    return true;
}

} // namespace vaultry
