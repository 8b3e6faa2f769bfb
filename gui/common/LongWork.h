// How the window runs long work: a scan's passes, a catalog load, a search, a
// jump's walk, a save, the comparison of an Update. The work of a step runs on a
// thread of its own while the window's thread goes on serving events: it repaints,
// moves and resizes, and shows the step's progress on a time slice. The window's
// thread never waits for the work and never handles events from inside a handler.
//
// Esc is sampled on the time slice, as a key held down: when a tick finds it held,
// the step is asked to stop, and its work checks the request between its own steps
// (a press and a release that both fall between two ticks are not seen). Closing
// the window asks the running step to stop too, and waits for it to end.
//
// While work runs the window is busy: commands that would change the tree, the
// catalog list or the result list are refused (runCommand), so that nothing is
// changed under the work. A command made of several steps and of the message boxes
// between them (Add: the passes, the comparison, the save) stays busy from its
// first step to its end by holding a BusyToken.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace vaultry {

// Keeps the window busy for as long as any copy of it lives. Copies share one
// hold; the last one to go ends it.
class BusyToken {
public:
    BusyToken() = default;
    // True while the token holds the window busy.
    [[nodiscard]] bool holds() const { return m_hold != nullptr; }
    // Lets go of this copy's hold.
    void release() { m_hold.reset(); }

private:
    friend BusyToken beginBusy();
    struct Hold;
    std::shared_ptr<Hold> m_hold;
};

// Makes the window busy until the token (and every copy of it) is gone.
[[nodiscard]] BusyToken beginBusy();

// True while any BusyToken holds the window busy.
[[nodiscard]] bool isBusy();

// Runs the function once no token holds the window busy any more: at once when
// none does, else on the window's thread right after the last one goes.
void whenIdle(std::function<void()> action);

// What a step's work sees of its run, on the work's own thread.
class StepControl {
public:
    // True once the step was asked to stop: Esc (for a step that Esc stops), the
    // window closing, or the program asked to end.
    [[nodiscard]] bool stopRequested() const { return m_stop.load(std::memory_order_relaxed); }
    // Throws OperationAborted when stopRequested(), so that the work unwinds on
    // its own thread.
    void stopIfRequested() const;

    // The progress position the window shows at its next tick.
    void setProgress(int64_t position) { m_progress.store(position, std::memory_order_relaxed); }
    [[nodiscard]] int64_t progress() const { return m_progress.load(std::memory_order_relaxed); }
    // The progress maximum, once the work knows it; -1 until then.
    void setMaximum(int64_t maximum) { m_maximum.store(maximum, std::memory_order_relaxed); }
    [[nodiscard]] int64_t maximum() const { return m_maximum.load(std::memory_order_relaxed); }

private:
    friend class LongStepRun;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_progress{0};
    std::atomic<int64_t> m_maximum{-1};
};

// How a step ended, as its done handler is told on the window's thread.
struct StepEnd {
    bool stopped = false;       // it unwound by OperationAborted (Esc, a close)
    std::exception_ptr failure; // any other failure, to be shown; null when none
    [[nodiscard]] bool succeeded() const { return !stopped && !failure; }
};

// One step of long work.
struct LongStep {
    // The work, on a thread of its own. It may throw: OperationAborted when it
    // stops on request, anything else as a failure. It must not touch widgets.
    std::function<void(StepControl&)> work;
    // On the window's thread, every time slice while the work runs and once more
    // after it ends: the place to show progress and what the work found so far.
    std::function<void(const StepControl&)> tick;
    // On the window's thread, once, after the last tick.
    std::function<void(const StepEnd&)> done;
    // False for a step that must run to its end once begun (writing a file):
    // Esc leaves it alone, and a close waits for it.
    bool escapeStops = true;
};

// The time slice of the ticks and of the Esc sampling.
inline constexpr int kTickMilliseconds = 20;

// Starts the step's work and returns at once; the step keeps the window busy
// (with the token given, or one of its own) until its done handler has returned.
// Only one step runs at a time: callers hold the window busy, so no second one
// can be started meanwhile.
void runLongStep(LongStep step, BusyToken busy = {});

// True while a step's work runs.
[[nodiscard]] bool isStepRunning();

// Asks the running step, if any, to stop, whatever its escapeStops (a step that
// must run to its end still does), and every step started later until
// clearStopRequest: the window is closing or the program was asked to end.
void requestStop();
void clearStopRequest();
[[nodiscard]] bool stopRequestPending();

// Ends the running step, if any, without its tick and done handlers: asks it to
// stop and waits for its work to return. For a window that goes away with a step
// still running (the handlers would reach into it).
void abandonRunningStep();

// Installs the application-wide event filter that tracks the Esc key (press and
// release, auto-repeat ignored); the main window does so when it is created.
void installEscapeWatcher();

// True while the Esc key is held down, as the event filter saw it.
[[nodiscard]] bool escapeHeld();

// Number of ticks made so far (benchmarks and tests).
[[nodiscard]] uint64_t tickCount();

} // namespace vaultry
