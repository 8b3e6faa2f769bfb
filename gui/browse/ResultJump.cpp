#include "gui/browse/ResultJump.h"

#include "core/Errors.h"
#include "core/catalog/CatalogFormat.h"
#include "core/search/ResultLine.h"
#include "core/settings/Messages.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/browse/ResultListModel.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/catalogs/NameMatcher.h"
#include "gui/common/BusyProtocol.h"
#include "gui/common/MessageBoxes.h"
#include "gui/common/StatusBar.h"

#include <QLabel>

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace vaultry {

ResultJump::ResultJump(ResultListView& results, CatalogListWidget& catalogs, CatalogViewer& viewer,
                       StatusBar& status, QObject* parent)
    : QObject(parent), m_results(results), m_catalogs(catalogs), m_viewer(viewer),
      m_status(status) {}

namespace {

// The names of the listed catalogs, for splitting result lines: a catalog name may
// hold ": " itself, so a line's catalog part is the longest listed name it starts
// with (followed by ": ").
class ListedCatalogs {
public:
    explicit ListedCatalogs(const CatalogListWidget& catalogs) : m_catalogs(catalogs) {
        for (int row = 0; row < catalogs.count(); ++row)
            m_names.insert(catalogs.bytesAt(row));
    }

    // Splits by the names exactly as listed.
    bool split(std::string_view line, ResultLineParts& parts) const {
        return splitResultLine(
            line, [this](std::string_view name) { return m_names.count(std::string(name)) != 0; },
            parts);
    }

    // The same, and when no listed name starts the line exactly, by the names with
    // letter case ignored (as the catalog list finds a catalog by its name).
    bool splitAnyCase(std::string_view line, ResultLineParts& parts) const {
        return split(line, parts) || splitResultLine(
                                         line,
                                         [this](std::string_view name) {
                                             return m_catalogs.rowOfCatalog(std::string(name)) >= 0;
                                         },
                                         parts);
    }

private:
    const CatalogListWidget& m_catalogs;
    std::unordered_set<std::string> m_names;
};

} // namespace

std::string ResultJump::selectedResultText() const {
    const int row = m_results.selectedRow();
    ResultLineParts parts;
    if (row < 0 || m_results.resultModel()->isNoteLine(row) ||
        !ListedCatalogs(m_catalogs).splitAnyCase(m_results.line(row), parts))
        return {};
    return std::string(parts.text);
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
    const std::string line(m_results.line(row));
    ResultLineParts parts;
    if (!ListedCatalogs(m_catalogs).splitAnyCase(line, parts))
        return; // no listed catalog: deleted, renamed or hidden by the filter
    const int entry = m_catalogs.rowOfCatalog(std::string(parts.catalog));
    if (entry < 0)
        return; // the catalog is no longer listed
    m_catalogs.selectRow(entry);
    const std::string catalog = m_catalogs.bytesAt(entry);
    // The lines of a catalog written since the search stand for nodes of a file
    // that is gone: no count can find them in the new one.
    if (offerSearchAgainIfChanged(row, catalog))
        return;
    std::string searchedPath;
    FileStamp searched;
    const bool knowsFile = m_results.resultModel()->searchedFile(row, searchedPath, searched);
    // The tree is read again when it holds the catalog from before a change that
    // the search already saw.
    if (m_viewer.currentCatalog() != parts.catalog ||
        (knowsFile && m_viewer.loadedStamp() != searched))
        m_viewer.openCatalog(m_catalogs.focusedCatalog());
    if (!selectResultNode(std::string(parts.text), catalog, row) &&
        offerSearchAgainIfChanged(row, catalog))
        return;
    m_viewer.showNodePath();
}

bool ResultJump::offerSearchAgainIfChanged(int row, const std::string& catalog) {
    std::string path;
    FileStamp searched;
    if (!m_results.resultModel()->searchedFile(row, path, searched))
        return false;
    FileStamp now;
    try {
        (void)openCatalogFile(path, &now);
    } catch (const VaultryError&) {
        now = FileStamp(); // gone, or no longer a catalog: changed
    }
    if (now == searched)
        return false;
    if (confirmationBox(m_results.window(), "The catalog " + catalog +
                                                " has changed since the search. Search again?") &&
        m_searchAgain)
        m_searchAgain();
    return true;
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
    const ListedCatalogs listed(m_catalogs);
    for (int row = 0; row <= resultRow && row < m_results.count(); ++row) {
        ResultLineParts parts;
        if (!m_results.resultModel()->isNoteLine(row) && listed.split(m_results.line(row), parts) &&
            parts.catalog == catalog && parts.text == text)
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
