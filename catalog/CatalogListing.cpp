#include "catalog/CatalogListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string_view>

namespace vaultry {

namespace {

constexpr std::string_view kExtension = ".txt";

// The pattern for fnmatch: only '*' and '?' are wildcards, so brackets and
// backslashes in a catalog filter stand for themselves.
std::string EscapeForFnmatch(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size() + 4);
    for (char c : pattern) {
        if (c == '[' || c == ']' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Matches a name against a pattern already escaped for fnmatch; when the pattern
// carries the catalog extension, the name must carry it exactly.
bool MatchEscaped(std::string_view name, const std::string& escapedStem, bool withExtension) {
    std::string subject;
    if (withExtension) {
        if (!EndsWith(name, kExtension))
            return false;
        subject.assign(name.substr(0, name.size() - kExtension.size()));
    } else {
        subject.assign(name);
    }
    return fnmatch(escapedStem.c_str(), subject.c_str(), FNM_CASEFOLD) == 0;
}

struct CompiledPattern {
    std::string escapedStem;
    bool withExtension = false;
    bool matchesNothing = false;
};

CompiledPattern Compile(std::string_view pattern) {
    CompiledPattern p;
    if (pattern.find('/') != std::string_view::npos ||
        pattern.find('\0') != std::string_view::npos) {
        p.matchesNothing = true;
        return p;
    }
    p.withExtension = EndsWith(pattern, kExtension);
    if (p.withExtension)
        pattern.remove_suffix(kExtension.size());
    p.escapedStem = EscapeForFnmatch(pattern);
    return p;
}

// True when the entry is a folder (or a link to one); entries that vanish while
// they are looked at count as no folder, as the listing saw them.
bool IsFolderEntry(int dirFd, const dirent* entry) {
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return false;
    struct stat st {};
    if (fstatat(dirFd, entry->d_name, &st, 0) != 0)
        return false;
    return S_ISDIR(st.st_mode);
}

} // namespace

bool MatchesCatalogPattern(const std::string& name, const std::string& pattern) {
    const CompiledPattern p = Compile(pattern);
    return !p.matchesNothing && MatchEscaped(name, p.escapedStem, p.withExtension);
}

void ListCatalogFiles(const std::string& folder, const std::string& pattern,
                      std::vector<std::string>& texts) {
    const CompiledPattern p = Compile(pattern);
    if (p.matchesNothing)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()),
                                                  &closedir);
    if (!dir)
        return;
    const int fd = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (!MatchEscaped(name, p.escapedStem, p.withExtension))
            continue;
        if (IsFolderEntry(fd, entry))
            continue;
        texts.emplace_back(name);
    }
}

} // namespace vaultry
