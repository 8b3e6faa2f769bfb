#include "core/text/CaseFold.h"

#include "core/text/Utf8.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>

namespace vaultry {

namespace {

// The foldings of U+0000 to U+07FF (every one- and two-byte sequence), looked up
// without a call into ICU: most letters of a catalog that are not ASCII are here.
struct SmallFoldTable {
    std::array<char16_t, 0x800> folded{};
    SmallFoldTable() {
        for (char32_t c = 0; c < folded.size(); ++c)
            folded[c] = char16_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT));
    }
};

const SmallFoldTable& smallFolds() {
    static const SmallFoldTable table;
    return table;
}

} // namespace

char32_t foldCodePoint(char32_t c) {
    if (c < 0x800) {
        // One lookup; the table's values all fit 16 bits (they stay below U+0800
        // or are BMP letters).
        return smallFolds().folded[c];
    }
    return char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT));
}

char32_t decodeUtf8(std::string_view text, std::size_t at, std::size_t len) {
    const auto byte = [&](std::size_t k) { return char32_t(static_cast<unsigned char>(text[k])); };
    switch (len) {
    case 1:
        return byte(at);
    case 2:
        return ((byte(at) & 0x1F) << 6) | (byte(at + 1) & 0x3F);
    case 3:
        return ((byte(at) & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
    default:
        return ((byte(at) & 0x07) << 18) | ((byte(at + 1) & 0x3F) << 12) |
               ((byte(at + 2) & 0x3F) << 6) | (byte(at + 3) & 0x3F);
    }
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

void appendCaseFolded(std::string_view text, std::string& out) {
    const SmallFoldTable& small = smallFolds();
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[at]);
        if (b < 0x80) {
            out.push_back((b >= 'A' && b <= 'Z') ? char(b + ('a' - 'A')) : char(b));
            ++at;
            continue;
        }
        const std::size_t len = utf8SequenceLength(text, at);
        if (len == 0) {
            out.push_back(char(b));
            ++at;
            continue;
        }
        const char32_t c = decodeUtf8(text, at, len);
        appendUtf8(out, c < 0x800 ? char32_t(small.folded[c]) : foldCodePoint(c));
        at += len;
    }
}

std::vector<char32_t> caseVariants(char32_t c) {
    const char32_t folded = foldCodePoint(c);
    std::vector<char32_t> variants{c};
    if (folded != c)
        variants.push_back(folded);
    // ICU's case closure of the folded form holds every code point that case
    // folding, simple or full, relates to it (and strings, as "ss" for "ß"): those
    // whose simple folding is the folded form are the variants.
    USet* closure = uset_open(UChar32(folded), UChar32(folded));
    uset_closeOver(closure, USET_CASE_INSENSITIVE);
    // The ranges come first, the strings after them.
    const int32_t ranges = uset_getRangeCount(closure);
    for (int32_t i = 0; i < ranges; ++i) {
        UChar32 start = 0;
        UChar32 end = 0;
        UErrorCode status = U_ZERO_ERROR;
        (void)uset_getItem(closure, i, &start, &end, nullptr, 0, &status);
        if (U_FAILURE(status))
            continue;
        for (UChar32 x = start; x <= end; ++x)
            if (foldCodePoint(char32_t(x)) == folded)
                variants.push_back(char32_t(x));
    }
    uset_close(closure);
    std::sort(variants.begin(), variants.end());
    variants.erase(std::unique(variants.begin(), variants.end()), variants.end());
    return variants;
}

} // namespace vaultry
