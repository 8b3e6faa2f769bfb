#include "core/search/LineBlockReader.h"

#include "core/Errors.h"
#include "core/catalog/CatalogLines.h"
#include "core/io/FileIo.h"
#include "core/text/ByteScan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vaultry {

namespace {

// Bytes read beyond the end of a range at first: enough for the line that goes
// on past it, as lines go.
constexpr size_t kPastTheEnd = 4096;

} // namespace

LineBlockReader::LineBlockReader(int fd, std::string path, std::vector<char>& buffer,
                                 uint64_t begin, uint64_t end, size_t chunk)
    : m_fd(fd), m_path(std::move(path)), m_end(end), m_buffer(buffer), m_chunk(chunk),
      // A range that starts inside the file starts one byte early: whether that
      // byte ends a line tells whether a line starts at begin.
      m_base(begin == 0 ? 0 : begin - 1), m_skipping(begin != 0) {
    if (m_buffer.size() < chunk)
        m_buffer.resize(chunk);
    if (begin >= end)
        m_done = true;
}

LineBlockReader::~LineBlockReader() = default;

void LineBlockReader::refill() {
    m_base += m_pos;
    m_have -= m_pos;
    std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_have);
    m_pos = 0;
    if (m_have == m_buffer.size())
        m_buffer.resize(m_buffer.size() * 2); // one line longer than the buffer
    const uint64_t at = m_base + m_have;
    // A chunk at a time; while one long line fills the buffer, as much again as
    // it holds, so that the line is read, and scanned for its end, in a number of
    // steps that grows with the logarithm of its length, not with its length.
    size_t want = std::min(m_buffer.size() - m_have, std::max(m_chunk, m_have));
    if (m_end != kToTheEnd) {
        // The last range of a part reads little past its end, more each time
        // the line that goes on past it is still not whole.
        const uint64_t past = std::max<uint64_t>(kPastTheEnd, m_have);
        const uint64_t needed = at < m_end ? m_end - at + past : past;
        want = size_t(std::min<uint64_t>(want, needed));
    }
    char* into = m_buffer.data() + m_have;
    const ssize_t got = readSomeAt(m_fd, into, want, at);
    if (got < 0)
        throw VaultryError("Cannot read file " + m_path + ": " + std::strerror(errno));
    if (got == 0) {
        m_eof = true;
        return;
    }
    // The text ends at the first NUL byte.
    const size_t text = textEndIn(into, size_t(got));
    m_have += text;
    if (text < size_t(got)) {
        m_eof = true;
        m_nul = true;
    }
}

bool LineBlockReader::next(std::string_view& block, uint64_t& offset) {
    while (!m_done) {
        char* const buf = m_buffer.data(); // refill may move it
        const auto handOut = [&](size_t to) {
            block = std::string_view(buf + m_pos, to - m_pos);
            offset = m_base + m_pos;
            m_pos = to;
        };
        if (m_skipping) {
            // The first line of the range starts after the first line end at or
            // after begin - 1, where the buffer starts.
            const char* e = findLineEnd(buf + m_pos, buf + m_have);
            m_pos = size_t(e - buf);
            if (e != buf + m_have) {
                ++m_pos;
                m_skipping = false;
            } else if (m_eof) {
                m_done = true;
                m_endedAtNul = m_nul;
            } else {
                refill();
            }
            continue;
        }
        if (m_base + m_pos >= m_end) {
            m_done = true; // the next line starts in the range after this one
            break;
        }
        // The range's last line is the one holding offset end - 1: it ends at the
        // first line end from there.
        if (m_end != kToTheEnd && m_base + m_have >= m_end) {
            const char* e =
                findLineEnd(buf + std::max(m_pos, size_t(m_end - 1 - m_base)), buf + m_have);
            if (e != buf + m_have) {
                handOut(size_t(e + 1 - buf));
                m_done = true;
                return true;
            }
        }
        if (m_eof) {
            m_done = true;
            m_endedAtNul = m_nul;
            if (m_pos == m_have)
                break;
            handOut(m_have);
            return true;
        }
        // Every line up to the last line end in the buffer is whole. A CR as the
        // last byte may be the first half of a CR LF: the LF then opens the next
        // block as an empty line, which no search term matches.
        if (const char* e = findLastLineEnd(buf + m_pos, buf + m_have)) {
            handOut(size_t(e + 1 - buf));
            return true;
        }
        refill();
    }
    return false;
}

} // namespace vaultry
