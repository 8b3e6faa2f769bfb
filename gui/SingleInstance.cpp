// The single-instance test: the lock file, the main window's local server, and
// the request a second start sends (see SingleInstance.h).
#include "gui/SingleInstance.h"

#include "gui/BusyProtocol.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vaultry {

namespace {

// Longest request a connection may send; anything longer is no request.
constexpr qint64 kMaxRequest = 64;
// Pause between two tries while the running Vaultry is starting up or ending.
constexpr unsigned long kRetryPauseMs = 40;

enum class Lock { Taken, Held, Unavailable };

// Takes the exclusive lock on the lock file without waiting. fd receives the open
// descriptor when the lock is taken. The descriptor is closed on exec, so a
// program that Vaultry starts (a file manager, a browser) never inherits the claim.
Lock tryLock(const QString& path, int& fd) {
    const QByteArray native = QFile::encodeName(path);
    const int f = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (f < 0)
        return Lock::Unavailable;
    int rc;
    do {
        rc = ::flock(f, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        fd = f;
        return Lock::Taken;
    }
    const bool held = errno == EWOULDBLOCK;
    ::close(f);
    return held ? Lock::Held : Lock::Unavailable;
}

} // namespace

QString instanceName(const std::string& programFolder) {
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(programFolder),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(16);
    return QString::fromLatin1(kInstanceNamePrefix) + QStringLiteral("%1_%2")
                                                          .arg(static_cast<qulonglong>(::getuid()))
                                                          .arg(QString::fromLatin1(hash));
}

QString instanceFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir::cleanPath(runtime);
    return QDir::cleanPath(QDir::tempPath());
}

SingleInstance::SingleInstance(const std::string& programFolder, const QString& folder) {
    const QString name = instanceName(programFolder);
    m_serverPath = folder + QLatin1Char('/') + name;
    m_lockPath = m_serverPath + QStringLiteral(".lock");
}

SingleInstance::~SingleInstance() {
    if (m_lockFd >= 0)
        ::close(m_lockFd); // closing the descriptor releases the lock
}

bool SingleInstance::claim(int waitMs) {
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        switch (tryLock(m_lockPath, m_lockFd)) {
        case Lock::Taken:
            return true;
        case Lock::Unavailable:
            // No lock to be had (the folder is not writable, or a file of another
            // user stands in the way): the socket alone tells.
            return !askToShow(m_serverPath);
        case Lock::Held:
            break;
        }
        // Another Vaultry holds the lock. Its server may not listen yet (it is
        // starting) or any more (it is ending); then try both again shortly.
        if (askToShow(m_serverPath))
            return false;
        if (deadline.hasExpired())
            return false; // it holds the claim but doesn't answer: leave it be
        QThread::msleep(kRetryPauseMs);
    }
}

QLocalServer* SingleInstance::serve(QWidget* window) const {
    auto* server = new QLocalServer(window);
    server->setObjectName(QStringLiteral("InstanceServer"));
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_serverPath);
    if (!server->listen(m_serverPath)) {
        delete server;
        return nullptr;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, window] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, window] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxRequest)
                        socket->abort();
                    return;
                }
                const QByteArray request = socket->readLine(kMaxRequest + 1);
                if (request == kShowRequest) {
                    runGuarded([window] { showAtRequest(window); });
                    socket->write(kShownReply);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return server;
}

bool askToShow(const QString& serverPath, int waitMs) {
    QLocalSocket socket;
    socket.connectToServer(serverPath);
    if (!socket.waitForConnected(waitMs))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(waitMs) && socket.bytesToWrite() > 0)
        return false;
    // The running Vaultry answers once its window has come forward; the request
    // is delivered either way.
    socket.waitForReadyRead(waitMs);
    socket.disconnectFromServer();
    return true;
}

void showAtRequest(QWidget* window) {
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace vaultry
