// How Vaultry ends when the user is not the one who ends it: the session asks it
// to (SIGTERM at logout, from systemctl --user stop or from timeout; SIGHUP when
// its terminal goes; SIGINT from Ctrl+C), or the display connection is lost (the X
// server or the Wayland compositor has gone).
//
// A signal ends Vaultry as File > Exit does (MainWindow::endAsExit): the signal
// handler only writes the signal's number to a socket pair, the one thing a
// handler may safely do; a notifier reads it on the window's thread, where
// endRequested is emitted.
//
// A lost display connection is Qt's to notice, and Qt ends the process right
// after it says so ("The X11 connection broke ...": exit(1) on the window's
// thread; "The Wayland connection broke ...": _exit(1) on its event thread), with
// no way back to the event loop. Vaultry watches Qt's messages for those words
// and runs its last step (setDisplayLostStep) on the window's thread before Qt
// ends the process: from within the message on X11, through the socket pair from
// Wayland's thread, which waits for it.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace vaultry {

// True when a message of Qt's says that the display connection is lost.
[[nodiscard]] bool isDisplayLossMessage(const QString& message);

class SessionEnd : public QObject {
    Q_OBJECT

public:
    // Takes SIGTERM, SIGHUP and SIGINT from now on, and watches Qt's messages for
    // a lost display. One at a time; needs the application object.
    explicit SessionEnd(QObject* parent = nullptr);
    // Gives the signals their former actions and Qt its former message handler
    // back.
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // What runs on the window's thread when the display is lost, once, before the
    // process ends with status 1: it must not touch the display (it is gone).
    void setDisplayLostStep(std::function<void()> step) { m_displayLost = std::move(step); }

signals:
    // A signal asked Vaultry to end (each time one comes).
    void endRequested(int signal);

private:
    void readPending();
    // The last step, on the window's thread, once.
    void runDisplayLostStep();
    static void onQtMessage(QtMsgType type, const QMessageLogContext& context,
                            const QString& message);

    QSocketNotifier* m_notifier = nullptr; // owned (Qt parent)
    std::function<void()> m_displayLost;
    bool m_displayLostDone = false;
};

} // namespace vaultry
