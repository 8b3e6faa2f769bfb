// The Add and Update dialogs: their layout and keys, the drive list with its
// root paths, the Add dialog's name rules and its refusal of an existing
// catalog, and the Update dialog's read-only name.
#include "app/Applic.h"
#include "app/Global.h"
#include "catalog/CatalogList.h"
#include "dialogs/Window_New.h"
#include "dialogs/Window_Update.h"
#include "scan/DriveList.h"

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
using vaultry::test::MainWindowFixture;

namespace {

// A shown main window with its dialogs, whose drives are folders of its program
// folder unless given.
struct Fixture : MainWindowFixture {
    TApp_Vaultry& window = NewWindow(kWithDialogs | kShown);

    explicit Fixture(std::vector<FolderVolume> drives = {}) {
        if (drives.empty()) {
            for (const char* name : {"sys", "stick", "dvd"})
                QDir().mkpath(Path(name));
            drives = {{Root("sys"), "System"}, {Root("stick"), "My Stick"}, {Root("dvd"), ""}};
        }
        window.SetVolumeSource(std::make_shared<FolderVolumeSource>(std::move(drives)));
    }

    [[nodiscard]] std::string Root(const char* name) const { return Path(name).toStdString(); }

    void AddCatalogFile(const QString& name) {
        QFile file(QString::fromStdString(CatalogFolder) + name + ".txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
};

QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

void ShowActive(QDialog* dialog) {
    dialog->show();
    dialog->activateWindow();
    // The window system reports the activation before the widgets learn of it.
    QTRY_VERIFY(dialog->isActiveWindow());
}

// The forbidden-character message, 31 characters.
const QString kWrongCharacter = QStringLiteral("Wrong character \\ / : ? \" < > |");

// True when the control stands at its base position and size, scaled like
// the dialog (within a pixel of rounding).
bool AtScaledPlace(const QWidget* control, int left, int top, int width, int height) {
    const double scale = control->window()->width() / 185.0;
    const QRect g = control->geometry();
    const int actual[] = {g.left(), g.top(), g.width(), g.height()};
    const int base[] = {left, top, width, height};
    for (int i = 0; i < 4; ++i) {
        if (std::abs(actual[i] - base[i] * scale) > 1.5) {
            qWarning() << control->objectName() << g << "scale" << scale;
            return false;
        }
    }
    return true;
}

} // namespace

class DriveDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Captions, texts, object names, default button, keys and the base
    // layout, scaled alike in both directions.
    void layout_data() {
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("label1");
        QTest::addColumn<QString>("label2");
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
        QFETCH(QString, label1);
        QFETCH(QString, label2);
        QFETCH(QString, closeKey);
        QFETCH(bool, readOnly);
        Fixture f;
        DriveDialog* dialog = update ? static_cast<DriveDialog*>(f.window.Form_Update)
                                     : static_cast<DriveDialog*>(f.window.Form_New);
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), &f.window);
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(dialog->Label1->text(), label1);
        QCOMPARE(dialog->Label2->text(), label2);
        QCOMPARE(dialog->Button1->text(), QString("&OK"));
        QCOMPARE(dialog->Button2->text(), QString("&Cancel"));
        QVERIFY(dialog->Button1->isDefault());
        QCOMPARE(dialog->Edit1->isReadOnly(), readOnly);
        QCOMPARE(dialog->ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(dialog->Action_Close_Shortcut->shortcut().toString(QKeySequence::PortableText),
                 closeKey);
        QCOMPARE(dialog->Action_Close_Esc->shortcut(), QKeySequence(Qt::Key_Escape));

        // At least the base client size, the height following the width.
        QVERIFY(dialog->width() >= 185);
        QVERIFY(std::abs(dialog->height() - std::lround(dialog->width() * 236.0 / 185)) <= 1);
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QVERIFY(AtScaledPlace(dialog->ListBox1, 8, 24, 169, 113));
        QVERIFY(AtScaledPlace(dialog->Edit1, 8, 168, 169, 21));
        QVERIFY(AtScaledPlace(dialog->Button1, 8, 202, 81, 25));
        QVERIFY(AtScaledPlace(dialog->Button2, 96, 202, 81, 25));
        QVERIFY(AtScaledPlace(dialog->Label1, 8, 8, 169, 13));
        QVERIFY(AtScaledPlace(dialog->Label2, 8, 152, 169, 13));
        // Both labels fit on their line.
        for (const QLabel* label : {dialog->Label1, dialog->Label2})
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        if (update) {
            const QPalette p = dialog->Edit1->palette();
            QCOMPARE(p.color(QPalette::Active, QPalette::Base),
                     p.color(QPalette::Active, QPalette::Button));
        }
    }

    // Every show lists the drives anew: the first entry is the bare root, every
    // other one the root, a blank and the label; each carries its root as item
    // data. The first entry is selected, the list focused, the dialog centred.
    void showListsTheDrives() {
        Fixture f;
        f.window.move(100, 50);
        TForm_New* dialog = f.window.Form_New;
        ShowActive(dialog);
        const QString base = f.ProgramDir();
        QCOMPARE(Texts(dialog->ListBox1),
                 (QStringList{base + "/sys", base + "/stick My Stick", base + "/dvd "}));
        for (int row = 0; row < 3; ++row) {
            const char* names[] = {"sys", "stick", "dvd"};
            QCOMPARE(dialog->ListBox1->item(row)->data(kDriveRootRole).toByteArray(),
                     QByteArray(f.Root(names[row]).c_str()));
        }
        QCOMPARE(dialog->ListBox1->selectedItems().size(), 1);
        QCOMPARE(dialog->ListBox1->currentRow(), 0);
        QCOMPARE(dialog->DriveRoot(), f.Root("sys"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->ListBox1));
        // The first show of the Add dialog is centred by the desktop as well,
        // which keeps it off negative coordinates; later shows are centred by
        // CenterOnMainWindow alone, as the Update dialog always is.
        const QRect main = f.window.frameGeometry();
        const QSize size = dialog->frameGeometry().size();
        QCOMPARE(dialog->pos(),
                 QPoint(std::max(main.left() + (main.width() - size.width()) / 2, 0),
                        std::max(main.top() + (main.height() - size.height()) / 2, 0)));
        dialog->reject();
        f.window.move(-600, 50);
        QTRY_COMPARE(f.window.frameGeometry().left(), -600);
        for (DriveDialog* d :
             {static_cast<DriveDialog*>(dialog), static_cast<DriveDialog*>(f.window.Form_Update)}) {
            ShowActive(d);
            // Centred within a pixel or two: the offscreen platform tells the
            // window its frame only after the placement.
            const QPoint offset = d->frameGeometry().center() - f.window.frameGeometry().center();
            QVERIFY2(offset.manhattanLength() <= 4, qPrintable(d->objectName()));
            QVERIFY(d->pos().x() < 0);
            d->reject();
        }

        // A drive that went away is gone at the next show.
        f.window.SetVolumeSource(std::make_shared<FolderVolumeSource>(
            std::vector<FolderVolume>{{f.Root("stick"), "My Stick"}}));
        ShowActive(f.window.Form_Update);
        QCOMPARE(Texts(f.window.Form_Update->ListBox1), QStringList{base + "/stick"});
        QCOMPARE(f.window.Form_Update->DriveRoot(), f.Root("stick"));
        f.window.Form_Update->reject();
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
        TForm_New* dialog = f.window.Form_New;
        ShowActive(dialog);
        // A name typed before the choice is replaced.
        dialog->Edit1->setText("typed");
        const QRect rect = dialog->ListBox1->visualItemRect(dialog->ListBox1->item(row));
        QTest::mouseClick(dialog->ListBox1->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(dialog->ListBox1->currentRow(), row);
        QCOMPARE(dialog->Edit1->text(), name);
        QCOMPARE(dialog->Button1->isEnabled(), okEnabled);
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
        TForm_New* dialog = f.window.Form_New;
        ShowActive(dialog);
        BoxAnswerer answerer;
        for (int i = 0; i < steps.size(); ++i) {
            dialog->Edit1->setText(steps[i]);
            QCOMPARE(int(answerer.boxes.size()), messages[i]);
            QCOMPARE(dialog->Button1->isEnabled(), okStates[i]);
            QCOMPARE(dialog->Edit1->text(), steps[i]);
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
        TForm_New* dialog = f.window.Form_New;
        ShowActive(dialog);
        BoxAnswerer answerer;
        dialog->Edit1->setFocus();
        QTest::keyClicks(dialog->Edit1, "D:1");
        QCOMPARE(dialog->Edit1->text(), QString("D:1"));
        QCOMPARE(answerer.Texts(), QStringList(2, kWrongCharacter));
        QVERIFY(dialog->Button1->isEnabled());
        dialog->reject();
    }

    // Each show empties the name and disables OK, whatever the field held.
    void showEmptiesTheName() {
        Fixture f;
        TForm_New* dialog = f.window.Form_New;
        ShowActive(dialog);
        QVERIFY(!dialog->Button1->isEnabled());
        dialog->Edit1->setText("Old name");
        QVERIFY(dialog->Button1->isEnabled());
        dialog->reject();
        ShowActive(dialog);
        QCOMPARE(dialog->Edit1->text(), QString());
        QVERIFY(!dialog->Button1->isEnabled());
        dialog->reject();
    }

    // OK with the name of an existing catalog: "Catalog file already exists.",
    // the dialog stays open with the name; a new name is accepted.
    void okRefusesAnExistingCatalog() {
        Fixture f;
        f.AddCatalogFile("Backup");
        TForm_New* dialog = f.window.Form_New;
        ShowActive(dialog);
        BoxAnswerer answerer;
        dialog->Edit1->setText("Backup");
        QTest::keyClick(dialog->Edit1, Qt::Key_Return); // OK is the default button
        QCOMPARE(answerer.Texts(), QStringList{"Catalog file already exists."});
        QCOMPARE(answerer.boxes.front().title, QString("Information"));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->Edit1->text(), QString("Backup"));

        dialog->Edit1->setText("Backup 2");
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->CatalogName(), std::string("Backup 2"));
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
        DriveDialog* dialog = update ? static_cast<DriveDialog*>(f.window.Form_Update)
                                     : static_cast<DriveDialog*>(f.window.Form_New);
        ShowActive(dialog);
        dialog->Edit1->setText("Name");
        if (key == 0)
            QTest::mouseClick(dialog->Button2, Qt::LeftButton);
        else
            QTest::keyClick(dialog->Edit1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }

    // The Update dialog shows the name it was given, which can't be edited, and
    // its OK accepts at once, even for a name that is not a catalog.
    void updateAcceptsAtOnce() {
        Fixture f;
        f.AddCatalogFile("Backup");
        TForm_Update* dialog = f.window.Form_Update;
        dialog->SetCatalogName("Backup");
        ShowActive(dialog);
        QCOMPARE(dialog->Edit1->text(), QString("Backup"));
        QVERIFY(dialog->Button1->isEnabled());
        dialog->Edit1->setFocus();
        QTest::keyClicks(dialog->Edit1, "xyz");
        QCOMPARE(dialog->Edit1->text(), QString("Backup"));
        BoxAnswerer answerer;
        QTest::keyClick(dialog->Edit1, Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->CatalogName(), std::string("Backup"));
        QVERIFY(answerer.boxes.empty());
    }

    // With no drive listed, OK stays disabled in both dialogs, whatever the name.
    void noDriveKeepsOkDisabled() {
        Fixture f;
        f.window.SetVolumeSource(std::make_shared<FolderVolumeSource>(std::vector<FolderVolume>{}));
        TForm_New* add = f.window.Form_New;
        ShowActive(add);
        QCOMPARE(add->ListBox1->count(), 0);
        add->Edit1->setText("Name");
        QVERIFY(!add->Button1->isEnabled());
        QCOMPARE(add->DriveRoot(), std::string());
        add->reject();

        TForm_Update* update = f.window.Form_Update;
        update->SetCatalogName("Backup");
        ShowActive(update);
        QVERIFY(!update->Button1->isEnabled());
        update->reject();
    }
};

QTEST_MAIN(DriveDialogsTest)
#include "DriveDialogsTest.moc"
