// The jump from a result line to its node: the result's catalog is selected and,
// when the tree does not hold the catalog as it was searched, loaded; then the
// node the line stands for is selected and its path shown.
//
// A result knows its catalog and where its line starts in the catalog file, as
// the search found them. While that file is the one searched, the line's number
// is the node's absolute index (line i is node i), so the jump selects that very
// node, whatever its name and whatever the names of the catalogs. A catalog
// changed since the search no longer has that line: the jump counts instead. The
// result lines of a catalog come in file order, which is the pre-order of its
// tree, so the line that is the N-th of its catalog with that entry name stands
// for the N-th node of that name in the catalog's present content.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

namespace vaultry {

class BusyToken;
class CatalogListWidget;
class CatalogTree;
class StepControl;
struct FileStamp;
class CatalogViewer;
class ResultListView;
class StatusBar;

class ResultJump : public QObject {
    Q_OBJECT

public:
    // All four belong to the window and outlive the jump.
    ResultJump(ResultListView& results, CatalogListWidget& catalogs, CatalogViewer& viewer,
               StatusBar& status, QObject* parent = nullptr);

    // Double-click, or Enter in the result list: selects the selected line's
    // catalog (the one searched, by its name as listed then), loads it unless
    // the tree holds it as it was searched, selects the line's own node and
    // shows its path; for a catalog changed since the search, the node found by
    // counting (the N-th node of that name). On a note line, selects the note's
    // catalog and shows it. Does nothing while a load runs, with no line
    // selected, or when the line's catalog is no longer listed. The load, the
    // count of the line's place and the walk run off the window's thread, one
    // after the other; Esc during any of them ends the jump there. When the
    // catalog file has changed since the search, the jump also says so and offers
    // to search again (offerSearchAgainIfChanged).
    void jumpToSelectedResult();

    // What searches again when the user takes the offer (the window's Find).
    void setSearchAgain(std::function<void()> search) { m_searchAgain = std::move(search); }

    // The entry part of the selected result line (at most kResultTextLimit bytes);
    // empty when no line or a note line is selected.
    [[nodiscard]] std::string selectedResultText() const;

    // The jump's way for a catalog changed since the search, at once on the
    // window's thread (benchmarks): counts N, the lines of that catalog (as
    // searched) with exactly that entry from the top of the result list down to
    // resultRow, then walks the tree in pre-order and selects the N-th node
    // whose name equals text with case ignored. Returns whether one was selected.
    bool selectResultNode(const std::string& text, const std::string& catalog, int resultRow);

    // Called by the walk's own thread at the start of every stretch of nodes it
    // compares, with the stretch's first node, before the walk looks for a stop
    // request (tests hold the walk with it). An empty function removes it.
    using WalkHook = std::function<void(int64_t node, const StepControl& control)>;
    void setWalkHook(WalkHook hook) { m_walkHook = std::move(hook); }

private:
    // The index of the node of the result line starting at offset in the file
    // searched (stamp), counted off the window's thread; selects it, or runs
    // otherwise when the file holds no such line any more.
    void selectLineNode(const std::string& path, const FileStamp& stamp, uint64_t offset,
                        const std::function<void()>& otherwise, const BusyToken& busy);
    // selectResultNode's walk off the window's thread, with progress and Esc; the
    // count panel shows its text from before once it ends.
    void countToResultNode(const std::string& text, const std::string& catalog, int resultRow,
                           const BusyToken& busy);
    // N for selectResultNode.
    [[nodiscard]] int occurrenceOf(const std::string& text, const std::string& catalog,
                                   int resultRow) const;
    // The index of the wanted-th node (from 1) whose name equals text with case
    // ignored, or -1; with control, the walk's progress and its stop request.
    [[nodiscard]] static int32_t findNthNode(const CatalogTree& tree, const std::string& text,
                                             int wanted, StepControl* control,
                                             const WalkHook& hook = {});

    // Selects the catalog in the list and opens it unless it is on view.
    void showNoteCatalog(const std::string& catalog);
    // When the catalog file of the result line at row is no longer the file that
    // was searched (written since, or gone): the confirmation box says so and asks
    // whether to search again, which searches when the answer is Yes. True then;
    // false, showing nothing, when the file is the one searched (or the line
    // knows no file).
    bool offerSearchAgainIfChanged(int row, const std::string& catalog);

    ResultListView& m_results;
    CatalogListWidget& m_catalogs;
    CatalogViewer& m_viewer;
    StatusBar& m_status;
    WalkHook m_walkHook;
    std::function<void()> m_searchAgain;
};

} // namespace vaultry
