// The catalog viewer: opening a catalog and the ways a load ends, the guard
// against a second load, the path in status panel 3, and Copy tree.
#include "BrowseTestUtil.h"

using namespace browsetest;

namespace {

// Lines "Folder" with n entries "entry-i" below it, CR LF.
QByteArray BigCatalog(int n) {
    QByteArray text = "Folder\r\n";
    for (int i = 0; i < n; ++i)
        text += "\tentry-" + QByteArray::number(i) + "\r\n";
    return text;
}

QModelIndex IndexOfPath(const TApp_Vaultry& w, const QStringList& path) {
    QModelIndex index;
    for (const QString& name : path) {
        const QAbstractItemModel* model = w.TreeView1->model();
        QModelIndex found;
        for (int row = 0; row < model->rowCount(index); ++row) {
            if (model->index(row, 0, index).data().toString() == name)
                found = model->index(row, 0, index);
        }
        index = found;
    }
    return index;
}

} // namespace

class ViewerTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QGuiApplication::clipboard()->setText(QStringLiteral("before")); }

    // A completed load: the tree, the count, the catalog's name, the flags.
    void loadCompleted() {
        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        w.SetStatusText(3, "../old/path");
        b.Open("Alpha");
        QCOMPARE(w.Tree().Count(), 12);
        QCOMPARE(w.TreeView1->model()->rowCount(), 3);
        QCOMPARE(w.StatusText(2), QString("12 files and folders"));
        QCOMPARE(w.StatusText(1), QString("Alpha"));
        QCOMPARE(w.StatusText(3), QString());
        QCOMPARE(CurrentCatalog, std::string("Alpha"));
        QVERIFY(!CatalogLoading);
        QCOMPARE(w.ProgressBar1->value(), 0);
        QCOMPARE(w.ProgressBar1->maximum(), 12);
        QCOMPARE(AddedCount, 12);
        QCOMPARE(w.windowTitle(), QString("Vaultry"));
    }

    // The ways a load can end: the file-open error, the invalid-level error with
    // the nodes before it kept, an empty catalog, and Esc with the nodes read so
    // far kept. After each, a later load works normally.
    void loadEndings_data() {
        QTest::addColumn<QByteArray>("content"); // empty with removed: no file at all
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<int>("nodes");
        QTest::addColumn<QString>("error"); // %1: the catalog folder
        QTest::addColumn<QString>("panel2");
        QTest::addColumn<QString>("current");

        QTest::newRow("file removed outside")
            << QByteArray("A\r\n") << true << false << 0 << "Cannot open file %1Case.txt."
            << ""
            << "";
        QTest::newRow("invalid level")
            << QByteArray("Top\r\n\tChild\r\n\t\t\tTooDeep\r\nLater\r\n") << false << false << 2
            << "Invalid level (3) for item \"TooDeep\""
            << ""
            << "";
        QTest::newRow("empty catalog") << QByteArray() << false << false << 0 << ""
                                       << "0 files and folders"
                                       << "Case";
        // Esc comes at the first event pass, the 32nd node: 31 nodes stay.
        QTest::newRow("Esc") << BigCatalog(200) << false << true << 31 << ""
                             << ""
                             << "";
    }

    void loadEndings() {
        QFETCH(QByteArray, content);
        QFETCH(bool, removed);
        QFETCH(bool, escape);
        QFETCH(int, nodes);
        QFETCH(QString, error);
        QFETCH(QString, panel2);
        QFETCH(QString, current);

        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        b.Open("Beta");
        w.SetStatusText(1, "Beta shown");
        w.setWindowTitle("caption before");
        b.Write("Case", content);
        if (removed)
            QFile::remove(b.Folder() + "Case.txt");

        ErrorBoxes boxes;
        if (escape)
            AtFirstEventPass([&] { PressEscape(&w); });
        b.Open("Case");
        if (escape)
            ReleaseEscape(&w);

        QCOMPARE(boxes.texts, error.isEmpty() ? QStringList() : QStringList{error.arg(b.Folder())});
        QCOMPARE(w.Tree().Count(), nodes);
        QCOMPARE(QString::fromStdString(CurrentCatalog), current);
        QCOMPARE(w.StatusText(2), panel2);
        QCOMPARE(w.StatusText(3), QString());
        QVERIFY(!CatalogLoading);
        QCOMPARE(w.ProgressBar1->value(), 0);
        if (current.isEmpty()) {
            // Panel 1 and the caption keep what they showed before the load.
            QCOMPARE(w.StatusText(1), QString("Beta shown"));
            QCOMPARE(w.windowTitle(), QString("caption before"));
        }

        b.Open("Alpha");
        QCOMPARE(w.Tree().Count(), 12);
        QCOMPARE(CurrentCatalog, std::string("Alpha"));
        QCOMPARE(w.StatusText(1), QString("Alpha"));
    }

    // A double-click on another catalog while one loads changes nothing: the tree,
    // CurrentCatalog and panel 1 name the first catalog when its load is done.
    void secondLoadIgnored() {
        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        b.Write("Big", BigCatalog(3000));
        bool clicked = false;
        AtFirstEventPass([&] {
            QVERIFY(CatalogLoading);
            BrowseWindow::DoubleClick(w.ListBox1, b.Row("Beta"));
            clicked = true;
        });
        b.Open("Big");
        QVERIFY(clicked);
        QCOMPARE(w.Tree().Count(), 3001);
        QCOMPARE(CurrentCatalog, std::string("Big"));
        QCOMPARE(w.StatusText(1), QString("Big"));
        // The click moved the focus all the same; the load had taken its name.
        QCOMPARE(SelectedItemText(w.ListBox1), std::string("Beta"));
    }

    // Double-clicking an empty catalog list shows the file-open error for ".txt";
    // once there is a catalog, a double-click loads it.
    void emptyCatalogList() {
        BrowseWindow b(QStringList{});
        TApp_Vaultry& w = *b.w;
        QCOMPARE(w.ListBox1->count(), 0);
        {
            ErrorBoxes boxes;
            QTest::mouseDClick(w.ListBox1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
            QCOMPARE(boxes.texts, QStringList{"Cannot open file " + b.Folder() + ".txt."});
        }
        QVERIFY(!CatalogLoading);
        QCOMPARE(CurrentCatalog, std::string());
        b.Write("Only", "One\r\n");
        b.Open("Only");
        QCOMPARE(CurrentCatalog, std::string("Only"));
        QCOMPARE(w.StatusText(2), QString("1 files and folders"));
    }

    // Enter in the catalog list, alone (find panel hidden), with Shift or with Ctrl,
    // loads the focused catalog; Alt+Enter does not.
    void enterInCatalogList_data() {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("loads");
        QTest::newRow("Enter") << int(Qt::NoModifier) << true;
        QTest::newRow("Shift+Enter") << int(Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+Enter") << int(Qt::ControlModifier) << true;
        QTest::newRow("keypad Enter") << int(Qt::KeypadModifier) << true;
        QTest::newRow("Alt+Enter") << int(Qt::AltModifier) << false;
    }

    void enterInCatalogList() {
        QFETCH(int, modifiers);
        QFETCH(bool, loads);
        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        b.Focus("Beta");
        w.ListBox1->setFocus();
        const Qt::Key key = modifiers == Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return;
        ErrorBoxes boxes; // Alt+Enter is the Properties command, which shows a box
        QTest::keyClick(w.ListBox1, key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(CurrentCatalog, loads ? std::string("Beta") : std::string());
    }

    // Status panel 3 shows ".." and the names down to the selected node, on a
    // click in the tree and on the release of a key there.
    void nodePath() {
        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        // An empty tree leaves the panel as it is.
        w.SetStatusText(3, "kept");
        w.ShowNodePath();
        QCOMPARE(w.StatusText(3), QString("kept"));

        b.Open("Alpha");
        w.ShowNodePath();
        QCOMPARE(w.StatusText(3), QString(".."));

        const QModelIndex top = IndexOfPath(w, {"Programs"});
        QTest::mouseClick(w.TreeView1->viewport(), Qt::LeftButton, {},
                          w.TreeView1->visualRect(top).center());
        QCOMPARE(w.StatusText(3), QString("../Programs"));

        w.TreeView1->expandAll();
        const QModelIndex deep = IndexOfPath(w, {"Programs", "Tools", "setup.exe"});
        QTest::mouseClick(w.TreeView1->viewport(), Qt::LeftButton, {},
                          w.TreeView1->visualRect(deep).center());
        QCOMPARE(w.StatusText(3), QString("../Programs/Tools/setup.exe"));

        // Down twice, then the key release shows the node the keys moved to: the
        // name that is not valid UTF-8 shows with a replacement character.
        w.TreeView1->setFocus();
        QTest::keyClick(w.TreeView1, Qt::Key_Down);
        QTest::keyClick(w.TreeView1, Qt::Key_Down);
        QTest::keyClick(w.TreeView1, Qt::Key_Down);
        QCOMPARE(w.StatusText(3), QString("../Programs/Games/setup.exe"));
        QTest::keyClick(w.TreeView1, Qt::Key_Down);
        QCOMPARE(w.StatusText(3), QString::fromUtf8("../Programs/Games/caf\uFFFD.txt"));
        QCOMPARE(b.SelectedNodeText(), std::string("caf\xE9.txt"));
    }

    // Copy tree: the outline as the view shows it, a TAB per level and CR LF after
    // every line; fully expanded it is the catalog file's text. An empty tree
    // copies nothing.
    void copyTree() {
        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        QClipboard* clipboard = QGuiApplication::clipboard();
        w.Action_Copy->trigger();
        QCOMPARE(clipboard->text(), QString("before"));

        b.Open("Alpha");
        w.Action_Copy->trigger();
        QCOMPARE(clipboard->text(), QString("Programs\r\nDocs\r\nsetup.exe\r\n"));

        w.TreeView1->expand(IndexOfPath(w, {"Programs"}));
        w.TreeView1->expand(IndexOfPath(w, {"Programs", "Games"}));
        w.Action_Copy->trigger();
        QCOMPARE(clipboard->text(),
                 QString::fromUtf8("Programs\r\n\tTools\r\n\tGames\r\n\t\tsetup.exe\r\n"
                                   "\t\tcaf\uFFFD.txt\r\nDocs\r\nsetup.exe\r\n"));

        w.TreeView1->expandAll();
        w.Action_Copy->trigger();
        QFile file(DataFile("Alpha.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(clipboard->text(), DisplayText(file.readAll().toStdString()));
    }
};

QTEST_MAIN(ViewerTest)
#include "ViewerTest.moc"
