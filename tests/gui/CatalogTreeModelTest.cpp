// The tree model over CatalogTree: model consistency through every kind of tree
// change, display of name bytes, painting while a bracket is open, and a folder
// of 100,000 children expanded and scrolled to its end.
#include "gui/browse/CatalogTreeModel.h"
#include "core/catalog/CatalogTree.h"
#include "gui/app/MainWindow.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/common/DisplayText.h"

#include "MainWindowFixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QLocale>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTreeView>

#include <string>

using namespace vaultry;
using vaultry::test::MainWindowFixture;

namespace {

// Top-level "a" (children a0..a2, a1 holding a10), then "b", then "c" (one child).
void buildSmallTree(CatalogTree& tree) {
    CatalogTree::UpdateGuard bracket(tree);
    tree.clear();
    const NodeId a = tree.addChild(kNoNode, "a");
    tree.addChild(a, "a0");
    const NodeId a1 = tree.addChild(a, "a1");
    tree.addChild(a1, "a10");
    tree.addChild(a, "a2");
    tree.addChild(kNoNode, "b");
    const NodeId c = tree.addChild(kNoNode, "c");
    tree.addChild(c, "c0");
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

        buildSmallTree(tree);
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
        QVERIFY(!model.index(0, CatalogTreeModel::ColumnCount).isValid());
        // Without attributes the Size and Modified cells are empty, and only the
        // name column has children.
        QVERIFY(model.index(0, CatalogTreeModel::SizeColumn).data().toString().isEmpty());
        QCOMPARE(model.rowCount(model.index(0, CatalogTreeModel::SizeColumn)), 0);
        QCOMPARE(model.nodeOf(model.index(1, CatalogTreeModel::ModifiedColumn, a)),
                 model.nodeOf(a1));
        QCOMPARE(model.flags(a1), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        QCOMPARE(model.nodeOf(model.indexOf(3)), NodeId(3));

        tree.addChild(model.nodeOf(model.index(1, 0)), "b0");
        QCOMPARE(model.rowCount(model.index(1, 0)), 1);
        tree.setText(model.nodeOf(a), "renamed");
        QCOMPARE(model.index(0, 0).data().toString(), QString("renamed"));
        tree.sortChildren([&](NodeId x, NodeId y) { return -tree.text(x).compare(tree.text(y)); });
        QCOMPARE(model.index(0, 0).data().toString(), QString("renamed"));
        QCOMPARE(model.index(2, 0).data().toString(), QString("b"));
        tree.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    // While a bracket is open the model looks empty, and indexes made before it
    // answer nothing; stale and foreign indexes never reach the tree.
    void staleIndexesAnswerNothing() {
        CatalogTree tree;
        CatalogTreeModel model(tree);
        buildSmallTree(tree);
        const QModelIndex a10 = model.index(0, 0, model.index(1, 0, model.index(0, 0)));
        QCOMPARE(a10.data().toString(), QString("a10"));

        tree.beginUpdate();
        QVERIFY(model.isSuspended());
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.index(0, 0).isValid());
        tree.clear();
        tree.addChild(kNoNode, "x");
        QVERIFY(!a10.data().isValid());
        QVERIFY(!model.parent(a10).isValid());
        QCOMPARE(model.rowCount(a10), 0);
        QCOMPARE(model.flags(a10), Qt::NoItemFlags);
        tree.endUpdate();

        // After the reset an old index whose id is gone, or whose row no longer
        // fits its id, is refused.
        QVERIFY(!a10.data().isValid());
        QCOMPARE(model.rowCount(a10), 0);
        CatalogTree other;
        CatalogTreeModel foreign(other);
        buildSmallTree(other);
        QCOMPARE(model.rowCount(foreign.index(0, 0)), 0);
    }

    void displayDecodesUtf8Only() {
        CatalogTree tree;
        CatalogTreeModel model(tree);
        tree.addChild(kNoNode, "caf\xC3\xA9");
        tree.addChild(kNoNode, "caf\xE9");
        QCOMPARE(model.index(0, 0).data().toString(), QString("caf\u00E9"));
        QCOMPARE(model.index(1, 0).data().toString(), QString("caf") + QChar(0xFFFD));
        QCOMPARE(tree.text(1), std::string_view("caf\xE9"));
        QCOMPARE(displayText("a\xFF"
                             "b"),
                 QString("a") + QChar(0xFFFD) + "b");
    }

    // The view repaints while a long operation handles events inside a bracket:
    // it holds indexes of the old tree, which must never crash it.
    void viewPaintsInsideABracket() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow();
        w.resize(500, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        CatalogTree& tree = w.viewer()->tree();
        CatalogTreeModel* model = w.viewer()->model();
        QTreeView* view = w.viewer()->view();
        {
            CatalogTree::UpdateGuard bracket(tree);
            tree.setAdditionHook(nullptr);
            for (int f = 0; f < 50; ++f) {
                const NodeId folder = tree.addChild(kNoNode, "folder " + std::to_string(f));
                for (int e = 0; e < 50; ++e)
                    tree.addChild(folder, "entry " + std::to_string(e));
            }
        }
        view->expandAll();
        view->scrollTo(model->indexOf(tree.count() / 2));
        view->setCurrentIndex(model->indexOf(tree.count() / 2));
        view->viewport()->repaint();

        {
            CatalogTree::UpdateGuard bracket(tree);
            tree.clear();
            for (int i = 0; i < 20000; ++i) {
                tree.addChild(i % 7 == 0 ? kNoNode : NodeId(i - i % 7), "n" + std::to_string(i));
                if (i % 2000 == 0) {
                    view->viewport()->repaint();
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
                    QTest::keyClick(view, Qt::Key_Down);
                    QCoreApplication::processEvents();
                }
            }
        }
        view->viewport()->repaint();
        QCOMPARE(view->model()->rowCount(), 20000 / 7 + 1);
        const QModelIndex first = view->model()->index(0, 0);
        QCOMPARE(first.data().toString(), QString("n0"));
        QCOMPARE(view->model()->rowCount(first), 6);
    }

    // A folder of 100,000 children expands and scrolls to its last child, and the
    // model holds up under the tester.
    // A tree with attributes: the icon tells the kind (an empty folder is a
    // folder), Size shows binary units with the bytes in its tooltip, Modified
    // the local time in the locale's short form; an entry the scan could not
    // look at shows neither.
    void attributesShowInTheirColumns() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        CatalogTree tree;
        CatalogTreeModel model(tree);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        struct Row {
            const char* name;
            EntryAttributes attributes;
            QStyle::StandardPixmap icon;
            const char* size;
            const char* sizeTip;
        };
        const int64_t time = 1583298367; // 2020-03-04 05:06:07 UTC
        const Row rows[] = {
            {"Empty Folder",
             {EntryKind::Folder, 0, time},
             QStyle::SP_DirIcon,
             "0 bytes",
             "0 bytes"},
            {"video.mp4",
             {EntryKind::File, 14364160, time},
             QStyle::SP_FileIcon,
             "13.7 MiB",
             "14,364,160 bytes"},
            {"link", {EntryKind::Link, 11, time}, QStyle::SP_FileLinkIcon, "11 bytes", "11 bytes"},
            {"unread", {EntryKind::File, 0, kNoTime}, QStyle::SP_FileIcon, "", ""},
        };
        {
            CatalogTree::UpdateGuard bracket(tree);
            for (const Row& row : rows)
                tree.setAttributes(tree.addChild(kNoNode, row.name), row.attributes);
        }
        // The style draws a folder and a file differently, so the icons tell.
        QVERIFY(QApplication::style()->standardIcon(QStyle::SP_DirIcon).pixmap(16).toImage() !=
                QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(16).toImage());
        QCOMPARE(model.headerData(CatalogTreeModel::SizeColumn, Qt::Horizontal).toString(),
                 QString("Size"));
        const QString dayShown = QLocale().toString(
            QDateTime::fromSecsSinceEpoch(time).toLocalTime(), QLocale::ShortFormat);
        for (int r = 0; r < int(std::size(rows)); ++r) {
            const Row& row = rows[r];
            QCOMPARE(model.index(r, 0).data().toString(), QString(row.name));
            const QIcon icon = model.index(r, 0).data(Qt::DecorationRole).value<QIcon>();
            QCOMPARE(icon.pixmap(16).toImage(),
                     QApplication::style()->standardIcon(row.icon).pixmap(16).toImage());
            QCOMPARE(model.index(r, CatalogTreeModel::SizeColumn).data().toString(),
                     QString(row.size));
            QCOMPARE(model.index(r, CatalogTreeModel::SizeColumn).data(Qt::ToolTipRole).toString(),
                     QString(row.sizeTip));
            QCOMPARE(model.index(r, CatalogTreeModel::ModifiedColumn).data().toString(),
                     row.attributes.modified == kNoTime ? QString() : dayShown);
        }
        QLocale::setDefault(QLocale::system());
    }

    void hundredThousandChildren() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow(MainWindowFixture::kShown);
        CatalogTree& tree = w.viewer()->tree();
        CatalogTreeModel* model = w.viewer()->model();
        QTreeView* view = w.viewer()->view();
        tree.setAdditionHook(nullptr);
        {
            CatalogTree::UpdateGuard bracket(tree);
            const NodeId folder = tree.addChild(kNoNode, "big");
            for (int i = 0; i < 100000; ++i)
                tree.addChild(folder, "file " + std::to_string(i));
            tree.addChild(kNoNode, "after");
        }
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex big = model->index(0, 0);
        view->expand(big);
        view->scrollTo(model->index(99999, 0, big));
        view->viewport()->repaint();
        QVERIFY(view->isExpanded(big));
        QCOMPARE(model->rowCount(big), 100000);
        QCOMPARE(model->index(99999, 0, big).data().toString(), QString("file 99999"));
    }
};

QTEST_MAIN(CatalogTreeModelTest)
#include "CatalogTreeModelTest.moc"
