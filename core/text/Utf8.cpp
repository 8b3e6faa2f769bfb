/*
 * Checks, cuts and escapes UTF-8 held as raw bytes. utf8SequenceLength alone decides what is
 * valid. isUtf8 stops at its first 0, while firstCharacters and terminalText step over one byte
 * and go on, so bad input can't stall them.
 */
#include "core/text/Utf8.h"

namespace vaultry {

// The first byte fixes the length and the range allowed for the second byte; at must be below
// text.size().
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(at);
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c < 0x80) {
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        lo = c == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        hi = c == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0; // a continuation byte, C0, C1 or F5 and above
    }
    // The length test comes first, so no byte past the end is read. E0 80 80 fails here, since 80
    // is below the A0 that E0 requires.
    if (at + len > text.size() || byte(at + 1) < lo || byte(at + 1) > hi)
        return 0;
    // Only the second byte has a narrowed range; later ones may be any continuation byte.
    for (std::size_t k = 2; k < len; ++k) {
        if (byte(at + k) < 0x80 || byte(at + k) > 0xBF)
            return 0;
    }
    return len;
}

bool isUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t len = utf8SequenceLength(text, at);
        if (len == 0)
            return false;
        at += len;
    }
    return true;
}

std::string firstCharacters(std::string_view text, std::size_t maxChars) {
    std::size_t end = 0;
    // With maxChars 2, "aäb" moves end to 1 and then 3, keeping both bytes of "ä".
    for (std::size_t count = 0; count < maxChars && end < text.size(); ++count) {
        const std::size_t len = utf8SequenceLength(text, end);
        end += len == 0 ? 1 : len;
    }
    return std::string(text.substr(0, end));
}

std::string terminalText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    // The high four bits pick the first digit and the low four the second: 0x1B gives 1 and b.
    const auto escape = [&out](unsigned char b) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
    };
    for (std::size_t at = 0; at < text.size();) {
        const auto b = static_cast<unsigned char>(text[at]);
        if (b < 0x20 || b == 0x7F) {
            escape(b);
            ++at;
            continue;
        }
        if (b < 0x80) {
            out += char(b);
            ++at;
            continue;
        }
        const std::size_t n = utf8SequenceLength(text, at);
        // U+0080 to U+009F are C2 80 to C2 9F.
        const bool control = n == 2 && b == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        // A valid C1 control such as C2 85 has both bytes escaped, as "\xc2\x85". After an invalid
        // byte only that one is escaped, and the next is examined afresh, as it may start a valid
        // character.
        if (n == 0 || control) {
            for (std::size_t i = 0; i < (n == 0 ? 1 : n); ++i)
                escape(static_cast<unsigned char>(text[at + i]));
            at += n == 0 ? 1 : n;
            continue;
        }
        out.append(text.substr(at, n));
        at += n;
    }
    return out;
}

} // namespace vaultry
