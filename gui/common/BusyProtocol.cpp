/*
 * Holds the slow half of the escape poll: one shared PollState decides when Qt's pending events
 * get a pass.
 */
#include "gui/common/BusyProtocol.h"

#include <QCoreApplication>

#include <chrono>

namespace vaultry {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kEventSlice = std::chrono::milliseconds(20);

struct PollState {
    Clock::time_point lastPass{};
    uint64_t passes = 0;
    std::function<void()> beforePass;
};

PollState& state() {
    static PollState state;
    return state;
}

} // namespace

bool detail::pollSlow() {
    PollState& s = state();
    if (Clock::now() - s.lastPass >= kEventSlice) {
        // Busy during the pass, so a command started by one of these events through runCommand
        // does nothing.
        BusyGuard busy;
        if (s.beforePass)
            s.beforePass();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        ++s.passes;
        // Timed from the end of the pass, so slow event handlers do not use up the work's next
        // slice.
        s.lastPass = Clock::now();
    }
    return escapeHeld() || stopRequestPending();
}

void setEventPassHook(std::function<void()> hook) {
    state().beforePass = std::move(hook);
}

uint64_t eventPassCount() {
    return state().passes;
}

} // namespace vaultry
