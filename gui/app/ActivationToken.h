// The activation token a second start hands to the running Vaultry. On Wayland no
// program may raise its own window: the compositor raises it (or marks it as
// asking for attention) when the program presents a token, issued for the
// program the user just started. The launcher gives that token to the new start
// in XDG_ACTIVATION_TOKEN; without one, the start asks the compositor for one
// through the xdg-activation protocol.
#pragma once

#include <QByteArray>

namespace vaultry {

// Whether a token is one Vaultry passes on: 1 to 400 printable ASCII characters
// without a blank (tokens are opaque words; anything else is no token).
[[nodiscard]] bool isActivationToken(const QByteArray& token);

// The token of this start: XDG_ACTIVATION_TOKEN when it holds one (taken out of
// the environment, as it is good for one activation only); else, in a Wayland
// session (WAYLAND_DISPLAY set), one the compositor issues through
// xdg-activation for the application id "vaultry", waited for at most two
// seconds. Empty when there is none (an X11 session, a compositor without the
// protocol, a build without Wayland support).
[[nodiscard]] QByteArray takeActivationToken();

} // namespace vaultry
