// The tree view at a large scale: expanding and collapsing a big tree, the jump
// to the end of a deep chain, and names too long to lay out, each in the window.
// The bounds on time are loose, for a loaded machine: what they guard against
// took minutes.
#include "core/catalog/CatalogTree.h"
#include "gui/app/MainWindow.h"
#include "gui/browse/CatalogTreeModel.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/common/DisplayText.h"
#include "gui/common/StatusBar.h"

#include "MainWindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHash>
#include <QTest>
#include <QTreeView>

#include <string>
#include <vector>

using namespace vaultry;
using vaultry::test::MainWindowFixture;

namespace {

// A tree shaped like a scanned system folder: top-level folders, the first with
// kFolders folders of kFiles files each and a few nested folders, so that the
// view holds nodes at several levels and rows.
constexpr int kFolders = 500;
constexpr int kFiles = 240;

void buildBigTree(CatalogTree& tree) {
    CatalogTree::UpdateGuard bracket(tree);
    tree.setAdditionHook(nullptr);
    tree.clear();
    const NodeId big = tree.addChild(kNoNode, "big");
    for (int f = 0; f < kFolders; ++f) {
        const NodeId folder = tree.addChild(big, "folder " + std::to_string(f));
        const NodeId nested = tree.addChild(folder, "nested");
        tree.addChild(nested, "inner file");
        for (int i = 0; i < kFiles; ++i)
            tree.addChild(folder, "file " + std::to_string(i));
    }
    for (int t = 0; t < 3; ++t) {
        const NodeId other = tree.addChild(kNoNode, "other " + std::to_string(t));
        for (int i = 0; i < 1000; ++i)
            tree.addChild(other, "entry " + std::to_string(i));
    }
}

// The average number of slots a lookup of an index that is not in the table
// probes, starting at the home slot of each index of the table: the length of
// the run of taken slots from there. The table is an open-addressing table of
// twice the indexes' number that picks a slot by the hash's low bits and probes
// linearly, as Qt's hash tables do; Qt pays this lookup for every persistent
// index it makes or drops.
double averageProbes(const std::vector<size_t>& hashes) {
    size_t tableSize = 1;
    while (tableSize < 2 * hashes.size())
        tableSize <<= 1;
    std::vector<char> used(tableSize, 0);
    for (size_t hash : hashes) {
        size_t slot = hash & (tableSize - 1);
        while (used[slot])
            slot = (slot + 1) & (tableSize - 1);
        used[slot] = 1;
    }
    size_t probes = 0;
    for (size_t hash : hashes) {
        size_t slot = hash & (tableSize - 1);
        for (++probes; used[slot]; ++probes)
            slot = (slot + 1) & (tableSize - 1);
    }
    return double(probes) / double(hashes.size());
}

} // namespace

class CatalogTreeViewTest : public QObject {
    Q_OBJECT

private slots:
    // Qt keeps the expanded nodes and the persistent indexes in hash tables keyed
    // by qHash of the index (row, column, internal id). The indexes of every node
    // of a big tree must spread over such a table, or each lookup probes a long
    // run of taken slots: what froze the window for minutes.
    void indexHashesSpreadOverATable() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow();
        CatalogTree& tree = w.viewer()->tree();
        buildBigTree(tree);
        const CatalogTreeModel* model = w.viewer()->model();
        // Every node (the persistent indexes Qt makes for what it expands) and
        // the folders only (the expanded set after expand all; their numbers
        // stand at a regular stride here).
        std::vector<size_t> all, folders;
        for (NodeId node = tree.firstNode(); node != kNoNode; node = tree.next(node)) {
            all.push_back(qHash(model->indexOf(node)));
            if (tree.childCount(node) > 0)
                folders.push_back(qHash(model->indexOf(node)));
        }
        QVERIFY(all.size() > 100000);
        QVERIFY(folders.size() > 1000);
        for (const std::vector<size_t>* table : {&all, &folders}) {
            const double probes = averageProbes(*table);
            QVERIFY2(probes < 8.0, qPrintable(QString("%1 probes per lookup in a table of %2")
                                                  .arg(probes)
                                                  .arg(table->size())));
        }
    }

    // Asterisk expands a folder of 120,000 nodes with every folder below it,
    // Minus collapses it, and all of the tree expands, collapses and empties,
    // each in seconds at most.
    void expandAndCollapseABigTree() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow(MainWindowFixture::kShown);
        CatalogTree& tree = w.viewer()->tree();
        buildBigTree(tree);
        QTreeView* view = w.viewer()->view();
        const CatalogTreeModel* model = w.viewer()->model();
        const QModelIndex big = model->index(0, 0);
        const QModelIndex lastFolder = model->index(kFolders - 1, 0, big);
        const QModelIndex nested = model->index(0, 0, lastFolder);
        view->setFocus();
        view->setCurrentIndex(big);

        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(view, Qt::Key_Asterisk);
        QApplication::processEvents();
        QVERIFY(view->isExpanded(big));
        QVERIFY(view->isExpanded(lastFolder));
        QVERIFY(view->isExpanded(nested));
        QVERIFY(!view->isExpanded(model->index(1, 0))); // outside the subtree
        // The rows below the folder are all there: the last one is the row after
        // the folder's whole subtree.
        QCOMPARE(view->indexBelow(model->index(kFiles, 0, lastFolder)), model->index(1, 0));
        QTest::keyClick(view, Qt::Key_Minus);
        QApplication::processEvents();
        QVERIFY(!view->isExpanded(big));
        QCOMPARE(view->indexBelow(big), model->index(1, 0));

        view->expandAll();
        QApplication::processEvents();
        QVERIFY(view->isExpanded(model->index(2, 0)));
        view->collapseAll();
        QApplication::processEvents();
        QVERIFY(!view->isExpanded(lastFolder));
        view->expandAll();
        tree.clear(); // the reset drops every expanded node
        QApplication::processEvents();
        const qint64 ms = timer.elapsed();
        QVERIFY2(ms < 20000, qPrintable(QString("took %1 ms").arg(ms)));
    }

    // The jump to the end of a chain of 20,000 folders expands them all with one
    // layout of the view (every expand on its own re-measured the column).
    void selectNodeAtTheEndOfADeepChain() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow(MainWindowFixture::kShown);
        CatalogTree& tree = w.viewer()->tree();
        constexpr int kDepth = 20000;
        NodeId deepest = kNoNode;
        {
            CatalogTree::UpdateGuard bracket(tree);
            tree.setAdditionHook(nullptr);
            NodeId parent = kNoNode;
            for (int level = 0; level < kDepth; ++level) {
                parent = tree.addChild(parent, "level " + std::to_string(level));
                tree.addChild(parent, "f");
            }
            deepest = tree.addChild(parent, "deepest");
        }
        QTreeView* view = w.viewer()->view();
        const CatalogTreeModel* model = w.viewer()->model();
        QElapsedTimer timer;
        timer.start();
        w.viewer()->selectNode(deepest);
        QApplication::processEvents();
        const qint64 ms = timer.elapsed();
        QCOMPARE(model->nodeOf(view->currentIndex()), deepest);
        for (NodeId up = tree.parent(deepest); up != kNoNode; up = tree.parent(up))
            QVERIFY(view->isExpanded(model->indexOf(up)));
        // Scrolled to from top to bottom (the column starts at the left edge, and
        // QTreeView scrolls sideways to that edge, not to the indent).
        const QRect cell = view->visualRect(view->currentIndex());
        QVERIFY(cell.bottom() >= 0 && cell.top() < view->viewport()->height());
        QVERIFY2(ms < 15000, qPrintable(QString("took %1 ms").arg(ms)));
    }

    // Names longer than the view lays out show cut short with an ellipsis, at a
    // character boundary; the tree and Copy tree keep them whole, and the path in
    // the node-path panel shows them as the tree does.
    void longNamesShowCutShort_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");
        const QByteArray limit(int(kShownNameBytes), 'a');
        QTest::newRow("at the limit") << limit << QString(limit);
        QTest::newRow("one byte more") << limit + "b" << QString(limit) + QChar(0x2026);
        // "é" is two bytes; the cut would fall between them.
        const QByteArray split = QByteArray(int(kShownNameBytes) - 1, 'a') + "\xC3\xA9tail";
        QTest::newRow("character across the limit")
            << split << QString(QByteArray(int(kShownNameBytes) - 1, 'a')) + QChar(0x2026);
        QTest::newRow("a megabyte")
            << QByteArray(1 << 20, 'x')
            << QString(QByteArray(int(kShownNameBytes), 'x')) + QChar(0x2026);
    }

    void longNamesShowCutShort() {
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        MainWindowFixture f;
        MainWindow& w = f.newWindow(MainWindowFixture::kShown);
        CatalogTree& tree = w.viewer()->tree();
        tree.setAdditionHook(nullptr);
        const std::string bytes(name.constData(), size_t(name.size()));
        {
            CatalogTree::UpdateGuard bracket(tree);
            const NodeId top = tree.addChild(kNoNode, "Top");
            tree.addChild(top, bytes);
        }
        QTreeView* view = w.viewer()->view();
        const CatalogTreeModel* model = w.viewer()->model();
        const QModelIndex node = model->index(0, 0, model->index(0, 0));
        QCOMPARE(node.data().toString(), shown);
        QCOMPARE(tree.text(1), std::string_view(bytes));

        w.viewer()->selectNode(1);
        view->viewport()->repaint();
        w.viewer()->showNodePath();
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::NodePath), "../Top/" + shown);
        // A search result's path, read from the file, shows them the same way.
        QCOMPARE(displayText(shownNodePath("../Top/" + bytes)), "../Top/" + shown);
        w.viewer()->copyTreeOutline();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 "Top\r\n\t" + QString::fromUtf8(name) + "\r\n");
    }
};

QTEST_MAIN(CatalogTreeViewTest)
#include "CatalogTreeViewTest.moc"
