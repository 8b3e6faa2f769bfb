// The Add and Update commands from the main window: a folder listed as a drive
// becomes a catalog, with every end the commands can take (done, dialog not
// accepted, nothing counted, Esc in either pass, write failed), and the busy
// guard that holds other commands off meanwhile.
#include "app/Applic.h"
#include "app/Busy.h"
#include "app/Global.h"
#include "browse/CatalogTreeModel.h"
#include "catalog/CatalogList.h"
#include "dialogs/Window_New.h"
#include "dialogs/Window_Update.h"
#include "scan/DriveList.h"
#include "scan/ScanPasses.h"

#include "DialogDriver.h"
#include "MainWindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

using namespace vaultry;
using vaultry::test::BoxAnswerer;
using vaultry::test::MainWindowFixture;
using vaultry::test::WhenModal;

namespace {

// What a scan of the fixture drive writes: folders first, then files, each
// group by name; dot entries left out.
const QByteArray kDriveCatalog = "A\r\n\tx.dat\r\nC\r\na.doc\r\nb.txt\r\n";
const QStringList kDriveNodes{"A", "x.dat", "C", "a.doc", "b.txt"};

void SendEsc(QWidget* target, QEvent::Type type) {
    QKeyEvent event(type, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

QStringList Texts(const QListWidget* list, bool selectedOnly = false) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (!selectedOnly || list->item(i)->isSelected())
            texts << list->item(i)->text();
    }
    return texts;
}

QStringList TreeTexts(const CatalogTree& tree) {
    QStringList texts;
    for (NodeId n = tree.GetFirstNode(); n != kNoNode; n = tree.GetNext(n))
        texts << DisplayText(tree.Text(n));
    return texts;
}

QByteArray FileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The main window with its dialogs, shown and active; two drives: the bare first
// one ("first") and "drive" labelled "Disk One", folders of the program folder,
// whose catalog folder already holds "Alpha" (2 lines) and "Zulu" (1 line). The
// window shows a loaded catalog: tree, panels, progress and CurrentCatalog as a
// load leaves them.
struct Fixture : MainWindowFixture {
    TApp_Vaultry& window = NewWindow(kWithDialogs | kActive);

    Fixture() {
        WriteFile("Catalogs/Alpha.txt", "one\r\n\ttwo\r\n");
        WriteFile("Catalogs/Zulu.txt", "z\r\n");
        MakeFolder("first");
        WriteFile("first/only.txt");
        MakeFolder("drive/A");
        WriteFile("drive/A/x.dat");
        MakeFolder("drive/C");
        WriteFile("drive/b.txt");
        WriteFile("drive/a.doc");
        MakeFolder("drive/.git");
        WriteFile("drive/.git/config");
        WriteFile("drive/.hidden");
        window.SetVolumeSource(std::make_shared<FolderVolumeSource>(std::vector<FolderVolume>{
            {CorePath("first"), "First"}, {CorePath("drive"), "Disk One"}}));

        window.RefillCatalogList();
        window.Tree().Clear();
        window.Tree().AddChild(kNoNode, "one");
        window.Tree().AddChild(0, "two");
        CurrentCatalog = "Alpha";
        window.SetStatusText(1, "Alpha");
        window.SetStatusText(2, "2 files and folders");
        window.SetStatusText(3, "../one/two");
        window.SetProgressMaximum(10);
        window.SetProgressPosition(5);
        window.ShowProgressNow();
    }

    // A path in the program folder, as the core takes paths.
    [[nodiscard]] std::string CorePath(const QString& relative) const {
        return Path(relative).toStdString();
    }
    void MakeFolder(const QString& relative) { QVERIFY(QDir().mkpath(Path(relative))); }

    // Runs Add: chooses the drive entry at row (the name field takes its label),
    // puts name into the field unless it is null, runs beforeOk, presses OK.
    void Add(int row, const QString& name = QString(), std::function<void()> beforeOk = {}) {
        TForm_New* d = window.Form_New;
        WhenModal(d, [d, row, name, beforeOk] {
            d->ListBox1->setCurrentRow(row);
            d->ListBox1Click();
            if (!name.isNull())
                d->Edit1->setText(name);
            if (beforeOk)
                beforeOk();
            d->Button1->click();
        });
        window.Action_Add->trigger();
    }

    // Runs Update of the focused catalog with the drive entry at row.
    void Update(int row, std::function<void()> beforeOk = {}) {
        TForm_Update* d = window.Form_Update;
        WhenModal(d, [d, row, beforeOk] {
            d->ListBox1->setCurrentRow(row);
            if (beforeOk)
                beforeOk();
            d->Button1->click();
        });
        window.Action_Update->trigger();
    }

    [[nodiscard]] QStringList CatalogFiles() const {
        return QDir(QString::fromStdString(CatalogFolder))
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// What an end that leaves the tree and the catalogs alone must leave alone.
void VerifyUntouched(Fixture& f, const QStringList& files) {
    QCOMPARE(TreeTexts(f.window.Tree()), (QStringList{"one", "two"}));
    QCOMPARE(CurrentCatalog, std::string("Alpha"));
    QCOMPARE(f.CatalogFiles(), files);
    QCOMPARE(FileContent(f.CatalogFile("Alpha")), QByteArray("one\r\n\ttwo\r\n"));
    QCOMPARE(Texts(f.window.ListBox1), (QStringList{"Alpha", "Zulu"}));
    QCOMPARE(Texts(f.window.ListBox1, true), QStringList{"Alpha"});
    QCOMPARE(f.window.StatusText(1), QString("Alpha"));
}

} // namespace

class AddUpdateTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        QVERIFY(!IsBusy());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Ctrl+N, a click on the labelled drive, Enter: the drive becomes the sorted
    // catalog named by its label, written, listed, the only selected and the
    // focused catalog; the status bar names it and its count.
    void addThroughTheWindow() {
        Fixture f;
        BoxAnswerer answerer;
        TForm_New* d = f.window.Form_New;
        QString nameShown;
        WhenModal(d, [&] {
            const QRect rect = d->ListBox1->visualItemRect(d->ListBox1->item(1));
            QTest::mouseClick(d->ListBox1->viewport(), Qt::LeftButton, {}, rect.center());
            nameShown = d->Edit1->text();
            QTest::keyClick(d->Edit1, Qt::Key_Return);
        });
        QTest::keyClick(f.window.ListBox1, Qt::Key_N, Qt::ControlModifier);

        QCOMPARE(nameShown, QString("Disk One"));
        QVERIFY(answerer.boxes.empty());
        QCOMPARE(FileContent(f.CatalogFile("Disk One")), kDriveCatalog);
        QCOMPARE(f.CatalogFiles(), (QStringList{"Alpha.txt", "Disk One.txt", "Zulu.txt"}));
        QCOMPARE(Texts(f.window.ListBox1), (QStringList{"Alpha", "Disk One", "Zulu"}));
        QCOMPARE(Texts(f.window.ListBox1, true), QStringList{"Disk One"});
        QCOMPARE(f.window.ListBox1->currentItem()->text(), QString("Disk One"));
        QCOMPARE(f.window.StatusText(1), QString("Disk One"));
        QCOMPARE(f.window.StatusText(2), QString("5 files and folders"));
        QCOMPARE(f.window.StatusText(3), QString("../one/two"));
        QCOMPARE(TreeTexts(f.window.Tree()), kDriveNodes);
        QVERIFY(f.window.Tree().IsFolder(0));
        QCOMPARE(f.window.TreeView1->model()->rowCount(), 4);
        QCOMPARE(CurrentCatalog, std::string());
        QCOMPARE(EntryCount, 5);
        QCOMPARE(f.window.ProgressBar1->maximum(), 5);
        QCOMPARE(f.window.ProgressBar1->value(), 0);
        QCOMPARE(f.window.windowTitle(), QString("Vaultry"));
    }

    // Update replaces the focused catalog's content, whatever else is selected;
    // the catalog keeps its name and ends the only selected and focused one.
    void updateReplacesTheFocusedCatalog() {
        Fixture f;
        BoxAnswerer answerer;
        SelectAllListItems(f.window.ListBox1); // Zulu, the last, is focused
        QString nameShown;
        bool nameReadOnly = false;
        f.Update(1, [&] {
            nameShown = f.window.Form_Update->Edit1->text();
            nameReadOnly = f.window.Form_Update->Edit1->isReadOnly();
        });

        QCOMPARE(nameShown, QString("Zulu"));
        QVERIFY(nameReadOnly);
        QVERIFY(answerer.boxes.empty());
        QCOMPARE(FileContent(f.CatalogFile("Zulu")), kDriveCatalog);
        QCOMPARE(FileContent(f.CatalogFile("Alpha")), QByteArray("one\r\n\ttwo\r\n"));
        QCOMPARE(f.CatalogFiles(), (QStringList{"Alpha.txt", "Zulu.txt"}));
        QCOMPARE(Texts(f.window.ListBox1, true), QStringList{"Zulu"});
        QCOMPARE(f.window.ListBox1->currentItem()->text(), QString("Zulu"));
        QCOMPARE(f.window.StatusText(1), QString("Zulu"));
        QCOMPARE(f.window.StatusText(2), QString("5 files and folders"));
        QCOMPARE(CurrentCatalog, std::string());

        // The drive changed: a second Update writes the new scan.
        f.WriteFile("drive/A/y.dat");
        QVERIFY(QFile::remove(QString::fromStdString(f.CorePath("drive/a.doc"))));
        f.Update(1);
        QCOMPARE(FileContent(f.CatalogFile("Zulu")),
                 QByteArray("A\r\n\tx.dat\r\n\ty.dat\r\nC\r\nb.txt\r\n"));
        QCOMPARE(f.window.StatusText(2), QString("5 files and folders"));
        QCOMPARE(Texts(f.window.ListBox1, true), QStringList{"Zulu"});
    }

    // A dialog that is not accepted changes nothing at all.
    void cancelledDialogChangesNothing() {
        Fixture f;
        BoxAnswerer answerer;
        for (DriveDialog* d : {static_cast<DriveDialog*>(f.window.Form_New),
                               static_cast<DriveDialog*>(f.window.Form_Update)}) {
            WhenModal(d, [d] { d->Button2->click(); });
            (d == f.window.Form_New ? f.window.Action_Add : f.window.Action_Update)->trigger();
        }
        VerifyUntouched(f, {"Alpha.txt", "Zulu.txt"});
        QVERIFY(answerer.boxes.empty());
        QCOMPARE(f.window.StatusText(2), QString("2 files and folders"));
        QCOMPARE(f.window.StatusText(3), QString("../one/two"));
        QCOMPARE(f.window.ProgressBar1->value(), 5);
    }

    // A drive with only dot entries: "Cannot create catalog.", panel 2 shows its
    // text from before, panel 3 is emptied, the progress bar stays as it was.
    void nothingCounted() {
        Fixture f;
        f.MakeFolder("dots/.config");
        f.WriteFile("dots/.config/a");
        f.WriteFile("dots/.profile");
        f.window.SetVolumeSource(std::make_shared<FolderVolumeSource>(
            std::vector<FolderVolume>{{f.CorePath("first"), ""}, {f.CorePath("dots"), "Dots"}}));
        BoxAnswerer answerer;
        f.Add(1);

        QCOMPARE(answerer.Texts(), QStringList{"Cannot create catalog."});
        QCOMPARE(answerer.boxes.front().title, QString("Information"));
        QCOMPARE(answerer.boxes.front().icon, QMessageBox::Information);
        QCOMPARE(answerer.boxes.front().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        VerifyUntouched(f, {"Alpha.txt", "Zulu.txt"});
        QCOMPARE(f.window.StatusText(2), QString("2 files and folders"));
        QCOMPARE(f.window.StatusText(3), QString());
        QCOMPARE(f.window.ProgressBar1->value(), 5);
        QCOMPARE(f.window.windowTitle(), QString("Vaultry"));
    }

    // Esc seen at a poll of the count pass: no message, no file, the tree and
    // CurrentCatalog unchanged, panel 2 empty, progress 0, default cursor.
    void escInTheCountPass() {
        Fixture f;
        for (int i = 0; i < 100; ++i) {
            f.MakeFolder(QString("big/d%1").arg(i));
            f.WriteFile(QString("big/d%1/x").arg(i));
            f.WriteFile(QString("big/d%1/y").arg(i));
        }
        f.window.SetVolumeSource(std::make_shared<FolderVolumeSource>(
            std::vector<FolderVolume>{{f.CorePath("first"), ""}, {f.CorePath("big"), "Big"}}));
        // Esc goes down at the first event pass of a poll and stays down.
        bool pressed = false;
        SetEventPassHook([&] {
            f.window.ShowProgressNow();
            if (!pressed) {
                pressed = true;
                SendEsc(&f.window, QEvent::KeyPress);
            }
        });
        BoxAnswerer answerer;
        // A time slice passes before the count pass, so its first slow poll
        // handles events.
        f.Add(1, QString(), [] { QThread::msleep(30); });
        SetEventPassHook([&f] { f.window.ShowProgressNow(); });
        SendEsc(&f.window, QEvent::KeyRelease);

        QVERIFY(pressed);
        QVERIFY2(EntryCount < 300, qPrintable(QString::number(EntryCount)));
        QVERIFY(answerer.boxes.empty());
        VerifyUntouched(f, {"Alpha.txt", "Zulu.txt"});
        QCOMPARE(f.window.StatusText(2), QString());
        QCOMPARE(f.window.StatusText(3), QString("../one/two"));
        QCOMPARE(f.window.ProgressBar1->value(), 0);
    }

    // Esc seen at the 50th node of the tree pass: the 49 nodes before it stay,
    // in the order the drive listed them, unsorted; CurrentCatalog is empty; no
    // message, no file, the list unchanged; panel 2 empty, progress 0.
    void escInTheTreePass() {
        Fixture f;
        for (int i = 0; i < 30; ++i) {
            f.MakeFolder(QString("big/d%1").arg(i));
            f.WriteFile(QString("big/d%1/x").arg(i));
            f.WriteFile(QString("big/f%1").arg(i));
        }
        f.window.SetVolumeSource(std::make_shared<FolderVolumeSource>(
            std::vector<FolderVolume>{{f.CorePath("first"), ""}, {f.CorePath("big"), "Big"}}));
        int added = 0;
        f.window.Tree().SetOnAddition([&](NodeId node) {
            if (++added == 50)
                SendEsc(&f.window, QEvent::KeyPress);
            f.window.TreeView1Addition(node);
        });
        CatalogLoading = true;
        BoxAnswerer answerer;
        f.Add(1);
        f.window.Tree().SetOnAddition([&f](NodeId node) { f.window.TreeView1Addition(node); });
        SendEsc(&f.window, QEvent::KeyRelease);

        // What the tree pass adds first, by a pass of its own without a hook.
        CatalogTree full;
        AddFolderToTree(full, f.CorePath("big"), kNoNode);
        QCOMPARE(full.Count(), 90);
        const QStringList expected = TreeTexts(full).mid(0, 49);

        QCOMPARE(f.window.Tree().Count(), 49);
        QCOMPARE(TreeTexts(f.window.Tree()), expected);
        QVERIFY(!f.window.TreeModel()->IsSuspended());
        QVERIFY(f.window.TreeView1->model()->rowCount() > 0);
        QCOMPARE(CurrentCatalog, std::string());
        QCOMPARE(CatalogLoading, false);
        QVERIFY(answerer.boxes.empty());
        QCOMPARE(f.CatalogFiles(), (QStringList{"Alpha.txt", "Zulu.txt"}));
        QCOMPARE(Texts(f.window.ListBox1, true), QStringList{"Alpha"});
        QCOMPARE(f.window.StatusText(1), QString("Alpha"));
        QCOMPARE(f.window.StatusText(2), QString());
        QCOMPARE(f.window.ProgressBar1->value(), 0);
    }

    // A write that fails: "Operation aborted, no catalog added." after the whole
    // scan; the tree holds the sorted scan, panels 2 and 3 are empty, the list and
    // every catalog file are as they were, and nothing is written anywhere else.
    void writeFailure_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("catalog folder missing") << "missing folder";
        QTest::newRow("read-only catalog folder") << "read-only folder";
        QTest::newRow("Update of a read-only catalog file") << "read-only file";
        QTest::newRow("name with a slash") << "slash";
        QTest::newRow("name climbing out of the folder") << "dot-dot";
    }

    void writeFailure() {
        QFETCH(QString, failure);
        Fixture f;
        const QString catalogs = QString::fromStdString(CatalogFolder);
        f.MakeFolder("Catalogs/sub");
        bool busyAtTheBox = false;
        BoxAnswerer answerer;
        answerer.onBox = [&] { busyAtTheBox = IsBusy(); };

        if (failure == "missing folder") {
            CatalogFolder = f.CorePath("gone/Catalogs/");
            f.Add(1);
            QVERIFY(!QFileInfo::exists(QString::fromStdString(f.CorePath("gone"))));
            CatalogFolder = catalogs.toStdString();
        } else if (failure == "read-only folder") {
            if (geteuid() == 0)
                QSKIP("runs as root, and root writes into a read-only folder all the same (.ci/run "
                      "runs the tests again as an unprivileged user)");
            QVERIFY(chmod(CatalogFolder.c_str(), 0555) == 0);
            f.Add(1);
            chmod(CatalogFolder.c_str(), 0755);
        } else if (failure == "read-only file") {
            QVERIFY(chmod(f.CatalogFile("Alpha").toLocal8Bit().constData(), 0444) == 0);
            f.Update(1);
        } else if (failure == "slash") {
            f.Add(1, "sub/New");
            QCOMPARE(QDir(catalogs + "sub").entryList(QDir::Files | QDir::Hidden), QStringList());
        } else {
            f.Add(1, "../New");
            QVERIFY(!QFileInfo::exists(f.Path("New.txt")));
        }

        // The dialog warned about the slash as it was typed, and let it pass.
        QStringList expected{"Operation aborted, no catalog added."};
        if (failure == "slash" || failure == "dot-dot")
            expected.prepend("Wrong character \\ / : ? \" < > |");
        QCOMPARE(answerer.Texts(), expected);
        QCOMPARE(answerer.boxes.back().title, QString("Information"));
        QCOMPARE(answerer.boxes.back().icon, QMessageBox::Information);
        QVERIFY(busyAtTheBox);
        QCOMPARE(TreeTexts(f.window.Tree()), kDriveNodes);
        QCOMPARE(CurrentCatalog, std::string());
        QCOMPARE(f.CatalogFiles(), (QStringList{"Alpha.txt", "Zulu.txt"}));
        QCOMPARE(FileContent(f.CatalogFile("Alpha")), QByteArray("one\r\n\ttwo\r\n"));
        QCOMPARE(Texts(f.window.ListBox1), (QStringList{"Alpha", "Zulu"}));
        QCOMPARE(Texts(f.window.ListBox1, true), QStringList{"Alpha"});
        QCOMPARE(f.window.StatusText(1), QString("Alpha"));
        QCOMPARE(f.window.StatusText(2), QString());
        QCOMPARE(f.window.StatusText(3), QString());
        QCOMPARE(f.window.ProgressBar1->value(), 0);
        QCOMPARE(f.window.windowTitle(), QString("Vaultry"));
    }

    // A new catalog that the catalog filter hides: the list keeps the refill's
    // selection, and the panels name the catalog written and its count.
    void filterHidesTheNewCatalog() {
        Fixture f;
        CatalogFilter = "al";
        f.window.RefillCatalogList();
        f.Add(1, "Zed");
        CatalogFilter.clear();

        QCOMPARE(FileContent(f.CatalogFile("Zed")), kDriveCatalog);
        QCOMPARE(Texts(f.window.ListBox1), QStringList{"Alpha"});
        QCOMPARE(Texts(f.window.ListBox1, true), QStringList{"Alpha"});
        QCOMPARE(f.window.ListBox1->currentRow(), 0);
        QCOMPARE(f.window.StatusText(1), QString("Zed"));
        QCOMPARE(f.window.StatusText(2), QString("5 files and folders"));
    }

    // While Add runs, commands that change the tree or the catalog list do not:
    // neither a second Add nor Select All nor the sort order.
    void commandsWaitWhileAddRuns() {
        Fixture f;
        bool secondDialog = false;
        bool busy = false;
        f.window.Tree().SetOnAddition([&](NodeId node) {
            if (node == 2) {
                busy = IsBusy();
                WhenModal(f.window.Form_New, [&] {
                    secondDialog = true;
                    f.window.Form_New->reject();
                });
                f.window.Action_Add->trigger();
                f.window.Action_SelectAll->trigger();
                f.window.Action_Sort->trigger();
            }
            f.window.TreeView1Addition(node);
        });
        f.Add(1);
        f.window.Tree().SetOnAddition([&f](NodeId node) { f.window.TreeView1Addition(node); });

        QVERIFY(busy);
        QVERIFY(!secondDialog);
        QVERIFY(f.window.Action_Sort->isChecked());
        QCOMPARE(Texts(f.window.ListBox1), (QStringList{"Alpha", "Disk One", "Zulu"}));
        QCOMPARE(Texts(f.window.ListBox1, true), QStringList{"Disk One"});
        QCOMPARE(FileContent(f.CatalogFile("Disk One")), kDriveCatalog);
    }
};

QTEST_MAIN(AddUpdateTest)
#include "AddUpdateTest.moc"
