// vaultry-bench-attributes: what sizes, dates and kinds cost the window. Opens the
// catalog of the sized tree in a real main window (offscreen) with its attributes
// file beside it and, from another folder, the same catalog without one, the two
// taking turns; then the peak RSS of a fresh window with each shown.
//
//   vaultry-bench-attributes WITH_FOLDER WITHOUT_FOLDER NAME [--runs N]
//
// Both folders hold NAME.txt; WITH_FOLDER also NAME.atr.
#include "bench/BenchWindow.h"
#include "core/catalog/CatalogTree.h"
#include "core/settings/ProgramFolders.h"
#include "gui/app/MainWindow.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/catalogs/CatalogListWidget.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vaultry;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "vaultry-bench-attributes: %s\n", message.c_str());
    std::exit(1);
}

long PeakRssKib() {
    FILE* f = std::fopen("/proc/self/status", "r");
    long kib = 0;
    char line[256];
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::atol(line + 6);
    }
    if (f != nullptr)
        std::fclose(f);
    return kib;
}

QString WindowFolder() {
    static QTemporaryDir folder;
    return folder.path();
}

// Opens the catalog of that name from the folder, as a double-click does; the
// milliseconds it took, with the view's first layout.
double Open(MainWindow& window, const std::string& folder, const std::string& name) {
    setCatalogFolder(folder);
    window.catalogList()->setFilter(name);
    window.catalogList()->refill();
    QApplication::processEvents();
    const auto start = Clock::now();
    window.viewer()->openCatalog(window.catalogList()->focusedCatalog());
    WaitUntilIdle(); // the load runs off the window's thread
    return Ms(Clock::now() - start);
}

// Child mode: a fresh window with the catalog shown (nothing for an empty name)
// prints its peak RSS (KiB), whether the tree has attributes and its node count.
int RssChild(int argc, char** argv, const std::string& folder, const std::string& name) {
    QApplication app(argc, argv);
    setProgramFile((WindowFolder() + "/vaultry").toStdString());
    MainWindow window;
    window.show();
    QApplication::processEvents();
    if (!name.empty())
        (void)Open(window, folder, name);
    for (int i = 0; i < 2; ++i)
        QApplication::processEvents();
    std::printf("%ld %d %d\n", PeakRssKib(), window.viewer()->tree().hasAttributes() ? 1 : 0,
                window.viewer()->tree().count());
    return 0;
}

// Runs this program as an RSS child and reads its three figures.
void RssOf(const std::string& self, const std::string& folder, const std::string& name, long& kib,
           int& attributed, int& nodes) {
    const std::string out = WindowFolder().toStdString() + "/rss.txt";
    const std::string cmd = "'" + self + "' --rss '" + folder + "' '" + name + "' > '" + out + "'";
    if (std::system(cmd.c_str()) != 0)
        Die("the window child failed for " + folder);
    FILE* f = std::fopen(out.c_str(), "r");
    if (f == nullptr || std::fscanf(f, "%ld %d %d", &kib, &attributed, &nodes) != 3)
        Die("cannot read the child's figures");
    std::fclose(f);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], "--rss") == 0)
        return RssChild(1, argv, argv[2], argv[3]);
    if (argc != 4 && argc != 6)
        Die("usage: vaultry-bench-attributes WITH_FOLDER WITHOUT_FOLDER NAME [--runs N]");
    std::string with = argv[1];
    std::string without = argv[2];
    for (std::string* folder : {&with, &without}) {
        if (folder->back() != '/')
            *folder += '/';
    }
    const std::string name = argv[3];
    const int runs = argc == 6 ? std::max(1, std::atoi(argv[5])) : 7;

    QApplication app(argc, argv);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    setProgramFile((WindowFolder() + "/vaultry").toStdString());
    MainWindow window;
    window.show();
    QApplication::processEvents();
    std::vector<double> withMs, withoutMs, ratios;
    for (int run = -1; run < runs; ++run) { // run -1 warms the page cache
        const double a = Open(window, with, name);
        if (!window.viewer()->tree().hasAttributes())
            Die("the catalog in " + with + " opened without its attributes");
        const double b = Open(window, without, name);
        if (window.viewer()->tree().hasAttributes())
            Die("the catalog in " + without + " has attributes");
        if (run < 0)
            continue;
        withMs.push_back(a);
        withoutMs.push_back(b);
        ratios.push_back(a / b);
    }
    const int nodes = window.viewer()->tree().count();
    window.close();

    long withKib = 0;
    long withoutKib = 0;
    int attributed = 0;
    int shown = 0;
    RssOf(self, with, name, withKib, attributed, shown);
    if (!attributed || shown != nodes)
        Die("the RSS child did not show the catalog with its attributes");
    RssOf(self, without, name, withoutKib, attributed, shown);
    const double perEntry = double(withKib - withoutKib) * 1024 / double(nodes);
    long emptyKib = 0;
    RssOf(self, with, "", emptyKib, attributed, shown);
    struct stat catalogFile {};
    if (::stat((with + name + ".txt").c_str(), &catalogFile) != 0 || catalogFile.st_size == 0)
        Die("cannot read the size of the catalog in " + with);
    const double fileMb = double(catalogFile.st_size) / 1e6;
    const double shownMb = double(withKib - emptyKib) * 1024 / 1e6;

    const auto met = [](double value, double target) {
        return value <= target ? "met" : "NOT MET";
    };
    const double ratio = Median(ratios);
    std::printf("window_open_catalog_with_attributes: %.2fx  (target <= 1.3x, %s; %.0f ms with the "
                "attributes, %.0f ms without, %d nodes)\n",
                ratio, met(ratio, 1.3), Median(withMs), Median(withoutMs), nodes);
    std::printf("window_rss_of_attributes: %.1f bytes an entry  (target <= 20, %s; peak %.1f MB "
                "with, %.1f MB without)\n",
                perEntry, met(perEntry, 20), double(withKib) * 1024 / 1e6,
                double(withoutKib) * 1024 / 1e6);
    const double shownRatio = shownMb / fileMb;
    std::printf(
        "window_peak_rss_catalog_with_attributes_shown: %.2fx  (target <= 1.2x, %s; %.1f MB "
        "above the empty window's %.1f MB, catalog file %.1f MB)\n",
        shownRatio, met(shownRatio, 1.2), shownMb, double(emptyKib) * 1024 / 1e6, fileMb);
    return 0;
}
