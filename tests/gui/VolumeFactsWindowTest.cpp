// What the window makes of the volume facts beside the catalogs: the connected
// mark of the catalogs whose volume is mounted (following the mount table), the
// mark of the catalog's drive in the Update dialog, the Catalog details window
// with its note, the search of the notes, and Open and Show in folder.
#include "core/catalog/CatalogFolder.h"
#include "core/catalog/VolumeFacts.h"
#include "core/scan/DriveList.h"
#include "gui/browse/EntryOpener.h"
#include "gui/catalogs/CatalogDetailsDialog.h"
#include "gui/catalogs/ConnectedCatalogs.h"
#include "gui/catalogs/ConnectedMark.h"
#include "gui/catalogs/MountWatch.h"
#include "gui/common/ByteListWidget.h"
#include "gui/scan/ScanCommands.h"
#include "gui/scan/UpdateCatalogDialog.h"

#include "BrowseFixture.h"
#include "DialogDriver.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

using namespace browsetest;
using vaultry::test::BoxAnswerer;
using vaultry::test::ShownBox;
using vaultry::test::whenModal;

namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A machine of its own for the mount table: sysfs knows the USB stick sdb1
// (8:17), udev links its UUID, and the stick's mount point is a real folder.
// The mount table lists the stick only while mounted.
class FakeMachine {
public:
    FakeMachine() {
        const fs::path root = m_dir.path().toStdString();
        const fs::path partition = root / "sys/devices/usb1/sdb/sdb1";
        writeText(partition / "dev", "8:17\n");
        writeText(partition / "uevent", "DEVNAME=sdb1\nDEVTYPE=partition\n");
        writeText(partition / "partition", "1\n");
        writeText(partition.parent_path() / "removable", "1\n");
        fs::create_directories(root / "sys/dev/block");
        fs::create_symlink("../../devices/usb1/sdb/sdb1", root / "sys/dev/block/8:17");
        fs::create_directories(root / "dev/disk/by-uuid");
        fs::create_symlink("../../sdb1", root / "dev/disk/by-uuid/1234-ABCD");
        fs::create_directories(root / "dev/disk/by-label");
        fs::create_directories(mountPoint());
        setMounted(false);
    }

    [[nodiscard]] SystemPaths paths() const {
        const std::string root = m_dir.path().toStdString();
        return SystemPaths{root + "/mountinfo", root + "/sys", root + "/dev",
                           root + "/dev/disk/by-label", root + "/dev/disk/by-uuid"};
    }
    [[nodiscard]] std::string mountPoint() const {
        return m_dir.path().toStdString() + "/media/STICK";
    }
    [[nodiscard]] std::string otherDrive() const { return m_dir.path().toStdString(); }

    // Writes the mount table with or without the stick.
    void setMounted(bool mounted) const {
        std::string table = "1 0 0:22 / / rw - tmpfs tmpfs rw\n";
        if (mounted)
            table += "42 1 8:17 / " + mountPoint() + " rw,nosuid - ext4 /dev/sdb1 rw\n";
        writeText(paths().mountInfo, table);
    }

private:
    QTemporaryDir m_dir;
};

// The facts of a catalog scanned from the stick.
VolumeFacts stickFacts() {
    VolumeFacts facts;
    facts.label = "STICK";
    facts.uuid = "1234-ABCD";
    facts.fileSystem = "ext4";
    facts.capacity = 16008609792;
    facts.freeSpace = 1073741824;
    facts.mountPoint = "/media/user/STICK";
    facts.root = "/";
    facts.device = "/dev/sdb1";
    facts.model = "Acme Flash Drive";
    facts.scanned = "2026-12-16T10:20:30+01:00";
    facts.entries = 1234;
    return facts;
}

// What the window hands the desktop to open, caught instead of opened.
class DesktopCatcher : public QObject {
    Q_OBJECT

public:
    DesktopCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~DesktopCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList opened;

public slots:
    void open(const QUrl& url) { opened << url.toString(QUrl::FullyEncoded); }
};

// The window over "Other" (facts of a volume that is not mounted), "Plain" (no
// facts) and "Stick" (facts of the stick), watching the fake machine's table.
struct FactsWindow : BrowseWindow {
    FactsWindow() : BrowseWindow(QStringList{}) {
        VolumeFacts other = stickFacts();
        other.uuid = "9999-0000";
        other.label = "OTHER";
        writeFile("Catalogs/Other.txt", "o\r\n");
        writeFacts(factsFile("Other"), other);
        writeFile("Catalogs/Plain.txt", "p\r\n");
        writeFile("Catalogs/Stick.txt", "s\r\n");
        writeFacts(factsFile("Stick"), stickFacts());
        w->createDialogs();
        w->mountWatch()->setSystemPaths(machine.paths());
        w->catalogList()->refill();
    }

    [[nodiscard]] std::string factsFile(const QString& name) const {
        return path("Catalogs/" + name + ".vol").toStdString();
    }
    [[nodiscard]] QListWidgetItem* item(const QString& name) const {
        return w->catalogList()->item(row(name));
    }
    // The catalogs that carry the mark, top to bottom.
    [[nodiscard]] QStringList marked() const {
        QStringList names;
        for (int i = 0; i < w->catalogList()->count(); ++i) {
            if (hasConnectedMark(w->catalogList()->item(i)))
                names << w->catalogList()->item(i)->text();
        }
        return names;
    }
    // The tooltip the list shows over the catalog.
    [[nodiscard]] QString toolTipOf(const QString& name) const {
        CatalogListWidget* list = w->catalogList();
        return list->toolTipAt(list->visualItemRect(item(name)).center());
    }

    FakeMachine machine;
};

// What a screen reader is told of the list's entry of that text beside its name:
// its accessible description; "(no entry)" when the list has none of that name.
QString accessibleDescriptionOf(QWidget* list, const QString& text) {
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    for (int i = 0; view != nullptr && i < view->childCount(); ++i) {
        QAccessibleInterface* entry = view->child(i);
        if (entry != nullptr && entry->text(QAccessible::Name) == text)
            return entry->text(QAccessible::Description);
    }
    return QStringLiteral("(no entry)");
}

} // namespace

class VolumeFactsWindowTest : public QObject {
    Q_OBJECT

private slots:
    // No session bus: Show in folder opens the folder (a bus of its own, with a
    // file manager on it, is the desktop suite's).
    void initTestCase() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"); }

    // Open and Show in folder from the tree and from a result: the file on the
    // mounted stick goes to the desktop; otherwise a box tells why not: the
    // entry gone from the disk, the disk not connected (where it is kept, or
    // that no note says), a catalog without facts, a result of a catalog
    // changed since the search. The menu's view decides over the focus.
    void openAndShowInFolder() {
        FactsWindow f;
        MainWindow& w = *f.w;
        const std::string media = f.machine.mountPoint();
        writeText(media + "/Docs/plan.txt", "plan");
        f.writeFile("Catalogs/Stick.txt", "Docs\r\n\tplan.txt\r\n\tgone.txt\r\n");
        VolumeFacts facts = stickFacts();
        facts.note = "Shelf 2, box 3";
        writeFacts(f.factsFile("Stick"), facts);
        f.machine.setMounted(true);
        w.mountWatch()->reread();
        w.catalogList()->refill();
        DesktopCatcher desktop;
        BoxAnswerer answerer;
        const QString docs =
            QUrl::fromLocalFile(QString::fromStdString(media + "/Docs")).toString();
        QAction* open = w.commands().openEntry;
        QAction* show = w.commands().showInFolder;
        CatalogViewer* viewer = w.viewer();
        const auto selectNode = [&](int index) {
            viewer->view()->setFocus();
            viewer->selectNode(viewer->tree().nodeAtIndex(index));
        };

        f.open("Stick");
        selectNode(1);
        open->trigger();
        QCOMPARE(desktop.opened, QStringList{docs + "/plan.txt"});
        show->trigger();
        QTRY_COMPARE(desktop.opened.size(), 2);
        QCOMPARE(desktop.opened.last(), docs);

        // A result, while the result list has the focus; from the tree's menu,
        // the tree's node all the same.
        w.toggleFindPanel();
        f.search("docs");
        ResultListView* results = w.findPanel()->resultList();
        results->setFocus();
        QVERIFY(results->hasFocus());
        results->selectRow(0);
        open->trigger();
        QCOMPARE(desktop.opened.last(), docs);
        emit viewer->view()->customContextMenuRequested(QPoint(2, 2));
        QTRY_VERIFY(w.treeMenu()->isVisible());
        open->trigger();
        w.treeMenu()->hide();
        QCOMPARE(desktop.opened.last(), docs + "/plan.txt");
        QCOMPARE(desktop.opened.size(), 4);

        const auto boxFor = [&](QAction* command) {
            const size_t before = answerer.boxes.size();
            command->trigger();
            return answerer.boxes.size() == before + 1 ? answerer.boxes.back().text : QString();
        };
        selectNode(2);
        QCOMPARE(boxFor(open), QString::fromStdString("gone.txt is no longer on the disk STICK: "
                                                      "nothing is at " +
                                                      media + "/Docs/gone.txt."));
        f.machine.setMounted(false);
        w.mountWatch()->reread();
        selectNode(1);
        const QString away = "plan.txt is on the disk STICK, which is not connected.";
        QCOMPARE(boxFor(show), away + " Kept at: Shelf 2, box 3.");
        facts.note.clear();
        writeFacts(f.factsFile("Stick"), facts);
        QCOMPARE(boxFor(open),
                 away + " No note tells where it is kept: Catalog details (Ctrl+I) keeps one.");
        f.writeFile("Catalogs/Plain.txt", "Box\r\n");
        f.open("Plain");
        selectNode(0);
        QCOMPARE(boxFor(open), QString("Box is in the catalog Plain, which does not record its "
                                       "disk: update the catalog with the disk connected to "
                                       "record it."));
        f.focus("Stick");
        f.search("plan");
        f.writeFile("Catalogs/Stick.txt", "Docs\r\n\tplan.txt\r\n");
        w.activateWindow(); // back from the boxes
        results->setFocus();
        QTRY_VERIFY(results->hasFocus());
        results->selectRow(0);
        QCOMPARE(boxFor(open), QString("The catalog Stick has changed since the search: search "
                                       "again to open plan.txt."));
        for (const ShownBox& box : answerer.boxes)
            QCOMPARE(box.title, QString("Information"));
        QCOMPARE(desktop.opened.size(), 4);
    }

    // The mark follows the mount table: the stick's catalog is marked while the
    // stick is mounted, by its name whatever the order, and the names stay.
    void catalogListMarksConnectedVolumes() {
        FactsWindow f;
        const QStringList names{"Other", "Plain", "Stick"};
        QCOMPARE(f.marked(), QStringList());
        QVERIFY(f.item("Stick")->icon().isNull()); // no mark anywhere: no room kept
        QCOMPARE(f.toolTipOf("Stick"), QString());

        f.machine.setMounted(true);
        f.w->mountWatch()->reread();
        QCOMPARE(f.marked(), QStringList{"Stick"});
        QCOMPARE(f.toolTipOf("Stick"),
                 "Connected at " + QString::fromStdString(f.machine.mountPoint()));
        QCOMPARE(f.toolTipOf("Plain"), QString());
        // A screen reader hears the mark in the entry's description.
        QCOMPARE(accessibleDescriptionOf(f.w->catalogList(), "Stick"),
                 "connected at " + QString::fromStdString(f.machine.mountPoint()));
        QCOMPARE(accessibleDescriptionOf(f.w->catalogList(), "Plain"), QString());
        QVERIFY(!f.item("Plain")->icon().isNull()); // a blank keeps the names aligned
        QStringList shown;
        for (int i = 0; i < f.w->catalogList()->count(); ++i)
            shown << f.w->catalogList()->item(i)->text();
        QCOMPARE(shown, names);

        // Descending order: the mark stays with the catalog.
        f.w->commands().sort->trigger();
        QCOMPARE(f.w->catalogList()->item(0)->text(), QString("Stick"));
        QCOMPARE(f.marked(), QStringList{"Stick"});
        // A refill (here after Rename) reads the facts again, under the new name.
        QVERIFY(renameCatalogFile("Stick", "Stick 2"));
        f.w->catalogList()->refill();
        QCOMPARE(f.marked(), QStringList{"Stick 2"});

        f.machine.setMounted(false);
        f.w->mountWatch()->reread();
        QCOMPARE(f.marked(), QStringList());
        QVERIFY(f.w->catalogList()->item(0)->icon().isNull());
        QVERIFY(!f.w->catalogList()->item(0)->data(Qt::AccessibleDescriptionRole).isValid());
    }

    // The Update dialog marks the drive that holds the catalog's volume; the
    // selection stays on the first entry, as ever. A catalog without facts marks
    // nothing.
    void updateDialogMarksTheCatalogsDrive() {
        FactsWindow f;
        f.machine.setMounted(true);
        f.w->mountWatch()->reread();
        f.w->scanCommands()->setVolumeSource(
            std::make_shared<FolderVolumeSource>(std::vector<FolderVolume>{
                {f.machine.otherDrive(), ""}, {f.machine.mountPoint(), "STICK"}}));
        UpdateCatalogDialog* d = f.w->updateDialog();
        for (const QString& name : {QString("Stick"), QString("Plain")}) {
            f.focus(name);
            QList<bool> marks;
            QString toolTip, description;
            int selected = -1;
            whenModal(d, [&] {
                for (int i = 0; i < d->driveList()->count(); ++i)
                    marks << hasConnectedMark(d->driveList()->item(i));
                toolTip = d->driveList()->item(1)->toolTip();
                description =
                    accessibleDescriptionOf(d->driveList(), d->driveList()->item(1)->text());
                selected = d->driveList()->currentRow();
                d->cancelButton()->click();
            });
            f.w->commands().update->trigger();
            vaultry::test::waitUntilIdle();
            QCOMPARE(selected, 0);
            if (name == "Stick") {
                QCOMPARE(marks, (QList<bool>{false, true}));
                QCOMPARE(toolTip, "Connected at " + QString::fromStdString(f.machine.mountPoint()));
                QCOMPARE(description,
                         "connected at " + QString::fromStdString(f.machine.mountPoint()));
            } else {
                QCOMPARE(marks, (QList<bool>{false, false}));
                QCOMPARE(toolTip, QString());
            }
        }
    }

    // Ctrl+I shows the facts of the focused catalog in readable form, the exact
    // sizes in tooltips; OK keeps a changed note with the other facts, Cancel
    // keeps the note as it was.
    void detailsShowTheFactsAndKeepTheNote() {
        FactsWindow f;
        CatalogDetailsDialog* d = f.w->detailsDialog();
        f.focus("Stick");
        QMap<QString, QString> shown;
        QString capacityTip;
        bool noFactsShown = true;
        whenModal(d, [&] {
            for (const char* key : {"label", "uuid", "filesystem", "capacity", "free", "mountpoint",
                                    "root", "device", "model", "entries"})
                shown[key] = d->factText(key);
            capacityTip = d->factToolTip("capacity");
            noFactsShown = d->noFactsLabel()->isVisible();
            QCOMPARE(QApplication::focusWidget(), d->noteEdit());
            QTest::keyClicks(d->noteEdit(), "Shelf 2, box 3");
            QTest::keyClick(d->noteEdit(), Qt::Key_Return);
            QTest::keyClicks(d->noteEdit(), "Top");
            d->okButton()->click();
        });
        QTest::keyClick(f.w->catalogList(), Qt::Key_I, Qt::ControlModifier);
        QVERIFY(!noFactsShown);
        QCOMPARE(shown["label"], QString("STICK"));
        QCOMPARE(shown["uuid"], QString("1234-ABCD"));
        QCOMPARE(shown["filesystem"], QString("ext4"));
        QCOMPARE(shown["capacity"], QString("14.9 GiB"));
        QCOMPARE(shown["free"], QString("1.0 GiB"));
        QCOMPARE(capacityTip.remove(QRegularExpression("[^0-9a-z ]")),
                 QString("16008609792 bytes"));
        QCOMPARE(shown["mountpoint"], QString("/media/user/STICK"));
        QCOMPARE(shown["root"], QString("/"));
        QCOMPARE(shown["device"], QString("/dev/sdb1"));
        QCOMPARE(shown["model"], QString("Acme Flash Drive"));
        QCOMPARE(shown["entries"].remove(QRegularExpression("[^0-9]")), QString("1234"));
        VolumeFacts saved;
        QVERIFY(readFacts(f.factsFile("Stick"), saved));
        QCOMPARE(saved.note, std::string("Shelf 2, box 3\nTop"));
        VolumeFacts expected = stickFacts();
        expected.note = saved.note;
        QCOMPARE(formatFacts(saved), formatFacts(expected));

        // Cancel (and Esc) keep the note.
        whenModal(d, [d] {
            QCOMPARE(d->noteEdit()->toPlainText(), QString("Shelf 2, box 3\nTop"));
            d->noteEdit()->setPlainText("changed my mind");
            d->cancelButton()->click();
        });
        f.w->commands().details->trigger();
        QVERIFY(readFacts(f.factsFile("Stick"), saved));
        QCOMPARE(saved.note, std::string("Shelf 2, box 3\nTop"));
    }

    // A catalog without facts says so; OK with an unchanged note makes no file,
    // a note typed makes a file with the note only. A facts file that can't be
    // read is never replaced: OK says why and the note stays in the editor.
    void detailsOfACatalogWithoutFacts() {
        FactsWindow f;
        CatalogDetailsDialog* d = f.w->detailsDialog();
        f.focus("Plain");
        QString noFacts;
        whenModal(d, [&] {
            noFacts = d->noFactsLabel()->isVisible() ? d->noFactsLabel()->text() : QString();
            d->okButton()->click();
        });
        f.w->commands().details->trigger();
        QCOMPARE(noFacts, QString("No volume facts were recorded for this catalog. An Update of "
                                  "the catalog records them."));
        QVERIFY(!QFile::exists(f.path("Catalogs/Plain.vol")));

        whenModal(d, [d] {
            d->noteEdit()->setPlainText("Drawer");
            d->okButton()->click();
        });
        f.w->commands().details->trigger();
        VolumeFacts saved;
        QVERIFY(readFacts(f.factsFile("Plain"), saved));
        QCOMPARE(saved.note, std::string("Drawer"));
        QVERIFY(!saved.hasVolume());

        // Unreadable: a folder stands where the facts file goes.
        QVERIFY(QFile::remove(f.path("Catalogs/Plain.vol")));
        QVERIFY(QDir().mkpath(f.path("Catalogs/Plain.vol")));
        BoxAnswerer answerer;
        bool openAfterOk = false;
        whenModal(d, [&] {
            d->noteEdit()->setPlainText("Attic");
            d->okButton()->click();
            openAfterOk = d->isVisible() && d->noteEdit()->toPlainText() == "Attic";
            d->cancelButton()->click();
        });
        f.w->commands().details->trigger();
        QVERIFY(openAfterOk);
        QCOMPARE(answerer.boxes.size(), size_t(1));
        QVERIFY2(answerer.boxes[0].text.startsWith("Cannot open file "),
                 qPrintable(answerer.boxes[0].text));
        QVERIFY(QFileInfo(f.path("Catalogs/Plain.vol")).isDir());
    }

    // The search lists each searched catalog whose note holds the terms once,
    // after the entries, in its own look; the entries stay as they were. Enter
    // on a note line selects and opens its catalog.
    void searchFindsNotes() {
        FactsWindow f;
        f.writeFile("Catalogs/Stick.txt", "boxes\r\n\tbox.txt\r\nother\r\n");
        f.writeFile("Catalogs/Plain.txt", "Box\r\n");
        VolumeFacts facts = stickFacts();
        facts.note = "Shelf 2, BOX 3\nblue case";
        writeFacts(f.factsFile("Stick"), facts);
        facts.note = "box 7";
        writeFacts(f.factsFile("Other"), facts);
        f.w->catalogList()->refill();
        f.w->catalogList()->selectAllRows();

        f.search("box");
        const QStringList entries{"Plain: Box", "Stick: boxes", "Stick: box.txt"};
        const QStringList notes{"Note of Other: box 7", "Note of Stick: Shelf 2, BOX 3"};
        QCOMPARE(f.results(), entries + notes);
        QCOMPARE(f.w->statusPanels()->panelText(StatusPanel::Count), QString("5 items found"));
        ResultListModel* model = f.w->findPanel()->resultList()->resultModel();
        for (int row = 0; row < 5; ++row)
            QCOMPARE(model->isNoteLine(row), row >= 3);
        const QModelIndex note = model->index(4, 0);
        QVERIFY(note.data(Qt::FontRole).value<QFont>().italic());
        QVERIFY(!note.data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!model->index(0, 0).data(Qt::FontRole).isValid());
        QCOMPARE(note.data(Qt::ToolTipRole).toString(),
                 QString("Note of the catalog Stick:\nShelf 2, BOX 3\nblue case"));

        // Two terms on one line of the note; a term on another line is no match.
        f.search("shelf", "3");
        QCOMPARE(f.results(), QStringList{"Note of Stick: Shelf 2, BOX 3"});
        f.search("box", "blue");
        QCOMPARE(f.results(), QStringList());
        // Only the searched catalogs' notes.
        f.focus("Plain");
        f.search("box");
        QCOMPARE(f.results(), QStringList{"Plain: Box"});

        // Enter on a note line: its catalog selected and on view.
        f.w->catalogList()->selectAllRows();
        f.search("case");
        QCOMPARE(f.results(), QStringList{"Note of Stick: blue case"});
        ResultListView* results = f.w->findPanel()->resultList();
        results->setFocus();
        results->selectRow(0);
        QCOMPARE(f.w->resultJump()->selectedResultText(), std::string());
        QTest::keyClick(results, Qt::Key_Return);
        vaultry::test::waitUntilIdle();
        QCOMPARE(f.w->catalogList()->focusedCatalog(), std::string("Stick"));
        QCOMPARE(f.w->viewer()->currentCatalog(), std::string("Stick"));
        QCOMPARE(f.w->statusPanels()->panelText(StatusPanel::Catalog), QString("Stick"));
    }
};

QTEST_MAIN(VolumeFactsWindowTest)
#include "VolumeFactsWindowTest.moc"
