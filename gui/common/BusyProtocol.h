// The poll of the long operations that still run inside their handler on the
// window's thread: they call escapePressed after each step, which lets Qt handle
// pending events on a time slice. Built on the runner of long work (LongWork.h):
// the same busy state, the same Esc watcher, the same stop request.
#pragma once

#include "gui/common/CommandGuard.h"
#include "gui/common/LongWork.h"

#include <cstdint>
#include <functional>

namespace vaultry {

// Answers whether the Esc key is held down, or the running operation was asked to
// stop. Only every few dozen calls is the clock read, and pending events are
// handled at most every ~20 ms.
[[nodiscard]] inline bool escapePressed();
// escapePressed counting as that many calls.
[[nodiscard]] inline bool escapePressedAfter(unsigned steps);
// escapePressed reading the clock on every call.
[[nodiscard]] inline bool escapePressedNow();

// Sets the routine called right before each event pass of escapePressed. An
// empty function removes it.
void setEventPassHook(std::function<void()> hook);

// Number of event passes escapePressed has made so far.
[[nodiscard]] uint64_t eventPassCount();

// Keeps the window busy while it lives (a BusyToken).
class BusyGuard {
public:
    BusyGuard() : m_token(beginBusy()) {}

private:
    BusyToken m_token;
};

// The stop request of LongWork.h, under its old names.
inline void requestAbort() {
    requestStop();
}
inline void clearAbortRequest() {
    clearStopRequest();
}
[[nodiscard]] inline bool abortRequested() {
    return stopRequestPending();
}

namespace detail {
inline constexpr unsigned kPollStride = 32;
inline unsigned pollCalls = 0;
bool pollSlow();
} // namespace detail

inline bool escapePressed() {
    if (++detail::pollCalls % detail::kPollStride == 0)
        return detail::pollSlow();
    return escapeHeld() || stopRequestPending();
}

inline bool escapePressedAfter(unsigned steps) {
    const unsigned pending = detail::pollCalls % detail::kPollStride;
    detail::pollCalls += steps;
    if (pending + steps >= detail::kPollStride)
        return detail::pollSlow();
    return escapeHeld() || stopRequestPending();
}

inline bool escapePressedNow() {
    ++detail::pollCalls;
    return detail::pollSlow();
}

} // namespace vaultry
