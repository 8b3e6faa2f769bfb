/*
 * Fills a list widget with the catalog names of a folder, orders it and tells which name is
 * focused. FillCatalogList trims and sorts the file names, adds them ascending and hands the same
 * order to PlaceInOrder; ApplyCatalogSort reaches that step by reading the names back from the
 * items. Sorting rewrites the items in place instead of moving them, so the selection and any
 * extra name bytes are set anew. ItemBytes and SetItemBytes carry a name's exact bytes through an
 * item. ListBox counts running input events, so a selection change outside them raises no
 * userSelectionChanged.
 */
#include "catalog/CatalogList.h"

#include "browse/CatalogTreeModel.h"
#include "catalog/CatalogListing.h"
#include "catalog/Collation.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

namespace vaultry {

namespace {

constexpr std::string_view kCatalogExtension = ".txt";

// Suspends a widget's redrawing for a scope; restores the previous state, also
// when the scope ends by an exception.
class RedrawSuspended {
public:
    // Scopes nest: PlaceInOrder runs inside the scope of FillCatalogList, so the inner one saves
    // false and restores false, and redrawing returns when the outer one ends.
    explicit RedrawSuspended(QWidget* widget) : m_widget(widget), m_was(widget->updatesEnabled()) {
        m_widget->setUpdatesEnabled(false);
    }
    ~RedrawSuspended() { m_widget->setUpdatesEnabled(m_was); }
    RedrawSuspended(const RedrawSuspended&) = delete;
    RedrawSuspended& operator=(const RedrawSuspended&) = delete;

private:
    QWidget* m_widget;
    bool m_was;
};

// Names in ascending order by the user's collation, case ignored; names that
// collate equal keep a fixed order by their bytes. Returns the order as indexes.
std::vector<size_t> AscendingOrder(const std::vector<std::string>& names) {
    const Collator& collator = Collator::UserLocale();
    // Keys are built once per name, so the sort compares plain bytes instead of collating again at
    // each step. The names b, A, c give the order 1, 0, 2.
    std::vector<std::string> keys(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        collator.AppendSortKey(names[i], keys[i]);
    std::vector<size_t> order(names.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (const int c = keys[a].compare(keys[b]); c != 0)
            return c < 0;
        // std::sort is not stable; without this tie-break, names with equal keys could change
        // places between two sorts.
        return names[a] < names[b];
    });
    return order;
}

QModelIndex RowIndex(const QListWidget* list, int row) {
    return list->model()->index(row, 0);
}

} // namespace

// ---------------------------------------------------------------------------

// Marks a user input event as running, and raises userSelectionChanged after it
// when the selection changed meanwhile.
class ListBox::UserInput {
public:
    // A counter rather than a flag, so that a handler called from within another one doesn't end
    // the outer event early.
    explicit UserInput(ListBox* list) : m_list(list) { ++m_list->m_userInput; }
    ~UserInput() {
        // Runs after the base handler has returned, since the guard is a local of the override.
        // The flag is cleared before the signal, so input handled inside a slot starts with a
        // clean state.
        if (--m_list->m_userInput == 0 && m_list->m_changedByUser) {
            m_list->m_changedByUser = false;
            emit m_list->userSelectionChanged();
        }
    }
    UserInput(const UserInput&) = delete;
    UserInput& operator=(const UserInput&) = delete;

private:
    ListBox* m_list;
};

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    // Only records the change; several changes within one event thus end in a single signal. A
    // change the program makes while an input event is running counts as the user's.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_userInput > 0)
            m_changedByUser = true;
    });
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    UserInput input(this);
    QListWidget::mousePressEvent(event);
}

void ListBox::mouseMoveEvent(QMouseEvent* event) {
    UserInput input(this);
    QListWidget::mouseMoveEvent(event);
}

void ListBox::mouseReleaseEvent(QMouseEvent* event) {
    UserInput input(this);
    QListWidget::mouseReleaseEvent(event);
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    UserInput input(this);
    QListWidget::mouseDoubleClickEvent(event);
}

void ListBox::keyPressEvent(QKeyEvent* event) {
    UserInput input(this);
    QListWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------

std::string ItemBytes(const QListWidgetItem* item) {
    if (item == nullptr)
        return {};
    const QVariant bytes = item->data(kNameBytesRole);
    if (bytes.isValid())
        return bytes.toByteArray().toStdString();
    return item->text().toUtf8().toStdString();
}

void SetItemBytes(QListWidgetItem* item, const std::string& bytes) {
    const QString text = DisplayText(bytes);
    if (item->text() != text)
        item->setText(text);
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // The raw bytes are stored only when the shown text doesn't encode back to them. Otherwise
    // bytes left from an earlier name must go: ItemBytes prefers them to the text and would return
    // the old name.
    if (text.toUtf8() != raw)
        item->setData(kNameBytesRole, raw);
    else if (item->data(kNameBytesRole).isValid())
        item->setData(kNameBytesRole, QVariant());
}

void SelectListItem(QListWidget* list, int row) {
    const QModelIndex index = RowIndex(list, row);
    list->selectionModel()->select(index, QItemSelectionModel::Select);
    // NoUpdate moves the focus without touching the selection, so items selected before stay
    // selected.
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void DeselectListItem(QListWidget* list, int row) {
    list->selectionModel()->select(RowIndex(list, row), QItemSelectionModel::Deselect);
}

void SelectAllListItems(QListWidget* list) {
    const int count = list->count();
    if (count == 0)
        return;
    const QModelIndex last = RowIndex(list, count - 1);
    // One range covers all rows, so the selection changes in one step rather than row by row.
    list->selectionModel()->select(QItemSelection(RowIndex(list, 0), last),
                                   QItemSelectionModel::Select);
    list->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
}

int SelectedCount(const QListWidget* list) {
    return static_cast<int>(list->selectionModel()->selectedIndexes().size());
}

std::string SelectedItemText(const QListWidget* list) {
    try {
        if (list == nullptr || list->count() == 0)
            return {};
        const QListWidgetItem* item = list->currentItem();
        // In single-selection mode the current item can be unselected, and the selected one
        // counts. In the other modes the current item is taken whether selected or not.
        if (list->selectionMode() == QAbstractItemView::SingleSelection &&
            (item == nullptr || !item->isSelected())) {
            const QList<QListWidgetItem*> selected = list->selectedItems();
            item = selected.isEmpty() ? nullptr : selected.first();
        }
        return ItemBytes(item);
    } catch (...) {
        return {};
    }
}

namespace {

// The second half of ApplyCatalogSort: puts the names, given with their ascending
// order, into the list's positions in the requested order; the focused name
// becomes the focused and only selected item.
void PlaceInOrder(QListWidget* list, const std::vector<std::string>& names,
                  const std::vector<size_t>& order, bool ascending) {
    // Read before the selection is cleared and the items are overwritten, as the answer depends on
    // both. Names and order must have one entry per list row.
    const std::string focused = SelectedItemText(list);
    const int count = list->count();
    RedrawSuspended suspended(list);
    list->clearSelection();
    for (int i = 0; i < count; ++i) {
        // With three rows in descending order, rows 0, 1, 2 take the sorted positions 2, 1, 0.
        const size_t n = static_cast<size_t>(ascending ? i : count - 1 - i);
        const std::string& name = names[order[n]];
        SetItemBytes(list->item(i), name);
        // Compares bytes, not shown text, so two names that look alike on screen stay apart.
        if (name == focused)
            SelectListItem(list, i);
    }
}

} // namespace

void ApplyCatalogSort(QListWidget* list, bool ascending) {
    const int count = list->count();
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        names.push_back(ItemBytes(list->item(i)));
    PlaceInOrder(list, names, AscendingOrder(names), ascending);
}

void FillCatalogList(const std::string& folder, const std::string& pattern, QListWidget* list,
                     const CatalogCommands& commands) {
    RedrawSuspended suspended(list);
    std::vector<std::string> files;
    std::vector<size_t> order;
    bool filled = false;
    try {
        list->clear();
        ListCatalogFiles(folder, pattern, files);
        // The catalog name is the file name without its final ".txt".
        for (std::string& file : files) {
            // The size test keeps the subtraction from wrapping on names shorter than the
            // extension. "music.txt" has 9 bytes and is cut to 5.
            if (file.size() >= kCatalogExtension.size() &&
                std::string_view(file).substr(file.size() - kCatalogExtension.size()) ==
                    kCatalogExtension)
                file.resize(file.size() - kCatalogExtension.size());
        }
        // The list takes the names in ascending order; the focus stays on the first.
        QStringList texts;
        texts.reserve(static_cast<qsizetype>(files.size()));
        // Sorted after trimming, so the extension has no part in the order.
        order = AscendingOrder(files);
        for (size_t i : order)
            texts.push_back(DisplayText(files[i]));
        list->addItems(texts);
        // Row, text and order entry share one position, which holds only while the widget's own
        // sorting is off.
        for (int row = 0; row < list->count(); ++row) {
            const std::string& name = files[order[static_cast<size_t>(row)]];
            if (texts[row].toUtf8() != QByteArray(name.data(), qsizetype(name.size())))
                SetItemBytes(list->item(row), name);
        }
        // Sets the focus without selecting. Outside single-selection mode PlaceInOrder picks this
        // name up as the focused one: with a, b, c in descending order, a ends selected in row 2.
        if (list->count() > 0)
            list->setCurrentRow(0, QItemSelectionModel::NoUpdate);

        const bool any = list->count() > 0;
        if (any)
            list->setFocus();
        for (QAction* action : {commands.find, commands.del, commands.rename, commands.update}) {
            if (action != nullptr)
                action->setEnabled(any);
        }
        filled = true;
    } catch (...) {
        // A failure while filling is not reported: the list keeps what it holds.
    }
    // Without a Sort command the order is ascending.
    const bool ascending = commands.sort == nullptr || commands.sort->isChecked();
    // After a complete fill the names and their order are known already.
    if (filled)
        PlaceInOrder(list, files, order, ascending);
    else
        ApplyCatalogSort(list, ascending);
}

} // namespace vaultry
