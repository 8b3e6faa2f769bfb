// TApp_Vaultry, the jump from a result line to its node: the result's catalog is
// selected and, when the tree does not hold it, loaded; then the node the line
// stands for is found by counting and selected.
//
// A result line carries no line number. The result lines of a catalog come in
// file order, which is the pre-order of its tree, so the line that is the N-th
// of its catalog with that entry name stands for the N-th node of that name.
#include "app/Applic.h"

#include "app/Busy.h"
#include "app/Errors.h"
#include "app/Global.h"
#include "browse/CatalogTreeModel.h"
#include "browse/ResultList.h"
#include "browse/ResultText.h"
#include "catalog/CatalogList.h"

#include <QLabel>
#include <QListWidget>
#include <QTreeView>

#include <string>
#include <vector>

namespace vaultry {

namespace {

[[nodiscard]] bool IsEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The row of the catalog list entry named catalog: the entry with exactly these
// bytes, else the first whose name equals it with letter case ignored; -1 when
// none does. Catalog names that differ in case only can both exist here, and the
// exact one is the catalog the result came from.
int FindCatalogEntry(const QListWidget* list, std::string_view catalog) {
    const int count = list->count();
    for (int row = 0; row < count; ++row) {
        if (ItemBytes(list->item(row)) == catalog)
            return row;
    }
    const NameMatcher matcher(catalog);
    for (int row = 0; row < count; ++row) {
        if (matcher.Matches(ItemBytes(list->item(row))))
            return row;
    }
    return -1;
}

} // namespace

std::string TApp_Vaultry::SelectedResultText() const {
    const int row = ListBox2->SelectedRow();
    ResultLineParts parts;
    if (row < 0 || !SplitResultLine(ListBox2->Line(row), parts))
        return {};
    return std::string(parts.text);
}

void TApp_Vaultry::ListBox2DblClick() {
    if (CatalogLoading)
        return;
    // The line, its position and the catalog entry are taken once; picking
    // another line or catalog during the load or the walk changes nothing.
    const int row = ListBox2->SelectedRow();
    if (row < 0)
        return; // no result line selected: nothing to jump to
    const std::string line(ListBox2->Line(row));
    ResultLineParts parts;
    if (!SplitResultLine(line, parts))
        return;
    const int entry = FindCatalogEntry(ListBox1, parts.catalog);
    if (entry < 0)
        return; // the catalog is no longer listed
    SelectListItem(ListBox1, entry);
    const std::string catalog = ItemBytes(ListBox1->item(entry));
    if (CurrentCatalog != parts.catalog)
        OpenSelectedCatalog();
    SelectResultNode(std::string(parts.text), catalog, row);
    ShowNodePath();
}

void TApp_Vaultry::ListBox2KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (IsEnterKey(key) && !(modifiers & Qt::AltModifier))
        ListBox2DblClick();
}

bool TApp_Vaultry::SelectResultNode(const std::string& text, const std::string& catalog,
                                    int resultRow) {
    SetProgressPosition(0);
    const QString before = StatusPanel2->text();
    SetStatusText(2, MsgPressEsc);
    SetProgressMaximum(m_tree.Count());
    // However the walk ends (found, not found, Esc): progress 0 and panel 2 as before.
    struct Restore {
        TApp_Vaultry* window;
        QString text;
        ~Restore() {
            window->SetProgressPosition(0);
            window->ShowProgressNow();
            window->StatusPanel2->setText(text);
        }
    } restore{this, before};

    // N: the lines of this catalog with this very entry (case included), from the
    // top of the list down to the selected line.
    int wanted = 0;
    for (int row = 0; row <= resultRow && row < ListBox2->Count(); ++row) {
        ResultLineParts parts;
        if (SplitResultLine(ListBox2->Line(row), parts) && parts.catalog == catalog &&
            parts.text == text)
            ++wanted;
    }

    // The walk: node by node in pre-order, names compared with case ignored.
    const NameMatcher matcher(text);
    int seen = 0;
    int32_t index = 0;
    for (NodeId node = m_tree.GetFirstNode(); node != kNoNode; node = m_tree.GetNext(node)) {
        if (matcher.Matches(m_tree.Text(node))) {
            if (++seen == wanted) {
                SelectNode(node);
                return true;
            }
        } else if (EscapePressed()) {
            SetHourglass(false);
            throw EAbort();
        }
        m_progressPosition = index++; // SetProgressPosition, inline
    }
    return false;
}

void TApp_Vaultry::SelectNode(NodeId node) {
    // Expand the ancestors from the top down, then select and bring into view.
    std::vector<NodeId> ancestors;
    for (NodeId up = m_tree.Parent(node); up != kNoNode; up = m_tree.Parent(up))
        ancestors.push_back(up);
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        TreeView1->expand(m_model->IndexOf(*it));
    const QModelIndex index = m_model->IndexOf(node);
    TreeView1->setCurrentIndex(index);
    TreeView1->scrollTo(index);
}

} // namespace vaultry
