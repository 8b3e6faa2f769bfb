// The catalog viewer: opening a catalog and the ways a load ends, the guard
// against a second load, the path in the node-path panel, and Copy tree.
#include "BrowseFixture.h"

#include <sys/resource.h>
#include <unistd.h>

using namespace browsetest;
using vaultry::test::waitUntilIdle;

namespace {

// Lines "Folder" with n entries "entry-i" below it, CR LF.
QByteArray bigCatalog(int n) {
    QByteArray text = "Folder\r\n";
    for (int i = 0; i < n; ++i)
        text += "\tentry-" + QByteArray::number(i) + "\r\n";
    return text;
}

QModelIndex indexOfPath(const MainWindow& w, const QStringList& path) {
    QModelIndex index;
    for (const QString& name : path) {
        const QAbstractItemModel* model = w.viewer()->view()->model();
        QModelIndex found;
        for (int row = 0; row < model->rowCount(index); ++row) {
            if (model->index(row, 0, index).data().toString() == name)
                found = model->index(row, 0, index);
        }
        index = found;
    }
    return index;
}

// Lowers the address space the process may have (what prlimit --as sets) to what
// it holds now and the headroom, for as long as it lives.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t headroom) {
        ::getrlimit(RLIMIT_AS, &m_old);
        QFile status(QStringLiteral("/proc/self/status"));
        rlim_t used = 0;
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmSize:"))
                    used = rlim_t(line.mid(7).trimmed().split(' ').first().toULongLong()) << 10;
            }
        }
        rlimit lowered = m_old;
        lowered.rlim_cur = used + headroom;
        m_set = used > 0 && ::setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &m_old); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
    [[nodiscard]] bool isSet() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
};

} // namespace

class CatalogViewerTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QGuiApplication::clipboard()->setText(QStringLiteral("before")); }

    // A completed load: the tree, the count, the catalog's name, the flags.
    void loadCompleted() {
        BrowseWindow b;
        MainWindow& w = *b.w;
        StatusBar* status = w.statusPanels();
        status->setPanelText(StatusPanel::NodePath, "../old/path");
        b.open("Alpha");
        QCOMPARE(w.viewer()->tree().count(), 12);
        QCOMPARE(w.viewer()->view()->model()->rowCount(), 3);
        QCOMPARE(status->panelText(StatusPanel::Count), QString("12 files and folders"));
        QCOMPARE(status->panelText(StatusPanel::Catalog), QString("Alpha"));
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString());
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Alpha"));
        QVERIFY(!w.viewer()->isLoading());
        QCOMPARE(status->progressBar()->value(), 0);
        QCOMPARE(status->progressBar()->maximum(), 12);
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
        // Esc comes while the load is held at node 31: the 31 before it stay.
        QTest::newRow("Esc") << bigCatalog(200) << false << true << 31 << ""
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
        MainWindow& w = *b.w;
        StatusBar* status = w.statusPanels();
        b.open("Beta");
        status->setPanelText(StatusPanel::Catalog, "Beta shown");
        w.setWindowTitle("caption before");
        b.write("Case", content);
        if (removed)
            QFile::remove(b.folder() + "Case.txt");

        ErrorBoxes boxes;
        WorkGate gate(31);
        w.viewer()->setLoadHook(
            [&gate](int64_t node, const StepControl& control) { gate.at(node, control); });
        if (escape) {
            b.focus("Case");
            BrowseWindow::doubleClick(w.catalogList(), b.row("Case"));
            QTRY_VERIFY(gate.reached());
            pressEscape(&w);
            waitUntilIdle();
            releaseEscape(&w);
        } else {
            b.open("Case");
        }
        w.viewer()->setLoadHook({});

        QCOMPARE(boxes.texts, error.isEmpty() ? QStringList() : QStringList{error.arg(b.folder())});
        QCOMPARE(w.viewer()->tree().count(), nodes);
        QCOMPARE(QString::fromStdString(w.viewer()->currentCatalog()), current);
        QCOMPARE(status->panelText(StatusPanel::Count), panel2);
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString());
        QVERIFY(!w.viewer()->isLoading());
        QCOMPARE(status->progressBar()->value(), 0);
        if (current.isEmpty()) {
            // The catalog panel and the caption keep what they showed before the load.
            QCOMPARE(status->panelText(StatusPanel::Catalog), QString("Beta shown"));
            QCOMPARE(w.windowTitle(), QString("caption before"));
        }

        b.open("Alpha");
        QCOMPARE(w.viewer()->tree().count(), 12);
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Alpha"));
        QCOMPARE(status->panelText(StatusPanel::Catalog), QString("Alpha"));
    }

    // A double-click on another catalog while one loads changes nothing: the tree,
    // the catalog on view and the catalog panel name the first catalog when its load is done.
    void secondLoadIgnored() {
        BrowseWindow b;
        MainWindow& w = *b.w;
        b.write("Big", bigCatalog(3000));
        WorkGate gate(100);
        b.openHeldAt("Big", gate);
        QVERIFY(w.viewer()->isLoading());
        BrowseWindow::doubleClick(w.catalogList(), b.row("Beta"));
        gate.release();
        waitUntilIdle();
        w.viewer()->setLoadHook({});
        QCOMPARE(w.viewer()->tree().count(), 3001);
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Big"));
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::Catalog), QString("Big"));
        // The click moved the focus all the same; the load had taken its name.
        QCOMPARE(w.catalogList()->focusedCatalog(), std::string("Beta"));
    }

    // Double-clicking an empty catalog list shows the file-open error for ".txt";
    // once there is a catalog, a double-click loads it.
    void emptyCatalogList() {
        BrowseWindow b(QStringList{});
        MainWindow& w = *b.w;
        QCOMPARE(w.catalogList()->count(), 0);
        {
            ErrorBoxes boxes;
            QTest::mouseDClick(w.catalogList()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
            waitUntilIdle();
            QCOMPARE(boxes.texts, QStringList{"Cannot open file " + b.folder() + ".txt."});
        }
        QVERIFY(!w.viewer()->isLoading());
        QCOMPARE(w.viewer()->currentCatalog(), std::string());
        b.write("Only", "One\r\n");
        b.open("Only");
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Only"));
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::Count), QString("1 files and folders"));
    }

    // A catalog that claims more memory than the process may have (two lines,
    // then 16 GiB of nothing, a sparse file): the load says so in words, gives
    // back what it took, and the window goes on: the next catalog loads.
    void outOfMemoryIsSaidInWords() {
        BrowseWindow b;
        MainWindow& w = *b.w;
        b.write("Huge", "Disk\r\n\tFolder\r\n");
        QVERIFY(::truncate(QFile::encodeName(b.folder() + "Huge.txt").constData(), 16ll << 30) ==
                0);
        {
            const AddressSpaceLimit limit(rlim_t(512) << 20);
            QVERIFY(limit.isSet());
            ErrorBoxes boxes;
            b.open("Huge");
            QCOMPARE(boxes.texts,
                     QStringList{"Not enough memory to open the catalog Huge (2 lines)."});
            QVERIFY(!w.viewer()->isLoading());
            QCOMPARE(w.viewer()->currentCatalog(), std::string());
            QCOMPARE(w.viewer()->tree().count(), 0);
            QCOMPARE(w.statusPanels()->panelText(StatusPanel::Count), QString());
            b.open("Alpha");
            QCOMPARE(boxes.texts.size(), 1);
        }
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Alpha"));
        QCOMPARE(w.viewer()->tree().count(), 12);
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
        MainWindow& w = *b.w;
        b.focus("Beta");
        w.catalogList()->setFocus();
        const Qt::Key key = modifiers == Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return;
        ErrorBoxes boxes; // Alt+Enter is the Properties command, which shows a box
        QTest::keyClick(w.catalogList(), key, Qt::KeyboardModifiers(modifiers));
        waitUntilIdle();
        QCOMPARE(w.viewer()->currentCatalog(), loads ? std::string("Beta") : std::string());
    }

    // Status the node-path panel shows ".." and the names down to the selected node, on a
    // click in the tree and on the release of a key there.
    void nodePath() {
        BrowseWindow b;
        MainWindow& w = *b.w;
        StatusBar* status = w.statusPanels();
        QTreeView* view = w.viewer()->view();
        // An empty tree leaves the panel as it is.
        status->setPanelText(StatusPanel::NodePath, "kept");
        w.viewer()->showNodePath();
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString("kept"));

        b.open("Alpha");
        w.viewer()->showNodePath();
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString(".."));

        const QModelIndex top = indexOfPath(w, {"Programs"});
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(top).center());
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString("../Programs"));

        view->expandAll();
        const QModelIndex deep = indexOfPath(w, {"Programs", "Tools", "setup.exe"});
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(deep).center());
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString("../Programs/Tools/setup.exe"));

        // Down twice, then the key release shows the node the keys moved to: the
        // name that is not valid UTF-8 shows with a replacement character.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString("../Programs/Games/setup.exe"));
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(status->panelText(StatusPanel::NodePath),
                 QString::fromUtf8("../Programs/Games/caf\uFFFD.txt"));
        QCOMPARE(b.selectedNodeText(), std::string("caf\xE9.txt"));
    }

    // Copy tree: the outline as the view shows it, a TAB per level and CR LF after
    // every line; fully expanded it is the catalog file's text. An empty tree
    // copies nothing.
    void copyTree() {
        BrowseWindow b;
        MainWindow& w = *b.w;
        QAction* copyTree = w.commands().copyTree;
        QTreeView* view = w.viewer()->view();
        QClipboard* clipboard = QGuiApplication::clipboard();
        copyTree->trigger();
        QCOMPARE(clipboard->text(), QString("before"));

        b.open("Alpha");
        copyTree->trigger();
        QCOMPARE(clipboard->text(), QString("Programs\r\nDocs\r\nsetup.exe\r\n"));

        view->expand(indexOfPath(w, {"Programs"}));
        view->expand(indexOfPath(w, {"Programs", "Games"}));
        copyTree->trigger();
        QCOMPARE(clipboard->text(),
                 QString::fromUtf8("Programs\r\n\tTools\r\n\tGames\r\n\t\tsetup.exe\r\n"
                                   "\t\tcaf\uFFFD.txt\r\nDocs\r\nsetup.exe\r\n"));

        view->expandAll();
        copyTree->trigger();
        QFile file(dataFile("Alpha.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(clipboard->text(), displayText(file.readAll().toStdString()));
    }
};

QTEST_MAIN(CatalogViewerTest)
#include "CatalogViewerTest.moc"
