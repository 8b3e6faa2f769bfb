#include "cli/CliVolume.h"

#include "cli/CliOutput.h"

#include "core/Errors.h"
#include "core/catalog/CatalogFormat.h"
#include "core/catalog/CatalogTree.h"
#include "core/catalog/TreeChanges.h"
#include "core/catalog/VolumeFacts.h"
#include "core/io/FileIo.h"
#include "core/io/Trash.h"
#include "core/scan/ScanPasses.h"
#include "core/scan/VolumeProbe.h"
#include "core/scan/VolumeScan.h"
#include "core/settings/Messages.h"
#include "core/settings/ProgramFolders.h"
#include "core/text/Collator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace vaultry {

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

LinkRules commandLineRules(const std::string& path) {
    LinkRules rules;
    rules.confineTo = folderOf(path);
    if (rules.confineTo.empty())
        rules.confineTo = ".";
    rules.ownLinksMayLeave = true;
    return rules;
}

bool mayWrite(const std::string& file, const LinkRules& rules) {
    SaveTarget target;
    PathProblem problem;
    if (findSaveTarget(file, rules, target, problem))
        return true;
    printLine(stderr, formatMessage(kCannotCreateFile, file) + ": " + problem.text());
    return false;
}

ScanOptions cliScanOptions(bool partial) {
    ScanOptions options;
    options.collator = &Collator::userLocale();
    options.readErrors = partial ? ReadErrors::Record : ReadErrors::Fail;
    if (const char* hold = std::getenv("VAULTRY_TEST_HOLD_SCAN"); hold && *hold) {
        auto once = std::make_shared<std::once_flag>();
        options.afterFolderRead = [path = std::string(hold), once] {
            std::call_once(*once, [&path] {
                // Opening blocks until the test opens the other end; the end of
                // the file is the test's release.
                const FileHandle fifo(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
                char byte = 0;
                while (fifo.isOpen() && readSome(fifo.get(), &byte, 1) > 0) {
                }
            });
        };
    }
    return options;
}

bool takePartialOption(std::vector<std::string>& args) {
    const auto at = std::find(args.begin(), args.end(), "--partial");
    if (at == args.end())
        return false;
    args.erase(at);
    return true;
}

int scanForCatalog(VolumeScan& scan, bool partial, CatalogTree& tree) {
    const int32_t entries = scan.run();
    // Folders that may not be read are part of what a disk is: recorded, listed.
    for (const std::string& line : scan.deniedLines())
        printLine(stderr, "Not read, recorded without its entries: " + line);
    if (!scan.isComplete()) {
        if (!partial) {
            printLine(stderr, scan.failureMessage());
            return 1;
        }
        for (const std::string& line : scan.missingLines())
            printLine(stderr, "Missing from the catalog: " + line);
    }
    if (entries == 0) {
        printLine(stderr, std::string(kMsgCannotCreate));
        return 1;
    }
    addFolderToTree(tree, scan.root(), kNoNode, &scan.record());
    return 0;
}

void saveCatalogFile(const CatalogTree& tree, const std::string& file, const LinkRules& rules) {
    std::string target;
    if (resolveSaveTarget(file, target, &rules)) {
        const std::string folder = folderOf(target);
        const std::string name = target.substr(folder.size());
        (void)removeStaleTemporaryFiles(folder, [&name](std::string_view t) { return t == name; });
    }
    saveToFile(tree, file, {}, rules);
}

bool recordScanFacts(const std::string& catalogFile, const VolumeScan& scan, int entries,
                     const LinkRules& rules) {
    // The note is the user's: kept from the facts before, also from facts with
    // a wrong key (parseFacts leaves out only that key).
    VolumeFacts old;
    (void)readFacts(factsPathOf(catalogFile), old);
    try {
        writeFactsOfCatalog(catalogFile, scan.facts(entries, old.note), rules);
    } catch (const VaultryError& e) {
        printLine(stderr, e.what());
        return false;
    }
    return true;
}

int cliChanges(const std::vector<std::string>& args) {
    if (args.size() != 2)
        return 2;
    CatalogTree before;
    CatalogTree after;
    loadFromFile(before, args[0]);
    loadFromFile(after, args[1]);
    TreeChanges changes = compareTrees(before, after);
    // The list holds CR LF line ends, as the clipboard gets it; a terminal and a
    // pipe want LF.
    std::string& list = changes.list;
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == '\r' && i + 1 < list.size() && list[i + 1] == '\n')
            continue;
        list[kept++] = list[i];
    }
    list.resize(kept);
    list = linesShownOn(stdout, list);
    std::fwrite(list.data(), 1, list.size(), stdout);
    std::printf("added %lld, removed %lld\n", static_cast<long long>(changes.added),
                static_cast<long long>(changes.removed));
    return 0;
}

int cliInfo(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return 2;
    VolumeFacts facts;
    std::string wrong;
    if (!readFacts(factsPathOf(args[0]), facts, &wrong)) {
        if (!wrong.empty())
            printLine(stderr, "The volume facts beside " + args[0] + " (" + factsPathOf(args[0]) +
                                  ") are refused: " + wrong);
        else
            printLine(stderr, "No volume facts beside " + args[0] + " (" + factsPathOf(args[0]) +
                                  "): scan or update the catalog once to record them.");
        return 1;
    }
    // One line per key: the escapes of the facts file keep each value on its line,
    // and a terminal gets the control characters of labels and notes escaped.
    std::fputs(linesShownOn(stdout, formatFacts(facts)).c_str(), stdout);
    printLine(stdout, "mounted: " + escapeFactValue(folderNow(facts, mountedVolumes())));
    // Whether the facts are those of the catalog beside them: a save stopped
    // between the catalog and its facts leaves the facts of the scan before.
    switch (pairingOf(facts, args[0])) {
    case FactsPairing::Belongs:
        printLine(stdout, "pairing: these facts belong to the catalog");
        break;
    case FactsPairing::EarlierScan:
        printLine(stdout, std::string("pairing: ") + kFactsOfAnEarlierScan +
                              " (the catalog was written since)");
        break;
    case FactsPairing::Unknown:
        printLine(stdout, "pairing: not recorded");
        break;
    }
    return 0;
}

int cliUpdate(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    const bool partial = takePartialOption(args);
    if (args.size() != 1)
        return 2;
    const std::string& file = args[0];
    const std::string factsPath = factsPathOf(file);
    VolumeFacts facts;
    std::string wrong;
    if (!readFacts(factsPath, facts, &wrong) || facts.root.empty()) {
        if (!wrong.empty())
            printLine(stderr, "The volume facts beside " + file + " (" + factsPath +
                                  ") are refused: " + wrong);
        else
            printLine(stderr, "No volume facts beside " + file +
                                  ": it can't tell which volume to scan. Scan the catalog once "
                                  "with vaultry-cli scan or update it in Vaultry.");
        return 1;
    }
    // The catalog and its facts must both be writable before anything is scanned
    // or trashed: a refused one leaves everything as it was.
    const LinkRules rules = commandLineRules(file);
    if (!mayWrite(file, rules) || !mayWrite(factsPath, rules))
        return 1;
    const std::string folder = folderNow(facts, mountedVolumes());
    if (folder.empty()) {
        printLine(stderr, "Volume " + facts.label + " (" + facts.uuid + ") is not mounted.");
        return 1;
    }

    VolumeScan scan(folder, cliScanOptions(partial));
    CatalogTree tree;
    if (const int status = scanForCatalog(scan, partial, tree); status != 0)
        return status;
    // What was there before, for the change count; a catalog that can't be read
    // counts as empty.
    CatalogTree before;
    try {
        loadFromFile(before, file);
    } catch (const VaultryError&) {
        before.clear();
    }
    const TreeChanges changes = compareTrees(before, tree);

    // The replaced catalog and its facts stay in the trash until the user empties
    // it; a trash that can't take them doesn't stop the update.
    std::optional<TrashEntry> oldCatalog;
    std::string target;
    if (resolveSaveTarget(file, target, &rules) && exists(target))
        oldCatalog = copyToTrash(target);
    std::optional<TrashEntry> oldFacts;
    std::string factsTarget;
    if (resolveSaveTarget(factsPath, factsTarget, &rules) && exists(factsTarget))
        oldFacts = copyToTrash(factsTarget);
    try {
        saveCatalogFile(tree, file, rules);
    } catch (...) {
        if (oldCatalog)
            removeFromTrash(*oldCatalog);
        if (oldFacts)
            removeFromTrash(*oldFacts);
        throw;
    }
    // The catalog is replaced; facts that can't be written are said on stderr
    // and fail the command.
    const bool factsWritten = recordScanFacts(file, scan, tree.count(), rules);
    std::printf("%d %s\n", tree.count(), kMsgFilesAndFolders);
    std::printf("added %lld, removed %lld\n", static_cast<long long>(changes.added),
                static_cast<long long>(changes.removed));
    return factsWritten ? 0 : 1;
}

} // namespace vaultry
