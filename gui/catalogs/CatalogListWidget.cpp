#include "gui/catalogs/CatalogListWidget.h"

#include "core/catalog/CatalogFolder.h"
#include "core/catalog/CatalogName.h"
#include "core/settings/ProgramFolders.h"
#include "core/text/Collator.h"
#include "gui/catalogs/NameMatcher.h"
#include "gui/common/DisplayText.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <numeric>

namespace vaultry {

namespace {

// Suspends a widget's redrawing for a scope; restores the previous state, also
// when the scope ends by an exception.
class RedrawSuspended {
public:
    explicit RedrawSuspended(QWidget* widget) : m_widget(widget), m_was(widget->updatesEnabled()) {
        m_widget->setUpdatesEnabled(false);
    }
    ~RedrawSuspended() { m_widget->setUpdatesEnabled(m_was); }
    RedrawSuspended(const RedrawSuspended&) = delete;
    RedrawSuspended& operator=(const RedrawSuspended&) = delete;

private:
    QWidget* m_widget;
    bool m_was;
};

// Names in ascending order by the user's collation, case ignored; names that
// collate equal keep a fixed order by their bytes. Returns the order as indexes.
std::vector<size_t> ascendingOrder(const std::vector<std::string>& names) {
    std::vector<size_t> order(names.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Fewer than two names need no collation: the user's collator, costly to
    // open, is not opened for them (an empty catalog folder at start).
    if (names.size() < 2)
        return order;
    const Collator& collator = Collator::userLocale();
    std::vector<std::string> keys(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        collator.appendSortKey(names[i], keys[i]);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (const int c = keys[a].compare(keys[b]); c != 0)
            return c < 0;
        return names[a] < names[b];
    });
    return order;
}

// Puts the names, given with their ascending order, into the list's positions in
// the requested order; the focused name becomes the focused and only selected
// item.
void placeInOrder(ByteListWidget* list, const std::vector<std::string>& names,
                  const std::vector<size_t>& order, bool ascending) {
    const std::string focused = list->focusedBytes();
    const int count = list->count();
    RedrawSuspended suspended(list);
    list->clearSelection();
    for (int i = 0; i < count; ++i) {
        const size_t n = static_cast<size_t>(ascending ? i : count - 1 - i);
        const std::string& name = names[order[n]];
        setItemBytes(list->item(i), name);
        if (name == focused)
            list->selectRow(i);
    }
}

} // namespace

CatalogListWidget::CatalogListWidget(QWidget* parent) : ByteListWidget(parent) {}

void CatalogListWidget::applySort() {
    const int count = this->count();
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        names.push_back(bytesAt(i));
    placeInOrder(this, names, ascendingOrder(names), m_ascending);
    emit orderApplied();
}

void CatalogListWidget::refill() {
    RedrawSuspended suspended(this);
    std::vector<std::string> files;
    std::vector<size_t> order;
    bool filled = false;
    try {
        clear();
        // What saves that died left behind goes first (a running save is left alone).
        (void)removeStaleCatalogSaves(catalogFolder());
        listCatalogFiles(catalogFolder(), m_filter + "*" + std::string(kCatalogExtension), files);
        for (std::string& file : files)
            file = std::string(catalogNameOfFile(file));
        // The list takes the names in ascending order; the focus stays on the first.
        QStringList texts;
        texts.reserve(static_cast<qsizetype>(files.size()));
        order = ascendingOrder(files);
        for (size_t i : order)
            texts.push_back(displayText(files[i]));
        addItems(texts);
        for (int row = 0; row < count(); ++row) {
            const std::string& name = files[order[static_cast<size_t>(row)]];
            if (texts[row].toUtf8() != QByteArray(name.data(), qsizetype(name.size())))
                setItemBytes(item(row), name);
        }
        if (count() > 0) {
            setCurrentRow(0, QItemSelectionModel::NoUpdate);
            setFocus();
        }
        filled = true;
    } catch (...) {
        // A failure while filling is not reported: the list keeps what it holds.
    }
    // After a complete fill the names and their order are known already.
    if (filled)
        placeInOrder(this, files, order, m_ascending);
    else
        applySort();
    setAccessibleDescription(showsGuidance() ? emptyListGuidance()
                                             : QStringLiteral("The catalogs of your disks"));
    viewport()->update();
    emit catalogsListed(count() > 0);
}

QString CatalogListWidget::emptyListGuidance() {
    return QStringLiteral("No disk yet: File > Add (Ctrl+N) catalogs the first one.");
}

void CatalogListWidget::paintEvent(QPaintEvent* event) {
    ByteListWidget::paintEvent(event);
    if (!showsGuidance())
        return;
    // In the list's own place, wrapped to its width, in the colour of a text
    // that is not a list entry.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 4;
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, emptyListGuidance());
}

std::vector<int> CatalogListWidget::selectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < count(); ++row) {
        if (item(row)->isSelected())
            rows.push_back(row);
    }
    return rows;
}

int CatalogListWidget::rowOfCatalog(const std::string& name) const {
    for (int row = 0; row < count(); ++row) {
        if (bytesAt(row) == name)
            return row;
    }
    const NameMatcher matcher(name);
    for (int row = 0; row < count(); ++row) {
        if (matcher.matches(bytesAt(row)))
            return row;
    }
    return -1;
}

} // namespace vaultry
