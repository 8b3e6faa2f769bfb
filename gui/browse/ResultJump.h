// The jump from a result line to its node: the result's catalog is selected and,
// when the tree does not hold it, loaded; then the node the line stands for is
// found by counting and selected, and its path shown.
//
// A result line carries no line number. The result lines of a catalog come in
// file order, which is the pre-order of its tree, so the line that is the N-th of
// its catalog with that entry name stands for the N-th node of that name.
#pragma once

#include <QObject>

#include <functional>
#include <string>

namespace vaultry {

class CatalogListWidget;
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
    // catalog, loads it when the tree does not hold it as it was searched, selects
    // the node the line stands for and shows its path. On a note line, selects the
    // note's catalog and shows it. Does nothing while a load runs, with no line
    // selected, or when the line's catalog is no longer listed. When the catalog
    // file has changed since the search, says so and offers to search again
    // (offerSearchAgain).
    void jumpToSelectedResult();

    // What searches again when the user takes the offer (the window's Find).
    void setSearchAgain(std::function<void()> search) { m_searchAgain = std::move(search); }

    // The entry part of the selected result line (at most kResultTextLimit bytes);
    // empty when no line or a note line is selected.
    [[nodiscard]] std::string selectedResultText() const;

    // Counts N, the lines of the catalog with exactly that entry from the top of
    // the result list down to resultRow, then walks the tree in pre-order and
    // selects the N-th node whose name equals text with case ignored. Returns
    // whether one was selected. Esc restores the count panel and throws the silent abort.
    bool selectResultNode(const std::string& text, const std::string& catalog, int resultRow);

private:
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
    std::function<void()> m_searchAgain;
};

} // namespace vaultry
