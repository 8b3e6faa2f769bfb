// The catalog list at the left of the main window: one line per catalog file of
// the catalog folder whose name passes the catalog filter, ascending or
// descending by the user's collation. Every command that acts on catalogs takes
// them from here: the focused catalog, or the selected ones.
#pragma once

#include "gui/common/ByteListWidget.h"

#include <string>
#include <vector>

namespace vaultry {

class CatalogListWidget : public ByteListWidget {
    Q_OBJECT

public:
    explicit CatalogListWidget(QWidget* parent = nullptr);

    // The catalog filter: the prefix a catalog's file name must start with to be
    // listed; empty lists all. Takes effect at the next refill.
    [[nodiscard]] const std::string& filter() const { return m_filter; }
    void setFilter(std::string filter) { m_filter = std::move(filter); }

    // The order: ascending (the default) or descending. Takes effect at the next
    // applySort or refill.
    [[nodiscard]] bool isAscending() const { return m_ascending; }
    void setAscending(bool ascending) { m_ascending = ascending; }

    // Refills the list from the catalog folder with the files matching filter()
    // + "*.txt", each shown without its ".txt", redrawing suspended meanwhile. A
    // non-empty list gets the keyboard focus. A failure while filling is
    // swallowed and the list keeps what it holds by then. Ends with applySort,
    // which leaves exactly one catalog selected and focused: the first name in
    // ascending order. Raises catalogsListed.
    void refill();

    // Orders the list by the user's locale collation, letter case ignored, in the
    // current order. The catalog focused before stays focused and becomes the only
    // selected one; every other selection is dropped. The folder is not re-read.
    void applySort();

    // The name of the focused catalog; empty when there is none.
    [[nodiscard]] std::string focusedCatalog() const { return focusedBytes(); }
    // The rows of the selected catalogs, top to bottom.
    [[nodiscard]] std::vector<int> selectedRows() const;
    // The row of the catalog of that name: the one with exactly these bytes, else
    // the first whose name equals it with letter case ignored (NameMatcher); -1
    // when none is listed (deleted, renamed, or hidden by the filter).
    [[nodiscard]] int rowOfCatalog(const std::string& name) const;

    // The line of guidance an empty list shows while no filter hides catalogs:
    // how to add the first disk. Also the list's accessible description then.
    [[nodiscard]] static QString emptyListGuidance();
    // Whether the list shows that guidance now.
    [[nodiscard]] bool showsGuidance() const { return count() == 0 && m_filter.empty(); }

signals:
    // After every refill: whether the list holds any catalog. The window enables
    // Find panel, Delete, Rename and Update by it.
    void catalogsListed(bool any);
    // After every applySort: the catalogs may stand in other rows.
    void orderApplied();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_filter;
    bool m_ascending = true;
};

} // namespace vaultry
