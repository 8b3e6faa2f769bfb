/*
 * Keeps the window responsive during long work and turns Esc into a stop flag. PollSlow lets
 * pending events through once 20 ms have passed since the last pass; key events among them reach
 * EscapeWatcher, and UpdateStop folds its held state and the abort request into
 * detail::stopRequested. BusyGuard counts nested work, so RunCommand turns away commands that
 * arrive in the middle of it. The functions share one PollState without locks and touch widgets,
 * so they belong on the GUI thread.
 */
#include "app/Busy.h"

#include "app/Errors.h"
#include "browse/CatalogTreeModel.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QObject>

#include <chrono>

namespace vaultry {

namespace {

using Clock = std::chrono::steady_clock;

// Pending events are handled at most this often.
constexpr auto kEventSlice = std::chrono::milliseconds(20);

// Tracks whether Esc is held down, from the key events of the whole application.
class EscapeWatcher : public QObject {
public:
    bool held = false;
    void SetHeld(bool value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A held key can repeat as release and press pairs; skipping these keeps held true
            // until the real release.
            if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
                SetHeld(event->type() == QEvent::KeyPress);
            break;
        }
        case QEvent::ApplicationStateChange:
            // The release of a key held while we lose the keyboard never reaches us.
            if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() !=
                Qt::ApplicationActive)
                SetHeld(false);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

struct PollState {
    EscapeWatcher* watcher = nullptr; // owned by the application object
    Clock::time_point lastPass{};
    uint64_t passes = 0;
    int busyDepth = 0;
    bool abortRequested = false;
    bool hourglass = false;
    std::function<void()> beforePass;
};

PollState& State() {
    static PollState state;
    return state;
}

// Either source alone sets the flag: ClearAbortRequest leaves it set while Esc is still down.
void UpdateStop() {
    const PollState& s = State();
    detail::stopRequested = s.abortRequested || (s.watcher != nullptr && s.watcher->held);
}

void EscapeWatcher::SetHeld(bool value) {
    held = value;
    UpdateStop();
}

EscapeWatcher& Watcher() {
    PollState& s = State();
    if (s.watcher == nullptr) {
        s.watcher = new EscapeWatcher;
        s.watcher->setParent(qApp);
        qApp->installEventFilter(s.watcher);
        // The watcher dies with its parent, the application object; clearing the pointer keeps
        // UpdateStop from reading a dead object.
        QObject::connect(s.watcher, &QObject::destroyed, [] {
            State().watcher = nullptr;
            UpdateStop();
        });
    }
    return *s.watcher;
}

void RunEventPass() {
    PollState& s = State();
    // Taken before the hook and the events, so a command started by either finds IsBusy() true.
    BusyGuard busy;
    if (s.beforePass)
        s.beforePass();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ++s.passes;
    // Measured after the events: a pass that takes 50 ms is still followed by 20 ms of work.
    s.lastPass = Clock::now();
}

} // namespace

bool detail::PollSlow() {
    PollState& s = State();
    Watcher();
    if (Clock::now() - s.lastPass >= kEventSlice)
        RunEventPass();
    UpdateStop();
    return detail::stopRequested;
}

void InstallEscapeWatcher() {
    Watcher();
}

void SetEventPassHook(std::function<void()> hook) {
    State().beforePass = std::move(hook);
}

uint64_t EventPassCount() {
    return State().passes;
}

BusyGuard::BusyGuard() {
    ++State().busyDepth;
}

BusyGuard::~BusyGuard() {
    --State().busyDepth;
}

bool IsBusy() {
    return State().busyDepth > 0;
}

void RequestAbort() {
    State().abortRequested = true;
    UpdateStop();
}

void ClearAbortRequest() {
    State().abortRequested = false;
    UpdateStop();
}

bool AbortRequested() {
    return State().abortRequested;
}

void SetHourglass(bool on) {
    PollState& s = State();
    // Qt stacks override cursors, so a second push would need a second pop; this check keeps at
    // most one of ours on the stack.
    if (on == s.hourglass)
        return;
    s.hourglass = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

QString ErrorBoxText(const std::string& message) {
    std::string text = message;
    // Letters, digits and UTF-8 bytes sort above '.', so "a.txt" gains a full stop while a text
    // ending in '.' or '!' stays as it is. Without the cast, a signed char would make UTF-8 bytes
    // negative.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return DisplayText(text);
}

void ShowErrorBox(const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vaultry"), ErrorBoxText(message),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

// EAbort has to be caught first, since the later handlers would show a box for it.
void RunGuarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const EAbort&) {
        // The silent abort: whatever stopped has said all it had to say.
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
    } catch (...) {
        ShowErrorBox("Unexpected failure");
    }
}

void RunCommand(const std::function<void()>& body) {
    // The command is dropped, not queued for later.
    if (IsBusy())
        return;
    RunGuarded(body);
}

} // namespace vaultry
