// The lines a search found, handed on a batch at a time: their bytes back to back
// in one buffer and, for each, where it stands there and where its catalog line
// starts in its file. A search's threads fill a batch line by line without a call
// per line; the caller takes the whole batch at once (CatalogFileSearch.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vaultry {

// How the lines of a batch are laid out.
struct FoundLayout {
    // Empty: each line as the catalog holds it (its TABs kept). Otherwise the
    // name of each searched catalog, by its position among the files searched:
    // each line is a result line, the catalog's name, ": " and the line with
    // every TAB removed (appendResultLine).
    std::vector<std::string> resultNames;
    // Appended after every line in the bytes (outside the line's own size): "\n"
    // gives bytes that can be written out as they are.
    std::string lineEnd;
    // False: a batch keeps the bytes alone, not where each line stands nor its
    // offset (lines() stays empty; size() still counts the lines).
    bool lineRecords = true;
};

namespace detail {
// The bytes of a batch: a buffer that grows without filling what it adds and,
// being one malloc block, by realloc, which moves a large block's pages rather
// than copying them.
class FoundBytes {
public:
    FoundBytes() = default;
    ~FoundBytes() { std::free(m_data); }
    FoundBytes(const FoundBytes&) = delete;
    FoundBytes& operator=(const FoundBytes&) = delete;
    FoundBytes(FoundBytes&& other) noexcept { swap(other); }
    FoundBytes& operator=(FoundBytes&& other) noexcept {
        swap(other);
        return *this;
    }
    void swap(FoundBytes& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    [[nodiscard]] size_t size() const { return m_size; }
    [[nodiscard]] std::string_view view() const { return {m_data, m_size}; }
    // Makes room for n more bytes and returns where they start; the caller fills
    // them and may give back what it did not use (shrinkTo).
    char* extend(size_t n) {
        if (m_capacity - m_size < n)
            grow(m_size + n);
        char* at = m_data + m_size;
        m_size += n;
        return at;
    }
    void shrinkTo(size_t size) { m_size = size; }
    void clear() { m_size = 0; }

private:
    void grow(size_t needed) {
        size_t capacity = m_capacity != 0 ? m_capacity : size_t(64) << 10;
        while (capacity < needed)
            capacity *= 2;
        void* p = std::realloc(m_data, capacity);
        if (p == nullptr)
            throw std::bad_alloc();
        m_data = static_cast<char*>(p);
        m_capacity = capacity;
    }

    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
} // namespace detail

class FoundBatch {
public:
    struct Line {
        uint64_t offset; // where its catalog line starts in its file
        size_t begin;    // where it starts in bytes()
        size_t size;     // its length, without the layout's line end
    };

    // The lines added from now on are laid out for the catalog at position file
    // among those searched. The layout must outlive the batch's use.
    void startFile(const FoundLayout& layout, size_t file) {
        m_resultName = layout.resultNames.empty() ? std::string_view()
                                                  : std::string_view(layout.resultNames[file]);
        m_resultLines = !layout.resultNames.empty();
        m_lineEnd = layout.lineEnd;
        m_records = layout.lineRecords;
    }

    // Appends a matching catalog line (no line end in it) that starts at offset in
    // its file, laid out as startFile set (as stored when it was never called).
    void add(std::string_view line, uint64_t offset) {
        const size_t begin = m_bytes.size();
        const char* p = line.data();
        const char* const end = p + line.size();
        size_t prefix = 0;
        if (m_resultLines) {
            prefix = m_resultName.size() + 2;
            while (p < end && *p == '\t')
                ++p; // the indent, the only TABs a catalog line usually holds
        }
        // Room for the whole line; the TABs left out are given back below.
        char* out = m_bytes.extend(prefix + size_t(end - p) + m_lineEnd.size());
        if (m_resultLines) {
            std::memcpy(out, m_resultName.data(), m_resultName.size());
            out[prefix - 2] = ':';
            out[prefix - 1] = ' ';
        }
        char* to = out + prefix;
        if (const void* tab = m_resultLines ? std::memchr(p, '\t', size_t(end - p)) : nullptr) {
            // TABs inside the name (a hand-made catalog): each is left out.
            for (const char* stop = static_cast<const char*>(tab);;) {
                std::memcpy(to, p, size_t(stop - p));
                to += stop - p;
                p = stop;
                while (p < end && *p == '\t')
                    ++p;
                if (p == end)
                    break;
                const void* next = std::memchr(p, '\t', size_t(end - p));
                stop = next ? static_cast<const char*>(next) : end;
            }
        } else {
            std::memcpy(to, p, size_t(end - p));
            to += end - p;
        }
        const size_t size = size_t(to - out);
        std::memcpy(to, m_lineEnd.data(), m_lineEnd.size());
        m_bytes.shrinkTo(begin + size + m_lineEnd.size());
        if (m_records)
            m_lines.push_back({offset, begin, size});
        ++m_count;
    }

    // Exchanges the lines and memory of the two batches (not their layouts).
    void swapLines(FoundBatch& other) noexcept {
        m_bytes.swap(other.m_bytes);
        m_lines.swap(other.m_lines);
        std::swap(m_count, other.m_count);
    }

    // Empties the batch; its memory stays for the next lines.
    void clear() {
        m_bytes.clear();
        m_lines.clear();
        m_count = 0;
    }

    [[nodiscard]] bool empty() const { return m_count == 0; }
    [[nodiscard]] size_t size() const { return m_count; }
    // Every line with the layout's line ends, back to back.
    [[nodiscard]] std::string_view bytes() const { return m_bytes.view(); }
    // Where each line stands; empty when the layout keeps no line records.
    [[nodiscard]] const std::vector<Line>& lines() const { return m_lines; }
    // The text of line i, without its line end (line records kept).
    [[nodiscard]] std::string_view text(size_t i) const {
        return m_bytes.view().substr(m_lines[i].begin, m_lines[i].size);
    }
    [[nodiscard]] uint64_t offset(size_t i) const { return m_lines[i].offset; }

private:
    detail::FoundBytes m_bytes;
    std::vector<Line> m_lines;
    size_t m_count = 0;
    std::string_view m_resultName; // the layout's, of the file being added
    std::string_view m_lineEnd;    // the layout's
    bool m_resultLines = false;
    bool m_records = true;
};

} // namespace vaultry
