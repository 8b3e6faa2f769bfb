#include "gui/common/DialogFrame.h"

#include <QDialog>
#include <QFontMetrics>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vaultry {

namespace {

// The line height the dialogs' pixel sizes were laid out for.
constexpr int kBaseLineHeight = 13;

} // namespace

QSize scaledToFont(const QWidget* widget, QSize size) {
    const double scale =
        std::max(1.0, double(QFontMetrics(widget->font()).height()) / kBaseLineHeight);
    return {int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale))};
}

int captionWidth(const QWidget* dialog) {
    QFont bold = dialog->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // A title bar holds the window's icon and up to three buttons, each about a
    // line high and a little apart, the caption's own padding, and a margin at
    // both ends.
    const int button = metrics.height() + 4;
    return metrics.horizontalAdvance(dialog->windowTitle()) + 5 * button + 2 * metrics.height();
}

void fixDialogSize(QDialog* dialog) {
    auto* column = qobject_cast<QVBoxLayout*>(dialog->layout());
    if (column == nullptr)
        return;
    const QMargins margins = column->contentsMargins();
    column->addStrut(captionWidth(dialog) - margins.left() - margins.right());
    column->setSizeConstraint(QLayout::SetFixedSize);
    // The controls take their places now, not only when the dialog first shows.
    column->activate();
}

} // namespace vaultry
