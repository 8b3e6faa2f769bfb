// The busy protocol: Esc held during a long operation aborts it through the
// viewer's node-added hook; polls handle events on a time slice; commands wait
// while an operation polls; closing the window stops the operation first.
#include "gui/common/BusyProtocol.h"
#include "core/Errors.h"
#include "core/catalog/CatalogTree.h"
#include "core/settings/Messages.h"
#include "gui/app/MainWindow.h"
#include "gui/browse/CatalogTreeModel.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/common/StatusBar.h"

#include "MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <string>
#include <vector>

using namespace vaultry;
using vaultry::test::MainWindowFixture;

namespace {

void postKey(QWidget* target, QEvent::Type type) {
    QCoreApplication::postEvent(target, new QKeyEvent(type, Qt::Key_Escape, Qt::NoModifier));
}

struct Run {
    bool aborted = false;
    int added = 0; // loop iterations that returned from addChild
    // The progress position after each node the hook let pass.
    std::vector<int> positions;
};

// A long synthetic operation as a tree pass runs it: nodes added one by one in
// an update bracket, each polled through the viewer's addition hook. Calls
// atStep(i) before adding node i.
template <typename Fn> Run addNodes(MainWindow& w, int count, Fn atStep) {
    Run run;
    CatalogTree& tree = w.viewer()->tree();
    w.viewer()->resetNodeCount();
    w.statusPanels()->setProgressMaximum(count);
    runGuarded([&] {
        try {
            CatalogTree::UpdateGuard bracket(tree);
            tree.clear();
            NodeId folder = kNoNode;
            for (int i = 0; i < count; ++i) {
                atStep(i);
                const NodeId node =
                    tree.addChild(i % 1000 == 0 ? kNoNode : folder, "node " + std::to_string(i));
                if (i % 1000 == 0)
                    folder = node;
                ++run.added;
                run.positions.push_back(w.statusPanels()->progressPosition());
            }
        } catch (const OperationAborted&) {
            run.aborted = true;
            throw;
        }
    });
    return run;
}

// The viewer's count of the nodes its hook has seen since the count was last
// reset: the hook moves the progress position to it as the next node comes, so a
// node added outside any operation shows it. The node stays in the tree.
int nodeCountShownByTheNextNode(MainWindow& w) {
    w.viewer()->tree().addChild(kNoNode, "next");
    return w.statusPanels()->progressPosition();
}

} // namespace

class BusyProtocolTest : public QObject {
    Q_OBJECT

private slots:
    // Esc held during a tree pass: progress 0, the count panel empty, default cursor,
    // the load flag clear, no message; the nodes before the one that saw Esc stay.
    void escapeAbortsTheOperation() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow(MainWindowFixture::kActive);
        StatusBar* status = w.statusPanels();
        status->setPanelText(StatusPanel::Count, kMsgPressEsc);
        setHourglass(true);

        const Run run = addNodes(w, 2'000'000, [&](int i) {
            if (i == 5000)
                postKey(&w, QEvent::KeyPress);
            // However fast the machine, the operation runs until the press came.
            if (i == 5001) {
                while (!escapePressedNow()) {
                }
            }
        });
        postKey(&w, QEvent::KeyRelease);
        QCoreApplication::processEvents();

        QVERIFY(run.aborted);
        QVERIFY(run.added >= 5000);
        QVERIFY(run.added < 2'000'000);
        // The node whose addition saw Esc was taken out again.
        QCOMPARE(w.viewer()->tree().count(), run.added);
        QCOMPARE(status->progressPosition(), 0);
        QCOMPARE(status->progressBar()->value(), 0);
        QCOMPARE(status->panelText(StatusPanel::Count), QString());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(w.viewer()->isLoading(), false);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // The bracket closed as the abort unwound: the view shows what stayed.
        QVERIFY(!w.viewer()->model()->isSuspended());
        QCOMPARE(w.viewer()->view()->model()->rowCount(), (run.added + 999) / 1000);
        const QModelIndex last = w.viewer()->model()->indexOf(static_cast<NodeId>(run.added - 1));
        QCOMPARE(last.data().toString(), QString("node %1").arg(run.added - 1));
        // The node that saw Esc was counted before it was taken out.
        QCOMPARE(nodeCountShownByTheNextNode(w), run.added + 1);
    }

    // A press and a release that both fall between two polls are not seen; the
    // positions shown follow the viewer's node count (node n shows n - 1).
    void shortPressIsNotSeen() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow(MainWindowFixture::kActive);
        const Run run = addNodes(w, 200'000, [&](int i) {
            if (i == 1000) {
                postKey(&w, QEvent::KeyPress);
                postKey(&w, QEvent::KeyRelease);
            }
        });
        QVERIFY(!run.aborted);
        QCOMPARE(w.viewer()->tree().count(), 200'000);
        QCOMPARE(run.positions.front(), 0);
        QCOMPARE(run.positions.back(), 199'999);
        QCOMPARE(nodeCountShownByTheNextNode(w), 200'000);
    }

    // Polls handle events at most every ~20 ms, and the progress bar is set at
    // those passes only, not once per node.
    void pollsAreTimeSliced() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow(MainWindowFixture::kActive);
        int barChanges = 0;
        connect(w.statusPanels()->progressBar(), &QProgressBar::valueChanged,
                [&] { ++barChanges; });
        const uint64_t passesBefore = eventPassCount();
        QElapsedTimer timer;
        timer.start();
        const Run run = addNodes(w, 500'000, [](int) {});
        const qint64 elapsed = timer.elapsed();
        const auto passes = static_cast<qint64>(eventPassCount() - passesBefore);
        QVERIFY(!run.aborted);
        QVERIFY2(passes <= elapsed / 20 + 2,
                 qPrintable(QString("%1 passes in %2 ms").arg(passes).arg(elapsed)));
        QVERIFY(barChanges <= passes + 1);
        QCOMPARE(w.statusPanels()->progressPosition(), 499'999);
    }

    // Polls that come seldom (a count pass on a slow medium, a folder every 25 ms)
    // read the clock every time: each one after a full slice serves the events,
    // while the per-node poll, which reads the clock at every 32nd call only,
    // would leave them waiting for 32 such steps.
    void seldomPollsServeEventsEverySlice() {
        MainWindowFixture f;
        f.newWindow(MainWindowFixture::kActive);
        for (const bool everyCall : {true, false}) {
            QTest::qWait(25);
            detail::pollCalls = 1; // the next per-node poll does not read the clock
            const uint64_t before = eventPassCount();
            for (int step = 0; step < 8; ++step) {
                QThread::msleep(25); // a folder of a slow medium
                (void)(everyCall ? escapePressedNow() : escapePressed());
            }
            QCOMPARE(eventPassCount() - before, everyCall ? uint64_t(8) : uint64_t(0));
        }
    }

    // A command issued while an operation polls does not run; after the operation
    // it does.
    void commandsWaitWhileAnOperationPolls() {
        MainWindowFixture f;
        for (const char* name : {"a", "b", "c"})
            f.writeFile(QString("Catalogs/%1.txt").arg(name));
        MainWindow& w = f.newWindow(MainWindowFixture::kActive);
        CatalogListWidget* list = w.catalogList();
        QAction* sort = w.commands().sort;
        list->refill();
        list->setFocus();

        bool sawBusy = false;
        bool ran = false;
        const Run run = addNodes(w, 3000, [&](int i) {
            if (i == 1000) {
                QTimer::singleShot(0, &w, [&] {
                    sawBusy = isBusy();
                    sort->trigger();
                    w.commands().selectAll->trigger();
                    ran = true;
                });
            }
            // The operation waits for the commands to have come, however fast
            // the machine adds nodes: it polls as a slow step would.
            if (i == 1001) {
                while (!ran)
                    (void)escapePressedNow();
            }
        });
        QVERIFY(!run.aborted);
        QVERIFY(sawBusy);
        QVERIFY(sort->isChecked());
        QCOMPARE(list->item(0)->text(), QString("a"));
        QCOMPARE(list->selectedItems().size(), 1);

        QVERIFY(!isBusy());
        sort->trigger();
        QVERIFY(!sort->isChecked());
        QCOMPARE(list->item(0)->text(), QString("c"));
    }

    // Closing the window during an operation aborts it; the window closes once the
    // operation has unwound.
    void closeDuringAnOperation() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow(MainWindowFixture::kActive);
        bool visibleAtAbort = false;
        bool closed = false;
        const Run run = addNodes(w, 2'000'000, [&](int i) {
            if (i == 1000) {
                QTimer::singleShot(0, &w, [&] {
                    w.commands().exit->trigger();
                    closed = true;
                });
            }
            if (i == 1001) {
                while (!closed)
                    (void)escapePressedNow();
            }
        });
        visibleAtAbort = w.isVisible();
        QVERIFY(run.aborted);
        QVERIFY(run.added < 2'000'000);
        QVERIFY(visibleAtAbort);
        QTRY_VERIFY(!w.isVisible());
        QVERIFY(!abortRequested());
    }
};

QTEST_MAIN(BusyProtocolTest)
#include "BusyProtocolTest.moc"
