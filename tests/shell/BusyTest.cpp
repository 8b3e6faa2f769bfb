// The busy protocol: Esc held during a long operation aborts it through
// TreeView1Addition; polls handle events on a time slice; commands wait while
// an operation polls; closing the window stops the operation first.
#include "app/Busy.h"
#include "app/Applic.h"
#include "app/Errors.h"
#include "app/Global.h"
#include "browse/CatalogTreeModel.h"
#include "catalog/CatalogList.h"

#include "MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <string>

using namespace vaultry;
using vaultry::test::MainWindowFixture;

namespace {

void PostKey(QWidget* target, QEvent::Type type) {
    QCoreApplication::postEvent(target, new QKeyEvent(type, Qt::Key_Escape, Qt::NoModifier));
}

struct Run {
    bool aborted = false;
    int added = 0; // loop iterations that returned from AddChild
};

// A long synthetic operation as a tree pass runs it: nodes added one by one in
// an update bracket, each polled through the addition hook. Calls atStep(i)
// before adding node i.
template <typename Fn> Run AddNodes(TApp_Vaultry& w, int count, Fn atStep) {
    Run run;
    AddedCount = 0;
    w.SetProgressMaximum(count);
    RunGuarded([&] {
        try {
            CatalogTree::UpdateGuard bracket(w.Tree());
            w.Tree().Clear();
            NodeId folder = kNoNode;
            for (int i = 0; i < count; ++i) {
                atStep(i);
                const NodeId node = w.Tree().AddChild(i % 1000 == 0 ? kNoNode : folder,
                                                      "node " + std::to_string(i));
                if (i % 1000 == 0)
                    folder = node;
                ++run.added;
            }
        } catch (const EAbort&) {
            run.aborted = true;
            throw;
        }
    });
    return run;
}

} // namespace

class BusyTest : public QObject {
    Q_OBJECT

private slots:
    // Esc held during a tree pass: progress 0, panel 2 empty, default cursor,
    // CatalogLoading false, no message; the nodes before the one that saw Esc stay.
    void escapeAbortsTheOperation() {
        MainWindowFixture f;
        TApp_Vaultry& w = f.NewWindow(MainWindowFixture::kActive);
        w.SetStatusText(2, MsgPressEsc);
        SetHourglass(true);
        CatalogLoading = true;

        const Run run = AddNodes(w, 2'000'000, [&](int i) {
            if (i == 5000)
                PostKey(&w, QEvent::KeyPress);
        });
        PostKey(&w, QEvent::KeyRelease);
        QCoreApplication::processEvents();

        QVERIFY(run.aborted);
        QVERIFY(run.added >= 5000);
        QVERIFY(run.added < 2'000'000);
        // The node whose addition saw Esc was taken out again.
        QCOMPARE(w.Tree().Count(), run.added);
        QCOMPARE(AddedCount, run.added + 1);
        QCOMPARE(w.ProgressPosition(), 0);
        QCOMPARE(w.ProgressBar1->value(), 0);
        QCOMPARE(w.StatusText(2), QString());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(CatalogLoading, false);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // The bracket closed as the abort unwound: the view shows what stayed.
        QVERIFY(!w.TreeModel()->IsSuspended());
        QCOMPARE(w.TreeView1->model()->rowCount(), (run.added + 999) / 1000);
        const QModelIndex last = w.TreeModel()->IndexOf(static_cast<NodeId>(run.added - 1));
        QCOMPARE(last.data().toString(), QString("node %1").arg(run.added - 1));
    }

    // A press and a release that both fall between two polls are not seen; the
    // positions shown follow AddedCount (node n shows n - 1).
    void shortPressIsNotSeen() {
        MainWindowFixture f;
        TApp_Vaultry& w = f.NewWindow(MainWindowFixture::kActive);
        std::vector<int> positions;
        w.Tree().SetOnAddition([&](NodeId node) {
            w.TreeView1Addition(node);
            positions.push_back(w.ProgressPosition());
        });
        const Run run = AddNodes(w, 200'000, [&](int i) {
            if (i == 1000) {
                PostKey(&w, QEvent::KeyPress);
                PostKey(&w, QEvent::KeyRelease);
            }
        });
        QVERIFY(!run.aborted);
        QCOMPARE(w.Tree().Count(), 200'000);
        QCOMPARE(AddedCount, 200'000);
        QCOMPARE(positions.front(), 0);
        QCOMPARE(positions.back(), 199'999);
    }

    // Polls handle events at most every ~20 ms, and the progress bar is set at
    // those passes only, not once per node.
    void pollsAreTimeSliced() {
        MainWindowFixture f;
        TApp_Vaultry& w = f.NewWindow(MainWindowFixture::kActive);
        int barChanges = 0;
        connect(w.ProgressBar1, &QProgressBar::valueChanged, [&] { ++barChanges; });
        const uint64_t passesBefore = EventPassCount();
        QElapsedTimer timer;
        timer.start();
        const Run run = AddNodes(w, 500'000, [](int) {});
        const qint64 elapsed = timer.elapsed();
        const auto passes = static_cast<qint64>(EventPassCount() - passesBefore);
        QVERIFY(!run.aborted);
        QVERIFY2(passes <= elapsed / 20 + 2,
                 qPrintable(QString("%1 passes in %2 ms").arg(passes).arg(elapsed)));
        QVERIFY(barChanges <= passes + 1);
        QCOMPARE(w.ProgressPosition(), 499'999);
    }

    // A command issued while an operation polls does not run; after the operation
    // it does.
    void commandsWaitWhileAnOperationPolls() {
        MainWindowFixture f;
        for (const char* name : {"a", "b", "c"})
            f.WriteFile(QString("Catalogs/%1.txt").arg(name));
        TApp_Vaultry& w = f.NewWindow(MainWindowFixture::kActive);
        FillCatalogList(f.Path("Catalogs/").toStdString(), "*.txt", w.ListBox1,
                        w.CatalogListCommands());
        w.ListBox1->setFocus();

        bool sawBusy = false;
        const Run run = AddNodes(w, 300'000, [&](int i) {
            if (i == 1000) {
                QTimer::singleShot(0, &w, [&] {
                    sawBusy = IsBusy();
                    w.Action_Sort->trigger();
                    w.Action_SelectAll->trigger();
                });
            }
        });
        QVERIFY(!run.aborted);
        QVERIFY(sawBusy);
        QVERIFY(w.Action_Sort->isChecked());
        QCOMPARE(w.ListBox1->item(0)->text(), QString("a"));
        QCOMPARE(w.ListBox1->selectedItems().size(), 1);

        QVERIFY(!IsBusy());
        w.Action_Sort->trigger();
        QVERIFY(!w.Action_Sort->isChecked());
        QCOMPARE(w.ListBox1->item(0)->text(), QString("c"));
    }

    // Closing the window during an operation aborts it; the window closes once the
    // operation has unwound.
    void closeDuringAnOperation() {
        MainWindowFixture f;
        TApp_Vaultry& w = f.NewWindow(MainWindowFixture::kActive);
        bool visibleAtAbort = false;
        const Run run = AddNodes(w, 2'000'000, [&](int i) {
            if (i == 1000)
                QTimer::singleShot(0, &w, [&] { w.Action_Exit->trigger(); });
        });
        visibleAtAbort = w.isVisible();
        QVERIFY(run.aborted);
        QVERIFY(run.added < 2'000'000);
        QVERIFY(visibleAtAbort);
        QTRY_VERIFY(!w.isVisible());
        QVERIFY(!AbortRequested());
    }
};

QTEST_MAIN(BusyTest)
#include "BusyTest.moc"
