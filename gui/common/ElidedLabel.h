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
    // The width the label asks of its layout whatever its text (0: the text's
    // own); it can be made narrower, down to a few characters, when the layout
    // has less room (the window is narrow), and then elides.
    void setPreferredWidth(int width);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The room for the text: inside the frame and the margin, less the indent a
    // framed label keeps (half an 'x').
    [[nodiscard]] QRect textRoom() const;
    void updateToolTip();

    Qt::TextElideMode m_elide;
    int m_preferredWidth = 0;
};

} // namespace vaultry
