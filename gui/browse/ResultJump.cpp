#include "gui/browse/ResultJump.h"

#include "core/Errors.h"
#include "core/catalog/CatalogFolder.h"
#include "core/search/ResultLine.h"
#include "core/search/ResultPath.h"
#include "core/settings/Messages.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/browse/ResultListModel.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/catalogs/NameMatcher.h"
#include "gui/common/BusyProtocol.h"
#include "gui/common/StatusBar.h"

#include <QLabel>

#include <algorithm>
#include <optional>
#include <string_view>

namespace vaultry {

namespace {

// True when the catalog file at path is still the content stamp describes.
bool fileStampIs(const std::string& path, const FileStamp& stamp) {
    FileStamp now;
    try {
        (void)openCatalogFile(path, &now);
    } catch (const VaultryError&) {
        return false;
    }
    return now == stamp;
}

} // namespace

ResultJump::ResultJump(ResultListView& results, CatalogListWidget& catalogs, CatalogViewer& viewer,
                       StatusBar& status, QObject* parent)
    : QObject(parent), m_results(results), m_catalogs(catalogs), m_viewer(viewer),
      m_status(status) {}

std::string ResultJump::selectedResultText() const {
    const std::optional<ResultListModel::Origin> origin =
        m_results.resultModel()->origin(m_results.selectedRow());
    return origin ? std::string(origin->entry.substr(0, kResultTextLimit)) : std::string();
}

void ResultJump::jumpToSelectedResult() {
    if (m_viewer.isLoading())
        return;
    // The line, its position and the catalog entry are taken once; picking
    // another line or catalog during the load or the walk changes nothing.
    const int row = m_results.selectedRow();
    if (row < 0)
        return; // no result line selected: nothing to jump to
    if (m_results.resultModel()->isNoteLine(row)) {
        showNoteCatalog(m_results.resultModel()->noteCatalog(row));
        return;
    }
    const std::optional<ResultListModel::Origin> origin = m_results.resultModel()->origin(row);
    if (!origin)
        return; // a line of no catalog file
    const std::string searched(origin->catalog);
    const std::string searchedPath(origin->path);
    const FileStamp stamp = origin->stamp;
    const uint64_t offset = origin->offset;
    const std::string text(origin->entry.substr(0, kResultTextLimit));
    // The catalog by its name, never by the line's text: a name may hold ": ".
    const int entry = m_catalogs.rowOfCatalog(searched);
    if (entry < 0)
        return; // the catalog is no longer listed
    m_catalogs.selectRow(entry);
    const std::string catalog = m_catalogs.bytesAt(entry);

    // While the catalog file is the one searched, the line's number is its node's
    // index: the tree is made to hold that file, and the lines before the result's
    // are counted from the load's nearest mark, with the Esc poll between reads.
    const auto treeHoldsSearched = [&] {
        return m_viewer.currentCatalog() == catalog && m_viewer.loadedStamp() == stamp;
    };
    if (catalog == searched && catalogPath(catalog) == searchedPath &&
        offset != ResultListModel::kNoOffset && fileStampIs(searchedPath, stamp)) {
        if (!treeHoldsSearched())
            m_viewer.openCatalog(m_catalogs.focusedCatalog());
        // The load read the file searched (unless it was replaced meanwhile).
        if (treeHoldsSearched()) {
            const std::optional<int64_t> index = lineIndexAt(
                searchedPath, stamp, offset,
                [] {
                    if (escapePressedNow())
                        throw OperationAborted();
                },
                &m_viewer.lineMarks());
            CatalogTree& tree = m_viewer.tree();
            if (index && *index < tree.count()) {
                m_viewer.selectNode(tree.nodeAtIndex(int32_t(*index)));
                m_viewer.showNodePath();
                return;
            }
        }
    } else if (m_viewer.currentCatalog() != catalog) {
        m_viewer.openCatalog(m_catalogs.focusedCatalog());
    }
    // Changed since the search: the N-th node of that name in what the tree holds.
    selectResultNode(text, searched, row);
    m_viewer.showNodePath();
}

void ResultJump::showNoteCatalog(const std::string& catalog) {
    // The catalog whose note matched: selected in the list and shown in the
    // tree, as a jump to one of its entries would show it.
    const int entry = m_catalogs.rowOfCatalog(catalog);
    if (entry < 0)
        return; // no longer listed
    m_catalogs.selectRow(entry);
    if (m_viewer.currentCatalog() != m_catalogs.bytesAt(entry))
        m_viewer.openCatalog(m_catalogs.focusedCatalog());
}

bool ResultJump::selectResultNode(const std::string& text, const std::string& catalog,
                                  int resultRow) {
    CatalogTree& tree = m_viewer.tree();
    m_status.setProgressPosition(0);
    const QString before = m_status.panelText(StatusPanel::Count);
    m_status.setPanelText(StatusPanel::Count, kMsgPressEsc);
    m_status.setProgressMaximum(tree.count());
    // However the walk ends (found, not found, Esc): progress 0 and the count panel as before.
    struct Restore {
        StatusBar& status;
        QString text;
        ~Restore() {
            status.setProgressPosition(0);
            status.showProgressNow();
            status.setPanelDisplayText(StatusPanel::Count, text);
        }
    } restore{m_status, before};

    // N: the lines of this catalog with this very entry (case included), from the
    // top of the list down to the selected line.
    int wanted = 0;
    const ResultListModel& lines = *m_results.resultModel();
    for (int row = 0; row <= resultRow && row < m_results.count(); ++row) {
        const std::optional<ResultListModel::Origin> origin = lines.origin(row);
        if (origin && origin->catalog == catalog &&
            origin->entry.substr(0, kResultTextLimit) == text)
            ++wanted;
    }

    // The walk, in pre-order a stretch of nodes at a time: only the names whose
    // first byte can begin a match are compared (case ignored); the poll and the
    // progress come once per stretch.
    const NameMatcher matcher(text);
    const FirstByteSet firstBytes = matcher.firstBytes();
    constexpr int32_t kStretch = 4096;
    int seen = 0;
    const int32_t count = tree.count();
    for (int32_t from = 0; from < count;) {
        const int32_t to = from + std::min(kStretch, count - from);
        m_status.setProgressPosition(from);
        if (escapePressedAfter(unsigned(to - from))) {
            setHourglass(false);
            throw OperationAborted();
        }
        for (int32_t i = tree.findFirstByte(from, to, firstBytes); i < to;
             i = tree.findFirstByte(i + 1, to, firstBytes)) {
            const NodeId node = tree.nodeAtIndex(i);
            if (matcher.matches(tree.text(node)) && ++seen == wanted) {
                m_viewer.selectNode(node);
                return true;
            }
        }
        from = to;
    }
    return false;
}

} // namespace vaultry
