// The main window TApp_Vaultry: the catalog list, the catalog tree, the find
// panel, the status bar with its progress bar, the menus and every command with
// its shortcut, and the window's part of the busy protocol.
#pragma once

#include "browse/ResultList.h"
#include "catalog/CatalogList.h"
#include "catalog/CatalogTree.h"

#include <QMainWindow>

#include <memory>
#include <string>
#include <string_view>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMoveEvent;
class QResizeEvent;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTreeView;

namespace vaultry {

class CatalogSearcher;
class CatalogTreeModel;
class VolumeSource;
class TForm_New;
class TForm_Filter;
class TForm_About;
class TForm_Shortcuts;
class TForm_Update;
class TForm_Rename;

// Where a dialog goes to be centred over a main window with the frame rectangle
// (left, top, width, height): left + width/2 - dialogWidth/2 and likewise for the
// top, each halving dropping the remainder. Not clamped to the screen.
[[nodiscard]] QPoint CenteredPosition(const QRect& mainFrame, const QSize& dialogSize);

class TApp_Vaultry : public QMainWindow {
    Q_OBJECT

public:
    explicit TApp_Vaultry(QWidget* parent = nullptr);
    ~TApp_Vaultry() override;

    // The main window's caption in every state: "Vaultry".
    [[nodiscard]] static QString AppTitle();

    // Creates the six dialogs, once, in their fixed order (Add, Catalog filter,
    // About, Additional functions, Update, Rename). Run by main right after the
    // main window is created.
    void CreateDialogs();

    // Sets the folders beside the executable (creating Catalogs/ when missing), the
    // message texts, and clears CatalogLoading. Run once by FormShow.
    void InitGlobals();

    // The first-show sequence: progress bar placed, globals set up, the catalog list
    // filled and sorted, caption set, first catalog selected, Find enabled by Edit1.
    // Runs from the first showEvent, before the window becomes visible.
    void FormShow();

    // Runs when the window has been created (from the constructor):
    // LoadRestoreBounds.
    void FormCreate();
    // Runs as the window closes: SaveSettings, then SaveSortOrder. A failed write
    // throws and skips the writes after it; closeEvent shows it and closes anyway.
    void FormClose();

    // The settings file (ApplicSettings.cpp): Settings.ini beside the program,
    // section "SETTINGS". Reading never fails: a missing file, key or a value of
    // the wrong form gives the key's default, and no value is range-checked. A
    // write that fails throws VaultryError "Unable to write to <path>".
    // The four restore-bounds keys, applied to the window: width, height, left, top.
    void LoadRestoreBounds();
    // Catalog list width, find panel height and visibility, CatalogFilter, then
    // the window state and, when normal, the bounds (default 640 x 480 centred on
    // the primary screen). A maximised start writes nothing.
    void LoadSettings();
    // Ticks Action_Sort by "Sort order" (default ascending).
    void LoadSortOrder();
    // Writes the bounds, panel sizes, window state, find panel and filter.
    void SaveSettings();
    // Writes "Sort order", the tick of Action_Sort.
    void SaveSortOrder();
    // Writes the window's normal bounds to the four restore-bounds keys.
    void SaveRestoreBounds();
    // F12: maximises after SaveRestoreBounds (a failed write leaves the window
    // normal), or restores the normal bounds of a maximised window.
    void Action_MaxRestoreExecute();

    // The program file whose folder holds Settings.ini, Catalogs/ and
    // Functions.rtf: the running executable, unless SetProgramFile named another
    // (tests run the window in a folder of their own). Empty path: the executable.
    [[nodiscard]] static std::string ProgramFile();
    static void SetProgramFile(std::string path);
    // Full path of Settings.ini beside ProgramFile().
    [[nodiscard]] static std::string SettingsFileName();

    // The node-added hook of TreeView1, raised by the tree for every node AddChild
    // inserts: moves the progress position to AddedCount, counts the node, and polls
    // Esc. On Esc: progress 0, status panel 2 empty, default cursor, CatalogLoading
    // false, and the silent abort (EAbort), which takes the node out again.
    void TreeView1Addition(NodeId node);

    // Status panel 2 := text; panel 3 := empty; immediate repaint; caption :=
    // AppTitle(); default cursor.
    void ResetStatus(std::string_view text);

    // Centres the dialog over the main window (CenteredPosition); no clamping.
    void CenterOnMainWindow(QWidget* dialog) const;

    // Status panel 1, 2 or 3 := text (bytes, shown by DisplayText). Shown at the
    // next event pass, or at once with RepaintStatusBar().
    void SetStatusText(int panel, std::string_view text);
    [[nodiscard]] QString StatusText(int panel) const;
    // Repaints the status bar at once, without an event pass.
    void RepaintStatusBar();

    // The progress bar. The position is stored and shown at the next event pass of
    // EscapePressed or by ShowProgressNow(), so a long operation does not repaint
    // the bar per step; the maximum is set at once.
    void SetProgressMaximum(int maximum);
    void SetProgressPosition(int position);
    [[nodiscard]] int ProgressPosition() const { return m_progressPosition; }
    void ShowProgressNow();

    // FillCatalogList with CatalogFolder and CatalogFilter + "*.txt" into ListBox1.
    void RefillCatalogList();
    // The commands whose state the catalog list decides.
    [[nodiscard]] CatalogCommands CatalogListCommands() const;

    // The one catalog tree on view and the model TreeView1 shows it through.
    [[nodiscard]] CatalogTree& Tree() { return m_tree; }
    [[nodiscard]] CatalogTreeModel* TreeModel() const { return m_model; }

    // Handlers of the window's own commands and of the catalog list's clicks.
    void Action_ExitExecute();
    void Action_FindExecute();
    void Action_SortExecute();
    void Action_SelectAllExecute();
    void Action_TreeLeftExecute();
    void Action_TreeRightExecute();
    void ListBox1Click();

    // The catalog viewer (browse/Viewer.cpp). OpenSelectedCatalog reads the focused
    // catalog's file into the tree: CurrentCatalog empty and CatalogLoading true
    // meanwhile, progress and "Press ESC to abort", then the count in panel 2, the
    // name in panel 1 and CurrentCatalog. Esc or a failure (thrown on) leaves the
    // nodes read so far, CurrentCatalog empty and CatalogLoading false.
    void OpenSelectedCatalog();
    // Double-click, or Enter (Shift and Ctrl too) in the catalog list: loads the
    // focused catalog unless a load runs.
    void ListBox1DblClick();
    void ListBox1KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // Status panel 3 := ".." and the selected node's path, "/" before each name;
    // an empty tree leaves the panel as it is.
    void ShowNodePath();
    void TreeView1Click();
    void TreeView1KeyUp();
    // Copy tree: the expanded outline, a TAB per level, CR LF after each line;
    // nothing for an empty tree.
    void Action1Execute();

    // The find panel (browse/Search.cpp). Find is enabled exactly when Edit1 is not
    // empty. Button1Click searches the selected catalogs (the focused one when
    // exactly one is selected) into ListBox2 and shows the count; SearchCatalog
    // appends the result lines of the catalog at that list position, reading its
    // file into buffer. Esc or an unreadable file keeps the lines found so far.
    void Edit1Change();
    void Edit2Change();
    void Button1Click();
    void SearchCatalog(int position, const CatalogSearcher& searcher, HugeArray<char>& buffer);
    // The result list taking and losing the focus: Find stops and starts being
    // the default button, so Enter there reaches the list.
    void ListBox2Enter();
    void ListBox2Exit();
    // Copy search results: every result line with CR LF; nothing for an empty list.
    void Action_Copy_SearchresultsExecute();

    // The result jump (browse/ResultJump.cpp). Double-click, or Enter (Shift and
    // Ctrl too) in the result list: selects the line's catalog, loads it when the
    // tree does not hold it, selects the node the line stands for and shows its
    // path. Does nothing while a load runs, with no line selected, or when the
    // line's catalog is no longer listed.
    void ListBox2DblClick();
    void ListBox2KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // The entry part of the selected result line (at most 1000 bytes); empty when
    // no line is selected.
    [[nodiscard]] std::string SelectedResultText() const;
    // Counts N, the lines of the catalog with exactly that entry from the top of
    // ListBox2 down to resultRow, then walks the tree in pre-order and selects the
    // N-th node whose name equals text with case ignored. Returns whether one was
    // selected. Esc restores panel 2 and throws the silent abort.
    bool SelectResultNode(const std::string& text, const std::string& catalog, int resultRow);

    // The Add and Update commands (scan/AddUpdate.cpp): show the dialog, scan the
    // chosen drive under the busy protocol, write the catalog and select it.
    void Action_AddExecute();
    void Action_UpdateExecute();
    // The volumes the Add and Update dialogs list: the machine's mounted drives,
    // unless a source of its own was set (tests and benchmarks list folders).
    // An empty pointer goes back to the machine's drives.
    void SetVolumeSource(std::shared_ptr<const VolumeSource> source);
    [[nodiscard]] const VolumeSource& DriveSource() const;

    // Catalog management (catalog/CatalogManagement.cpp). Rename gives the focused
    // catalog the name typed into Form_Rename and selects it under that name;
    // Delete, confirmed, removes the selected catalogs and empties the tree and
    // CurrentCatalog; Filter takes CatalogFilter from Form_Filter and refills the
    // list however the dialog ends; Properties shows the entries of all listed
    // catalogs and their number ("Cannot open file %s" for one it can't read).
    void Action_RenameExecute();
    void Action_DeleteExecute();
    void Action_FilterExecute();
    void Action_PropertiesExecute();

    // The auxiliary windows (dialogs/AuxiliaryCommands.cpp): About shows the About
    // window modally; Additional shortcuts shows the Additional functions window
    // beside the main window, reading its document, or only brings it forward
    // while it is open; Explore opens the program folder in the file manager.
    void Action_AboutExecute();
    void Action_ShortcutsExecute();
    void Action_ExploreExecute();

    // Controls, by their object names. Non-owning; the window owns them as children.
    QWidget* Panel1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* Button1 = nullptr;
    ResultList* ListBox2 = nullptr;
    QSplitter* Splitter2 = nullptr;
    QSplitter* Splitter1 = nullptr;
    ListBox* ListBox1 = nullptr;
    QTreeView* TreeView1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QLabel* StatusPanel2 = nullptr;
    QLabel* StatusPanel3 = nullptr;
    QListWidget* ListBox3 = nullptr;

    // The dialogs, created by CreateDialogs. Non-owning; the window owns them.
    TForm_New* Form_New = nullptr;
    TForm_Filter* Form_Filter = nullptr;
    TForm_About* Form_About = nullptr;
    TForm_Shortcuts* Form_Shortcuts = nullptr;
    TForm_Update* Form_Update = nullptr;
    TForm_Rename* Form_Rename = nullptr;

    // Menus. Non-owning.
    QMenu* MenuFile = nullptr;
    QMenu* MenuTools = nullptr;
    QMenu* MenuHelp = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QMenu* PopupMenu3 = nullptr;

    // Commands. Non-owning; the window owns them.
    QAction* Action_Add = nullptr;
    QAction* Action_Update = nullptr;
    QAction* Action_Rename = nullptr;
    QAction* Action_Delete = nullptr;
    QAction* Action_Exit = nullptr;
    QAction* Action_Find = nullptr;
    QAction* Action_Sort = nullptr;
    QAction* Action_Filter = nullptr;
    QAction* Action_Shortcuts = nullptr;
    QAction* Action_About = nullptr;
    QAction* Action_MaxRestore = nullptr;
    QAction* Action_TreeLeft = nullptr;
    QAction* Action_TreeRight = nullptr;
    QAction* Action_Explore = nullptr;
    QAction* Action_Properties = nullptr;
    QAction* Action_Copy = nullptr;
    QAction* Action_SelectAll = nullptr;
    QAction* Action_Copy_Searchresults = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Notices a maximise by the window manager and writes the normal bounds first.
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateFindPanel();
    void CreateStatusBar();
    void CreateActions();
    void CreateMenus();
    void ConnectCommands();
    void PlaceProgressBar();
    // Width of ListBox1 := width; the tree takes up what the list gives.
    void SetCatalogListWidth(int width);
    // A splitter neighbour dragged to 30 pixels or less collapses to 0.
    void SnapCollapsed(QSplitter* splitter);
    [[nodiscard]] QLabel* StatusPanel(int panel) const;
    // The browse events (browse/Search.cpp): Enter for the default button, the
    // catalog list and the result list, double-clicks, tree clicks and key
    // releases, the result list's focus. True when the event was taken.
    bool BrowseEvent(QObject* watched, QEvent* event);
    void ConnectBrowse();
    // True when a plain Enter clicks Find: it is the default button, enabled and
    // shown in the shown find panel.
    [[nodiscard]] bool FindButtonTakesEnter() const;
    // Selects the node, expanding its ancestors and scrolling it into view.
    void SelectNode(NodeId node);
    // Maximises or restores the window as Vaultry's own step: changeEvent then
    // writes nothing.
    void SetMaximized(bool maximized);
    // The bounds of the normal state (frame left and top, window width and
    // height), also while the window is maximised.
    [[nodiscard]] QRect NormalBounds() const;
    // Notes the normal bounds once the window-system events of this pass are
    // handled (the resize of a maximise may come before its state change).
    void NoteNormalBounds();
    // Width of ListBox1; height of Panel1, also while it is hidden.
    [[nodiscard]] int CatalogListWidth() const;
    [[nodiscard]] int FindPanelHeight() const;
    // Height of the shown Panel1 := height; the rest below takes what it gives.
    void SetFindPanelHeight(int height);

    CatalogTree m_tree;
    CatalogTreeModel* m_model = nullptr;                // owned by the window (Qt parent)
    std::shared_ptr<const VolumeSource> m_volumeSource; // empty: the machine's drives
    int m_progressPosition = 0;
    int m_panelHeight = 120; // height of Panel1 when shown
    bool m_shown = false;
    bool m_settingWindowState = false; // true while SetMaximized runs
    // The normal bounds as last settled (frame left and top, window size), and
    // whether a move or resize waits to be noted.
    QRect m_normalBounds;
    bool m_normalBoundsPending = false;
};

} // namespace vaultry
