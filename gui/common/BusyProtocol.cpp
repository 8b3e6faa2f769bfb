#include "gui/common/BusyProtocol.h"

#include "core/Errors.h"
#include "gui/common/DisplayText.h"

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
    void setHeld(bool value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
                setHeld(event->type() == QEvent::KeyPress);
            break;
        }
        case QEvent::ApplicationStateChange:
            // The release of a key held while we lose the keyboard never reaches us.
            if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() !=
                Qt::ApplicationActive)
                setHeld(false);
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

PollState& state() {
    static PollState state;
    return state;
}

void updateStop() {
    const PollState& s = state();
    detail::stopRequested = s.abortRequested || (s.watcher != nullptr && s.watcher->held);
}

void EscapeWatcher::setHeld(bool value) {
    held = value;
    updateStop();
}

EscapeWatcher& watcher() {
    PollState& s = state();
    if (s.watcher == nullptr) {
        s.watcher = new EscapeWatcher;
        s.watcher->setParent(qApp);
        qApp->installEventFilter(s.watcher);
        QObject::connect(s.watcher, &QObject::destroyed, [] {
            state().watcher = nullptr;
            updateStop();
        });
    }
    return *s.watcher;
}

void runEventPass() {
    PollState& s = state();
    BusyGuard busy;
    if (s.beforePass)
        s.beforePass();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ++s.passes;
    s.lastPass = Clock::now();
}

} // namespace

bool detail::pollSlow() {
    PollState& s = state();
    watcher();
    if (Clock::now() - s.lastPass >= kEventSlice)
        runEventPass();
    updateStop();
    return detail::stopRequested;
}

void installEscapeWatcher() {
    watcher();
}

void setEventPassHook(std::function<void()> hook) {
    state().beforePass = std::move(hook);
}

uint64_t eventPassCount() {
    return state().passes;
}

BusyGuard::BusyGuard() {
    ++state().busyDepth;
}

BusyGuard::~BusyGuard() {
    --state().busyDepth;
}

bool isBusy() {
    return state().busyDepth > 0;
}

void requestAbort() {
    state().abortRequested = true;
    updateStop();
}

void clearAbortRequest() {
    state().abortRequested = false;
    updateStop();
}

bool abortRequested() {
    return state().abortRequested;
}

void setHourglass(bool on) {
    PollState& s = state();
    if (on == s.hourglass)
        return;
    s.hourglass = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

QString errorBoxText(const std::string& message) {
    std::string text = message;
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return displayText(text);
}

void showErrorBox(const std::string& message) {
    QMessageBox box(QMessageBox::Critical, appTitle(), errorBoxText(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

QString appTitle() {
    return QStringLiteral("Vaultry");
}

void runGuarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const OperationAborted&) {
        // The silent abort: whatever stopped has said all it had to say.
    } catch (const std::exception& e) {
        showErrorBox(e.what());
    } catch (...) {
        showErrorBox("Unexpected failure");
    }
}

void runCommand(const std::function<void()>& body) {
    if (isBusy())
        return;
    runGuarded(body);
}

} // namespace vaultry
