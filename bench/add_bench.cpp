// Add through the main window against vaultry-cli scan: the fixture tree of
// about a million entries becomes a catalog once by the Add command (the busy
// protocol with its polls, the tree view attached, the sort, the write, the
// refill of the catalog list) and once by `vaultry-cli scan`.
//
// Usage: vaultry-bench-add [VAULTRY_CLI]
// The tree is $VAULTRY_BENCH_DIR/tree (default /tmp/vaultry-bench/tree, made by
// bench/run). vaultry-cli is the argument, else the one beside this program.
// Runs alternate, after one untimed run of each; the figure is the median of the
// ratios of each pair, so that a slow moment of a shared machine weighs on both
// sides of one ratio. VAULTRY_BENCH_RUNS sets the number of pairs (default 5).
// Prints three lines, "name: value  (target ...)": the time of the Add against the
// CLI's scan, the longest time the window's events waited during an Add, and the
// same during an Update of the catalog just written (which also reads the old
// catalog, compares it with the new tree and keeps it in the trash). With
// no Qt platform chosen it uses the offscreen one.
#include "core/catalog/CatalogFolder.h"
#include "core/scan/DriveList.h"
#include "core/settings/ProgramFolders.h"
#include "gui/app/MainWindow.h"
#include "gui/common/StatusBar.h"
#include "gui/scan/AddCatalogDialog.h"
#include "gui/scan/ScanCommands.h"
#include "gui/scan/UpdateCatalogDialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "bench/BenchWindow.h"

using namespace vaultry;

namespace {

using namespace vaultry::bench;

// A failure of the benchmark; main reports it, after the temporary folder is gone.
[[noreturn]] void Fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// What one Add took: the time from OK to the end of the command, and the longest
// time the window's events waited meanwhile.
struct AddTimes {
    double ms = 0;
    double longestGapMs = 0;
};

// One Add of the only listed drive under the name: the dialog is accepted as
// soon as it is up, and the clock runs from OK to the end of the command. A timer
// of 1 ms probes the event loop meanwhile: the longest time between two of its
// ticks (or from OK to the first, or from the last to the end) is the longest the
// window left its events waiting.
AddTimes ScanThroughWindow(DriveChoiceDialog* dialog, QAction* command, const QString& name) {
    Clock::time_point start{};
    Clock::time_point lastTick{};
    double longestGap = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (start == Clock::time_point{})
            return;
        const Clock::time_point now = Clock::now();
        longestGap = std::max(longestGap, Ms(now - lastTick));
        lastTick = now;
    });
    probe.start();
    auto* timer = new QTimer(dialog);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, dialog, [&] {
        if (QApplication::activeModalWidget() != dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        if (!name.isEmpty())
            dialog->nameEdit()->setText(name);
        start = Clock::now();
        lastTick = start;
        dialog->okButton()->click();
    });
    timer->start();
    command->trigger();
    WaitUntilIdle();
    const Clock::time_point end = Clock::now();
    if (start == Clock::time_point{})
        Fail("the dialog never came up");
    return {Ms(end - start), std::max(longestGap, Ms(end - lastTick))};
}

double CliScan(const QString& cli, const QString& tree, const QString& out) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    const auto start = Clock::now();
    process.start(cli, {QStringLiteral("scan"), tree, out});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        Fail(QStringLiteral("%1 scan failed").arg(cli));
    return Ms(Clock::now() - start);
}

int Run(int argc, char* argv[]) {

    const QString benchDir = qEnvironmentVariableIsEmpty("VAULTRY_BENCH_DIR")
                                 ? QStringLiteral("/tmp/vaultry-bench")
                                 : qEnvironmentVariable("VAULTRY_BENCH_DIR");
    const QString tree = QDir(benchDir).absoluteFilePath(QStringLiteral("tree"));
    if (!QFileInfo(tree).isDir())
        Fail(QStringLiteral("no fixture tree at %1 (bench/run makes it)").arg(tree));
    const QString cli = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                 : QCoreApplication::applicationDirPath() + "/vaultry-cli";
    if (!QFileInfo(cli).isExecutable())
        Fail(QStringLiteral("no vaultry-cli at %1").arg(cli));
    const int runs = std::max(1, qEnvironmentVariableIntValue("VAULTRY_BENCH_RUNS") > 0
                                     ? qEnvironmentVariableIntValue("VAULTRY_BENCH_RUNS")
                                     : 5);

    // The catalogs go beside the fixtures, on the file system the CLI writes to.
    QTemporaryDir out(QDir(benchDir).absoluteFilePath(QStringLiteral("add-bench-XXXXXX")));
    if (!out.isValid())
        Fail(QStringLiteral("cannot create a folder in %1").arg(benchDir));
    const QString cliCatalog = out.filePath(QStringLiteral("cli.txt"));

    // The window keeps its settings and catalogs in the temporary folder.
    setProgramFile(QDir(out.path()).absoluteFilePath(QStringLiteral("vaultry")).toStdString());
    MainWindow window;
    window.createDialogs();
    window.scanCommands()->setVolumeSource(std::make_shared<FolderVolumeSource>(
        std::vector<FolderVolume>{{tree.toStdString(), "Bench"}}));
    window.show();
    QApplication::processEvents();
    const QString windowCatalog = QString::fromStdString(catalogPath("Bench"));

    std::vector<double> windowMs, cliMs, ratios, gaps;
    for (int run = -1; run < runs; ++run) {
        QFile::remove(windowCatalog);
        const AddTimes add =
            ScanThroughWindow(window.addDialog(), window.commands().add, QStringLiteral("Bench"));
        const double w = add.ms;
        if (!QFileInfo::exists(windowCatalog))
            Fail(QStringLiteral("the Add wrote no catalog (status: %1)")
                     .arg(window.statusPanels()->panelText(StatusPanel::Count)));
        QApplication::processEvents();
        const double c = CliScan(cli, tree, cliCatalog);
        if (run < 0)
            continue; // the untimed warm-up pair
        windowMs.push_back(w);
        cliMs.push_back(c);
        ratios.push_back(w / c);
        gaps.push_back(add.longestGapMs);
    }

    // Updates of the catalog just written: besides the scan, the old catalog is
    // read and compared with the new tree, and kept in the trash (the bench's own).
    qputenv("XDG_DATA_HOME", out.filePath(QStringLiteral("data")).toLocal8Bit());
    std::vector<double> updateGaps;
    for (int run = 0; run < runs; ++run) {
        const AddTimes update =
            ScanThroughWindow(window.updateDialog(), window.commands().update, QString());
        updateGaps.push_back(update.longestGapMs);
        QApplication::processEvents();
    }

    // Both made the same catalog.
    QFile a(windowCatalog);
    QFile b(cliCatalog);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
        Fail(QStringLiteral("the window's catalog and the CLI's catalog differ"));

    std::printf("add_through_window_vs_cli_scan: %.2fx  (target <= 1.25x; %.0f ms window, %.0f "
                "ms cli)\n",
                Median(ratios), Median(windowMs), Median(cliMs));
    std::printf("add_longest_event_gap: %.0f ms  (target <= 60 ms, %s; the event slice is 20 ms; "
                "median of %zu Adds, worst %.0f ms; probed by a 1 ms timer from OK to the end, "
                "the count pass, tree pass, write and list refill included)\n",
                Median(gaps), Median(gaps) <= 60 ? "met" : "NOT MET", gaps.size(),
                *std::max_element(gaps.begin(), gaps.end()));
    std::printf("update_longest_event_gap: %.0f ms  (target <= 60 ms, %s; median of %zu Updates "
                "of the catalog just written, worst %.0f ms; the old catalog read and compared "
                "and kept in the trash besides)\n",
                Median(updateGaps), Median(updateGaps) <= 60 ? "met" : "NOT MET", updateGaps.size(),
                *std::max_element(updateGaps.begin(), updateGaps.end()));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vaultry-bench-add: %s\n", e.what());
        return 1;
    }
}
