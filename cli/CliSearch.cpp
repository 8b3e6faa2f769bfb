// `vaultry-cli search`: the catalog search for scripts and the benchmark, with the
// same matcher as the find panel.
#include "cli/CliSearch.h"

#include "cli/CliOutput.h"

#include "core/catalog/CatalogName.h"
#include "core/search/CatalogFileSearch.h"
#include "core/search/CatalogSearch.h"
#include "core/search/ResultLine.h"

#include "core/Errors.h"

#include <cstdio>

namespace vaultry {

namespace {

constexpr const char* kSearchUsage =
    "usage: vaultry-cli search [--and TERM2] [--] TERM CATALOG_FILE...\n";

// Results are collected in memory and written in large pieces.
constexpr size_t kOutputChunk = size_t(1) << 20;

// Writes the buffer to stdout and empties it; false when the write failed.
bool flush(std::string& out) {
    const bool ok = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    out.clear();
    return ok;
}

int usage(const char* problem) {
    std::fprintf(stderr, "vaultry-cli search: %s\n%s", problem, kSearchUsage);
    return 2;
}

} // namespace

int cliSearch(const std::vector<std::string>& args) {
    std::string term2;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--and") {
            if (i + 1 >= args.size())
                return usage("--and needs a term");
            term2 = args[++i];
        } else if (arg == "--") {
            ++i;
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage(("unknown option " + arg).c_str());
        } else {
            break;
        }
    }
    if (i >= args.size())
        return usage("no term given");
    const std::string& term1 = args[i++];
    if (i >= args.size())
        return usage("no catalog file given");

    const CatalogSearcher searcher(term1, term2);
    const std::vector<std::string> files(args.begin() + std::ptrdiff_t(i), args.end());
    std::string out;
    out.reserve(kOutputChunk + 4096);
    bool writeOk = true;
    std::string_view name;
    CatalogFileSearchHooks hooks;
    hooks.onFile = [&](size_t file, const FileStamp&) { name = catalogNameOfFile(files[file]); };
    // On a terminal the lines are escaped (CliOutput.h); into a pipe or a file
    // they go as the catalogs hold them.
    const bool terminal = isTerminal(stdout);
    std::string shown;
    hooks.onLine = [&](std::string_view line, uint64_t) {
        if (terminal) {
            shown.clear();
            appendResultLine(shown, name, line);
            out += terminalText(shown);
        } else {
            appendResultLine(out, name, line);
        }
        out.push_back('\n');
        if (out.size() >= kOutputChunk)
            writeOk = flush(out) && writeOk;
    };
    hooks.poll = [] {};
    int status = 0;
    try {
        searchCatalogFiles(searcher, files, searchThreadCount(), hooks);
    } catch (const VaultryError& e) {
        writeOk = flush(out) && writeOk;
        std::fflush(stdout);
        printLine(stderr, e.what());
        status = 1;
    }
    writeOk = flush(out) && writeOk;
    if (std::fflush(stdout) != 0 || !writeOk) {
        std::fprintf(stderr, "vaultry-cli search: cannot write the results\n");
        return 1;
    }
    return status;
}

} // namespace vaultry
