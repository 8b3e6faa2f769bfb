// What Vaultry's own dialogs share: the information and confirmation boxes with
// their fixed titles, and the placement over the main window on each show.
#pragma once

#include <string>

class QWidget;

namespace vaultry {

class TApp_Vaultry;

// The information box: title "Information", information icon, one button "OK",
// the text (bytes) shown by DisplayText. Modal; returns when it is closed.
void InformationBox(QWidget* parent, const std::string& text);

// The confirmation box: title "Confirm", question icon, "&Yes" (the default) and
// "&No" (also Esc and the close box). True only when the answer is Yes.
[[nodiscard]] bool ConfirmationBox(QWidget* parent, const std::string& text);

// Places a dialog on show: CenterOnMainWindow first, and on the dialog's first
// showing also the desktop's own centring over the main window, which keeps the
// dialog's top left corner off negative coordinates. firstShow is cleared.
void PlaceOverMainWindow(const TApp_Vaultry& mainWindow, QWidget* dialog, bool& firstShow);

} // namespace vaultry
