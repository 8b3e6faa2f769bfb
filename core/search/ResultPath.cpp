#include "core/search/ResultPath.h"

#include "core/Errors.h"
#include "core/text/ByteScan.h"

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
        const ssize_t got = ::pread(fd, into + have, n - have, off_t(offset + have));
        if (got < 0 && errno == EINTR)
            continue;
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
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, off_t(offset + line.size()));
        if (got < 0 && errno == EINTR)
            continue;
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

// The number of TAB and blank bytes the line starts with: its level, as the
// loader reads it.
size_t indentOf(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && (line[n] == '\t' || line[n] == ' '))
        ++n;
    return n;
}

} // namespace

std::optional<std::string> nodePathAt(const std::string& path, const FileStamp& stamp,
                                      uint64_t offset) {
    FileStamp now;
    FileHandle fd;
    try {
        fd = openCatalogFile(path, &now);
    } catch (const VaultryError&) {
        return std::nullopt;
    }
    if (!(now == stamp) || offset >= now.size)
        return std::nullopt;
    // A line starts after an LF, or after a CR that no LF follows.
    if (offset > 0) {
        char around[2];
        if (!readAt(fd.get(), offset - 1, 2, around) ||
            !(around[0] == '\n' || (around[0] == '\r' && around[1] != '\n')))
            return std::nullopt;
    }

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
