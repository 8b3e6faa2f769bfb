// The catalog viewer: the one catalog tree and the tree view that shows it.
// Opening a catalog reads its file into the tree with progress in the status bar
// and the Esc abort; the selected node's path shows in the node-path panel; Copy tree
// puts the expanded outline on the clipboard. Add and Update fill the same tree
// with a scan, through the same node-added hook.
#pragma once

#include "core/catalog/CatalogFormat.h"
#include "core/catalog/CatalogTree.h"

#include <QObject>

#include <cstdint>
#include <string>

class QTreeView;

namespace vaultry {

class CatalogTreeModel;
class CatalogTreeView;
class StatusBar;

// What a load that ran out of memory says: "Not enough memory to open the
// catalog NAME (N lines)."; without the count when it is not known (lines < 0).
[[nodiscard]] std::string notEnoughMemoryMessage(const std::string& name, int32_t lines);

class CatalogViewer : public QObject {
    Q_OBJECT

public:
    // Sets up the tree view (read-only, lines and buttons, one column as wide as
    // its widest shown name) over a model of the viewer's tree. The view and the
    // status bar belong to the window and outlive the viewer.
    CatalogViewer(CatalogTreeView* view, StatusBar& status, QObject* parent = nullptr);
    ~CatalogViewer() override;

    [[nodiscard]] CatalogTree& tree() { return m_tree; }
    [[nodiscard]] CatalogTreeModel* model() const { return m_model; }
    [[nodiscard]] QTreeView* view() const;

    // The node-added hook the viewer puts on its tree when it is made (progress,
    // node count, the Esc poll and its abort). A caller that puts a hook of its
    // own on the tree runs this one from it, and gives it back to the tree when
    // done; the returned hook must not outlive the viewer.
    [[nodiscard]] CatalogTree::AdditionHook nodeAddedHook() {
        return [this](NodeId) { onNodeAdded(); };
    }

    // The name of the catalog whose file the tree holds, as it stood in the catalog
    // list when its load began; empty while a load runs, after a load that was
    // aborted or failed, and after anything else cleared or filled the tree.
    [[nodiscard]] const std::string& currentCatalog() const { return m_currentCatalog; }
    // True while a catalog file is being read into the tree.
    [[nodiscard]] bool isLoading() const { return m_loading; }
    // The stamp of the file currentCatalog() was read from, as it was read.
    [[nodiscard]] const FileStamp& loadedStamp() const { return m_loadedStamp; }

    // Reads the catalog of that name into the tree: currentCatalog() empty and
    // isLoading() true meanwhile, progress and "Press ESC to abort", then the
    // count in the count panel, the name in the catalog panel and the caption. Esc or a failure
    // (thrown on) leaves the nodes read so far, currentCatalog() empty and
    // isLoading() false. Running out of memory empties the tree, gives its memory
    // back and throws VaultryError "Not enough memory to open the catalog NAME (N
    // lines).", so that the window goes on.
    void openCatalog(const std::string& name);

    // Shows the selected node's path in the node-path panel: "..", then "/" and each
    // name from the top down, a name longer than kShownNameBytes cut short with
    // an ellipsis. An empty tree leaves the panel as it is.
    void showNodePath();
    // Copy tree: the expanded outline, a TAB per level, CR LF after each line;
    // nothing for an empty tree.
    void copyTreeOutline();
    // Selects the node, expanding its ancestors (one layout of the view for all
    // of them) and scrolling it into view.
    void selectNode(NodeId node);

    // Empties the tree and currentCatalog() (Delete); the catalog and node-path panels, which
    // named the catalog and the node on view, are emptied too.
    void clearTree();
    // Makes the tree ready for a scan to fill: emptied, currentCatalog() empty,
    // the catalog and node-path panels emptied, the node count of the progress back at 0.
    void beginScan();
    // The node count of the progress back at 0 (after a scan's tree pass).
    void resetNodeCount() { m_nodeCount = 0; }

private:
    // The tree's node-added hook, for every node a load or a scan adds: moves the
    // progress position to the node count, counts the node, and polls Esc. On Esc:
    // progress 0, the count panel empty, default cursor, the load flag cleared, and
    // the silent abort (OperationAborted), which takes the node out again.
    void onNodeAdded();
    // Empties the status panels that name the catalog and the node on view.
    void forgetShownCatalog();

    CatalogTree m_tree;
    CatalogTreeView* m_view;             // non-owning; the window owns the view
    StatusBar& m_status;                 // non-owning; the window owns the bar
    CatalogTreeModel* m_model = nullptr; // owned here; deleted before the tree
    std::string m_currentCatalog;
    FileStamp m_loadedStamp;
    bool m_loading = false;
    int32_t m_nodeCount = 0; // nodes added by the running load or tree pass
};

} // namespace vaultry
