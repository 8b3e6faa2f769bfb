/*
 * Shortens a label's text while painting when it is wider than the space inside the frame. One
 * test, fits(), measures the text against textRoom() and decides both the painting and the
 * tooltip. The stored text stays whole throughout.
 */
#include "gui/common/ElidedLabel.h"

#include <algorithm>

#include <QPainter>
#include <QStyle>

namespace vaultry {

ElidedLabel::ElidedLabel(Qt::TextElideMode elide, QWidget* parent)
    : QLabel(parent), m_elide(elide) {
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setWholeText(const QString& text) {
    setText(text);
    updateToolTip();
}

bool ElidedLabel::fits() const {
    return fontMetrics().horizontalAdvance(text()) <= textRoom().width();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    if (fits()) {
        QLabel::paintEvent(event);
        return;
    }
    // QLabel's own painting would draw the whole text, so only its frame is drawn here and the
    // shortened text goes into the same rectangle that fits() measured.
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = textRoom();
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(),
                          fontMetrics().elidedText(text(), m_elide, room.width()),
                          foregroundRole());
}

void ElidedLabel::setPreferredWidth(int width) {
    m_preferredWidth = width;
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
    QSize hint = QLabel::sizeHint();
    if (m_preferredWidth > 0)
        hint.setWidth(m_preferredWidth);
    return hint;
}

QSize ElidedLabel::minimumSizeHint() const {
    QSize hint = QLabel::minimumSizeHint();
    // The minimum never exceeds the preferred width: with an 'x' of 7 pixels, a preferred 160
    // gives 28, but a preferred 20 stays 20.
    if (m_preferredWidth > 0)
        hint.setWidth(std::min(m_preferredWidth, 4 * fontMetrics().horizontalAdvance(u'x')));
    return hint;
}

QRect ElidedLabel::textRoom() const {
    const int indent = frameWidth() > 0 ? fontMetrics().horizontalAdvance(u'x') / 2 : 0;
    return contentsRect().adjusted(margin() + indent, margin(), -margin() - indent, -margin());
}

void ElidedLabel::updateToolTip() {
    setToolTip(fits() ? QString() : text());
}

} // namespace vaultry
