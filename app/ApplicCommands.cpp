// TApp_Vaultry: the commands (actions with their captions and shortcuts), the
// menus, and the handlers of the window's own commands.
#include "app/Applic.h"

#include "app/Busy.h"

#include <QAction>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

namespace vaultry {

namespace {

// Makes a command of the window: its object name, caption and shortcuts. Every
// command belongs to the window itself, so its shortcut works wherever the focus
// is in the window, whether or not a menu shows it.
QAction* MakeAction(QMainWindow* window, const char* name, const QString& caption,
                    const QList<QKeySequence>& shortcuts = {}) {
    auto* action = new QAction(caption, window);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(shortcuts);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    return action;
}

QKeySequence Keys(QKeyCombination combination) {
    return QKeySequence(combination);
}

} // namespace

void TApp_Vaultry::CreateActions() {
    Action_Add =
        MakeAction(this, "Action_Add", QStringLiteral("&Add..."), {Keys(Qt::CTRL | Qt::Key_N)});
    Action_Update = MakeAction(this, "Action_Update", QStringLiteral("&Update..."),
                               {Keys(Qt::SHIFT | Qt::CTRL | Qt::Key_N)});
    Action_Rename = MakeAction(this, "Action_Rename", QStringLiteral("&Rename..."),
                               {Keys(QKeyCombination(Qt::Key_F2))});
    Action_Delete = MakeAction(this, "Action_Delete", QStringLiteral("&Delete..."),
                               {Keys(Qt::CTRL | Qt::Key_Delete)});
    Action_Exit =
        MakeAction(this, "Action_Exit", QStringLiteral("E&xit"), {Keys(Qt::CTRL | Qt::Key_Q)});
    Action_Find = MakeAction(this, "Action_Find", QStringLiteral("Find &panel"),
                             {Keys(Qt::CTRL | Qt::Key_F)});
    Action_Find->setCheckable(true);
    Action_Sort = MakeAction(this, "Action_Sort", QStringLiteral("Ascending &Sort"),
                             {Keys(Qt::CTRL | Qt::Key_R)});
    Action_Sort->setCheckable(true);
    Action_Sort->setChecked(true);
    Action_Filter = MakeAction(this, "Action_Filter", QStringLiteral("&Filter..."),
                               {Keys(QKeyCombination(Qt::Key_F5))});
    Action_Shortcuts =
        MakeAction(this, "Action_Shortcuts", QStringLiteral("&Additional shortcuts..."),
                   {Keys(Qt::CTRL | Qt::Key_F1)});
    // Shown and enabled at start only when Functions.rtf lies beside the program.
    Action_Shortcuts->setVisible(false);
    Action_Shortcuts->setEnabled(false);
    Action_About = MakeAction(this, "Action_About", QStringLiteral("&About..."));

    // Keyboard-only commands: no caption, in no menu.
    Action_MaxRestore =
        MakeAction(this, "Action_MaxRestore", QString(), {Keys(QKeyCombination(Qt::Key_F12))});
    Action_TreeLeft = MakeAction(this, "Action_TreeLeft", QString(), {Keys(Qt::ALT | Qt::Key_Z)});
    Action_TreeRight = MakeAction(this, "Action_TreeRight", QString(), {Keys(Qt::ALT | Qt::Key_X)});
    Action_Explore =
        MakeAction(this, "Action_Explore", QString(), {Keys(Qt::SHIFT | Qt::CTRL | Qt::Key_E)});
    // Alt+Enter from either Enter key.
    Action_Properties = MakeAction(this, "Action_Properties", QString(),
                                   {Keys(Qt::ALT | Qt::Key_Return), Keys(Qt::ALT | Qt::Key_Enter)});

    // Commands of the popup menus.
    Action_Copy = MakeAction(this, "Action_Copy", QStringLiteral("&Copy tree"));
    Action_SelectAll = MakeAction(this, "Action_SelectAll", QStringLiteral("Select &All"),
                                  {Keys(Qt::CTRL | Qt::Key_A)});
    Action_Copy_Searchresults =
        MakeAction(this, "Action_Copy_Searchresults", QStringLiteral("&Copy search results"));
}

void TApp_Vaultry::CreateMenus() {
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    MenuFile = menuBar()->addMenu(QStringLiteral("&File"));
    MenuFile->setObjectName(QStringLiteral("MenuFile"));
    MenuFile->addAction(Action_Add);
    MenuFile->addAction(Action_Update);
    MenuFile->addSeparator();
    MenuFile->addAction(Action_Rename);
    MenuFile->addAction(Action_Delete);
    MenuFile->addSeparator();
    MenuFile->addAction(Action_Exit);

    MenuTools = menuBar()->addMenu(QStringLiteral("&Tools"));
    MenuTools->setObjectName(QStringLiteral("MenuTools"));
    MenuTools->addAction(Action_Find);
    MenuTools->addAction(Action_Sort);
    MenuTools->addSeparator();
    MenuTools->addAction(Action_Filter);

    MenuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    MenuHelp->setObjectName(QStringLiteral("MenuHelp"));
    MenuHelp->addAction(Action_Shortcuts);
    MenuHelp->addSeparator();
    MenuHelp->addAction(Action_About);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(Action_Copy);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    PopupMenu2->addAction(Action_SelectAll);
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    PopupMenu3->addAction(Action_Copy_Searchresults);

    connect(TreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(pos));
    });
    connect(ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu2->popup(ListBox1->viewport()->mapToGlobal(pos));
    });
    connect(ListBox2, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu3->popup(ListBox2->viewport()->mapToGlobal(pos));
    });
}

void TApp_Vaultry::ConnectCommands() {
    // The viewer, the find panel and the result jump (browse/Search.cpp).
    ConnectBrowse();
    // Closing is never refused: during an operation the close waits for it to stop.
    connect(Action_Exit, &QAction::triggered, this,
            [this] { RunGuarded([this] { Action_ExitExecute(); }); });
    connect(Action_Find, &QAction::triggered, this,
            [this] { RunGuarded([this] { Action_FindExecute(); }); });
    connect(Action_TreeLeft, &QAction::triggered, this,
            [this] { RunGuarded([this] { Action_TreeLeftExecute(); }); });
    connect(Action_TreeRight, &QAction::triggered, this,
            [this] { RunGuarded([this] { Action_TreeRightExecute(); }); });
    connect(Action_MaxRestore, &QAction::triggered, this,
            [this] { RunGuarded([this] { Action_MaxRestoreExecute(); }); });
    // These change the catalog list, so they wait while an operation polls. Qt
    // turns a checkable command's check over before it reports the trigger; the
    // handler does that itself, so the check goes back first.
    connect(Action_Sort, &QAction::triggered, this, [this](bool checked) {
        Action_Sort->setChecked(!checked);
        RunCommand([this] { Action_SortExecute(); });
    });
    connect(Action_SelectAll, &QAction::triggered, this,
            [this] { RunCommand([this] { Action_SelectAllExecute(); }); });
    connect(Action_Add, &QAction::triggered, this,
            [this] { RunCommand([this] { Action_AddExecute(); }); });
    connect(Action_Update, &QAction::triggered, this,
            [this] { RunCommand([this] { Action_UpdateExecute(); }); });
    connect(Action_Rename, &QAction::triggered, this,
            [this] { RunCommand([this] { Action_RenameExecute(); }); });
    connect(Action_Delete, &QAction::triggered, this,
            [this] { RunCommand([this] { Action_DeleteExecute(); }); });
    connect(Action_Filter, &QAction::triggered, this,
            [this] { RunCommand([this] { Action_FilterExecute(); }); });
    connect(Action_Properties, &QAction::triggered, this,
            [this] { RunCommand([this] { Action_PropertiesExecute(); }); });
    // These touch neither the tree nor the lists, so they also run during an operation.
    connect(Action_About, &QAction::triggered, this,
            [this] { RunGuarded([this] { Action_AboutExecute(); }); });
    connect(Action_Shortcuts, &QAction::triggered, this,
            [this] { RunGuarded([this] { Action_ShortcutsExecute(); }); });
    connect(Action_Explore, &QAction::triggered, this,
            [this] { RunGuarded([this] { Action_ExploreExecute(); }); });
    connect(ListBox1, &ListBox::userSelectionChanged, this,
            [this] { RunGuarded([this] { ListBox1Click(); }); });
}

bool TApp_Vaultry::eventFilter(QObject* watched, QEvent* event) {
    if (BrowseEvent(watched, event))
        return true;
    if (event->type() == QEvent::ShortcutOverride) {
        // A command's shortcut wins over the focused control's own use of the key
        // (Ctrl+A in a search field selects all catalogs). A disabled or hidden
        // command leaves the key to the control.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(
            QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        for (const QAction* action : actions()) {
            if (!action->isEnabled() || !action->isVisible())
                continue;
            for (const QKeySequence& shortcut : action->shortcuts()) {
                if (shortcut.matches(pressed) == QKeySequence::ExactMatch) {
                    event->ignore();
                    return true;
                }
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Handlers

void TApp_Vaultry::Action_ExitExecute() {
    close();
}

void TApp_Vaultry::Action_FindExecute() {
    if (Panel1->isVisible()) {
        m_panelHeight = Panel1->height();
        Panel1->hide();
        Action_Find->setChecked(false);
        return;
    }
    Panel1->show();
    const QList<int> sizes = Splitter2->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total > 0)
        Splitter2->setSizes({m_panelHeight, std::max(total - m_panelHeight, 0)});
    Action_Find->setChecked(true);
}

void TApp_Vaultry::Action_SortExecute() {
    Action_Sort->setChecked(!Action_Sort->isChecked());
    ApplyCatalogSort(ListBox1, Action_Sort->isChecked());
}

void TApp_Vaultry::Action_SelectAllExecute() {
    SelectAllListItems(ListBox1);
}

void TApp_Vaultry::Action_TreeLeftExecute() {
    SetCatalogListWidth(Splitter1->sizes().value(0) - 10);
}

void TApp_Vaultry::Action_TreeRightExecute() {
    SetCatalogListWidth(Splitter1->sizes().value(0) + 10);
}

void TApp_Vaultry::ListBox1Click() {
    Action_Rename->setEnabled(SelectedCount(ListBox1) <= 1);
}

} // namespace vaultry
