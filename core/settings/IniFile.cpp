// Vaultry's own INI reader and writer (see IniFile.h for the file rules).
#include "core/settings/IniFile.h"

#include "core/Errors.h"
#include "core/io/FileIo.h"
#include "core/io/PathWalk.h"
#include "core/text/Ascii.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vaultry {

namespace {

// One line of the file: its text without the line end, and the line end itself
// ("\r\n", "\n", or "" for a last line without one). Both view the file content.
struct Line {
    std::string_view text;
    std::string_view end;
};

// Where a section and a key were found; -1 when not found.
struct Location {
    std::ptrdiff_t section = -1;
    std::ptrdiff_t sectionEnd = -1; // index of the line after the section's last line
    std::ptrdiff_t key = -1;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    s = trimLeft(s);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Section and key names match without regard to ASCII case, blanks around ignored.
bool sameName(std::string_view a, std::string_view b) {
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    }
    return true;
}

// Splits the content at LF; a CR right before the LF belongs to the line end. A CR
// that ends the content is a CR LF cut short: it is the last line's end, so that
// the line reads the same once a write has completed it.
std::vector<Line> splitLines(std::string_view content) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t lf = content.find('\n', start);
        if (lf == std::string_view::npos) {
            const std::string_view rest = content.substr(start);
            if (rest.ends_with('\r'))
                lines.push_back({rest.substr(0, rest.size() - 1), rest.substr(rest.size() - 1)});
            else
                lines.push_back({rest, {}});
            break;
        }
        std::size_t textEnd = lf;
        if (textEnd > start && content[textEnd - 1] == '\r')
            --textEnd;
        lines.push_back(
            {content.substr(start, textEnd - start), content.substr(textEnd, lf + 1 - textEnd)});
        start = lf + 1;
    }
    return lines;
}

// The file's own line end, taken from its first line: CR LF or LF (LF when the
// file has no line end yet).
std::string_view lineEndOf(std::string_view content) {
    const std::size_t lf = content.find('\n');
    if (lf != std::string_view::npos && lf > 0 && content[lf - 1] == '\r')
        return "\r\n";
    return "\n";
}

// The name of a section line "[name]" (blanks allowed around the brackets and the
// name; anything after ']' is ignored), or nothing when the line starts no section.
std::optional<std::string_view> sectionName(std::string_view line) {
    line = trimLeft(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    const std::size_t close = line.find(']', 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    return line.substr(1, close - 1);
}

// The position of the '=' of a key line, or npos for a line that holds no key
// (no '=', or a comment starting with ';' or '#').
std::size_t equalsOf(std::string_view line) {
    const std::string_view t = trimLeft(line);
    if (t.empty() || t.front() == ';' || t.front() == '#')
        return std::string_view::npos;
    return line.find('=');
}

// Finds the first section of that name and, in it, the first key of that name.
Location locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Location loc;
    const auto count = std::ptrdiff_t(lines.size());
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const auto name = sectionName(lines[std::size_t(i)].text);
        if (loc.section < 0) {
            if (name && sameName(*name, section))
                loc.section = i;
            continue;
        }
        if (name) {
            loc.sectionEnd = i;
            return loc;
        }
        const std::string_view text = lines[std::size_t(i)].text;
        const std::size_t eq = equalsOf(text);
        if (loc.key < 0 && eq != std::string_view::npos && sameName(text.substr(0, eq), key))
            loc.key = i;
    }
    if (loc.section >= 0)
        loc.sectionEnd = count;
    return loc;
}

// The value of a key line: blanks around it, then one pair of enclosing quotes
// removed, cut to the longest value a read returns.
std::string valueOf(std::string_view line, std::size_t eq) {
    std::string_view value = trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value.substr(0, kIniMaxValueLength));
}

// Reads the whole settings file: a regular file only, a link followed by the rule
// of sticky folders (PathWalk.h). False when it is missing or can't be read.
bool readSettingsFile(const std::string& path, std::string& content) {
    struct stat st {};
    const FileHandle fd = openRegularFile(path, nullptr, &st);
    return fd.isOpen() && readAll(fd.get(), content, std::size_t(st.st_size)) == ReadResult::Ok;
}

// The raw value of the key, or nothing when the file, section or key is missing.
std::optional<std::string> lookup(const std::string& path, const std::string& section,
                                  const std::string& key) {
    std::string content;
    if (!readSettingsFile(path, content))
        return std::nullopt;
    const std::vector<Line> lines = splitLines(content);
    const Location loc = locate(lines, section, key);
    if (loc.key < 0)
        return std::nullopt;
    const std::string_view text = lines[std::size_t(loc.key)].text;
    return valueOf(text, equalsOf(text));
}

// Parses a decimal integer with an optional sign, or a hexadecimal one after "$",
// "0x" or "0X". False for any other text and for values outside 32 bits.
bool parseInteger(std::string_view text, int32_t& value) {
    bool negative = false;
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : int64_t(INT32_MAX);
    int64_t magnitude = 0;
    for (const char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0 || digit >= base)
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return false;
    }
    value = int32_t(negative ? -magnitude : magnitude);
    return true;
}

// The text without CR and LF: what goes into the file never breaks a line.
std::string withoutLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '\r' && c != '\n')
            out.push_back(c);
    }
    return out;
}

// The new content: the file with the key set, every other byte kept. Section,
// key and value hold no CR or LF.
std::string editedContent(std::string_view content, const std::string& section,
                          const std::string& key, const std::string& value) {
    const std::vector<Line> lines = splitLines(content);
    const std::string_view newline = lineEndOf(content);
    const std::string keyLine = key + "=" + value;
    const Location loc = locate(lines, section, key);

    std::string out;
    out.reserve(content.size() + section.size() + keyLine.size() + 8);
    if (loc.section < 0) {
        // A new section goes at the end of the file.
        out.append(content);
        if (!out.empty() && out.back() != '\n')
            out.append(out.back() == '\r' ? std::string_view("\n") : newline);
        out.append("[").append(section).append("]").append(newline);
        out.append(keyLine).append(newline);
        return out;
    }

    // A new key follows the section's last non-empty line (the header when the
    // section has none), so blank lines before the next section stay below it.
    std::ptrdiff_t after = -1;
    if (loc.key < 0) {
        after = loc.section;
        for (std::ptrdiff_t i = loc.section + 1; i < loc.sectionEnd; ++i) {
            if (!trim(lines[std::size_t(i)].text).empty())
                after = i;
        }
    }
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(lines.size()); ++i) {
        const Line& line = lines[std::size_t(i)];
        out.append(i == loc.key ? std::string_view(keyLine) : line.text);
        if (i == after) {
            // The last line gets a line end; a lone CR at the end becomes CR LF.
            out.append(line.end.empty()   ? newline
                       : line.end == "\r" ? std::string_view("\r\n")
                                          : line.end);
            out.append(keyLine).append(newline);
        } else {
            out.append(line.end);
        }
    }
    return out;
}

// Replaces the file at path by data atomically: a replaced file keeps its mode
// and owner, a new one gets the mode.
bool replaceFile(const std::string& path, std::string_view data, mode_t mode) {
    AtomicFile file;
    return file.open(path, mode) && file.write(data) && file.commit();
}

} // namespace

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    try {
        if (auto value = lookup(m_path, section, key))
            return std::move(*value);
    } catch (...) {
        // Reading never fails: even running out of memory gives the default.
    }
    return def;
}

int32_t IniFile::readInteger(const std::string& section, const std::string& key,
                             int32_t def) const {
    try {
        int32_t value = def;
        if (auto text = lookup(m_path, section, key); text && parseInteger(*text, value))
            return value;
    } catch (...) {
        // As ReadString: the default.
    }
    return def;
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

std::string iniInteger(int32_t value) {
    return std::to_string(value);
}

std::string iniBool(bool value) {
    return value ? "1" : "0";
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
    writeStrings(section, {{key, value}});
}

void IniFile::writeStrings(const std::string& section, const std::vector<IniValue>& values) {
    const auto fail = [this] { throw VaultryError(formatMessage(kUnableToWrite, m_path)); };

    // A read-only file is judged from its mode bits, as the read-only attribute
    // works, so that root doesn't write over it either; access() also turns away
    // a file of another user that this user may not write.
    struct stat st {};
    bool exists = false;
    if (::stat(m_path.c_str(), &st) == 0) {
        exists = true;
        if (!S_ISREG(st.st_mode) || isReadOnlyMode(st.st_mode) ||
            ::access(m_path.c_str(), W_OK) != 0)
            fail();
    } else if (errno != ENOENT) {
        fail();
    }

    // The whole file is rewritten, so a file that can't be read would lose its
    // other keys: that is a failed write as well.
    std::string content;
    if (exists && !readSettingsFile(m_path, content))
        fail();
    // Each key is set in turn in memory, as separate writes would set it; the
    // file is replaced once.
    const std::string name = withoutLineBreaks(section);
    for (const IniValue& v : values)
        content =
            editedContent(content, name, withoutLineBreaks(v.key), withoutLineBreaks(v.value));
    if (!replaceFile(m_path, content, newFileMode()))
        fail();
}

void IniFile::writeInteger(const std::string& section, const std::string& key, int32_t value) {
    writeString(section, key, iniInteger(value));
}

void IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
    writeString(section, key, iniBool(value));
}

} // namespace vaultry
