// What Vaultry's dialogs share on the screen: a frame with a caption, the window
// menu and a close box, but no minimise or maximise box (a dialog has a fixed
// size and belongs to the main window); sizes laid out for the dialog's font.
//
// The pixel sizes of the dialogs are those of an 8-point font 13 pixels high: at
// that font a dialog keeps them exactly, and with a larger font its layout grows
// so that nothing is clipped.
#pragma once

#include <QSize>
#include <Qt>

class QDialog;
class QWidget;

namespace vaultry {

// The window flags of every dialog.
inline constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                Qt::WindowCloseButtonHint;

// A size given for the 13-pixel font, scaled to the widget's font (never below
// the size given): for controls whose content is lines of text, such as a list.
[[nodiscard]] QSize scaledToFont(const QWidget* widget, QSize size);

// The width a dialog needs for its caption to show whole in the title bar: the
// caption in the bold font title bars use, and room for the window's icon and
// buttons beside it.
[[nodiscard]] int captionWidth(const QWidget* dialog);

// Fixes the dialog to the size its layout (a column, QVBoxLayout) needs, and at
// least as wide as its caption needs. Runs once the dialog's controls are laid
// out.
void fixDialogSize(QDialog* dialog);

} // namespace vaultry
