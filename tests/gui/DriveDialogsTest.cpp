// The Add and Update dialogs: their layout and keys, the drive list with its
// root paths, the Add dialog's name rules and its refusal of an existing
// catalog, and the Update dialog's read-only name.
#include "core/scan/DriveList.h"
#include "core/settings/ProgramFolders.h"
#include "gui/app/MainWindow.h"
#include "gui/common/ByteListWidget.h"
#include "gui/scan/AddCatalogDialog.h"
#include "gui/scan/ScanCommands.h"
#include "gui/scan/UpdateCatalogDialog.h"

#include "DialogDriver.h"
#include "MainWindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

using namespace vaultry;
using vaultry::test::BoxAnswerer;
using vaultry::test::designFont;
using vaultry::test::MainWindowFixture;

namespace {

// A shown main window with its dialogs, whose drives are folders of its program
// folder unless given.
struct Fixture : MainWindowFixture {
    explicit Fixture(std::vector<FolderVolume> drives = {}) {
        newWindow(kWithDialogs | kShown);
        if (drives.empty()) {
            for (const char* name : {"sys", "stick", "dvd"})
                QDir().mkpath(path(name));
            drives = {{root("sys"), "System"}, {root("stick"), "My Stick"}, {root("dvd"), ""}};
        }
        setDrives(std::move(drives));
    }

    // The drives the window lists, as the Add and Update commands hand them to
    // their dialogs before showing them; the tests show the dialogs themselves.
    void setDrives(std::vector<FolderVolume> drives) {
        ScanCommands* commands = window().scanCommands();
        commands->setVolumeSource(std::make_shared<FolderVolumeSource>(std::move(drives)));
        window().addDialog()->setVolumeSource(&commands->volumeSource());
        window().updateDialog()->setVolumeSource(&commands->volumeSource());
    }

    [[nodiscard]] std::string root(const char* name) const { return path(name).toStdString(); }

    void addCatalogFile(const QString& name) {
        QFile file(QString::fromStdString(catalogFolder()) + name + ".txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
};

QStringList texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

void showActive(QDialog* dialog) {
    dialog->show();
    dialog->activateWindow();
    // The window system reports the activation before the widgets learn of it.
    QTRY_VERIFY(dialog->isActiveWindow());
}

// The forbidden-character message, 31 characters.
const QString kWrongCharacter = QStringLiteral("Wrong character \\ / : ? \" < > |");

// The label of the control (its buddy): the text above it.
const QLabel* labelOf(const QWidget* control) {
    for (const QLabel* label : control->window()->findChildren<QLabel*>()) {
        if (label->buddy() == control)
            return label;
    }
    return nullptr;
}

// The shortcuts of the widget's own commands.
QStringList shortcutsOf(const QWidget* widget) {
    QStringList keys;
    for (const QAction* action : widget->actions())
        keys << action->shortcut().toString(QKeySequence::PortableText);
    return keys;
}

} // namespace

class DriveDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // The dialogs' pixel sizes are checked at the font they are given for.
    void initTestCase() { QApplication::setFont(designFont()); }

    // Captions, texts, object names, default button, keys and the layout at the
    // 8-point font the pixel sizes are given for.
    void layout_data() {
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("driveLabel");
        QTest::addColumn<QString>("nameLabel");
        QTest::addColumn<QString>("closeKey");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("Add") << false << "Add"
                             << "Create catalog file from volume:"
                             << "Name of new catalog file:"
                             << "Ctrl+N" << false;
        QTest::newRow("Update") << true << "Update"
                                << "Update catalog file from volume:"
                                << "Existing catalog file to update:"
                                << "Ctrl+Shift+N" << true;
    }

    void layout() {
        QFETCH(bool, update);
        QFETCH(QString, caption);
        QFETCH(QString, driveLabel);
        QFETCH(QString, nameLabel);
        QFETCH(QString, closeKey);
        QFETCH(bool, readOnly);
        Fixture f;
        DriveChoiceDialog* dialog = update
                                        ? static_cast<DriveChoiceDialog*>(f.window().updateDialog())
                                        : static_cast<DriveChoiceDialog*>(f.window().addDialog());
        QVERIFY(dialog);
        const QLabel* driveListLabel = labelOf(dialog->driveList());
        const QLabel* nameEditLabel = labelOf(dialog->nameEdit());
        QVERIFY(driveListLabel && nameEditLabel);
        QCOMPARE(dialog->parentWidget(), &f.window());
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(driveListLabel->text(), driveLabel);
        QCOMPARE(nameEditLabel->text(), nameLabel);
        QCOMPARE(dialog->okButton()->text(), QString("&OK"));
        QCOMPARE(dialog->cancelButton()->text(), QString("&Cancel"));
        QVERIFY(dialog->okButton()->isDefault());
        QCOMPARE(dialog->nameEdit()->isReadOnly(), readOnly);
        QCOMPARE(dialog->driveList()->selectionMode(), QAbstractItemView::SingleSelection);
        // The dialog's own close key, then Esc.
        QCOMPARE(shortcutsOf(dialog), (QStringList{closeKey, "Esc"}));

        // The client size and the places of the controls as the dialog opens, at
        // its smallest; it can be made larger. The style's edit field may need a
        // pixel more than 21; what lies below it moves down by as much.
        const int more = std::max(0, dialog->nameEdit()->sizeHint().height() - 21);
        QCOMPARE(dialog->size(), QSize(185, 236 + more));
        QCOMPARE(dialog->minimumSize(), dialog->size());
        QVERIFY(dialog->maximumSize().width() > 185 && dialog->maximumSize().height() > 237);
        QCOMPARE(dialog->driveList()->geometry(), QRect(8, 24, 169, 113));
        QCOMPARE(dialog->nameEdit()->geometry(), QRect(8, 168, 169, 21 + more));
        QCOMPARE(dialog->okButton()->geometry(), QRect(8, 202 + more, 81, 25));
        QCOMPARE(dialog->cancelButton()->geometry(), QRect(96, 202 + more, 81, 25));
        QCOMPARE(driveListLabel->geometry(), QRect(8, 8, 169, 13));
        QCOMPARE(nameEditLabel->geometry(), QRect(8, 152, 169, 13));
        // Both labels fit on their line.
        for (const QLabel* label : {driveListLabel, nameEditLabel})
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        if (update) {
            const QPalette p = dialog->nameEdit()->palette();
            QCOMPARE(p.color(QPalette::Active, QPalette::Base),
                     p.color(QPalette::Active, QPalette::Button));
        }
    }

    // Every show lists the drives anew: the first entry is the bare root, every
    // other one the root, a blank and the label; each carries its root as item
    // data. The first entry is selected, the list focused, the dialog centred.
    void showListsTheDrives() {
        Fixture f;
        MainWindow& w = f.window();
        w.move(100, 50);
        AddCatalogDialog* dialog = w.addDialog();
        showActive(dialog);
        const QString base = f.programDir();
        QCOMPARE(texts(dialog->driveList()),
                 (QStringList{base + "/sys", base + "/stick My Stick", base + "/dvd "}));
        for (int row = 0; row < 3; ++row) {
            const char* names[] = {"sys", "stick", "dvd"};
            QCOMPARE(dialog->driveList()->item(row)->data(kDriveRootRole).toByteArray(),
                     QByteArray(f.root(names[row]).c_str()));
        }
        QCOMPARE(dialog->driveList()->selectedItems().size(), 1);
        QCOMPARE(dialog->driveList()->currentRow(), 0);
        QCOMPARE(dialog->driveRoot(), f.root("sys"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->driveList()));
        // The first show of the Add dialog is centred by the desktop as well,
        // which keeps it off negative coordinates; later shows are centred over
        // the main window alone, as the Update dialog always is.
        const QRect main = w.frameGeometry();
        const QSize size = dialog->frameGeometry().size();
        QCOMPARE(dialog->pos(),
                 QPoint(std::max(main.left() + (main.width() - size.width()) / 2, 0),
                        std::max(main.top() + (main.height() - size.height()) / 2, 0)));
        dialog->reject();
        w.move(-600, 50);
        QTRY_COMPARE(w.frameGeometry().left(), -600);
        for (DriveChoiceDialog* d : {static_cast<DriveChoiceDialog*>(dialog),
                                     static_cast<DriveChoiceDialog*>(w.updateDialog())}) {
            showActive(d);
            // Centred within a pixel or two: the offscreen platform tells the
            // window its frame only after the placement.
            const QPoint offset = d->frameGeometry().center() - w.frameGeometry().center();
            QVERIFY2(offset.manhattanLength() <= 4, qPrintable(d->objectName()));
            QVERIFY(d->pos().x() < 0);
            d->reject();
        }

        // A drive that went away is gone at the next show.
        f.setDrives({{f.root("stick"), "My Stick"}});
        showActive(w.updateDialog());
        QCOMPARE(texts(w.updateDialog()->driveList()), QStringList{base + "/stick"});
        QCOMPARE(w.updateDialog()->driveRoot(), f.root("stick"));
        w.updateDialog()->reject();
    }

    // Choosing a drive puts its label, at most 100 characters, into the name;
    // the first entry and an entry without a label empty it.
    void choosingADriveTakesItsLabel_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("okEnabled");
        QTest::newRow("first entry") << 0 << "" << false;
        QTest::newRow("labelled") << 1 << "My Stick" << true;
        QTest::newRow("no label") << 2 << "" << false;
        QTest::newRow("long label") << 3 << QString(100, QChar(0x00E9)) << true;
    }

    void choosingADriveTakesItsLabel() {
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(bool, okEnabled);
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString();
        const std::string longLabel = QString(130, QChar(0x00E9)).toStdString();
        Fixture f({{root + "/a", "System"},
                   {root + "/b", "My Stick"},
                   {root + "/c", ""},
                   {root + "/d", longLabel}});
        AddCatalogDialog* dialog = f.window().addDialog();
        showActive(dialog);
        // A name typed before the choice is replaced.
        dialog->nameEdit()->setText("typed");
        const QRect rect = dialog->driveList()->visualItemRect(dialog->driveList()->item(row));
        QTest::mouseClick(dialog->driveList()->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(dialog->driveList()->currentRow(), row);
        QCOMPARE(dialog->nameEdit()->text(), name);
        QCOMPARE(dialog->okButton()->isEnabled(), okEnabled);
        dialog->reject();
    }

    // The forbidden-character message comes with every change while such a
    // character remains, and never disables OK; OK follows the empty name.
    void nameChanges_data() {
        QTest::addColumn<QStringList>("steps");    // the field's text after each change
        QTest::addColumn<QList<int>>("messages");  // boxes shown after each step, summed
        QTest::addColumn<QList<bool>>("okStates"); // OK enabled after each step
        QTest::newRow("colon typed, letter added, colon deleted")
            << QStringList{"C", "C:", "C:x", "Cx"} << QList<int>{0, 1, 2, 2}
            << QList<bool>{true, true, true, true};
        QTest::newRow("asterisk is refused too, though not listed")
            << QStringList{"a*b"} << QList<int>{1} << QList<bool>{true};
        QTest::newRow("emptied") << QStringList{"ab", ""} << QList<int>{0, 0}
                                 << QList<bool>{true, false};
        QTest::newRow("every forbidden character")
            << QStringList{"\\", "/", ":", "*", "?", "\"", "<", ">", "|"}
            << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}
            << QList<bool>{true, true, true, true, true, true, true, true, true};
        QTest::newRow("blanks and dots pass")
            << QStringList{" . "} << QList<int>{0} << QList<bool>{true};
    }

    void nameChanges() {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, messages);
        QFETCH(QList<bool>, okStates);
        Fixture f;
        AddCatalogDialog* dialog = f.window().addDialog();
        showActive(dialog);
        BoxAnswerer answerer;
        for (int i = 0; i < steps.size(); ++i) {
            dialog->nameEdit()->setText(steps[i]);
            QCOMPARE(int(answerer.boxes.size()), messages[i]);
            QCOMPARE(dialog->okButton()->isEnabled(), okStates[i]);
            QCOMPARE(dialog->nameEdit()->text(), steps[i]);
        }
        for (const auto& box : answerer.boxes) {
            QCOMPARE(box.title, QString("Information"));
            QCOMPARE(box.text, QString(kWrongCharacter));
            QCOMPARE(box.icon, QMessageBox::Information);
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        dialog->reject();
    }

    // A forbidden character typed at the keyboard shows the message once per
    // keystroke.
    void typedColonShowsTheMessage() {
        Fixture f;
        AddCatalogDialog* dialog = f.window().addDialog();
        showActive(dialog);
        BoxAnswerer answerer;
        dialog->nameEdit()->setFocus();
        QTest::keyClicks(dialog->nameEdit(), "D:1");
        QCOMPARE(dialog->nameEdit()->text(), QString("D:1"));
        QCOMPARE(answerer.texts(), QStringList(2, kWrongCharacter));
        QVERIFY(dialog->okButton()->isEnabled());
        dialog->reject();
    }

    // Each show empties the name and disables OK, whatever the field held.
    void showEmptiesTheName() {
        Fixture f;
        AddCatalogDialog* dialog = f.window().addDialog();
        showActive(dialog);
        QVERIFY(!dialog->okButton()->isEnabled());
        dialog->nameEdit()->setText("Old name");
        QVERIFY(dialog->okButton()->isEnabled());
        dialog->reject();
        showActive(dialog);
        QCOMPARE(dialog->nameEdit()->text(), QString());
        QVERIFY(!dialog->okButton()->isEnabled());
        dialog->reject();
    }

    // OK with the name of an existing catalog: "Catalog file already exists.",
    // the dialog stays open with the name; a new name is accepted.
    void okRefusesAnExistingCatalog() {
        Fixture f;
        f.addCatalogFile("Backup");
        AddCatalogDialog* dialog = f.window().addDialog();
        showActive(dialog);
        BoxAnswerer answerer;
        dialog->nameEdit()->setText("Backup");
        QTest::keyClick(dialog->nameEdit(), Qt::Key_Return); // OK is the default button
        QCOMPARE(answerer.texts(), QStringList{"Catalog file already exists."});
        QCOMPARE(answerer.boxes.front().title, QString("Information"));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->nameEdit()->text(), QString("Backup"));

        dialog->nameEdit()->setText("Backup 2");
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->catalogName(), std::string("Backup 2"));
        QCOMPARE(answerer.boxes.size(), size_t(1));
    }

    // Cancel, Esc and the dialog's own close key end it as cancelled.
    void closeKeys_data() {
        QTest::addColumn<bool>("update");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Add, Ctrl+N") << false << int(Qt::Key_N) << int(Qt::ControlModifier);
        QTest::newRow("Add, Esc") << false << int(Qt::Key_Escape) << 0;
        QTest::newRow("Add, Cancel") << false << 0 << 0;
        QTest::newRow("Update, Shift+Ctrl+N")
            << true << int(Qt::Key_N) << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Update, Esc") << true << int(Qt::Key_Escape) << 0;
        QTest::newRow("Update, Cancel") << true << 0 << 0;
    }

    void closeKeys() {
        QFETCH(bool, update);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Fixture f;
        DriveChoiceDialog* dialog = update
                                        ? static_cast<DriveChoiceDialog*>(f.window().updateDialog())
                                        : static_cast<DriveChoiceDialog*>(f.window().addDialog());
        showActive(dialog);
        dialog->nameEdit()->setText("Name");
        if (key == 0)
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else
            QTest::keyClick(dialog->nameEdit(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }

    // The Update dialog shows the name it was given, which can't be edited, and
    // its OK accepts at once, even for a name that is not a catalog.
    void updateAcceptsAtOnce() {
        Fixture f;
        f.addCatalogFile("Backup");
        UpdateCatalogDialog* dialog = f.window().updateDialog();
        dialog->setCatalogName("Backup");
        showActive(dialog);
        QCOMPARE(dialog->nameEdit()->text(), QString("Backup"));
        QVERIFY(dialog->okButton()->isEnabled());
        dialog->nameEdit()->setFocus();
        QTest::keyClicks(dialog->nameEdit(), "xyz");
        QCOMPARE(dialog->nameEdit()->text(), QString("Backup"));
        BoxAnswerer answerer;
        QTest::keyClick(dialog->nameEdit(), Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->catalogName(), std::string("Backup"));
        QVERIFY(answerer.boxes.empty());
    }

    // With no drive listed, OK stays disabled in both dialogs, whatever the name.
    void noDriveKeepsOkDisabled() {
        Fixture f;
        f.setDrives({});
        AddCatalogDialog* add = f.window().addDialog();
        showActive(add);
        QCOMPARE(add->driveList()->count(), 0);
        add->nameEdit()->setText("Name");
        QVERIFY(!add->okButton()->isEnabled());
        QCOMPARE(add->driveRoot(), std::string());
        add->reject();

        UpdateCatalogDialog* update = f.window().updateDialog();
        update->setCatalogName("Backup");
        showActive(update);
        QVERIFY(!update->okButton()->isEnabled());
        update->reject();
    }

    // / and /home as two subvolumes of one btrfs device, as many distributions
    // set a machine up: the Add dialog lists /home beside /, with the device's
    // label, so /home can be catalogued.
    void listsABtrfsHomeSubvolumeBesideTheRoot() {
        QTemporaryDir fake;
        QVERIFY(fake.isValid());
        // The device in a sysfs tree of its own, and udev's label link.
        const QString device = fake.filePath("sys/devices/pci0000:00/nvme/nvme0n1/nvme0n1p2");
        QVERIFY(QDir().mkpath(device));
        const auto write = [](const QString& path, const QByteArray& text) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        write(device + "/dev", "259:2\n");
        write(device + "/partition", "2\n");
        write(device + "/uevent", "DEVNAME=nvme0n1p2\nDEVTYPE=partition\n");
        write(device + "/../removable", "0\n");
        for (const char* folder : {"sys/dev/block", "sys/class/block", "dev/disk/by-label"})
            QVERIFY(QDir().mkpath(fake.filePath(folder)));
        QVERIFY(QFile::link(device, fake.filePath("sys/dev/block/259:2")));
        QVERIFY(QFile::link(device, fake.filePath("sys/class/block/nvme0n1p2")));
        QVERIFY(QFile::link("../../nvme0n1p2", fake.filePath("dev/disk/by-label/Fedora")));
        const SystemVolumeSource source(SystemPaths{
            VAULTRY_TEST_DATA "/drives/mountinfo-btrfs", fake.filePath("sys").toStdString(),
            fake.filePath("dev").toStdString(), fake.filePath("dev/disk/by-label").toStdString()});

        Fixture f;
        AddCatalogDialog* dialog = f.window().addDialog();
        dialog->setVolumeSource(&source);
        showActive(dialog);
        QCOMPARE(texts(dialog->driveList()),
                 (QStringList{"/", "/home Fedora", "/srv/photos Fedora"}));
        dialog->driveList()->setCurrentRow(1);
        dialog->takeNameFromDrive();
        QCOMPARE(dialog->nameEdit()->text(), QString("Fedora"));
        QCOMPARE(dialog->driveRoot(), std::string("/home"));
        dialog->reject();
    }
};

QTEST_MAIN(DriveDialogsTest)
#include "DriveDialogsTest.moc"
