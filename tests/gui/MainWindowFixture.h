// The main window of every window test, in a program folder of its own: a
// temporary folder that stands beside the program as the folder of its
// executable does (Settings.ini, Catalogs/, Functions.rtf), so that no test reads
// what another left behind or writes into the build folder.
#pragma once

#include "core/settings/ProgramFolders.h"
#include "gui/app/MainWindow.h"
#include "gui/common/LongWork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace vaultry::test {

// Waits until no long work keeps the window busy: the load, search, jump or scan
// a test started has ended, its done handler included.
inline void waitUntilIdle() {
    QTRY_VERIFY_WITH_TIMEOUT(!isBusy(), 60000);
}

// Waits until the runner has sampled Esc at least once more: a key pressed
// before the call has then been seen by the running step.
inline void waitForTicks(int ticks = 2) {
    const uint64_t from = tickCount();
    QTRY_VERIFY_WITH_TIMEOUT(tickCount() >= from + uint64_t(ticks), 10000);
}

// Holds long work at one of its steps until the test lets it go, or until the
// work is asked to stop: the work's thread calls at() after each step (a node
// read, a line searched); at the step holdAt it waits. The test sees that the
// work has got there with reached().
class WorkGate {
public:
    explicit WorkGate(int64_t holdAt) : m_holdAt(holdAt) {}

    // On the work's thread.
    void at(int64_t step, const StepControl& control) {
        if (step != m_holdAt)
            return;
        m_reached = true;
        while (!m_released && !control.stopRequested())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The same for work that sees no StepControl (a reading thread of the count
    // pass): waits until released.
    void at(int64_t step) {
        if (step != m_holdAt)
            return;
        m_reached = true;
        while (!m_released)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    [[nodiscard]] bool reached() const { return m_reached; }
    void release() { m_released = true; }

private:
    const int64_t m_holdAt;
    std::atomic<bool> m_reached{false};
    std::atomic<bool> m_released{false};
};

// A temporary program folder, with Catalogs/ in it, that the windows of the
// test read and write; then the windows, one at a time. Write what the first
// start must find (Settings.ini, catalogs) before newWindow.
class MainWindowFixture {
public:
    // What newWindow does with a window after constructing it, in this order.
    enum Setup : unsigned {
        kConstructed = 0,           // as constructed: no dialogs, not shown
        kWithDialogs = 1u << 0,     // createDialogs, as main runs it after construction
        kShown = 1u << 1,           // shown and exposed: the first show has run
        kActive = kShown | 1u << 2, // shown and the active window
    };

    MainWindowFixture() : m_savedDataHome(qgetenv("XDG_DATA_HOME")) {
        QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
        // The desktop's trash ($XDG_DATA_HOME/Trash), which Update and Delete
        // fill, is a temporary folder too: no test fills the user's own.
        QVERIFY2(m_dataHome.isValid(), qPrintable(m_dataHome.errorString()));
        qputenv("XDG_DATA_HOME", m_dataHome.path().toLocal8Bit());
        QVERIFY(QDir().mkpath(path("Catalogs")));
        // The window reads Settings.ini as it is constructed: the folder is
        // named before any window exists.
        setProgramFile(path("vaultry").toStdString());
    }

    ~MainWindowFixture() {
        m_window.reset();
        setProgramFile({});
        if (m_savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_savedDataHome);
        verifyNothingBesideTheTestProgram();
        // By bytes: the folder's own removal goes by QString names and leaves
        // behind a name that is not UTF-8 (tests make such names on purpose).
        for (const QTemporaryDir* dir : {&m_dir, &m_dataHome}) {
            std::error_code ignored;
            std::filesystem::remove_all(dir->path().toLocal8Bit().toStdString(), ignored);
        }
    }

    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;

    // Makes a main window in the folder, as a new start of the program does,
    // and takes it as far as setup says. An earlier window of the fixture is
    // deleted first (closing it is the test's business). The fixture owns the
    // window.
    MainWindow& newWindow(unsigned setup = kConstructed) {
        m_window.reset();
        // A new start knows nothing of an earlier window of this process: the
        // program folders start empty, as they do at a real start.
        clearProgramFolders();
        m_window = std::make_unique<MainWindow>();
        prepare(setup);
        return *m_window;
    }

    // The window newWindow made last.
    [[nodiscard]] MainWindow& window() const { return *m_window; }

    // The program folder, without a trailing '/'.
    [[nodiscard]] QString programDir() const { return m_dir.path(); }
    // A path inside the program folder.
    [[nodiscard]] QString path(const QString& relative) const {
        return m_dir.path() + '/' + relative;
    }
    // The folder the windows' trash is in ($XDG_DATA_HOME/Trash while the
    // fixture lives).
    [[nodiscard]] QString trashFolder() const { return m_dataHome.path() + "/Trash"; }
    // The file of the named catalog in Catalogs/.
    [[nodiscard]] QString catalogFile(const QString& name) const {
        return path("Catalogs/" + name + ".txt");
    }

    // Writes a file of the program folder (Settings.ini, Functions.rtf, a catalog
    // as "Catalogs/<name>.txt", ...) with exactly these bytes.
    void writeFile(const QString& relative, const QByteArray& bytes = {}) const {
        QFile file(path(relative));
        QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate),
                 qPrintable(file.fileName()));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    // Fails the running test when the folder of the test program holds what a
    // window keeps beside its program: a window wrote into the build folder, or
    // an earlier run left it there.
    static void verifyNothingBesideTheTestProgram() {
        const QDir folder(QCoreApplication::applicationDirPath());
        for (const char* name : {"Settings.ini", "Catalogs", "Functions.rtf"}) {
            QVERIFY2(!folder.exists(name),
                     qPrintable(QStringLiteral("%1 lies beside the test program; no window may "
                                               "run in the build folder")
                                    .arg(folder.filePath(name))));
        }
    }

private:
    void prepare(unsigned setup) {
        MainWindow& w = *m_window;
        if (setup & kWithDialogs)
            w.createDialogs();
        if (setup & kShown) {
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
        }
        if ((setup & kActive) == kActive) {
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            // The window system reports the activation before the widgets learn of it.
            QTRY_VERIFY(w.isActiveWindow());
        }
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_dataHome;
    QByteArray m_savedDataHome; // null when XDG_DATA_HOME was not set
    std::unique_ptr<MainWindow> m_window;
};

} // namespace vaultry::test
