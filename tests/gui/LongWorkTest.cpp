// The runner of long work: a step's work runs off the window's thread while the
// window serves its events, ticks show progress, Esc held at a tick stops a step
// that Esc may stop, the end comes once on the window's thread, and the busy
// hold lasts from a command's first step to its end. Every wait here is on a
// condition the test controls (a gate the work waits at), never on the clock.
#include "gui/common/LongWork.h"

#include "core/Errors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace vaultry;

namespace {

// Holds the work until the test opens it.
class Gate {
public:
    void open() {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Waits until the gate is open or the step is asked to stop; true when asked.
    bool waitOrStop(const StepControl& control) {
        std::unique_lock lock(m_mutex);
        while (!m_open) {
            if (control.stopRequested())
                return true;
            m_changed.wait_for(lock, std::chrono::milliseconds(1));
        }
        return control.stopRequested();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

void sendEscape(QWidget* target, QEvent::Type type) {
    QKeyEvent key(type, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &key);
}

} // namespace

class LongWorkTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installEscapeWatcher(); }

    // The work runs on another thread while the window's thread serves events;
    // the end comes once, on the window's thread, after a last tick that sees the
    // final progress; the window is busy from the start to the end.
    void workRunsOffTheWindowThreadAndEndsOnIt() {
        Gate gate;
        std::atomic<bool> workOnOtherThread{false};
        int ends = 0;
        int64_t lastTicked = -1;
        bool busyAtEnd = false;
        QThread* const windowThread = QThread::currentThread();
        LongStep step;
        step.work = [&](StepControl& control) {
            workOnOtherThread = QThread::currentThread() != windowThread;
            control.setProgress(1);
            (void)gate.waitOrStop(control);
            control.setProgress(7);
        };
        step.tick = [&](const StepControl& control) {
            QCOMPARE(QThread::currentThread(), windowThread);
            lastTicked = control.progress();
        };
        step.done = [&](const StepEnd& end) {
            QCOMPARE(QThread::currentThread(), windowThread);
            QVERIFY(end.succeeded());
            busyAtEnd = isBusy();
            ++ends;
        };
        runLongStep(step);
        QVERIFY(isBusy());
        QVERIFY(isStepRunning());
        // Events are served while the work waits: a timer of the window's thread fires.
        bool timerFired = false;
        QTimer::singleShot(0, [&] { timerFired = true; });
        QTRY_VERIFY(timerFired);
        QTRY_COMPARE(lastTicked, int64_t(1));
        QCOMPARE(ends, 0);
        gate.open();
        QTRY_COMPARE(ends, 1);
        QVERIFY(workOnOtherThread);
        QCOMPARE(lastTicked, int64_t(7));
        QVERIFY(busyAtEnd);
        QVERIFY(!isBusy());
        QVERIFY(!isStepRunning());
    }

    // Esc held at a tick stops a step Esc may stop; a step that must run to its
    // end goes on; a stop and a failure reach the done handler as such.
    void escapeStopsOnlyTheStepsItMayStop_data() {
        QTest::addColumn<bool>("escapeStops");
        QTest::newRow("a load or a search") << true;
        QTest::newRow("a save") << false;
    }
    void escapeStopsOnlyTheStepsItMayStop() {
        QFETCH(bool, escapeStops);
        QWidget window;
        Gate gate;
        StepEnd ended;
        bool done = false;
        std::atomic<bool> sawStop{false};
        LongStep step;
        step.escapeStops = escapeStops;
        step.work = [&](StepControl& control) {
            sawStop = gate.waitOrStop(control);
            control.stopIfRequested();
        };
        step.done = [&](const StepEnd& end) {
            ended = end;
            done = true;
        };
        runLongStep(step);
        sendEscape(&window, QEvent::KeyPress);
        QVERIFY(escapeHeld());
        if (escapeStops) {
            QTRY_VERIFY(done);
            QVERIFY(ended.stopped);
            QVERIFY(!ended.failure);
        } else {
            // Held for many ticks, and still the work waits at its gate.
            const uint64_t ticks = tickCount();
            QTRY_VERIFY(tickCount() >= ticks + 3);
            QVERIFY(!done);
            gate.open();
            QTRY_VERIFY(done);
            QVERIFY(ended.succeeded());
            QVERIFY(!sawStop);
        }
        sendEscape(&window, QEvent::KeyRelease);
        QVERIFY(!escapeHeld());
    }

    void aFailureReachesTheEndAsItWasThrown() {
        StepEnd ended;
        bool done = false;
        LongStep step;
        step.work = [](StepControl&) { throw VaultryError("Cannot open file /x"); };
        step.done = [&](const StepEnd& end) {
            ended = end;
            done = true;
        };
        runLongStep(step);
        QTRY_VERIFY(done);
        QVERIFY(!ended.stopped);
        QVERIFY(ended.failure);
        try {
            std::rethrow_exception(ended.failure);
        } catch (const VaultryError& e) {
            QCOMPARE(QString(e.what()), QString("Cannot open file /x"));
        }
    }

    // A command of two steps and a box between them stays busy throughout; what
    // waits for the window to be idle runs only after its end, and a stop asked
    // for (the window closing) reaches the steps that come later as well.
    void aCommandStaysBusyFromItsFirstStepToItsEnd() {
        std::vector<std::string> order;
        BusyToken busy = beginBusy();
        whenIdle([&] { order.push_back("idle"); });
        LongStep second;
        second.work = [](StepControl&) {};
        second.done = [&](const StepEnd&) { order.push_back("second"); };
        LongStep first;
        first.work = [](StepControl&) {};
        first.done = [&, second, busy](const StepEnd&) {
            order.push_back("first");
            runLongStep(second, busy);
        };
        // The steps hold the only copies of the hold from here on.
        runLongStep(std::move(first), busy);
        busy.release();
        QTRY_COMPARE(order.size(), size_t(3));
        QCOMPARE(order, (std::vector<std::string>{"first", "second", "idle"}));
        QVERIFY(!isBusy());

        requestStop();
        StepEnd ended;
        bool done = false;
        LongStep stopped;
        stopped.work = [](StepControl& control) { control.stopIfRequested(); };
        stopped.done = [&](const StepEnd& end) {
            ended = end;
            done = true;
        };
        runLongStep(stopped);
        QTRY_VERIFY(done);
        QVERIFY(ended.stopped);
        clearStopRequest();
    }

    // A window that goes away with a step still running ends it without its
    // handlers, which would reach into the window.
    void anAbandonedStepRunsNoHandler() {
        Gate gate;
        bool handled = false;
        LongStep step;
        step.work = [&](StepControl& control) {
            (void)gate.waitOrStop(control);
            control.stopIfRequested();
        };
        step.tick = [&](const StepControl&) { handled = true; };
        step.done = [&](const StepEnd&) { handled = true; };
        runLongStep(step);
        abandonRunningStep();
        QVERIFY(!isStepRunning());
        QVERIFY(!isBusy());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!handled);
    }
};

QTEST_MAIN(LongWorkTest)
#include "LongWorkTest.moc"
