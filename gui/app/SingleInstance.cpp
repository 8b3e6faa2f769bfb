// The single-instance test: the runtime folder, the lock file, the listening
// socket the main window serves, and the request a second start sends (see
// SingleInstance.h). The socket is a plain local socket, served through Qt's
// event loop.
#include "gui/app/SingleInstance.h"

#include "core/io/FileIo.h"
#include "core/io/LocalSocket.h"
#include "core/settings/RuntimeFolder.h"
#include "gui/app/ActivationToken.h"
#include "gui/common/CommandGuard.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultry {

namespace {

// Longest request a connection may send ("show " and a token); anything longer
// is no request.
constexpr qsizetype kMaxRequest = 512;
// Pause between two tries while the running Vaultry is starting up or ending.
constexpr unsigned long kRetryPauseMs = 40;
// How long a lock may be held without a socket to reach before a start says so:
// the holder notes its process once it listens, a moment after taking the lock.
constexpr qint64 kListenGraceMs = 2000;
// After this long a waiting start says on its standard error what it waits for.
constexpr qint64 kTellWaitingMs = 3000;

std::string native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

enum class Lock { Taken, Held, Unavailable };

// Takes the exclusive lock on the lock file without waiting. fd receives the open
// descriptor when the lock is taken. The descriptor is closed on exec, so a
// program that Vaultry starts (a file manager, a browser) never inherits the
// claim. A holder removes the file as it ends; a lock taken on a file that was
// removed meanwhile is no claim, and the test starts over on the file there now.
Lock tryLock(const std::string& path, int& fd) {
    for (;;) {
        FileHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file.isOpen())
            return Lock::Unavailable;
        int rc;
        do {
            rc = ::flock(file.get(), LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0)
            return errno == EWOULDBLOCK ? Lock::Held : Lock::Unavailable;
        struct stat locked {
        }, named{};
        if (::fstat(file.get(), &locked) == 0 && ::stat(path.c_str(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            fd = file.release();
            return Lock::Taken;
        }
    }
}

// One connection of a later start: its request is read as it comes, answered
// and the connection closed. Owned by the server.
class InstanceRequest : public QObject {
public:
    InstanceRequest(int fd, QWidget* window, QObject* parent)
        : QObject(parent), m_fd(fd), m_window(window),
          m_notifier(new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this)) {
        connect(m_notifier, &QSocketNotifier::activated, this, &InstanceRequest::readRequest);
    }
    ~InstanceRequest() override { ::close(m_fd); }
    InstanceRequest(const InstanceRequest&) = delete;
    InstanceRequest& operator=(const InstanceRequest&) = delete;

private:
    void readRequest() {
        char buffer[kMaxRequest + 1];
        const ssize_t n = readSome(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EAGAIN)
            return;
        if (n <= 0) {
            finish();
            return;
        }
        m_request.append(buffer, n);
        if (!m_request.contains('\n')) {
            if (m_request.size() > kMaxRequest)
                finish(); // no request
            return;
        }
        // "show\n", or "show TOKEN\n" with an activation token.
        const QByteArray token = m_request.startsWith("show ") && m_request.endsWith('\n')
                                     ? m_request.mid(5, m_request.size() - 6)
                                     : QByteArray();
        if (m_request == kShowRequest || isActivationToken(token)) {
            runGuarded([this, &token] { showAtRequest(m_window, token); });
            (void)writeAll(m_fd, kShownReply);
        }
        finish();
    }

    void finish() {
        m_notifier->setEnabled(false);
        deleteLater();
    }

    int m_fd;
    QWidget* m_window;           // non-owning
    QSocketNotifier* m_notifier; // owned (Qt child)
    QByteArray m_request;
};

} // namespace

QByteArray showRequest(const QByteArray& token) {
    return isActivationToken(token) ? "show " + token + '\n' : QByteArray(kShowRequest);
}

QString instanceName(const std::string& programFolder) {
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(programFolder),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(16);
    return QString::fromLatin1(kInstanceNamePrefix) + QStringLiteral("%1_%2")
                                                          .arg(static_cast<qulonglong>(::getuid()))
                                                          .arg(QString::fromLatin1(hash));
}

QString instanceFolder(QString* problem) {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const RuntimeFolderChoice choice = chooseRuntimeFolder(
        native(qEnvironmentVariable("XDG_RUNTIME_DIR")), native(QDir::cleanPath(QDir::tempPath())),
        native(QDir::cleanPath(cache)));
    if (problem != nullptr)
        *problem = QString::fromStdString(choice.problem);
    return QFile::decodeName(QByteArray::fromStdString(choice.path));
}

// ---------------------------------------------------------------------------
// The server

InstanceServer::InstanceServer(int listeningFd, QWidget* window)
    : QObject(window), m_fd(listeningFd), m_window(window) {
    setObjectName(QStringLiteral("InstanceServer"));
    auto* notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &InstanceServer::acceptConnections);
}

InstanceServer::~InstanceServer() {
    ::close(m_fd);
}

void InstanceServer::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: none left
        }
        // The socket lies in the user's private folder; a process of another user
        // (root, say) is still no start of this user's.
        if (peerUser(fd) != ::getuid()) {
            ::close(fd);
            continue;
        }
        new InstanceRequest(fd, m_window, this);
    }
}

// ---------------------------------------------------------------------------
// The claim

SingleInstance::SingleInstance(const std::string& programFolder)
    : m_name(instanceName(programFolder)) {
    QString problem;
    m_folder = instanceFolder(&problem);
    if (m_folder.isEmpty())
        m_failure =
            QStringLiteral("Vaultry has no private folder for its lock file: %1").arg(problem);
}

SingleInstance::SingleInstance(const std::string& programFolder, const QString& folder)
    : m_folder(folder), m_name(instanceName(programFolder)) {}

SingleInstance::~SingleInstance() {
    release();
}

void SingleInstance::release() {
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
    if (m_lockFd < 0)
        return;
    // A clean exit leaves nothing behind: the socket first, so that a start now
    // finds no one to ask and waits for the lock, then the lock file, removed
    // while still locked (a start holding it open sees it was removed).
    (void)::unlink(native(serverPath()).c_str());
    (void)::unlink(native(lockPath()).c_str());
    ::close(m_lockFd); // closing the descriptor releases the lock
    m_lockFd = -1;
}

SingleInstance::Claim SingleInstance::claim(int waitMs) {
    if (m_folder.isEmpty())
        return Claim::Failed; // the constructor said why
    const QDeadlineTimer deadline =
        waitMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(waitMs);
    QElapsedTimer waiting;
    waiting.start();
    QElapsedTimer withoutSocket; // since when the holder has had no socket to reach
    bool toldWaiting = false;
    QByteArray token;
    bool tokenAsked = false;
    for (;;) {
        switch (tryLock(native(lockPath()), m_lockFd)) {
        case Lock::Taken:
            listen();
            return Claim::Won;
        case Lock::Unavailable:
            m_failure = QStringLiteral("Vaultry cannot use its lock file %1: %2")
                            .arg(lockPath(), errorText(errno));
            return Claim::Failed;
        case Lock::Held:
            break;
        }
        // Another Vaultry of the folder holds the lock: it is alive. The token is
        // asked for now, once: a start that runs alone needs none.
        if (!tokenAsked && m_tokenSource) {
            tokenAsked = true;
            token = m_tokenSource();
        }
        const ShowAnswer answer = askToShow(m_folder, m_name, deadline, token);
        // An older Vaultry closes on a request with a token: the next try goes
        // without one.
        if (answer == ShowAnswer::Closed)
            token.clear();
        switch (answer) {
        case ShowAnswer::Shown:
            return Claim::Reached;
        case ShowAnswer::NotOurs:
            m_failure = QStringLiteral("Another user's program listens at %1").arg(serverPath());
            return Claim::Failed;
        case ShowAnswer::NobodyListens:
            // Without a process noted, the holder has not listened yet, or could
            // not; with one, it is ending and its lock goes with it.
            if (holderProcess() > 0) {
                withoutSocket.invalidate();
            } else if (!withoutSocket.isValid()) {
                withoutSocket.start();
            } else if (withoutSocket.hasExpired(kListenGraceMs)) {
                m_failure = QStringLiteral("Vaultry already runs in this folder, but it can't be "
                                           "reached: its lock file %1 is held and it listens on "
                                           "no socket")
                                .arg(lockPath());
                return Claim::Failed;
            }
            break;
        case ShowAnswer::Closed:
        case ShowAnswer::TimedOut:
            break;
        }
        if (deadline.hasExpired()) {
            m_failure =
                QStringLiteral("Vaultry already runs in this folder, but it did not answer");
            return Claim::Failed;
        }
        if (!toldWaiting && waiting.hasExpired(kTellWaitingMs)) {
            toldWaiting = true;
            std::fprintf(stderr, "vaultry: waiting for the Vaultry of this folder to answer\n");
        }
        QThread::msleep(
            std::min<qint64>(kRetryPauseMs, std::max<qint64>(deadline.remainingTime(), 0)));
    }
}

void SingleInstance::listen() {
    m_listenFd = listenLocal(native(m_folder), native(m_name));
    if (m_listenFd < 0) {
        // Later starts find the lock held and no process noted, and say so.
        std::fprintf(stderr, "vaultry: cannot listen at %s: %s\n", native(serverPath()).c_str(),
                     std::strerror(errno));
        return;
    }
    const std::string process = std::to_string(::getpid()) + "\n";
    if (::ftruncate(m_lockFd, 0) != 0 || ::pwrite(m_lockFd, process.data(), process.size(), 0) < 0)
        std::fprintf(stderr, "vaultry: cannot write %s\n", native(lockPath()).c_str());
}

long SingleInstance::holderProcess() const {
    std::string content;
    if (readWholeFile(native(lockPath()), content) != ReadResult::Ok)
        return 0;
    return std::strtol(content.c_str(), nullptr, 10);
}

InstanceServer* SingleInstance::serve(QWidget* window) {
    if (m_listenFd < 0)
        return nullptr;
    auto* server = new InstanceServer(m_listenFd, window);
    m_listenFd = -1;
    return server;
}

// ---------------------------------------------------------------------------
// The request

ShowAnswer askToShow(const QString& folder, const QString& name, const QDeadlineTimer& deadline,
                     const QByteArray& token) {
    const FileHandle socket(connectLocal(native(folder), native(name)));
    if (!socket.isOpen())
        return ShowAnswer::NobodyListens;
    if (peerUser(socket.get()) != ::getuid())
        return ShowAnswer::NotOurs;
    const QByteArray request = showRequest(token);
    if (!writeAll(socket.get(), std::string_view(request.constData(), size_t(request.size()))))
        return ShowAnswer::Closed;
    // The running Vaultry answers once its window has come forward. It may be in
    // a long step that handles no events: the answer is waited for as long as
    // the connection lasts, which is as long as that Vaultry lives.
    QByteArray answer;
    for (;;) {
        pollfd p{socket.get(), POLLIN, 0};
        const qint64 left = deadline.remainingTime(); // -1: forever
        const int ready = ::poll(&p, 1, left < 0 ? -1 : int(std::min<qint64>(left, 1 << 30)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return ShowAnswer::TimedOut;
        char buffer[kMaxRequest];
        const ssize_t n = ready > 0 ? readSome(socket.get(), buffer, sizeof buffer) : -1;
        if (n <= 0)
            return ShowAnswer::Closed;
        answer.append(buffer, n);
        if (answer.contains('\n'))
            return answer == kShownReply ? ShowAnswer::Shown : ShowAnswer::Closed;
        if (answer.size() > kMaxRequest)
            return ShowAnswer::Closed;
    }
}

void showAtRequest(QWidget* window, const QByteArray& token) {
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    // Qt's Wayland window activates with the token in XDG_ACTIVATION_TOKEN and
    // takes it out of the environment again.
    if (wayland && isActivationToken(token))
        qputenv("XDG_ACTIVATION_TOKEN", token);
    window->activateWindow();
    // Without a token a Wayland compositor keeps the window where it is: it asks
    // for attention instead.
    if (wayland && !isActivationToken(token))
        QApplication::alert(window);
}

} // namespace vaultry
