// The browse benchmark: the find panel's search of ten catalogs, opening the
// million-line catalog in the window, the result jump's walk to its last node,
// expanding and collapsing large parts of that catalog, the jump to a node 20,000
// levels deep, a catalog with a 100 MB line, and the peak memory of the window
// showing the million-line catalog.
//
//   vaultry-bench-browse --cli PATH [--runs N]
//
// Uses the fixtures bench/run makes under $VAULTRY_BENCH_DIR (default
// /tmp/vaultry-bench): catalog.txt and search/Disk00.txt .. Disk09.txt; writes
// deep-20000.txt and long-line.txt there the first time. The window
// runs on the offscreen platform unless another is chosen. vaultry-cli (--cli) is
// the reference: its search and load run as processes, output to a file, and the
// runs of both sides take turns. Prints one line per figure,
// "name: value  (target ...)". Exit status 1 when a figure could not be taken.
//
// Internal modes, run as child processes for the memory figure (they print their
// peak RSS in KiB and the time the catalog took to open, in ms):
//   --rss-window         show the empty window
//   --rss-window FILE    show the window with the catalog FILE loaded
// and for the first open after a pause (it prints the first open's time and the
// median of the opens after it, in ms):
//   --cold-open FILE SECONDS RUNS   show the window, leave it idle for SECONDS,
//                                   open FILE, then open it RUNS times more
#include "core/catalog/CatalogTree.h"
#include "core/settings/ProgramFolders.h"
#include "gui/app/MainWindow.h"
#include "gui/browse/CatalogTreeModel.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/browse/FindPanel.h"
#include "gui/browse/ResultJump.h"
#include "gui/browse/ResultListModel.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/catalogs/NameMatcher.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/DisplayText.h"
#include "gui/common/StatusBar.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchTiming.h"
#include "bench/BenchWindow.h"

using namespace vaultry;

namespace {

using namespace vaultry::bench;

[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "vaultry-bench-browse: %s\n", message.c_str());
    std::exit(1);
}

// Runs argv in folder with its standard output going to the file out; dies when
// it fails. Returns the wall time from the spawn to the reaping. The child is
// spawned without copying this process's page tables (posix_spawn), so a big
// window does not make the reference slower.
double RunChild(const std::vector<std::string>& argv, const std::string& folder,
                const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        Die("cannot start " + argv[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double ms = Ms(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Die("'" + argv[0] + "' failed in " + folder);
    return ms;
}

// The peak resident set of this process in KiB (VmHWM).
long PeakRssKib() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return 0;
    long kib = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::atol(line + 6);
    }
    std::fclose(f);
    return kib;
}

// A line of /proc/self/status in KiB (RssAnon, RssFile), 0 when missing.
long StatusKib(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return 0;
    const size_t length = std::strlen(field);
    long kib = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            kib = std::atol(line + length + 1);
    }
    std::fclose(f);
    return kib;
}

// The figures a --rss-window child prints: its peak RSS, the time its catalog
// took to open, and its anonymous and file-backed resident memory at the end.
void ReadChildFigures(const std::string& path, long& kib, double& openMs, long* anonKib = nullptr,
                      long* fileKib = nullptr) {
    FILE* f = std::fopen(path.c_str(), "r");
    long anon = 0;
    long file = 0;
    if (f == nullptr || std::fscanf(f, "%ld %lf %ld %ld", &kib, &openMs, &anon, &file) != 4)
        Die("cannot read the figures of " + path);
    std::fclose(f);
    if (anonKib != nullptr)
        *anonKib = anon;
    if (fileKib != nullptr)
        *fileKib = file;
}

long FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        Die("cannot read " + path);
    return long(st.st_size);
}

long CountLines(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        Die("cannot read " + path);
    long lines = 0;
    char buf[1 << 16];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        lines += long(std::count(buf, buf + n, '\n'));
    std::fclose(f);
    return lines;
}

// Writes the file at path unless it is there with that size already: the
// content comes from write(FILE*), into a temporary file renamed into place.
void WriteFixture(const std::string& path, long size, const std::function<void(FILE*)>& write) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && long(st.st_size) == size)
        return;
    const std::string temporary = path + ".part";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr)
        Die("cannot write " + temporary);
    write(f);
    if (std::fclose(f) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0)
        Die("cannot write " + path);
    if (FileSize(path) != size)
        Die(path + " came out with the wrong size");
}

// A chain of kDeepLevels folders "level-N", each holding a file "f", the last
// one holding "deepest-node": a jump to it expands every folder of the chain.
constexpr int kDeepLevels = 20000;
const char kDeepestNode[] = "deepest-node";

std::string DeepCatalog(const std::string& dir) {
    const std::string path = dir + "deep-" + std::to_string(kDeepLevels) + ".txt";
    long size = 0;
    for (int level = 0; level < kDeepLevels; ++level)
        size += level + long(std::strlen("level-")) + long(std::to_string(level).size()) + 2 +
                (level + 1) + 1 + 2;
    size += kDeepLevels + long(std::strlen(kDeepestNode)) + 2;
    WriteFixture(path, size, [](FILE* f) {
        std::string line;
        for (int level = 0; level < kDeepLevels; ++level) {
            line.assign(size_t(level), '\t');
            line += "level-" + std::to_string(level) + "\r\n";
            line.append(size_t(level) + 1, '\t');
            line += "f\r\n";
            std::fwrite(line.data(), 1, line.size(), f);
        }
        line.assign(size_t(kDeepLevels), '\t');
        line += std::string(kDeepestNode) + "\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
    });
    return path;
}

// A hand-made catalog whose third line is one name of kLongLineBytes bytes.
constexpr long kLongLineBytes = 100000000;

std::string LongLineCatalog(const std::string& dir) {
    const std::string path = dir + "long-line.txt";
    const std::string head = "Top\r\n\tshort\r\n\t";
    const std::string tail = "\r\n\tafter\r\nEnd\r\n";
    WriteFixture(path, long(head.size()) + kLongLineBytes + long(tail.size()), [&](FILE* f) {
        std::fwrite(head.data(), 1, head.size(), f);
        const std::string block(1 << 20, 'x');
        for (long left = kLongLineBytes; left > 0; left -= long(block.size()))
            std::fwrite(block.data(), 1, size_t(std::min(left, long(block.size()))), f);
        std::fwrite(tail.data(), 1, tail.size(), f);
    });
    return path;
}

// Presses and releases a key on the widget as a user does, then lets the window
// handle what follows (layout, paint).
void PressKey(QWidget* widget, Qt::Key key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
    QApplication::processEvents();
}

// The window with the catalog folder pointed at folder and the list filled with
// the catalogs whose names start with filter.
void ShowCatalogs(MainWindow& window, const std::string& folder, const std::string& filter) {
    setCatalogFolder(folder);
    window.catalogList()->setFilter(filter);
    window.catalogList()->refill();
    QApplication::processEvents();
}

// Where the last line of the catalog file starts.
uint64_t LastLineOffset(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    const size_t lineEnd = text.find_last_of("\r\n", end == 0 ? 0 : end - 1);
    return lineEnd == std::string::npos ? 0 : uint64_t(lineEnd + 1);
}

// Opens the focused catalog of the list, as a double-click does.
void OpenFocusedCatalog(MainWindow& window) {
    window.viewer()->openCatalog(window.catalogList()->focusedCatalog());
    WaitUntilIdle();
}

// The benchmark's windows keep their settings in a folder of their own, never
// beside the benchmark program.
QString WindowFolder() {
    static QTemporaryDir folder;
    return folder.path();
}

// Child mode: the window, empty or with a catalog loaded and shown; the parent
// reads the peak RSS.
int RssWindow(int argc, char** argv, const char* catalog) {
    QApplication app(argc, argv);
    setProgramFile((WindowFolder() + "/vaultry").toStdString());
    MainWindow window;
    window.show();
    QApplication::processEvents();
    double openMs = 0;
    if (catalog != nullptr) {
        std::string path = catalog;
        const size_t slash = path.rfind('/');
        const std::string folder = path.substr(0, slash + 1);
        ShowCatalogs(window, folder, path.substr(slash + 1, path.size() - slash - 5));
        const auto start = Clock::now();
        OpenFocusedCatalog(window);
        QApplication::processEvents();
        openMs = Ms(Clock::now() - start);
        for (int i = 0; i < 2; ++i)
            QApplication::processEvents();
        if (window.viewer()->tree().count() == 0)
            return 1;
    }
    // The peak of this process alone: a child's rusage would also count the
    // process it was started from.
    std::printf("%ld %.1f %ld %ld\n", PeakRssKib(), openMs, StatusKib("RssAnon"),
                StatusKib("RssFile"));
    return 0;
}

// Child mode: a fresh window left idle, then the catalog opened once after the
// pause and runs times more at once. Memory the process gave back a while ago,
// or never had, costs the kernel (and on a virtual machine its host) far more to
// hand out again than memory given back a moment before: the first open shows
// what the load's fresh memory costs.
int ColdOpen(int argc, char** argv, const std::string& path, int seconds, int runs) {
    QApplication app(argc, argv);
    setProgramFile((WindowFolder() + "/vaultry").toStdString());
    MainWindow window;
    window.show();
    QApplication::processEvents();
    const size_t slash = path.rfind('/');
    ShowCatalogs(window, path.substr(0, slash + 1),
                 path.substr(slash + 1, path.size() - slash - 5));
    if (window.catalogList()->count() != 1)
        return 1;
    ::sleep(unsigned(seconds)); // the pause: the window idles, nothing runs
    std::vector<double> opens;
    for (int run = 0; run <= runs; ++run) {
        if (run > 0) {
            window.viewer()->tree().clear();
            QApplication::processEvents();
        }
        const auto start = Clock::now();
        OpenFocusedCatalog(window);
        QApplication::processEvents(); // the view shows the tree
        opens.push_back(Ms(Clock::now() - start));
        if (window.viewer()->tree().count() == 0)
            return 1;
    }
    const double first = opens.front();
    opens.erase(opens.begin());
    std::printf("%.1f %.1f %d\n", first, Median(opens), window.viewer()->tree().count());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && std::strcmp(argv[1], "--rss-window") == 0)
        return RssWindow(1, argv, argc >= 3 ? argv[2] : nullptr);
    if (argc == 5 && std::strcmp(argv[1], "--cold-open") == 0)
        return ColdOpen(1, argv, argv[2], std::atoi(argv[3]), std::max(1, std::atoi(argv[4])));

    std::string cli;
    int runs = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cli") == 0 && i + 1 < argc)
            cli = argv[++i];
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            Die("usage: vaultry-bench-browse --cli PATH [--runs N]");
    }
    if (cli.empty())
        Die("usage: vaultry-bench-browse --cli PATH [--runs N]");
    // The children run in the fixture folders: every program goes by its full path.
    if (char* full = ::realpath(cli.c_str(), nullptr)) {
        cli = full;
        std::free(full);
    }
    std::string dir = qEnvironmentVariableIsEmpty("VAULTRY_BENCH_DIR")
                          ? std::string("/tmp/vaultry-bench")
                          : qEnvironmentVariable("VAULTRY_BENCH_DIR").toStdString();
    if (dir.back() != '/')
        dir += '/';
    const std::string catalog = dir + "catalog.txt";
    const std::string search = dir + "search/";
    const std::string out = dir + "out/browse-cli.txt";
    std::vector<std::string> disks;
    for (int i = 0; i < 10; ++i)
        disks.push_back("Disk0" + std::to_string(i) + ".txt");
    for (const std::string& disk : disks)
        (void)FileSize(search + disk);
    (void)FileSize(catalog);

    QApplication app(argc, argv);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    setProgramFile((WindowFolder() + "/vaultry").toStdString());
    MainWindow window;
    window.show();
    QApplication::processEvents();

    // --- Search through the find panel, all ten catalogs selected.
    std::vector<std::string> cliSearch{cli, "search", "lib"};
    cliSearch.insert(cliSearch.end(), disks.begin(), disks.end());
    ShowCatalogs(window, search, "Disk0");
    if (window.catalogList()->count() != 10)
        Die("the search folder does not list ten catalogs");
    window.catalogList()->selectAllRows();
    window.findPanel()->firstTermEdit()->setText(QStringLiteral("lib"));
    std::vector<double> windowSearch, cliSearchMs, searchRatios;
    for (int run = -1; run < runs; ++run) { // run -1 warms the page cache
        // Find empties the list of the run before, as every search does.
        QApplication::processEvents();
        const auto start = Clock::now();
        window.findPanel()->searchSelectedCatalogs();
        WaitUntilIdle();
        const double ms = Ms(Clock::now() - start);
        const double ref = RunChild(cliSearch, search, out);
        if (run >= 0) {
            windowSearch.push_back(ms);
            cliSearchMs.push_back(ref);
            searchRatios.push_back(ms / ref);
        }
    }
    const long cliLines = CountLines(out);
    ResultListView* results = window.findPanel()->resultList();
    if (results->count() != cliLines)
        Die("the window found " + std::to_string(results->count()) + " lines, vaultry-cli " +
            std::to_string(cliLines));
    results->clear();

    // --- Opening the million-line catalog.
    ShowCatalogs(window, dir, "catalog");
    if (window.catalogList()->count() != 1)
        Die("the fixture folder does not list catalog.txt");
    const std::vector<std::string> cliLoad{cli, "load", catalog};
    std::vector<double> windowLoad, cliLoadMs, loadRatios;
    for (int run = -1; run < runs; ++run) {
        window.viewer()->tree().clear();
        QApplication::processEvents();
        const auto start = Clock::now();
        OpenFocusedCatalog(window);
        QApplication::processEvents(); // the view shows the tree
        const double ms = Ms(Clock::now() - start);
        const double ref = RunChild(cliLoad, dir, out);
        if (run >= 0) {
            windowLoad.push_back(ms);
            cliLoadMs.push_back(ref);
            loadRatios.push_back(ms / ref);
        }
    }
    const CatalogTree& tree = window.viewer()->tree();
    const std::string shown = window.statusPanels()->panelText(StatusPanel::Count).toStdString();
    if (shown != std::to_string(tree.count()) + " files and folders" ||
        tree.count() != CountLines(catalog))
        Die("the load shows '" + shown + "'");

    // --- The jump's walk to the last node: its name's result line, selected as the
    // last of its catalog's lines with that name.
    const int32_t catalogNodes = tree.count();
    const NodeId last = tree.nodeAtIndex(tree.count() - 1);
    const std::string name(tree.text(last));
    const NameMatcher matcher(name);
    int occurrences = 0;
    for (NodeId node = tree.firstNode(); node != kNoNode; node = tree.next(node))
        occurrences += matcher.matches(tree.text(node)) ? 1 : 0;
    // Lines of the catalog as a search lists them (their places in the file do
    // not matter to the walk).
    results->resultModel()->beginCatalogFile("catalog", catalog, FileStamp{});
    for (int i = 0; i < occurrences; ++i)
        results->resultModel()->addLine("catalog", name);
    results->resultModel()->showAdded();
    std::vector<double> walks;
    for (int run = -1; run < runs; ++run) {
        window.viewer()->view()->clearSelection();
        QApplication::processEvents();
        const auto start = Clock::now();
        const bool found = window.resultJump()->selectResultNode(name, "catalog", occurrences - 1);
        const double ms = Ms(Clock::now() - start);
        if (!found ||
            window.viewer()->model()->nodeOf(window.viewer()->view()->currentIndex()) != last)
            Die("the walk did not select the last node");
        if (run >= 0)
            walks.push_back(ms);
    }

    // --- The jump to the last node by its line, as a search result of the catalog
    // file as loaded: the lines before it counted in the file from the nearest
    // line the load marked, the node selected.
    FileStamp stamp;
    (void)openCatalogFile(catalog, &stamp);
    results->clear();
    results->resultModel()->beginCatalogFile("catalog", catalog, stamp);
    results->resultModel()->addLine("catalog", name, LastLineOffset(catalog));
    results->resultModel()->showAdded();
    results->selectRow(0);
    std::vector<double> lineJumps;
    for (int run = -1; run < runs; ++run) {
        window.viewer()->view()->clearSelection();
        QApplication::processEvents();
        const auto start = Clock::now();
        runGuarded([&] { window.resultJump()->jumpToSelectedResult(); });
        WaitUntilIdle();
        const double ms = Ms(Clock::now() - start);
        if (window.viewer()->model()->nodeOf(window.viewer()->view()->currentIndex()) != last)
            Die("the jump by the line did not select the last node");
        if (run >= 0)
            lineJumps.push_back(ms);
    }

    // --- Expanding and collapsing: Asterisk on the first top-level folder, then
    // Minus on it; then everything expanded and collapsed again. Each run starts
    // from a collapsed tree.
    QTreeView* view = window.viewer()->view();
    const CatalogTreeModel* model = window.viewer()->model();
    const QModelIndex firstFolder = model->index(0, 0);
    int32_t below = 0; // the nodes below the first top-level folder (pre-order)
    for (NodeId node = tree.next(model->nodeOf(firstFolder));
         node != kNoNode && tree.level(node) > 0; node = tree.next(node))
        ++below;
    const int expandRuns = std::max(1, std::min(runs, 3));
    std::vector<double> subtreeRatios, subtreeMs, allRatios, allMs;
    for (int run = 0; run < expandRuns; ++run) {
        view->collapseAll();
        view->setCurrentIndex(firstFolder);
        QApplication::processEvents();
        auto start = Clock::now();
        PressKey(view, Qt::Key_Asterisk, QStringLiteral("*"));
        const bool expanded = view->isExpanded(model->index(0, 0, firstFolder)) ||
                              !model->hasChildren(model->index(0, 0, firstFolder));
        PressKey(view, Qt::Key_Minus, QStringLiteral("-"));
        double ms = Ms(Clock::now() - start);
        if (!expanded || view->isExpanded(firstFolder))
            Die("Asterisk and Minus did not expand and collapse the first folder");
        subtreeMs.push_back(ms);
        subtreeRatios.push_back(ms / Median(windowLoad));

        view->collapseAll();
        QApplication::processEvents();
        start = Clock::now();
        view->expandAll();
        QApplication::processEvents();
        view->collapseAll();
        QApplication::processEvents();
        ms = Ms(Clock::now() - start);
        allMs.push_back(ms);
        allRatios.push_back(ms / Median(windowLoad));
    }

    // --- The jump to the node at the end of a chain of 20,000 folders, against
    // opening that catalog.
    const std::string deep = DeepCatalog(dir);
    const std::string deepName = "deep-" + std::to_string(kDeepLevels);
    ShowCatalogs(window, dir, deepName);
    results->clear();
    results->resultModel()->beginCatalogFile(deepName, deep, FileStamp{});
    results->resultModel()->addLine(deepName, kDeepestNode);
    results->resultModel()->showAdded();
    std::vector<double> deepOpenMs, deepJumpMs, deepRatios;
    for (int run = 0; run < expandRuns; ++run) {
        window.viewer()->tree().clear();
        QApplication::processEvents();
        auto start = Clock::now();
        OpenFocusedCatalog(window);
        QApplication::processEvents();
        const double openMs = Ms(Clock::now() - start);
        start = Clock::now();
        const bool found = window.resultJump()->selectResultNode(kDeepestNode, deepName, 0);
        QApplication::processEvents();
        const double jumpMs = Ms(Clock::now() - start);
        const NodeId selected = model->nodeOf(view->currentIndex());
        if (!found || selected == kNoNode || tree.level(selected) != uint32_t(kDeepLevels))
            Die("the jump did not select the deepest node");
        deepOpenMs.push_back(openMs);
        deepJumpMs.push_back(jumpMs);
        deepRatios.push_back(jumpMs / openMs);
    }

    // --- A hand-made catalog with a 100 MB line: opening it and clicking that
    // node, against vaultry-cli load of the same file.
    const std::string longLine = LongLineCatalog(dir);
    ShowCatalogs(window, dir, "long-line");
    const std::vector<std::string> cliLongLoad{cli, "load", longLine};
    std::vector<double> longOpenMs, longCliMs, longClickMs;
    for (int run = 0; run < expandRuns; ++run) {
        window.viewer()->tree().clear();
        QApplication::processEvents();
        auto start = Clock::now();
        OpenFocusedCatalog(window);
        QApplication::processEvents();
        longOpenMs.push_back(Ms(Clock::now() - start));
        longCliMs.push_back(RunChild(cliLongLoad, dir, out));
        const QModelIndex top = model->index(0, 0);
        view->expand(top);
        const QModelIndex longNode = model->index(1, 0, top);
        // Near the left end of the name: the cell is far wider than the window.
        const QRect cell = view->visualRect(longNode);
        const QPoint at(cell.left() + 8, cell.center().y());
        start = Clock::now();
        QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &release);
        QApplication::processEvents();
        longClickMs.push_back(Ms(Clock::now() - start));
        if (view->currentIndex() != longNode ||
            window.statusPanels()->panelText(StatusPanel::NodePath).size() >=
                2 * int(kShownNameBytes))
            Die("the click did not select the long node or showed its whole name");
    }
    window.close();

    // --- Peak memory: the window with the catalog shown, less the empty window.
    RunChild({self, "--rss-window"}, dir, out);
    long emptyKib = 0;
    long emptyAnonKib = 0;
    long emptyFileKib = 0;
    double unused = 0;
    ReadChildFigures(out, emptyKib, unused, &emptyAnonKib, &emptyFileKib);
    RunChild({self, "--rss-window", catalog}, dir, out);
    long loadedKib = 0;
    long loadedAnonKib = 0;
    long loadedFileKib = 0;
    double firstOpenMs = 0; // the first open in a fresh process: its memory is new
    ReadChildFigures(out, loadedKib, firstOpenMs, &loadedAnonKib, &loadedFileKib);
    const double fileMb = double(FileSize(catalog)) / 1e6;
    const double extraMb = double(loadedKib - emptyKib) * 1024 / 1e6;

    // --- The first open of the 10M-line catalog in a fresh window after 15 s
    // idle, against the opens right after it in the same window; twice, the
    // median of the two ratios.
    const std::string bigCatalog = dir + "big/Big00.txt";
    std::vector<double> coldFirst, coldWarm, coldRatios;
    long bigNodes = 0;
    for (int run = 0; run < 2; ++run) {
        RunChild({self, "--cold-open", bigCatalog, "15", "3"}, dir, out);
        FILE* f = std::fopen(out.c_str(), "r");
        double first = 0, warm = 0;
        if (f == nullptr || std::fscanf(f, "%lf %lf %ld", &first, &warm, &bigNodes) != 3)
            Die("cannot read the figures of the first open after a pause");
        std::fclose(f);
        coldFirst.push_back(first);
        coldWarm.push_back(warm);
        coldRatios.push_back(first / warm);
    }

    const double searchWindow = Median(windowSearch);
    const double loadWindow = Median(windowLoad);
    const auto met = [](double value, double target) {
        return value <= target ? "met" : "NOT MET";
    };
    const double searchRatio = Median(searchRatios);
    std::printf("window_search_lib_10_catalogs: %.2fx  (target <= 1.3x, %s; %.0f ms in the window, "
                "%.0f ms vaultry-cli search, %d lines)\n",
                searchRatio, met(searchRatio, 1.3), searchWindow, Median(cliSearchMs),
                int(cliLines));
    const double loadRatio = Median(loadRatios);
    std::printf("window_open_1M_catalog: %.2fx  (target <= 1.5x, %s; %.0f ms in the window, %.0f "
                "ms vaultry-cli load, %d nodes; the first open in a fresh window %.0f ms)\n",
                loadRatio, met(loadRatio, 1.5), loadWindow, Median(cliLoadMs), int(catalogNodes),
                firstOpenMs);
    const double walkRatio = Median(walks) / loadWindow;
    std::printf(
        "jump_walk_to_last_node: %.3fx  (target <= 0.05x, %s; %.2f ms walk / %.0f ms window "
        "load)\n",
        walkRatio, met(walkRatio, 0.05), Median(walks), loadWindow);
    const double lineJumpRatio = Median(lineJumps) / loadWindow;
    std::printf(
        "jump_by_line_to_last_node: %.3fx  (target <= 0.05x, %s; %.2f ms jump / %.0f ms "
        "window load; the lines before the result's counted from the load's nearest mark)\n",
        lineJumpRatio, met(lineJumpRatio, 0.05), Median(lineJumps), loadWindow);
    const double subtreeRatio = Median(subtreeRatios);
    std::printf("expand_collapse_163k_folder: %.2fx  (target <= 3x, %s; Asterisk then Minus on the "
                "first top-level folder, %d nodes below it, %.0f ms / %.0f ms window load)\n",
                subtreeRatio, met(subtreeRatio, 3), int(below), Median(subtreeMs), loadWindow);
    const double allRatio = Median(allRatios);
    std::printf("expand_collapse_all_1M: %.2fx  (target <= 10x, %s; expand all, then collapse all, "
                "%.0f ms / %.0f ms window load)\n",
                allRatio, met(allRatio, 10), Median(allMs), loadWindow);
    const double deepRatio = Median(deepRatios);
    std::printf("jump_to_node_%d_deep: %.2fx  (target <= 3x, %s; %.0f ms jump / %.0f ms opening "
                "that catalog)\n",
                kDeepLevels, deepRatio, met(deepRatio, 3), Median(deepJumpMs), Median(deepOpenMs));
    const double longRatio = Median(longOpenMs) / Median(longCliMs);
    std::printf("window_open_100MB_line: %.2fx  (no freeze; %.0f ms in the window, %.0f ms "
                "vaultry-cli load; a click on that node %.0f ms)\n",
                longRatio, Median(longOpenMs), Median(longCliMs), Median(longClickMs));
    const double rssRatio = extraMb / fileMb;
    std::printf("window_peak_rss_catalog_shown: %.2fx  (target <= 1.2x, %s; %.1f MB above the "
                "empty window's %.1f MB, file %.1f MB)\n",
                rssRatio, met(rssRatio, 1.2), extraMb, double(emptyKib) * 1024 / 1e6, fileMb);
    // The peak counts the catalog's pages while the window reads them, mapped from
    // the page cache (RssFile); after the load the window lets them go, and only
    // the pages a shown row's name lies on come back.
    std::printf("window_rss_catalog_shown_after_load: RssAnon %.1f MB, RssFile %.1f MB above the "
                "empty window's (%.1f MB, %.1f MB)\n",
                double(loadedAnonKib - emptyAnonKib) * 1024 / 1e6,
                double(loadedFileKib - emptyFileKib) * 1024 / 1e6,
                double(emptyAnonKib) * 1024 / 1e6, double(emptyFileKib) * 1024 / 1e6);
    const double coldRatio = Median(coldRatios);
    std::printf("window_first_open_10M_after_idle: %.2fx  (target <= 1.5x, %s; the first open of "
                "big/Big00.txt, %ld nodes, in a fresh window after 15 s idle %.0f ms, the opens "
                "right after it %.0f ms; medians of 2 windows)\n",
                coldRatio, met(coldRatio, 1.5), bigNodes, Median(coldFirst), Median(coldWarm));
    return 0;
}
