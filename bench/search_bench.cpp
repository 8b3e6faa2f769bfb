// The search benchmark of the window: the find panel's search of the ten
// million-line catalogs with every thread and with one; the path of a selected
// result deep in the million-line catalog against the window's load of that
// catalog; and the longest event-loop gap while the find panel searches ten
// catalogs of ten million lines each that are not in the page cache.
//
//   vaultry-bench-search [--runs N] [--cold-runs N]
//
// Uses the fixtures bench/run makes under $VAULTRY_BENCH_DIR (default
// /tmp/vaultry-bench): catalog.txt, search/Disk00.txt .. Disk09.txt and
// big/Big00.txt .. Big09.txt. The window runs on the offscreen platform unless
// another is chosen. The gaps are measured by a timer due every millisecond; the
// files are dropped from the page cache (posix_fadvise) before each cold run.
// Prints one line per figure, "name: value  (target ...)". Exit status 1 when a
// figure could not be taken.
#include "core/catalog/CatalogTree.h"
#include "core/search/CatalogFileSearch.h"
#include "core/settings/ProgramFolders.h"
#include "gui/app/MainWindow.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/browse/FindPanel.h"
#include "gui/browse/ResultListModel.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/common/StatusBar.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/BenchTiming.h"
#include "bench/BenchWindow.h"

using namespace vaultry;

namespace {

using namespace vaultry::bench;

[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "vaultry-bench-search: %s\n", message.c_str());
    std::exit(1);
}

void RequireFile(const std::string& path) {
    if (::access(path.c_str(), R_OK) != 0)
        Die("missing fixture " + path + " (bench/run makes it)");
}

// Drops the file's pages from the page cache, so that the next read comes from
// the disk.
void DropFromCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Die("cannot open " + path);
    ::fdatasync(fd);
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Sets the number of search threads of the runs to come (0: the default).
void UseThreads(int threads) {
    if (threads == 0)
        ::unsetenv("VAULTRY_THREADS");
    else
        ::setenv("VAULTRY_THREADS", std::to_string(threads).c_str(), 1);
}

// The window with the catalog folder pointed at folder and the list filled with
// the catalogs whose names start with filter.
void ShowCatalogs(MainWindow& window, const std::string& folder, const std::string& filter) {
    setCatalogFolder(folder);
    window.catalogList()->setFilter(filter);
    window.catalogList()->refill();
    QApplication::processEvents();
}

// Measures the longest time between two ticks of a timer due every millisecond
// while it lives; the event loop runs the ticks at the search's event passes. It
// also tells how much processor time the window's thread had in that gap: little
// means the thread waited (for the disk, or for a processor), much that it worked.
class GapProbe {
public:
    GapProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
        m_clock.start();
        m_lastCpu = ThreadCpuMs();
    }
    // The longest gap so far, the time since the last tick included.
    [[nodiscard]] double longestMs() const {
        return std::max(m_longest, double(m_clock.nsecsElapsed()) / 1e6 - m_last);
    }
    // The window thread's processor time in the longest gap.
    [[nodiscard]] double cpuInLongestMs() const { return m_cpuInLongest; }

private:
    static double ThreadCpuMs() {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    void tick() {
        const double now = double(m_clock.nsecsElapsed()) / 1e6;
        const double cpu = ThreadCpuMs();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_cpuInLongest = cpu - m_lastCpu;
        }
        m_last = now;
        m_lastCpu = cpu;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
    double m_lastCpu = 0;
    double m_cpuInLongest = 0;
};

QString WindowFolder() {
    static QTemporaryDir folder;
    return folder.path();
}

const char* Met(double value, double target) {
    return value <= target ? "met" : "NOT MET";
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int runs = 7;
    int coldRuns = 2;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cold-runs") == 0 && i + 1 < argc)
            coldRuns = std::max(1, std::atoi(argv[++i]));
        else
            Die("usage: vaultry-bench-search [--runs N] [--cold-runs N]");
    }
    const char* savedThreads = std::getenv("VAULTRY_THREADS");
    const int defaultThreads = savedThreads ? std::atoi(savedThreads) : 0;
    std::string dir = qEnvironmentVariableIsEmpty("VAULTRY_BENCH_DIR")
                          ? std::string("/tmp/vaultry-bench")
                          : qEnvironmentVariable("VAULTRY_BENCH_DIR").toStdString();
    if (dir.back() != '/')
        dir += '/';
    const std::string catalog = dir + "catalog.txt";
    RequireFile(catalog);
    std::vector<std::string> big;
    for (int i = 0; i < 10; ++i) {
        RequireFile(dir + "search/Disk0" + std::to_string(i) + ".txt");
        big.push_back(dir + "big/Big0" + std::to_string(i) + ".txt");
        RequireFile(big.back());
    }

    QApplication app(argc, argv);
    setProgramFile((WindowFolder() + "/vaultry").toStdString());
    MainWindow window;
    window.show();
    QApplication::processEvents();
    FindPanel* find = window.findPanel();
    ResultListView* results = find->resultList();

    // --- The search of the ten catalogs, every thread against one.
    ShowCatalogs(window, dir + "search/", "Disk0");
    if (window.catalogList()->count() != 10)
        Die("the search folder does not list ten catalogs");
    // The searches run with the find panel shown, as a user starts them: the result
    // list lays out its lines as they come.
    window.commands().findPanel->trigger();
    QApplication::processEvents();
    if (!results->isVisible())
        Die("the find panel does not show");
    window.catalogList()->selectAllRows();
    find->firstTermEdit()->setText(QStringLiteral("lib"));
    std::vector<double> all, one;
    int lines = -1;
    for (int run = -1; run < runs; ++run) { // run -1 warms the page cache
        for (const int threads : {defaultThreads, 1}) {
            UseThreads(threads);
            QApplication::processEvents();
            const auto start = Clock::now();
            find->searchSelectedCatalogs();
            WaitUntilIdle();
            const double ms = Ms(Clock::now() - start);
            if (lines >= 0 && results->count() != lines)
                Die("the searches found different numbers of lines");
            lines = results->count();
            if (run >= 0)
                (threads == 1 ? one : all).push_back(ms);
        }
    }
    UseThreads(defaultThreads);
    std::printf("window_search_lib_10_catalogs: %.0f ms with %d threads, %.0f ms with one "
                "(%.2fx; %d lines)\n",
                Median(all), searchThreadCount(), Median(one), Median(all) / Median(one), lines);
    // A common term: a million lines and more handed to the list.
    find->firstTermEdit()->setText(QStringLiteral("co"));
    std::vector<double> common;
    for (int run = -1; run < runs; ++run) {
        QApplication::processEvents();
        const auto start = Clock::now();
        find->searchSelectedCatalogs();
        WaitUntilIdle();
        if (run >= 0)
            common.push_back(Ms(Clock::now() - start));
    }
    std::printf("window_search_co_10_catalogs: %.0f ms  (for information; %d lines with %d "
                "threads)\n",
                Median(common), results->count(), searchThreadCount());

    // --- The path of a selected result deep in the million-line catalog, against
    // the window's load of that catalog.
    ShowCatalogs(window, dir, "catalog");
    if (window.catalogList()->count() != 1)
        Die("the fixture folder does not list catalog.txt");
    std::vector<double> loads;
    for (int run = -1; run < runs; ++run) {
        window.viewer()->tree().clear();
        QApplication::processEvents();
        const auto start = Clock::now();
        window.viewer()->openCatalog(window.catalogList()->focusedCatalog());
        WaitUntilIdle();
        if (run >= 0)
            loads.push_back(Ms(Clock::now() - start));
    }
    // The last line of the catalog: the deepest walk back to its top-level folder.
    const CatalogTree& tree = window.viewer()->tree();
    const NodeId last = tree.nodeAtIndex(tree.count() - 1);
    uint32_t depth = 0;
    for (NodeId n = tree.parent(last); n != kNoNode; n = tree.parent(n))
        ++depth;
    NodeId top = last;
    while (tree.parent(top) != kNoNode)
        top = tree.parent(top);
    int topIndex = 0;
    for (NodeId n = tree.firstNode(); n != top; n = tree.next(n))
        ++topIndex;
    find->firstTermEdit()->setText(QString::fromUtf8(std::string(tree.text(last)).c_str()));
    find->searchSelectedCatalogs();
    WaitUntilIdle();
    if (results->count() == 0)
        Die("the search for the last node's name found nothing");
    const int row = results->count() - 1;
    std::vector<double> paths;
    std::string shown;
    for (int run = -1; run < runs; ++run) {
        results->selectRow(row == 0 ? 0 : row - 1);
        QApplication::processEvents();
        const auto start = Clock::now();
        results->selectRow(row);
        const double ms = Ms(Clock::now() - start);
        shown = window.statusPanels()->panelText(StatusPanel::NodePath).toStdString();
        if (run >= 0)
            paths.push_back(ms);
    }
    if (shown.empty() || shown.rfind("../", 0) != 0)
        Die("the selected result shows no path");
    const double pathRatio = Median(paths) / Median(loads);
    std::printf("result_path_deep_in_1M_catalog: %.3fx  (target <= 0.05x, %s; %.2f ms to show "
                "the path, %.0f ms window load; depth %u, %d lines back to its top-level "
                "folder)\n",
                pathRatio, Met(pathRatio, 0.05), Median(paths), Median(loads), depth,
                int(tree.count()) - 1 - topIndex);
    window.viewer()->tree().clear();
    QApplication::processEvents();

    // --- The longest event-loop gap while the ten big catalogs are searched from
    // the disk.
    ShowCatalogs(window, dir + "big/", "Big0");
    if (window.catalogList()->count() != 10)
        Die("the big folder does not list ten catalogs");
    window.catalogList()->selectAllRows();
    find->firstTermEdit()->setText(QStringLiteral("lib"));
    for (const int threads : {defaultThreads, 1}) {
        UseThreads(threads);
        std::vector<double> gaps, times;
        double cpuInWorst = 0;
        for (int run = 0; run < coldRuns; ++run) {
            results->clear();
            for (const std::string& file : big)
                DropFromCache(file);
            QApplication::processEvents();
            GapProbe probe;
            const auto start = Clock::now();
            find->searchSelectedCatalogs();
            WaitUntilIdle();
            times.push_back(Ms(Clock::now() - start));
            if (gaps.empty() || probe.longestMs() > *std::max_element(gaps.begin(), gaps.end()))
                cpuInWorst = probe.cpuInLongestMs();
            gaps.push_back(probe.longestMs());
        }
        const double gap = *std::max_element(gaps.begin(), gaps.end());
        std::printf("cold_search_gap_10x10M%s: %.0f ms  (target <= 60 ms, %s; longest gap of "
                    "%d runs, the window's thread ran %.1f ms of it; each run %.1f s, %d lines)\n",
                    threads == 1 ? "_one_thread" : "", gap, Met(gap, 60), coldRuns, cpuInWorst,
                    Median(times) / 1000, results->count());
    }
    UseThreads(defaultThreads);
    return 0;
}
