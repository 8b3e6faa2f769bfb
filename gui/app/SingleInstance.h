// Vaultry runs once per program folder. The first start claims a lock file and
// listens on a local socket, both in a runtime folder only the user can write;
// its main window serves the socket. A later start finds the socket by the same
// name, asks the running window to come forward (handing it its activation token
// on Wayland, where only a token lets a window come forward), and ends without
// creating a window or touching the settings or the catalogs.
//
// The lock makes the test and the claim one step: of two starts at the same
// moment exactly one takes it. The kernel drops the lock when its holder ends,
// however it ends, so a lock or socket file left behind by a crashed Vaultry
// never keeps the next start from running; a clean exit removes both. While the
// lock is held the running Vaultry is alive, and a later start waits for its
// answer as long as that lasts, also through a long step that answers nothing.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QDeadlineTimer;
class QWidget;

namespace vaultry {

// The prefix of the name a running Vaultry is found by (its socket and its lock
// file). Scripts may look for it, so it stays as it is.
inline constexpr char kInstanceNamePrefix[] = "vaultry-instance-";

// The identification of a running Vaultry: kInstanceNamePrefix, the user id, '_'
// and a hash of the program folder (16 hex digits). Two installations in two
// folders are two programs, each guarding its own settings and catalogs.
[[nodiscard]] QString instanceName(const std::string& programFolder);

// The folder that holds the lock file and the socket: chooseRuntimeFolder with
// $XDG_RUNTIME_DIR, the temp folder and the user's cache folder ($XDG_CACHE_HOME,
// else ~/.cache). Empty when there is none; problem then receives why.
[[nodiscard]] QString instanceFolder(QString* problem = nullptr);

// What a second start sends, and what the running Vaultry answers once its
// window has come forward. A start with an activation token sends
// "show TOKEN\n" (showRequest); an older Vaultry knows only "show\n" and closes
// the connection on anything else, so the start asks once more without it.
inline constexpr char kShowRequest[] = "show\n";
inline constexpr char kShownReply[] = "shown\n";
[[nodiscard]] QByteArray showRequest(const QByteArray& token);

// Serves the requests of later starts on the listening socket: each show request
// makes the window come forward (showAtRequest, with the request's token) and is
// answered with kShownReply. Only connections of the same user are served. Owned
// by the window (Qt parent), which thus carries the identification.
class InstanceServer : public QObject {
    Q_OBJECT

public:
    // Takes over the listening descriptor and closes it when destroyed.
    InstanceServer(int listeningFd, QWidget* window);
    ~InstanceServer() override;
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

private:
    void acceptConnections();

    int m_fd;          // listening, non-blocking
    QWidget* m_window; // non-owning; the window owns the server
};

// The single-instance test of one start, and the claim it holds when it wins.
class SingleInstance {
public:
    enum class Claim {
        Won,     // the only Vaultry of its program folder: it holds the lock and listens
        Reached, // another one runs and has come forward: this start ends with status 0
        Failed,  // neither: failure() says why; this start shows it and ends
    };

    // The test for the program folder, with its lock file and socket in the
    // runtime folder (instanceFolder()).
    explicit SingleInstance(const std::string& programFolder);
    // The same with the lock file and socket in the given folder.
    SingleInstance(const std::string& programFolder, const QString& folder);
    // A start that won removes its socket and lock file and releases the lock.
    ~SingleInstance();
    // The same now, for an end that can't wait for the destructor (a lost
    // display). Later calls change nothing.
    void release();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The single-instance test. Won: this start takes the lock and listens on the
    // socket at once (requests wait there until serve). Reached: another Vaultry
    // of the folder holds the lock and has answered that it came forward. While
    // the holder lives and has not answered (it is starting up, ending, or busy
    // in a step that handles no events), the test waits: as long as it takes when
    // waitMs is negative, else at most waitMs milliseconds. Failed: no lock file
    // can be used, the holder can't be reached, or the wait ran out.
    [[nodiscard]] Claim claim(int waitMs = -1);
    // Where the activation token comes from that a show request carries: asked
    // once, and only when another Vaultry holds the lock. Without a source the
    // request carries none.
    void setTokenSource(std::function<QByteArray()> source) { m_tokenSource = std::move(source); }
    // Why the claim failed, for the user.
    [[nodiscard]] const QString& failure() const { return m_failure; }

    // Hands the listening socket to a server owned by the main window. Returns the
    // server, or nullptr when this start does not listen.
    InstanceServer* serve(QWidget* window);

    // The socket's and the lock file's full paths.
    [[nodiscard]] QString serverPath() const { return m_folder + QLatin1Char('/') + m_name; }
    [[nodiscard]] QString lockPath() const { return serverPath() + QStringLiteral(".lock"); }

private:
    // Listens on the socket and notes this start's process id in the lock file,
    // which tells later starts that there is a socket to reach.
    void listen();
    // The process id noted in the lock file by its holder; 0 when none is noted.
    [[nodiscard]] long holderProcess() const;

    QString m_folder; // the runtime folder; empty when none could be used
    QString m_name;   // instanceName()
    QString m_failure;
    int m_lockFd = -1;   // open and locked while this start holds the claim
    int m_listenFd = -1; // listening until serve hands it over
    std::function<QByteArray()> m_tokenSource;
};

// How a show request ended.
enum class ShowAnswer {
    Shown,         // the running Vaultry came forward
    NobodyListens, // no socket there, or nobody accepts on it
    Closed,        // the connection ended before the answer (the other one ended)
    NotOurs,       // another user's process listens there
    TimedOut,      // no answer before the deadline
};

// Asks the Vaultry listening at folder/name to come forward, with the activation
// token when one is given, and waits for its answer until the deadline
// (QDeadlineTimer::Forever: as long as the connection lasts).
[[nodiscard]] ShowAnswer askToShow(const QString& folder, const QString& name,
                                   const QDeadlineTimer& deadline, const QByteArray& token = {});

// Makes the main window come forward at another start's request: back from
// minimised (to maximised when it was maximised before), shown, raised,
// activated. On Wayland the activation uses the token the new start handed over
// (the compositor then raises the window, or marks it as asking for attention);
// without a token the window asks for attention.
void showAtRequest(QWidget* window, const QByteArray& token = {});

} // namespace vaultry
