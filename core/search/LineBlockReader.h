// Reads the text of a catalog file in blocks of whole lines through a buffer of
// fixed size, so that a search holds one chunk and one line of a catalog whatever
// the catalog's size. The reader can also take a part of a file: the lines that
// start in a range of offsets, which lets several threads share one big catalog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vaultry {

class LineBlockReader {
public:
    // Bytes asked of the file per read. Small enough to stay in the processor's
    // cache while it is searched.
    static constexpr size_t kChunk = size_t(128) << 10;
    // A range that goes on to the end of the file.
    static constexpr uint64_t kToTheEnd = UINT64_MAX;

    // Reads the lines of the file open at fd (read with pread, so that several
    // readers may share the descriptor) that start at an offset in [begin, end):
    // a line that starts before end is read to its end, a line that starts before
    // begin is left to the range before. Lines are cut as everywhere in Vaultry
    // (CR LF, CR or LF end a line); the text ends at the first NUL byte or at the
    // end of the file. path names the file in error messages. The reader reads
    // chunk bytes at a time into buffer, which the caller keeps for the next
    // reader (it grows only for a line longer than a chunk).
    LineBlockReader(int fd, std::string path, std::vector<char>& buffer, uint64_t begin = 0,
                    uint64_t end = kToTheEnd, size_t chunk = kChunk);
    ~LineBlockReader();
    LineBlockReader(const LineBlockReader&) = delete;
    LineBlockReader& operator=(const LineBlockReader&) = delete;

    // The next block of whole lines in file order, and the file offset of its
    // first byte. Every line of a block but the last one of the range ends with
    // its line end; no block holds a NUL byte. A block holds at most a chunk, or
    // one line longer than a chunk. The view is valid until the next call.
    // Returns false at the end of the range. Throws VaultryError "Cannot read file
    // ..." when a read fails.
    bool next(std::string_view& block, uint64_t& offset);

    // True once the range ended at a NUL byte: the file's text ends there, and no
    // later range of the file holds any of it.
    [[nodiscard]] bool endedAtNul() const { return m_endedAtNul; }

private:
    // Moves the unread bytes to the front and reads more after them; sets m_eof
    // at the end of the file or at a NUL byte.
    void refill();

    int m_fd;
    std::string m_path;
    uint64_t m_end;
    std::vector<char>& m_buffer; // the caller's
    size_t m_chunk;
    uint64_t m_base;    // file offset of m_buffer[0]
    size_t m_have = 0;  // bytes of the file in the buffer
    size_t m_pos = 0;   // the first byte not handed out yet
    bool m_skipping;    // looking for the first line that starts in the range
    bool m_eof = false; // no byte after m_have belongs to the text
    bool m_nul = false; // m_eof came from a NUL byte
    bool m_done = false;
    bool m_endedAtNul = false;
};

} // namespace vaultry
