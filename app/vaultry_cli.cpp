// vaultry-cli: Vaultry's catalog work without a window, for scripts, cron jobs and
// benchmarks. It uses the same core as the program: the same scan, sort, file
// format and line rules.
#include "app/Errors.h"
#include "app/Global.h"
#include "browse/SearchCatalog.h"
#include "catalog/CatalogFile.h"
#include "catalog/CatalogTree.h"
#include "catalog/Collation.h"
#include "scan/ScanPasses.h"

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

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

void Fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
}

// Count pass, tree pass and sort over ROOT, written to OUT.
int Scan(const std::vector<std::string>& args) {
    if (args.size() != 2)
        return Usage();
    const std::string& root = args[0];
    const std::string& out = args[1];
    CatalogTree tree;
    {
        ScanRecord record;
        EntryCount = 0;
        CountEntries(root, PollHook(), &record);
        if (EntryCount == 0) {
            Fail(MsgCannotCreate);
            return 1;
        }
        AddFolderToTree(tree, root, kNoNode, &record);
    }
    SortCatalogTree(tree, Collator::UserLocale());
    SaveToFile(tree, out);
    std::printf("%d %s\n", tree.Count(), MsgFilesAndFolders.c_str());
    return 0;
}

int Count(const std::vector<std::string>& args) {
    if (args.empty())
        return Usage();
    for (const std::string& file : args)
        std::printf("%d\n", CountCatalogLines(file));
    return 0;
}

// Loads FILE; on a load failure still reports (and saves) the nodes that stayed.
int Load(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2)
        return Usage();
    CatalogTree tree;
    int status = 0;
    try {
        LoadFromFile(tree, args[0]);
    } catch (const VaultryError& e) {
        Fail(e.what());
        status = 1;
    }
    std::printf("%d\n", tree.Count());
    if (args.size() == 2)
        SaveToFile(tree, args[1]);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    InitMessages();
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "scan")
            return Scan(args);
        if (command == "count")
            return Count(args);
        if (command == "load")
            return Load(args);
        if (command == "search")
            return CliSearch(args);
        return Usage();
    } catch (const std::bad_alloc&) {
        Fail("Out of memory");
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    return 1;
}
