// What Add and Update keep beside the catalog, and what an Update leaves to undo
// and to read: the volume facts written after the save (the note of the old
// facts kept), the replaced catalog and its facts in the desktop's trash, the
// report of what changed, and the keyboard left where it was. The catalog file
// itself stays exactly what a scan writes.
#include "core/catalog/CatalogFormat.h"
#include "core/catalog/CatalogTree.h"
#include "core/catalog/VolumeFacts.h"
#include "core/scan/DriveList.h"
#include "core/scan/ScanPasses.h"
#include "core/scan/VolumeProbe.h"
#include "core/text/Collator.h"
#include "gui/app/MainWindow.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/catalogs/CatalogCommands.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/catalogs/RestoreVersionDialog.h"
#include "gui/common/ByteListWidget.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/LongWork.h"
#include "gui/common/StatusBar.h"
#include "gui/scan/AddCatalogDialog.h"
#include "gui/scan/ChangeReportWindow.h"
#include "gui/scan/ScanCommands.h"
#include "gui/scan/UpdateCatalogDialog.h"

#include "DialogDriver.h"
#include "MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

using namespace vaultry;
using vaultry::test::BoxAnswerer;
using vaultry::test::MainWindowFixture;
using vaultry::test::waitUntilIdle;
using vaultry::test::whenModal;

namespace {

// What a scan of the fixture drive writes.
const QByteArray kDriveCatalog = "A\r\n\tx.dat\r\nC\r\na.doc\r\nb.txt\r\n";

QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The main window with its dialogs, shown and active, over a catalog folder with
// "Alpha" and "Zulu"; two drives, folders of the program folder: the bare
// first one, whose label no entry shows, and "drive" labelled "Disk One".
struct Fixture : MainWindowFixture {
    Fixture() {
        writeFile("Catalogs/Alpha.txt", "one\r\n\ttwo\r\n");
        writeFile("Catalogs/Zulu.txt", "A\r\n\tx.dat\r\nold.txt\r\n");
        makeFolder("drive/A");
        writeFile("drive/A/x.dat");
        makeFolder("drive/C");
        writeFile("drive/b.txt");
        writeFile("drive/a.doc");
        makeFolder("first");
        newWindow(kWithDialogs | kActive);
        window().scanCommands()->setVolumeSource(
            std::make_shared<FolderVolumeSource>(std::vector<FolderVolume>{
                {corePath("first"), "First"}, {corePath("drive"), "Disk One"}}));
        window().catalogList()->refill();
    }

    [[nodiscard]] std::string corePath(const QString& relative) const {
        return path(relative).toStdString();
    }
    void makeFolder(const QString& relative) { QVERIFY(QDir().mkpath(path(relative))); }
    [[nodiscard]] QString factsFile(const QString& name) const {
        return path("Catalogs/" + name + ".vol");
    }

    // Add of the drive under its label, through the dialog.
    void add() {
        AddCatalogDialog* d = window().addDialog();
        whenModal(d, [d] {
            d->driveList()->setCurrentRow(1);
            d->takeNameFromDrive();
            d->okButton()->click();
        });
        window().commands().add->trigger();
        vaultry::test::waitUntilIdle();
    }

    // Update of the named catalog from the drive, through the dialog.
    void update(const QString& name) {
        CatalogListWidget* list = window().catalogList();
        list->selectRow(list->rowOfCatalog(name.toStdString()));
        UpdateCatalogDialog* d = window().updateDialog();
        whenModal(d, [d] {
            d->driveList()->setCurrentRow(1);
            d->okButton()->click();
        });
        window().commands().update->trigger();
        vaultry::test::waitUntilIdle();
    }

    // The names in the trash's files folder, and in its info folder.
    [[nodiscard]] QStringList trashFiles(const QString& sub = "files") const {
        return QDir(trashFolder() + '/' + sub)
            .entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// Answers the confirmation boxes that come up while it lives, keeping their
// titles, texts and default buttons: with Enter (the default button) or with a
// click on Yes.
struct QuestionAnswerer {
    enum Answer { PressEnter, ClickYes };
    explicit QuestionAnswerer(Answer answer) {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            titles << box->windowTitle();
            texts << box->text();
            defaults << (box->defaultButton() ? box->defaultButton()->text() : QString());
            if (answer == PressEnter) {
                QTest::keyClick(box, Qt::Key_Return);
                return;
            }
            for (QAbstractButton* button : box->buttons())
                if (button->text() == "&Yes")
                    button->click();
        });
        timer.start();
    }
    QStringList titles, texts, defaults;
    QTimer timer;
};

// The catalog file a scan of the folder writes, as `vaultry-cli scan` makes it.
QByteArray scannedCatalog(const std::string& root, const QString& out) {
    CatalogTree tree;
    {
        ScanRecord record;
        ScanOptions options;
        options.collator = &Collator::userLocale();
        if (countEntries(root, options, &record) == 0)
            return "<nothing counted>";
        addFolderToTree(tree, root, kNoNode, &record);
    }
    saveToFile(tree, out.toStdString());
    return fileContent(out);
}

} // namespace

class UpdateSafetyTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        QVERIFY(!isBusy());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Add and Update write exactly the file a scan of the drive writes, whatever
    // facts, trash and change report come beside it: names that are not UTF-8,
    // nested folders and a folder of its own name included.
    void catalogFileIsWhatAScanWrites() {
        Fixture f;
        f.makeFolder("drive/Deep/er/est");
        f.writeFile("drive/Deep/er/est/leaf.bin");
        f.writeFile("drive/Deep/er/Zeta");
        // A name that is not UTF-8, made by its bytes.
        const std::string latin1 = f.corePath("drive/caf") + "\xe9-latin1.txt";
        QVERIFY(::close(::open(latin1.c_str(), O_CREAT | O_WRONLY, 0644)) == 0);
        f.writeFile("drive/Deep/\xc3\xa4-umlaut.txt");
        BoxAnswerer answerer;
        f.add();
        const QByteArray expected = scannedCatalog(f.corePath("drive"), f.path("scan.txt"));
        QCOMPARE(fileContent(f.catalogFile("Disk One")), expected);
        // Updated twice: the second replaces a catalog with facts and a report.
        f.update("Zulu");
        QCOMPARE(fileContent(f.catalogFile("Zulu")), expected);
        f.update("Zulu");
        QCOMPARE(fileContent(f.catalogFile("Zulu")), expected);
        QVERIFY(answerer.boxes.empty());
    }

    // Add records the facts of the drive's volume beside the catalog; Update
    // records them again and keeps the note the user wrote.
    void addAndUpdateRecordTheFacts() {
        Fixture f;
        BoxAnswerer answerer;
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        f.add();
        QVERIFY(answerer.boxes.empty());
        VolumeFacts facts;
        QVERIFY(readFacts(f.factsFile("Disk One").toStdString(), facts));
        const VolumeFacts probed = probeVolume(f.corePath("drive"));
        QCOMPARE(facts.entries, int64_t(5));
        QCOMPARE(facts.root, probed.root);
        QCOMPARE(facts.mountPoint, probed.mountPoint);
        QCOMPARE(facts.fileSystem, probed.fileSystem);
        QCOMPARE(facts.uuid, probed.uuid);
        QCOMPARE(facts.label, probed.label);
        QCOMPARE(facts.note, std::string());
        const QDateTime scanned =
            QDateTime::fromString(QString::fromStdString(facts.scanned), Qt::ISODate);
        QVERIFY2(scanned.isValid(), facts.scanned.c_str());
        QVERIFY(scanned >= before && scanned <= QDateTime::currentDateTime().addSecs(1));

        // The user's note stays over an Update, which counts the entries anew.
        facts.note = "Shelf 2, box 3\nthe blue one";
        facts.entries = 99;
        writeFacts(f.factsFile("Disk One").toStdString(), facts);
        f.writeFile("drive/new.txt");
        f.update("Disk One");
        VolumeFacts updated;
        QVERIFY(readFacts(f.factsFile("Disk One").toStdString(), updated));
        QCOMPARE(updated.note, std::string("Shelf 2, box 3\nthe blue one"));
        QCOMPARE(updated.entries, int64_t(6));
        QVERIFY(answerer.boxes.empty());
    }

    // Facts that can't be written leave the command as it was: the catalog is
    // written, listed and selected, and no box comes up.
    void factsThatCantBeWrittenFailNothing() {
        Fixture f;
        f.makeFolder("Catalogs/Zulu.vol"); // a folder where the facts file goes
        BoxAnswerer answerer;
        f.update("Zulu");
        QVERIFY(answerer.boxes.empty());
        QCOMPARE(fileContent(f.catalogFile("Zulu")), kDriveCatalog);
        QVERIFY(QFileInfo(f.factsFile("Zulu")).isDir());
        QCOMPARE(f.window().catalogList()->focusedCatalog(), std::string("Zulu"));
        QCOMPARE(f.window().statusPanels()->panelText(StatusPanel::Count),
                 QString("5 files and folders"));
    }

    // Update puts what it replaces into the trash: the old catalog and its old
    // facts, each with the .trashinfo that tells where it came from. An Update
    // whose save fails takes them out again; the catalog stays as it was.
    void updateKeepsTheReplacedCatalogInTheTrash() {
        Fixture f;
        // Facts of the drive's own volume: the Update asks nothing.
        VolumeFacts old = probeVolume(f.corePath("drive"));
        old.note = "Shelf 1";
        writeFacts(f.factsFile("Zulu").toStdString(), old);
        const QByteArray oldFacts = fileContent(f.factsFile("Zulu"));
        BoxAnswerer answerer;
        f.update("Zulu");
        QVERIFY(answerer.boxes.empty());
        QCOMPARE(fileContent(f.catalogFile("Zulu")), kDriveCatalog);
        QCOMPARE(f.trashFiles(), (QStringList{"Zulu.txt", "Zulu.vol"}));
        QCOMPARE(fileContent(f.trashFolder() + "/files/Zulu.txt"),
                 QByteArray("A\r\n\tx.dat\r\nold.txt\r\n"));
        QCOMPARE(fileContent(f.trashFolder() + "/files/Zulu.vol"), oldFacts);
        QCOMPARE(f.trashFiles("info"), (QStringList{"Zulu.txt.trashinfo", "Zulu.vol.trashinfo"}));
        const QByteArray info = fileContent(f.trashFolder() + "/info/Zulu.txt.trashinfo");
        QVERIFY2(info.startsWith("[Trash Info]\n"), info.constData());
        QVERIFY2(info.contains("\nPath=/") && info.contains("/Catalogs/Zulu.txt\n"),
                 info.constData());

        // A read-only catalog is not replaced: the save fails, and the copies of
        // this Update leave the trash again (those of the first stay).
        QVERIFY(QFile::setPermissions(f.catalogFile("Alpha"), QFileDevice::ReadOwner));
        QVERIFY(QFile::copy(f.factsFile("Zulu"), f.factsFile("Alpha")));
        f.update("Alpha");
        QCOMPARE(answerer.texts(), QStringList{"Operation aborted, no catalog added."});
        QCOMPARE(fileContent(f.catalogFile("Alpha")), QByteArray("one\r\n\ttwo\r\n"));
        QCOMPARE(f.trashFiles(), (QStringList{"Zulu.txt", "Zulu.vol"}));
        QCOMPARE(f.trashFiles("info"), (QStringList{"Zulu.txt.trashinfo", "Zulu.vol.trashinfo"}));
    }

    // Where no trash can be made, Update replaces the catalog as it always did.
    void updateWithoutATrashReplacesTheCatalog() {
        Fixture f;
        // The data home is a file: no Trash folder can be made under it.
        f.writeFile("not-a-folder", "x");
        qputenv("XDG_DATA_HOME", f.path("not-a-folder").toLocal8Bit());
        BoxAnswerer answerer;
        f.update("Zulu");
        QVERIFY(answerer.boxes.empty());
        QCOMPARE(fileContent(f.catalogFile("Zulu")), kDriveCatalog);
        QCOMPARE(f.window().statusPanels()->panelText(StatusPanel::Count),
                 QString("5 files and folders"));
    }

    // Delete moves the catalog and its facts to the trash, where the file
    // manager can restore them from.
    void deleteMovesCatalogAndFactsToTheTrash() {
        Fixture f;
        VolumeFacts facts;
        facts.note = "Shelf 2";
        writeFacts(f.factsFile("Zulu").toStdString(), facts);
        CatalogListWidget* list = f.window().catalogList();
        list->selectRow(list->rowOfCatalog("Zulu"));
        list->deselectRow(list->rowOfCatalog("Alpha"));
        BoxAnswerer answerer; // answers "Delete selected catalogs?" with Yes
        f.window().commands().remove->trigger();
        QCOMPARE(answerer.texts(), QStringList{"Delete selected catalogs?"});
        QVERIFY(!QFile::exists(f.catalogFile("Zulu")));
        QVERIFY(!QFile::exists(f.factsFile("Zulu")));
        QCOMPARE(f.trashFiles(), (QStringList{"Zulu.txt", "Zulu.vol"}));
        QCOMPARE(f.trashFiles("info"), (QStringList{"Zulu.txt.trashinfo", "Zulu.vol.trashinfo"}));
        QCOMPARE(fileContent(f.trashFolder() + "/files/Zulu.txt"),
                 QByteArray("A\r\n\tx.dat\r\nold.txt\r\n"));
    }

    // After an Update the report tells how many entries came and went, and Copy
    // list puts the changed paths on the clipboard; the main window keeps the
    // keyboard. Add, and an Update of a catalog that can't be read, report
    // nothing.
    void updateReportsWhatChanged() {
        Fixture f;
        MainWindow& w = f.window();
        BoxAnswerer answerer;
        f.add();
        QCOMPARE(w.scanCommands()->changeReport(), nullptr);

        f.update("Zulu");
        ChangeReportWindow* report = w.scanCommands()->changeReport();
        QVERIFY(report);
        QVERIFY(report->isVisible());
        QVERIFY(!report->isModal());
        QCOMPARE(report->summary(), QString("Zulu: 3 entries added, 1 removed."));
        QVERIFY(report->copyButton()->isEnabled());
        report->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString("- /old.txt\r\n+ /C\r\n+ /a.doc\r\n+ /b.txt\r\n"));
        // The window lists the same lines below the counts.
        QVERIFY(report->pathList()->isVisible());
        QCOMPARE(report->pathList()->y() > report->findChild<QLabel*>("changeSummary")->y(), true);
        const QAbstractItemModel* lines = report->pathList()->model();
        QStringList shown;
        for (int row = 0; row < lines->rowCount(); ++row)
            shown << lines->index(row, 0).data().toString();
        QCOMPARE(shown, (QStringList{"- /old.txt", "+ /C", "+ /a.doc", "+ /b.txt"}));

        // The same drive again: nothing changed, nothing to copy.
        f.update("Zulu");
        QCOMPARE(report->summary(), QString("Zulu: No entries added or removed."));
        QVERIFY(!report->copyButton()->isEnabled());
        QVERIFY(!report->pathList()->isVisible());

        // One entry: said so.
        QCOMPARE(ChangeReportWindow::changeText(1, 0), QString("1 entry added, 0 removed."));

        // A catalog that can't be read as one is replaced, without a report.
        report->close();
        f.writeFile("Catalogs/Alpha.txt", "one\r\n\t\tthree levels down\r\n");
        f.update("Alpha");
        QCOMPARE(fileContent(f.catalogFile("Alpha")), kDriveCatalog);
        QVERIFY(!report->isVisible());
        QVERIFY(answerer.boxes.empty());
    }

    // A catalog made from another volume: the Update asks before it scans
    // anything, and No, the default that Enter presses, changes nothing; Yes
    // replaces the catalog and its facts. The catalog's own volume is updated
    // without a question, and so is a catalog without facts.
    void updateFromAnotherVolumeAsksFirst() {
        Fixture f;
        VolumeFacts other = probeVolume(f.corePath("drive"));
        other.label = "RO_EXT4";
        other.uuid = "0f3c-51aa";
        writeFacts(f.factsFile("Zulu").toStdString(), other);
        const QByteArray catalogBefore = fileContent(f.catalogFile("Zulu"));
        const QByteArray factsBefore = fileContent(f.factsFile("Zulu"));
        const QString question =
            "Zulu was made from RO_EXT4 (0f3c-51aa). Replace it with a scan of " +
            QString::fromStdString(volumeName(probeVolume(f.corePath("drive")))) + "?";

        {
            QuestionAnswerer enter(QuestionAnswerer::PressEnter);
            f.update("Zulu");
            QCOMPARE(enter.texts, QStringList{question});
            QCOMPARE(enter.titles, QStringList{"Confirm"});
            QCOMPARE(enter.defaults, QStringList{"&No"});
        }
        QCOMPARE(fileContent(f.catalogFile("Zulu")), catalogBefore);
        QCOMPARE(fileContent(f.factsFile("Zulu")), factsBefore);
        QVERIFY(f.trashFiles().isEmpty());
        QCOMPARE(f.window().scanCommands()->changeReport(), nullptr);
        QVERIFY(!isBusy());

        QuestionAnswerer yes(QuestionAnswerer::ClickYes);
        f.update("Zulu");
        QCOMPARE(yes.texts, QStringList{question});
        QCOMPARE(fileContent(f.catalogFile("Zulu")), kDriveCatalog);
        VolumeFacts now;
        QVERIFY(readFacts(f.factsFile("Zulu").toStdString(), now));
        QCOMPARE(now.uuid, probeVolume(f.corePath("drive")).uuid);

        // Its own volume now, and Alpha has no facts: no question for either.
        f.writeFile("drive/new.txt");
        f.update("Zulu");
        f.update("Alpha");
        QCOMPARE(yes.texts, QStringList{question});
        QCOMPARE(fileContent(f.catalogFile("Alpha")),
                 QByteArray("A\r\n\tx.dat\r\nC\r\na.doc\r\nb.txt\r\nnew.txt\r\n"));
    }

    // An Update whose scan finds what the catalog holds writes no catalog and
    // puts nothing into the trash; the facts record the new scan and the report
    // says nothing changed.
    void unchangedUpdateLeavesCatalogAndTrashAlone() {
        Fixture f;
        BoxAnswerer answerer;
        f.update("Zulu");
        const QStringList trashed = f.trashFiles();
        QCOMPARE(trashed, QStringList{"Zulu.txt"});
        VolumeFacts facts;
        QVERIFY(readFacts(f.factsFile("Zulu").toStdString(), facts));
        facts.scanned = "2020-01-01T00:00:00+00:00";
        writeFacts(f.factsFile("Zulu").toStdString(), facts);
        struct stat before {};
        QCOMPARE(::stat(f.catalogFile("Zulu").toLocal8Bit().constData(), &before), 0);

        f.update("Zulu");
        QVERIFY(answerer.boxes.empty());
        struct stat after {};
        QCOMPARE(::stat(f.catalogFile("Zulu").toLocal8Bit().constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(fileContent(f.catalogFile("Zulu")), kDriveCatalog);
        QCOMPARE(f.trashFiles(), trashed);
        QVERIFY(readFacts(f.factsFile("Zulu").toStdString(), facts));
        QVERIFY2(facts.scanned.rfind("2020-", 0) != 0, facts.scanned.c_str());
        QCOMPARE(f.window().scanCommands()->changeReport()->summary(),
                 QString("Zulu: No entries added or removed."));
        QCOMPARE(f.window().statusPanels()->panelText(StatusPanel::Count),
                 QString("5 files and folders"));
    }

    // File > Restore previous version lists the catalog's versions in the trash
    // and puts the chosen one back with its facts in one step, byte for byte; the
    // version it replaced takes its place in the trash, and the list shows it.
    void restoreBringsThePreviousVersionBack() {
        Fixture f;
        MainWindow& w = f.window();
        VolumeFacts own = probeVolume(f.corePath("drive"));
        own.note = "Shelf 1";
        own.entries = 3;
        writeFacts(f.factsFile("Zulu").toStdString(), own);
        const QByteArray catalogBefore = fileContent(f.catalogFile("Zulu"));
        const QByteArray factsBefore = fileContent(f.factsFile("Zulu"));
        BoxAnswerer answerer;
        f.update("Zulu");
        QCOMPARE(fileContent(f.catalogFile("Zulu")), kDriveCatalog);
        const QByteArray factsUpdated = fileContent(f.factsFile("Zulu"));
        runGuarded([&w] { w.viewer()->openCatalog("Zulu"); });
        waitUntilIdle();

        RestoreVersionDialog* dialog = w.catalogCommands()->restoreDialog();
        QStringList listed;
        QStringList listedAfter;
        whenModal(dialog, [&] {
            const auto rows = [dialog] {
                QStringList rows;
                for (int i = 0; i < dialog->versionList()->topLevelItemCount(); ++i)
                    rows << dialog->versionList()->topLevelItem(i)->text(1);
                return rows;
            };
            listed = rows();
            dialog->restoreButton()->click();
            listedAfter = rows();
            dialog->closeButton()->click();
        });
        w.commands().restore->trigger();
        QVERIFY(answerer.boxes.empty());
        QCOMPARE(listed, QStringList{"3"});
        QCOMPARE(listedAfter, QStringList{"5"});
        QCOMPARE(fileContent(f.catalogFile("Zulu")), catalogBefore);
        QCOMPARE(fileContent(f.factsFile("Zulu")), factsBefore);
        // The version replaced goes with its attributes; the one restored had none,
        // so none stay beside it.
        QCOMPARE(f.trashFiles(), (QStringList{"Zulu.2.txt", "Zulu.2.vol", "Zulu.atr"}));
        QCOMPARE(fileContent(f.trashFolder() + "/files/Zulu.2.vol"), factsUpdated);
        QVERIFY(!QFile::exists(f.path("Catalogs/Zulu.atr")));
        QCOMPARE(w.catalogList()->focusedCatalog(), std::string("Zulu"));
        // The tree showed the replaced content: it shows no catalog now.
        QCOMPARE(w.viewer()->currentCatalog(), std::string());
    }

    // The keys after an Update go where they went before it: Shift+Ctrl+N and
    // Enter update the focused catalog, the report shows without asking to be
    // activated, and the main window keeps its focus on the catalog list, where
    // the next keys go. (The offscreen platform activates every window it
    // shows, whatever the window asks; that the window manager leaves the main
    // window active is checked on the desktop, tests/desktop/cases/volumes.sh.)
    void keyboardFlowAfterAnUpdate() {
        Fixture f;
        MainWindow& w = f.window();
        CatalogListWidget* list = w.catalogList();
        list->setFocus();
        list->selectRow(list->rowOfCatalog("Zulu"));
        UpdateCatalogDialog* d = w.updateDialog();
        whenModal(d, [d] {
            QTest::keyClick(d->driveList(), Qt::Key_Down);
            QTest::keyClick(d->driveList(), Qt::Key_Return);
        });
        QTest::keyClick(list, Qt::Key_N, Qt::ShiftModifier | Qt::ControlModifier);
        waitUntilIdle();
        QCOMPARE(fileContent(f.catalogFile("Zulu")), kDriveCatalog);
        ChangeReportWindow* report = w.scanCommands()->changeReport();
        QVERIFY(report->isVisible());
        QVERIFY(report->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(w.focusWidget(), list);
        w.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &w);
        QCOMPARE(QApplication::focusWidget(), list);
        // Up moves to Alpha, and Enter opens it in the tree.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(list->focusedCatalog(), std::string("Alpha"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        waitUntilIdle();
        QCOMPARE(w.statusPanels()->panelText(StatusPanel::Catalog), QString("Alpha"));
    }
};

QTEST_MAIN(UpdateSafetyTest)
#include "UpdateSafetyTest.moc"
