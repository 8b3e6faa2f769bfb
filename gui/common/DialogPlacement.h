// Where Vaultry's dialogs go when they are shown: centred over their parent, the
// main window.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vaultry {

// Where a dialog goes to be centred over a window with the frame rectangle
// (left, top, width, height): left + width/2 - dialogWidth/2 and likewise for the
// top, each halving dropping the remainder. Not clamped to the screen.
[[nodiscard]] QPoint centeredPosition(const QRect& windowFrame, const QSize& dialogSize);

// Centres the dialog over its parent window by centeredPosition; no clamping.
void centerOverParent(QWidget* dialog);

// Places a dialog on show: centerOverParent first, and on the dialog's first
// showing also the desktop's own centring over the parent, which keeps the
// dialog's top left corner off negative coordinates. firstShow is cleared.
void placeOverParent(QWidget* dialog, bool& firstShow);

} // namespace vaultry
