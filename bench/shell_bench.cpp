// The window's benchmark: the refill of the catalog list from a folder of 10,000 catalogs, and the
// cost of the Esc polls while a million nodes are added to the tree on view.
//
// Prints two lines, "name: value  (target ...)". Runs under any Qt platform; with
// none chosen it uses the offscreen one. Fixtures go under $VAULTRY_BENCH_DIR when
// set, else under a temporary folder. Arguments are ignored.
#include "core/catalog/CatalogTree.h"
#include "core/settings/ProgramFolders.h"
#include "gui/app/MainWindow.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/catalogs/CatalogListWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"

using namespace vaultry;

namespace {

using namespace vaultry::bench;

// 10,000 empty catalog files with names of mixed case, reused between runs.
QString MakeCatalogFolder(const QString& base) {
    const QString folder = base + QStringLiteral("/shell-catalogs-10000/");
    QDir dir(folder);
    if (dir.exists() && dir.entryList(QDir::Files).size() == 10000)
        return folder;
    dir.removeRecursively();
    QDir().mkpath(folder);
    static const char* words[] = {"Backup", "photos", "Music", "archive", "Disk", "projects",
                                  "Work",   "misc",   "DVD",   "usb",     "Old",  "home"};
    for (int i = 0; i < 10000; ++i) {
        const QString name = QStringLiteral("%1 %2 %3.txt")
                                 .arg(QString::fromLatin1(words[(i * 7) % 12]))
                                 .arg((i * 7919) % 10007)
                                 .arg(QString::fromLatin1(words[i % 12]));
        QFile file(folder + name);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "vaultry-bench-shell: cannot create %s\n",
                         qPrintable(folder + name));
            std::exit(1);
        }
    }
    return folder;
}

// Adds a million nodes (1,000 folders of 999 entries) in one update bracket, as a
// catalog load does; returns the time taken.
double BuildMillion(CatalogTree& tree) {
    tree.clear();
    std::string name;
    const auto start = Clock::now();
    {
        CatalogTree::UpdateGuard bracket(tree);
        for (int f = 0; f < 1000; ++f) {
            name = "folder " + std::to_string(f);
            const NodeId folder = tree.addChild(kNoNode, name);
            for (int e = 0; e < 999; ++e) {
                name = "entry-" + std::to_string(f) + "-" + std::to_string(e) + ".dat";
                tree.addChild(folder, name);
            }
        }
    }
    return Ms(Clock::now() - start);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir temp;
    const QString base = qEnvironmentVariableIsEmpty("VAULTRY_BENCH_DIR")
                             ? temp.path()
                             : qEnvironmentVariable("VAULTRY_BENCH_DIR");
    const std::string folder = MakeCatalogFolder(base).toStdString();

    // The window keeps its settings in the temporary folder, not beside the program.
    setProgramFile((temp.path() + "/vaultry").toStdString());
    MainWindow window;
    window.show();
    QApplication::processEvents();
    setCatalogFolder(folder);

    std::vector<double> fills;
    for (int run = 0; run < 9; ++run) {
        const auto start = Clock::now();
        window.catalogList()->refill();
        fills.push_back(Ms(Clock::now() - start));
        QApplication::processEvents();
    }
    if (window.catalogList()->count() != 10000) {
        std::fprintf(stderr, "vaultry-bench-shell: listed %d catalogs, not 10000\n",
                     window.catalogList()->count());
        return 1;
    }

    // With the hook: every node goes through the hook of a tree built off the
    // window's thread, as a load and a scan's tree pass build it (the progress,
    // the stop request). Without: the same build with no hook at all.
    CatalogTree tree;
    StepControl control;
    tree.setAdditionHook(CatalogViewer::buildStepHook(control, {}));
    CatalogTree plainTree;
    // Runs alternate, and the figure is the median of the ratios of each pair, so
    // that a slow moment of a shared machine weighs on both sides of one ratio.
    std::vector<double> withHook, withoutHook, ratios;
    for (int run = 0; run < 7; ++run) {
        withHook.push_back(BuildMillion(tree));
        withoutHook.push_back(BuildMillion(plainTree));
        ratios.push_back(withHook.back() / withoutHook.back());
    }
    if (tree.count() != 1000000) {
        std::fprintf(stderr, "vaultry-bench-shell: built %d nodes\n", tree.count());
        return 1;
    }
    const double hooked = Median(withHook);
    const double plain = Median(withoutHook);

    std::printf("fill_catalog_list_10000: %.1f ms  (target <= 50 ms)\n", Median(fills));
    std::printf("esc_poll_cost_1M_nodes: %.2fx  (target <= 1.2x; %.0f ms with the hook, "
                "%.0f ms without)\n",
                Median(ratios), hooked, plain);
    return 0;
}
