// What all six dialogs share on the screen: made only when first needed, a frame
// with a close box but no minimise or maximise box, a fixed size that grows with
// a larger font instead of clipping a text, room for the caption; and the drive
// list, which scrolls sideways and shows a cut entry whole in a tooltip.
#include "core/scan/DriveList.h"
#include "gui/app/MainWindow.h"
#include "gui/catalogs/CatalogFilterDialog.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/catalogs/RenameCatalogDialog.h"
#include "gui/common/ByteListWidget.h"
#include "gui/common/DialogFrame.h"
#include "gui/common/ElidedLabel.h"
#include "gui/help/AboutDialog.h"
#include "gui/help/ShortcutsWindow.h"
#include "gui/scan/AddCatalogDialog.h"
#include "gui/scan/DriveChoiceDialog.h"
#include "gui/scan/ScanCommands.h"
#include "gui/scan/UpdateCatalogDialog.h"

#include "DialogDriver.h"
#include "MainWindowFixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <memory>

using namespace vaultry;
using vaultry::test::designFont;
using vaultry::test::MainWindowFixture;

namespace {

// The dialogs by object name, with their client sizes at the base font.
struct DialogCase {
    const char* name;
    QSize baseSize;
};
const DialogCase kDialogs[] = {
    {"addDialog", {185, 236}},       {"filterDialog", {187, 71}},  {"aboutDialog", {314, 185}},
    {"shortcutsWindow", {356, 385}}, {"updateDialog", {185, 236}}, {"renameDialog", {187, 71}},
};

// The controls that show a text or hold one, which must never be clipped.
QList<QWidget*> textControls(QWidget* dialog) {
    QList<QWidget*> controls;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dialog) || w->window() != dialog)
            continue;
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
            qobject_cast<QLineEdit*>(w) || qobject_cast<QListWidget*>(w) ||
            qobject_cast<QTextEdit*>(w))
            controls << w;
    }
    return controls;
}

// The control's rectangle in the dialog's coordinates.
QRect inDialog(QWidget* control, QWidget* dialog) {
    return {control->mapTo(dialog, QPoint(0, 0)), control->size()};
}

} // namespace

class DialogLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setFont(designFont()); }

    // The six dialogs exist from the start, in their order, but nothing of what
    // they show is made before it is needed: a start does not pay for it.
    void madeWhenFirstNeeded() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow(MainWindowFixture::kWithDialogs);
        QStringList order;
        for (QObject* child : w.children()) {
            if (qobject_cast<QDialog*>(child))
                order << child->objectName();
        }
        QCOMPARE(order, (QStringList{"addDialog", "filterDialog", "aboutDialog", "shortcutsWindow",
                                     "updateDialog", "renameDialog"}));
        for (const DialogCase& c : kDialogs) {
            auto* dialog = w.findChild<QDialog*>(c.name);
            QVERIFY2(dialog->findChildren<QWidget*>().isEmpty(), c.name);
        }
        // Asked for, a control is there, laid out.
        QVERIFY(w.addDialog()->okButton());
        QCOMPARE(w.addDialog()->okButton()->parentWidget(), w.addDialog());
        QVERIFY(w.addDialog()->width() >= 185);
    }

    // Each dialog, shown at the base font and at a large one: a fixed size (the
    // Add and Update dialogs open at their smallest and can be made larger), no
    // minimise or maximise box, room for its caption, every control inside it
    // and apart from the others, and no text clipped; the large font makes the
    // dialog larger.
    void growsWithTheFont_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("baseSize");
        QTest::addColumn<int>("points");
        for (const DialogCase& c : kDialogs) {
            QTest::addRow("%s, base font", c.name) << QString(c.name) << c.baseSize << 0;
            QTest::addRow("%s, 16 points", c.name) << QString(c.name) << c.baseSize << 16;
        }
    }

    void growsWithTheFont() {
        QFETCH(QString, name);
        QFETCH(QSize, baseSize);
        QFETCH(int, points);
        MainWindowFixture f;
        MainWindow& w = f.newWindow(MainWindowFixture::kWithDialogs | MainWindowFixture::kShown);
        QDir().mkpath(f.path("drive"));
        const auto drives = std::make_shared<FolderVolumeSource>(std::vector<FolderVolume>{
            {f.path("drive").toStdString(), "A label long enough to need the sideways scroll"}});
        w.scanCommands()->setVolumeSource(drives);
        w.addDialog()->setVolumeSource(drives.get());
        w.updateDialog()->setVolumeSource(drives.get());
        auto* dialog = w.findChild<QDialog*>(name);
        QVERIFY(dialog);
        if (points > 0) {
            // Set before the controls are made, as a desktop's font is.
            QFont large = dialog->font();
            large.setPointSize(points);
            dialog->setFont(large);
        }
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));

        if (qobject_cast<DriveChoiceDialog*>(dialog)) {
            QCOMPARE(dialog->size(), dialog->minimumSize());
            QVERIFY(dialog->maximumSize().width() > dialog->width() &&
                    dialog->maximumSize().height() > dialog->height());
        } else {
            QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        }
        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(dialog->width() >= captionWidth(dialog));
        QVERIFY(dialog->width() >= baseSize.width());
        QVERIFY(dialog->height() >= baseSize.height());
        if (points > 0) {
            QVERIFY(dialog->width() > baseSize.width());
            QVERIFY(dialog->height() > baseSize.height());
        }

        const QList<QWidget*> controls = textControls(dialog);
        QVERIFY(controls.size() >= 3);
        for (QWidget* control : controls) {
            const QRect place = inDialog(control, dialog);
            const QByteArray what = control->metaObject()->className() + QByteArray(" ") +
                                    control->objectName().toUtf8();
            QVERIFY2(dialog->rect().contains(place), what.constData());
            // A text that would be cut ends in an ellipsis and says so in a
            // tooltip; every other control is as large as its text needs.
            if (!qobject_cast<ElidedLabel*>(control) && !qobject_cast<QListWidget*>(control) &&
                !qobject_cast<QTextEdit*>(control)) {
                const QSize needed = control->sizeHint();
                QVERIFY2(control->width() >= needed.width() && control->height() >= needed.height(),
                         what.constData());
            }
            for (QWidget* other : controls) {
                if (other != control && !control->isAncestorOf(other) &&
                    !other->isAncestorOf(control))
                    QVERIFY2(!place.intersects(inDialog(other, dialog)), what.constData());
            }
        }
        dialog->hide();
    }

    // The drive list shows a long entry whole at any width: wrapped onto more
    // lines while the dialog is narrow, on one line once the dialog is made wide
    // enough; it never scrolls sideways or needs a tooltip.
    void driveListShowsLongEntriesWhole() {
        MainWindowFixture f;
        MainWindow& w = f.newWindow(MainWindowFixture::kWithDialogs | MainWindowFixture::kShown);
        const QString deep = f.path("media/user/" + QString("Photos_of_the_summer_").repeated(3));
        QDir().mkpath(deep);
        QDir().mkpath(f.path("s"));
        const auto drives = std::make_shared<FolderVolumeSource>(std::vector<FolderVolume>{
            {f.path("s").toStdString(), ""}, {deep.toStdString(), "Photos2019"}});
        AddCatalogDialog* dialog = w.addDialog();
        dialog->setVolumeSource(drives.get());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        ByteListWidget* list = dialog->driveList();
        QCOMPARE(list->count(), 2);
        const QString entry = deep + " Photos2019";
        QCOMPARE(list->item(1)->text(), entry);
        const int oneLine = list->visualItemRect(list->item(0)).height();

        // Narrow: more lines, each within the list, nothing to scroll or explain.
        QTRY_VERIFY(list->visualItemRect(list->item(1)).height() >= 3 * oneLine / 2);
        QVERIFY(list->visualItemRect(list->item(1)).width() <= list->viewport()->width());
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(list->toolTipAt(list->visualItemRect(list->item(1)).center()), QString());

        // Wide: the entry fits one line again, and the list takes the height given.
        const int listHeight = list->height();
        const int wide = QFontMetrics(list->font()).horizontalAdvance(entry) + 120;
        dialog->resize(wide, dialog->height() + 40);
        QTRY_COMPARE(list->visualItemRect(list->item(1)).height(), oneLine);
        QCOMPARE(list->height(), listHeight + 40);
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        dialog->hide();
    }

    // The catalog list cuts a long name with an ellipsis and shows it whole in a
    // tooltip; a name it shows whole has none.
    void catalogListShowsLongNamesWhole() {
        MainWindowFixture f;
        const QString longName = "Backup of the family photos " + QString("and more ").repeated(8);
        for (const QString& name : {QString("A"), longName})
            f.writeFile("Catalogs/" + name + ".txt", "x\r\n");
        MainWindow& w = f.newWindow(MainWindowFixture::kShown);
        const ByteListWidget* list = w.catalogList();
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->toolTipAt(list->visualItemRect(list->item(0)).center()), QString());
        QCOMPARE(list->toolTipAt(list->visualItemRect(list->item(1)).center()), longName);
    }
};

QTEST_MAIN(DialogLayoutTest)
#include "DialogLayoutTest.moc"
