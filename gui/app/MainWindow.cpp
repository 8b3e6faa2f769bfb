// The main window: construction, layout, the first show, closing, and the routing
// of keys and clicks to the features. Commands and menus are in
// MainWindowActions.cpp, settings and placement in MainWindowSettings.cpp.
#include "gui/app/MainWindow.h"

#include "core/settings/ProgramFolders.h"
#include "gui/browse/CatalogTreeView.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/browse/EntryOpener.h"
#include "gui/browse/FindPanel.h"
#include "gui/browse/ResultJump.h"
#include "gui/browse/ResultListModel.h"
#include "gui/catalogs/CatalogCommands.h"
#include "gui/catalogs/CatalogFilterDialog.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/catalogs/ConnectedCatalogs.h"
#include "gui/catalogs/MountWatch.h"
#include "gui/catalogs/RenameCatalogDialog.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/LongWork.h"
#include "gui/common/PaneSplitter.h"
#include "gui/common/StatusBar.h"
#include "gui/help/AboutDialog.h"
#include "gui/help/ShortcutsWindow.h"
#include "gui/scan/AddCatalogDialog.h"
#include "gui/scan/ScanCommands.h"
#include "gui/scan/UpdateCatalogDialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <cstdio>
#include <exception>
#include <sys/stat.h>

namespace vaultry {

namespace {

constexpr int kCatalogListWidth = 200;
constexpr int kFindPanelHeight = 120;
constexpr int kSplitterBar = 3;
// The window's bounds from its creation until the settings are applied.
constexpr QRect kStartBounds(331, 185, 640, 524);

bool regularFileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

[[nodiscard]] bool isEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Archiver"));
    // Moving the window before it exists also tells the window manager that a
    // position is the outer frame's, so that the frame lands where Settings.ini
    // says and not the window inside it.
    move(kStartBounds.topLeft());
    resize(kStartBounds.size());

    createControls();
    createActions();
    createMenus();
    connectCommands();

    installEscapeWatcher();
    // The restore bounds are read as soon as the window exists.
    runGuarded([this] { loadRestoreBounds(); });
}

MainWindow::~MainWindow() {
    // Work still running would reach into the controls as it ends.
    abandonRunningStep();
    m_viewer.reset();
}

void MainWindow::createControls() {
    m_findSplitter = new PaneSplitter(Qt::Vertical, this);
    m_findSplitter->setOpaqueResize(false);
    m_findSplitter->setHandleWidth(kSplitterBar);
    setCentralWidget(m_findSplitter);

    m_statusBar = new StatusBar(this);
    setStatusBar(m_statusBar);

    m_catalogList = new CatalogListWidget;
    m_catalogList->setObjectName(QStringLiteral("catalogList"));
    m_catalogList->setAccessibleName(QStringLiteral("Catalogs"));
    m_catalogList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The width commands set any width; the splitter's own minimum must not interfere.
    m_catalogList->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    m_catalogList->setContextMenuPolicy(Qt::CustomContextMenu);

    m_findPanel = new FindPanel(*m_catalogList, *m_statusBar, m_findSplitter);
    m_findSplitter->addWidget(m_findPanel);

    m_listSplitter = new PaneSplitter(Qt::Horizontal, m_findSplitter);
    m_listSplitter->setOpaqueResize(false);
    m_listSplitter->setHandleWidth(kSplitterBar);
    m_findSplitter->addWidget(m_listSplitter);
    m_findSplitter->setStretchFactor(0, 0);
    m_findSplitter->setStretchFactor(1, 1);

    auto* treeView = new CatalogTreeView(m_listSplitter);
    m_treeView = treeView;
    m_treeView->setObjectName(QStringLiteral("treeView"));
    m_treeView->setAccessibleName(QStringLiteral("Catalog tree"));
    m_treeView->setAccessibleDescription(
        QStringLiteral("The folders and files of the catalog on view, with their sizes and dates"));
    m_treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_viewer = std::make_unique<CatalogViewer>(treeView, *m_statusBar);

    m_listSplitter->addWidget(m_catalogList);
    m_listSplitter->addWidget(m_treeView);
    m_listSplitter->setStretchFactor(0, 0);
    m_listSplitter->setStretchFactor(1, 1);
    m_listSplitter->setFirstPaneSize(kCatalogListWidth);
    m_findSplitter->setFirstPaneSize(kFindPanelHeight);

    m_resultJump =
        new ResultJump(*m_findPanel->resultList(), *m_catalogList, *m_viewer, *m_statusBar, this);
    m_resultJump->setSearchAgain([this] { m_findPanel->searchSelectedCatalogs(); });
    m_scanCommands = new ScanCommands(this, *m_catalogList, *m_viewer, *m_statusBar);
    m_catalogCommands =
        new CatalogCommands(this, *m_catalogList, [this] { m_viewer->clearTree(); });
    // A restored catalog on view is shown no longer: the tree holds its old content.
    m_catalogCommands->setCatalogReplacedHandler([this](const std::string& name) {
        if (m_viewer->currentCatalog() == name)
            m_viewer->clearTree();
    });
    m_mountWatch = new MountWatch(this);
    m_connectedCatalogs = new ConnectedCatalogs(*m_catalogList, *m_mountWatch, this);
    m_entryOpener =
        new EntryOpener(*this, *m_mountWatch, *m_viewer, *m_findPanel->resultList(), this);
    m_scanCommands->setMountWatch(m_mountWatch);

    // Keys and clicks of the lists and the tree reach routeBrowseEvent; double-clicks
    // and tree clicks through their viewports.
    for (QWidget* w :
         {static_cast<QWidget*>(m_findPanel->firstTermEdit()),
          static_cast<QWidget*>(m_findPanel->secondTermEdit()),
          static_cast<QWidget*>(m_findPanel->findButton()),
          static_cast<QWidget*>(m_findPanel->resultList()), static_cast<QWidget*>(m_catalogList),
          static_cast<QWidget*>(m_treeView), m_catalogList->viewport(),
          m_findPanel->resultList()->viewport(), m_treeView->viewport()})
        w->installEventFilter(this);
}

void MainWindow::createDialogs() {
    // Each dialog lives for the program's whole life, hidden until its command
    // shows it.
    m_addDialog = new AddCatalogDialog(this);
    m_filterDialog = new CatalogFilterDialog(this);
    m_aboutDialog = new AboutDialog(this);
    m_shortcutsWindow = new ShortcutsWindow(this);
    m_updateDialog = new UpdateCatalogDialog(this);
    m_renameDialog = new RenameCatalogDialog(this);
    m_scanCommands->setDialogs(m_addDialog, m_updateDialog);
    m_catalogCommands->setDialogs(m_renameDialog, m_filterDialog);
}

void MainWindow::firstShow() {
    // The window's saved settings (catalog list width, find panel, catalog filter,
    // placement) are applied first, before anything below reads them.
    loadSettings();
    m_statusBar->placeProgressBar();
    initProgramFolders(programFile());
    try {
        // The saved sort order ticks or clears the Sort command before the list is
        // filled.
        loadSortOrder();
        m_catalogList->refill();
        setWindowTitle(appTitle());
        if (regularFileExists(functionsDocumentPath())) {
            m_commands.shortcuts->setVisible(true);
            m_commands.shortcuts->setEnabled(true);
        }
        if (const int count = m_catalogList->count(); count > 0) {
            m_catalogList->setFocus();
            m_catalogList->selectRow(0);
            m_catalogList->deselectRow(count - 1);
        }
    } catch (...) {
        // A failure here is silent; the window is shown all the same.
    }
    m_findPanel->updateFindButton();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        if (QWindow* handle = windowHandle())
            handle->installEventFilter(this);
        runGuarded([this] { firstShow(); });
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (isBusy()) {
        // Closing during long work: the work is asked to stop (a write that must
        // end runs to its end), and the window closes once the command is over.
        requestStop();
        event->ignore();
        if (!m_closePending) {
            m_closePending = true;
            whenIdle([window = QPointer<MainWindow>(this)] {
                if (window) {
                    window->m_closePending = false;
                    window->close();
                }
            });
        }
        return;
    }
    clearStopRequest();
    // The settings are saved here, as the window closes. A failed write is shown
    // once and the window closes all the same: the user can always end Vaultry.
    if (m_ending) {
        try {
            saveSettings();
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "vaultry: %s\n", failure.what());
        }
    } else {
        runGuarded([this] { saveSettings(); });
    }
    event->accept();
}

void MainWindow::endAsExit() {
    // How often the end is tried again while a box or a long step is in the way:
    // each try answers what stands there, so the end comes within a few tries.
    constexpr int kRetryMs = 20;
    // The boxes and dialogs first, answered as Esc answers them: each returns to
    // the code that showed it, which then ends as it would.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box != nullptr && box->escapeButton() != nullptr)
            box->escapeButton()->click();
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        QTimer::singleShot(kRetryMs, this, &MainWindow::endAsExit);
        return;
    }
    // A long step is aborted as Esc would; the window closes once it has unwound.
    if (isBusy()) {
        requestStop();
        QTimer::singleShot(kRetryMs, this, &MainWindow::endAsExit);
        return;
    }
    m_ending = true;
    close();
}

void MainWindow::onFirstExposures() {
    if (m_framePending) {
        // Framed by now: the frame goes where the settings put it. Placed by the
        // inside: QWidget::move may still count without the frame, and the window
        // manager keeps the inside where it is told.
        m_framePending = false;
        // With the frame's margins known, the window stays on the screen with its
        // frame (a title bar above the top of the screen can't be reached).
        const QRect kept = keptOnScreen(QRect(m_framePosition, size()));
        m_framePosition = kept.topLeft();
        if (frameTopLeft() != m_framePosition || kept.size() != size()) {
            const QMargins frame = windowHandle()->frameMargins();
            setGeometry(QRect(m_framePosition + QPoint(frame.left(), frame.top()), kept.size()));
        }
    }
    if (m_iconPending) {
        // The icon of every window, once the window has been painted: its images
        // are decoded after the start, not during it.
        m_iconPending = false;
        QMetaObject::invokeMethod(
            this, [] { QApplication::setWindowIcon(applicationIcon()); }, Qt::QueuedConnection);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed())
        onFirstExposures();
    if (routeBrowseEvent(watched, event))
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

bool MainWindow::routeBrowseEvent(QObject* watched, QEvent* event) {
    ResultListView* results = m_findPanel->resultList();
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift+F10 opens the context menu, as the Menu key does (which many
        // keyboards lack): at the current item, else at the list's top.
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_catalogList),
                                            static_cast<QAbstractItemView*>(m_treeView),
                                            static_cast<QAbstractItemView*>(results)}) {
                if (watched != view)
                    continue;
                const QRect item = view->visualRect(view->currentIndex());
                const QPoint at = item.isValid() && view->viewport()->rect().intersects(item)
                                      ? QPoint(item.left() + 8, item.center().y())
                                      : QPoint(8, 8);
                emit view->customContextMenuRequested(at);
                return true;
            }
            return false;
        }
        if (!isEnterKey(key->key()))
            return false;
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        const bool plain =
            !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        // Find, the default button, takes a plain Enter in every control of the
        // window.
        if (plain && m_findPanel->findButtonTakesEnter()) {
            m_findPanel->findButton()->click();
            return true;
        }
        // Enter in the catalog list opens the focused catalog, in the result list
        // it jumps; with Shift or Ctrl too, not with Alt (Alt+Enter is Properties).
        if (watched == m_catalogList) {
            if (!(modifiers & Qt::AltModifier))
                runCommand([this] {
                    if (!m_viewer->isLoading())
                        m_viewer->openCatalog(m_catalogList->focusedCatalog());
                });
            return true;
        }
        if (watched == results) {
            if (!(modifiers & Qt::AltModifier))
                runCommand([this] { m_resultJump->jumpToSelectedResult(); });
            return true;
        }
        return false;
    }
    case QEvent::KeyRelease:
        if (watched == m_treeView)
            runGuarded([this] { m_viewer->showNodePath(); });
        return false;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        if (watched == m_catalogList->viewport()) {
            runCommand([this] {
                if (!m_viewer->isLoading())
                    m_viewer->openCatalog(m_catalogList->focusedCatalog());
            });
            return true;
        }
        if (watched == results->viewport()) {
            runCommand([this] { m_resultJump->jumpToSelectedResult(); });
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        // The press has selected the node by now.
        if (watched == m_treeView->viewport() &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            runGuarded([this] { m_viewer->showNodePath(); });
        return false;
    default:
        return false;
    }
}

} // namespace vaultry
