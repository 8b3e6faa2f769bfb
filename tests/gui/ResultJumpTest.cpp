// The jump from a result line to its node: the node of the line itself, also
// among names that differ only in case and between catalogs whose names make
// the same result line; the occurrence count of a catalog changed since the
// search, names that are not valid UTF-8, the catalog load it makes or spares,
// the cases where it does nothing, and Esc during the walk. Also the name
// comparison the walk uses.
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
    vaultry::test::waitUntilIdle();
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

    // A catalog name may hold ": " on Linux: the jump goes to the catalog a result
    // came from, never by the line's text. With catalogs "a" (holding x) and
    // "a: b" (holding dir/x), "a: b: x" is the x of "a: b", and "a: x" that of
    // "a"; with only "a: b" listed, "a: b: x" is still its x.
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

    // Names that differ only in case: each result selects its own node, by the
    // line it was found on, with ASCII letters or every letter folded by the
    // search. Accented capitals included: été.txt and Été.txt are two nodes.
    void namesDifferingInCase() {
        BrowseWindow b;
        MainWindow& w = *b.w;
        b.focus("Alpha");
        b.search("readme");
        QCOMPARE(b.results(), (QStringList{"Alpha: Readme.txt", "Alpha: README.TXT"}));
        QCOMPARE(jumpTo(b, 1), QString("../Docs/README.TXT"));
        QCOMPARE(b.selectedNodeText(), std::string("README.TXT"));
        QCOMPARE(jumpTo(b, 0), QString("../Programs/Tools/Readme.txt"));
        QCOMPARE(b.selectedNodeText(), std::string("Readme.txt"));

        b.search(QString::fromUtf8("\u00e9t\u00e9"));
        QCOMPARE(b.results(), QStringList{QString::fromUtf8("Alpha: \u00e9t\u00e9.txt")});
        QCOMPARE(jumpTo(b, 0), QString::fromUtf8("../Docs/\u00e9t\u00e9.txt"));

        w.commands().everyLetter->trigger();
        b.search(QString::fromUtf8("\u00c9T\u00c9"));
        QCOMPARE(b.results(), (QStringList{QString::fromUtf8("Alpha: \u00c9t\u00e9.txt"),
                                           QString::fromUtf8("Alpha: \u00e9t\u00e9.txt")}));
        QCOMPARE(jumpTo(b, 1), QString::fromUtf8("../Docs/\u00e9t\u00e9.txt"));
        QCOMPARE(jumpTo(b, 0), QString::fromUtf8("../Docs/\u00c9t\u00e9.txt"));
        QCOMPARE(b.selectedNodeText(), std::string("\xc3\x89t\xc3\xa9.txt"));
    }

    // Entry "old: notes.txt" of catalog Backup and entry "notes.txt" of catalog
    // "Backup: old" give the same result line; each jumps into its own catalog.
    void sameLineFromTwoCatalogs() {
        BrowseWindow b(QStringList{});
        MainWindow& w = *b.w;
        b.write("Backup", "Docs\r\n\told: notes.txt\r\n");
        b.write("Backup: old", "Mail\r\nnotes.txt\r\n");
        w.catalogList()->selectAllRows();
        b.search("notes");
        QCOMPARE(b.results(), (QStringList{"Backup: old: notes.txt", "Backup: old: notes.txt"}));
        QCOMPARE(jumpTo(b, 0), QString("../Docs/old: notes.txt"));
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Backup"));
        QCOMPARE(w.catalogList()->focusedCatalog(), std::string("Backup"));
        QCOMPARE(jumpTo(b, 1), QString("../notes.txt"));
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Backup: old"));
        QCOMPARE(jumpTo(b, 0), QString("../Docs/old: notes.txt"));
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Backup"));
    }

    // A name that is not valid UTF-8 is jumped to by its bytes.
    void nonUtf8Name() {
        BrowseWindow b;
        b.focus("Alpha");
        b.search("caf");
        QCOMPARE(jumpTo(b, 0), QString::fromUtf8("../Programs/Games/caf\uFFFD.txt"));
        QCOMPARE(b.selectedNodeText(), std::string("caf\xE9.txt"));
    }

    // A result of the loaded catalog: nothing is loaded again, and the count panel
    // shows afterwards what it showed before, also after a walk (the catalog file
    // replaced since the search, the tree holding it as loaded). A tree loaded
    // before the file was replaced and searched is loaded again.
    void loadedCatalogNotReloaded() {
        BrowseWindow b;
        StatusBar* status = b.w->statusPanels();
        b.open("Alpha");
        b.search("setup.exe");
        status->setPanelText(StatusPanel::Catalog, "untouched");
        status->setPanelText(StatusPanel::Count, "before the jump");
        QCOMPARE(jumpTo(b, 2), QString("../setup.exe"));
        QCOMPARE(status->panelText(StatusPanel::Catalog), QString("untouched"));
        QCOMPARE(status->panelText(StatusPanel::Count), QString("before the jump"));
        QCOMPARE(status->progressBar()->value(), 0);

        QFile::remove(b.folder() + "Alpha.txt");
        QVERIFY(QFile::copy(dataFile("Alpha.txt"), b.folder() + "Alpha.txt"));
        {
            // The walk finds the node, and the user is told the file was written.
            vaultry::test::BoxAnswerer boxes;
            boxes.answer = "No";
            QCOMPARE(jumpTo(b, 1), QString("../Programs/Games/setup.exe"));
            QCOMPARE(boxes.texts(),
                     QStringList{"The catalog Alpha has changed since the search. Search again?"});
        }
        QCOMPARE(status->panelText(StatusPanel::Catalog), QString("untouched"));
        QCOMPARE(status->panelText(StatusPanel::Count), QString("before the jump"));
        QCOMPARE(status->progressBar()->value(), 0);
        QCOMPARE(status->progressBar()->maximum(), 12); // the walk went over the tree

        // Searched again, the tree no longer holds the file searched: it is loaded
        // for the line's own node.
        b.search("setup.exe");
        QCOMPARE(jumpTo(b, 0), QString("../Programs/Tools/setup.exe"));
        QCOMPARE(status->panelText(StatusPanel::Catalog), QString("Alpha"));
        QCOMPARE(status->panelText(StatusPanel::Count), QString("12 files and folders"));
    }

    // A catalog written since the search: the jump counts in the present content
    // (the N-th node of that name, none here: the file holds one setup.exe), says
    // that the catalog changed and offers to search again. No leaves the list as
    // it was; Yes searches again, and the new lines jump to their own nodes.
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
            QCOMPARE(jumpTo(b, 2), QString(".."));
            QCOMPARE(boxes.texts(), QStringList{offer});
            QCOMPARE(boxes.boxes[0].title, QString("Confirm"));
        }
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Alpha"));
        QCOMPARE(w.viewer()->tree().count(), 2);
        QCOMPARE(b.selectedNodeText(), std::string());
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::Count), QString("2 files and folders"));
        QCOMPARE(b.results().size(), 3);
        {
            vaultry::test::BoxAnswerer boxes;
            boxes.answer = "Yes";
            jumpTo(b, 0);
            QCOMPARE(boxes.texts(), QStringList{offer});
            vaultry::test::waitUntilIdle();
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
        vaultry::test::waitUntilIdle();
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString("kept"));

        QFile::remove(b.folder() + "Beta.txt");
        w.catalogList()->refill();
        b.focus("Alpha");
        results->selectRow(3); // "Beta: setup.exe"
        status->setPanelText(StatusPanel::NodePath, "kept");
        runGuarded([&] { jump->jumpToSelectedResult(); });
        vaultry::test::waitUntilIdle();
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString("kept"));
        QCOMPARE(w.viewer()->currentCatalog(), std::string("Alpha"));
        QCOMPARE(w.catalogList()->focusedCatalog(), std::string("Alpha"));

        // The jump asked for while a catalog loads: the load of Big is held at
        // its 100th node.
        QByteArray big = "Folder\r\n";
        for (int i = 0; i < 3000; ++i)
            big += "\tentry-" + QByteArray::number(i) + "\r\n";
        b.write("Big", big);
        results->selectRow(1);
        WorkGate gate(100);
        b.openHeldAt("Big", gate);
        QVERIFY(w.viewer()->isLoading());
        status->setPanelText(StatusPanel::NodePath, "kept");
        runGuarded([&] { jump->jumpToSelectedResult(); });
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString("kept"));
        gate.release();
        vaultry::test::waitUntilIdle();
        w.viewer()->setLoadHook({});
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString("kept"));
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
        // Written again since the search: the jump walks the tree it holds.
        b.write("Big", big);
        w.findPanel()->resultList()->selectRow(0);
        status->setPanelText(StatusPanel::NodePath, "kept");
        // The walk is held at its first stretch until Esc has been seen.
        WorkGate gate(0);
        w.resultJump()->setWalkHook(
            [&gate](int64_t node, const StepControl& control) { gate.at(node, control); });
        runGuarded([&] { w.resultJump()->jumpToSelectedResult(); });
        QTRY_VERIFY(gate.reached());
        pressEscape(&w);
        vaultry::test::waitUntilIdle();
        releaseEscape(&w);
        w.resultJump()->setWalkHook({});
        QCOMPARE(b.selectedNodeText(), std::string());
        QCOMPARE(status->panelText(StatusPanel::Count), QString("1 items found"));
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString("kept"));
        QCOMPARE(status->progressBar()->value(), 0);

        // Without Esc the walk finds it (and tells that the file was written).
        vaultry::test::BoxAnswerer boxes;
        boxes.answer = "No";
        runGuarded([&] { w.resultJump()->jumpToSelectedResult(); });
        vaultry::test::waitUntilIdle();
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(b.selectedNodeText(), std::string("target"));
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString("../target"));
    }
};

QTEST_MAIN(ResultJumpTest)
#include "ResultJumpTest.moc"
