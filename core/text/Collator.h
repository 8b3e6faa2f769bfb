// Name comparison in the user's locale with letter case ignored (ICU collator at
// secondary strength: case ignored, accents kept). The locale comes from LC_ALL,
// else LC_COLLATE, else LANG; the C and POSIX locales use the root collation.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct UCollator;

namespace vaultry {

class Collator {
public:
    // A collator for an ICU locale id ("de_DE", "" for root).
    explicit Collator(const std::string& icuLocale);
    ~Collator();
    Collator(const Collator&) = delete;
    Collator& operator=(const Collator&) = delete;

    // The collator of the user's locale, made once.
    static const Collator& userLocale();
    // A collator of its own with the same rules, for another thread: a Collator
    // is used by one thread at a time (appendAsciiKey excepted, which only reads
    // a table).
    [[nodiscard]] std::unique_ptr<Collator> clone() const;
    // The ICU locale id for a POSIX locale name ("de_DE.UTF-8@euro" -> "de_DE";
    // "", "C" and "POSIX" -> "" for root).
    static std::string icuLocaleFromPosix(const std::string& posix);

    // -1, 0 or +1 for a before, equal to or after b, case ignored. Texts are UTF-8
    // bytes; an invalid sequence compares as U+FFFD.
    [[nodiscard]] int compare(std::string_view a, std::string_view b) const;
    // Appends the sort key of the text to out: memcmp order of keys is Compare's.
    void appendSortKey(std::string_view text, std::string& out) const;

    // For a text of printable ASCII in a locale that doesn't tailor ASCII: appends a
    // short key (one rank byte per character) and returns true. Keys made this way
    // order exactly as Compare does, among themselves only. Returns false, with out
    // unchanged, for any other text.
    bool appendAsciiKey(std::string_view text, std::string& out) const;

private:
    Collator() = default;
    void buildAsciiRanks();

    UCollator* m_collator = nullptr;
    // Rank of each ASCII byte in the collation (case variants share one), 0 for a
    // byte the collation ignores, 0xFF for a byte the short keys can't handle.
    unsigned char m_asciiRank[128] = {};
    bool m_asciiKeys = false;
};

} // namespace vaultry
