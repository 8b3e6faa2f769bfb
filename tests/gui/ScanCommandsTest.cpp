// The Add and Update commands from the main window: a folder listed as a drive
// becomes a catalog, with every end the commands can take (done, dialog not
// accepted, nothing counted, Esc in either pass, write failed), and the busy
// guard that holds other commands off meanwhile.
#include "gui/scan/ScanCommands.h"
#include "core/catalog/CatalogTree.h"
#include "core/scan/DriveList.h"
#include "core/scan/ScanPasses.h"
#include "core/settings/ProgramFolders.h"
#include "core/text/Collator.h"
#include "gui/app/MainWindow.h"
#include "gui/browse/CatalogTreeModel.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/common/ByteListWidget.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/DisplayText.h"
#include "gui/common/LongWork.h"
#include "gui/common/StatusBar.h"
#include "gui/scan/AddCatalogDialog.h"
#include "gui/scan/UpdateCatalogDialog.h"

#include "DialogDriver.h"
#include "MainWindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vaultry;
using vaultry::test::BoxAnswerer;
using vaultry::test::MainWindowFixture;
using vaultry::test::waitForTicks;
using vaultry::test::waitUntilIdle;
using vaultry::test::whenModal;
using vaultry::test::WorkGate;

namespace {

// What a scan of the fixture drive writes: folders first, then files, each
// group by name; dot entries left out.
const QByteArray kDriveCatalog = "A\r\n\tx.dat\r\nC\r\na.doc\r\nb.txt\r\n";
const QStringList kDriveNodes{"A", "x.dat", "C", "a.doc", "b.txt"};

void sendEsc(QWidget* target, QEvent::Type type) {
    QKeyEvent event(type, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

QStringList texts(const QListWidget* list, bool selectedOnly = false) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (!selectedOnly || list->item(i)->isSelected())
            texts << list->item(i)->text();
    }
    return texts;
}

QStringList treeTexts(const CatalogTree& tree) {
    QStringList texts;
    for (NodeId n = tree.firstNode(); n != kNoNode; n = tree.next(n))
        texts << displayText(tree.text(n));
    return texts;
}

QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The main window with its dialogs, shown and active; two drives: the bare first
// one ("first") and "drive" labelled "Disk One", folders of the program folder,
// whose catalog folder already holds "Alpha" (2 lines) and "Zulu" (1 line). The
// window shows the loaded catalog Alpha: tree, panels, progress and the catalog
// on view as a load leaves them, then the node-path panel and the progress set apart.
struct Fixture : MainWindowFixture {
    Fixture() {
        newWindow(kWithDialogs | kActive);
        writeFile("Catalogs/Alpha.txt", "one\r\n\ttwo\r\n");
        writeFile("Catalogs/Zulu.txt", "z\r\n");
        makeFolder("first");
        writeFile("first/only.txt");
        makeFolder("drive/A");
        writeFile("drive/A/x.dat");
        makeFolder("drive/C");
        writeFile("drive/b.txt");
        writeFile("drive/a.doc");
        makeFolder("drive/.git");
        writeFile("drive/.git/config");
        writeFile("drive/.hidden");
        setDrives({{corePath("first"), "First"}, {corePath("drive"), "Disk One"}});

        MainWindow& w = window();
        w.catalogList()->refill();
        runGuarded([&w] { w.viewer()->openCatalog("Alpha"); });
        waitUntilIdle();
        StatusBar* status = w.statusPanels();
        status->setPanelText(StatusPanel::NodePath, "../one/two");
        status->setProgressMaximum(10);
        status->setProgressPosition(5);
        status->showProgressNow();
    }

    // The drives the Add and Update dialogs list.
    void setDrives(std::vector<FolderVolume> drives) {
        window().scanCommands()->setVolumeSource(
            std::make_shared<FolderVolumeSource>(std::move(drives)));
    }

    // A path in the program folder, as the core takes paths.
    [[nodiscard]] std::string corePath(const QString& relative) const {
        return path(relative).toStdString();
    }
    void makeFolder(const QString& relative) { QVERIFY(QDir().mkpath(path(relative))); }

    // Runs Add: chooses the drive entry at row (the name field takes its label),
    // puts name into the field unless it is null, runs beforeOk, presses OK; runs
    // whileRunning once the command has begun (its steps run on), then waits for
    // the command's end.
    void add(int row, const QString& name = QString(), std::function<void()> beforeOk = {},
             const std::function<void()>& whileRunning = {}) {
        AddCatalogDialog* d = window().addDialog();
        whenModal(d, [d, row, name, beforeOk] {
            d->driveList()->setCurrentRow(row);
            d->takeNameFromDrive();
            if (!name.isNull())
                d->nameEdit()->setText(name);
            if (beforeOk)
                beforeOk();
            d->okButton()->click();
        });
        window().commands().add->trigger();
        if (whileRunning)
            whileRunning();
        vaultry::test::waitUntilIdle();
    }

    // Runs Update of the focused catalog with the drive entry at row.
    void update(int row, std::function<void()> beforeOk = {}) {
        UpdateCatalogDialog* d = window().updateDialog();
        whenModal(d, [d, row, beforeOk] {
            d->driveList()->setCurrentRow(row);
            if (beforeOk)
                beforeOk();
            d->okButton()->click();
        });
        window().commands().update->trigger();
        vaultry::test::waitUntilIdle();
    }

    [[nodiscard]] QStringList catalogFiles() const {
        return QDir(QString::fromStdString(catalogFolder()))
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// What an end that leaves the tree and the catalogs alone must leave alone.
void verifyUntouched(Fixture& f, const QStringList& files) {
    MainWindow& w = f.window();
    QCOMPARE(treeTexts(w.viewer()->tree()), (QStringList{"one", "two"}));
    QCOMPARE(w.viewer()->currentCatalog(), std::string("Alpha"));
    QCOMPARE(f.catalogFiles(), files);
    QCOMPARE(fileContent(f.catalogFile("Alpha")), QByteArray("one\r\n\ttwo\r\n"));
    QCOMPARE(texts(w.catalogList()), (QStringList{"Alpha", "Zulu"}));
    QCOMPARE(texts(w.catalogList(), true), QStringList{"Alpha"});
    QCOMPARE(w.statusPanels()->panelText(StatusPanel::Catalog), QString("Alpha"));
}

} // namespace

class ScanCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        QVERIFY(!isBusy());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Ctrl+N, a click on the labelled drive, Enter: the drive becomes the sorted
    // catalog named by its label, written, listed, the only selected and the
    // focused catalog; the status bar names it and its count, and no node.
    void addThroughTheWindow() {
        Fixture f;
        MainWindow& w = f.window();
        StatusBar* status = w.statusPanels();
        BoxAnswerer answerer;
        AddCatalogDialog* d = w.addDialog();
        QString nameShown;
        whenModal(d, [&] {
            const QRect rect = d->driveList()->visualItemRect(d->driveList()->item(1));
            QTest::mouseClick(d->driveList()->viewport(), Qt::LeftButton, {}, rect.center());
            nameShown = d->nameEdit()->text();
            QTest::keyClick(d->nameEdit(), Qt::Key_Return);
        });
        QTest::keyClick(w.catalogList(), Qt::Key_N, Qt::ControlModifier);
        waitUntilIdle();

        QCOMPARE(nameShown, QString("Disk One"));
        QVERIFY(answerer.boxes.empty());
        QCOMPARE(fileContent(f.catalogFile("Disk One")), kDriveCatalog);
        // The facts of the volume lie beside the catalog; the list shows catalogs only.
        QCOMPARE(f.catalogFiles(), (QStringList{"Alpha.txt", "Disk One.atr", "Disk One.txt",
                                                "Disk One.vol", "Zulu.txt"}));
        QCOMPARE(texts(w.catalogList()), (QStringList{"Alpha", "Disk One", "Zulu"}));
        QCOMPARE(texts(w.catalogList(), true), QStringList{"Disk One"});
        QCOMPARE(w.catalogList()->currentItem()->text(), QString("Disk One"));
        QCOMPARE(status->panelText(StatusPanel::Catalog), QString("Disk One"));
        QCOMPARE(status->panelText(StatusPanel::Count), QString("5 files and folders"));
        // The node of the catalog on view before is gone from the tree and the panel.
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString());
        QCOMPARE(treeTexts(w.viewer()->tree()), kDriveNodes);
        QVERIFY(w.viewer()->tree().isFolder(0));
        QCOMPARE(w.viewer()->view()->model()->rowCount(), 4);
        QCOMPARE(w.viewer()->currentCatalog(), std::string());
        // The count pass's count of entries is the tree pass's progress maximum.
        QCOMPARE(status->progressBar()->maximum(), 5);
        QCOMPARE(status->progressBar()->value(), 0);
        QCOMPARE(w.windowTitle(), QString("Vaultry"));
    }

    // Update replaces the focused catalog's content, whatever else is selected;
    // the catalog keeps its name and ends the only selected and focused one.
    void updateReplacesTheFocusedCatalog() {
        Fixture f;
        MainWindow& w = f.window();
        StatusBar* status = w.statusPanels();
        BoxAnswerer answerer;
        w.catalogList()->selectAllRows(); // Zulu, the last, is focused
        QString nameShown;
        bool nameReadOnly = false;
        f.update(1, [&] {
            nameShown = w.updateDialog()->nameEdit()->text();
            nameReadOnly = w.updateDialog()->nameEdit()->isReadOnly();
        });

        QCOMPARE(nameShown, QString("Zulu"));
        QVERIFY(nameReadOnly);
        QVERIFY(answerer.boxes.empty());
        QCOMPARE(fileContent(f.catalogFile("Zulu")), kDriveCatalog);
        QCOMPARE(fileContent(f.catalogFile("Alpha")), QByteArray("one\r\n\ttwo\r\n"));
        QCOMPARE(f.catalogFiles(), (QStringList{"Alpha.txt", "Zulu.atr", "Zulu.txt", "Zulu.vol"}));
        QCOMPARE(texts(w.catalogList(), true), QStringList{"Zulu"});
        QCOMPARE(w.catalogList()->currentItem()->text(), QString("Zulu"));
        QCOMPARE(status->panelText(StatusPanel::Catalog), QString("Zulu"));
        QCOMPARE(status->panelText(StatusPanel::Count), QString("5 files and folders"));
        QCOMPARE(w.viewer()->currentCatalog(), std::string());

        // The drive changed: a second Update writes the new scan.
        f.writeFile("drive/A/y.dat");
        QVERIFY(QFile::remove(QString::fromStdString(f.corePath("drive/a.doc"))));
        f.update(1);
        QCOMPARE(fileContent(f.catalogFile("Zulu")),
                 QByteArray("A\r\n\tx.dat\r\n\ty.dat\r\nC\r\nb.txt\r\n"));
        QCOMPARE(status->panelText(StatusPanel::Count), QString("5 files and folders"));
        QCOMPARE(texts(w.catalogList(), true), QStringList{"Zulu"});
    }

    // A dialog that is not accepted changes nothing at all.
    void cancelledDialogChangesNothing() {
        Fixture f;
        MainWindow& w = f.window();
        BoxAnswerer answerer;
        for (DriveChoiceDialog* d : {static_cast<DriveChoiceDialog*>(w.addDialog()),
                                     static_cast<DriveChoiceDialog*>(w.updateDialog())}) {
            whenModal(d, [d] { d->cancelButton()->click(); });
            (d == w.addDialog() ? w.commands().add : w.commands().update)->trigger();
        }
        verifyUntouched(f, {"Alpha.txt", "Zulu.txt"});
        QVERIFY(answerer.boxes.empty());
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::Count), QString("2 files and folders"));
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::NodePath), QString("../one/two"));
        QCOMPARE(w.statusPanels()->progressBar()->value(), 5);
    }

    // A drive with only dot entries: "Cannot create catalog.", the count panel shows its
    // text from before, the node-path panel is emptied, the progress bar stays as it was.
    void nothingCounted() {
        Fixture f;
        MainWindow& w = f.window();
        f.makeFolder("dots/.config");
        f.writeFile("dots/.config/a");
        f.writeFile("dots/.profile");
        f.setDrives({{f.corePath("first"), ""}, {f.corePath("dots"), "Dots"}});
        BoxAnswerer answerer;
        f.add(1);

        QCOMPARE(answerer.texts(), QStringList{"Cannot create catalog."});
        QCOMPARE(answerer.boxes.front().title, QString("Information"));
        QCOMPARE(answerer.boxes.front().icon, QMessageBox::Information);
        QCOMPARE(answerer.boxes.front().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        verifyUntouched(f, {"Alpha.txt", "Zulu.txt"});
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::Count), QString("2 files and folders"));
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::NodePath), QString());
        QCOMPARE(w.statusPanels()->progressBar()->value(), 5);
        QCOMPARE(w.windowTitle(), QString("Vaultry"));
    }

    // Esc during the count pass: no message, no file, the tree and the catalog on
    // view unchanged, the count panel empty, progress 0, default cursor. The pass
    // is held after its first folder until Esc has been seen.
    void escInTheCountPass() {
        Fixture f;
        MainWindow& w = f.window();
        StatusBar* status = w.statusPanels();
        for (int i = 0; i < 100; ++i) {
            f.makeFolder(QString("big/d%1").arg(i));
            f.writeFile(QString("big/d%1/x").arg(i));
            f.writeFile(QString("big/d%1/y").arg(i));
        }
        f.setDrives({{f.corePath("first"), ""}, {f.corePath("big"), "Big"}});
        WorkGate gate(0);
        std::atomic<int64_t> foldersRead{0};
        w.scanCommands()->setFolderReadHook([&] { gate.at(foldersRead++); });
        BoxAnswerer answerer;
        f.add(
            1, QString(), [] {},
            [&] {
                QTRY_VERIFY(gate.reached());
                sendEsc(&w, QEvent::KeyPress);
                waitForTicks();
                gate.release();
            });
        sendEsc(&w, QEvent::KeyRelease);
        w.scanCommands()->setFolderReadHook({});

        // The pass stopped before it had listed the 100 sub-folders.
        QVERIFY2(foldersRead < 101, qPrintable(QString::number(foldersRead)));
        QVERIFY(answerer.boxes.empty());
        verifyUntouched(f, {"Alpha.txt", "Zulu.txt"});
        QCOMPARE(status->panelText(StatusPanel::Count), QString());
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString("../one/two"));
        QCOMPARE(status->progressBar()->value(), 0);
    }

    // Esc seen at the 50th node of the tree pass: the 49 nodes before it stay,
    // the first 49 that the tree pass adds (each folder already in catalog order,
    // as the count pass read it); the catalog on view is none, and no panel names
    // it; no message, no file, the list unchanged; the count panel empty, progress 0.
    void escInTheTreePass() {
        Fixture f;
        MainWindow& w = f.window();
        CatalogViewer* viewer = w.viewer();
        for (int i = 0; i < 30; ++i) {
            f.makeFolder(QString("big/d%1").arg(i));
            f.writeFile(QString("big/d%1/x").arg(i));
            f.writeFile(QString("big/f%1").arg(i));
        }
        f.setDrives({{f.corePath("first"), ""}, {f.corePath("big"), "Big"}});
        // Held at the 50th node until Esc has been seen.
        WorkGate gate(49);
        w.scanCommands()->setTreePassHook(
            [&gate](int64_t node, const StepControl& control) { gate.at(node, control); });
        BoxAnswerer answerer;
        f.add(
            1, QString(), [] {},
            [&] {
                QTRY_VERIFY(gate.reached());
                sendEsc(&w, QEvent::KeyPress);
            });
        sendEsc(&w, QEvent::KeyRelease);
        w.scanCommands()->setTreePassHook({});

        // What the tree pass adds first, by passes of their own without a hook:
        // the count pass that sorts each folder, and the tree pass of its record.
        CatalogTree full;
        ScanRecord record;
        ScanOptions sorting;
        sorting.collator = &Collator::userLocale();
        QCOMPARE(countEntries(f.corePath("big"), sorting, &record), 90);
        addFolderToTree(full, f.corePath("big"), kNoNode, &record);
        const QStringList expected = treeTexts(full).mid(0, 49);
        QCOMPARE(expected.mid(0, 3), (QStringList{"d0", "x", "d1"}));

        QCOMPARE(viewer->tree().count(), 49);
        QCOMPARE(treeTexts(viewer->tree()), expected);
        QVERIFY(!viewer->model()->isSuspended());
        QVERIFY(viewer->view()->model()->rowCount() > 0);
        QCOMPARE(viewer->currentCatalog(), std::string());
        QCOMPARE(viewer->isLoading(), false);
        QVERIFY(answerer.boxes.empty());
        QCOMPARE(f.catalogFiles(), (QStringList{"Alpha.txt", "Zulu.txt"}));
        QCOMPARE(texts(w.catalogList(), true), QStringList{"Alpha"});
        // Alpha is no longer on view: the catalog and node-path panels name nothing.
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::Catalog), QString());
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::Count), QString());
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::NodePath), QString());
        QCOMPARE(w.statusPanels()->progressBar()->value(), 0);
    }

    // A write that fails: "Operation aborted, no catalog added." after the whole
    // scan; the tree holds the sorted scan, all three status panels are empty, the list and
    // every catalog file are as they were, and nothing is written anywhere else.
    void writeFailure_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("catalog folder missing") << "missing folder";
        QTest::newRow("read-only catalog folder") << "read-only folder";
        QTest::newRow("Update of a read-only catalog file") << "read-only file";
    }

    void writeFailure() {
        QFETCH(QString, failure);
        Fixture f;
        MainWindow& w = f.window();
        StatusBar* status = w.statusPanels();
        const QString catalogs = QString::fromStdString(catalogFolder());
        f.makeFolder("Catalogs/sub");
        bool busyAtTheBox = false;
        BoxAnswerer answerer;
        answerer.onBox = [&] { busyAtTheBox = isBusy(); };

        if (failure == "missing folder") {
            setCatalogFolder(f.corePath("gone/Catalogs/"));
            f.add(1);
            QVERIFY(!QFileInfo::exists(QString::fromStdString(f.corePath("gone"))));
            setCatalogFolder(catalogs.toStdString());
        } else if (failure == "read-only folder") {
            if (geteuid() == 0)
                QSKIP("runs as root, and root writes into a read-only folder all the same (.ci/run "
                      "runs the tests again as an unprivileged user)");
            QVERIFY(chmod(catalogFolder().c_str(), 0555) == 0);
            f.add(1);
            chmod(catalogFolder().c_str(), 0755);
        } else {
            QVERIFY(chmod(f.catalogFile("Alpha").toLocal8Bit().constData(), 0444) == 0);
            f.update(1);
        }

        QCOMPARE(answerer.texts(), QStringList{"Operation aborted, no catalog added."});
        QCOMPARE(answerer.boxes.back().title, QString("Information"));
        QCOMPARE(answerer.boxes.back().icon, QMessageBox::Information);
        QVERIFY(busyAtTheBox);
        QCOMPARE(treeTexts(w.viewer()->tree()), kDriveNodes);
        QCOMPARE(w.viewer()->currentCatalog(), std::string());
        QCOMPARE(f.catalogFiles(), (QStringList{"Alpha.txt", "Zulu.txt"}));
        QCOMPARE(fileContent(f.catalogFile("Alpha")), QByteArray("one\r\n\ttwo\r\n"));
        QCOMPARE(texts(w.catalogList()), (QStringList{"Alpha", "Zulu"}));
        QCOMPARE(texts(w.catalogList(), true), QStringList{"Alpha"});
        QCOMPARE(status->panelText(StatusPanel::Catalog),
                 QString()); // the scan is on view, not Alpha
        QCOMPARE(status->panelText(StatusPanel::Count), QString());
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString());
        QCOMPARE(status->progressBar()->value(), 0);
        QCOMPARE(w.windowTitle(), QString("Vaultry"));
    }

    // A name whose catalog file can't be written (a '/' from a volume label, one
    // that climbs out of the folder, one too long for the file system) is refused
    // at OK with the message for a wrong name, before any scan: the dialog stays
    // open with the name, no folder is read, and tree, list and files stay.
    void unwritableNameIsRefusedBeforeTheScan_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("boxes");
        const QString wrong = "Wrong character \\ / : ? \" < > |";
        QTest::newRow("label with a slash") << "Backup 01/26" << QStringList{wrong, wrong};
        QTest::newRow("out of the folder") << "../New" << QStringList{wrong, wrong};
        QTest::newRow("252 bytes and .txt") << QString(252, 'n') << QStringList{wrong};
    }

    void unwritableNameIsRefusedBeforeTheScan() {
        QFETCH(QString, name);
        QFETCH(QStringList, boxes);
        Fixture f;
        MainWindow& w = f.window();
        f.setDrives({{f.corePath("first"), ""}, {f.corePath("drive"), name.toStdString()}});
        std::atomic<int> foldersRead{0};
        w.scanCommands()->setFolderReadHook([&] { ++foldersRead; });
        BoxAnswerer answerer;
        AddCatalogDialog* d = w.addDialog();
        bool stayedOpen = false;
        QString nameKept;
        whenModal(d, [&] {
            d->driveList()->setCurrentRow(1);
            d->takeNameFromDrive(); // the label becomes the name
            if (name.size() > 100)
                d->nameEdit()->setText(name); // longer than a label goes: typed
            d->okButton()->click();
            stayedOpen = d->isVisible();
            nameKept = d->nameEdit()->text();
            d->reject();
        });
        w.commands().add->trigger();
        vaultry::test::waitUntilIdle();
        w.scanCommands()->setFolderReadHook({});

        QVERIFY(stayedOpen);
        QCOMPARE(nameKept, name);
        QCOMPARE(answerer.texts(), boxes);
        QCOMPARE(foldersRead.load(), 0);
        verifyUntouched(f, {"Alpha.txt", "Zulu.txt"});
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::NodePath), QString("../one/two"));
    }

    // A new catalog that the catalog filter hides: the list keeps the refill's
    // selection, and the panels name the catalog written and its count.
    void filterHidesTheNewCatalog() {
        Fixture f;
        CatalogListWidget* list = f.window().catalogList();
        list->setFilter("al");
        list->refill();
        f.add(1, "Zed");

        QCOMPARE(fileContent(f.catalogFile("Zed")), kDriveCatalog);
        QCOMPARE(texts(list), QStringList{"Alpha"});
        QCOMPARE(texts(list, true), QStringList{"Alpha"});
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(f.window().statusPanels()->panelText(StatusPanel::Catalog), QString("Zed"));
        QCOMPARE(f.window().statusPanels()->panelText(StatusPanel::Count),
                 QString("5 files and folders"));
    }

    // During the count pass the window shows that work goes on: the busy bar, and
    // the running count of entries found in the node-path panel, while the count
    // panel keeps "Preparing... Press ESC to abort". Then the node-path panel
    // shows no path and the bar counts the nodes of the tree pass. Each pass is
    // held halfway while the test looks.
    void countPassShowsWorkGoingOn() {
        Fixture f;
        MainWindow& w = f.window();
        StatusBar* status = w.statusPanels();
        for (int i = 0; i < 40; ++i) {
            f.makeFolder(QString("big/d%1").arg(i));
            f.writeFile(QString("big/d%1/x").arg(i));
            f.writeFile(QString("big/d%1/y").arg(i));
        }
        f.setDrives({{f.corePath("first"), ""}, {f.corePath("big"), "Big"}});
        WorkGate countGate(20);
        std::atomic<int64_t> foldersRead{0};
        w.scanCommands()->setFolderReadHook([&] { countGate.at(foldersRead++); });
        WorkGate treeGate(60);
        w.scanCommands()->setTreePassHook(
            [&treeGate](int64_t node, const StepControl& control) { treeGate.at(node, control); });
        BoxAnswerer answerer;
        const QRegularExpression countText("^(\\d+) files and folders$");
        f.add(
            1, QString(), [] {},
            [&] {
                QTRY_VERIFY(countGate.reached());
                const QProgressBar* bar = status->progressBar();
                QVERIFY(bar->minimum() == 0 && bar->maximum() == 0); // the busy bar
                QCOMPARE(status->panelText(StatusPanel::Count),
                         QString("Preparing... Press ESC to abort"));
                QTRY_VERIFY(countText.match(status->panelText(StatusPanel::NodePath)).hasMatch());
                const int found =
                    countText.match(status->panelText(StatusPanel::NodePath)).captured(1).toInt();
                QVERIFY2(found > 0 && found < 120, qPrintable(QString::number(found)));
                countGate.release();

                QTRY_VERIFY(treeGate.reached());
                QCOMPARE(status->panelText(StatusPanel::Count), QString("Press ESC to abort"));
                QCOMPARE(bar->maximum(), 120);
                QTRY_COMPARE(bar->value(), 60);
                // The catalog on view is gone, and with it the node path (the count
                // is not left there either).
                QCOMPARE(status->panelText(StatusPanel::NodePath), QString());
                treeGate.release();
            });
        w.scanCommands()->setFolderReadHook({});
        w.scanCommands()->setTreePassHook({});

        QVERIFY(answerer.boxes.empty());
        QCOMPARE(fileContent(f.catalogFile("Big")).count("\r\n"), 120);
        QCOMPARE(status->progressBar()->maximum(), 120);
        QCOMPARE(status->panelText(StatusPanel::NodePath), QString());
    }

    // A catalog name of 251 bytes (the longest a file name takes with ".txt") is
    // written by Add and written again by Update: the save's temporary file has a
    // short name of its own.
    void longestCatalogNameIsWrittenAndUpdated() {
        Fixture f;
        MainWindow& w = f.window();
        const QString name(251, QChar('n'));
        BoxAnswerer answerer;
        f.add(1, name);
        QVERIFY(answerer.boxes.empty());
        QCOMPARE(fileContent(f.catalogFile(name)), kDriveCatalog);
        QCOMPARE(w.catalogList()->focusedCatalog(), name.toStdString());

        f.writeFile("drive/A/y.dat");
        f.update(1);
        QVERIFY(answerer.boxes.empty());
        QCOMPARE(fileContent(f.catalogFile(name)),
                 QByteArray("A\r\n\tx.dat\r\n\ty.dat\r\nC\r\na.doc\r\nb.txt\r\n"));
        QCOMPARE(f.catalogFiles(), (QStringList{"Alpha.txt", "Zulu.txt", name + ".atr",
                                                name + ".txt", name + ".vol"}));
    }

    // While Add runs, commands that change the tree or the catalog list do not:
    // neither a second Add nor Select All nor the sort order.
    void commandsWaitWhileAddRuns() {
        Fixture f;
        MainWindow& w = f.window();
        bool secondDialog = false;
        bool busy = false;
        WorkGate gate(2);
        w.scanCommands()->setTreePassHook(
            [&gate](int64_t node, const StepControl& control) { gate.at(node, control); });
        f.add(
            1, QString(), [] {},
            [&] {
                QTRY_VERIFY(gate.reached());
                busy = isBusy();
                whenModal(w.addDialog(), [&] {
                    secondDialog = true;
                    w.addDialog()->reject();
                });
                w.commands().add->trigger();
                w.commands().selectAll->trigger();
                w.commands().sort->trigger();
                gate.release();
            });
        w.scanCommands()->setTreePassHook({});

        QVERIFY(busy);
        QVERIFY(!secondDialog);
        QVERIFY(w.commands().sort->isChecked());
        QCOMPARE(texts(w.catalogList()), (QStringList{"Alpha", "Disk One", "Zulu"}));
        QCOMPARE(texts(w.catalogList(), true), QStringList{"Disk One"});
        QCOMPARE(fileContent(f.catalogFile("Disk One")), kDriveCatalog);
    }
};

QTEST_MAIN(ScanCommandsTest)
#include "ScanCommandsTest.moc"
