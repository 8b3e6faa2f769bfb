// The catalog list: filling it from the catalog folder, its sort order, its
// selection rules and the text of a list's focused item.
//
// Each item shows a catalog name. Names are file names, so they are bytes; an
// item whose name is not valid UTF-8 keeps the original bytes under kNameBytesRole
// and shows the decoded text, so that the catalog path is formed from the real name.
#pragma once

#include <QListWidget>

#include <string>

class QAction;

namespace vaultry {

// Item data role that holds a name's bytes when its shown text would not give
// them back (invalid UTF-8). Items without it are their text in UTF-8.
inline constexpr int kNameBytesRole = Qt::UserRole + 1;

// A list box that tells the user's selection changes (mouse, keyboard) apart from
// the changes made by the program.
class ListBox : public QListWidget {
    Q_OBJECT

public:
    explicit ListBox(QWidget* parent = nullptr);

signals:
    // The user changed the selection with the mouse or the keyboard; emitted once,
    // after the input event was handled. Program changes never raise it.
    void userSelectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class UserInput;
    int m_userInput = 0;
    bool m_changedByUser = false;
};

// The commands whose state the catalog list decides. Non-owning.
struct CatalogCommands {
    QAction* find = nullptr;   // Find panel
    QAction* del = nullptr;    // Delete
    QAction* rename = nullptr; // Rename
    QAction* update = nullptr; // Update
    QAction* sort = nullptr;   // Ascending Sort; checked = ascending
};

// Refills the list from the folder with the files matching the pattern (every
// caller passes CatalogFilter + "*.txt"), each shown without its ".txt". Redrawing
// is suspended meanwhile. A non-empty list gets the keyboard focus and enables
// Find panel, Delete, Rename and Update; an empty one disables them. A failure
// while filling is swallowed and the list keeps what it holds by then. Ends with
// ApplyCatalogSort by the Sort command's check, which leaves exactly one catalog
// selected and focused: the first name in ascending order.
void FillCatalogList(const std::string& folder, const std::string& pattern, QListWidget* list,
                     const CatalogCommands& commands);

// Orders the list ascending or descending by the user's locale collation, letter
// case ignored. The catalog focused before stays focused and becomes the only
// selected one; every other selection is dropped. The list is not re-read.
void ApplyCatalogSort(QListWidget* list, bool ascending);

// The bytes of the list's focused item (of a single-selection list: its selected
// item): the catalog name for the catalog list. Empty when the list is empty or
// has no focused (selected) item. Never fails.
[[nodiscard]] std::string SelectedItemText(const QListWidget* list);

// The bytes an item stands for: kNameBytesRole when set, else its text in UTF-8.
[[nodiscard]] std::string ItemBytes(const QListWidgetItem* item);

// Sets an item's shown text from bytes (and kNameBytesRole when needed).
void SetItemBytes(QListWidgetItem* item, const std::string& bytes);

// Selects the item at row and makes it the focused one.
void SelectListItem(QListWidget* list, int row);
// Deselects the item at row; the focus stays where it is.
void DeselectListItem(QListWidget* list, int row);
// Selects every item, first to last; the focus ends on the last one.
void SelectAllListItems(QListWidget* list);
// Number of selected items.
[[nodiscard]] int SelectedCount(const QListWidget* list);

} // namespace vaultry
