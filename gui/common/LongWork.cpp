#include "gui/common/LongWork.h"

#include "core/Errors.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <cassert>
#include <thread>
#include <utility>
#include <vector>

namespace vaultry {

class LongStepRun;

namespace {

// Tracks whether Esc is held down, from the key events of the whole application.
class EscapeWatcher : public QObject {
public:
    bool held = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
                held = event->type() == QEvent::KeyPress;
            break;
        }
        case QEvent::ApplicationStateChange:
            // The release of a key held while we lose the keyboard never reaches us.
            if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() !=
                Qt::ApplicationActive)
                held = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

struct WorkState {
    QPointer<EscapeWatcher> watcher; // owned by the application object
    int holds = 0;
    std::vector<std::function<void()>> idleActions;
    bool stopRequested = false;
    uint64_t ticks = 0;
    LongStepRun* running = nullptr; // owns itself; deleted after its end
};

WorkState& state() {
    static WorkState s;
    return s;
}

void runIdleActions() {
    // Right after the handler that let go of the last hold has returned, so an
    // action never runs in the middle of that handler.
    QTimer::singleShot(0, qApp, [] {
        WorkState& s = state();
        while (s.holds == 0 && !s.idleActions.empty()) {
            std::function<void()> action = std::move(s.idleActions.front());
            s.idleActions.erase(s.idleActions.begin());
            action();
        }
    });
}

} // namespace

struct BusyToken::Hold {
    Hold() { ++state().holds; }
    ~Hold() {
        if (--state().holds == 0 && !state().idleActions.empty())
            runIdleActions();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

BusyToken beginBusy() {
    BusyToken token;
    token.m_hold = std::make_shared<BusyToken::Hold>();
    return token;
}

bool isBusy() {
    return state().holds > 0;
}

void whenIdle(std::function<void()> action) {
    state().idleActions.push_back(std::move(action));
    if (state().holds == 0)
        runIdleActions();
}

void StepControl::stopIfRequested() const {
    if (stopRequested())
        throw OperationAborted();
}

// One running step: the work's thread, the ticks on the window's thread, and the
// end. Deletes itself once the step's done handler has returned.
class LongStepRun : public QObject {
public:
    LongStepRun(LongStep step, BusyToken busy) : m_step(std::move(step)), m_busy(std::move(busy)) {
        if (state().stopRequested)
            m_control.m_stop.store(true, std::memory_order_relaxed);
        m_ticks.setTimerType(Qt::PreciseTimer);
        m_ticks.setInterval(kTickMilliseconds);
        connect(&m_ticks, &QTimer::timeout, this, [this] { tick(); });
        m_ticks.start();
        m_thread = std::thread([this] { work(); });
    }

    ~LongStepRun() override {
        if (m_thread.joinable())
            m_thread.join();
    }

    void stop() { m_control.m_stop.store(true, std::memory_order_relaxed); }

    // Stops the work, waits for it, and forgets the handlers; the end still
    // queued for the event loop finds nothing left to do.
    void abandon() {
        stop();
        m_ticks.stop();
        if (m_thread.joinable())
            m_thread.join();
        m_abandoned = true;
        m_step = LongStep{};
        m_busy.release();
        state().running = nullptr;
        deleteLater();
    }

private:
    void work() {
        StepEnd end;
        try {
            if (m_step.work)
                m_step.work(m_control);
        } catch (const OperationAborted&) {
            end.stopped = true;
        } catch (...) {
            end.failure = std::current_exception();
        }
        // The end is handled on the window's thread, from its event loop.
        QMetaObject::invokeMethod(
            this, [this, end] { finish(end); }, Qt::QueuedConnection);
    }

    void tick() {
        ++state().ticks;
        if (m_step.escapeStops && escapeHeld())
            stop();
        if (m_step.tick)
            m_step.tick(m_control);
    }

    void finish(const StepEnd& end) {
        if (m_abandoned)
            return;
        m_ticks.stop();
        m_thread.join();
        state().running = nullptr;
        if (m_step.tick)
            m_step.tick(m_control);
        // The done handler may start the next step of its command: the busy hold
        // passes on to it before this one lets go.
        LongStep step = std::move(m_step);
        BusyToken busy = std::move(m_busy);
        deleteLater();
        if (step.done)
            step.done(end);
    }

    LongStep m_step;
    BusyToken m_busy;
    StepControl m_control;
    QTimer m_ticks;
    std::thread m_thread;
    bool m_abandoned = false;
};

void runLongStep(LongStep step, BusyToken busy) {
    assert(state().running == nullptr && "one long step at a time");
    if (!busy.holds())
        busy = beginBusy();
    state().running = new LongStepRun(std::move(step), std::move(busy));
}

bool isStepRunning() {
    return state().running != nullptr;
}

void abandonRunningStep() {
    if (state().running)
        state().running->abandon();
}

void requestStop() {
    state().stopRequested = true;
    if (state().running)
        state().running->stop();
}

void clearStopRequest() {
    state().stopRequested = false;
}

bool stopRequestPending() {
    return state().stopRequested;
}

void installEscapeWatcher() {
    WorkState& s = state();
    if (s.watcher)
        return;
    s.watcher = new EscapeWatcher;
    s.watcher->setParent(qApp);
    qApp->installEventFilter(s.watcher);
}

bool escapeHeld() {
    return state().watcher && state().watcher->held;
}

uint64_t tickCount() {
    return state().ticks;
}

} // namespace vaultry
