// Vaultry runs once per program folder. The first start claims a lock file and
// its main window serves a local socket; a later start finds that socket by the
// same name, asks the running window to come forward, and ends without creating
// a window or touching the settings or the catalogs.
//
// The lock makes the test and the claim one step: of two starts at the same
// moment exactly one takes it. The kernel drops the lock when its holder ends,
// however it ends, so a socket file left behind by a crashed Vaultry never keeps
// the next start from running.
#pragma once

#include <QString>

#include <string>

class QLocalServer;
class QWidget;

namespace vaultry {

// The prefix of the name a running Vaultry is found by. Other programs may look
// for it, so it never changes.
inline constexpr char kInstanceNamePrefix[] = "TApp_Vaultry___";

// The identification of a running Vaultry: kInstanceNamePrefix, the user id, '_'
// and a hash of the program folder (16 hex digits). Two installations in two
// folders are two programs, each guarding its own settings and catalogs.
[[nodiscard]] QString instanceName(const std::string& programFolder);

// The folder that holds the lock file and the socket: $XDG_RUNTIME_DIR when it
// names an existing folder by an absolute path, else the temp folder.
[[nodiscard]] QString instanceFolder();

// What a second start sends, and what the running Vaultry answers once its
// window has come forward.
inline constexpr char kShowRequest[] = "show\n";
inline constexpr char kShownReply[] = "shown\n";

// The single-instance test of one start, and the claim it holds when it wins.
class SingleInstance {
public:
    // The test for the program folder, with its lock file and socket in folder.
    explicit SingleInstance(const std::string& programFolder,
                            const QString& folder = instanceFolder());
    // Releases the claim.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The single-instance test. Returns true when this start is the only Vaultry
    // of its program folder: it then holds the lock until it is destroyed. Returns
    // false when another Vaultry runs: that one has been asked to come forward (when
    // it answers within the wait), and this start must end at once. A running
    // Vaultry that is still starting up or just ending is waited for up to
    // waitMs milliseconds. When no lock file can be opened at all, the test falls
    // back to asking the socket alone.
    [[nodiscard]] bool claim(int waitMs = 2000);

    // Opens the local server as a child of the main window, which thus carries the
    // identification. Each request makes the window come forward: back from
    // minimised, raised and activated. Only a start that won Claim calls this, so
    // a socket file still lying there is a crashed instance's and is removed
    // first. Returns the server, owned by the window, or nullptr when it can't
    // listen (the lock still keeps a second Vaultry from running).
    QLocalServer* serve(QWidget* window) const;

    // The socket's and the lock file's full paths.
    [[nodiscard]] QString serverPath() const { return m_serverPath; }
    [[nodiscard]] QString lockPath() const { return m_lockPath; }

private:
    QString m_serverPath;
    QString m_lockPath;
    int m_lockFd = -1; // open and locked while this start holds the claim
};

// Asks the Vaultry serving at serverPath to come forward. True when the request
// was delivered; the reply is waited for up to waitMs milliseconds but not
// required.
bool askToShow(const QString& serverPath, int waitMs = 1000);

// Makes the main window come forward at another start's request: back from
// minimised (to maximised when it was maximised before), shown, raised, activated.
void showAtRequest(QWidget* window);

} // namespace vaultry
