// The INI reader and writer over any file: reading never throws; a key written is
// read back by the value rules, and every other key reads as before the write
// (a value with line breaks starts no key of its own).
#include "FuzzSupport.h"

#include "core/settings/IniFile.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace vaultry;

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// What a read gives for a value written: CR and LF dropped (the writer never
// writes them), blanks around it, then one pair of enclosing quotes removed, then
// cut to the longest value.
std::string readBack(std::string_view written) {
    std::string kept;
    for (const char c : written) {
        if (c != '\r' && c != '\n')
            kept.push_back(c);
    }
    std::string_view value = trimmed(kept);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value.substr(0, kIniMaxValueLength));
}

// Names the writer is given only from Vaultry's own code: fixed key and section
// names. A key holding '=' or starting like a comment or a section, and a section
// name holding ']', can't be written as one key of one section; they are left
// out. A value may hold anything, line breaks too (a pasted filter).
bool isWritable(std::string_view section, std::string_view key) {
    const std::string_view keyStart = trimmed(key);
    return section.find_first_of("]\r\n") == std::string_view::npos &&
           key.find_first_of("=\r\n") == std::string_view::npos &&
           (keyStart.empty() ||
            (keyStart.front() != ';' && keyStart.front() != '#' && keyStart.front() != '['));
}

bool sameName(std::string_view a, std::string_view b) {
    a = trimmed(a);
    b = trimmed(b);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(16);
    const std::string key = input.ConsumeRandomLengthString(16);
    const std::string value = input.ConsumeRandomLengthString(64);
    const std::string otherSection =
        input.ConsumeBool() ? section : input.ConsumeRandomLengthString(16);
    const std::string otherKey = input.ConsumeRandomLengthString(16);
    const std::string content = input.ConsumeRemainingBytesAsString();

    const std::string path = fuzz::workFolder() + "Settings.ini";
    fuzz::writeFile(path, content);
    IniFile ini(path);
    const std::string otherBefore = ini.readString(otherSection, otherKey, "\x01none");
    (void)ini.readInteger(section, key, -1);
    (void)ini.readBool(otherSection, otherKey, true);
    if (!isWritable(section, key))
        return 0;

    ini.writeString(section, key, value);
    fuzz::check(ini.readString(section, key, "\x01none") == readBack(value),
                "a key written reads back by the value rules");
    if (!(sameName(section, otherSection) && sameName(key, otherKey)))
        fuzz::check(ini.readString(otherSection, otherKey, "\x01none") == otherBefore,
                    "every other key reads as before");
    return 0;
}
