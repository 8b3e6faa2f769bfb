// Long work as the window runs it, through a catalog load: the window serves its
// events while the work runs, Esc is sampled on the time slice (a press and a
// release between two samples are not seen), the progress bar moves at the
// slices only, commands that would change the tree or the lists wait, and closing
// the window stops the work first. The load is held at a node (a gate) while the
// test acts, so nothing here depends on the machine's speed.
#include "core/settings/Messages.h"
#include "gui/app/MainWindow.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/LongWork.h"
#include "gui/common/StatusBar.h"

#include "MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <string>

using namespace vaultry;
using vaultry::test::MainWindowFixture;
using vaultry::test::waitForTicks;
using vaultry::test::waitUntilIdle;
using vaultry::test::WorkGate;

namespace {

// A catalog of that many top-level entries.
QByteArray flatCatalog(int lines) {
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += "entry " + QByteArray::number(i) + "\r\n";
    return bytes;
}

void sendKey(QWidget* target, QEvent::Type type) {
    QKeyEvent key(type, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &key);
}

// A window over the catalogs a, b, c and Big, with Big's load to be held at node
// holdAt.
struct Fixture : MainWindowFixture {
    explicit Fixture(int64_t holdAt, int bigLines = 200'000) : gate(holdAt) {
        for (const char* name : {"a", "b", "c"})
            writeFile(QString("Catalogs/%1.txt").arg(name), "x\r\n");
        writeFile("Catalogs/Big.txt", flatCatalog(bigLines));
        MainWindow& w = newWindow(kActive);
        w.catalogList()->refill();
        w.viewer()->setLoadHook(
            [this](int64_t node, const StepControl& control) { gate.at(node, control); });
    }
    ~Fixture() { window().viewer()->setLoadHook({}); }

    void openBig() {
        CatalogListWidget* list = window().catalogList();
        list->clearSelection();
        list->selectRow(list->rowOfCatalog("Big"));
        runCommand([this] { window().viewer()->openCatalog("Big"); });
    }

    WorkGate gate;
};

} // namespace

class LongWorkWindowTest : public QObject {
    Q_OBJECT

private slots:
    // A press and a release that both come between two samples are not seen: the
    // load goes on to its end.
    void shortPressIsNotSeen() {
        Fixture f(1000);
        MainWindow& w = f.window();
        f.openBig();
        QTRY_VERIFY(f.gate.reached());
        // Both events reach the window before the next slice samples the key.
        sendKey(&w, QEvent::KeyPress);
        sendKey(&w, QEvent::KeyRelease);
        f.gate.release();
        waitUntilIdle();
        QCOMPARE(w.viewer()->tree().count(), 200'000);
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Big"));
    }

    // A key held over a sample stops the load: the nodes before the one that saw
    // the stop stay.
    void heldKeyStops() {
        Fixture f(1000);
        MainWindow& w = f.window();
        f.openBig();
        QTRY_VERIFY(f.gate.reached());
        sendKey(&w, QEvent::KeyPress);
        waitUntilIdle();
        sendKey(&w, QEvent::KeyRelease);
        QCOMPARE(w.viewer()->tree().count(), 1000);
        QCOMPARE(w.viewer()->currentCatalog(), std::string());
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::Count), QString());
        QCOMPARE(w.statusPanels()->progressBar()->value(), 0);
    }

    // The bar moves at the slices, not once per node, and ends at 0 with the
    // count shown.
    void progressMovesAtTheSlicesOnly() {
        Fixture f(-1, 500'000);
        MainWindow& w = f.window();
        int barChanges = 0;
        connect(w.statusPanels()->progressBar(), &QProgressBar::valueChanged,
                [&] { ++barChanges; });
        const uint64_t ticksBefore = tickCount();
        f.openBig();
        waitUntilIdle();
        const auto ticks = static_cast<int>(tickCount() - ticksBefore);
        QVERIFY2(barChanges <= ticks + 2,
                 qPrintable(QString("%1 changes in %2 ticks").arg(barChanges).arg(ticks)));
        QCOMPARE(w.statusPanels()->progressBar()->value(), 0);
        QCOMPARE(w.statusPanels()->progressBar()->maximum(), 500'000);
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::Count),
                 QString("500000 ") + kMsgFilesAndFolders);
    }

    // A command issued while work runs does not run; after the work it does. The
    // window's events are served meanwhile.
    void commandsWaitWhileWorkRuns() {
        Fixture f(1000);
        MainWindow& w = f.window();
        CatalogListWidget* list = w.catalogList();
        QAction* sort = w.commands().sort;
        f.openBig();
        QTRY_VERIFY(f.gate.reached());
        QVERIFY(isBusy());
        bool served = false;
        QTimer::singleShot(0, &w, [&] { served = true; });
        QTRY_VERIFY(served);
        sort->trigger();
        w.commands().selectAll->trigger();
        QVERIFY(sort->isChecked());
        QCOMPARE(list->selectedItems().size(), 1);
        f.gate.release();
        waitUntilIdle();

        sort->trigger();
        QVERIFY(!sort->isChecked());
        QCOMPARE(list->item(0)->text(), QString("c"));
    }

    // Closing the window during work stops the work; the window closes once the
    // work has ended, and saves its settings then.
    void closeStopsTheWorkFirst() {
        Fixture f(1000);
        MainWindow& w = f.window();
        QFile::remove(f.path("Settings.ini"));
        f.openBig();
        QTRY_VERIFY(f.gate.reached());
        w.commands().exit->trigger();
        QVERIFY(w.isVisible());
        QTRY_VERIFY(!w.isVisible());
        QVERIFY(!isBusy());
        QCOMPARE(w.viewer()->tree().count(), 1000);
        QVERIFY(QFile::exists(f.path("Settings.ini")));
        QVERIFY(!stopRequestPending());
    }
};

QTEST_MAIN(LongWorkWindowTest)
#include "LongWorkWindowTest.moc"
