// The catalog viewer: the one catalog tree and the tree view that shows it.
// Opening a catalog reads its file into the tree with progress in the status bar
// and the Esc abort; the selected node's path shows in the node-path panel; Copy tree
// puts the expanded outline on the clipboard. Add and Update fill the same tree
// with a scan, through the same node-added hook.
#pragma once

#include "core/catalog/CatalogFormat.h"
#include "core/catalog/CatalogTree.h"
#include "gui/common/LongWork.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
    // Sets up the tree view (read-only, lines and buttons, a name column as wide
    // as its widest shown name, then Size and Modified for a tree with
    // attributes) over a model of the viewer's tree. The view and the
    // status bar belong to the window and outlive the viewer.
    CatalogViewer(CatalogTreeView* view, StatusBar& status, QObject* parent = nullptr);
    ~CatalogViewer() override;

    [[nodiscard]] CatalogTree& tree() { return m_tree; }
    [[nodiscard]] CatalogTreeModel* model() const { return m_model; }
    [[nodiscard]] QTreeView* view() const;

    // The name of the catalog whose file the tree holds, as it stood in the catalog
    // list when its load began; empty while a load runs, after a load that was
    // aborted or failed, and after anything else cleared or filled the tree.
    [[nodiscard]] const std::string& currentCatalog() const { return m_currentCatalog; }
    // What the catalog file was when the tree was read from it (FileStamp), and
    // where some of its lines start (LineMark); only meaningful while
    // currentCatalog() is not empty.
    [[nodiscard]] const FileStamp& loadedStamp() const { return m_loadedStamp; }
    [[nodiscard]] const std::vector<LineMark>& lineMarks() const { return m_lineMarks; }
    // True while a catalog file is being read into the tree.
    [[nodiscard]] bool isLoading() const { return m_loading; }

    // Reads the catalog of that name into the tree, off the window's thread, and
    // returns at once: currentCatalog() empty and isLoading() true meanwhile, the
    // tree empty, progress and "Press ESC to abort"; then the count in the count
    // panel, the name in the catalog panel and the caption. Esc or a failure (shown
    // in the error box) leaves the nodes read so far, currentCatalog() empty and
    // isLoading() false. Running out of memory empties the tree, gives its memory
    // back and says "Not enough memory to open the catalog NAME (N lines).", so
    // that the window goes on. then, when given, is called on the window's thread once
    // the load has ended, with true when the whole catalog is on view. The load
    // keeps the window busy with the token given (a command of several steps), or
    // with one of its own.
    void openCatalog(const std::string& name, std::function<void(bool loaded)> then = {},
                     BusyToken busy = {});

    // Called by a load's own thread for every node it has read, with the node's
    // index, before the load looks for a stop request (tests hold a load at a
    // node with it). Taken when a load begins; an empty function removes it.
    using NodeHook = std::function<void(int64_t node, const StepControl& control)>;
    void setLoadHook(NodeHook hook) { m_loadHook = std::move(hook); }

    // The node-added hook of a tree built off the window's thread (a load, the
    // tree pass of a scan): the progress follows the nodes (the n-th shows
    // n - 1), hook (when set) sees each node, and a stop request ends the build,
    // the node that saw it taken out again.
    [[nodiscard]] static CatalogTree::AdditionHook buildStepHook(StepControl& control,
                                                                 NodeHook hook);

    // Shows the selected node's path in the node-path panel: "..", then "/" and each
    // name from the top down, a name longer than kShownNameBytes cut short with
    // an ellipsis. An empty tree leaves the panel as it is.
    void showNodePath();
    // Copy tree: the expanded outline, a TAB per level, CR LF after each line;
    // nothing for an empty tree.
    void copyTreeOutline();
    // The tree's selected node; kNoNode when none is (or the tree shows nothing).
    [[nodiscard]] NodeId selectedNode() const;
    // Selects the node, expanding its ancestors (one layout of the view for all
    // of them) and scrolling it into view.
    void selectNode(NodeId node);

    // Empties the tree and currentCatalog() (Delete); the catalog and node-path panels, which
    // named the catalog and the node on view, are emptied too.
    void clearTree();
    // Makes the tree ready for a scan to fill: emptied, currentCatalog() empty,
    // the catalog and node-path panels emptied.
    void beginScan();

private:
    // Shows the Size and Modified columns and the header when the tree has
    // attributes, hides them otherwise (after every reset of the model).
    void showAttributeColumns();
    // Empties the status panels that name the catalog and the node on view.
    void forgetShownCatalog();

    CatalogTree m_tree;
    CatalogTreeView* m_view;             // non-owning; the window owns the view
    StatusBar& m_status;                 // non-owning; the window owns the bar
    CatalogTreeModel* m_model = nullptr; // owned here; deleted before the tree
    std::string m_currentCatalog;
    FileStamp m_loadedStamp;           // of currentCatalog's file as it was read
    std::vector<LineMark> m_lineMarks; // of that file
    bool m_loading = false;
    NodeHook m_loadHook;
};

} // namespace vaultry
