// The tree model over CatalogTree: model consistency through every kind of tree
// change, display of name bytes, painting while a bracket is open, and a folder
// of 100,000 children expanded and scrolled to its end.
#include "browse/CatalogTreeModel.h"
#include "app/Applic.h"
#include "catalog/CatalogTree.h"

#include "MainWindowFixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <string>

using namespace vaultry;
using vaultry::test::MainWindowFixture;

namespace {

// Top-level "a" (children a0..a2, a1 holding a10), then "b", then "c" (one child).
void BuildSmallTree(CatalogTree& tree) {
    CatalogTree::UpdateGuard bracket(tree);
    tree.Clear();
    const NodeId a = tree.AddChild(kNoNode, "a");
    tree.AddChild(a, "a0");
    const NodeId a1 = tree.AddChild(a, "a1");
    tree.AddChild(a1, "a10");
    tree.AddChild(a, "a2");
    tree.AddChild(kNoNode, "b");
    const NodeId c = tree.AddChild(kNoNode, "c");
    tree.AddChild(c, "c0");
}

} // namespace

class CatalogTreeModelTest : public QObject {
    Q_OBJECT

private slots:
    // The model stays consistent through loads, single additions outside a
    // bracket, renames, sorts and clears.
    void modelTesterThroughChanges() {
        CatalogTree tree;
        CatalogTreeModel model(tree);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        BuildSmallTree(tree);
        QCOMPARE(resets.size(), 1); // one reset for the whole bracket
        QCOMPARE(model.rowCount(), 3);
        const QModelIndex a = model.index(0, 0);
        QCOMPARE(a.data().toString(), QString("a"));
        QCOMPARE(model.rowCount(a), 3);
        const QModelIndex a1 = model.index(1, 0, a);
        QCOMPARE(a1.data().toString(), QString("a1"));
        QCOMPARE(model.parent(a1), a);
        QCOMPARE(model.index(0, 0, a1).data().toString(), QString("a10"));
        QVERIFY(model.hasChildren(a1));
        QVERIFY(!model.hasChildren(model.index(1, 0)));
        QVERIFY(!model.index(3, 0).isValid());
        QVERIFY(!model.index(0, 1).isValid());
        QCOMPARE(model.flags(a1), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        QCOMPARE(model.NodeOf(model.IndexOf(3)), NodeId(3));

        tree.AddChild(model.NodeOf(model.index(1, 0)), "b0");
        QCOMPARE(model.rowCount(model.index(1, 0)), 1);
        tree.SetText(model.NodeOf(a), "renamed");
        QCOMPARE(model.index(0, 0).data().toString(), QString("renamed"));
        tree.CustomSort([&](NodeId x, NodeId y) { return -tree.Text(x).compare(tree.Text(y)); });
        QCOMPARE(model.index(0, 0).data().toString(), QString("renamed"));
        QCOMPARE(model.index(2, 0).data().toString(), QString("b"));
        tree.Clear();
        QCOMPARE(model.rowCount(), 0);
    }

    // While a bracket is open the model looks empty, and indexes made before it
    // answer nothing; stale and foreign indexes never reach the tree.
    void staleIndexesAnswerNothing() {
        CatalogTree tree;
        CatalogTreeModel model(tree);
        BuildSmallTree(tree);
        const QModelIndex a10 = model.index(0, 0, model.index(1, 0, model.index(0, 0)));
        QCOMPARE(a10.data().toString(), QString("a10"));

        tree.BeginUpdate();
        QVERIFY(model.IsSuspended());
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.index(0, 0).isValid());
        tree.Clear();
        tree.AddChild(kNoNode, "x");
        QVERIFY(!a10.data().isValid());
        QVERIFY(!model.parent(a10).isValid());
        QCOMPARE(model.rowCount(a10), 0);
        QCOMPARE(model.flags(a10), Qt::NoItemFlags);
        tree.EndUpdate();

        // After the reset an old index whose id is gone, or whose row no longer
        // fits its id, is refused.
        QVERIFY(!a10.data().isValid());
        QCOMPARE(model.rowCount(a10), 0);
        CatalogTree other;
        CatalogTreeModel foreign(other);
        BuildSmallTree(other);
        QCOMPARE(model.rowCount(foreign.index(0, 0)), 0);
    }

    void displayDecodesUtf8Only() {
        CatalogTree tree;
        CatalogTreeModel model(tree);
        tree.AddChild(kNoNode, "caf\xC3\xA9");
        tree.AddChild(kNoNode, "caf\xE9");
        QCOMPARE(model.index(0, 0).data().toString(), QString("caf\u00E9"));
        QCOMPARE(model.index(1, 0).data().toString(), QString("caf") + QChar(0xFFFD));
        QCOMPARE(tree.Text(1), std::string_view("caf\xE9"));
        QCOMPARE(DisplayText("a\xFF"
                             "b"),
                 QString("a") + QChar(0xFFFD) + "b");
    }

    // The view repaints while a long operation handles events inside a bracket:
    // it holds indexes of the old tree, which must never crash it.
    void viewPaintsInsideABracket() {
        MainWindowFixture f;
        TApp_Vaultry& w = f.NewWindow();
        w.resize(500, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        CatalogTree& tree = w.Tree();
        {
            CatalogTree::UpdateGuard bracket(tree);
            tree.SetOnAddition(nullptr);
            for (int f = 0; f < 50; ++f) {
                const NodeId folder = tree.AddChild(kNoNode, "folder " + std::to_string(f));
                for (int e = 0; e < 50; ++e)
                    tree.AddChild(folder, "entry " + std::to_string(e));
            }
        }
        w.TreeView1->expandAll();
        w.TreeView1->scrollTo(w.TreeModel()->IndexOf(tree.Count() / 2));
        w.TreeView1->setCurrentIndex(w.TreeModel()->IndexOf(tree.Count() / 2));
        w.TreeView1->viewport()->repaint();

        {
            CatalogTree::UpdateGuard bracket(tree);
            tree.Clear();
            for (int i = 0; i < 20000; ++i) {
                tree.AddChild(i % 7 == 0 ? kNoNode : NodeId(i - i % 7), "n" + std::to_string(i));
                if (i % 2000 == 0) {
                    w.TreeView1->viewport()->repaint();
                    QTest::mouseClick(w.TreeView1->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
                    QTest::keyClick(w.TreeView1, Qt::Key_Down);
                    QCoreApplication::processEvents();
                }
            }
        }
        w.TreeView1->viewport()->repaint();
        QCOMPARE(w.TreeView1->model()->rowCount(), 20000 / 7 + 1);
        const QModelIndex first = w.TreeView1->model()->index(0, 0);
        QCOMPARE(first.data().toString(), QString("n0"));
        QCOMPARE(w.TreeView1->model()->rowCount(first), 6);
    }

    // A folder of 100,000 children expands and scrolls to its last child, and the
    // model holds up under the tester.
    void hundredThousandChildren() {
        MainWindowFixture f;
        TApp_Vaultry& w = f.NewWindow(MainWindowFixture::kShown);
        CatalogTree& tree = w.Tree();
        tree.SetOnAddition(nullptr);
        {
            CatalogTree::UpdateGuard bracket(tree);
            const NodeId folder = tree.AddChild(kNoNode, "big");
            for (int i = 0; i < 100000; ++i)
                tree.AddChild(folder, "file " + std::to_string(i));
            tree.AddChild(kNoNode, "after");
        }
        QAbstractItemModelTester tester(w.TreeModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex big = w.TreeModel()->index(0, 0);
        w.TreeView1->expand(big);
        w.TreeView1->scrollTo(w.TreeModel()->index(99999, 0, big));
        w.TreeView1->viewport()->repaint();
        QVERIFY(w.TreeView1->isExpanded(big));
        QCOMPARE(w.TreeModel()->rowCount(big), 100000);
        QCOMPARE(w.TreeModel()->index(99999, 0, big).data().toString(), QString("file 99999"));
    }
};

QTEST_MAIN(CatalogTreeModelTest)
#include "CatalogTreeModelTest.moc"
