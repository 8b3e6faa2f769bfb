// vaultry-cli: Vaultry's catalog work without a window, for scripts, cron jobs and
// benchmarks. It uses the same core as the program: the same scan, sort, file
// format and line rules.
#include "cli/CliSearch.h"
#include "core/Errors.h"
#include "core/catalog/CatalogFormat.h"
#include "core/catalog/CatalogTree.h"
#include "core/io/FileIo.h"
#include "core/scan/ScanPasses.h"
#include "core/settings/Messages.h"
#include "core/settings/ProgramFolders.h"
#include "core/text/Collator.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

using namespace vaultry;

namespace {

constexpr const char* kUsage = "usage: vaultry-cli scan ROOT OUT\n"
                               "       vaultry-cli count FILE...\n"
                               "       vaultry-cli load FILE [OUT]\n"
                               "       vaultry-cli search [--and TERM2] TERM CATALOG_FILE...\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

void fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
}

// Writes the tree to the file OUT, first removing the temporary files that earlier
// saves to the same file left beside it when they died.
void saveCatalog(const CatalogTree& tree, const std::string& out) {
    std::string target;
    if (resolveSaveTarget(out, target)) {
        const std::string folder = folderOf(target);
        const std::string name = target.substr(folder.size());
        (void)removeStaleTemporaryFiles(folder, [&name](std::string_view t) { return t == name; });
    }
    saveToFile(tree, out);
}

// Count pass (which sorts each folder as it reads it) and tree pass over ROOT,
// written to OUT.
int scan(const std::vector<std::string>& args) {
    if (args.size() != 2)
        return usage();
    const std::string& root = args[0];
    const std::string& out = args[1];
    CatalogTree tree;
    {
        ScanRecord record;
        ScanOptions options;
        options.collator = &Collator::userLocale();
        if (countEntries(root, options, &record) == 0) {
            fail(kMsgCannotCreate);
            return 1;
        }
        addFolderToTree(tree, root, kNoNode, &record);
    }
    saveCatalog(tree, out);
    std::printf("%d %s\n", tree.count(), kMsgFilesAndFolders);
    return 0;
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
    CatalogTree tree;
    int status = 0;
    try {
        loadFromFile(tree, args[0]);
    } catch (const VaultryError& e) {
        fail(e.what());
        status = 1;
    }
    std::printf("%d\n", tree.count());
    if (args.size() == 2)
        saveCatalog(tree, args[1]);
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
    try {
        if (command == "scan")
            return scan(args);
        if (command == "count")
            return count(args);
        if (command == "load")
            return load(args);
        if (command == "search")
            return cliSearch(args);
        return usage();
    } catch (const std::bad_alloc&) {
        fail("Out of memory");
    } catch (const std::exception& e) {
        fail(e.what());
    }
    return 1;
}
