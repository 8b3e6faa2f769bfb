// The one guard every command and event handler of the window runs through, so
// that no exception reaches Qt: the silent abort (OperationAborted) is swallowed,
// any other failure is shown in the error box. Also the application title and the
// hourglass, which every command shares.
#pragma once

#include <QString>

#include <functional>
#include <string>

namespace vaultry {

// The application title: the main window's caption in every state, and the title
// of the error box.
[[nodiscard]] QString appTitle();

// The text the error box shows for a failure message (UTF-8 bytes): a full stop
// is appended when the last character comes after '.' in character order (a
// letter or digit does; '.', a blank, '!' or ')' do not). An empty message stays
// empty.
[[nodiscard]] QString errorBoxText(const std::string& message);

// Shows the error box: title appTitle() ("Vaultry"), critical icon, one OK
// button, the text by errorBoxText. Modal; returns when the user closes it.
void showErrorBox(const std::string& message);

// Shows the error box for a failure caught elsewhere (a long step's end): the
// silent abort shows nothing, any other failure its message.
void showFailure(const std::exception_ptr& failure);

// Runs a command or event handler body so that no exception reaches Qt: the
// silent abort is swallowed, any other failure is shown in the error box.
// Returns after either; the program goes on.
void runGuarded(const std::function<void()>& body);

// runGuarded for commands that change the tree, the catalog list or the result
// list: does nothing while long work keeps the window busy (isBusy()).
void runCommand(const std::function<void()>& body);

// Shows or removes the hourglass cursor. Balanced: repeated calls with the same
// state change nothing, and "off" restores only what "on" set.
void setHourglass(bool on);

} // namespace vaultry
