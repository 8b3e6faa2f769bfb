// TApp_Vaultry, the catalog viewer: loading the focused catalog into the tree,
// the selected node's path in status panel 3, and Copy tree.
#include "app/Applic.h"

#include "app/Global.h"
#include "browse/CatalogTreeModel.h"
#include "catalog/CatalogFile.h"
#include "catalog/CatalogList.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTreeView>

#include <string>
#include <vector>

namespace vaultry {

namespace {

[[nodiscard]] bool IsEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

void TApp_Vaultry::OpenSelectedCatalog() {
    // The name is taken once: moving the focus in the list during the load
    // changes neither the file read nor the name shown afterwards.
    const std::string name = SelectedItemText(ListBox1);
    const std::string path = CatalogPath(name);
    CurrentCatalog.clear();
    CatalogLoading = true;
    SetStatusText(3, {});
    try {
        m_tree.Clear();
        SetProgressMaximum(CountCatalogLines(path));
        SetProgressPosition(0);
        AddedCount = 0;
        SetStatusText(2, MsgPressEsc);
        LoadFromFile(m_tree, path);
    } catch (...) {
        // Esc, a file that can't be opened or a faulty line: the nodes read so far
        // stay, and the load ends as an aborted one before the error is shown.
        CatalogLoading = false;
        SetProgressPosition(0);
        ShowProgressNow();
        SetStatusText(2, {});
        throw;
    }
    // Every line of the file became one node, so the tree's count is the file's
    // line count as it was read; the file is not read a third time for it.
    SetStatusText(2, std::to_string(m_tree.Count()) + " " + MsgFilesAndFolders);
    SetStatusText(1, name);
    SetProgressPosition(0);
    ShowProgressNow();
    setWindowTitle(AppTitle());
    CatalogLoading = false;
    CurrentCatalog = name;
}

void TApp_Vaultry::ListBox1DblClick() {
    if (!CatalogLoading)
        OpenSelectedCatalog();
}

void TApp_Vaultry::ListBox1KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (IsEnterKey(key) && !(modifiers & Qt::AltModifier))
        ListBox1DblClick();
}

void TApp_Vaultry::ShowNodePath() {
    // The view shows no node while the tree is empty or being loaded.
    if (m_model->rowCount() == 0)
        return;
    NodeId node = kNoNode;
    const QModelIndexList selected = TreeView1->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        node = m_model->NodeOf(selected.first());
    std::vector<std::string_view> names;
    for (; node != kNoNode; node = m_tree.Parent(node))
        names.push_back(m_tree.Text(node));
    // ".." stands for the root of the scanned volume.
    std::string path = "..";
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += '/';
        path += *it;
    }
    SetStatusText(3, path);
}

void TApp_Vaultry::TreeView1Click() {
    ShowNodePath();
}

void TApp_Vaultry::TreeView1KeyUp() {
    ShowNodePath();
}

void TApp_Vaultry::Action1Execute() {
    // The outline as the view shows it: every node whose ancestors are all
    // expanded, in display order, one TAB per level. Nothing shows while a load
    // runs.
    if (m_model->rowCount() == 0)
        return;
    struct Frame {
        NodeId parent;
        uint32_t next;
    };
    std::vector<Frame> stack{{kNoNode, 0}};
    std::string text;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == m_tree.ChildCount(top.parent)) {
            stack.pop_back();
            continue;
        }
        const NodeId node = m_tree.Child(top.parent, top.next++);
        text.append(m_tree.Level(node), '\t');
        text.append(m_tree.Text(node));
        text.append("\r\n");
        if (m_tree.ChildCount(node) > 0 && TreeView1->isExpanded(m_model->IndexOf(node)))
            stack.push_back({node, 0});
    }
    // The clipboard takes text: a name that is not valid UTF-8 goes there with
    // replacement characters, as the tree shows it.
    QGuiApplication::clipboard()->setText(DisplayText(text));
}

} // namespace vaultry
