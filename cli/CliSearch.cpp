// `vaultry-cli search`: the catalog search for scripts and the benchmark, with the
// same matcher as the find panel.
#include "cli/CliSearch.h"

#include "cli/CliOutput.h"

#include "core/catalog/CatalogAttributes.h"
#include "core/catalog/CatalogName.h"
#include "core/catalog/Duplicates.h"
#include "core/search/CatalogFileSearch.h"
#include "core/search/CatalogSearch.h"

#include "core/Errors.h"
#include "core/text/SizeText.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vaultry {

namespace {

constexpr const char* kSearchUsage =
    "usage: vaultry-cli search [--unicode-case] [--long] [--and TERM2] [--] TERM "
    "CATALOG_FILE...\n";

// Results are collected in memory and written in large pieces.
constexpr size_t kOutputChunk = size_t(1) << 20;

// Writes the buffer to stdout and empties it; false when the write failed.
bool flush(std::string& out) {
    // Clearing drops the bytes even after a short write, so a failed piece is not tried again.
    const bool ok = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    out.clear();
    return ok;
}

// With --long: the results of one catalog file, held until its last line is in,
// then printed with the attributes of their entries.
struct LongResults {
    std::string path;
    std::string lines;              // the result lines, each ended by '\n'
    std::vector<uint64_t> offsets;  // where each result's catalog line starts
    std::optional<FileStamp> stamp; // the file as the search read it

    // Appends the results to out: each line, a TAB, the size in bytes, a TAB,
    // the time in UTC, a TAB and "file" or "folder"; the three fields empty when
    // the catalog has no attributes that belong to it.
    void appendTo(std::string& out) {
        std::vector<EntryAttributes> found;
        const bool known = !offsets.empty() &&
                           attributesAtOffsets(path, offsets, found, stamp ? &*stamp : nullptr);
        size_t at = 0;
        for (size_t i = 0; i < offsets.size(); ++i) {
            const size_t end = lines.find('\n', at);
            out.append(lines, at, end - at);
            at = end + 1;
            out.push_back('\t');
            if (known) {
                const EntryAttributes& a = found[i];
                // A link and any other entry are files, as the catalog has them.
                if (a.modified != kNoTime || a.kind == EntryKind::Folder)
                    out += std::to_string(a.size);
                out.push_back('\t');
                out += utcTimeText(a.modified);
                out.push_back('\t');
                out += a.kind == EntryKind::Folder ? "folder" : "file";
            } else {
                out += "\t\t";
            }
            out.push_back('\n');
        }
        lines.clear();
        offsets.clear();
    }
};

// The usage line is printed here, so main returns this 2 as it stands, without withUsage.
int usage(const char* problem) {
    std::fprintf(stderr, "vaultry-cli search: %s\n%s", problem, kSearchUsage);
    return 2;
}

} // namespace

int cliSearch(const std::vector<std::string>& args) {
    std::string term2;
    LetterCase letterCase = LetterCase::Ascii;
    bool longForm = false;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--unicode-case") {
            letterCase = LetterCase::EveryLetter;
        } else if (arg == "--long") {
            longForm = true;
        } else if (arg == "--and") {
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

    const CatalogSearcher searcher(term1, term2, letterCase);
    const std::vector<std::string> files(args.begin() + std::ptrdiff_t(i), args.end());
    std::string out;
    out.reserve(kOutputChunk + 4096);
    bool writeOk = true;
    LongResults held;
    const auto printHeld = [&] {
        held.appendTo(out);
        if (out.size() >= kOutputChunk)
            writeOk = flush(out) && writeOk;
    };
    CatalogFileSearchHooks hooks;
    // The search's threads make the result lines, each ended by "\n".
    for (const std::string& file : files)
        hooks.layout.resultNames.emplace_back(catalogNameOfFile(file));
    hooks.layout.lineEnd.push_back('\n');
    // On a terminal the lines are escaped (CliOutput.h); into a pipe or a file
    // they go as the catalogs hold them, a batch in one piece, and then where each
    // line stands needs no record.
    const bool terminal = isTerminal(stdout);
    hooks.layout.lineRecords = terminal || longForm;
    hooks.onFile = [&](size_t file, const FileStamp& stamp) {
        if (longForm) {
            printHeld();
            held.path = files[file];
            held.stamp = stamp;
        }
    };
    hooks.onLines = [&](FoundBatch& lines) {
        if (!terminal && !longForm) {
            if (out.size() + lines.bytes().size() >= kOutputChunk) {
                writeOk = flush(out) && writeOk;
                writeOk = std::fwrite(lines.bytes().data(), 1, lines.bytes().size(), stdout) ==
                              lines.bytes().size() &&
                          writeOk;
            } else {
                out.append(lines.bytes());
            }
            return;
        }
        std::string& to = longForm ? held.lines : out;
        for (size_t n = 0; n < lines.size(); ++n) {
            if (terminal)
                to += terminalText(lines.text(n));
            else
                to.append(lines.text(n));
            to.push_back('\n');
            if (longForm)
                held.offsets.push_back(lines.offset(n));
        }
        if (out.size() >= kOutputChunk)
            writeOk = flush(out) && writeOk;
    };
    hooks.poll = [] {};
    int status = 0;
    try {
        searchCatalogFiles(searcher, files, searchThreadCount(), hooks);
    } catch (const VaultryError& e) {
        printHeld();
        writeOk = flush(out) && writeOk;
        std::fflush(stdout);
        printLine(stderr, e.what());
        status = 1;
    }
    if (status == 0)
        printHeld();
    writeOk = flush(out) && writeOk;
    if (std::fflush(stdout) != 0 || !writeOk) {
        std::fprintf(stderr, "vaultry-cli search: cannot write the results\n");
        return 1;
    }
    return status;
}

int cliDuplicates(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fputs("usage: vaultry-cli duplicates CATALOG_FILE...\n", stderr);
        return 2;
    }
    DuplicateOptions options;
    options.keepTrees = true;
    DuplicateSearch found;
    try {
        found = findDuplicates(args, options);
    } catch (const VaultryError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    for (const uint32_t i : found.withoutAttributes)
        std::fprintf(stderr, "No sizes recorded for %s: scan or update it to find its duplicates\n",
                     args[i].c_str());
    std::vector<std::string_view> names;
    names.reserve(args.size());
    for (const std::string& file : args)
        names.push_back(catalogNameOfFile(file));
    const MemberPaths paths(found);
    // On a terminal the lines are escaped (CliOutput.h); into a pipe or a file
    // they go as the catalogs hold them.
    const bool terminal = isTerminal(stdout);
    const auto appendGroup = [&](std::string& out, const DuplicateGroup& group) {
        out += terminal ? terminalText(group.name) : group.name;
        out += ": ";
        out += std::to_string(group.memberCount);
        out += " copies of ";
        out += std::to_string(group.size);
        out += " bytes (";
        out += readableSize(group.size);
        out += "), ";
        out += readableSize(group.wasted());
        out += " wasted\n";
        for (uint32_t m = group.firstMember; m < group.firstMember + group.memberCount; ++m) {
            const DuplicateMember& member = found.members[m];
            out.push_back('\t');
            if (terminal) {
                std::string path;
                paths.append(path, member);
                out += terminalText(names[member.catalog]);
                out += ": ";
                out += terminalText(path);
            } else {
                out += names[member.catalog];
                out += ": ";
                paths.append(out, member);
            }
            out.push_back('\n');
        }
    };

    // The lines are made on a few threads, a block of groups each, into a ring
    // of buffers, while this thread writes the blocks in their order: a buffer
    // is filled again once its block is written.
    constexpr size_t kBlock = 1024; // groups per block
    const size_t blocks = (found.groups.size() + kBlock - 1) / kBlock;
    const size_t threads = std::min(size_t(std::max(1, duplicateThreadCount())), blocks);
    const size_t ringSize = 2 * std::max<size_t>(threads, 1);
    std::vector<std::string> ring(ringSize);
    std::vector<size_t> holds(ringSize, SIZE_MAX); // the block each buffer holds
    size_t written = 0;                            // blocks written so far
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<size_t> nextBlock{0};
    const auto makeBlocks = [&] {
        for (size_t b; (b = nextBlock.fetch_add(1)) < blocks;) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return b < written + ringSize; });
            }
            std::string& out = ring[b % ringSize];
            out.clear();
            const size_t end = std::min(found.groups.size(), (b + 1) * kBlock);
            for (size_t g = b * kBlock; g < end; ++g)
                appendGroup(out, found.groups[g]);
            {
                const std::lock_guard lock(mutex);
                holds[b % ringSize] = b;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads; ++t)
        pool.emplace_back(makeBlocks);
    bool writeOk = true;
    for (size_t b = 0; b < blocks; ++b) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return holds[b % ringSize] == b; });
        }
        writeOk = flush(ring[b % ringSize]) && writeOk;
        {
            const std::lock_guard lock(mutex);
            written = b + 1;
        }
        changed.notify_all();
    }
    for (std::thread& thread : pool)
        thread.join();
    if (std::fflush(stdout) != 0 || !writeOk) {
        std::fprintf(stderr, "vaultry-cli duplicates: cannot write the results\n");
        return 1;
    }
    return 0;
}

} // namespace vaultry
