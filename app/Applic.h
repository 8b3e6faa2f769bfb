// The main window TApp_Vaultry: the catalog list, the catalog tree, the find
// panel, the status bar with its progress bar, the menus and every command with
// its shortcut, and the window's part of the busy protocol.
#pragma once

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
class QProgressBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTreeView;

namespace vaultry {

class CatalogTreeModel;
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

    // Controls, by their object names. Non-owning; the window owns them as children.
    QWidget* Panel1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* Button1 = nullptr;
    QListWidget* ListBox2 = nullptr;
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

    CatalogTree m_tree;
    CatalogTreeModel* m_model = nullptr; // owned by the window (Qt parent)
    int m_progressPosition = 0;
    int m_panelHeight = 120; // height of Panel1 when shown
    bool m_shown = false;
};

} // namespace vaultry
