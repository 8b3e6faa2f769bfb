// The busy protocol that every long operation shares: the Esc poll, the guard
// that keeps commands from running while an operation polls, the hourglass, and
// the one command guard that turns failures into the error box.
//
// Long operations run on the GUI thread inside the handler that started them.
// They call escapePressed after each step; it lets Qt handle pending events on a
// time slice, so the window repaints and the user's commands run in the middle of
// the operation. Commands that would change the tree, the catalog list or the
// result list run through runCommand, which does nothing while an operation polls.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace vaultry {

// Answers whether the Esc key is held down, and whether the running operation was
// asked to stop (the main window was closed during it). Cheap on every call:
// only every few dozen calls is the clock read, and pending events are handled at
// most every ~20 ms. The Esc state comes from an application-wide event filter
// (press and release, auto-repeat ignored), so a press and a release that both
// fall between two event passes are not seen. Needs a QApplication.
[[nodiscard]] inline bool escapePressed();

// escapePressed for a loop that makes many cheap steps between two polls: counts
// as that many calls of escapePressed, so that events are handled on the same
// time slice as when it polled after every step.
[[nodiscard]] inline bool escapePressedAfter(unsigned steps);

// escapePressed for polls that come seldom and at uneven times (the count pass of
// Add and Update, a write that waits for the disk): reads the clock on every call,
// so pending events are handled every ~20 ms however long the steps between
// polls take.
[[nodiscard]] inline bool escapePressedNow();

// Installs the application-wide event filter that tracks the Esc key; the main
// window does so when it is created. Needs a QApplication.
void installEscapeWatcher();

// Sets the routine called right before each event pass of escapePressed (the main
// window pushes its stored progress position to the progress bar there). An
// empty function removes it.
void setEventPassHook(std::function<void()> hook);

// Number of event passes escapePressed has made so far.
[[nodiscard]] uint64_t eventPassCount();

// Marks the running operation as busy for the lifetime of the guard; guards nest
// by counting. escapePressed holds one while it handles events, so every command
// that arrives during a poll sees isBusy().
class BusyGuard {
public:
    BusyGuard();
    ~BusyGuard();
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
};

// True while a long operation polls (a BusyGuard is alive).
[[nodiscard]] bool isBusy();

// Asks the running operation to stop: from now on escapePressed answers true,
// until clearAbortRequest.
void requestAbort();
void clearAbortRequest();
[[nodiscard]] bool abortRequested();

// Shows or removes the hourglass cursor. Balanced: repeated calls with the same
// state change nothing, and "off" restores only what "on" set.
void setHourglass(bool on);

// The text the error box shows for a failure message (UTF-8 bytes): a full stop
// is appended when the last character comes after '.' in character order (a
// letter or digit does; '.', a blank, '!' or ')' do not). An empty message stays
// empty.
[[nodiscard]] QString errorBoxText(const std::string& message);

// Shows the error box: title appTitle() ("Vaultry"), critical icon, one OK button, the text by
// errorBoxText. Modal; returns when the user closes it.
void showErrorBox(const std::string& message);

namespace detail {
// The clock is read on every kPollStride-th call of escapePressed only.
inline constexpr unsigned kPollStride = 32;
inline unsigned pollCalls = 0;
// Esc held down, or an abort requested.
inline bool stopRequested = false;
// Reads the clock and makes an event pass when the time slice is over; answers
// like escapePressed.
bool pollSlow();
} // namespace detail

// The application title: the main window's caption in every state, and the title
// of the error box.
[[nodiscard]] QString appTitle();

// Runs a command or event handler body so that no exception reaches Qt: the silent
// abort (OperationAborted) is swallowed, any other failure is shown in the error
// box. Returns after either; the program goes on.
void runGuarded(const std::function<void()>& body);

// runGuarded for commands that change the tree, the catalog list or the result
// list: does nothing while a long operation polls (isBusy()).
void runCommand(const std::function<void()>& body);

// ---------------------------------------------------------------------------

// The poll runs once per node of a million-node load: its common path is a
// counter and a flag, inline.
inline bool escapePressed() {
    if (++detail::pollCalls % detail::kPollStride == 0)
        return detail::pollSlow();
    return detail::stopRequested;
}

inline bool escapePressedAfter(unsigned steps) {
    const unsigned pending = detail::pollCalls % detail::kPollStride;
    detail::pollCalls += steps;
    if (pending + steps >= detail::kPollStride)
        return detail::pollSlow();
    return detail::stopRequested;
}

inline bool escapePressedNow() {
    ++detail::pollCalls;
    return detail::pollSlow();
}

} // namespace vaultry
