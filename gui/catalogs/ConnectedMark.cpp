#include "gui/catalogs/ConnectedMark.h"

#include "gui/common/DisplayText.h"

#include <QIcon>
#include <QListWidgetItem>
#include <QPainter>
#include <QPixmap>

namespace vaultry {

namespace {

// Item data role that tells a marked item from one that only has a tooltip.
constexpr int kConnectedRole = Qt::UserRole + 3;
constexpr int kDotSize = 16;

QIcon drawnIcon(bool dot) {
    QPixmap pixmap(kDotSize, kDotSize);
    pixmap.fill(Qt::transparent);
    if (dot) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x1b, 0x6e, 0x20), 1.0));
        painter.setBrush(QColor(0x3c, 0xb0, 0x43));
        painter.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    }
    // The same dot in a selected row: the style would tint it with the
    // selection's colour otherwise.
    QIcon icon(pixmap);
    icon.addPixmap(pixmap, QIcon::Selected);
    return icon;
}

const QIcon& blankIcon() {
    static const QIcon icon = drawnIcon(false);
    return icon;
}

} // namespace

const QIcon& connectedIcon() {
    // Drawn once, on first use: no icon theme is needed.
    static const QIcon icon = drawnIcon(true);
    return icon;
}

QString connectedToolTip(const std::string& mountPoint) {
    return QStringLiteral("Connected at %1").arg(displayText(mountPoint));
}

void setConnectedMark(QListWidgetItem* item, const std::string& mountPoint, bool blankRoom) {
    if (!mountPoint.empty()) {
        item->setIcon(connectedIcon());
        item->setToolTip(connectedToolTip(mountPoint));
        // What a screen reader says of the green dot.
        item->setData(Qt::AccessibleDescriptionRole,
                      QStringLiteral("connected at %1").arg(displayText(mountPoint)));
        item->setData(kConnectedRole, true);
        return;
    }
    // Most items of most lists carry no mark and get none: left as they are.
    if (!blankRoom && item->icon().isNull() && !item->data(kConnectedRole).isValid())
        return;
    item->setIcon(blankRoom ? blankIcon() : QIcon());
    item->setToolTip(QString());
    item->setData(Qt::AccessibleDescriptionRole, QVariant());
    item->setData(kConnectedRole, QVariant());
}

bool hasConnectedMark(const QListWidgetItem* item) {
    return item != nullptr && item->data(kConnectedRole).toBool();
}

} // namespace vaultry
