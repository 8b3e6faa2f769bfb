// The single-instance rule: the identification, the lock that makes the test and
// the claim one step, the window coming forward at another start's request, and
// the program itself started twice, after a crash and twice at the same moment.
#include "gui/MainWindow.h"
#include "gui/SingleInstance.h"

#include "MainWindowFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <memory>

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

// Sends a show request the way a second start does and returns the reply.
QByteArray requestShow(const QString& serverPath) {
    QLocalSocket socket;
    socket.connectToServer(serverPath);
    if (!socket.waitForConnected(2000))
        return "no connection";
    socket.write(kShowRequest);
    socket.waitForBytesWritten(2000);
    QByteArray reply;
    while (!reply.endsWith('\n') && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    return reply;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_runtime; // stands in for $XDG_RUNTIME_DIR
    std::unique_ptr<QTemporaryDir> m_program; // the program folder
    QString m_programFile;

    // A start of the program in the test's program folder.
    std::unique_ptr<QProcess> launch() {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", m_runtime->path());
        process->setProcessEnvironment(env);
        process->setProgram(m_programFile);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        if (!process->waitForStarted(10000))
            qWarning("the program did not start");
        return process;
    }

    QString serverPath() const {
        return SingleInstance(m_program->path().toStdString() + "/", m_runtime->path())
            .serverPath();
    }

    // Waits until the running program answers show requests.
    bool waitUntilServing() {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            if (requestShow(serverPath()) == kShownReply)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // Starts a second copy while one runs: it ends by itself with code 0 (the
    // wait only guards against a hang) and touches nothing in the program folder.
    void secondStartEnds() {
        const QStringList before = snapshot(m_program->path());
        auto second = launch();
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
        QCOMPARE(QString(kInstanceNamePrefix), QString("TApp_Vaultry___"));
        QVERIFY(a.startsWith(kInstanceNamePrefix + uid + "_"));
        QCOMPARE(a.size(), QString(kInstanceNamePrefix + uid + "_").size() + 16);
        QCOMPARE(instanceName("/opt/vaultry/"), a);
        QVERIFY(instanceName("/home/u/vaultry/") != a);

        const SingleInstance instance("/opt/vaultry/", m_runtime->path());
        QCOMPARE(instance.serverPath(), m_runtime->path() + "/" + a);
        QCOMPARE(instance.lockPath(), m_runtime->path() + "/" + a + ".lock");
    }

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
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        const QString folder = vaultry::instanceFolder();
        qputenv("XDG_RUNTIME_DIR", saved);
        QCOMPARE(folder, used ? runtime : QDir::cleanPath(QDir::tempPath()));
    }

    // The lock: one claim per program folder; it ends with its holder.
    void claimIsExclusive() {
        const std::string folder = "/opt/vaultry/";
        auto first = std::make_unique<SingleInstance>(folder, m_runtime->path());
        QVERIFY(first->claim(0));
        SingleInstance second(folder, m_runtime->path());
        QVERIFY(!second.claim(100)); // held, and nobody answers: this start ends
        SingleInstance other(std::string("/srv/vaultry/"), m_runtime->path());
        QVERIFY(other.claim(0)); // another program folder is another program
        first.reset();
        SingleInstance third(folder, m_runtime->path());
        QVERIFY(third.claim(0));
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
        QVERIFY(instance.claim(0));
        QLocalServer* server = instance.serve(&w);
        QVERIFY(server);
        QCOMPARE(server->parent(), &w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.isMaximized(), maximized);
        const QStringList before = snapshot(f.programDir());
        w.showMinimized();
        QTRY_VERIFY(w.isMinimized());

        QLocalSocket socket;
        socket.connectToServer(instance.serverPath());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(kShowRequest);
        QTRY_VERIFY(!w.isMinimized());
        QVERIFY(w.isVisible());
        QCOMPARE(w.isMaximized(), maximized);
        QByteArray reply;
        QTRY_VERIFY((reply += socket.readAll()).endsWith('\n'));
        QCOMPARE(reply, QByteArray(kShownReply));
        QCOMPARE(snapshot(f.programDir()), before);

        // Anything else is no request: the window stays as it is.
        w.showMinimized();
        QTRY_VERIFY(w.isMinimized());
        QLocalSocket stranger;
        stranger.connectToServer(instance.serverPath());
        QVERIFY(stranger.waitForConnected(2000));
        stranger.write("raise\n");
        QTRY_COMPARE(stranger.state(), QLocalSocket::UnconnectedState);
        QVERIFY(w.isMinimized());
    }

    // The program itself: a second start ends at once with code 0, touching
    // nothing, while the first answers; a crashed first start's socket does not
    // keep the next start from running; of two starts at the same moment exactly
    // one runs.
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
        QCOMPARE(requestShow(serverPath()), QByteArray(kShownReply));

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
