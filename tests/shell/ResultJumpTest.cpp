// The jump from a result line to its node: the occurrence count per catalog, the
// case rules of the count and of the walk, names that are not valid UTF-8, the
// catalog load it makes or spares, stale results, the cases where it does
// nothing, and Esc during the walk. Also the name comparison it uses.
#include "BrowseTestUtil.h"

#include "browse/ResultText.h"

using namespace browsetest;

namespace {

// Path of the node the jump selected, as status panel 3 shows it.
QString JumpTo(BrowseWindow& b, int row) {
    BrowseWindow::DoubleClick(b.w->ListBox2, row);
    return b.w->StatusText(3);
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
        QCOMPARE(NameMatcher(name.toStdString()).Matches(candidate.toStdString()), equal);
        QCOMPARE(NameMatcher(candidate.toStdString()).Matches(name.toStdString()), equal);
    }

    void textChecks() {
        QVERIFY(IsAsciiText(""));
        QVERIFY(IsAsciiText("abc"));
        QVERIFY(IsAsciiText("exactly8"));
        QVERIFY(!IsAsciiText("seventeen bytes \x80"));
        QVERIFY(!IsAsciiText("\xe9"));
        QVERIFY(!IsAsciiText("ab\xe9"
                             "defgh"));
        QVERIFY(IsUtf8Text("caf\xc3\xa9"));
        QVERIFY(!IsUtf8Text("caf\xe9"));
        QVERIFY(!IsUtf8Text("\xc0\xaf"));         // overlong
        QVERIFY(!IsUtf8Text("\xed\xa0\x80"));     // surrogate
        QVERIFY(!IsUtf8Text("\xf4\x90\x80\x80")); // above U+10FFFF
        QVERIFY(!IsUtf8Text("\xe2\x84"));         // cut short
        ResultLineParts parts;
        QVERIFY(SplitResultLine("Disk: a: b", parts));
        QCOMPARE(parts.catalog, std::string_view("Disk"));
        QCOMPARE(parts.text, std::string_view("a: b"));
        const std::string longLine = "C: " + std::string(1500, 'x');
        QVERIFY(SplitResultLine(longLine, parts));
        QCOMPARE(parts.text.size(), size_t(1000));
        QVERIFY(!SplitResultLine("no separator", parts));
    }

    // Three setup.exe in one catalog: the first, second and third result line
    // select the first, second and third such node in pre-order.
    void nthOccurrence() {
        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        b.Focus("Alpha");
        b.Search("setup.exe");
        QCOMPARE(b.Results(),
                 (QStringList{"Alpha: setup.exe", "Alpha: setup.exe", "Alpha: setup.exe"}));
        QCOMPARE(JumpTo(b, 0), QString("../Programs/Tools/setup.exe"));
        QCOMPARE(CurrentCatalog, std::string("Alpha"));
        QCOMPARE(JumpTo(b, 1), QString("../Programs/Games/setup.exe"));
        QCOMPARE(JumpTo(b, 2), QString("../setup.exe"));
        QCOMPARE(JumpTo(b, 0), QString("../Programs/Tools/setup.exe"));
        // The ancestors are expanded; the focus stays in the result list.
        QVERIFY(w.TreeView1->isExpanded(w.TreeView1->currentIndex().parent()));
        QVERIFY(w.ListBox2->hasFocus());
    }

    // Result lines of two catalogs: each catalog counts only its own lines; a
    // result of another catalog selects and loads it, keeping the selection.
    void twoCatalogs() {
        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        SelectAllListItems(w.ListBox1);
        b.Search("setup.exe");
        QCOMPARE(b.Results(),
                 (QStringList{"Alpha: setup.exe", "Alpha: setup.exe", "Alpha: setup.exe",
                              "Beta: setup.exe", "Beta: setup.exe"}));
        w.ListBox1->clearSelection();
        SelectListItem(w.ListBox1, b.Row("Alpha"));

        QCOMPARE(JumpTo(b, 4), QString("../setup.exe"));
        QCOMPARE(CurrentCatalog, std::string("Beta"));
        QCOMPARE(w.StatusText(1), QString("Beta"));
        QCOMPARE(SelectedItemText(w.ListBox1), std::string("Beta"));
        QVERIFY(w.ListBox1->item(b.Row("Alpha"))->isSelected()); // selected before, stays
        QCOMPARE(JumpTo(b, 3), QString("../Backup/setup.exe"));
        QCOMPARE(JumpTo(b, 1), QString("../Programs/Games/setup.exe"));
        QCOMPARE(CurrentCatalog, std::string("Alpha"));
    }

    // The count is exact, case included; the walk ignores case. README.TXT is the
    // first of its exact name, so it selects the first node of that name with
    // case ignored: Readme.txt. Accented capitals are folded by the walk: the
    // result été.txt selects Été.txt.
    void caseRules() {
        BrowseWindow b;
        b.Focus("Alpha");
        b.Search("readme");
        QCOMPARE(b.Results(), (QStringList{"Alpha: Readme.txt", "Alpha: README.TXT"}));
        QCOMPARE(JumpTo(b, 1), QString("../Programs/Tools/Readme.txt"));
        QCOMPARE(JumpTo(b, 0), QString("../Programs/Tools/Readme.txt"));

        b.Search(QString::fromUtf8("\u00e9t\u00e9"));
        QCOMPARE(b.Results(), QStringList{QString::fromUtf8("Alpha: \u00e9t\u00e9.txt")});
        QCOMPARE(JumpTo(b, 0), QString::fromUtf8("../Docs/\u00c9t\u00e9.txt"));
    }

    // A name that is not valid UTF-8 is jumped to by its bytes.
    void nonUtf8Name() {
        BrowseWindow b;
        b.Focus("Alpha");
        b.Search("caf");
        QCOMPARE(JumpTo(b, 0), QString::fromUtf8("../Programs/Games/caf\uFFFD.txt"));
        QCOMPARE(b.SelectedNodeText(), std::string("caf\xE9.txt"));
    }

    // A result of the loaded catalog: nothing is loaded again, and panel 2 shows
    // afterwards what it showed before the walk.
    void loadedCatalogNotReloaded() {
        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        b.Open("Alpha");
        b.Search("setup.exe");
        w.SetStatusText(1, "untouched");
        w.SetStatusText(2, "before the walk");
        QCOMPARE(JumpTo(b, 2), QString("../setup.exe"));
        QCOMPARE(w.StatusText(1), QString("untouched"));
        QCOMPARE(w.StatusText(2), QString("before the walk"));
        QCOMPARE(w.ProgressBar1->value(), 0);
        QCOMPARE(w.ProgressBar1->maximum(), 12);
    }

    // After the catalog changed, a result whose name now occurs fewer times
    // selects nothing: the selection stays as the fresh load left it, none.
    void staleResult() {
        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        b.Focus("Alpha");
        b.Search("setup.exe");
        b.Open("Beta");
        b.Write("Alpha", "Programs\r\n\tsetup.exe\r\n");
        QCOMPARE(JumpTo(b, 2), QString(".."));
        QCOMPARE(CurrentCatalog, std::string("Alpha"));
        QCOMPARE(w.Tree().Count(), 2);
        QCOMPARE(b.SelectedNodeText(), std::string());
        QCOMPARE(w.StatusText(2), QString("2 files and folders"));
        QCOMPARE(JumpTo(b, 0), QString("../Programs/setup.exe"));
    }

    // No line selected, the line's catalog no longer listed, or a load running:
    // the jump does nothing.
    void nothingToDo() {
        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        SelectAllListItems(w.ListBox1);
        b.Search("setup.exe");
        b.Open("Alpha");
        w.SetStatusText(3, "kept");

        w.ListBox2->SelectRow(4);
        QCOMPARE(w.SelectedResultText(), std::string("setup.exe"));
        w.ListBox2->clearSelection();
        QCOMPARE(w.SelectedResultText(), std::string());
        RunGuarded([&] { w.ListBox2DblClick(); });
        QCOMPARE(w.StatusText(3), QString("kept"));

        QFile::remove(b.Folder() + "Beta.txt");
        w.RefillCatalogList();
        b.Focus("Alpha");
        w.ListBox2->SelectRow(3); // "Beta: setup.exe"
        RunGuarded([&] { w.ListBox2DblClick(); });
        QCOMPARE(w.StatusText(3), QString("kept"));
        QCOMPARE(CurrentCatalog, std::string("Alpha"));
        QCOMPARE(SelectedItemText(w.ListBox1), std::string("Alpha"));

        w.ListBox2->SelectRow(1);
        CatalogLoading = true;
        RunGuarded([&] { w.ListBox2DblClick(); });
        CatalogLoading = false;
        QCOMPARE(w.StatusText(3), QString("kept"));
    }

    // Esc during the walk: no node is selected, panel 2 shows its former text,
    // panel 3 is not updated and the progress is back at 0.
    void escapeDuringWalk() {
        BrowseWindow b(QStringList{});
        TApp_Vaultry& w = *b.w;
        QByteArray big;
        for (int i = 0; i < 200; ++i)
            big += "node-" + QByteArray::number(i) + "\r\n";
        big += "target\r\n";
        b.Write("Big", big);
        b.Open("Big");
        b.Search("target");
        w.ListBox2->SelectRow(0);
        w.SetStatusText(3, "kept");
        AtFirstEventPass([&] { PressEscape(&w); });
        RunGuarded([&] { w.ListBox2DblClick(); });
        ReleaseEscape(&w);
        QCOMPARE(b.SelectedNodeText(), std::string());
        QCOMPARE(w.StatusText(2), QString("1 items found"));
        QCOMPARE(w.StatusText(3), QString("kept"));
        QCOMPARE(w.ProgressBar1->value(), 0);

        RunGuarded([&] { w.ListBox2DblClick(); });
        QCOMPARE(b.SelectedNodeText(), std::string("target"));
        QCOMPARE(w.StatusText(3), QString("../target"));
    }
};

QTEST_MAIN(ResultJumpTest)
#include "ResultJumpTest.moc"
