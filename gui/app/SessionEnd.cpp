#include "gui/app/SessionEnd.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace vaultry {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// The byte that stands for the lost display in the socket pair; a signal is its
// own number, never 0.
constexpr char kDisplayLost = 0;
// How long Wayland's thread waits for the window's thread to finish the last
// step before it lets Qt end the process all the same (a window's thread that
// is stuck can't keep the process alive).
constexpr auto kLastStepWait = std::chrono::seconds(3);

// Shared with the signal handler and Qt's message handler, which may run on any
// thread: written while the session is made and ended only.
int g_pair[2] = {-1, -1}; // [0] read by the notifier, [1] written by the handlers
SessionEnd* g_session = nullptr;
QtMessageHandler g_previousHandler = nullptr;
struct sigaction g_previousActions[std::size(kSignals)];

std::mutex g_lastStepMutex;
std::condition_variable g_lastStepDone;
bool g_lastStepFinished = false;

extern "C" void onSignal(int signal) {
    // Only what a signal handler may do: one write, errno kept. A full socket
    // means the window's thread has requests enough to read.
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    const ssize_t written = ::write(g_pair[1], &byte, 1);
    (void)written;
    errno = saved;
}

} // namespace

bool isDisplayLossMessage(const QString& message) {
    return message.startsWith(QLatin1String("The X11 connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

SessionEnd::SessionEnd(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pair) != 0) {
        g_pair[0] = g_pair[1] = -1;
        std::perror("vaultry: no socket pair for the signals of the session");
        return;
    }
    g_session = this;
    m_notifier = new QSocketNotifier(g_pair[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionEnd::readPending);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on: the request is handled on the event loop.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previousActions[i]);
    g_previousHandler = qInstallMessageHandler(&SessionEnd::onQtMessage);
}

SessionEnd::~SessionEnd() {
    if (g_session != this)
        return;
    qInstallMessageHandler(g_previousHandler);
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previousActions[i], nullptr);
    g_session = nullptr;
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
}

void SessionEnd::readPending() {
    char bytes[64];
    for (;;) {
        const ssize_t got = ::read(g_pair[0], bytes, sizeof bytes);
        if (got <= 0)
            return; // drained (EAGAIN), or interrupted: the notifier comes again
        for (ssize_t i = 0; i < got; ++i) {
            if (bytes[i] == kDisplayLost)
                runDisplayLostStep();
            else
                emit endRequested(static_cast<unsigned char>(bytes[i]));
        }
    }
}

void SessionEnd::runDisplayLostStep() {
    if (!m_displayLostDone) {
        m_displayLostDone = true;
        try {
            if (m_displayLost)
                m_displayLost();
        } catch (...) {
            // The process ends all the same; what failed has said so.
        }
    }
    const std::lock_guard lock(g_lastStepMutex);
    g_lastStepFinished = true;
    g_lastStepDone.notify_all();
}

void SessionEnd::onQtMessage(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
    if (g_previousHandler != nullptr)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (g_session == nullptr || !isDisplayLossMessage(message))
        return;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() == app->thread()) {
        // X11: Qt calls exit(1) once this returns, with the scan's threads still
        // at work; the process ends here instead, its last step done.
        g_session->runDisplayLostStep();
        std::fflush(stderr);
        std::_Exit(1);
    }
    // Wayland: this thread ends the process once this returns; the window's
    // thread does the last step meanwhile.
    const char byte = kDisplayLost;
    if (::write(g_pair[1], &byte, 1) != 1)
        return;
    std::unique_lock lock(g_lastStepMutex);
    g_lastStepDone.wait_for(lock, kLastStepWait, [] { return g_lastStepFinished; });
}

} // namespace vaultry
