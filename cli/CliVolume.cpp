#include "cli/CliVolume.h"

#include "cli/CliOutput.h"

#include "core/Errors.h"
#include "core/catalog/CatalogAttributes.h"
#include "core/catalog/CatalogFormat.h"
#include "core/catalog/CatalogName.h"
#include "core/catalog/CatalogTree.h"
#include "core/catalog/CatalogVersions.h"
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
    // The attributes follow the catalog; the catalog stands without them when
    // they can't be written.
    if (!saveCatalogAndAttributes(tree, file, {}, rules))
        printLine(stderr, formatMessage(kCannotCreateFile, attributesPathOf(file)));
}

static void printChangeCounts(const TreeChanges& changes) {
    std::printf("added %lld, removed %lld, changed %lld\n", static_cast<long long>(changes.added),
                static_cast<long long>(changes.removed), static_cast<long long>(changes.changed));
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
    (void)loadCatalogWithAttributes(before, args[0]);
    (void)loadCatalogWithAttributes(after, args[1]);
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
    printChangeCounts(changes);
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
    // The totals of the entries, from the attributes when they belong to the
    // catalog.
    if (const std::optional<AttributesSummary> attributes = attributesOfCatalog(args[0])) {
        printLine(stdout, "total-size: " + std::to_string(attributes->totalSize));
        printLine(stdout, "files: " + std::to_string(attributes->files));
        printLine(stdout, "folders: " + std::to_string(attributes->folders));
    } else {
        printLine(stdout, "total-size: not recorded");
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
        // Facts without a label and a UUID name no volume: the catalog says which.
        printLine(stderr,
                  facts.label.empty() && facts.uuid.empty()
                      ? "The volume of " + std::string(catalogNameOfFile(file)) + " is not mounted."
                      : "Volume " + volumeName(facts) + " is not mounted.");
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
        (void)loadCatalogWithAttributes(before, file);
    } catch (const VaultryError&) {
        before.clear();
    }
    const TreeChanges changes = compareTrees(before, tree);
    if (changes.none() && fileHoldsTree(tree, file)) {
        // The scan found what the catalog holds: it stays as it is, and only its
        // facts tell of the new scan. A catalog that had no attributes of its own
        // gets them: nothing is replaced.
        if (!before.hasAttributes() && !writeAttributesOfTree(tree, file, rules))
            printLine(stderr, formatMessage(kCannotCreateFile, attributesPathOf(file)));
        const bool factsWritten = recordScanFacts(file, scan, tree.count(), rules);
        std::printf("%d %s\n%s\n", tree.count(), kMsgFilesAndFolders, kMsgNoChanges);
        return factsWritten ? 0 : 1;
    }

    // The replaced catalog and its facts stay in the trash until the user empties
    // it; a trash that can't take them doesn't stop the update.
    std::optional<TrashEntry> oldCatalog;
    std::string target;
    if (resolveSaveTarget(file, target, &rules) && exists(target))
        oldCatalog = copyToTrash(target);
    std::vector<TrashEntry> oldCompanions;
    for (const std::string& companion : {factsPath, attributesPathOf(file)}) {
        std::string companionTarget;
        if (!resolveSaveTarget(companion, companionTarget, &rules) || !exists(companionTarget))
            continue;
        if (std::optional<TrashEntry> entry = copyToTrash(companionTarget))
            oldCompanions.push_back(std::move(*entry));
    }
    try {
        saveCatalogFile(tree, file, rules);
    } catch (...) {
        if (oldCatalog)
            removeFromTrash(*oldCatalog);
        for (const TrashEntry& entry : oldCompanions)
            removeFromTrash(entry);
        throw;
    }
    // The catalog is replaced; facts that can't be written are said on stderr
    // and fail the command.
    const bool factsWritten = recordScanFacts(file, scan, tree.count(), rules);
    std::printf("%d %s\n", tree.count(), kMsgFilesAndFolders);
    printChangeCounts(changes);
    return factsWritten ? 0 : 1;
}

int cliRestore(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2)
        return 2;
    const std::string& file = args[0];
    const std::vector<CatalogVersion> versions = catalogVersions(file);
    if (args.size() == 1) {
        if (versions.empty()) {
            printLine(stderr, "No earlier version of " + file + " is in the trash.");
            return 1;
        }
        for (size_t i = 0; i < versions.size(); ++i) {
            const CatalogVersion& v = versions[i];
            std::printf("%zu  %s  %s\n", i + 1, versionDate(v).c_str(),
                        v.entries >= 0 ? (std::to_string(v.entries) + " entries").c_str()
                                       : "unreadable");
        }
        return 0;
    }
    size_t number = 0;
    const std::string& wanted = args[1];
    if (wanted.empty() || wanted.find_first_not_of("0123456789") != std::string::npos ||
        wanted.size() > 9 || (number = std::stoul(wanted)) == 0)
        return 2;
    if (number > versions.size()) {
        printLine(stderr, "The trash holds " + std::to_string(versions.size()) +
                              " earlier versions of " + file + ", not " + wanted + ".");
        return 1;
    }
    const CatalogVersion& version = versions[number - 1];
    restoreCatalogVersion(file, version);
    std::printf("Restored the version of %s\n%d %s\n", versionDate(version).c_str(),
                countCatalogLines(file), kMsgFilesAndFolders);
    return 0;
}

} // namespace vaultry
