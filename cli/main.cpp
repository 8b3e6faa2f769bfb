// vaultry-cli: Vaultry's catalog work without a window, for scripts, cron jobs and
// benchmarks. It uses the same core as the program: the same scan, sort, file
// format and line rules.
#include "cli/CliOutput.h"
#include "cli/CliSearch.h"
#include "cli/CliVolume.h"
#include "core/Errors.h"
#include "core/catalog/CatalogAttributes.h"
#include "core/catalog/CatalogFormat.h"
#include "core/catalog/CatalogTree.h"
#include "core/catalog/VolumeFacts.h"
#include "core/io/FileIo.h"
#include "core/scan/ScanPasses.h"
#include "core/scan/VolumeScan.h"
#include "core/settings/Messages.h"
#include "core/settings/ProgramFolders.h"
#include "core/text/Collator.h"
#include "vaultry/Version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

using namespace vaultry;

namespace {

constexpr const char* kUsage = "usage: vaultry-cli scan [--partial] ROOT OUT\n"
                               "       vaultry-cli update [--partial] FILE\n"
                               "       vaultry-cli info FILE\n"
                               "       vaultry-cli changes OLD NEW\n"
                               "       vaultry-cli restore FILE [N]\n"
                               "       vaultry-cli count FILE...\n"
                               "       vaultry-cli load FILE [OUT]\n"
                               "       vaultry-cli search [--unicode-case] [--long] [--and TERM2] "
                               "TERM CATALOG_FILE...\n"
                               "       vaultry-cli duplicates CATALOG_FILE...\n"
                               "       vaultry-cli --help | --version\n";

constexpr const char* kHelp =
    "Vaultry's catalog work without a window.\n"
    "\n"
    "  scan ROOT OUT      write the catalog of the folder ROOT to the file OUT, and\n"
    "                     the facts of its volume beside it (OUT's .txt as .vol)\n"
    "  update FILE        scan the catalog's volume again where it is mounted now\n"
    "                     (found by its UUID) and replace FILE; the old catalog goes\n"
    "                     to the trash; prints the count and what changed\n"
    "  --partial          (scan, update) a folder that can't be read, or a volume\n"
    "                     gone during the scan, does not fail it: what could be read\n"
    "                     is written and what is missing listed on stderr\n"
    "  info FILE          print the facts of the catalog's volume and its note\n"
    "  changes OLD NEW    print what changed from catalog file OLD to NEW: \"- path\",\n"
    "                     \"+ path\" and \"* path\" (size or time changed) lines,\n"
    "                     then \"added A, removed R, changed C\"\n"
    "  restore FILE [N]   list the earlier versions of the catalog in the trash;\n"
    "                     with N, put version N and its facts back in place of FILE\n"
    "                     (the present one goes to the trash)\n"
    "  count FILE...      print the number of entries of each catalog file\n"
    "  load FILE [OUT]    read a catalog file, print its entries, write it to OUT\n"
    "  search [--unicode-case] [--long] [--and TERM2] TERM CATALOG_FILE...\n"
    "                     print the lines of the catalogs that hold TERM (and TERM2),\n"
    "                     the case of ASCII letters ignored (of every letter with\n"
    "                     --unicode-case), as \"CATALOG: path\"; --long adds a TAB,\n"
    "                     the size in bytes, the time (UTC) and file or folder\n"
    "  duplicates CATALOG_FILE...\n"
    "                     print the files that have the same name and size in\n"
    "                     different places, the groups that waste most space first\n"
    "\n"
    "Exit status: 0 done, 1 failed (the message says why), 2 wrong arguments.\n"
    "See vaultry-cli(1).\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int withUsage(int status) {
    return status == 2 ? usage() : status;
}

void fail(const std::string& message) {
    printLine(stderr, message);
}

// Count pass (which sorts each folder as it reads it) and tree pass over ROOT,
// written to OUT with the facts of its volume beside it.
int scan(std::vector<std::string> args) {
    const bool partial = takePartialOption(args);
    if (args.size() != 2)
        return usage();
    const std::string& root = args[0];
    const std::string& out = args[1];
    // A name the file system can't take, or a file that may not be written (a
    // device, a FIFO, a folder, a link another user planted), is refused before
    // the scan, not after: nothing is written, the facts neither.
    if (!nameFitsItsFolder(out) || !nameFitsItsFolder(factsPathOf(out))) {
        fail(formatMessage(kCannotCreateFile, out) + ": " + std::strerror(ENAMETOOLONG));
        return 1;
    }
    const LinkRules rules = commandLineRules(out);
    if (!mayWrite(out, rules) || !mayWrite(factsPathOf(out), rules))
        return 1;
    VolumeScan volume(root, cliScanOptions(partial));
    CatalogTree tree;
    if (const int status = scanForCatalog(volume, partial, tree); status != 0)
        return status;
    saveCatalogFile(tree, out, rules);
    std::printf("%d %s\n", tree.count(), kMsgFilesAndFolders);
    // The catalog is written; facts that can't be are said on stderr, and fail
    // the command.
    return recordScanFacts(out, volume, tree.count(), rules) ? 0 : 1;
}

int count(const std::vector<std::string>& args) {
    if (args.empty())
        return usage();
    for (const std::string& file : args)
        std::printf("%d\n", countCatalogLines(file));
    return 0;
}

// Loads FILE; on a load failure still reports (and saves) the nodes that stayed.
int load(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2)
        return usage();
    // An OUT that may not be written is refused before anything is read.
    if (args.size() == 2 && !mayWrite(args[1], commandLineRules(args[1])))
        return 1;
    CatalogTree tree;
    int status = 0;
    try {
        (void)loadCatalogWithAttributes(tree, args[0]);
    } catch (const InvalidLevelError& e) {
        // The lines before the one too deep are the catalog as far as it goes:
        // counted and written as such.
        fail(e.what());
        status = 1;
    } catch (const VaultryError& e) {
        // A file that could not be read (an I/O error, say) gives no catalog:
        // OUT keeps its bytes.
        fail(e.what());
        return 1;
    }
    std::printf("%d\n", tree.count());
    if (args.size() == 2)
        saveCatalogFile(tree, args[1], commandLineRules(args[1]));
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    // Past a file size limit (ulimit -f) a write fails with EFBIG instead of ending
    // the program: the save says so, keeps the old file and removes its temporary one.
    std::signal(SIGXFSZ, SIG_IGN);
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        std::fputs("\n", stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (command == "--version") {
        // kVersionText reads "Version 1.2.3"; the command prints "vaultry-cli 1.2.3".
        const std::string_view version = std::string_view(kVersionText).substr(8);
        std::printf("vaultry-cli %.*s\n", int(version.size()), version.data());
        return 0;
    }
    try {
        if (command == "scan")
            return scan(args);
        if (command == "count")
            return count(args);
        if (command == "load")
            return load(args);
        if (command == "search")
            return cliSearch(args);
        if (command == "duplicates")
            return cliDuplicates(args);
        if (command == "info")
            return withUsage(cliInfo(args));
        if (command == "changes")
            return withUsage(cliChanges(args));
        if (command == "update")
            return withUsage(cliUpdate(args));
        if (command == "restore")
            return withUsage(cliRestore(args));
        return usage();
    } catch (const std::bad_alloc&) {
        fail("Out of memory");
    } catch (const std::exception& e) {
        fail(e.what());
    }
    return 1;
}
