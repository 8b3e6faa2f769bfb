// ASCII rules over raw bytes: letter case folding, the ASCII test, hex digits.
// Entry names are bytes in any encoding; these rules touch ASCII bytes only and
// leave every other byte as it is.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vaultry {

// The byte with an ASCII capital A to Z turned into its small letter; every other
// byte (accented and other non-ASCII letters too) is returned unchanged.
[[nodiscard]] constexpr char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

// The text with foldAscii applied to every byte.
[[nodiscard]] std::string foldAsciiText(std::string_view text);

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other byte.
[[nodiscard]] constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// True when every byte is below 0x80 (an empty text too). Inline: the result
// jump asks it of a million names.
[[nodiscard]] inline bool isAsciiText(std::string_view text) {
    // Whole words, the last one overlapping the one before; shorter texts in two
    // overlapping halves. No loop over single bytes but for texts of 0 to 3.
    constexpr uint64_t kHigh8 = 0x8080808080808080ull;
    constexpr uint32_t kHigh4 = 0x80808080u;
    const char* p = text.data();
    const size_t n = text.size();
    if (n >= 8) {
        uint64_t any = 0;
        uint64_t word;
        for (size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, 8);
            any |= word;
        }
        std::memcpy(&word, p + n - 8, 8);
        return ((any | word) & kHigh8) == 0;
    }
    if (n >= 4) {
        uint32_t a;
        uint32_t b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return ((a | b) & kHigh4) == 0;
    }
    unsigned char any = 0;
    for (size_t i = 0; i < n; ++i)
        any |= static_cast<unsigned char>(p[i]);
    return any < 0x80;
}

} // namespace vaultry
