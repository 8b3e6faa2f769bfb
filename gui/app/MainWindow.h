// The main window: the catalog list, the catalog tree, the find panel, the status
// bar, the menus and every command with its shortcut. The features (viewer, find
// panel, result jump, catalog and scan commands) are classes of their own that
// get only the widgets they work on; the window makes them, wires the commands to
// them, routes the keys and clicks, and keeps its settings.
#pragma once

#include <QMainWindow>
#include <QRect>

#include <memory>

class QAction;
class QMenu;
class QMoveEvent;
class QResizeEvent;
class QTreeView;

namespace vaultry {

class AboutDialog;
class AddCatalogDialog;
class CatalogCommands;
class CatalogDetailsDialog;
class ConnectedCatalogs;
class CatalogFilterDialog;
class CatalogListWidget;
class CatalogViewer;
class DuplicatesWindow;
enum class EntryCommand;
class EntryOpener;
class FindPanel;
struct FileStamp;
class MountWatch;
class PaneSplitter;
class RenameCatalogDialog;
class ResultJump;
class ScanCommands;
class ShortcutsWindow;
class StatusBar;
class UpdateCatalogDialog;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The window's commands. Non-owning; the window owns them. Each is a window
    // shortcut: it works wherever the focus is in the window and wins over the
    // focused control's own use of the key.
    struct Commands {
        QAction* add = nullptr;          // "&Add...", Ctrl+N
        QAction* update = nullptr;       // "&Update...", Shift+Ctrl+N
        QAction* restore = nullptr;      // "Restore &previous version..."
        QAction* rename = nullptr;       // "&Rename...", F2
        QAction* remove = nullptr;       // "&Delete...", Ctrl+Del
        QAction* details = nullptr;      // "Catalog de&tails...", Ctrl+I
        QAction* exit = nullptr;         // "E&xit", Ctrl+Q
        QAction* findPanel = nullptr;    // "Find &panel", Ctrl+F, ticked while shown
        QAction* everyLetter = nullptr;  // "&Ignore case of every letter", ticked = on
        QAction* sort = nullptr;         // "Ascending &Sort", Ctrl+R, ticked = ascending
        QAction* filter = nullptr;       // "&Filter...", F5
        QAction* duplicates = nullptr;   // "Find &duplicates...", the selected catalogs
        QAction* shortcuts = nullptr;    // "&Additional shortcuts...", Ctrl+F1
        QAction* about = nullptr;        // "&About..."
        QAction* maximize = nullptr;     // F12: maximise or restore
        QAction* narrowerList = nullptr; // Alt+Z
        QAction* widerList = nullptr;    // Alt+X
        QAction* explore = nullptr;      // Shift+Ctrl+E: the program folder
        QAction* properties = nullptr;   // Alt+Enter
        QAction* openEntry = nullptr;    // "&Open", Ctrl+O, the tree's and the results' menus
        QAction* showInFolder = nullptr; // "Show in &folder", Shift+Ctrl+O, the same menus
        QAction* copyTree = nullptr;     // "&Copy tree", the tree's menu
        QAction* selectAll = nullptr;    // "Select &All", Ctrl+A, the list's menu
        QAction* copyResults = nullptr;  // "&Copy search results", the results' menu
    };

    // Creates the window with its controls and commands and reads the restore
    // bounds. The folder of programFile() holds its settings and catalogs.
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Creates the dialogs that live as long as the window (Add, Update, Rename,
    // Catalog filter, About, Additional shortcuts), hidden until their commands
    // show them, so that each keeps what the user typed or chose between uses.
    // Run by main right after the main window is created.
    void createDialogs();

    [[nodiscard]] const Commands& commands() const { return m_commands; }
    [[nodiscard]] CatalogListWidget* catalogList() const { return m_catalogList; }
    [[nodiscard]] CatalogViewer* viewer() const { return m_viewer.get(); }
    [[nodiscard]] FindPanel* findPanel() const { return m_findPanel; }
    [[nodiscard]] StatusBar* statusPanels() const { return m_statusBar; }
    [[nodiscard]] ResultJump* resultJump() const { return m_resultJump; }
    [[nodiscard]] EntryOpener* entryOpener() const { return m_entryOpener; }
    [[nodiscard]] ScanCommands* scanCommands() const { return m_scanCommands; }
    [[nodiscard]] CatalogCommands* catalogCommands() const { return m_catalogCommands; }
    [[nodiscard]] AddCatalogDialog* addDialog() const { return m_addDialog; }
    [[nodiscard]] UpdateCatalogDialog* updateDialog() const { return m_updateDialog; }
    [[nodiscard]] RenameCatalogDialog* renameDialog() const { return m_renameDialog; }
    [[nodiscard]] CatalogFilterDialog* filterDialog() const { return m_filterDialog; }
    [[nodiscard]] AboutDialog* aboutDialog() const { return m_aboutDialog; }
    [[nodiscard]] ShortcutsWindow* shortcutsWindow() const { return m_shortcutsWindow; }
    // The Catalog details dialog, made when first needed (a start does not pay
    // for it).
    [[nodiscard]] CatalogDetailsDialog* detailsDialog() const;
    // The mounted volumes, watched for mounts and unmounts, and the marks they
    // put on the catalog list.
    [[nodiscard]] MountWatch* mountWatch() const { return m_mountWatch; }
    [[nodiscard]] ConnectedCatalogs* connectedCatalogs() const { return m_connectedCatalogs; }
    // The window of Tools > Find duplicates, made when first needed; null before.
    [[nodiscard]] DuplicatesWindow* duplicatesWindow() const { return m_duplicatesWindow; }
    // Find duplicates: the files of the selected catalogs with the same name and
    // size, in the duplicates window. Esc stops the search.
    void findDuplicates();
    // Selects the catalog in the list, opens it unless it is on view, and selects
    // the node of that line, when the catalog file is still the one searched
    // (else it says so).
    void jumpToDuplicate(const std::string& catalog, uint32_t line, const FileStamp& searched);
    [[nodiscard]] QMenu* treeMenu() const { return m_treeMenu; }
    [[nodiscard]] QMenu* catalogListMenu() const { return m_catalogListMenu; }
    [[nodiscard]] QMenu* resultMenu() const { return m_resultMenu; }

    // The settings file (MainWindowSettings.cpp): Settings.ini beside the program,
    // section "SETTINGS". Reading never fails: a missing file, key or a value of the
    // wrong form gives the key's default, and no value is range-checked. A write
    // that fails throws VaultryError "Unable to write to <path>" and writes none of
    // its keys. Bounds are the outer frame's left and top and the window's own
    // width and height; what is saved is what is restored.
    // The four restore-bounds keys, applied to the window: width, height, left, top
    // (defaults: the window's start bounds, 331, 185, 640 x 524).
    void loadRestoreBounds();
    // The find panel's visibility, the catalog filter, whether the search ignores
    // the case of every letter (default: of ASCII letters only), the window state
    // and, when normal, the bounds (default 640 x 480 centred on the primary
    // screen); then, once the window has its bounds, the catalog list width and
    // the find panel height. A maximised start writes nothing.
    void loadSettings();
    // Ticks the Sort command by "Sort order" (default ascending).
    void loadSortOrder();
    // Writes, in one save of the file, the bounds, panel sizes, window state, find
    // panel, filter, "Ignore case of every letter" (once it was ever on, or the
    // file holds it) and, last, "Sort order".
    void saveSettings();
    // Writes the window's normal bounds to the four restore-bounds keys, in one save.
    void saveRestoreBounds();
    // F12: maximises after saveRestoreBounds (a failed write leaves the window
    // normal), or restores the normal bounds of a maximised window.
    void toggleMaximized();

    // Ends Vaultry as File > Exit does, at a request from outside (a signal of the
    // session): the open boxes and dialogs are answered as Esc answers them, a
    // running long step is aborted as Esc aborts it, then the window closes, which
    // saves the settings (a failed save is said on stderr: no box waits for a user
    // who is gone). Tried again on the event loop until the window has closed.
    void endAsExit();
    // Writes the settings from what the window knows of itself, asking the
    // display nothing: for a display that is gone. A failure is said on stderr.
    void saveSettingsWithoutDisplay();

    // The catalog list narrower or wider by 10 pixels (Alt+Z, Alt+X); the tree
    // takes up what the list gives. No bound is applied.
    void narrowCatalogList();
    void widenCatalogList();
    // Find panel: shown and ticked, or hidden and unticked; the focus stays.
    void toggleFindPanel();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Notices a maximise by the window manager and writes the normal bounds first.
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Construction (MainWindow.cpp, MainWindowActions.cpp).
    void createControls();
    void createActions();
    void createMenus();
    void connectCommands();
    // The first-show sequence: settings applied, progress bar placed, the folders
    // set up, the catalog list filled and sorted, caption set, first catalog
    // selected, Find enabled by the first term. Runs from the first showEvent,
    // before the window becomes visible.
    void firstShow();
    // At the window's exposures until done: the frame placed where the settings
    // put it (see m_framePosition), and the icon of every window set.
    void onFirstExposures();
    // Enter, double-clicks, tree clicks and key releases routed to the features.
    // True when the event was taken.
    bool routeBrowseEvent(QObject* watched, QEvent* event);
    // The commands of the auxiliary windows (MainWindowActions.cpp).
    void showAbout();
    void showShortcuts();
    void exploreProgramFolder();
    // Open or Show in folder, for the entry of the menu shown (the tree's or the
    // results'), else of the result list when it has the focus, else of the tree.
    void runEntryCommand(EntryCommand command);
    // Shows a context menu for the entry of the tree or of the result list: the
    // entry commands of the menu act on that view's entry.
    void popupEntryMenu(QMenu* menu, QWidget* view, const QPoint& at);

    // Window placement (MainWindowSettings.cpp).
    // Maximises or restores the window as Vaultry's own step: changeEvent then
    // writes nothing.
    void setMaximized(bool maximized);
    // The outer frame's left and top as the window system knows them now.
    [[nodiscard]] QPoint frameTopLeft() const;
    // Bounds (frame left and top, window width and height) moved, and shrunk
    // where they must be, so that the frame (as far as its margins are known)
    // lies within the available area of the screen its middle is on, else of the
    // nearest screen. Bounds that lie there already come back as they are.
    [[nodiscard]] QRect keptOnScreen(const QRect& bounds) const;
    // The bounds of the normal state (frame left and top, window width and
    // height), also while the window is maximised.
    [[nodiscard]] QRect normalBounds() const;
    // Notes the normal bounds once the window-system events of this pass are
    // handled (the resize of a maximise may come before its state change).
    void noteNormalBounds();
    // Width of the catalog list; height of the find panel, also while it is hidden.
    [[nodiscard]] int catalogListWidth() const;
    [[nodiscard]] int findPanelHeight() const;
    // Gives the catalog list that width; the tree takes up what the list gives.
    void setCatalogListWidth(int width);
    // Gives the find panel that height, now when it is shown, else when it next
    // shows; the rest below takes what it gives.
    void setFindPanelHeight(int height);

    Commands m_commands;
    // Controls and features. Owned by the window (Qt parent), but the viewer,
    // which lets go of the tree view as it goes, is owned here and goes first.
    // The splitters keep the find panel's height (also while it is hidden) and the
    // catalog list's width.
    PaneSplitter* m_findSplitter = nullptr; // find panel above, list and tree below
    PaneSplitter* m_listSplitter = nullptr; // catalog list left, tree right
    CatalogListWidget* m_catalogList = nullptr;
    QTreeView* m_treeView = nullptr;
    FindPanel* m_findPanel = nullptr;
    StatusBar* m_statusBar = nullptr;
    std::unique_ptr<CatalogViewer> m_viewer;
    ResultJump* m_resultJump = nullptr;
    EntryOpener* m_entryOpener = nullptr;
    // The view whose context menu shows; nullptr when none does.
    QWidget* m_entryMenuView = nullptr;
    DuplicatesWindow* m_duplicatesWindow = nullptr; // made when first needed
    ScanCommands* m_scanCommands = nullptr;
    CatalogCommands* m_catalogCommands = nullptr;
    MountWatch* m_mountWatch = nullptr;
    ConnectedCatalogs* m_connectedCatalogs = nullptr;
    QMenu* m_treeMenu = nullptr;
    QMenu* m_catalogListMenu = nullptr;
    QMenu* m_resultMenu = nullptr;
    // The dialogs, made by createDialogs.
    AddCatalogDialog* m_addDialog = nullptr;
    CatalogFilterDialog* m_filterDialog = nullptr;
    AboutDialog* m_aboutDialog = nullptr;
    ShortcutsWindow* m_shortcutsWindow = nullptr;
    UpdateCatalogDialog* m_updateDialog = nullptr;
    RenameCatalogDialog* m_renameDialog = nullptr;

    bool m_shown = false;
    bool m_closePending = false;       // a close waits for long work to end
    bool m_everyLetterKept = false;    // Settings.ini keeps "Ignore case of every letter"
    bool m_settingWindowState = false; // true while setMaximized runs
    bool m_ending = false;             // endAsExit is closing the window
    bool m_displayGone = false;        // the display connection is lost
    // The normal bounds as last settled (frame left and top, window size), and
    // whether a move or resize waits to be noted.
    QRect m_normalBounds;
    bool m_normalBoundsPending = false;
    // Where the outer frame goes once the window manager has framed the window.
    // Placed before it has a frame, the window lands with its inside at the
    // position; at its first expose the frame is known, and the window moves so
    // that the frame stands there.
    QPoint m_framePosition;
    bool m_framePending = false;
    bool m_iconPending = true; // the windows' icon waits for the first exposure
};

} // namespace vaultry
