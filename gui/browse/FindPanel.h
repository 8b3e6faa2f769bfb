// The find panel at the top of the main window: two search terms, the Find button
// and the result list. Find searches the files of the selected catalogs (not their
// trees) for entries holding the first term, and the second when it is given,
// and lists each as "catalog: entry" in the order found; after them, once each,
// the searched catalogs whose note holds the terms on one of its lines.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vaultry {

class CatalogListWidget;
class CatalogSearcher;
class ResultListView;
class StatusBar;
class StepControl;

class FindPanel : public QWidget {
    Q_OBJECT

public:
    // The panel searches the catalogs of the list and shows its progress in the
    // status bar; both belong to the window and outlive the panel. Hidden at first.
    FindPanel(CatalogListWidget& catalogs, StatusBar& status, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* firstTermEdit() const { return m_firstTerm; }
    [[nodiscard]] QLineEdit* secondTermEdit() const { return m_secondTerm; }
    [[nodiscard]] QPushButton* findButton() const { return m_findButton; }
    [[nodiscard]] ResultListView* resultList() const { return m_results; }

    // Find is enabled exactly when the first term is not empty (blanks count); the
    // second term plays no part.
    void updateFindButton();
    // Whether Find ignores the case of every letter (Unicode simple case folding
    // where a line is valid UTF-8) or of ASCII letters only, the default. Takes
    // effect at the next search.
    void setIgnoreCaseOfEveryLetter(bool every) { m_everyLetter = every; }
    [[nodiscard]] bool ignoresCaseOfEveryLetter() const { return m_everyLetter; }
    // Find: searches the selected catalogs (the focused one when exactly one is
    // selected) into the result list, progress counting the catalogs, and shows
    // the count of results. Esc or an unreadable file keeps the lines found so far.
    void searchSelectedCatalogs();
    // Copy search results: every result line with CR LF; nothing for an empty list.
    void copySearchResults();
    // Shows the path of the node of the result line at row in the node-path panel,
    // read from its catalog file; empties the panel when the catalog changed
    // since the search. Selecting a result (a click, the arrow keys) calls it.
    void showResultPath(int row);

    // Called by the search's own thread as each catalog's lines begin, with the
    // catalog's position among those searched, before the search looks for a stop
    // request (tests hold a search with it). An empty function removes it.
    using SearchHook = std::function<void(int64_t file, const StepControl& control)>;
    void setSearchHook(SearchHook hook) { m_searchHook = std::move(hook); }

    // True when a plain Enter anywhere in the window clicks Find: Find is the
    // default button, enabled, and shown in the shown panel. Find stops being the
    // default button while the result list has the focus, so that Enter there
    // reaches the list.
    [[nodiscard]] bool findButtonTakesEnter() const;

    // Whether the label "Find text in selected catalogs containing:" stands on a
    // line of its own above the fields: when the one line would not hold it and
    // the fields at their least widths (a large font, a narrow window).
    [[nodiscard]] bool labelAboveFields() const { return m_labelAbove; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Adds a note line for each named catalog whose note has a line the searcher
    // matches (the first such line), in the order of the names.
    void addMatchingNotes(const CatalogSearcher& searcher, const std::vector<std::string>& names);
    // Puts the label beside the fields or above them (labelAboveFields), by the
    // panel's width; the Find button as large as its text needs at the font.
    void arrangeFields();
    // Fills the two rows for the arrangement given.
    void fillRows(bool labelAbove);

    CatalogListWidget& m_catalogs; // non-owning; the window owns the list
    StatusBar& m_status;           // non-owning; the window owns the bar
    // Controls; owned by the panel (Qt parent).
    QLabel* m_findLabel = nullptr;
    QLabel* m_andLabel = nullptr;
    QLineEdit* m_firstTerm = nullptr;
    QLineEdit* m_secondTerm = nullptr;
    QHBoxLayout* m_labelRow = nullptr; // the label when it stands above the fields
    QHBoxLayout* m_fieldRow = nullptr; // the fields and Find (and the label beside them)
    bool m_labelAbove = false;
    QPushButton* m_findButton = nullptr;
    ResultListView* m_results = nullptr;
    bool m_everyLetter = false;
    SearchHook m_searchHook;
};

} // namespace vaultry
