#include "gui/browse/ResultJump.h"

#include "core/Errors.h"
#include "core/catalog/CatalogFolder.h"
#include "core/catalog/CatalogFormat.h"
#include "core/search/ResultLine.h"
#include "core/search/ResultPath.h"
#include "core/settings/Messages.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/browse/ResultListModel.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/catalogs/NameMatcher.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/LongWork.h"
#include "gui/common/MessageBoxes.h"
#include "gui/common/StatusBar.h"

#include <QLabel>

#include <algorithm>
#include <memory>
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
    // The jump keeps the window busy from here to its end: the load, the count
    // of the line's place, the walk.
    const BusyToken busy = beginBusy();
    const auto walk = [this, text, searched, row, busy] {
        // Changed since the search: the N-th node of that name in what the tree
        // holds.
        countToResultNode(text, searched, row, busy);
    };
    // While the catalog file is the one searched, the line's number is its node's
    // index: the tree is made to hold that file, and the lines before the result's
    // are counted from the load's nearest mark.
    if (catalog == searched && catalogPath(catalog) == searchedPath &&
        offset != ResultListModel::kNoOffset && fileStampIs(searchedPath, stamp)) {
        const auto byLine = [this, catalog, searchedPath, stamp, offset, walk, busy] {
            // The load read the file searched, unless it was replaced meanwhile.
            if (m_viewer.currentCatalog() == catalog && m_viewer.loadedStamp() == stamp)
                selectLineNode(searchedPath, stamp, offset, walk, busy);
            else
                walk();
        };
        if (m_viewer.currentCatalog() == catalog && m_viewer.loadedStamp() == stamp)
            byLine();
        else
            m_viewer.openCatalog(
                m_catalogs.focusedCatalog(),
                [byLine](bool loaded) {
                    if (loaded)
                        byLine();
                },
                busy);
        return;
    }
    if (m_viewer.currentCatalog() == catalog) {
        walk();
        return;
    }
    m_viewer.openCatalog(
        m_catalogs.focusedCatalog(),
        [walk](bool loaded) {
            if (loaded)
                walk();
        },
        busy);
}

bool ResultJump::offerSearchAgainIfChanged(int row, const std::string& catalog) {
    const std::optional<ResultListModel::Origin> origin = m_results.resultModel()->origin(row);
    if (!origin || origin->offset == ResultListModel::kNoOffset)
        return false;
    if (fileStampIs(std::string(origin->path), origin->stamp))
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

void ResultJump::selectLineNode(const std::string& path, const FileStamp& stamp, uint64_t offset,
                                const std::function<void()>& otherwise, const BusyToken& busy) {
    auto index = std::make_shared<std::optional<int64_t>>();
    LongStep step;
    step.work = [path, stamp, offset, index, marks = &m_viewer.lineMarks()](StepControl& control) {
        // The lines before the result's, counted in reads of the file; Esc between
        // them. Nothing changes the marks while the window is busy.
        *index = lineIndexAt(
            path, stamp, offset, [&control] { control.stopIfRequested(); }, marks);
    };
    step.done = [this, index, otherwise](const StepEnd& end) {
        if (!end.succeeded()) {
            showFailure(end.failure);
            return;
        }
        CatalogTree& tree = m_viewer.tree();
        if (*index && **index < tree.count()) {
            m_viewer.selectNode(tree.nodeAtIndex(int32_t(**index)));
            m_viewer.showNodePath();
            return;
        }
        otherwise();
    };
    runLongStep(std::move(step), busy);
}

int ResultJump::occurrenceOf(const std::string& text, const std::string& catalog,
                             int resultRow) const {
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
    return wanted;
}

int32_t ResultJump::findNthNode(const CatalogTree& tree, const std::string& text, int wanted,
                                StepControl* control, const WalkHook& hook) {
    // The walk, in pre-order a stretch of nodes at a time: only the names whose
    // first byte can begin a match are compared (case ignored); the stop request
    // and the progress come once per stretch. The tree on view stands in
    // pre-order (a load or a scan made it), so a node's index is its id and the
    // walk reads nothing the view may build meanwhile.
    const NameMatcher matcher(text);
    const FirstByteSet firstBytes = matcher.firstBytes();
    constexpr int32_t kStretch = 4096;
    int seen = 0;
    const int32_t count = tree.count();
    for (int32_t from = 0; from < count;) {
        const int32_t to = from + std::min(kStretch, count - from);
        if (control) {
            control->setProgress(from);
            if (hook)
                hook(from, *control);
            control->stopIfRequested();
        }
        for (int32_t i = tree.findFirstByte(from, to, firstBytes); i < to;
             i = tree.findFirstByte(i + 1, to, firstBytes)) {
            if (matcher.matches(tree.text(tree.nodeAtIndex(i))) && ++seen == wanted)
                return i;
        }
        from = to;
    }
    return -1;
}

bool ResultJump::selectResultNode(const std::string& text, const std::string& catalog,
                                  int resultRow) {
    const int32_t found =
        findNthNode(m_viewer.tree(), text, occurrenceOf(text, catalog, resultRow), nullptr);
    if (found < 0)
        return false;
    m_viewer.selectNode(m_viewer.tree().nodeAtIndex(found));
    return true;
}

void ResultJump::countToResultNode(const std::string& text, const std::string& catalog,
                                   int resultRow, const BusyToken& busy) {
    const CatalogTree& tree = m_viewer.tree();
    const int wanted = occurrenceOf(text, catalog, resultRow);
    m_status.setProgressPosition(0);
    const QString before = m_status.panelText(StatusPanel::Count);
    m_status.setPanelText(StatusPanel::Count, kMsgPressEsc);
    m_status.setProgressMaximum(tree.count());
    auto found = std::make_shared<int32_t>(-1);
    LongStep step;
    step.work = [&tree, text, wanted, found, hook = m_walkHook](StepControl& control) {
        *found = findNthNode(tree, text, wanted, &control, hook);
    };
    step.tick = [this](const StepControl& control) {
        m_status.setProgressPosition(int(control.progress()));
        m_status.showProgressNow();
    };
    step.done = [this, found, before, catalog, resultRow](const StepEnd& end) {
        // However the walk ends (found, not found, Esc): progress 0 and the count
        // panel as before.
        m_status.setProgressPosition(0);
        m_status.showProgressNow();
        m_status.setPanelDisplayText(StatusPanel::Count, before);
        if (!end.succeeded()) {
            setHourglass(false);
            showFailure(end.failure);
            return;
        }
        if (*found >= 0)
            m_viewer.selectNode(m_viewer.tree().nodeAtIndex(*found));
        m_viewer.showNodePath();
        // The node counted to stands for the result only as far as the file
        // changed little: the user is told, and may search again.
        (void)offerSearchAgainIfChanged(resultRow, catalog);
    };
    runLongStep(std::move(step), busy);
}

} // namespace vaultry
