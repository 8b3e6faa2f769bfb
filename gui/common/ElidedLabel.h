// A label of plain text that never cuts its text without saying so: a text too
// long for the label ends in an ellipsis (or loses its middle) and shows whole in
// the label's tooltip. text() is always the whole text.
#pragma once

#include <QLabel>

namespace vaultry {

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    // Where a text too long for the label loses characters.
    explicit ElidedLabel(Qt::TextElideMode elide, QWidget* parent = nullptr);

    // Sets the text; the tooltip follows it.
    void setWholeText(const QString& text);
    // True when the whole text fits the label.
    [[nodiscard]] bool fits() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The room for the text: inside the frame and the margin, less the indent a
    // framed label keeps (half an 'x').
    [[nodiscard]] QRect textRoom() const;
    void updateToolTip();

    Qt::TextElideMode m_elide;
};

} // namespace vaultry
