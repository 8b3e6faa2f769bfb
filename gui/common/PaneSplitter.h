// A splitter of two panes that keeps the size the user gave its first pane (the
// catalog list's width, the find panel's height). While the splitter is too small
// for that size, the first pane takes what there is; as the splitter grows again,
// the pane gets its size back instead of staying squeezed. The second pane (the
// tree, the list and tree below the find panel) always keeps a little room, so a
// large size never hides it. The bar follows the drag once the mouse is
// released, and a first pane dragged to 30 pixels or less collapses to 0.
#pragma once

#include <QSplitter>

namespace vaultry {

class PaneSplitter : public QSplitter {
    Q_OBJECT

public:
    PaneSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Gives the first pane that size (at least 0), as far as the splitter allows
    // now, and keeps it for when the splitter grows. The second pane takes the
    // rest.
    void setFirstPaneSize(int size);
    // The size kept for the first pane: the last one set or dragged to. While the
    // splitter is large enough (and the pane shown) it is the pane's own size.
    [[nodiscard]] int firstPaneSize() const { return m_firstPaneSize; }
    // The room the second pane keeps, at its current font: twelve average
    // characters across, or four lines down. Less only when the splitter itself
    // is smaller.
    [[nodiscard]] int secondPaneMinimum() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Sizes the panes by the kept size, while the first pane is shown.
    void applyFirstPaneSize();
    // After a drag: a first pane of 30 pixels or less collapses to 0; the size
    // dragged to is kept.
    void takeDraggedSize();

    int m_firstPaneSize = 0;
};

} // namespace vaultry
