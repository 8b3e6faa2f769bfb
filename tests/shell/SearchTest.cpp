// The find panel: the Find button's state, which catalogs are searched, what
// matches, the result lines and the count, Esc and an unreadable catalog during a
// search, Copy search results, and where Enter goes.
#include "BrowseTestUtil.h"

using namespace browsetest;

class SearchTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QGuiApplication::clipboard()->setText(QStringLiteral("before")); }

    // Find is enabled exactly when the first term is not empty; blanks count.
    void findEnabled_data() {
        QTest::addColumn<QString>("term1");
        QTest::addColumn<QString>("term2");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("both empty") << ""
                                    << "" << false;
        QTest::newRow("second term only") << ""
                                          << "lib" << false;
        QTest::newRow("first term") << "lib"
                                    << "" << true;
        QTest::newRow("blanks") << "  "
                                << "" << true;
        QTest::newRow("both") << "a"
                              << "b" << true;
    }

    void findEnabled() {
        QFETCH(QString, term1);
        QFETCH(QString, term2);
        QFETCH(bool, enabled);
        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        QVERIFY(!w.Button1->isEnabled()); // the first show applies the rule
        w.Edit2->setText(term2);
        w.Edit1->setText(term1);
        QCOMPARE(w.Button1->isEnabled(), enabled);
        w.Edit1->clear();
        QVERIFY(!w.Button1->isEnabled());
        w.Edit1->setText(term1);
        w.Edit2->setText("changed");
        QCOMPARE(w.Button1->isEnabled(), enabled);
    }

    // What matches: ASCII letters folded, other letters not, both terms in any
    // order and overlapping, no wildcard characters, blanks as they are, depth
    // dropped from the result line.
    void matching_data() {
        QTest::addColumn<QString>("term1");
        QTest::addColumn<QString>("term2");
        QTest::addColumn<QByteArray>("catalog");
        QTest::addColumn<QStringList>("results");

        QTest::newRow("ASCII case folded")
            << "README"
            << "" << QByteArray("Docs\r\n\treadme.txt\r\n\tReadme.TXT\r\nREADME\r\nread.me\r\n")
            << QStringList{"Cat: readme.txt", "Cat: Readme.TXT", "Cat: README"};
        QTest::newRow("small accented letter")
            << QString::fromUtf8("caf\u00e9") << ""
            << QByteArray("caf\xc3\xa9\r\nCAF\xc3\x89\r\nCaf\xc3\xa9s\r\n")
            << QStringList{QString::fromUtf8("Cat: caf\u00e9"),
                           QString::fromUtf8("Cat: Caf\u00e9s")};
        QTest::newRow("capital accented letter")
            << QString::fromUtf8("\u00c9") << "" << QByteArray("caf\xc3\xa9\r\nCAF\xc3\x89\r\n")
            << QStringList{QString::fromUtf8("Cat: CAF\u00c9")};
        QTest::newRow("two terms, any order")
            << "abc"
            << "xyz" << QByteArray("xyzabc\r\nabc only\r\nxyz only\r\nABCxyz\r\n")
            << QStringList{"Cat: xyzabc", "Cat: ABCxyz"};
        QTest::newRow("overlapping terms")
            << "ab"
            << "bc" << QByteArray("abc\r\nab\r\nbc\r\nac\r\n") << QStringList{"Cat: abc"};
        QTest::newRow("asterisk is a character")
            << "a*b"
            << "" << QByteArray("a*b\r\naxb\r\nab\r\n") << QStringList{"Cat: a*b"};
        QTest::newRow("question mark is a character")
            << "?"
            << "" << QByteArray("what?\r\nwhat\r\n") << QStringList{"Cat: what?"};
        QTest::newRow("blanks") << "  "
                                << "" << QByteArray("a  b\r\na b\r\n\t  lead\r\n")
                                << QStringList{"Cat: a  b", "Cat:   lead"};
        QTest::newRow("depth and TABs dropped")
            << "deep"
            << "" << QByteArray("A\r\n\tB\r\n\t\tC\r\n\t\t\tdeep.txt\r\nnot here\r\n")
            << QStringList{"Cat: deep.txt"};
        QTest::newRow("nothing found") << "zzz"
                                       << "" << QByteArray("abc\r\n") << QStringList{};
    }

    void matching() {
        QFETCH(QString, term1);
        QFETCH(QString, term2);
        QFETCH(QByteArray, catalog);
        QFETCH(QStringList, results);
        BrowseWindow b(QStringList{});
        TApp_Vaultry& w = *b.w;
        b.Write("Cat", catalog);
        b.Focus("Cat");
        b.Search(term1, term2);
        QCOMPARE(b.Results(), results);
        QCOMPARE(w.StatusText(2), QString("%1 items found").arg(results.size()));
    }

    // Which catalogs are searched: none selected, none; exactly one selected, the
    // focused one even when it is not the selected one; else the selected ones
    // from the top of the list down. The list is emptied first, the progress
    // maximum is the number of selected catalogs, and the position ends at 0.
    void catalogsSearched() {
        BrowseWindow b({"Alpha", "Beta"});
        TApp_Vaultry& w = *b.w;
        b.Write("Gamma", "setup.exe\r\n");
        const int alpha = b.Row("Alpha"), beta = b.Row("Beta"), gamma = b.Row("Gamma");

        w.ListBox1->clearSelection();
        b.Search("setup");
        QCOMPARE(b.Results(), QStringList());
        QCOMPARE(w.StatusText(2), QString("0 items found"));
        QCOMPARE(w.ProgressBar1->maximum(), 0);

        // Beta selected, the focus on Gamma.
        w.ListBox1->clearSelection();
        SelectListItem(w.ListBox1, beta);
        w.ListBox1->selectionModel()->setCurrentIndex(w.ListBox1->model()->index(gamma, 0),
                                                      QItemSelectionModel::NoUpdate);
        b.Search("setup");
        QCOMPARE(b.Results(), QStringList{"Gamma: setup.exe"});
        QCOMPARE(w.ProgressBar1->maximum(), 1);

        // Gamma and Alpha selected, Gamma focused: Alpha's lines come first.
        w.ListBox1->clearSelection();
        SelectListItem(w.ListBox1, alpha);
        SelectListItem(w.ListBox1, gamma);
        b.Search("setup");
        QCOMPARE(b.Results(), (QStringList{"Alpha: setup.exe", "Alpha: setup.exe",
                                           "Alpha: setup.exe", "Gamma: setup.exe"}));
        QCOMPARE(w.StatusText(2), QString("4 items found"));
        QCOMPARE(w.ProgressBar1->maximum(), 2);
        QCOMPARE(w.ProgressBar1->value(), 0);
    }

    // A name that is not valid UTF-8 is found by its bytes, shown with a
    // replacement character and kept as bytes in the list.
    void resultBytes() {
        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        b.Focus("Alpha");
        b.Search("caf");
        QCOMPARE(b.Results(), QStringList{QString::fromUtf8("Alpha: caf\uFFFD.txt")});
        QCOMPARE(std::string(w.ListBox2->Line(0)), std::string("Alpha: caf\xE9.txt"));
        QCOMPARE(w.ListBox2->model()->index(0, 0).data().toString(),
                 QString::fromUtf8("Alpha: caf\uFFFD.txt"));
        QCOMPARE(w.ListBox2->model()->index(0, 0).data(kNameBytesRole).toByteArray(),
                 QByteArray("Alpha: caf\xE9.txt"));
    }

    // Esc during a search keeps the lines found so far, clears panel 2 and puts
    // the progress at 0; the progress never leaves 0 .. the number of selected
    // catalogs. Here Esc comes at the first event pass, while the 32nd of forty
    // one-line catalogs is searched.
    void escapeKeepsResults() {
        BrowseWindow b(QStringList{});
        TApp_Vaultry& w = *b.w;
        for (int i = 0; i < 40; ++i)
            b.Write(QString("Disk%1").arg(i, 2, 10, QChar('0')), "match.txt\r\n");
        SelectAllListItems(w.ListBox1);
        int highest = 0;
        connect(w.ProgressBar1, &QProgressBar::valueChanged,
                [&highest](int value) { highest = std::max(highest, value); });
        AtFirstEventPass([&] { PressEscape(&w); });
        b.Search("match");
        ReleaseEscape(&w);
        const int found = w.ListBox2->Count();
        QVERIFY2(found >= 20 && found < 40, qPrintable(QString::number(found)));
        QCOMPARE(b.Results().first(), QString("Disk00: match.txt"));
        QCOMPARE(w.StatusText(2), QString());
        QCOMPARE(w.ProgressBar1->value(), 0);
        QCOMPARE(w.ProgressBar1->maximum(), 40);
        QVERIFY(highest > 0 && highest <= 40);
    }

    // A selected catalog whose file is gone stops the search there with the
    // file-open error; the lines found before stay.
    void unreadableCatalog() {
        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        b.Write("Gone", "setup.exe\r\n");
        QFile::remove(b.Folder() + "Gone.txt");
        SelectAllListItems(w.ListBox1); // Alpha, Beta, Gone
        ErrorBoxes boxes;
        w.Edit1->setText("setup");
        w.Button1->click();
        QCOMPARE(boxes.texts, QStringList{"Cannot open file " + b.Folder() + "Gone.txt."});
        QCOMPARE(w.ListBox2->Count(), 5);
        QCOMPARE(w.StatusText(2), QString());
        QCOMPARE(w.ProgressBar1->value(), 0);
    }

    // Copy search results: every line as the list shows it, CR LF after each; an
    // empty list copies nothing.
    void copyResults() {
        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        QClipboard* clipboard = QGuiApplication::clipboard();
        w.Action_Copy_Searchresults->trigger();
        QCOMPARE(clipboard->text(), QString("before"));

        SelectAllListItems(w.ListBox1);
        b.Search("a");
        QCOMPARE(w.ListBox2->Count(), 7);
        w.Action_Copy_Searchresults->trigger();
        QCOMPARE(clipboard->text(), b.Results().join("\r\n") + "\r\n");
        QVERIFY(clipboard->text().contains(QString::fromUtf8("Alpha: caf\uFFFD.txt\r\n")));
    }

    // Where Enter goes. While Find is the default button (the focus is not in the
    // result list), a plain Enter anywhere clicks it when the panel shows and Find
    // is enabled; otherwise the focused control has the key: the catalog list
    // loads, the result list jumps. Outcomes: "search", "load" (Beta, the focused
    // catalog), "jump" (Alpha, the selected result's catalog) or "nothing".
    void enterRouting_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("findEnabled");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("outcome");

        const auto row = [](const char* name, const char* control, bool panel, bool enabled,
                            Qt::KeyboardModifiers modifiers, const char* outcome) {
            QTest::newRow(name) << control << panel << enabled << int(modifiers) << outcome;
        };
        row("Edit1", "Edit1", true, true, Qt::NoModifier, "search");
        row("Edit2", "Edit2", true, true, Qt::NoModifier, "search");
        row("Find button", "Button1", true, true, Qt::NoModifier, "search");
        row("catalog list", "ListBox1", true, true, Qt::NoModifier, "search");
        row("catalog list, Shift", "ListBox1", true, true, Qt::ShiftModifier, "load");
        row("catalog list, Ctrl", "ListBox1", true, true, Qt::ControlModifier, "load");
        row("catalog list, Find disabled", "ListBox1", true, false, Qt::NoModifier, "load");
        row("catalog list, panel hidden", "ListBox1", false, true, Qt::NoModifier, "load");
        row("tree", "TreeView1", true, true, Qt::NoModifier, "search");
        row("tree, panel hidden", "TreeView1", false, true, Qt::NoModifier, "nothing");
        row("Edit1, Find disabled", "Edit1", true, false, Qt::NoModifier, "nothing");
        row("Edit1, Ctrl", "Edit1", true, true, Qt::ControlModifier, "nothing");
        row("result list", "ListBox2", true, true, Qt::NoModifier, "jump");
        row("result list, Shift", "ListBox2", true, true, Qt::ShiftModifier, "jump");
        row("result list, Ctrl", "ListBox2", true, true, Qt::ControlModifier, "jump");
        row("result list, Find disabled", "ListBox2", true, false, Qt::NoModifier, "jump");
    }

    void enterRouting() {
        QFETCH(QString, control);
        QFETCH(bool, panel);
        QFETCH(bool, findEnabled);
        QFETCH(int, modifiers);
        QFETCH(QString, outcome);

        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        w.Action_Find->trigger();
        QVERIFY(w.Panel1->isVisible());
        // One result line of Alpha, selected; then Beta focused, nothing loaded.
        b.Focus("Alpha");
        b.Search("Tools");
        QCOMPARE(b.Results(), QStringList{"Alpha: Tools"});
        w.ListBox2->SelectRow(0);
        b.Focus("Beta");
        w.Edit1->setText(findEnabled ? "setup" : "");
        if (!panel)
            w.Action_Find->trigger();
        w.SetStatusText(2, "");

        auto* target = w.findChild<QWidget*>(control);
        QVERIFY(target);
        target->setFocus();
        QVERIFY(target->hasFocus());
        QCOMPARE(w.Button1->isDefault(), control != "ListBox2");
        QTest::keyClick(target, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));

        QString happened = "nothing";
        if (w.StatusText(2).endsWith("items found"))
            happened = "search";
        else if (CurrentCatalog == "Beta")
            happened = "load";
        else if (CurrentCatalog == "Alpha")
            happened = "jump";
        QCOMPARE(happened, outcome);
        if (outcome == "jump")
            QCOMPARE(w.StatusText(3), QString("../Programs/Tools"));

        // Leaving the result list makes Find the default button again.
        w.Edit1->setFocus();
        QVERIFY(w.Button1->isDefault());
    }

    // A search command that comes while a load polls is held off.
    void searchHeldOffDuringLoad() {
        BrowseWindow b;
        TApp_Vaultry& w = *b.w;
        QByteArray big = "Folder\r\n";
        for (int i = 0; i < 3000; ++i)
            big += "\tsetup-" + QByteArray::number(i) + "\r\n";
        b.Write("Big", big);
        w.Action_Find->trigger();
        w.Edit1->setText("setup");
        bool clicked = false;
        AtFirstEventPass([&] {
            w.Button1->click();
            clicked = true;
        });
        b.Open("Big");
        QVERIFY(clicked);
        QCOMPARE(w.ListBox2->Count(), 0);
        QCOMPARE(w.StatusText(2), QString("3001 files and folders"));
    }
};

QTEST_MAIN(SearchTest)
#include "SearchTest.moc"
