#include "core/search/ResultPath.h"

#include "core/Errors.h"
#include "core/catalog/CatalogLines.h"
#include "core/io/FileIo.h"
#include "core/text/ByteScan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace vaultry {

namespace {

// Bytes read per step of the walk backwards.
constexpr uint64_t kWindow = uint64_t(256) << 10;
// The byte scan looks at up to this many bytes past its window, besides the
// indentation it looks for.
constexpr uint64_t kScanSlack = 16;

// Reads up to n bytes at offset into `into`; the bytes past the end of the file
// are zeros. False when a read fails.
bool readAt(int fd, uint64_t offset, size_t n, char* into) {
    size_t have = 0;
    while (have < n) {
        const ssize_t got = readSomeAt(fd, into + have, n - have, offset + have);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        have += size_t(got);
    }
    std::memset(into + have, 0, n - have);
    return true;
}

// The line that starts at offset, without its line end: up to the first CR, LF or
// NUL, or the end of the file.
std::optional<std::string> lineAt(int fd, uint64_t offset) {
    std::string line;
    char chunk[512];
    for (;;) {
        const ssize_t got = readSomeAt(fd, chunk, sizeof chunk, offset + line.size());
        if (got < 0)
            return std::nullopt;
        const char* end = chunk + got;
        const char* stop = chunk;
        while (stop < end && !isLineEndByte(*stop) && *stop != '\0')
            ++stop;
        line.append(chunk, size_t(stop - chunk));
        if (stop < end || got == 0)
            return line;
    }
}

// Opens the catalog file when it is still the content stamp describes and a line
// starts at offset there; an empty handle otherwise.
FileHandle openAtLineStart(const std::string& path, const FileStamp& stamp, uint64_t offset) {
    FileStamp now;
    FileHandle fd;
    try {
        fd = openCatalogFile(path, &now);
    } catch (const VaultryError&) {
        return {};
    }
    if (!(now == stamp) || offset >= now.size)
        return {};
    // A line starts after an LF, or after a CR that no LF follows.
    if (offset > 0) {
        char around[2];
        if (!readAt(fd.get(), offset - 1, 2, around) ||
            !(around[0] == '\n' || (around[0] == '\r' && around[1] != '\n')))
            return {};
    }
    return fd;
}

// Bytes counted between two polls of lineIndexAt.
constexpr uint64_t kPollBytes = uint64_t(1) << 20;

// Bytes counted per read by lineIndexAt: small enough that each read lands in the
// processor's cache (a megabyte takes three times as long per byte).
constexpr size_t kCountChunk = size_t(64) << 10;

} // namespace

std::optional<int64_t> lineIndexAt(const std::string& path, const FileStamp& stamp, uint64_t offset,
                                   const std::function<void()>& poll,
                                   const std::vector<LineMark>* marks) {
    const FileHandle fd = openAtLineStart(path, stamp, offset);
    if (!fd.isOpen())
        return std::nullopt;
    // From the last mark at or before the offset: a line starts there, so no CR
    // LF is split at it.
    LineMark from;
    if (marks != nullptr) {
        const auto after =
            std::upper_bound(marks->begin(), marks->end(), offset,
                             [](uint64_t at, const LineMark& mark) { return at < mark.offset; });
        if (after != marks->begin())
            from = *(after - 1);
    }
    // The line ends before the offset: every LF and every CR, less each LF right
    // after a CR (a CR LF ends one line). The byte before each read stays in
    // front of it, so a CR LF split between two reads counts once. No NUL lies
    // before a line start, so the block count takes all whole blocks.
    std::vector<char> room(kCountChunk + 1, '\0');
    char* const buf = room.data() + 1;
    int64_t ends = from.line;
    for (uint64_t at = from.offset; at < offset;) {
        if (at > from.offset && poll && (at - from.offset) % kPollBytes == 0)
            poll();
        const size_t n = size_t(std::min<uint64_t>(kCountChunk, offset - at));
        if (!readAt(fd.get(), at, n, buf))
            return std::nullopt;
        for (size_t i = countLineEndBlocks(buf, n, ends); i < n; ++i) {
            if (buf[i] == '\r')
                ++ends;
            else if (buf[i] == '\n')
                ends += buf[i - 1] == '\r' ? 0 : 1;
        }
        room[0] = buf[n - 1];
        at += n;
    }
    return ends;
}

std::optional<std::string> nodePathAt(const std::string& path, const FileStamp& stamp,
                                      uint64_t offset) {
    const FileHandle fd = openAtLineStart(path, stamp, offset);
    if (!fd.isOpen())
        return std::nullopt;

    std::vector<std::string> names; // the node first, then its ancestors upwards
    std::optional<std::string> line = lineAt(fd.get(), offset);
    if (!line)
        return std::nullopt;
    size_t indent = indentOf(*line);
    names.push_back(line->substr(indent));

    // The parent of a line indented by d is the nearest line before it indented
    // by less; the first line of the file is top level whatever its indent. The
    // walk goes down from the line end before the current line (at hi) through
    // windows of the file, and never back up.
    std::vector<char> window;
    uint64_t windowStart = 0;
    bool windowRead = false;
    uint64_t lineStart = offset;
    while (lineStart > 0 && indent > 0) {
        const uint64_t hi = lineStart - 1;
        if (!windowRead || hi <= windowStart) {
            const uint64_t from = hi == 0 ? 0 : (hi > kWindow ? hi - kWindow : 0);
            window.resize(size_t(hi - from + indent + kScanSlack));
            if (!readAt(fd.get(), from, window.size(), window.data()))
                return std::nullopt;
            windowStart = from;
            windowRead = true;
        }
        const char* found =
            findShallowerLineBackward(window.data(), window.data() + (hi - windowStart),
                                      unsigned(std::min<size_t>(indent, UINT32_MAX)));
        if (found == nullptr && windowStart > 0) {
            // Not in this window: the next one ends where this one starts, and the
            // bytes above it are still the file's own.
            lineStart = windowStart + 1;
            windowRead = false;
            continue;
        }
        lineStart = found == nullptr ? 0 : windowStart + uint64_t(found - window.data()) + 1;
        line = lineAt(fd.get(), lineStart);
        if (!line)
            return std::nullopt;
        const size_t parentIndent = indentOf(*line);
        names.push_back(line->substr(parentIndent));
        indent = parentIndent;
    }

    std::string result = "..";
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        result += '/';
        result += *it;
    }
    return result;
}

} // namespace vaultry
