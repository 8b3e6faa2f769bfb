/*
 * Remembers the size wanted for the first pane separately from the size it has now. Setting,
 * dragging and resizing all end in applyFirstPaneSize(), which limits the wanted size to the room
 * available without overwriting it.
 */
#include "gui/common/PaneSplitter.h"

#include <QResizeEvent>

#include <algorithm>

namespace vaultry {

namespace {

// A first pane dragged to this size or less collapses to 0.
constexpr int kCollapseSize = 30;

} // namespace

PaneSplitter::PaneSplitter(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
    connect(this, &QSplitter::splitterMoved, this, &PaneSplitter::takeDraggedSize);
}

void PaneSplitter::setFirstPaneSize(int size) {
    m_firstPaneSize = std::max(size, 0);
    applyFirstPaneSize();
}

void PaneSplitter::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    applyFirstPaneSize();
}

void PaneSplitter::applyFirstPaneSize() {
    const QWidget* first = widget(0);
    if (count() != 2 || first == nullptr || first->isHidden())
        return;
    const QList<int> now = sizes();
    const int total = now.value(0) + now.value(1);
    // With 300 kept and a second-pane minimum of 84, a total of 250 gives 166 and 84, and a total
    // of 500 gives 300 and 200. A total of 60 leaves the first pane 0.
    const int shown = std::min(m_firstPaneSize, std::max(total - secondPaneMinimum(), 0));
    // Sized only when something changes: setSizes lays the panes out anew.
    const QList<int> wanted{shown, std::max(total - shown, 0)};
    if (now != wanted)
        setSizes(wanted);
}

int PaneSplitter::secondPaneMinimum() const {
    const QWidget* second = widget(1);
    const QFontMetrics metrics = second != nullptr ? second->fontMetrics() : fontMetrics();
    return orientation() == Qt::Horizontal ? 12 * metrics.averageCharWidth()
                                           : 4 * metrics.lineSpacing();
}

void PaneSplitter::takeDraggedSize() {
    const int dragged = sizes().value(0);
    // A drag to 30 stores 0, so later resizes keep the pane collapsed; a drag to 31 stores 31.
    setFirstPaneSize(dragged <= kCollapseSize ? 0 : dragged);
}

} // namespace vaultry
