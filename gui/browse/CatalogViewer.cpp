#include "gui/browse/CatalogViewer.h"

#include "core/Errors.h"
#include "core/catalog/CatalogAttributes.h"
#include "core/catalog/CatalogFolder.h"
#include "core/catalog/CatalogFormat.h"
#include "core/settings/Messages.h"
#include "gui/browse/CatalogTreeModel.h"
#include "gui/browse/CatalogTreeView.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/DisplayText.h"
#include "gui/common/LongWork.h"
#include "gui/common/StatusBar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QProxyStyle>
#include <QStyleFactory>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace vaultry {

namespace {

// The tree's branch indicators with connecting lines and expand boxes, drawn by
// Qt's classic style on top of whatever style the desktop uses.
class TreeLineStyle : public QProxyStyle {
public:
    TreeLineStyle() : m_lines(QStyleFactory::create(QStringLiteral("Windows"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorBranch && m_lines) {
            m_lines->drawPrimitive(element, option, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    std::unique_ptr<QStyle> m_lines;
};

} // namespace

namespace {
// How many nodes a load adds between two looks at its progress and stop request.
constexpr uint32_t kLoadHookEvery = 256;
} // namespace

std::string notEnoughMemoryMessage(const std::string& name, int32_t lines) {
    std::string message = "Not enough memory to open the catalog " + name;
    if (lines >= 0)
        message += " (" + std::to_string(lines) + " lines)";
    return message + ".";
}

CatalogViewer::CatalogViewer(CatalogTreeView* view, StatusBar& status, QObject* parent)
    : QObject(parent), m_view(view), m_status(status) {
    m_view->setHeaderHidden(true);
    m_view->setUniformRowHeights(true);
    m_view->setIndentation(19);
    m_view->setRootIsDecorated(true);
    m_view->setItemsExpandable(true);
    m_view->setSortingEnabled(false);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The name column is as wide as its widest shown name (Qt measures the rows on
    // view and a bounded number more), so long names scroll sideways instead of
    // being cut short; Size and Modified follow it, as wide as their texts.
    m_view->header()->setStretchLastSection(false);
    m_view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* lineStyle = new TreeLineStyle;
    lineStyle->setParent(m_view);
    m_view->setStyle(lineStyle);
    m_model = new CatalogTreeModel(m_tree);
    m_view->setModel(m_model);
    // Size and Modified show for a tree that has them; the header with them.
    connect(m_model, &QAbstractItemModel::modelReset, this, &CatalogViewer::showAttributeColumns);
    showAttributeColumns();
}

void CatalogViewer::showAttributeColumns() {
    const bool shown = m_tree.hasAttributes();
    m_view->setHeaderHidden(!shown);
    m_view->setColumnHidden(CatalogTreeModel::SizeColumn, !shown);
    m_view->setColumnHidden(CatalogTreeModel::ModifiedColumn, !shown);
}

QTreeView* CatalogViewer::view() const {
    return m_view;
}

CatalogViewer::~CatalogViewer() {
    // The model lets go of the tree's hooks as it goes, so it must go before the
    // tree does.
    m_view->setModel(nullptr);
    delete m_model;
}

CatalogTree::AdditionHook CatalogViewer::buildStepHook(StepControl& control, NodeHook hook) {
    // Nodes are added in pre-order, so a node's id is the number of nodes before
    // it.
    return [&control, hook = std::move(hook)](NodeId node) {
        control.setProgress(int64_t(node));
        if (hook)
            hook(int64_t(node), control);
        control.stopIfRequested();
    };
}

void CatalogViewer::openCatalog(const std::string& name, std::function<void(bool)> then,
                                BusyToken busy) {
    const std::string path = catalogPath(name);
    m_currentCatalog.clear();
    m_loading = true;
    m_tree.clear();
    m_status.setPanelText(StatusPanel::NodePath, {});
    m_status.setProgressPosition(0);
    m_status.setPanelText(StatusPanel::Count, kMsgPressEsc);

    // The file is read into a tree of the step's own, off the window's thread;
    // the tree on view takes its nodes when the read ends, however it ends.
    // With the tree, what the file was (its stamp) and where its lines start.
    struct Loaded {
        CatalogTree tree;
        FileStamp stamp;
        std::vector<LineMark> marks;
    };
    auto loaded = std::make_shared<Loaded>();
    LongStep step;
    step.work = [name, path, loaded, hook = m_loadHook](StepControl& control) {
        // The load counts the lines before it adds the first node: the progress
        // maximum. Esc takes the node that saw it out again, and the nodes before
        // it stay.
        int32_t lines = -1;
        CatalogTree& tree = loaded->tree;
        tree.setCountHook([&control, &lines](int32_t counted) {
            lines = counted;
            control.setMaximum(counted);
        });
        // Without a node hook the progress and the stop request need no call for
        // every node: a stop is seen within a few hundred nodes all the same.
        tree.setAdditionHook(buildStepHook(control, hook), hook ? 1 : kLoadHookEvery);
        struct HookReset {
            CatalogTree& tree;
            ~HookReset() {
                tree.setAdditionHook(nullptr);
                tree.setCountHook(nullptr);
            }
        } reset{tree};
        try {
            (void)loadCatalogWithAttributes(tree, path, &loaded->stamp, &loaded->marks);
        } catch (const std::bad_alloc&) {
            // A catalog larger than the memory there is: what was read goes again,
            // and its memory with it, so that the window has room to go on.
            tree.clearAndRelease();
            if (lines < 0) { // ran out before the lines were counted
                try {
                    lines = countCatalogLines(path);
                } catch (const VaultryError&) {
                }
            }
            throw VaultryError(notEnoughMemoryMessage(name, lines));
        }
    };
    step.tick = [this](const StepControl& control) {
        if (control.maximum() >= 0 && m_status.progressBar()->maximum() != control.maximum())
            m_status.setProgressMaximum(int(control.maximum()));
        m_status.setProgressPosition(int(control.progress()));
        m_status.showProgressNow();
    };
    step.done = [this, name, loaded, then = std::move(then)](const StepEnd& end) {
        m_tree.swapNodes(loaded->tree);
        m_loading = false;
        m_status.setProgressPosition(0);
        m_status.showProgressNow();
        if (!end.succeeded()) {
            // Esc, a file that can't be opened or a faulty line: the nodes read so
            // far stay, and the load ends as an aborted one before the error is
            // shown.
            m_status.setPanelText(StatusPanel::Count, {});
            m_loadedStamp = {};
            m_lineMarks.clear();
            showFailure(end.failure);
            if (then)
                then(false);
            return;
        }
        // Every line of the file became one node, so the tree's count is the
        // file's line count as it was read; the file is not read a third time.
        m_status.setPanelText(StatusPanel::Count,
                              std::to_string(m_tree.count()) + " " + kMsgFilesAndFolders);
        m_status.setPanelText(StatusPanel::Catalog, name);
        m_view->window()->setWindowTitle(appTitle());
        m_currentCatalog = name;
        m_loadedStamp = loaded->stamp;
        m_lineMarks = std::move(loaded->marks);
        if (then)
            then(true);
    };
    runLongStep(std::move(step), std::move(busy));
}

void CatalogViewer::showNodePath() {
    // The view shows no node while the tree is empty or being loaded.
    if (m_model->rowCount() == 0)
        return;
    NodeId node = selectedNode();
    std::vector<std::string_view> names;
    for (; node != kNoNode; node = m_tree.parent(node))
        names.push_back(m_tree.text(node));
    // ".." stands for the root of the scanned volume.
    std::string path = "..";
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += '/';
        appendShownName(path, *it);
    }
    m_status.setPanelText(StatusPanel::NodePath, path);
}

void CatalogViewer::copyTreeOutline() {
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
        if (top.next == m_tree.childCount(top.parent)) {
            stack.pop_back();
            continue;
        }
        const NodeId node = m_tree.child(top.parent, top.next++);
        text.append(m_tree.level(node), '\t');
        text.append(m_tree.text(node));
        text.append("\r\n");
        if (m_tree.childCount(node) > 0 && m_view->isExpanded(m_model->indexOf(node)))
            stack.push_back({node, 0});
    }
    // The clipboard takes text: a name that is not valid UTF-8 goes there with
    // replacement characters, as the tree shows it.
    QGuiApplication::clipboard()->setText(displayText(text));
}

NodeId CatalogViewer::selectedNode() const {
    if (m_model->rowCount() == 0)
        return kNoNode;
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? kNoNode : m_model->nodeOf(selected.first());
}

void CatalogViewer::selectNode(NodeId node) {
    const QModelIndex index = m_model->indexOf(node);
    m_view->expandAncestors(index);
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
}

void CatalogViewer::clearTree() {
    m_tree.clear();
    m_currentCatalog.clear();
    forgetShownCatalog();
}

void CatalogViewer::beginScan() {
    m_tree.clear();
    m_currentCatalog.clear();
    forgetShownCatalog();
}

void CatalogViewer::forgetShownCatalog() {
    // The panels name the catalog on view and its selected node; neither is on
    // view any more.
    m_status.setPanelText(StatusPanel::Catalog, {});
    m_status.setPanelText(StatusPanel::NodePath, {});
}

} // namespace vaultry
