// The main window's commands: the actions with their captions and shortcuts, the
// menus, and the wiring of each command to the feature that carries it out.
#include "gui/app/MainWindow.h"

#include "core/Errors.h"
#include "core/catalog/CatalogFolder.h"
#include "core/catalog/CatalogFormat.h"
#include "core/settings/Messages.h"
#include "core/settings/ProgramFolders.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/browse/DuplicatesWindow.h"
#include "gui/browse/EntryOpener.h"
#include "gui/browse/FindPanel.h"
#include "gui/browse/ResultListModel.h"
#include "gui/catalogs/CatalogCommands.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/LongWork.h"
#include "gui/common/MessageBoxes.h"
#include "gui/common/PaneSplitter.h"
#include "gui/common/StatusBar.h"
#include "gui/help/AboutDialog.h"
#include "gui/help/ShortcutsWindow.h"
#include "gui/scan/ScanCommands.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QUrl>

namespace vaultry {

namespace {

// Makes a command of the window with its caption and shortcuts. Every command
// belongs to the window itself, so its shortcut works wherever the focus is in the
// window, whether or not a menu shows it.
QAction* makeAction(QMainWindow* window, const QString& caption,
                    const QList<QKeySequence>& shortcuts = {}) {
    auto* action = new QAction(caption, window);
    action->setShortcuts(shortcuts);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    return action;
}

QKeySequence keys(QKeyCombination combination) {
    return QKeySequence(combination);
}

} // namespace

void MainWindow::createActions() {
    Commands& c = m_commands;
    c.add = makeAction(this, QStringLiteral("&Add..."), {keys(Qt::CTRL | Qt::Key_N)});
    c.update =
        makeAction(this, QStringLiteral("&Update..."), {keys(Qt::SHIFT | Qt::CTRL | Qt::Key_N)});
    c.restore = makeAction(this, QStringLiteral("Restore &previous version..."));
    c.rename = makeAction(this, QStringLiteral("&Rename..."), {keys(QKeyCombination(Qt::Key_F2))});
    c.remove = makeAction(this, QStringLiteral("&Delete..."), {keys(Qt::CTRL | Qt::Key_Delete)});
    c.details =
        makeAction(this, QStringLiteral("Catalog de&tails..."), {keys(Qt::CTRL | Qt::Key_I)});
    c.exit = makeAction(this, QStringLiteral("E&xit"), {keys(Qt::CTRL | Qt::Key_Q)});
    c.findPanel = makeAction(this, QStringLiteral("Find &panel"), {keys(Qt::CTRL | Qt::Key_F)});
    c.findPanel->setCheckable(true);
    // Off: the search ignores the case of ASCII letters only.
    c.everyLetter = makeAction(this, QStringLiteral("&Ignore case of every letter"));
    c.everyLetter->setCheckable(true);
    c.sort = makeAction(this, QStringLiteral("Ascending &Sort"), {keys(Qt::CTRL | Qt::Key_R)});
    c.sort->setCheckable(true);
    c.sort->setChecked(true);
    c.filter = makeAction(this, QStringLiteral("&Filter..."), {keys(QKeyCombination(Qt::Key_F5))});
    c.duplicates = makeAction(this, QStringLiteral("Find &duplicates..."));
    c.shortcuts =
        makeAction(this, QStringLiteral("&Additional shortcuts..."), {keys(Qt::CTRL | Qt::Key_F1)});
    // Shown and enabled at start only when Functions.rtf is there (beside the
    // program, or in the installation's data folder).
    c.shortcuts->setVisible(false);
    c.shortcuts->setEnabled(false);
    c.about = makeAction(this, QStringLiteral("&About..."));

    // Keyboard-only commands: no caption, in no menu.
    c.maximize = makeAction(this, QString(), {keys(QKeyCombination(Qt::Key_F12))});
    c.narrowerList = makeAction(this, QString(), {keys(Qt::ALT | Qt::Key_Z)});
    c.widerList = makeAction(this, QString(), {keys(Qt::ALT | Qt::Key_X)});
    c.explore = makeAction(this, QString(), {keys(Qt::SHIFT | Qt::CTRL | Qt::Key_E)});
    // Alt+Enter from either Enter key.
    c.properties = makeAction(this, QString(),
                              {keys(Qt::ALT | Qt::Key_Return), keys(Qt::ALT | Qt::Key_Enter)});

    // Commands of the context menus. Enter with Shift or Ctrl belongs to the jump.
    c.openEntry = makeAction(this, QStringLiteral("&Open"), {keys(Qt::CTRL | Qt::Key_O)});
    c.showInFolder = makeAction(this, QStringLiteral("Show in &folder"),
                                {keys(Qt::SHIFT | Qt::CTRL | Qt::Key_O)});
    c.copyTree = makeAction(this, QStringLiteral("&Copy tree"));
    c.selectAll = makeAction(this, QStringLiteral("Select &All"), {keys(Qt::CTRL | Qt::Key_A)});
    c.copyResults = makeAction(this, QStringLiteral("&Copy search results"));
}

void MainWindow::createMenus() {
    const Commands& c = m_commands;
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(c.add);
    file->addAction(c.update);
    file->addAction(c.restore);
    file->addSeparator();
    file->addAction(c.rename);
    file->addAction(c.remove);
    file->addAction(c.details);
    file->addSeparator();
    file->addAction(c.exit);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->addAction(c.findPanel);
    tools->addAction(c.everyLetter);
    tools->addAction(c.sort);
    tools->addSeparator();
    tools->addAction(c.filter);
    tools->addAction(c.duplicates);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(c.shortcuts);
    help->addSeparator();
    help->addAction(c.about);

    m_treeMenu = new QMenu(this);
    m_catalogListMenu = new QMenu(this);
    m_catalogListMenu->addAction(c.selectAll);
    m_resultMenu = new QMenu(this);
    for (QMenu* menu : {m_treeMenu, m_resultMenu}) {
        menu->addAction(c.openEntry);
        menu->addAction(c.showInFolder);
        menu->addSeparator();
        // The entry commands act on the menu's view until the menu has gone and
        // its command has run.
        connect(menu, &QMenu::aboutToHide, this, [this] {
            QMetaObject::invokeMethod(
                this, [this] { m_entryMenuView = nullptr; }, Qt::QueuedConnection);
        });
    }
    m_treeMenu->addAction(c.copyTree);
    m_resultMenu->addAction(c.copyResults);

    connect(m_treeView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupEntryMenu(m_treeMenu, m_treeView, pos); });
    connect(m_catalogList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        m_catalogListMenu->popup(m_catalogList->viewport()->mapToGlobal(pos));
    });
    ResultListView* results = m_findPanel->resultList();
    connect(results, &QWidget::customContextMenuRequested, this,
            [this, results](const QPoint& pos) { popupEntryMenu(m_resultMenu, results, pos); });
}

void MainWindow::popupEntryMenu(QMenu* menu, QWidget* view, const QPoint& at) {
    m_entryMenuView = view;
    menu->popup(static_cast<QAbstractScrollArea*>(view)->viewport()->mapToGlobal(at));
}

void MainWindow::runEntryCommand(EntryCommand command) {
    QWidget* results = m_findPanel->resultList();
    const bool fromResults =
        m_entryMenuView != nullptr ? m_entryMenuView == results : results->hasFocus();
    if (fromResults)
        m_entryOpener->runForSelectedResult(command);
    else
        m_entryOpener->runForSelectedNode(command);
}

void MainWindow::connectCommands() {
    const Commands& c = m_commands;
    // Runs the handler of a command through the command guard. Commands that
    // change the tree, the catalog list or the result list wait while an operation
    // polls (runCommand); the others also run during an operation (runGuarded).
    const auto guarded = [this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this, [handler] { runGuarded(handler); });
    };
    const auto waiting = [this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this, [handler] { runCommand(handler); });
    };
    // Closing is never refused: during an operation the close waits for it to stop.
    guarded(c.exit, [this] { close(); });
    guarded(c.findPanel, [this] { toggleFindPanel(); });
    guarded(c.narrowerList, [this] { narrowCatalogList(); });
    guarded(c.widerList, [this] { widenCatalogList(); });
    guarded(c.maximize, [this] { toggleMaximized(); });
    guarded(c.copyTree, [this] { m_viewer->copyTreeOutline(); });
    guarded(c.copyResults, [this] { m_findPanel->copySearchResults(); });
    guarded(c.about, [this] { showAbout(); });
    guarded(c.shortcuts, [this] { showShortcuts(); });
    guarded(c.explore, [this] { exploreProgramFolder(); });
    // Qt turns a checkable command's check over before it reports the trigger; the
    // handler does that itself, so the check goes back first.
    connect(c.sort, &QAction::triggered, this, [this](bool checked) {
        m_commands.sort->setChecked(!checked);
        runCommand([this] {
            m_commands.sort->setChecked(!m_commands.sort->isChecked());
            m_catalogList->setAscending(m_commands.sort->isChecked());
            m_catalogList->applySort();
        });
    });
    waiting(c.selectAll, [this] { m_catalogList->selectAllRows(); });
    waiting(c.add, [this] { m_scanCommands->addCatalog(); });
    waiting(c.update, [this] { m_scanCommands->updateCatalog(); });
    waiting(c.rename, [this] { m_catalogCommands->renameCatalog(); });
    waiting(c.remove, [this] { m_catalogCommands->deleteCatalogs(); });
    waiting(c.filter, [this] { m_catalogCommands->filterCatalogs(); });
    waiting(c.details, [this] { m_catalogCommands->showCatalogDetails(); });
    waiting(c.restore, [this] { m_catalogCommands->restorePreviousVersion(); });
    waiting(c.properties, [this] { m_catalogCommands->showProperties(); });
    // Open and Show in folder may show a box: not in the middle of an operation.
    waiting(c.openEntry, [this] { runEntryCommand(EntryCommand::Open); });
    waiting(c.showInFolder, [this] { runEntryCommand(EntryCommand::ShowInFolder); });
    connect(c.everyLetter, &QAction::toggled, this, [this](bool every) {
        m_findPanel->setIgnoreCaseOfEveryLetter(every);
        m_everyLetterKept = m_everyLetterKept || every;
    });
    waiting(c.duplicates, [this] { findDuplicates(); });
    connect(m_findPanel->findButton(), &QPushButton::clicked, this,
            [this] { runCommand([this] { m_findPanel->searchSelectedCatalogs(); }); });

    // Every refill decides Find panel, Delete, Rename, Update, Restore previous version and
    // Catalog details; a selection of more than one catalog by the user disables Rename.
    connect(m_catalogList, &CatalogListWidget::catalogsListed, this, [this](bool any) {
        for (QAction* action :
             {m_commands.findPanel, m_commands.remove, m_commands.rename, m_commands.update,
              m_commands.restore, m_commands.details, m_commands.duplicates})
            action->setEnabled(any);
    });
    connect(m_catalogList, &CatalogListWidget::userSelectionChanged, this,
            [this] { m_commands.rename->setEnabled(m_catalogList->selectedCount() <= 1); });
}

CatalogDetailsDialog* MainWindow::detailsDialog() const {
    return m_catalogCommands->detailsDialog();
}

void MainWindow::toggleFindPanel() {
    // The splitter keeps the panel's height while it is hidden.
    if (m_findPanel->isVisible()) {
        m_findPanel->hide();
        m_commands.findPanel->setChecked(false);
        return;
    }
    m_findPanel->show();
    setFindPanelHeight(findPanelHeight());
    m_commands.findPanel->setChecked(true);
}

// The list's width as it shows, so that every press moves the bar, also while the
// window is too narrow for the width kept.
void MainWindow::narrowCatalogList() {
    setCatalogListWidth(m_listSplitter->sizes().value(0) - 10);
}

void MainWindow::widenCatalogList() {
    setCatalogListWidth(m_listSplitter->sizes().value(0) + 10);
}

void MainWindow::showAbout() {
    m_aboutDialog->exec();
}

void MainWindow::showShortcuts() {
    // Open already: only brought forward, the document is not read again.
    if (m_shortcutsWindow->isVisible()) {
        m_shortcutsWindow->raise();
        m_shortcutsWindow->activateWindow();
        return;
    }
    // A document that can't be read ends the command with its failure, the window
    // staying hidden.
    m_shortcutsWindow->prepareShow();
    m_shortcutsWindow->show();
    m_shortcutsWindow->activateWindow();
}

void MainWindow::findDuplicates() {
    std::vector<std::string> names;
    for (const int row : m_catalogList->selectedRows())
        names.push_back(m_catalogList->bytesAt(row));
    if (names.empty())
        return;
    if (m_duplicatesWindow == nullptr)
        m_duplicatesWindow = new DuplicatesWindow(
            this, [this](const std::string& catalog, uint32_t line, const FileStamp& searched) {
                runCommand([&] { jumpToDuplicate(catalog, line, searched); });
            });
    setHourglass(true);
    // The count panel shows what it showed before once the search ends.
    const QString shown = m_statusBar->panelText(StatusPanel::Count);
    m_statusBar->setPanelText(StatusPanel::Count, kMsgPressEsc);
    auto found = std::make_shared<DuplicateSearch>();
    LongStep step;
    step.work = [names, found](StepControl& control) {
        std::vector<std::string> files;
        files.reserve(names.size());
        for (const std::string& name : names)
            files.push_back(catalogPath(name));
        DuplicateOptions options;
        options.poll = [&control] { control.stopIfRequested(); };
        *found = vaultry::findDuplicates(files, options);
    };
    step.done = [this, names, found, shown](const StepEnd& end) {
        setHourglass(false);
        m_statusBar->setPanelDisplayText(StatusPanel::Count, shown);
        if (!end.succeeded()) {
            // Esc leaves the window as it was.
            showFailure(end.failure);
            return;
        }
        m_duplicatesWindow->showResult(std::move(*found), names);
    };
    runLongStep(std::move(step));
}

void MainWindow::jumpToDuplicate(const std::string& catalog, uint32_t line,
                                 const FileStamp& searched) {
    if (m_viewer->isLoading())
        return;
    const int row = m_catalogList->rowOfCatalog(catalog);
    if (row < 0)
        return; // deleted, renamed or hidden by the filter since
    // Line i is node i while the catalog file is the one searched.
    FileStamp now;
    try {
        (void)openCatalogFile(catalogPath(catalog), &now);
    } catch (const VaultryError&) {
        return;
    }
    if (!(now == searched)) {
        informationBox(this, catalog + " was written since the duplicates were found: find them "
                                       "again.");
        return;
    }
    m_catalogList->selectRow(row);
    const auto select = [this, line] {
        if (line < uint32_t(m_viewer->tree().count())) {
            m_viewer->selectNode(NodeId(line));
            m_viewer->showNodePath();
        }
    };
    if (m_viewer->currentCatalog() == catalog) {
        select();
        return;
    }
    m_viewer->openCatalog(m_catalogList->focusedCatalog(), [select](bool loaded) {
        if (loaded)
            select();
    });
}

void MainWindow::exploreProgramFolder() {
    // The program folder of a portable Vaultry, not its catalog folder; the
    // catalog folder of an installed one, whose program folder holds nothing of
    // the user's. Nothing is reported when the desktop can't open it.
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(userFilesFolder()))));
}

} // namespace vaultry
