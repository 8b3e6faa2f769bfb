// The find panel: the Find button's state, which catalogs are searched, what
// matches, the result lines and the count, Esc and an unreadable catalog during a
// search, Copy search results, and where Enter goes.
#include "BrowseFixture.h"

using namespace browsetest;

class FindPanelTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QGuiApplication::clipboard()->setText(QStringLiteral("before")); }

    // The panel lays out from its texts at the current font: at the design's font
    // one line (label, fields, Find); with a 16-point font in a window too narrow
    // for that, the label stands whole above the fields instead of under them,
    // Find is as large as its text, and the results begin below the fields.
    void layoutFollowsTheFont_data() {
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("labelAbove");
        QTest::newRow("design font") << 7 << 640 << false;
        QTest::newRow("16 point, narrow") << 16 << 640 << true;
        QTest::newRow("16 point, wide") << 16 << 1200 << false;
    }

    void layoutFollowsTheFont() {
        QFETCH(int, pointSize);
        QFETCH(int, windowWidth);
        QFETCH(bool, labelAbove);
        const QFont before = QApplication::font();
        QFont font = before;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
        {
            BrowseWindow b;
            b.w->resize(windowWidth, 600);
            b.w->commands().findPanel->trigger();
            FindPanel* panel = b.w->findPanel();
            QTRY_VERIFY(panel->isVisible());
            QCoreApplication::processEvents();
            QCOMPARE(panel->labelAboveFields(), labelAbove);
            auto* label = panel->findChildren<QLabel*>().value(0);
            QVERIFY(label && label->text().startsWith("Find text"));
            const auto inPanel = [panel](QWidget* widget) {
                return QRect(widget->mapTo(panel, QPoint(0, 0)), widget->size());
            };
            QLineEdit* first = panel->firstTermEdit();
            QPushButton* find = panel->findButton();
            QVERIFY(!inPanel(label).intersects(inPanel(first)));
            QVERIFY(label->width() >= label->sizeHint().width());
            QVERIFY(find->width() >= find->sizeHint().width() && find->width() >= 81);
            QVERIFY(find->height() >= find->sizeHint().height() && find->height() >= 25);
            QVERIFY(inPanel(panel->resultList()).top() >= inPanel(find).bottom());
            QVERIFY(inPanel(find).right() < panel->width());
        }
        QApplication::setFont(before);
    }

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
        FindPanel* panel = b.w->findPanel();
        QPushButton* find = panel->findButton();
        QVERIFY(!find->isEnabled()); // the first show applies the rule
        panel->secondTermEdit()->setText(term2);
        panel->firstTermEdit()->setText(term1);
        QCOMPARE(find->isEnabled(), enabled);
        panel->firstTermEdit()->clear();
        QVERIFY(!find->isEnabled());
        panel->firstTermEdit()->setText(term1);
        panel->secondTermEdit()->setText("changed");
        QCOMPARE(find->isEnabled(), enabled);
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
        b.write("Cat", catalog);
        b.focus("Cat");
        b.search(term1, term2);
        QCOMPARE(b.results(), results);
        QCOMPARE(b.w->statusPanels()->panelText(StatusPanel::Count),
                 QString("%1 items found").arg(results.size()));
    }

    // Tools > "Ignore case of every letter": a small umlaut finds its capital, a
    // capital its small letter; unticked, the search answers as before.
    void everyLetterOnRequest() {
        BrowseWindow b(QStringList{});
        b.write("Obst", "\xc3\x84pfel\r\n\t\xc3\xa4pfel.txt\r\n\xc3\x96l\r\n");
        b.focus("Obst");
        QAction* everyLetter = b.w->commands().everyLetter;
        const QString small = QString::fromUtf8("\u00e4pfel");
        b.search(small);
        QCOMPARE(b.results(), QStringList{QString::fromUtf8("Obst: \u00e4pfel.txt")});
        everyLetter->trigger();
        QVERIFY(everyLetter->isChecked());
        b.search(small);
        QCOMPARE(b.results(), (QStringList{QString::fromUtf8("Obst: \u00c4pfel"),
                                           QString::fromUtf8("Obst: \u00e4pfel.txt")}));
        b.search(QString::fromUtf8("\u00f6L"));
        QCOMPARE(b.results(), QStringList{QString::fromUtf8("Obst: \u00d6l")});
        everyLetter->trigger();
        b.search(QString::fromUtf8("\u00f6L"));
        QCOMPARE(b.results(), QStringList{});
    }

    // Which catalogs are searched: none selected, none; exactly one selected, the
    // focused one even when it is not the selected one; else the selected ones
    // from the top of the list down. The list is emptied first, the progress
    // maximum is the number of selected catalogs, and the position ends at 0.
    void catalogsSearched() {
        BrowseWindow b({"Alpha", "Beta"});
        CatalogListWidget* list = b.w->catalogList();
        StatusBar* status = b.w->statusPanels();
        b.write("Gamma", "setup.exe\r\n");
        const int alpha = b.row("Alpha"), beta = b.row("Beta"), gamma = b.row("Gamma");

        list->clearSelection();
        b.search("setup");
        QCOMPARE(b.results(), QStringList());
        QCOMPARE(status->panelText(StatusPanel::Count), QString("0 items found"));
        QCOMPARE(status->progressBar()->maximum(), 0);

        // Beta selected, the focus on Gamma.
        list->clearSelection();
        list->selectRow(beta);
        list->selectionModel()->setCurrentIndex(list->model()->index(gamma, 0),
                                                QItemSelectionModel::NoUpdate);
        b.search("setup");
        QCOMPARE(b.results(), QStringList{"Gamma: setup.exe"});
        QCOMPARE(status->progressBar()->maximum(), 1);

        // Gamma and Alpha selected, Gamma focused: Alpha's lines come first.
        list->clearSelection();
        list->selectRow(alpha);
        list->selectRow(gamma);
        b.search("setup");
        QCOMPARE(b.results(), (QStringList{"Alpha: setup.exe", "Alpha: setup.exe",
                                           "Alpha: setup.exe", "Gamma: setup.exe"}));
        QCOMPARE(status->panelText(StatusPanel::Count), QString("4 items found"));
        QCOMPARE(status->progressBar()->maximum(), 2);
        QCOMPARE(status->progressBar()->value(), 0);
    }

    // A name that is not valid UTF-8 is found by its bytes, shown with a
    // replacement character and kept as bytes in the list.
    void resultBytes() {
        BrowseWindow b;
        ResultListView* results = b.w->findPanel()->resultList();
        b.focus("Alpha");
        b.search("caf");
        QCOMPARE(b.results(), QStringList{QString::fromUtf8("Alpha: caf\uFFFD.txt")});
        QCOMPARE(std::string(results->line(0)), std::string("Alpha: caf\xE9.txt"));
        QCOMPARE(results->model()->index(0, 0).data().toString(),
                 QString::fromUtf8("Alpha: caf\uFFFD.txt"));
        QCOMPARE(results->model()->index(0, 0).data(kNameBytesRole).toByteArray(),
                 QByteArray("Alpha: caf\xE9.txt"));
    }

    // Selecting a result (a click, the arrow keys) shows the path of its node in
    // the node-path panel and in its tooltip, read from its catalog file, and loads
    // nothing; the result lines stay as they are. A catalog written since the
    // search has no path to show.
    void resultPath() {
        BrowseWindow b;
        MainWindow& w = *b.w;
        StatusBar* status = w.statusPanels();
        ResultListView* results = w.findPanel()->resultList();
        w.commands().findPanel->trigger();
        w.catalogList()->selectAllRows();
        b.search("setup");
        const QStringList lines = {"Alpha: setup.exe", "Alpha: setup.exe", "Alpha: setup.exe",
                                   "Beta: setup.exe", "Beta: setup.exe"};
        QCOMPARE(b.results(), lines);
        const QStringList paths = {"../Programs/Tools/setup.exe", "../Programs/Games/setup.exe",
                                   "../setup.exe", "../Backup/setup.exe", "../setup.exe"};
        const auto tooltip = [results](int row) {
            return results->model()->index(row, 0).data(Qt::ToolTipRole);
        };

        const QPoint first = results->visualRect(results->model()->index(0, 0)).center();
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, first);
        for (int row = 0; row < lines.size(); ++row) {
            if (row > 0)
                QTest::keyClick(results, Qt::Key_Down);
            QCOMPARE(results->selectedRow(), row);
            QCOMPARE(status->panelText(StatusPanel::NodePath), paths[row]);
            QCOMPARE(tooltip(row).toString(), paths[row]);
        }
        QCOMPARE(w.viewer()->currentCatalog(), std::string());
        QCOMPARE(w.viewer()->tree().count(), 0);
        QCOMPARE(b.results(), lines);

        b.write("Beta", "setup.exe\r\n");
        QTest::keyClick(results, Qt::Key_Up);
        QCOMPARE(results->selectedRow(), 3);
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString());
        QVERIFY(!tooltip(3).isValid());
        QTest::keyClick(results, Qt::Key_Up);
        QCOMPARE(status->panelText(StatusPanel::NodePath), paths[2]);
    }

    // A result list longer than the view lays out at once (it lays itself out in
    // batches) reaches its last line once the search has ended: End selects it
    // and the view shows it.
    void longResultListReachesItsEnd() {
        BrowseWindow b(QStringList{});
        MainWindow& w = *b.w;
        ResultListView* results = w.findPanel()->resultList();
        const int lines = ResultListView::kLayoutBatch * 3 + 7;
        QByteArray catalog;
        for (int i = 0; i < lines; ++i)
            catalog += "\tsetup-" + QByteArray::number(i) + "\r\n";
        b.write("Big", catalog);
        w.commands().findPanel->trigger();
        b.focus("Big");
        b.search("setup");
        QCOMPARE(results->count(), lines);
        results->setFocus();
        results->selectRow(0);
        QTRY_VERIFY(results->visualRect(results->model()->index(lines - 1, 0)).isValid());
        QTest::keyClick(results, Qt::Key_End);
        QCOMPARE(results->selectedRow(), lines - 1);
        QVERIFY(results->viewport()->rect().intersects(
            results->visualRect(results->model()->index(lines - 1, 0))));
        QCOMPARE(b.results().last(), QString("Big: setup-%1").arg(lines - 1));
    }

    // Esc during a search keeps the lines found so far, clears the count panel and puts
    // the progress at 0; the progress never leaves 0 .. the number of selected
    // catalogs. Here Esc comes while the 32nd of forty one-line catalogs is
    // searched (the search is held there).
    void escapeKeepsResults() {
        BrowseWindow b(QStringList{});
        MainWindow& w = *b.w;
        QProgressBar* progress = w.statusPanels()->progressBar();
        for (int i = 0; i < 40; ++i)
            b.write(QString("Disk%1").arg(i, 2, 10, QChar('0')), "match.txt\r\n");
        w.catalogList()->selectAllRows();
        int highest = 0;
        connect(progress, &QProgressBar::valueChanged,
                [&highest](int value) { highest = std::max(highest, value); });
        WorkGate gate(31);
        w.findPanel()->setSearchHook(
            [&gate](int64_t file, const StepControl& control) { gate.at(file, control); });
        w.findPanel()->firstTermEdit()->setText("match");
        runGuarded([&] { w.findPanel()->searchSelectedCatalogs(); });
        QTRY_VERIFY(gate.reached());
        pressEscape(&w);
        vaultry::test::waitUntilIdle();
        releaseEscape(&w);
        w.findPanel()->setSearchHook({});
        // The lines of the 31 catalogs before the one that saw Esc.
        const int found = w.findPanel()->resultList()->count();
        QCOMPARE(found, 31);
        QCOMPARE(b.results().first(), QString("Disk00: match.txt"));
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::Count), QString());
        QCOMPARE(progress->value(), 0);
        QCOMPARE(progress->maximum(), 40);
        QVERIFY(highest > 0 && highest <= 40);
    }

    // A selected catalog whose file is gone stops the search there with the
    // file-open error; the lines found before stay.
    void unreadableCatalog() {
        BrowseWindow b;
        MainWindow& w = *b.w;
        b.write("Gone", "setup.exe\r\n");
        QFile::remove(b.folder() + "Gone.txt");
        w.catalogList()->selectAllRows(); // Alpha, Beta, Gone
        ErrorBoxes boxes;
        w.findPanel()->firstTermEdit()->setText("setup");
        w.findPanel()->findButton()->click();
        vaultry::test::waitUntilIdle();
        QCOMPARE(boxes.texts, QStringList{"Cannot open file " + b.folder() + "Gone.txt."});
        QCOMPARE(w.findPanel()->resultList()->count(), 5);
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::Count), QString());
        QCOMPARE(w.statusPanels()->progressBar()->value(), 0);
    }

    // Copy search results: every line as the list shows it, CR LF after each; an
    // empty list copies nothing.
    void copyResults() {
        BrowseWindow b;
        MainWindow& w = *b.w;
        QAction* copyResults = w.commands().copyResults;
        QClipboard* clipboard = QGuiApplication::clipboard();
        copyResults->trigger();
        QCOMPARE(clipboard->text(), QString("before"));

        w.catalogList()->selectAllRows();
        b.search("a");
        QCOMPARE(w.findPanel()->resultList()->count(), 7);
        copyResults->trigger();
        QCOMPARE(clipboard->text(), b.results().join("\r\n") + "\r\n");
        QVERIFY(clipboard->text().contains(QString::fromUtf8("Alpha: caf\uFFFD.txt\r\n")));
    }

    // Where Enter goes. While Find is the default button (the focus is not in the
    // result list), a plain Enter anywhere clicks it when the panel shows and Find
    // is enabled; otherwise the focused control has the key: the catalog list
    // loads, the result list jumps. Outcomes: "search", "load" (Beta, the focused
    // catalog), "jump" (Alpha, the selected result's catalog) or "nothing".
    void enterRouting_data() {
        QTest::addColumn<QString>("control"); // its object name
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("findEnabled");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("outcome");

        const auto row = [](const char* name, const char* control, bool panel, bool enabled,
                            Qt::KeyboardModifiers modifiers, const char* outcome) {
            QTest::newRow(name) << control << panel << enabled << int(modifiers) << outcome;
        };
        row("first term", "firstTerm", true, true, Qt::NoModifier, "search");
        row("second term", "secondTerm", true, true, Qt::NoModifier, "search");
        row("Find button", "findButton", true, true, Qt::NoModifier, "search");
        row("catalog list", "catalogList", true, true, Qt::NoModifier, "search");
        row("catalog list, Shift", "catalogList", true, true, Qt::ShiftModifier, "load");
        row("catalog list, Ctrl", "catalogList", true, true, Qt::ControlModifier, "load");
        row("catalog list, Find disabled", "catalogList", true, false, Qt::NoModifier, "load");
        row("catalog list, panel hidden", "catalogList", false, true, Qt::NoModifier, "load");
        row("tree", "treeView", true, true, Qt::NoModifier, "search");
        row("tree, panel hidden", "treeView", false, true, Qt::NoModifier, "nothing");
        row("first term, Find disabled", "firstTerm", true, false, Qt::NoModifier, "nothing");
        row("first term, Ctrl", "firstTerm", true, true, Qt::ControlModifier, "nothing");
        row("result list", "resultList", true, true, Qt::NoModifier, "jump");
        row("result list, Shift", "resultList", true, true, Qt::ShiftModifier, "jump");
        row("result list, Ctrl", "resultList", true, true, Qt::ControlModifier, "jump");
        row("result list, Find disabled", "resultList", true, false, Qt::NoModifier, "jump");
    }

    void enterRouting() {
        QFETCH(QString, control);
        QFETCH(bool, panel);
        QFETCH(bool, findEnabled);
        QFETCH(int, modifiers);
        QFETCH(QString, outcome);

        BrowseWindow b;
        MainWindow& w = *b.w;
        FindPanel* findPanel = w.findPanel();
        StatusBar* status = w.statusPanels();
        w.commands().findPanel->trigger();
        QVERIFY(findPanel->isVisible());
        // One result line of Alpha, selected; then Beta focused, nothing loaded.
        b.focus("Alpha");
        b.search("Tools");
        QCOMPARE(b.results(), QStringList{"Alpha: Tools"});
        findPanel->resultList()->selectRow(0);
        b.focus("Beta");
        findPanel->firstTermEdit()->setText(findEnabled ? "setup" : "");
        if (!panel)
            w.commands().findPanel->trigger();
        status->setPanelText(StatusPanel::Count, "");
        status->setPanelText(StatusPanel::NodePath,
                             ""); // the selection showed the result's path there

        auto* target = w.findChild<QWidget*>(control);
        QVERIFY(target);
        target->setFocus();
        QVERIFY(target->hasFocus());
        QCOMPARE(findPanel->findButton()->isDefault(), control != "resultList");
        QTest::keyClick(target, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        vaultry::test::waitUntilIdle();

        QString happened = "nothing";
        const std::string& current = w.viewer()->currentCatalog();
        if (status->panelText(StatusPanel::Count).endsWith("items found"))
            happened = "search";
        else if (current == "Beta")
            happened = "load";
        else if (current == "Alpha")
            happened = "jump";
        QCOMPARE(happened, outcome);
        if (outcome == "jump")
            QCOMPARE(status->panelText(StatusPanel::NodePath), QString("../Programs/Tools"));

        // Leaving the result list makes Find the default button again.
        findPanel->firstTermEdit()->setFocus();
        QVERIFY(findPanel->findButton()->isDefault());
    }

    // A search command that comes while a load runs is held off.
    void searchHeldOffDuringLoad() {
        BrowseWindow b;
        MainWindow& w = *b.w;
        QByteArray big = "Folder\r\n";
        for (int i = 0; i < 3000; ++i)
            big += "\tsetup-" + QByteArray::number(i) + "\r\n";
        b.write("Big", big);
        w.commands().findPanel->trigger();
        w.findPanel()->firstTermEdit()->setText("setup");
        WorkGate gate(100);
        b.openHeldAt("Big", gate);
        w.findPanel()->findButton()->click();
        gate.release();
        vaultry::test::waitUntilIdle();
        w.viewer()->setLoadHook({});
        QCOMPARE(w.findPanel()->resultList()->count(), 0);
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::Count),
                 QString("3001 files and folders"));
    }
};

QTEST_MAIN(FindPanelTest)
#include "FindPanelTest.moc"
