// The main window: its commands and menus, the first show, the width commands,
// shortcuts in the search fields, dialog centring, ResetStatus and the error box.
#include "app/Applic.h"
#include "app/Busy.h"
#include "app/Errors.h"
#include "app/Global.h"
#include "catalog/CatalogList.h"

#include "MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace vaultry;
using vaultry::test::MainWindowFixture;

namespace {

// Flattens a menu to object names in display order, with "-" for each separator, so that one
// string list comparison checks the commands, their order and their grouping together. Captions
// play no part here; commandTable checks those.
QStringList MenuLayout(const QMenu* menu) {
    QStringList names;
    for (const QAction* a : menu->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return names;
}

// Walks the rows from top to bottom, so the result is in display order and can be compared
// directly with an expected list. QListWidget::selectedItems() gives no such promise about its
// order.
QStringList SelectedTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected())
            texts << list->item(i)->text();
    }
    return texts;
}

} // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data fills the table for
// its namesake, which then runs once for each row. Tests that need a main window build their own
// MainWindowFixture, so nothing one test does to a window or its files carries over to the next.
class ApplicTest : public QObject {
    Q_OBJECT

private slots:
    void commandTable_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("visible");

        // The two flags default to true because only one command starts out otherwise. The row
        // name serves twice: it labels the row in the test output and is the object name by which
        // commandTable finds the action.
        const auto row = [](const char* name, const char* caption, const char* shortcut,
                            bool enabled = true, bool visible = true) {
            QTest::newRow(name) << caption << shortcut << enabled << visible;
        };
        row("Action_Add", "&Add...", "Ctrl+N");
        row("Action_Update", "&Update...", "Ctrl+Shift+N");
        row("Action_Rename", "&Rename...", "F2");
        row("Action_Delete", "&Delete...", "Ctrl+Del");
        row("Action_Exit", "E&xit", "Ctrl+Q");
        row("Action_Find", "Find &panel", "Ctrl+F");
        row("Action_Sort", "Ascending &Sort", "Ctrl+R");
        row("Action_Filter", "&Filter...", "F5");
        // Starts disabled and hidden. The first show turns it on when it finds its document, which
        // firstShow checks; the window in commandTable is not shown, so this row sees the state
        // before that decision.
        row("Action_Shortcuts", "&Additional shortcuts...", "Ctrl+F1", false, false);
        row("Action_About", "&About...", "");
        row("Action_MaxRestore", "", "F12");
        row("Action_TreeLeft", "", "Alt+Z");
        row("Action_TreeRight", "", "Alt+X");
        row("Action_Explore", "", "Ctrl+Shift+E");
        // An action with several shortcuts lists them here joined by "; ", in the order the action
        // holds them. The main Return key and the keypad's Enter are different keys to Qt, so both
        // have to be bound.
        row("Action_Properties", "", "Alt+Return; Alt+Enter");
        row("Action_Copy", "&Copy tree", "");
        row("Action_SelectAll", "Select &All", "Ctrl+A");
        row("Action_Copy_Searchresults", "&Copy search results", "");
    }

    void commandTable() {
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QFETCH(bool, enabled);
        QFETCH(bool, visible);
        MainWindowFixture f;
        TApp_Vaultry& w = f.NewWindow();
        // Looks the action up by the row name. A renamed action makes findChild return null, and
        // the check below ends the row before the pointer is used.
        auto* action = w.findChild<QAction*>(QTest::currentDataTag());
        QVERIFY(action);
        // A window shortcut works only if its action is attached to a widget of that window.
        // Commands such as Action_TreeLeft, which menus() finds in none of the menus, depend on
        // being added to the window itself.
        QVERIFY(w.actions().contains(action));
        QCOMPARE(action->text(), caption);
        QStringList keys;
        // PortableText spells keys the same way on each platform and in each language, so the
        // table can hold fixed strings such as "Ctrl+Shift+N". The default native format could
        // differ between machines.
        for (const QKeySequence& k : action->shortcuts())
            keys << k.toString(QKeySequence::PortableText);
        QCOMPARE(keys.join("; "), shortcut);
        QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
        QCOMPARE(action->isEnabled(), enabled);
        QCOMPARE(action->isVisible(), visible);
    }

    void menus() {
        MainWindowFixture f;
        TApp_Vaultry& w = f.NewWindow();
        QStringList bar;
        for (const QAction* a : w.menuBar()->actions())
            bar << a->text();
        QCOMPARE(bar, (QStringList{"&File", "&Tools", "&Help"}));
        QCOMPARE(MenuLayout(w.MenuFile),
                 (QStringList{"Action_Add", "Action_Update", "-", "Action_Rename", "Action_Delete",
                              "-", "Action_Exit"}));
        QCOMPARE(MenuLayout(w.MenuTools),
                 (QStringList{"Action_Find", "Action_Sort", "-", "Action_Filter"}));
        QCOMPARE(MenuLayout(w.MenuHelp), (QStringList{"Action_Shortcuts", "-", "Action_About"}));
        QCOMPARE(MenuLayout(w.PopupMenu1), QStringList{"Action_Copy"});
        QCOMPARE(MenuLayout(w.PopupMenu2), QStringList{"Action_SelectAll"});
        QCOMPARE(MenuLayout(w.PopupMenu3), QStringList{"Action_Copy_Searchresults"});
        // Both commands are toggles, and their ticks have to agree with the initial state: the
        // find panel starts hidden, so Find is unticked, and the list starts in ascending order,
        // so Sort is ticked.
        QVERIFY(w.Action_Find->isCheckable() && !w.Action_Find->isChecked());
        QVERIFY(w.Action_Sort->isCheckable() && w.Action_Sort->isChecked());
    }

    // The first show: caption, progress bar in panel 0, the catalog list filled
    // and sorted with the first catalog selected, Find disabled by the empty field,
    // and Additional shortcuts only when Functions.rtf lies beside the program.
    void firstShow_data() {
        QTest::addColumn<QStringList>("catalogs");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<bool>("functionsFile");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("focused");

        // The mixed case is deliberate test data. A comparison that ignores case gives alpha,
        // Beta, Gamma; a plain byte comparison would put both capitalised names before "alpha" and
        // fail the first row.
        const QStringList three{"Beta", "alpha", "Gamma"};
        QTest::newRow("three, ascending")
            << three << true << false << QStringList{"alpha", "Beta", "Gamma"}
            << QStringList{"alpha"} << "alpha";
        QTest::newRow("three, descending")
            << three << false << true << QStringList{"Gamma", "Beta", "alpha"}
            << QStringList{"Gamma"} << "Gamma";
        // With a single catalog the list has a current item but an empty selection. The row keeps
        // these two notions apart: selected is empty while focused is "Only".
        QTest::newRow("one catalog: focused, not selected")
            << QStringList{"Only"} << true << false << QStringList{"Only"} << QStringList()
            << "Only";
        QTest::newRow("none") << QStringList() << true << false << QStringList() << QStringList()
                              << "";
        QTest::newRow("one catalog, descending") << QStringList{"Only"} << false << false
                                                 << QStringList{"Only"} << QStringList() << "Only";
        QTest::newRow("none, descending")
            << QStringList() << false << false << QStringList() << QStringList() << "";
    }

    void firstShow() {
        QFETCH(QStringList, catalogs);
        QFETCH(bool, ascending);
        QFETCH(bool, functionsFile);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, selected);
        QFETCH(QString, focused);

        MainWindowFixture f;
        // The catalogs, the document and the settings have to be on disk before the window is
        // shown, since the first show reads them.
        for (const QString& name : catalogs)
            f.WriteFile("Catalogs/" + name + ".txt");
        if (functionsFile)
            f.WriteFile("Functions.rtf");
        // The sort order comes from Settings.ini beside the program.
        f.WriteFile("Settings.ini",
                    ascending ? "[SETTINGS]\nSort order=1\n" : "[SETTINGS]\nSort order=0\n");

        TApp_Vaultry& w = f.NewWindow();
        // The caption differs before and after show(), which proves that the first show sets it
        // and not the constructor.
        QCOMPARE(w.windowTitle(), QString("Archiver"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QCOMPARE(w.windowTitle(), QString("Vaultry"));
        QCOMPARE(QString::fromStdString(CatalogFolder), f.ProgramDir() + "/Catalogs/");
        QCOMPARE(w.ProgressBar1->parentWidget(), w.StatusBar1);
        QVERIFY(w.ProgressBar1->isVisible());
        QCOMPARE(w.ProgressBar1->width(), 80);
        // The bar has to be left of the first text panel. Together with its parent being the
        // status bar, this places it in panel 0, while the text panels are numbered from 1 to 3.
        QVERIFY(w.ProgressBar1->x() < w.StatusPanel1->x());
        QCOMPARE(w.StatusPanel1->width(), 160);
        QCOMPARE(w.StatusPanel2->width(), 160);
        QCOMPARE(w.ProgressBar1->value(), 0);
        for (int panel = 1; panel <= 3; ++panel)
            QVERIFY(w.StatusText(panel).isEmpty());
        QVERIFY(!w.Panel1->isVisible());
        QCOMPARE(w.ListBox1->width(), 200);
        QCOMPARE(w.TreeView1->model()->rowCount(), 0);

        QStringList texts;
        for (int i = 0; i < w.ListBox1->count(); ++i)
            texts << w.ListBox1->item(i)->text();
        QCOMPARE(texts, listed);
        QCOMPARE(SelectedTexts(w.ListBox1), selected);
        // SelectedItemText returns the text of the current item even when nothing is selected, as
        // the row with one catalog shows, and an empty string for an empty list. Delete is
        // expected to follow the list in the same way: enabled as soon as there is an entry.
        QCOMPARE(QString::fromStdString(SelectedItemText(w.ListBox1)), focused);
        QCOMPARE(w.Action_Delete->isEnabled(), !listed.isEmpty());
        QVERIFY(!w.Button1->isEnabled());
        QCOMPARE(w.Action_Shortcuts->isVisible(), functionsFile);
        QCOMPARE(w.Action_Shortcuts->isEnabled(), functionsFile);
        QCOMPARE(CatalogLoading, false);
        QCOMPARE(MsgPressEsc, std::string("Press ESC to abort"));
    }

    // Alt+Z and Alt+X change the catalog list's width by exactly 10 pixels; the
    // tree takes up what the list gives.
    void catalogListWidthKeys() {
        MainWindowFixture f;
        TApp_Vaultry& w = f.NewWindow(MainWindowFixture::kActive);
        QCOMPARE(w.ListBox1->width(), 200);
        // The sum of both widths is the invariant. The list going from 200 to 190 must make the
        // tree 10 pixels wider, not leave a gap or resize the window.
        const int both = w.ListBox1->width() + w.TreeView1->width();
        QTest::keyClick(w.ListBox1, Qt::Key_Z, Qt::AltModifier);
        QCOMPARE(w.ListBox1->width(), 190);
        QCOMPARE(w.ListBox1->width() + w.TreeView1->width(), both);
        QTest::keyClick(w.ListBox1, Qt::Key_X, Qt::AltModifier);
        QCOMPARE(w.ListBox1->width(), 200);
        // Twenty presses take the list from 200 to 0 pixels, and the other five must change
        // nothing. The single Alt+X afterwards then gives 10; a width counted below zero in the
        // background would show up here. The keys go to the tree this time, so the shortcut is
        // also proved to work from there.
        for (int i = 0; i < 25; ++i)
            QTest::keyClick(w.TreeView1, Qt::Key_Z, Qt::AltModifier);
        QCOMPARE(w.ListBox1->width(), 0);
        QTest::keyClick(w.TreeView1, Qt::Key_X, Qt::AltModifier);
        QCOMPARE(w.ListBox1->width(), 10);
    }

    // Ctrl+F shows and hides the find panel and ticks its command without moving
    // the focus; Ctrl+A in a search field selects all catalogs, not the field's text.
    void findPanelAndShortcutsInSearchFields() {
        MainWindowFixture f;
        for (const char* name : {"a", "b", "c"})
            f.WriteFile(QString("Catalogs/%1.txt").arg(name));
        TApp_Vaultry& w = f.NewWindow(MainWindowFixture::kActive);
        FillCatalogList(f.Path("Catalogs/").toStdString(), "*.txt", w.ListBox1,
                        w.CatalogListCommands());
        w.ListBox1->setFocus();

        QTest::keyClick(w.ListBox1, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w.Panel1->isVisible());
        QVERIFY(w.Action_Find->isChecked());
        QVERIFY(w.ListBox1->hasFocus());
        QVERIFY(w.Panel1->height() >= 100);
        // QRect::bottom() is the top plus the height minus 1, so equality with height() - 1 means
        // that the result list reaches the last pixel row of the panel.
        QCOMPARE(w.ListBox2->geometry().bottom(), w.Panel1->height() - 1);

        w.Edit1->setFocus();
        // The field needs text of its own for the next key to be meaningful: a line edit normally
        // takes Ctrl+A to select its text, so with "lib" in it the test can tell which of the two
        // handled the key.
        QTest::keyClicks(w.Edit1, "lib");
        QTest::keyClick(w.Edit1, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(SelectedTexts(w.ListBox1), (QStringList{"a", "b", "c"}));
        QVERIFY(!w.Edit1->hasSelectedText());
        QCOMPARE(w.Edit1->text(), QString("lib"));

        // Sent while the focus is inside the panel that is about to disappear, so the shortcut has
        // to work from a search field as well as from the list.
        QTest::keyClick(w.Edit1, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!w.Panel1->isVisible());
        QVERIFY(!w.Action_Find->isChecked());

        // A hidden, disabled command's shortcut does nothing.
        QTest::keyClick(w.ListBox1, Qt::Key_F1, Qt::ControlModifier);
        QVERIFY(w.isVisible());
        // Ctrl+Q closes the window, which saves the settings beside the program.
        const QString ini = f.Path("Settings.ini");
        // Makes sure the file is not there yet; otherwise finding it after Ctrl+Q would not prove
        // that closing wrote it.
        QVERIFY(!QFile::exists(ini));
        QTest::keyClick(w.ListBox1, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!w.isVisible());
        QVERIFY(QFile::exists(ini));
    }

    void centerOnMainWindow_data() {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<QPoint>("expected");
        // Each half is rounded down by itself before subtracting. Across: 100 + 640/2 - 193/2 =
        // 100 + 320 - 96 = 324, whereas halving the difference, (640 - 193)/2 = 223, would give
        // 323. Down: 50 + 240 - 131 = 159.
        QTest::newRow("centred") << QRect(100, 50, 640, 480) << QSize(193, 263) << QPoint(324, 159);
        // A dialog wider than the window gets a negative position and is not pushed back onto the
        // screen: 0 + 50 - 150 = -100 across, 0 + 240 - 50 = 190 down.
        QTest::newRow("not clamped")
            << QRect(0, 0, 101, 480) << QSize(300, 100) << QPoint(-100, 190);
        QTest::newRow("halves drop the remainder")
            << QRect(-7, 3, 11, 9) << QSize(3, 5) << QPoint(-3, 5);
    }

    void centerOnMainWindow() {
        QFETCH(QRect, main);
        QFETCH(QSize, dialog);
        QFETCH(QPoint, expected);
        // Checks the arithmetic alone first, with exact numbers that do not depend on a window
        // system.
        QCOMPARE(CenteredPosition(main, dialog), expected);

        MainWindowFixture f;
        TApp_Vaultry& w = f.NewWindow();
        w.setGeometry(main);
        QDialog d;
        d.resize(dialog);
        // The expected position is worked out from the frames as they really are, since a window
        // manager may add borders or give the window another size than the one asked for.
        const QRect frame = w.frameGeometry();
        w.CenterOnMainWindow(&d);
        QCOMPARE(d.pos(), CenteredPosition(frame, d.frameGeometry().size()));
    }

    // The window is never shown here, so its caption is still the initial one that firstShow
    // checks. Finding the application title afterwards therefore shows that ResetStatus sets the
    // caption, besides putting its text in panel 2, emptying panel 3 and removing the wait cursor.
    void resetStatus() {
        MainWindowFixture f;
        TApp_Vaultry& w = f.NewWindow();
        w.SetStatusText(2, "Press ESC to abort");
        w.SetStatusText(3, "../Projects/readme.txt");
        SetHourglass(true);
        QVERIFY(QApplication::overrideCursor());
        w.ResetStatus("12 items found");
        QCOMPARE(w.StatusText(2), QString("12 items found"));
        QCOMPARE(w.StatusText(3), QString());
        QCOMPARE(w.windowTitle(), TApp_Vaultry::AppTitle());
        QCOMPARE(TApp_Vaultry::AppTitle(), QString("Vaultry"));
        QVERIFY(!QApplication::overrideCursor());
    }

    // The last character decides. Letters, digits and the slash get a full stop; the blank, the
    // quote, the parenthesis, the comma, the hyphen and the marks that already end a sentence get
    // none. An empty message has no last character and stays empty.
    void errorBoxFullStop_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << QByteArray("Cannot open file /c/Disk 1.txt")
                                << "Cannot open file /c/Disk 1.txt.";
        QTest::newRow("digit") << QByteArray("Invalid level (3) for item 7")
                               << "Invalid level (3) for item 7.";
        QTest::newRow("quote") << QByteArray("item \"x\"") << "item \"x\"";
        QTest::newRow("slash") << QByteArray("folder /") << "folder /.";
        QTest::newRow("full stop") << QByteArray("Done.") << "Done.";
        QTest::newRow("blank") << QByteArray("Done ") << "Done ";
        QTest::newRow("exclamation mark") << QByteArray("Stop!") << "Stop!";
        QTest::newRow("closing parenthesis") << QByteArray("(x)") << "(x)";
        QTest::newRow("comma") << QByteArray("a,") << "a,";
        QTest::newRow("hyphen") << QByteArray("a-") << "a-";
        // The message arrives as UTF-8 bytes. The two bytes C3 A9 have to be decoded to one letter
        // before the last character is judged, and that letter counts like an ASCII one.
        QTest::newRow("non-ASCII letter") << QByteArray("caf\xC3\xA9") << QString("caf\u00E9.");
        QTest::newRow("empty") << QByteArray() << "";
    }

    void errorBoxFullStop() {
        QFETCH(QByteArray, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message.toStdString()), shown);
    }

    // A failure reaching the guard shows the error box; the silent abort shows
    // nothing; the program goes on after either.
    void commandGuard() {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        int boxes = 0;
        // The error box blocks inside RunGuarded, so nothing after that call could close it. The
        // timer fires in the box's own event loop, copies what it shows and accepts it. It is
        // declared after the variables its lambda refers to, so it is destroyed before them.
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++boxes;
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                buttons = box->standardButtons();
                box->accept();
            }
        });
        closer.start();

        bool after = false;
        RunGuarded([&] {
            throw VaultryError("Cannot open file /tmp/x");
            after = true;
        });
        QCOMPARE(boxes, 1);
        QCOMPARE(title, QString("Vaultry"));
        QCOMPARE(text, QString("Cannot open file /tmp/x."));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!after);

        RunGuarded([] { throw EAbort(); });
        // Gives the 10 ms timer several more ticks, so a box that came up late would still be
        // counted. The count has to stay at the 1 from the first failure.
        QTest::qWait(50);
        QCOMPARE(boxes, 1);

        bool ran = false;
        RunGuarded([&] { ran = true; });
        QVERIFY(ran);
    }
};

QTEST_MAIN(ApplicTest)
#include "ApplicTest.moc"
