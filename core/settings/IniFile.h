// Vaultry's reader and writer of profile-style INI files such as Settings.ini.
//
// A line "[name]" starts a section; below it each "key=value" line holds one key.
// Section and key names match without regard to ASCII letter case, blanks around
// them ignored; the first matching section, and in it the first matching key, is
// the one read and written. Lines before the first section, lines without '=' and
// lines starting with ';' or '#' are no keys; they are kept as they are.
//
// Every call opens the file by its path and releases it before it returns; no
// content is cached between calls, so each read sees the file as it is on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vaultry {

// The settings-write failure; "%s" is the file's path.
inline constexpr const char* kUnableToWrite = "Unable to write to %s";

// Longest value a read returns; longer values are cut to this many bytes.
inline constexpr std::size_t kIniMaxValueLength = 2047;

// One key of a section and the text it is set to.
struct IniValue {
    std::string key;
    std::string value;
};

// The text Vaultry writes for an integer (decimal, '-' when negative) and for a
// boolean ("1", "0").
[[nodiscard]] std::string iniInteger(int32_t value);
[[nodiscard]] std::string iniBool(bool value);

class IniFile {
public:
    // An INI file at the given path (Vaultry passes the full path). Nothing is
    // opened yet; the file need not exist.
    explicit IniFile(std::string path) : m_path(std::move(path)) {}

    // The path given at construction.
    [[nodiscard]] const std::string& path() const { return m_path; }

    // The value of the key: blanks (space, TAB) around it removed, then one pair of
    // enclosing quotes (both " or both '), then cut to kIniMaxValueLength bytes.
    // A present key with an empty value gives "". A missing or unreadable file,
    // a missing section or key gives def, unchanged. Never throws.
    [[nodiscard]] std::string readString(const std::string& section, const std::string& key,
                                         const std::string& def) const;

    // The key's value read as a signed 32-bit integer: decimal with an optional
    // sign, or hexadecimal after "$", "0x" or "0X" (no sign, at most $7FFFFFFF).
    // An empty value, any other text ("yes", "12abc", "1.5") and a number outside
    // the 32-bit range give def, as does a missing key. Never throws.
    [[nodiscard]] int32_t readInteger(const std::string& section, const std::string& key,
                                      int32_t def) const;

    // The key's value read as an integer by ReadInteger's rules: non-zero is true,
    // 0 false; text that is no integer, and a missing key, give def. Never throws.
    [[nodiscard]] bool readBool(const std::string& section, const std::string& key, bool def) const;

    // Sets the key to the value, written as "key=value". An existing key's line is
    // replaced; a missing key is added after the last non-empty line of its
    // section; a missing section is added at the end of the file as "[section]"
    // spelt as given. Every other byte of the file stays as it was; new lines take
    // the file's own line end (CR LF or LF; LF for a new file). CR and LF never go
    // into the file: they are dropped from the section, the key and the value, so
    // that no value can start a line of its own. The file is replaced atomically;
    // when it is a symbolic link, the file the link leads to is replaced and the
    // link stays. Throws VaultryError "Unable to write to <path>" when the file has
    // no write bit in its mode (also for root), can't be read, or the new file can't
    // be written; the old file then stays as it was and no temporary file is left
    // behind.
    void writeString(const std::string& section, const std::string& key, const std::string& value);

    // Sets every key of the list in the section, in the list's order, with one
    // replacement of the file: the same bytes as writeString called for each in
    // turn, written once. Throws as writeString; a failure writes none of them.
    void writeStrings(const std::string& section, const std::vector<IniValue>& values);

    // Writes the integer in decimal, with '-' when negative. Throws as WriteString.
    void writeInteger(const std::string& section, const std::string& key, int32_t value);

    // Writes "1" for true, "0" for false. Throws as WriteString.
    void writeBool(const std::string& section, const std::string& key, bool value);

private:
    std::string m_path;
};

} // namespace vaultry
