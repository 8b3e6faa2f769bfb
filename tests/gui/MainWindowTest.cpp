// The main window: its commands and menus, the first show, the width commands,
// shortcuts in the search fields, dialog centring, resetStatus and the error box.
#include "gui/app/MainWindow.h"
#include "core/Errors.h"
#include "core/settings/Messages.h"
#include "core/settings/ProgramFolders.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/browse/FindPanel.h"
#include "gui/browse/ResultListModel.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/DialogPlacement.h"
#include "gui/common/StatusBar.h"

#include "MainWindowFixture.h"

#include <QAccessible>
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
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <utility>

using namespace vaultry;
using vaultry::test::MainWindowFixture;

namespace {

// The window's commands by the names of their fields in MainWindow::Commands.
QList<std::pair<QString, QAction*>> namedCommands(const MainWindow& w) {
    const MainWindow::Commands& c = w.commands();
    // The table is kept by hand. A command left out of it shows up as "?" in menuLayout and goes
    // unnoticed by shortcutsAreDistinct, so a new field in Commands needs a line here and a row in
    // commandTable_data.
    return {{"add", c.add},
            {"update", c.update},
            {"restore", c.restore},
            {"rename", c.rename},
            {"remove", c.remove},
            {"details", c.details},
            {"exit", c.exit},
            {"findPanel", c.findPanel},
            {"everyLetter", c.everyLetter},
            {"sort", c.sort},
            {"filter", c.filter},
            {"duplicates", c.duplicates},
            {"shortcuts", c.shortcuts},
            {"about", c.about},
            {"maximize", c.maximize},
            {"narrowerList", c.narrowerList},
            {"widerList", c.widerList},
            {"explore", c.explore},
            {"properties", c.properties},
            {"openEntry", c.openEntry},
            {"showInFolder", c.showInFolder},
            {"copyTree", c.copyTree},
            {"selectAll", c.selectAll},
            {"copyResults", c.copyResults}};
}

// Looks the name up by walking the table; an unknown name gives null, so callers check the result
// before using it.
QAction* commandNamed(const MainWindow& w, const QString& name) {
    for (const auto& [commandName, action] : namedCommands(w)) {
        if (commandName == name)
            return action;
    }
    return nullptr;
}

// The menu's entries: the command's name, "-" for a separator, "?" for an
// action that is none of the window's commands.
QStringList menuLayout(const MainWindow& w, const QMenu* menu) {
    QStringList names;
    for (const QAction* a : menu->actions()) {
        QString name = a->isSeparator() ? QStringLiteral("-") : QStringLiteral("?");
        // Matches by action pointer, not by caption, so an action that sits in two menus, such as
        // openEntry, gets the same name in both. The placeholder chosen above stays when nothing
        // matches.
        for (const auto& [commandName, action] : namedCommands(w)) {
            if (action == a)
                name = commandName;
        }
        names << name;
    }
    return names;
}

// The menu of the menu bar with that title.
const QMenu* barMenu(const MainWindow& w, const QString& title) {
    for (const QAction* a : w.menuBar()->actions()) {
        // The title is compared with its ampersand, so callers pass "&File" and not "File". A
        // title that is not found gives null.
        if (a->text() == title)
            return a->menu();
    }
    return nullptr;
}

// Collects the texts in row order rather than in the order of selection, so that a test can
// compare them with a fixed list.
QStringList selectedTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected())
            texts << list->item(i)->text();
    }
    return texts;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the rows for
// the test it is named after. Tests that need a window build their own fixture as a local
// variable, so each data row also starts with a new one.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The row's tag does double duty: commandTable passes it to commandNamed, so it must be
    // spelled exactly as in namedCommands.
    void commandTable_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("visible");

        // The strings come in as const char* and Qt Test stores them as QString, which matches the
        // column types. The two defaults cover the usual command, which is enabled and visible.
        const auto row = [](const char* name, const char* caption, const char* shortcut,
                            bool enabled = true, bool visible = true) {
            QTest::newRow(name) << caption << shortcut << enabled << visible;
        };
        row("add", "&Add...", "Ctrl+N");
        row("update", "&Update...", "Ctrl+Shift+N");
        row("restore", "Restore &previous version...", "");
        row("rename", "&Rename...", "F2");
        row("remove", "&Delete...", "Ctrl+Del");
        row("details", "Catalog de&tails...", "Ctrl+I");
        row("exit", "E&xit", "Ctrl+Q");
        row("findPanel", "Find &panel", "Ctrl+F");
        row("everyLetter", "&Ignore case of every letter", "");
        row("sort", "Ascending &Sort", "Ctrl+R");
        row("filter", "&Filter...", "F5");
        row("duplicates", "Find &duplicates...", "");
        // The one command that starts disabled and hidden. The window is not shown in this test;
        // firstShow covers the case where the command becomes available.
        row("shortcuts", "&Additional shortcuts...", "Ctrl+F1", false, false);
        row("about", "&About...", "");
        // This command and the four after it have no caption and appear in none of the menus that
        // menus() checks, so these keys are what reaches them.
        row("maximize", "", "F12");
        row("narrowerList", "", "Alt+Z");
        row("widerList", "", "Alt+X");
        row("explore", "", "Ctrl+Shift+E");
        // Two key sequences on one action, listed in the order the action holds them, because
        // commandTable joins them with "; " before comparing.
        row("properties", "", "Alt+Return; Alt+Enter");
        row("openEntry", "&Open", "Ctrl+O");
        row("showInFolder", "Show in &folder", "Ctrl+Shift+O");
        row("copyTree", "&Copy tree", "");
        row("selectAll", "Select &All", "Ctrl+A");
        row("copyResults", "&Copy search results", "");
    }

    void commandTable() {
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QFETCH(bool, enabled);
        QFETCH(bool, visible);
        MainWindowFixture f;
        MainWindow& w = f.newWindow();
        QAction* action = commandNamed(w, QTest::currentDataTag());
        QVERIFY(action);
        // Qt fires an action's shortcut through the widgets the action was added to. Commands that
        // sit in no menu, or in a context menu alone, would lose their keys if they were not added
        // to the window itself.
        QVERIFY(w.actions().contains(action));
        QCOMPARE(action->text(), caption);
        QStringList keys;
        // PortableText gives the same spelling on each platform, whereas the native form may be
        // translated or use symbols.
        for (const QKeySequence& k : action->shortcuts())
            keys << k.toString(QKeySequence::PortableText);
        QCOMPARE(keys.join("; "), shortcut);
        // With the window context a key works wherever the focus is inside the window; the width
        // keys pressed in the tree and Ctrl+F pressed in a search field rely on it.
        QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
        QCOMPARE(action->isEnabled(), enabled);
        QCOMPARE(action->isVisible(), visible);
    }

    // No two of the window's commands share a key.
    void shortcutsAreDistinct() {
        // Qt treats a key held by two enabled actions in the same window as ambiguous and triggers
        // neither, so one careless addition would disable two commands.
        MainWindowFixture f;
        MainWindow& w = f.newWindow();
        QHash<QString, QString> owners;
        for (const auto& [name, action] : namedCommands(w)) {
            for (const QKeySequence& shortcut : action->shortcuts()) {
                const QString key = shortcut.toString(QKeySequence::PortableText);
                // Keys are entered one by one, so the second key of a command counts too, and a
                // key listed twice on one action also fails, naming that action as both owners.
                QVERIFY2(!owners.contains(key),
                         qPrintable(key + " belongs to " + owners.value(key) + " and " + name));
                owners.insert(key, name);
            }
        }
        // Shows that the loop did fill the table; with no commands or no keys the checks above
        // would pass without testing anything.
        QCOMPARE(owners.value("Ctrl+I"), QString("details"));
    }

    void menus() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow();
        QStringList bar;
        for (const QAction* a : w.menuBar()->actions())
            bar << a->text();
        QCOMPARE(bar, (QStringList{"&File", "&Tools", "&Help"}));
        const QMenu* file = barMenu(w, "&File");
        const QMenu* tools = barMenu(w, "&Tools");
        const QMenu* help = barMenu(w, "&Help");
        // menuLayout dereferences its menu, and QVERIFY leaves the test on failure, so a missing
        // menu ends here instead of crashing below.
        QVERIFY(file && tools && help);
        QCOMPARE(menuLayout(w, file), (QStringList{"add", "update", "restore", "-", "rename",
                                                   "remove", "details", "-", "exit"}));
        QCOMPARE(menuLayout(w, tools),
                 (QStringList{"findPanel", "everyLetter", "sort", "-", "filter", "duplicates"}));
        QCOMPARE(menuLayout(w, help), (QStringList{"shortcuts", "-", "about"}));
        // The tree's and the results' menus share the openEntry and showInFolder actions, so a
        // change to either action shows in both menus.
        QCOMPARE(menuLayout(w, w.treeMenu()),
                 (QStringList{"openEntry", "showInFolder", "-", "copyTree"}));
        QCOMPARE(menuLayout(w, w.catalogListMenu()), QStringList{"selectAll"});
        QCOMPARE(menuLayout(w, w.resultMenu()),
                 (QStringList{"openEntry", "showInFolder", "-", "copyResults"}));
        QAction* findPanel = w.commands().findPanel;
        QAction* sort = w.commands().sort;
        QAction* everyLetter = w.commands().everyLetter;
        // The starting state when this test has written no settings: find panel off, case option
        // off, sorting ascending.
        QVERIFY(findPanel->isCheckable() && !findPanel->isChecked());
        QVERIFY(everyLetter->isCheckable() && !everyLetter->isChecked());
        QVERIFY(sort->isCheckable() && sort->isChecked());
    }

    // In each menu no two entries share their underlined letter, but for the
    // design's own "&Additional shortcuts..." and "&About...".
    void mnemonicsAreDistinct() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow();
        QList<QMenu*> menus{w.treeMenu(), w.catalogListMenu(), w.resultMenu()};
        for (QAction* a : w.menuBar()->actions())
            menus << a->menu();
        for (QMenu* menu : menus) {
            QHash<QChar, QString> owners;
            for (const QAction* a : menu->actions()) {
                const int amp = a->text().indexOf('&');
                // Skips entries without an underlined letter: separators, captions with no
                // ampersand (indexOf gives -1) and an ampersand at the very end, where reading the
                // next character would run past the text.
                if (a->isSeparator() || amp < 0 || amp + 1 >= a->text().size())
                    continue;
                // For "Catalog de&tails..." the ampersand is at index 10, so the letter is the "t"
                // at 11. Lower case makes "&Sort" and a caption with "&s" collide, as they do on
                // the keyboard.
                const QChar letter = a->text().at(amp + 1).toLower();
                const QString pair = owners.value(letter) + " / " + a->text();
                // The exception is the exact pair in menu order. As the insertion below replaces
                // the owner, a third entry under "a" would be paired with "&About..." and fail.
                // When the letter has no owner yet, the pair is not looked at.
                QVERIFY2(!owners.contains(letter) || pair == "&Additional shortcuts... / &About...",
                         qPrintable(pair));
                owners.insert(letter, a->text());
            }
        }
    }

    // Every control a user can reach has a name a screen reader says, and the
    // lists and the tree tell what they hold; the tree's hidden header is a word,
    // not Qt's column number.
    void controlsHaveAccessibleNames() {
        MainWindowFixture f;
        f.writeFile("Catalogs/Alpha.txt", "Docs\r\n"); // the find panel needs a catalog
        MainWindow& w = f.newWindow(MainWindowFixture::kShown);
        // Opens the panel first, since hidden controls are skipped below and the search fields
        // would go unchecked.
        w.commands().findPanel->trigger();
        const QList<QWidget*> controls = w.findChildren<QWidget*>();
        int checked = 0;
        for (QWidget* control : controls) {
            // Leaves out widgets that belong to another top-level window, such as popup menus,
            // those hidden within this window, and those that cannot take the focus.
            if (control->window() != &w || !control->isVisibleTo(&w) ||
                control->focusPolicy() == Qt::NoFocus)
                continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
            QVERIFY(iface);
            QVERIFY2(!iface->text(QAccessible::Name).isEmpty(),
                     qPrintable(control->objectName() + " (" + control->metaObject()->className() +
                                ") has no accessible name"));
            ++checked;
        }
        // Guards against a filter that skips everything: without a minimum count, a loop that
        // checked no control would pass.
        QVERIFY(checked >= 6); // the list, the tree, two fields, Find, the results
        const auto name = [](QWidget* widget) {
            return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        };
        QCOMPARE(name(w.findPanel()->firstTermEdit()),
                 QString("Find text in selected catalogs containing"));
        QCOMPARE(name(w.findPanel()->secondTermEdit()), QString("and"));
        QCOMPARE(name(w.catalogList()), QString("Catalogs"));
        QCOMPARE(name(w.viewer()->view()), QString("Catalog tree"));
        QCOMPARE(name(w.findPanel()->resultList()), QString("Search results"));
        QCOMPARE(w.viewer()->view()->model()->headerData(0, Qt::Horizontal).toString(),
                 QString("Name"));
    }

    // Shift+F10 opens the context menu of the catalog list, the tree and the
    // results, as the Menu key does.
    void shiftF10OpensContextMenus() {
        MainWindowFixture f;
        f.writeFile("Catalogs/Alpha.txt", "Docs\r\n");
        MainWindow& w = f.newWindow(MainWindowFixture::kActive);
        w.commands().findPanel->trigger();
        // Each view is paired with the menu expected for it, so opening the wrong view's menu
        // fails as well as opening none.
        const std::pair<QWidget*, QMenu*> views[] = {
            {w.catalogList(), w.catalogListMenu()},
            {w.viewer()->view(), w.treeMenu()},
            {w.findPanel()->resultList(), w.resultMenu()},
        };
        for (const auto& [view, menu] : views) {
            view->setFocus();
            QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
            // Polls while events are processed, because the menu may appear some time after the
            // key press has returned.
            QTRY_VERIFY2(menu->isVisible(), qPrintable(view->objectName()));
            // Within the view it was opened for.
            QVERIFY(view->rect().contains(view->mapFromGlobal(menu->pos())));
            // An open popup takes the keyboard input, so it must be gone before the next view gets
            // its key.
            menu->hide();
        }
    }

    // An empty list says how to add the first disk, to the eye and to a screen
    // reader; the first catalog takes its place. A filter that hides every
    // catalog gives no such advice.
    void emptyListGuidesToTheFirstDisk() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow(MainWindowFixture::kShown);
        CatalogListWidget* list = w.catalogList();
        QVERIFY(list->showsGuidance());
        QCOMPARE(list->accessibleDescription(), CatalogListWidget::emptyListGuidance());
        QVERIFY(CatalogListWidget::emptyListGuidance().contains("Ctrl+N"));
        // Taken while the guidance is on view, for comparison with the filtered list at the end;
        // both pictures show a list with no rows.
        const QImage empty = list->viewport()->grab().toImage();
        f.writeFile("Catalogs/First.txt", "a\r\n");
        // The file was written after the window was built, so the list has to be told to read the
        // folder again.
        list->refill();
        QVERIFY(!list->showsGuidance());
        QVERIFY(list->accessibleDescription() != CatalogListWidget::emptyListGuidance());
        list->setFilter("zz");
        // The new filter is followed by a refill before the rows are counted. "First" does not
        // contain "zz", so the list ends up with no rows although the catalog file exists.
        list->refill();
        QCOMPARE(list->count(), 0);
        QVERIFY(!list->showsGuidance());
        // The guidance is painted: the empty list differs from one that is empty
        // under a filter.
        QVERIFY(list->viewport()->grab().toImage() != empty);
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

        // Unsorted and in mixed case on purpose: a plain character-code sort would give Beta,
        // Gamma, alpha, while the expected order ignores case.
        const QStringList three{"Beta", "alpha", "Gamma"};
        QTest::newRow("three, ascending")
            << three << true << false << QStringList{"alpha", "Beta", "Gamma"}
            << QStringList{"alpha"} << "alpha";
        QTest::newRow("three, descending")
            << three << false << true << QStringList{"Gamma", "Beta", "alpha"}
            << QStringList{"Gamma"} << "Gamma";
        // A single catalog gets the focus but no selection; with three, the first in the chosen
        // order gets both.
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
        for (const QString& name : catalogs)
            f.writeFile("Catalogs/" + name + ".txt");
        if (functionsFile)
            f.writeFile("Functions.rtf");
        // The sort order comes from Settings.ini beside the program.
        f.writeFile("Settings.ini",
                    ascending ? "[SETTINGS]\nSort order=1\n" : "[SETTINGS]\nSort order=0\n");

        MainWindow& w = f.newWindow();
        // The caption differs before and after the first show, so this must be read before show().
        QCOMPARE(w.windowTitle(), QString("Archiver"));
        w.show();
        // Waits while events are processed, so that the work tied to the first show is done before
        // the state is read.
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        StatusBar* status = w.statusPanels();
        QProgressBar* progress = status->progressBar();
        QCOMPARE(w.windowTitle(), QString("Vaultry"));
        QCOMPARE(QString::fromStdString(catalogFolder()), f.programDir() + "/Catalogs/");
        QCOMPARE(progress->parentWidget(), status);
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->width(), 80);
        QVERIFY(progress->x() < status->panel(StatusPanel::Catalog)->x());
        // 160 pixels at the design's font, grown with the font (StatusBarTest).
        QVERIFY(status->panel(StatusPanel::Catalog)->width() >= 160);
        QVERIFY(status->panel(StatusPanel::Count)->width() >= 160);
        QCOMPARE(progress->value(), 0);
        for (StatusPanel panel : {StatusPanel::Catalog, StatusPanel::Count, StatusPanel::NodePath})
            QVERIFY(status->panelText(panel).isEmpty());
        QVERIFY(!w.findPanel()->isVisible());
        QCOMPARE(w.catalogList()->width(), 200);
        // No catalog is loaded at the start, even in the rows where the first one is selected and
        // focused.
        QCOMPARE(w.viewer()->view()->model()->rowCount(), 0);

        QStringList texts;
        for (int i = 0; i < w.catalogList()->count(); ++i)
            texts << w.catalogList()->item(i)->text();
        QCOMPARE(texts, listed);
        QCOMPARE(selectedTexts(w.catalogList()), selected);
        QCOMPARE(QString::fromStdString(w.catalogList()->focusedCatalog()), focused);
        // With one catalog nothing is selected, yet Delete is enabled: having a catalog in the
        // list is enough.
        QCOMPARE(w.commands().remove->isEnabled(), !listed.isEmpty());
        QVERIFY(!w.findPanel()->findButton()->isEnabled());
        QCOMPARE(w.commands().shortcuts->isVisible(), functionsFile);
        QCOMPARE(w.commands().shortcuts->isEnabled(), functionsFile);
        QCOMPARE(w.viewer()->isLoading(), false);
        QCOMPARE(std::string(kMsgPressEsc), std::string("Press ESC to abort"));
    }

    // Alt+Z and Alt+X change the catalog list's width by exactly 10 pixels; the
    // tree takes up what the list gives.
    void catalogListWidthKeys() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow(MainWindowFixture::kActive);
        CatalogListWidget* list = w.catalogList();
        QTreeView* tree = w.viewer()->view();
        QCOMPARE(list->width(), 200);
        // The sum of both widths is the rule to keep: what the list loses the tree gains, here 10
        // pixels at the first press.
        const int both = list->width() + tree->width();
        QTest::keyClick(list, Qt::Key_Z, Qt::AltModifier);
        QCOMPARE(list->width(), 190);
        QCOMPARE(list->width() + tree->width(), both);
        QTest::keyClick(list, Qt::Key_X, Qt::AltModifier);
        QCOMPARE(list->width(), 200);
        // Twenty presses take the list from 200 to 0, and the other five must leave it there. The
        // keys go to the tree, since the commands work from there too.
        for (int i = 0; i < 25; ++i)
            QTest::keyClick(tree, Qt::Key_Z, Qt::AltModifier);
        QCOMPARE(list->width(), 0);
        // One step back gives 10. Had the width been counted on below zero, to -50, a single press
        // would not bring the list back.
        QTest::keyClick(tree, Qt::Key_X, Qt::AltModifier);
        QCOMPARE(list->width(), 10);
    }

    // Ctrl+F shows and hides the find panel and ticks its command without moving
    // the focus; Ctrl+A in a search field selects all catalogs, not the field's text.
    void findPanelAndShortcutsInSearchFields() {
        MainWindowFixture f;
        for (const char* name : {"a", "b", "c"})
            f.writeFile(QString("Catalogs/%1.txt").arg(name));
        MainWindow& w = f.newWindow(MainWindowFixture::kActive);
        CatalogListWidget* list = w.catalogList();
        FindPanel* panel = w.findPanel();
        QLineEdit* firstTerm = panel->firstTermEdit();
        list->refill();
        list->setFocus();

        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(panel->isVisible());
        QVERIFY(w.commands().findPanel->isChecked());
        QVERIFY(list->hasFocus());
        QVERIFY(panel->height() >= 100);
        // QRect::bottom() is the last row inside the rectangle, so in a panel 100 pixels high a
        // list that reaches the lower edge ends at 99.
        QCOMPARE(panel->resultList()->geometry().bottom(), panel->height() - 1);

        firstTerm->setFocus();
        QTest::keyClicks(firstTerm, "lib");
        // A line edit has its own Ctrl+A, which selects its text. The window's command has to win
        // over it, and the checks below look at both sides: all catalogs selected, nothing
        // selected in the field.
        QTest::keyClick(firstTerm, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(selectedTexts(list), (QStringList{"a", "b", "c"}));
        QVERIFY(!firstTerm->hasSelectedText());
        QCOMPARE(firstTerm->text(), QString("lib"));

        // The same key pressed inside the panel hides it, although the field that holds the focus
        // goes with it.
        QTest::keyClick(firstTerm, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!panel->isVisible());
        QVERIFY(!w.commands().findPanel->isChecked());

        // A hidden, disabled command's shortcut does nothing.
        QTest::keyClick(list, Qt::Key_F1, Qt::ControlModifier);
        QVERIFY(w.isVisible());
        // Ctrl+Q closes the window, which saves the settings beside the program.
        const QString ini = f.path("Settings.ini");
        // The file must be absent before closing, or finding it afterwards would not show that
        // closing wrote it.
        QVERIFY(!QFile::exists(ini));
        QTest::keyClick(list, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!w.isVisible());
        QVERIFY(QFile::exists(ini));
    }

    void centerOnMainWindow_data() {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<QPoint>("expected");
        // Each size is halved on its own: x is 100 + 320 - 96 = 324 and y is 50 + 240 - 131 = 159.
        // Halving the difference instead would give 323 and 158, so this row tells the two apart.
        QTest::newRow("centred") << QRect(100, 50, 640, 480) << QSize(193, 263) << QPoint(324, 159);
        // The dialog is wider than the window: 0 + 50 - 150 = -100. The negative position is kept,
        // even if it lies off the screen.
        QTest::newRow("not clamped")
            << QRect(0, 0, 101, 480) << QSize(300, 100) << QPoint(-100, 190);
        // With odd sizes and a negative origin: x is -7 + 5 - 1 = -3 and y is 3 + 4 - 2 = 5.
        QTest::newRow("halves drop the remainder")
            << QRect(-7, 3, 11, 9) << QSize(3, 5) << QPoint(-3, 5);
    }

    void centerOnMainWindow() {
        QFETCH(QRect, main);
        QFETCH(QSize, dialog);
        QFETCH(QPoint, expected);
        QCOMPARE(centeredPosition(main, dialog), expected);

        MainWindowFixture f;
        MainWindow& w = f.newWindow();
        w.setGeometry(main);
        // The dialog is a local variable with the window as its parent. Declared after the
        // fixture, it is destroyed first and leaves its parent, so it is not deleted twice.
        QDialog d(&w);
        d.resize(dialog);
        // The expected place is worked out from the frame the window really has, because its
        // minimum size may keep it from taking a rectangle as small as 11 by 9.
        const QRect frame = w.frameGeometry();
        centerOverParent(&d);
        QCOMPARE(d.pos(), centeredPosition(frame, d.frameGeometry().size()));
    }

    void resetStatus() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow();
        StatusBar* status = w.statusPanels();
        status->setPanelText(StatusPanel::Count, "Press ESC to abort");
        status->setPanelText(StatusPanel::NodePath, "../Projects/readme.txt");
        setHourglass(true);
        // Confirms that the wait cursor is set, so that its absence at the end can be put down to
        // resetStatus.
        QVERIFY(QApplication::overrideCursor());
        status->resetStatus("12 items found");
        QCOMPARE(status->panelText(StatusPanel::Count), QString("12 items found"));
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString());
        // The window has not been shown and still had the caption that firstShow sees before the
        // first show, so this title comes from resetStatus.
        QCOMPARE(w.windowTitle(), appTitle());
        QCOMPARE(appTitle(), QString("Vaultry"));
        QVERIFY(!QApplication::overrideCursor());
    }

    void errorBoxFullStop_data() {
        // In these rows a full stop is added after a letter, a digit or a slash; other endings
        // stay as they are, and an empty message stays empty.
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
        // The two bytes are the UTF-8 form of one letter. The last character has to be judged
        // after decoding, since the byte A9 on its own is no ASCII letter.
        QTest::newRow("non-ASCII letter") << QByteArray("caf\xC3\xA9") << QString("caf\u00E9.");
        QTest::newRow("empty") << QByteArray() << "";
    }

    void errorBoxFullStop() {
        QFETCH(QByteArray, message);
        QFETCH(QString, shown);
        QCOMPARE(errorBoxText(message.toStdString()), shown);
    }

    // A failure reaching the guard shows the error box; the silent abort shows
    // nothing; the program goes on after either.
    void commandGuard() {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        int boxes = 0;
        // The error box blocks runGuarded in its own event loop, so the test cannot close it from
        // the next statement. The timer keeps running inside that loop, records what the box shows
        // and accepts it.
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
        // The exception leaves the lambda at the throw, but runGuarded itself returns normally;
        // otherwise the checks below would not be reached.
        runGuarded([&] {
            throw VaultryError("Cannot open file /tmp/x");
            after = true;
        });
        QCOMPARE(boxes, 1);
        QCOMPARE(title, QString("Vaultry"));
        // The message ends in a letter, so the box shows it with the full stop that
        // errorBoxFullStop checks.
        QCOMPARE(text, QString("Cannot open file /tmp/x."));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!after);

        runGuarded([] { throw OperationAborted(); });
        QCoreApplication::processEvents();
        // A box for the silent abort would have been counted by the timer and made this 2.
        QCOMPARE(boxes, 1);

        bool ran = false;
        runGuarded([&] { ran = true; });
        QVERIFY(ran);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file has to be included
// after the class, because a Q_OBJECT class defined in a .cpp file gets its meta-object code that
// way.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
