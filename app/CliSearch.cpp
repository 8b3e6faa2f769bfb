// `vaultry-cli search`: the catalog search for scripts and the benchmark, with the
// same matcher as the find panel.
#include "browse/SearchCatalog.h"

#include "app/Errors.h"

#include <cstdio>

namespace vaultry {

namespace {

constexpr const char* kSearchUsage =
    "usage: vaultry-cli search [--and TERM2] [--] TERM CATALOG_FILE...\n";

// Results are collected in memory and written in large pieces.
constexpr size_t kOutputChunk = size_t(1) << 20;

// The catalog name of a catalog file: its file name without folders and without a
// final ".txt".
std::string_view CatalogNameOfFile(std::string_view path) {
    const size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.ends_with(".txt"))
        name.remove_suffix(4);
    return name;
}

// Writes the buffer to stdout and empties it; false when the write failed.
bool Flush(std::string& out) {
    const bool ok = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    out.clear();
    return ok;
}

int Usage(const char* problem) {
    std::fprintf(stderr, "vaultry-cli search: %s\n%s", problem, kSearchUsage);
    return 2;
}

} // namespace

int CliSearch(const std::vector<std::string>& args) {
    std::string term2;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--and") {
            if (i + 1 >= args.size())
                return Usage("--and needs a term");
            term2 = args[++i];
        } else if (arg == "--") {
            ++i;
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage(("unknown option " + arg).c_str());
        } else {
            break;
        }
    }
    if (i >= args.size())
        return Usage("no term given");
    const std::string& term1 = args[i++];
    if (i >= args.size())
        return Usage("no catalog file given");

    const CatalogSearcher searcher(term1, term2);
    HugeArray<char> text; // reused for every file
    std::string out;
    out.reserve(kOutputChunk + 4096);
    bool writeOk = true;
    std::string_view name;
    const CatalogSearcher::LineFn onLine = [&](std::string_view line) {
        AppendResultLine(out, name, line);
        out.push_back('\n');
        if (out.size() >= kOutputChunk)
            writeOk = Flush(out) && writeOk;
    };
    const CatalogSearcher::PollFn poll = [] {};
    int status = 0;
    for (; i < args.size(); ++i) {
        name = CatalogNameOfFile(args[i]);
        try {
            searcher.searchFile(args[i], text, onLine, poll);
        } catch (const VaultryError& e) {
            writeOk = Flush(out) && writeOk;
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", e.what());
            status = 1;
            break;
        }
    }
    writeOk = Flush(out) && writeOk;
    if (std::fflush(stdout) != 0 || !writeOk) {
        std::fprintf(stderr, "vaultry-cli search: cannot write the results\n");
        return 1;
    }
    return status;
}

} // namespace vaultry
