// The single-instance rule: the identification, the lock that makes the test and
// the claim one step, the window coming forward at another start's request, and
// the program itself started twice, after a crash and twice at the same moment.
#include "core/io/FileIo.h"
#include "core/io/LocalSocket.h"
#include "gui/app/ActivationToken.h"
#include "gui/app/MainWindow.h"
#include "gui/app/SingleInstance.h"

#include "MainWindowFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <thread>

using namespace vaultry;
using vaultry::test::MainWindowFixture;

namespace {

// Every file below the folder with its size, time and content: what a start
// could have touched.
QStringList snapshot(const QString& folder) {
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString line = info.filePath() + ' ' + QString::number(info.size()) + ' ' +
                       QString::number(info.lastModified().toMSecsSinceEpoch());
        if (info.isFile() && info.size() < 4096) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                line += ' ' + QString::fromLatin1(file.readAll().toHex());
        }
        lines << line;
    }
    lines.sort();
    return lines;
}

// Sends a request to the socket at folder/name and returns the reply, read until
// a line end or the end of the connection (at most 5 s); "no connection" when
// nobody listens.
QByteArray request(const QString& folder, const QString& name, const QByteArray& line) {
    const FileHandle socket(connectLocal(QFile::encodeName(folder).toStdString(),
                                         QFile::encodeName(name).toStdString()));
    if (!socket.isOpen())
        return "no connection";
    if (!writeAll(socket.get(), line.toStdString()))
        return "not sent";
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    while (!reply.endsWith('\n') && !clock.hasExpired(5000)) {
        char buffer[64];
        const ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            break; // closed
        if (n > 0)
            reply.append(buffer, n);
        else
            QTest::qWait(10); // the window answers from its event loop
    }
    return reply;
}

// Connections to the socket at path that its listener has not taken yet, as the
// kernel lists them (/proc/net/unix: an entry with the path and no inode of its
// own is one waiting to be accepted).
int pendingConnections(const QString& path) {
    QFile table("/proc/net/unix");
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    int pending = 0;
    const QByteArray wanted = QFile::encodeName(path);
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && fields[6] == "0" && fields[7] == wanted)
            ++pending;
    }
    return pending;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_runtime; // stands in for $XDG_RUNTIME_DIR
    std::unique_ptr<QTemporaryDir> m_program; // the program folder
    QString m_programFile;

    // A start of the program in the test's program folder, with the environment
    // given (default: the test's runtime folder as XDG_RUNTIME_DIR).
    std::unique_ptr<QProcess> launch(QProcessEnvironment env = {}) {
        auto process = std::make_unique<QProcess>();
        if (env.isEmpty()) {
            env = QProcessEnvironment::systemEnvironment();
            env.insert("XDG_RUNTIME_DIR", m_runtime->path());
        }
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(env);
        process->setProgram(m_programFile);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        if (!process->waitForStarted(10000))
            qWarning("the program did not start");
        return process;
    }

    QString name() const { return instanceName(m_program->path().toStdString() + "/"); }
    QString serverPath() const { return m_runtime->path() + "/" + name(); }

    // Waits until the program running with its socket in folder answers show
    // requests.
    bool waitUntilServing(QString folder = {}) {
        if (folder.isEmpty())
            folder = m_runtime->path();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            if (request(folder, name(), kShowRequest) == kShownReply)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // Starts a second copy while one runs: it ends by itself with code 0 (the
    // wait only guards against a hang) and touches nothing in the program folder.
    void secondStartEnds(const QProcessEnvironment& env = {}) {
        const QStringList before = snapshot(m_program->path());
        auto second = launch(env);
        QVERIFY(second->waitForFinished(15000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(snapshot(m_program->path()), before);
    }

private slots:
    void init() {
        m_runtime = std::make_unique<QTemporaryDir>();
        m_program = std::make_unique<QTemporaryDir>();
        QVERIFY(m_runtime->isValid() && m_program->isValid());
        m_programFile = m_program->path() + "/vaultry";
    }

    void cleanup() {
        m_program.reset();
        m_runtime.reset();
    }

    void identification() {
        const QString uid = QString::number(::getuid());
        const QString a = instanceName("/opt/vaultry/");
        // The prefix other programs look for never changes.
        QCOMPARE(QString(kInstanceNamePrefix), QString("vaultry-instance-"));
        QVERIFY(a.startsWith(kInstanceNamePrefix + uid + "_"));
        QCOMPARE(a.size(), QString(kInstanceNamePrefix + uid + "_").size() + 16);
        QCOMPARE(instanceName("/opt/vaultry/"), a);
        QVERIFY(instanceName("/home/u/vaultry/") != a);

        const SingleInstance instance("/opt/vaultry/", m_runtime->path());
        QCOMPARE(instance.serverPath(), m_runtime->path() + "/" + a);
        QCOMPARE(instance.lockPath(), m_runtime->path() + "/" + a + ".lock");
    }

    // $XDG_RUNTIME_DIR when it is an absolute path of the user's own folder, else
    // a private folder of the user's in the temp folder.
    void instanceFolder_data() {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<bool>("used");
        QTest::newRow("set") << "" << true;
        QTest::newRow("relative") << "run/user" << false;
        QTest::newRow("missing") << "/nonexistent/run" << false;
    }

    void instanceFolder() {
        QFETCH(QString, runtime);
        QFETCH(bool, used);
        if (runtime.isEmpty())
            runtime = m_runtime->path();
        QTemporaryDir temp;
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedTemp = qgetenv("TMPDIR");
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        QString problem;
        const QString folder = vaultry::instanceFolder(&problem);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTemp);
        const QString fallback = temp.path() + "/vaultry-" + QString::number(::geteuid());
        QCOMPARE(folder, used ? runtime : fallback);
        QCOMPARE(problem, QString());
        if (!used)
            QCOMPARE(QFileInfo(fallback).permissions() & 0x0777, QFile::Permissions(0x0700));
    }

    // The lock: one claim per program folder; it ends with its holder, who leaves
    // neither its lock file nor its socket behind.
    void claimIsExclusive() {
        const std::string folder = "/opt/vaultry/";
        auto first = std::make_unique<SingleInstance>(folder, m_runtime->path());
        QCOMPARE(first->claim(0), SingleInstance::Claim::Won);
        QVERIFY(QFile::exists(first->serverPath()));
        SingleInstance second(folder, m_runtime->path());
        // Held, and the holder does not answer within the wait (it serves no
        // window): this start fails and says so.
        QCOMPARE(second.claim(300), SingleInstance::Claim::Failed);
        QVERIFY(!second.failure().isEmpty());
        SingleInstance other(std::string("/srv/vaultry/"), m_runtime->path());
        QCOMPARE(other.claim(0), SingleInstance::Claim::Won); // another folder, another program
        const QString otherLock = other.lockPath();
        first.reset();
        QCOMPARE(
            QDir(m_runtime->path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
            (QStringList{QFileInfo(other.serverPath()).fileName(),
                         QFileInfo(otherLock).fileName()}));
        SingleInstance third(folder, m_runtime->path());
        QCOMPARE(third.claim(0), SingleInstance::Claim::Won);
    }

    // A request from another start brings the window back from minimised, to
    // the state it had, and is answered; it writes no settings.
    void requestBringsWindowForward_data() {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }

    void requestBringsWindowForward() {
        QFETCH(bool, maximized);
        MainWindowFixture f;
        if (maximized)
            f.writeFile("Settings.ini", "[SETTINGS]\nWindow state=1\n");
        MainWindow& w = f.newWindow();
        SingleInstance instance(f.programDir().toStdString() + "/", m_runtime->path());
        QCOMPARE(instance.claim(0), SingleInstance::Claim::Won);
        InstanceServer* server = instance.serve(&w);
        QVERIFY(server);
        QCOMPARE(server->parent(), &w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.isMaximized(), maximized);
        const QStringList before = snapshot(f.programDir());
        w.showMinimized();
        QTRY_VERIFY(w.isMinimized());

        const QString name = instanceName(f.programDir().toStdString() + "/");
        QCOMPARE(request(m_runtime->path(), name, kShowRequest), QByteArray(kShownReply));
        QTRY_VERIFY(!w.isMinimized());
        QVERIFY(w.isVisible());
        QCOMPARE(w.isMaximized(), maximized);
        QCOMPARE(snapshot(f.programDir()), before);

        // Anything else is no request: the connection is closed unanswered and
        // the window stays as it is.
        w.showMinimized();
        QTRY_VERIFY(w.isMinimized());
        QCOMPARE(request(m_runtime->path(), name, "raise\n"), QByteArray());
        QVERIFY(w.isMinimized());
    }

    // A request may carry the activation token of the new start ("show TOKEN"):
    // it is answered as a plain one; a token that is no opaque word (a blank, a
    // control character, too long) makes it no request.
    void requestWithToken() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow();
        SingleInstance instance(f.programDir().toStdString() + "/", m_runtime->path());
        QCOMPARE(instance.claim(0), SingleInstance::Claim::Won);
        QVERIFY(instance.serve(&w));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString name = instanceName(f.programDir().toStdString() + "/");
        const struct {
            QByteArray line;
            bool answered;
        } cases[] = {
            {"show 6d3f0a9c_TIME123\n", true},
            {"show " + QByteArray(400, 'x') + "\n", true},
            {"show " + QByteArray(401, 'x') + "\n", false},
            {"show \n", false},
            {"show a b\n", false},
            {"show a\tb\n", false},
        };
        for (const auto& c : cases)
            QCOMPARE(request(m_runtime->path(), name, c.line) == kShownReply, c.answered);
        QCOMPARE(showRequest("tok"), QByteArray("show tok\n"));
        QCOMPARE(showRequest(""), QByteArray(kShowRequest));
        QCOMPARE(showRequest("a b"), QByteArray(kShowRequest));
    }

    // A second start hands over its token; a running Vaultry of an older version,
    // which closes on any request but "show\n", is asked once more without it.
    void tokenGoesToTheRunningVaultry() {
        const std::string folder = m_program->path().toStdString() + "/";
        const QString name = instanceName(folder);
        const std::string runtime = QFile::encodeName(m_runtime->path()).toStdString();
        // The running Vaultry, played by the test: the lock held, the socket served
        // on a thread of its own.
        const FileHandle lock(::open((runtime + "/" + name.toStdString() + ".lock").c_str(),
                                     O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        QVERIFY(lock.isOpen() && ::flock(lock.get(), LOCK_EX) == 0);
        QVERIFY(writeAll(lock.get(), std::to_string(::getpid()) + "\n"));
        const FileHandle listening(listenLocal(runtime, name.toStdString()));
        QVERIFY(listening.isOpen());
        for (const bool older : {false, true}) {
            QStringList seen;
            std::thread server([&] {
                for (int served = 0; served < (older ? 2 : 1);) {
                    pollfd p{listening.get(), POLLIN, 0};
                    if (::poll(&p, 1, 10000) <= 0)
                        return;
                    const FileHandle connection(::accept(listening.get(), nullptr, nullptr));
                    char buffer[600];
                    const ssize_t n = ::read(connection.get(), buffer, sizeof buffer);
                    const QByteArray line(buffer, int(std::max<ssize_t>(n, 0)));
                    seen << QString::fromLatin1(line);
                    ++served;
                    if (line == kShowRequest || !older)
                        (void)writeAll(connection.get(), kShownReply);
                }
            });
            SingleInstance second(folder, m_runtime->path());
            int asked = 0;
            second.setTokenSource([&asked] {
                ++asked;
                return QByteArray("tok-42");
            });
            QCOMPARE(second.claim(10000), SingleInstance::Claim::Reached);
            server.join();
            QCOMPARE(asked, 1);
            if (older)
                QCOMPARE(seen, (QStringList{"show tok-42\n", "show\n"}));
            else
                QCOMPARE(seen, QStringList{"show tok-42\n"});
        }
    }

    // The launcher's token is this start's, once: taken out of the environment.
    // One that is no token is dropped. (No compositor is asked here.)
    void launcherTokenIsTakenOnce() {
        const QByteArray display = qgetenv("WAYLAND_DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_ACTIVATION_TOKEN", "launcher-token");
        QCOMPARE(takeActivationToken(), QByteArray("launcher-token"));
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        QCOMPARE(takeActivationToken(), QByteArray());
        qputenv("XDG_ACTIVATION_TOKEN", "two words");
        QCOMPARE(takeActivationToken(), QByteArray());
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        if (!display.isEmpty())
            qputenv("WAYLAND_DISPLAY", display);
    }

    // The program itself: a second start ends at once with code 0, touching
    // nothing, while the first answers; a crashed first start's socket and lock
    // file do not keep the next start from running; of two starts at the same
    // moment exactly one runs.
    void secondStart() {
        QVERIFY(QFile::copy(VAULTRY_PROGRAM, m_programFile));
        QFile settings(m_program->path() + "/Settings.ini");
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[SETTINGS]\r\nLeft panel=180\r\n; kept as it is\r\n");
        settings.close();

        auto first = launch();
        QVERIFY(waitUntilServing());
        secondStartEnds();
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(request(m_runtime->path(), name(), kShowRequest), QByteArray(kShownReply));

        // A crash leaves the socket file behind; the kernel has dropped the lock.
        first->kill();
        QVERIFY(first->waitForFinished(10000));
        QVERIFY(QFile::exists(serverPath()));
        auto next = launch();
        QVERIFY(waitUntilServing());
        QCOMPARE(next->state(), QProcess::Running);
        secondStartEnds();
        next->kill();
        QVERIFY(next->waitForFinished(10000));
    }

    // A runtime folder whose path leaves no room in a socket's address (107
    // bytes): the first start listens all the same, and a second start reaches it.
    void longRuntimeFolder() {
        QVERIFY(QFile::copy(VAULTRY_PROGRAM, m_programFile));
        const QString deep = m_runtime->path() + "/" + QString(50, 'r') + "/" + QString(50, 'u');
        QVERIFY(QDir().mkpath(deep));
        QVERIFY((deep + "/" + name()).toLocal8Bit().size() > 107);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", deep);
        auto first = launch(env);
        QVERIFY(waitUntilServing(deep));
        QVERIFY(QFileInfo(deep + "/" + name()).exists());
        secondStartEnds(env);
        QCOMPARE(first->state(), QProcess::Running);
        first->kill();
        QVERIFY(first->waitForFinished(10000));
    }

    // The first answers no request (here: stopped): a second start that has
    // reached it waits for its answer while it is alive, and ends with code 0
    // once it has answered.
    void secondStartWaitsForBusyFirst() {
        QVERIFY(QFile::copy(VAULTRY_PROGRAM, m_programFile));
        auto first = launch();
        QVERIFY(waitUntilServing());
        const pid_t pid = pid_t(first->processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        auto second = launch();
        // Reached: its connection waits in the stopped first's queue.
        QTRY_VERIFY_WITH_TIMEOUT(pendingConnections(serverPath()) > 0, 20000);
        const bool endedEarly = second->state() != QProcess::Running;
        ::kill(pid, SIGCONT);
        QVERIFY2(!endedEarly, "the second start gave up while the first was alive");
        QVERIFY(second->waitForFinished(15000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        first->kill();
        QVERIFY(first->waitForFinished(10000));
    }

    // Without XDG_RUNTIME_DIR, another user who made the name in the temp folder
    // first keeps no start from running: the lock and socket go to the user's
    // cache folder, where a second start finds them.
    void anotherUsersFolderStopsNoStart() {
        if (::geteuid() != 0)
            QSKIP("making a folder of another user needs root (.ci/run runs as root)");
        QVERIFY(QFile::copy(VAULTRY_PROGRAM, m_programFile));
        QTemporaryDir temp, home;
        const QString taken = temp.path() + "/vaultry-0";
        QVERIFY(QDir().mkdir(taken));
        QVERIFY(::chown(QFile::encodeName(taken).constData(), 65534, 65534) == 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", temp.path());
        env.insert("XDG_CACHE_HOME", home.path() + "/cache");

        auto first = launch(env);
        const QDir cache(home.path() + "/cache");
        QTRY_VERIFY_WITH_TIMEOUT(cache.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1,
                                 20000);
        const QStringList inCache = cache.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        const QString runtime = home.path() + "/cache/" + inCache.first();
        QVERIFY(waitUntilServing(runtime));
        QVERIFY(QDir(taken).isEmpty());
        secondStartEnds(env);
        first->kill();
        QVERIFY(first->waitForFinished(10000));
    }

    // A start that can neither run nor reach a running Vaultry says why (on its
    // standard error and in an error box) and ends with status 1, touching
    // nothing: here no private folder for the lock can be had.
    void startThatCannotRunSaysWhy() {
        QVERIFY(QFile::copy(VAULTRY_PROGRAM, m_programFile));
        QTemporaryDir temp, cache;
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        for (const QString& path :
             {temp.path() + "/vaultry-" + QString::number(::geteuid()),
              cache.path() + "/vaultry-runtime-" + QString::fromLocal8Bit(host)}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", temp.path());
        env.insert("XDG_CACHE_HOME", cache.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        const QStringList before = snapshot(m_program->path());
        QProcess start;
        start.setProcessEnvironment(env);
        start.setProgram(m_programFile);
        start.start();
        QVERIFY(start.waitForStarted(10000));
        // Qt may say other things first; the start's own line ends what is waited for.
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += start.readAllStandardError()).contains("no private folder for its lock file"),
            20000);
        QVERIFY2(said.contains("is not a folder"), said.constData());
        // The error box waits for the user; it is what this start shows.
        QCOMPARE(start.state(), QProcess::Running);
        start.kill();
        QVERIFY(start.waitForFinished(10000));
        QCOMPARE(snapshot(m_program->path()), before);
    }

    void simultaneousStarts() {
        QVERIFY(QFile::copy(VAULTRY_PROGRAM, m_programFile));
        for (int round = 0; round < 3; ++round) {
            auto a = launch();
            auto b = launch();
            QElapsedTimer clock;
            clock.start();
            while (a->state() == QProcess::Running && b->state() == QProcess::Running &&
                   clock.elapsed() < 15000)
                QTest::qWait(20);
            QProcess* ended = a->state() == QProcess::Running ? b.get() : a.get();
            QProcess* running = ended == a.get() ? b.get() : a.get();
            QCOMPARE(ended->state(), QProcess::NotRunning);
            QCOMPARE(ended->exitStatus(), QProcess::NormalExit);
            QCOMPARE(ended->exitCode(), 0);
            QVERIFY(waitUntilServing());
            QCOMPARE(running->state(), QProcess::Running);
            running->kill();
            QVERIFY(running->waitForFinished(10000));
        }
    }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
