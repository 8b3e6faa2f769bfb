#include "gui/common/DialogPlacement.h"

#include <QWidget>

#include <algorithm>

namespace vaultry {

QPoint centeredPosition(const QRect& windowFrame, const QSize& dialogSize) {
    // Each halving drops the remainder: C++ integer division truncates toward zero.
    return {windowFrame.left() + windowFrame.width() / 2 - dialogSize.width() / 2,
            windowFrame.top() + windowFrame.height() / 2 - dialogSize.height() / 2};
}

void centerOverParent(QWidget* dialog) {
    const QWidget* parent = dialog->parentWidget();
    if (parent == nullptr)
        return;
    dialog->move(
        centeredPosition(parent->window()->frameGeometry(), dialog->frameGeometry().size()));
}

void placeOverParent(QWidget* dialog, bool& firstShow) {
    centerOverParent(dialog);
    const QWidget* parent = dialog->parentWidget();
    if (!firstShow || parent == nullptr)
        return;
    firstShow = false;
    // The desktop's centring halves the difference of the sizes, not each size.
    const QRect frame = parent->window()->frameGeometry();
    const QSize size = dialog->frameGeometry().size();
    dialog->move(std::max(frame.left() + (frame.width() - size.width()) / 2, 0),
                 std::max(frame.top() + (frame.height() - size.height()) / 2, 0));
}

} // namespace vaultry
