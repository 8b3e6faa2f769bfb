// A list of names that are bytes (catalog names, drive entries): each item shows
// its bytes decoded and keeps the bytes themselves when the shown text would not
// give them back. The list tells the user's selection changes (mouse, keyboard)
// apart from the program's. An item the list cuts off (elided, or scrolled partly
// out of view) shows its whole text in a tooltip.
#pragma once

#include <QListWidget>

#include <string>

namespace vaultry {

// Item data role that holds an item's bytes when its shown text would not give
// them back (invalid UTF-8). Items without it are their text in UTF-8.
inline constexpr int kNameBytesRole = Qt::UserRole + 1;

class ByteListWidget : public QListWidget {
    Q_OBJECT

public:
    explicit ByteListWidget(QWidget* parent = nullptr);

    // The bytes of the item at row; empty for a row that does not exist.
    [[nodiscard]] std::string bytesAt(int row) const;
    // The bytes of the focused item (of a single-selection list: its selected
    // item); empty when there is none. Never fails.
    [[nodiscard]] std::string focusedBytes() const;

    // Selects the item at row and makes it the focused one.
    void selectRow(int row);
    // Deselects the item at row; the focus stays where it is.
    void deselectRow(int row);
    // Selects every item, first to last; the focus ends on the last one.
    void selectAllRows();
    // Number of selected items.
    [[nodiscard]] int selectedCount() const;

    // The size the list asks a layout for; an invalid size (the default) leaves
    // it to the list itself.
    void setPreferredSize(QSize size) {
        m_preferredSize = size;
        updateGeometry();
    }
    [[nodiscard]] QSize sizeHint() const override {
        return m_preferredSize.isValid() ? m_preferredSize : QListWidget::sizeHint();
    }

    // The tooltip for the point of the viewport: the whole text of the item
    // there when the list does not show all of it, followed on a line of its own
    // by the item's own tooltip when it has one; empty when there is neither.
    [[nodiscard]] QString toolTipAt(const QPoint& viewportPoint) const;

signals:
    // The user changed the selection with the mouse or the keyboard; emitted once,
    // after the input event was handled. Program changes never raise it.
    void userSelectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    class UserInput;
    int m_userInput = 0;
    QSize m_preferredSize;
    bool m_changedByUser = false;
};

// The bytes an item stands for: kNameBytesRole when set, else its text in UTF-8.
[[nodiscard]] std::string itemBytes(const QListWidgetItem* item);

// Sets an item's shown text from bytes (and kNameBytesRole when needed).
void setItemBytes(QListWidgetItem* item, const std::string& bytes);

} // namespace vaultry
