// Add and Update in the window when the volume fails under them: a folder whose
// blocks give EIO, a volume lazily unmounted mid-scan (the tests' own FUSE file
// system, as root). The window names the folder and the system's reason; Cancel
// leaves the catalog and its facts as they were, Save anyway writes what could be
// read and the facts say what is missing.
#include "core/catalog/CatalogFormat.h"
#include "core/catalog/VolumeFacts.h"
#include "core/scan/DriveList.h"
#include "gui/app/MainWindow.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/catalogs/CatalogDetailsDialog.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/LongWork.h"
#include "gui/common/StatusBar.h"
#include "gui/scan/ScanCommands.h"
#include "gui/scan/UpdateCatalogDialog.h"

#include "DialogDriver.h"
#include "MainWindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

using namespace vaultry;
using vaultry::test::BoxAnswerer;
using vaultry::test::MainWindowFixture;
using vaultry::test::whenModal;

namespace {

QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// With VAULTRY_TEST_SHOTS=FOLDER, the message box up now is saved there as
// NAME.png, to be looked at.
void shootBox(const QString& name) {
    const QString folder = qEnvironmentVariable("VAULTRY_TEST_SHOTS");
    if (QWidget* box = QApplication::activeModalWidget(); box && !folder.isEmpty())
        box->grab().save(folder + '/' + name + ".png");
}

bool isMountPoint(const std::string& path) {
    QFile table("/proc/self/mountinfo");
    return table.open(QIODevice::ReadOnly) &&
           table.readAll().contains(QByteArray(" ") + path.c_str() + " ");
}

// The FUSE file system mounted at a folder with the faults given, until it goes.
class FaultFs {
public:
    FaultFs(const std::string& mountPoint, const char* fault) : m_mountPoint(mountPoint) {
        m_pid = fork();
        if (m_pid == 0) {
            if (fault)
                execl(VAULTRY_FAULTFS, VAULTRY_FAULTFS, mountPoint.c_str(), fault,
                      static_cast<char*>(nullptr));
            else
                execl(VAULTRY_FAULTFS, VAULTRY_FAULTFS, mountPoint.c_str(),
                      static_cast<char*>(nullptr));
            _exit(127);
        }
        // The daemon mounts on its own time: its mount is the condition.
        for (int i = 0; i < 10000 && !isMountPoint(mountPoint); ++i)
            QThread::msleep(1);
    }
    ~FaultFs() {
        if (isMountPoint(m_mountPoint))
            ::umount2(m_mountPoint.c_str(), MNT_DETACH);
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    FaultFs(const FaultFs&) = delete;
    FaultFs& operator=(const FaultFs&) = delete;

private:
    std::string m_mountPoint;
    pid_t m_pid = -1;
};

const QByteArray kOldCatalog = "Docs\r\n\td000\r\n";
// Facts that name no volume, so that the Update asks no question about the disk.
const QByteArray kOldFacts = "note: drawer\n";

// The window with its dialogs over a catalog folder holding "Stick" and its
// facts; the drives are "first" and the mount point "stick" of the program folder.
struct Fixture : MainWindowFixture {
    Fixture() {
        writeFile("Catalogs/Stick.txt", kOldCatalog);
        writeFile("Catalogs/Stick.vol", kOldFacts);
        QVERIFY(QDir().mkpath(path("first")));
        QVERIFY(QDir().mkpath(path("stick")));
        newWindow(kWithDialogs | kActive);
        window().scanCommands()->setVolumeSource(
            std::make_shared<FolderVolumeSource>(std::vector<FolderVolume>{
                {path("first").toStdString(), "First"}, {mountPoint(), "STICK"}}));
        window().catalogList()->refill();
    }
    [[nodiscard]] std::string mountPoint() const { return path("stick").toStdString(); }

    // Update of Stick from the stick, through the dialog.
    void update() {
        UpdateCatalogDialog* d = window().updateDialog();
        whenModal(d, [d] {
            d->driveList()->setCurrentRow(1);
            d->okButton()->click();
        });
        window().commands().update->trigger();
        vaultry::test::waitUntilIdle();
    }
};

} // namespace

class ScanFaultsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (geteuid() != 0)
            QSKIP("mounting the FUSE file system needs root (CI runs this as root)");
        if (QByteArray(VAULTRY_FAULTFS).isEmpty())
            QSKIP("built without libfuse3 (scripts/install-deps installs libfuse3-dev)");
        if (access("/dev/fuse", R_OK | W_OK) != 0)
            QSKIP("no /dev/fuse");
    }
    void cleanup() {
        QVERIFY(!isBusy());
        QVERIFY(!QApplication::overrideCursor());
    }

    // A folder that gives EIO: the message names it and the reason; Cancel
    // writes nothing, Save anyway writes what could be read, and Catalog
    // details tells what is missing.
    void readErrorAsksBeforeSaving_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("Save anyway") << "Save anyway";
    }

    void readErrorAsksBeforeSaving() {
        QFETCH(QString, answer);
        Fixture f;
        MainWindow& w = f.window();
        FaultFs fs(f.mountPoint(), "readdir-eio");
        QVERIFY(isMountPoint(f.mountPoint()));
        const QString countBefore = w.statusPanels()->panelText(StatusPanel::Count);
        BoxAnswerer answerer;
        answerer.answer = answer;
        answerer.onBox = [] { shootBox("read-error"); };
        f.update();

        QCOMPARE(answerer.boxes.size(), size_t(1));
        QCOMPARE(answerer.boxes.front().title, QString("Vaultry"));
        QCOMPARE(answerer.boxes.front().icon, QMessageBox::Critical);
        QCOMPARE(answerer.texts().front(),
                 QString::fromStdString("Cannot read folder " + f.mountPoint() +
                                        "/Photos: Input/output error.\n\nNothing was written. "
                                        "Save anyway writes the catalog without what could not "
                                        "be read."));
        if (answer == "Cancel") {
            QCOMPARE(fileContent(f.catalogFile("Stick")), kOldCatalog);
            QCOMPARE(fileContent(f.path("Catalogs/Stick.vol")), kOldFacts);
            QCOMPARE(w.statusPanels()->panelText(StatusPanel::Count), countBefore);
            QCOMPARE(w.viewer()->tree().count(), 0);
            return;
        }
        // Docs 100, Photos the 49 before the bad block, Music 20 and Live, and
        // the four entries of the root.
        QCOMPARE(countCatalogLines(f.catalogFile("Stick").toStdString()), 174);
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::Count), QString("174 files and folders"));
        CatalogDetailsDialog details(&w);
        details.setCatalog("Stick");
        QCOMPARE(details.factText("missing"), QString("1: Photos: Input/output error"));
        QCOMPARE(details.factText("unreadable"), QString("none"));
        QCOMPARE(details.facts().note, std::string("drawer"));
        QVERIFY(!details.earlierScanLabel()->isVisibleTo(&details));
    }

    // umount -l while the scan reads the volume: the scan reads on where the
    // folders were opened, but the folder now lies on another file system, so
    // the window says the volume went; Cancel changes nothing.
    void lazyUnmountDuringUpdateChangesNothing() {
        Fixture f;
        MainWindow& w = f.window();
        FaultFs fs(f.mountPoint(), nullptr);
        QVERIFY(isMountPoint(f.mountPoint()));
        std::atomic<bool> unmounted{false};
        const std::string mount = f.mountPoint();
        w.scanCommands()->setFolderReadHook([&] {
            if (!unmounted.exchange(true))
                ::umount2(mount.c_str(), MNT_DETACH);
        });
        BoxAnswerer answerer;
        answerer.answer = "Cancel";
        answerer.onBox = [] { shootBox("volume-gone"); };
        f.update();
        w.scanCommands()->setFolderReadHook({});

        QVERIFY(unmounted.load());
        QCOMPARE(answerer.texts(),
                 QStringList{QString::fromStdString(
                     "Cannot read folder " + mount + ": No such device (the volume at " + mount +
                     " was unmounted or replaced during the scan).\n\nNothing was written. Save "
                     "anyway writes the catalog without what could not be read.")});
        QCOMPARE(fileContent(f.catalogFile("Stick")), kOldCatalog);
        QCOMPARE(fileContent(f.path("Catalogs/Stick.vol")), kOldFacts);
    }
};

QTEST_MAIN(ScanFaultsWindowTest)
#include "ScanFaultsWindowTest.moc"
