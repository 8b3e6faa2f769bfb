// The activation token of a second start (see ActivationToken.h). The request
// goes over a connection of its own to the compositor: the start creates no
// window, and the token is asked for only when another Vaultry runs.
#include "gui/app/ActivationToken.h"

#include <QtGlobal>

#ifdef VAULTRY_WAYLAND_ACTIVATION
#include "xdg-activation-v1-client-protocol.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <wayland-client.h>
#endif

namespace vaultry {

namespace {

// In bytes: a token of 400 passes, one of 401 is refused.
constexpr qsizetype kMaxTokenLength = 400;

#ifdef VAULTRY_WAYLAND_ACTIVATION

// How long the compositor may take to issue a token.
constexpr int kTokenWaitMs = 2000;

// Filled by the listeners through their data pointer, so it must outlive every dispatch on the
// connection.
struct TokenRequest {
    xdg_activation_v1* activation = nullptr; // bound from the registry
    QByteArray token;
    bool done = false;
};

// Binds the first matching global at version 1; a repeated announcement is ignored.
void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t /*version*/) {
    auto* request = static_cast<TokenRequest*>(data);
    if (request->activation == nullptr &&
        std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        request->activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}

// libwayland aborts on a null listener entry, so this event needs a handler even though nothing is
// done.
void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

// Copies the token, since the string belongs to the event and is gone after the callback.
void onTokenDone(void* data, xdg_activation_token_v1*, const char* token) {
    auto* request = static_cast<TokenRequest*>(data);
    request->token = QByteArray(token);
    request->done = true;
}

const xdg_activation_token_v1_listener kTokenListener{onTokenDone};

// Reads and dispatches the compositor's events until done() or the deadline.
// False when the connection failed or time ran out.
bool dispatchUntil(wl_display* display, const bool& done, const QDeadlineTimer& deadline) {
    while (!done) {
        // Preparing a read fails while events are still queued, so these are dispatched first,
        // which may set done.
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0)
                return false;
        // Polling now could wait until the deadline for an event already handled. A prepared read
        // must end in a read or a cancel, hence the cancel on each early exit.
        if (done) {
            wl_display_cancel_read(display);
            break;
        }
        // EAGAIN means the socket is full; the unsent requests stay buffered for the next pass.
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return false;
        }
        pollfd p{wl_display_get_fd(display), POLLIN, 0};
        // With 1500 of 2000 ms used, this waits at most 500. The floor of 0 matters because a
        // negative timeout would block without limit.
        const int ready = ::poll(&p, 1, int(qMax<qint64>(deadline.remainingTime(), 0)));
        if (ready <= 0) {
            wl_display_cancel_read(display);
            if (ready < 0 && errno == EINTR)
                continue;
            return false;
        }
        // Reading uses up the prepared read even when it fails, so no cancel follows.
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return false;
    }
    return true;
}

QByteArray requestTokenFromCompositor() {
    wl_display* display = wl_display_connect(nullptr); // WAYLAND_DISPLAY
    if (display == nullptr)
        return {};
    // Both waits share this deadline: if listing the globals takes 500 ms, 1500 remain for the
    // token.
    const QDeadlineTimer deadline(kTokenWaitMs);
    TokenRequest request;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &request);
    bool listed = false;
    // One round trip lists the globals.
    wl_callback* sync = wl_display_sync(display);
    static const wl_callback_listener kSyncListener{
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(sync, &kSyncListener, &listed);
    // The compositor answers in order, so once listed is set, a null activation means the
    // interface is not offered.
    const bool connected = dispatchUntil(display, listed, deadline);
    wl_callback_destroy(sync);
    if (connected && request.activation != nullptr) {
        xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(request.activation);
        xdg_activation_token_v1_add_listener(token, &kTokenListener, &request);
        xdg_activation_token_v1_set_app_id(token, "vaultry");
        xdg_activation_token_v1_commit(token);
        (void)dispatchUntil(display, request.done, deadline);
        xdg_activation_token_v1_destroy(token);
        xdg_activation_v1_destroy(request.activation);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    // After a failure or timeout the token is still empty, which the check turns into an empty
    // result.
    return isActivationToken(request.token) ? request.token : QByteArray();
}

#endif

} // namespace

bool isActivationToken(const QByteArray& token) {
    if (token.isEmpty() || token.size() > kMaxTokenLength)
        return false;
    // Allows printable ASCII without the space. Bytes from 0x80 up fail either way: negative where
    // char is signed, above 0x7e where it is not.
    for (const char c : token)
        if (c < 0x21 || c > 0x7e)
            return false;
    return true;
}

QByteArray takeActivationToken() {
    QByteArray given = qgetenv("XDG_ACTIVATION_TOKEN");
    if (!given.isEmpty()) {
        // Removed even when malformed, so that no later call or child process picks it up; a
        // malformed one falls through to the compositor.
        qunsetenv("XDG_ACTIVATION_TOKEN");
        if (isActivationToken(given))
            return given;
    }
#ifdef VAULTRY_WAYLAND_ACTIVATION
    // Without this test, libwayland would try its default socket name.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return requestTokenFromCompositor();
#endif
    return {};
}

} // namespace vaultry
