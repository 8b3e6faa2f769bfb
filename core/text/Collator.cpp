/*
 * Compares text and builds sort keys through an ICU collator that ignores letter case. The
 * constructor opens the collator, then sorts the ASCII characters with it to fill a rank table.
 * appendAsciiKey builds its keys from that table without calling ICU. Where the table can't serve,
 * it refuses the text, and appendSortKey gives the full ICU key.
 */
#include "core/text/Collator.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/uset.h>
#include <unicode/uvernum.h>
#include <vector>

namespace vaultry {

Collator::Collator(const std::string& icuLocale) {
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open(icuLocale.c_str(), &status);
    if (U_FAILURE(status) || !m_collator) {
        // ICU calls do nothing while status holds a failure, so it is cleared before the second
        // try.
        status = U_ZERO_ERROR;
        m_collator = ucol_open("", &status); // the root collation
    }
    if (U_FAILURE(status) || !m_collator)
        throw std::runtime_error("Cannot open the collator");
    // Secondary strength: letter case ignored, accents kept.
    ucol_setStrength(m_collator, UCOL_SECONDARY);
    // Must follow the strength setting: the ranks come from compare, which has to treat "A" and
    // "a" as equal by then.
    buildAsciiRanks();
}

void Collator::buildAsciiRanks() {
    // The short keys hold only where the locale tailors no ASCII character or
    // sequence starting with one (as "ch" in Czech or "aa" in Danish).
    UErrorCode status = U_ZERO_ERROR;
    USet* tailored = ucol_getTailoredSet(m_collator, &status);
    // m_asciiKeys stays false on this path, so appendAsciiKey refuses every text.
    if (U_FAILURE(status) || !tailored)
        return;
    bool asciiTailored = false;
    const int32_t items = uset_getItemCount(tailored);
    for (int32_t i = 0; i < items && !asciiTailored; ++i) {
        UChar32 start = 0, end = 0;
        UChar str[64];
        status = U_ZERO_ERROR;
        // Length 0 means a range of code points, whose lowest one tells whether it reaches into
        // ASCII. Otherwise the item is a string, judged by its first unit. A negative length
        // counts as tailored, which only turns the short keys off.
        const int32_t len = uset_getItem(tailored, i, &start, &end, str, 64, &status);
        if (len == 0)
            asciiTailored = start < 0x80;
        else
            asciiTailored = len < 0 || str[0] < 0x80;
    }
    uset_close(tailored);
    if (asciiTailored)
        return;

    // Order the printable characters with the collator itself; equal ones (case
    // variants) share a rank. Control bytes never reach a node's text, DEL may.
    std::vector<char> chars;
    for (int c = 0x20; c < 0x80; ++c)
        chars.push_back(char(c));
    auto cmp = [&](char a, char b) {
        return compare(std::string_view(&a, 1), std::string_view(&b, 1)) < 0;
    };
    std::stable_sort(chars.begin(), chars.end(), cmp);
    // Bytes below 0x20 are not among the sorted characters and keep 0xFF, the mark for refusal.
    std::fill(std::begin(m_asciiRank), std::end(m_asciiRank), 0xFF);
    unsigned rank = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        const char c = chars[i];
        if (compare(std::string_view(&c, 1), std::string_view()) == 0) {
            m_asciiRank[static_cast<unsigned char>(c)] = 0; // ignored by the collation
            continue;
        }
        // Ignored characters equal the empty text and sort first, so rank is still 0 at the first
        // counted one and chars[i - 1] is not read at i = 0. "A" and "a" share a rank and "B"
        // takes the next, so "ab" and "AB" get one key.
        if (rank == 0 || cmp(chars[i - 1], c))
            ++rank;
        m_asciiRank[static_cast<unsigned char>(c)] = static_cast<unsigned char>(rank);
    }
    m_asciiKeys = rank > 0 && rank < 0xFF;
}

bool Collator::appendAsciiKey(std::string_view text, std::string& out) const {
    if (!m_asciiKeys)
        return false;
    // The caller's out may already hold text, so a refusal halfway cuts back to this length only.
    const size_t start = out.size();
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const unsigned char rank = c < 0x80 ? m_asciiRank[c] : 0xFF;
        if (rank == 0xFF) {
            out.resize(start);
            return false;
        }
        if (rank != 0)
            out.push_back(char(rank));
    }
    return true;
}

std::unique_ptr<Collator> Collator::clone() const {
    // The copy starts with a null collator, which the destructor skips if cloning fails and the
    // throw destroys it.
    std::unique_ptr<Collator> copy(new Collator);
    UErrorCode status = U_ZERO_ERROR;
#if U_ICU_VERSION_MAJOR_NUM >= 71
    copy->m_collator = ucol_clone(m_collator, &status);
#else
    copy->m_collator = ucol_safeClone(m_collator, nullptr, nullptr, &status);
#endif
    if (U_FAILURE(status) || !copy->m_collator)
        throw std::runtime_error("Cannot open the collator");
    std::copy(std::begin(m_asciiRank), std::end(m_asciiRank), std::begin(copy->m_asciiRank));
    copy->m_asciiKeys = m_asciiKeys;
    return copy;
}

Collator::~Collator() {
    if (m_collator)
        ucol_close(m_collator);
}

std::string Collator::icuLocaleFromPosix(const std::string& posix) {
    std::string name = posix;
    // Cut before the name is tested, so that "C.UTF-8" is recognised as "C".
    const size_t cut = name.find_first_of(".@");
    if (cut != std::string::npos)
        name.resize(cut);
    if (name.empty() || name == "C" || name == "POSIX")
        return {};
    return name;
}

const Collator& Collator::userLocale() {
    static const Collator collator([] {
        for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
            const char* value = std::getenv(var);
            // An empty variable counts as unset. The first one with a value decides: LC_ALL=C
            // gives root whatever LANG says.
            if (value && *value)
                return icuLocaleFromPosix(value);
        }
        return std::string();
    }());
    return collator;
}

int Collator::compare(std::string_view a, std::string_view b) const {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(m_collator, a.data(), int32_t(a.size()), b.data(),
                                                int32_t(b.size()), &status);
    // Byte order stands in when ICU fails.
    if (U_FAILURE(status))
        return a < b ? -1 : (a == b ? 0 : 1);
    return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}

void Collator::appendSortKey(std::string_view text, std::string& out) const {
    UCharIterator iter;
    uiter_setUTF8(&iter, text.data(), int32_t(text.size()));
    // Zeros start a new key. ICU keeps its position here between rounds, so state and iter must
    // outlive the loop.
    uint32_t state[2] = {0, 0};
    uint8_t part[256];
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n =
            ucol_nextSortKeyPart(m_collator, &iter, state, part, int32_t(sizeof part), &status);
        if (U_FAILURE(status) || n <= 0)
            break;
        out.append(reinterpret_cast<const char*>(part), size_t(n));
        // A part that doesn't fill the buffer is the last: a 600-byte key comes as 256, 256 and
        // 88. A key of exactly 256 bytes takes one more round, which returns 0.
        if (n < int32_t(sizeof part))
            break;
    }
}

} // namespace vaultry
