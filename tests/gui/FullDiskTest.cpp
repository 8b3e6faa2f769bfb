// Add, Update, Rename and the settings save when the disk is full (a small tmpfs,
// filled to the last page) or a file size limit stops the write (RLIMIT_FSIZE,
// with SIGXFSZ ignored as the program ignores it): a step that fails says so, no
// catalog and no Settings.ini is lost or cut short, and no temporary file stays.
#include "core/scan/DriveList.h"
#include "gui/app/MainWindow.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/catalogs/RenameCatalogDialog.h"
#include "gui/scan/AddCatalogDialog.h"
#include "gui/scan/ScanCommands.h"
#include "gui/scan/UpdateCatalogDialog.h"

#include "DialogDriver.h"
#include "MainWindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace vaultry;
using vaultry::test::BoxAnswerer;
using vaultry::test::MainWindowFixture;
using vaultry::test::whenModal;

namespace {

const QByteArray kAlpha = "one\r\n\ttwo\r\n";
const QByteArray kZulu = "z\r\n";
const QByteArray kSettings = "[SETTINGS]\nLeft panel=170\nWidth=700\nHeight=500\n";

QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList listTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// A tmpfs of 512 KiB mounted on a folder of its own for the test's life; the
// program folders made while it lives lie on it (TMPDIR points there).
class SmallFileSystem {
public:
    SmallFileSystem() {
        m_mounted = m_folder.isValid() &&
                    ::mount("vaultry-test", m_folder.path().toLocal8Bit().constData(), "tmpfs",
                            MS_NOSUID | MS_NODEV, "size=512k,mode=0755") == 0;
        if (m_mounted) {
            m_oldTmp = qgetenv("TMPDIR");
            qputenv("TMPDIR", m_folder.path().toLocal8Bit());
        }
    }
    ~SmallFileSystem() {
        if (!m_mounted)
            return;
        qputenv("TMPDIR", m_oldTmp);
        ::umount2(m_folder.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    [[nodiscard]] bool mounted() const { return m_mounted; }

    // Writes a file until the file system has no room left.
    void fill() const {
        const QByteArray path = (m_folder.path() + "/filler").toLocal8Bit();
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        QVERIFY(full);
    }

private:
    QTemporaryDir m_folder; // outlives the mount: it is removed once unmounted
    bool m_mounted = false;
    QByteArray m_oldTmp;
};

// While it lives, no file may grow past 16 bytes.
class FileSizeLimit {
public:
    FileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit small = m_saved;
        small.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
};

// A program folder with the catalogs Alpha and Zulu, a Settings.ini and a drive
// "Disk One" to scan; the window shown and active, Alpha focused.
struct Fixture : MainWindowFixture {
    Fixture() {
        writeFile("Catalogs/Alpha.txt", kAlpha);
        writeFile("Catalogs/Zulu.txt", kZulu);
        writeFile("Settings.ini", kSettings);
        QVERIFY(QDir().mkpath(path("drive/A")));
        writeFile("drive/A/x.dat");
        writeFile("drive/b.txt");
        newWindow(kWithDialogs | kActive);
        window().scanCommands()->setVolumeSource(std::make_shared<FolderVolumeSource>(
            std::vector<FolderVolume>{{path("drive").toStdString(), "Disk One"}}));
    }

    // Every entry of the folder (hidden ones too), by name.
    [[nodiscard]] QStringList entries(const QString& relative) const {
        return QDir(path(relative))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
};

} // namespace

class FullDiskTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        std::signal(SIGXFSZ, SIG_IGN);
        // The small file systems are mounted in a mount namespace of this process
        // alone: a test that is killed leaves no mount behind.
        m_canMount = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                     ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }

    void commandOnAFullDisk_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("command");
        for (const char* fault : {"full file system", "file size limit"}) {
            for (const char* command : {"Add", "Update", "Rename", "settings save"})
                QTest::addRow("%s, %s", command, fault) << fault << command;
        }
    }

    void commandOnAFullDisk() {
        QFETCH(QString, fault);
        QFETCH(QString, command);
        const bool fullDisk = fault == "full file system";
        std::unique_ptr<SmallFileSystem> disk;
        if (fullDisk) {
            if (!m_canMount)
                QSKIP("mounting a small file system needs root and a mount namespace of its own "
                      "(CI runs the suite as root first)");
            disk = std::make_unique<SmallFileSystem>();
            QVERIFY(disk->mounted());
        }
        Fixture f;
        MainWindow& w = f.window();
        QCOMPARE(w.catalogList()->focusedCatalog(), std::string("Alpha"));
        if (fullDisk)
            disk->fill();
        BoxAnswerer answerer;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (!fullDisk)
                limit = std::make_unique<FileSizeLimit>();
            if (command == "Add") {
                AddCatalogDialog* d = w.addDialog();
                whenModal(d, [d] {
                    d->driveList()->setCurrentRow(0);
                    d->nameEdit()->setText("Disk One");
                    d->okButton()->click();
                });
                w.commands().add->trigger();
                vaultry::test::waitUntilIdle();
            } else if (command == "Update") {
                UpdateCatalogDialog* d = w.updateDialog();
                whenModal(d, [d] {
                    d->driveList()->setCurrentRow(0);
                    d->okButton()->click();
                });
                w.commands().update->trigger();
                vaultry::test::waitUntilIdle();
            } else if (command == "Rename") {
                RenameCatalogDialog* d = w.renameDialog();
                whenModal(d, [d] {
                    d->nameEdit()->setText("Alpha renamed");
                    d->okButton()->click();
                });
                w.commands().rename->trigger();
            } else {
                QVERIFY(w.close());
            }
        }

        // A rename moves no data, so it goes through; every write fails and says so.
        QStringList boxes;
        if (command == "Add" || command == "Update")
            boxes << "Operation aborted, no catalog added.";
        else if (command == "settings save")
            boxes << "Unable to write to " + f.path("Settings.ini") + ".";
        QCOMPARE(answerer.texts(), boxes);

        const QString alpha = command == "Rename" ? "Alpha renamed" : "Alpha";
        QCOMPARE(f.entries("Catalogs"), (QStringList{alpha + ".txt", "Zulu.txt"}));
        QCOMPARE(fileContent(f.catalogFile(alpha)), kAlpha);
        QCOMPARE(fileContent(f.catalogFile("Zulu")), kZulu);
        QCOMPARE(fileContent(f.path("Settings.ini")), kSettings);
        QCOMPARE(f.entries(""), (QStringList{"Catalogs", "Settings.ini", "drive"}));
        if (command != "settings save")
            QCOMPARE(listTexts(w.catalogList()), (QStringList{alpha, "Zulu"}));
    }

private:
    bool m_canMount = false;
};

QTEST_MAIN(FullDiskTest)
#include "FullDiskTest.moc"
