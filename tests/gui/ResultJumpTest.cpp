// The jump from a result line to its node: the occurrence count per catalog, the
// case rules of the count and of the walk, names that are not valid UTF-8, the
// catalog load it makes or spares, stale results, the cases where it does
// nothing, and Esc during the walk. Also the name comparison it uses.
#include "BrowseFixture.h"
#include "DialogDriver.h"

#include "core/search/ResultLine.h"
#include "core/text/Ascii.h"
#include "core/text/Utf8.h"
#include "gui/catalogs/NameMatcher.h"

using namespace browsetest;

namespace {

// Path of the node the jump selected, as the node-path panel shows it.
QString jumpTo(BrowseWindow& b, int row) {
    BrowseWindow::doubleClick(b.w->findPanel()->resultList(), row);
    return b.w->statusPanels()->panelText(StatusPanel::NodePath);
}

} // namespace

class ResultJumpTest : public QObject {
    Q_OBJECT

private slots:
    // Equal with case ignored: full Unicode lower-casing when both are valid
    // UTF-8, ASCII letters only when either is not.
    void nameMatcher_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("candidate");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << QByteArray("setup.exe") << QByteArray("setup.exe") << true;
        QTest::newRow("ASCII case") << QByteArray("README.TXT") << QByteArray("Readme.txt") << true;
        QTest::newRow("accented capital")
            << QByteArray("\xc3\xa9t\xc3\xa9.txt") << QByteArray("\xc3\x89t\xc3\xa9.TXT") << true;
        QTest::newRow("Kelvin sign") << QByteArray("k") << QByteArray("\xe2\x84\xaa") << true;
        QTest::newRow("Kelvin sign in a name") << QByteArray("\xe2\x84\xaa"
                                                             "b.dat")
                                               << QByteArray("KB.dat") << true;
        QTest::newRow("sharp s capital") << QByteArray("stra\xc3\x9f"
                                                       "e")
                                         << QByteArray("STRA\xe1\xba\x9e"
                                                       "E")
                                         << true;
        QTest::newRow("prefix only") << QByteArray("setup") << QByteArray("setup.exe") << false;
        QTest::newRow("longer") << QByteArray("setup.exe") << QByteArray("setup") << false;
        QTest::newRow("Latin-1 bytes, ASCII case")
            << QByteArray("caf\xe9.txt") << QByteArray("CAF\xe9.TXT") << true;
        QTest::newRow("Latin-1 capital not folded")
            << QByteArray("caf\xe9") << QByteArray("caf\xc9") << false;
        QTest::newRow("one side not UTF-8")
            << QByteArray("\xc3\xa9") << QByteArray("\xc3\x89\xff") << false;
        QTest::newRow("empty") << QByteArray() << QByteArray() << true;
    }

    void nameMatcher() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, candidate);
        QFETCH(bool, equal);
        QCOMPARE(NameMatcher(name.toStdString()).matches(candidate.toStdString()), equal);
        QCOMPARE(NameMatcher(candidate.toStdString()).matches(name.toStdString()), equal);
    }

    void textChecks() {
        QVERIFY(isAsciiText(""));
        QVERIFY(isAsciiText("abc"));
        QVERIFY(isAsciiText("exactly8"));
        QVERIFY(!isAsciiText("seventeen bytes \x80"));
        QVERIFY(!isAsciiText("\xe9"));
        QVERIFY(!isAsciiText("ab\xe9"
                             "defgh"));
        QVERIFY(isUtf8("caf\xc3\xa9"));
        QVERIFY(!isUtf8("caf\xe9"));
        QVERIFY(!isUtf8("\xc0\xaf"));         // overlong
        QVERIFY(!isUtf8("\xed\xa0\x80"));     // surrogate
        QVERIFY(!isUtf8("\xf4\x90\x80\x80")); // above U+10FFFF
        QVERIFY(!isUtf8("\xe2\x84"));         // cut short
        ResultLineParts parts;
        QVERIFY(splitResultLine("Disk: a: b", parts));
        QCOMPARE(parts.catalog, std::string_view("Disk"));
        QCOMPARE(parts.text, std::string_view("a: b"));
        const std::string longLine = "C: " + std::string(1500, 'x');
        QVERIFY(splitResultLine(longLine, parts));
        QCOMPARE(parts.text.size(), size_t(1000));
        QVERIFY(!splitResultLine("no separator", parts));
    }

    // A catalog name may hold ": " on Linux: a result line's catalog part is the
    // longest listed name it starts with, followed by ": ". With catalogs "a"
    // (holding x) and "a: b" (holding dir/x), "a: b: x" is the x of "a: b", and
    // "a: x" that of "a"; with only "a: b" listed, "a: b: x" is still its x.
    void catalogNamesHoldingColonAndBlank() {
        for (const bool bothListed : {true, false}) {
            BrowseWindow b(QStringList{});
            MainWindow& w = *b.w;
            if (bothListed)
                b.write("a", "x\r\n");
            b.write("a: b", "dir\r\n\tx\r\n");
            w.catalogList()->selectAllRows();
            b.search("x");
            const QStringList lines =
                bothListed ? QStringList{"a: x", "a: b: x"} : QStringList{"a: b: x"};
            QCOMPARE(b.results(), lines);

            QCOMPARE(jumpTo(b, lines.size() - 1), QString("../dir/x"));
            QCOMPARE(w.viewer()->currentCatalog(), std::string("a: b"));
            QCOMPARE(w.catalogList()->focusedCatalog(), std::string("a: b"));
            QCOMPARE(w.resultJump()->selectedResultText(), std::string("x"));
            if (bothListed) {
                QCOMPARE(jumpTo(b, 0), QString("../x"));
                QCOMPARE(w.viewer()->currentCatalog(), std::string("a"));
            }
        }
    }

    // Three setup.exe in one catalog: the first, second and third result line
    // select the first, second and third such node in pre-order.
    void nthOccurrence() {
        BrowseWindow b;
        MainWindow& w = *b.w;
        b.focus("Alpha");
        b.search("setup.exe");
        QCOMPARE(b.results(),
                 (QStringList{"Alpha: setup.exe", "Alpha: setup.exe", "Alpha: setup.exe"}));
        QCOMPARE(jumpTo(b, 0), QString("../Programs/Tools/setup.exe"));
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Alpha"));
        QCOMPARE(jumpTo(b, 1), QString("../Programs/Games/setup.exe"));
        QCOMPARE(jumpTo(b, 2), QString("../setup.exe"));
        QCOMPARE(jumpTo(b, 0), QString("../Programs/Tools/setup.exe"));
        // The ancestors are expanded; the focus stays in the result list.
        QTreeView* view = w.viewer()->view();
        QVERIFY(view->isExpanded(view->currentIndex().parent()));
        QVERIFY(w.findPanel()->resultList()->hasFocus());
    }

    // Result lines of two catalogs: each catalog counts only its own lines; a
    // result of another catalog selects and loads it, keeping the selection.
    void twoCatalogs() {
        BrowseWindow b;
        MainWindow& w = *b.w;
        CatalogListWidget* list = w.catalogList();
        list->selectAllRows();
        b.search("setup.exe");
        QCOMPARE(b.results(),
                 (QStringList{"Alpha: setup.exe", "Alpha: setup.exe", "Alpha: setup.exe",
                              "Beta: setup.exe", "Beta: setup.exe"}));
        list->clearSelection();
        list->selectRow(b.row("Alpha"));

        QCOMPARE(jumpTo(b, 4), QString("../setup.exe"));
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Beta"));
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::Catalog), QString("Beta"));
        QCOMPARE(list->focusedCatalog(), std::string("Beta"));
        QVERIFY(list->item(b.row("Alpha"))->isSelected()); // selected before, stays
        QCOMPARE(jumpTo(b, 3), QString("../Backup/setup.exe"));
        QCOMPARE(jumpTo(b, 1), QString("../Programs/Games/setup.exe"));
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Alpha"));
    }

    // The count is exact, case included; the walk ignores case. README.TXT is the
    // first of its exact name, so it selects the first node of that name with
    // case ignored: Readme.txt. Accented capitals are folded by the walk: the
    // result été.txt selects Été.txt.
    void caseRules() {
        BrowseWindow b;
        b.focus("Alpha");
        b.search("readme");
        QCOMPARE(b.results(), (QStringList{"Alpha: Readme.txt", "Alpha: README.TXT"}));
        QCOMPARE(jumpTo(b, 1), QString("../Programs/Tools/Readme.txt"));
        QCOMPARE(jumpTo(b, 0), QString("../Programs/Tools/Readme.txt"));

        b.search(QString::fromUtf8("\u00e9t\u00e9"));
        QCOMPARE(b.results(), QStringList{QString::fromUtf8("Alpha: \u00e9t\u00e9.txt")});
        QCOMPARE(jumpTo(b, 0), QString::fromUtf8("../Docs/\u00c9t\u00e9.txt"));
    }

    // A name that is not valid UTF-8 is jumped to by its bytes.
    void nonUtf8Name() {
        BrowseWindow b;
        b.focus("Alpha");
        b.search("caf");
        QCOMPARE(jumpTo(b, 0), QString::fromUtf8("../Programs/Games/caf\uFFFD.txt"));
        QCOMPARE(b.selectedNodeText(), std::string("caf\xE9.txt"));
    }

    // A result of the loaded catalog: nothing is loaded again, and the count panel shows
    // afterwards what it showed before the walk.
    void loadedCatalogNotReloaded() {
        BrowseWindow b;
        StatusBar* status = b.w->statusPanels();
        b.open("Alpha");
        b.search("setup.exe");
        status->setPanelText(StatusPanel::Catalog, "untouched");
        status->setPanelText(StatusPanel::Count, "before the walk");
        QCOMPARE(jumpTo(b, 2), QString("../setup.exe"));
        QCOMPARE(status->panelText(StatusPanel::Catalog), QString("untouched"));
        QCOMPARE(status->panelText(StatusPanel::Count), QString("before the walk"));
        QCOMPARE(status->progressBar()->value(), 0);
        QCOMPARE(status->progressBar()->maximum(), 12);
    }

    // A catalog written since the search: the jump says so and offers to search
    // again, and never jumps into the new file by the old lines. No leaves the
    // list and the tree as they were; Yes searches again, and the new lines jump.
    void changedCatalogOffersToSearchAgain() {
        BrowseWindow b;
        MainWindow& w = *b.w;
        b.focus("Alpha");
        b.search("setup.exe");
        QCOMPARE(b.results().size(), 3);
        b.open("Beta");
        b.write("Alpha", "Programs\r\n\tsetup.exe\r\n");
        b.focus("Alpha");
        const QString offer = "The catalog Alpha has changed since the search. Search again?";
        {
            vaultry::test::BoxAnswerer boxes;
            boxes.answer = "No";
            jumpTo(b, 2);
            QCOMPARE(boxes.texts(), QStringList{offer});
            QCOMPARE(boxes.boxes[0].title, QString("Confirm"));
        }
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Beta"));
        QCOMPARE(b.results().size(), 3);
        {
            vaultry::test::BoxAnswerer boxes;
            boxes.answer = "Yes";
            jumpTo(b, 2);
            QCOMPARE(boxes.texts(), QStringList{offer});
        }
        QCOMPARE(b.results(), QStringList{"Alpha: setup.exe"});
        QCOMPARE(jumpTo(b, 0), QString("../Programs/setup.exe"));
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Alpha"));
    }

    // A catalog replaced while the tree shows it, then searched: the lines are
    // the new file's, so the jump reads the tree again and finds the node.
    void treeOlderThanTheSearchIsReadAgain() {
        BrowseWindow b;
        MainWindow& w = *b.w;
        b.open("Alpha");
        QCOMPARE(w.viewer()->tree().count(), 12);
        b.write("Alpha", "Programs\r\n\tOld\r\n\tsetup.exe\r\n");
        b.focus("Alpha");
        b.search("setup.exe");
        vaultry::test::BoxAnswerer boxes;
        QCOMPARE(jumpTo(b, 0), QString("../Programs/setup.exe"));
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(w.viewer()->tree().count(), 3);
    }

    // No line selected, the line's catalog no longer listed, or a load running:
    // the jump does nothing.
    void nothingToDo() {
        BrowseWindow b;
        MainWindow& w = *b.w;
        StatusBar* status = w.statusPanels();
        ResultListView* results = w.findPanel()->resultList();
        ResultJump* jump = w.resultJump();
        w.catalogList()->selectAllRows();
        b.search("setup.exe");
        b.open("Alpha");

        // (Selecting a result shows its path in the node-path panel: "kept" is set after.)
        results->selectRow(4);
        QCOMPARE(jump->selectedResultText(), std::string("setup.exe"));
        results->clearSelection();
        QCOMPARE(jump->selectedResultText(), std::string());
        status->setPanelText(StatusPanel::NodePath, "kept");
        runGuarded([&] { jump->jumpToSelectedResult(); });
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString("kept"));

        QFile::remove(b.folder() + "Beta.txt");
        w.catalogList()->refill();
        b.focus("Alpha");
        results->selectRow(3); // "Beta: setup.exe"
        status->setPanelText(StatusPanel::NodePath, "kept");
        runGuarded([&] { jump->jumpToSelectedResult(); });
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString("kept"));
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Alpha"));
        QCOMPARE(w.catalogList()->focusedCatalog(), std::string("Alpha"));

        // The jump asked for while a catalog loads: the load of Big is under way
        // at its first event pass.
        QByteArray big = "Folder\r\n";
        for (int i = 0; i < 3000; ++i)
            big += "\tentry-" + QByteArray::number(i) + "\r\n";
        b.write("Big", big);
        results->selectRow(1);
        bool loading = false;
        QString pathDuringLoad;
        atFirstEventPass([&] {
            loading = w.viewer()->isLoading();
            status->setPanelText(StatusPanel::NodePath, "kept");
            runGuarded([&] { jump->jumpToSelectedResult(); });
            pathDuringLoad = status->panelText(StatusPanel::NodePath);
        });
        b.open("Big");
        QVERIFY(loading);
        QCOMPARE(pathDuringLoad, QString("kept"));
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Big"));
    }

    // Esc during the walk: no node is selected, the count panel shows its former text,
    // the node-path panel is not updated and the progress is back at 0.
    void escapeDuringWalk() {
        BrowseWindow b(QStringList{});
        MainWindow& w = *b.w;
        StatusBar* status = w.statusPanels();
        QByteArray big;
        for (int i = 0; i < 200; ++i)
            big += "node-" + QByteArray::number(i) + "\r\n";
        big += "target\r\n";
        b.write("Big", big);
        b.open("Big");
        b.search("target");
        w.findPanel()->resultList()->selectRow(0);
        status->setPanelText(StatusPanel::NodePath, "kept");
        atFirstEventPass([&] { pressEscape(&w); });
        runGuarded([&] { w.resultJump()->jumpToSelectedResult(); });
        releaseEscape(&w);
        QCOMPARE(b.selectedNodeText(), std::string());
        QCOMPARE(status->panelText(StatusPanel::Count), QString("1 items found"));
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString("kept"));
        QCOMPARE(status->progressBar()->value(), 0);

        runGuarded([&] { w.resultJump()->jumpToSelectedResult(); });
        QCOMPARE(b.selectedNodeText(), std::string("target"));
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString("../target"));
    }
};

QTEST_MAIN(ResultJumpTest)
#include "ResultJumpTest.moc"
