/*
 * Builds a fixed-size dialog with a drive list and a name field, and reads back the root path of
 * the chosen drive. The constructor creates the controls, then scales their base layout to the
 * font. A show made by the program runs the derived dialog's FormShow under RunGuarded. ShowDrives
 * is the part of that handler both dialogs share: it positions the dialog, refills the list and
 * selects the first entry, whose stored path DriveRoot then returns.
 */
#include "dialogs/DriveDialog.h"

#include "app/Applic.h"
#include "app/Busy.h"
#include "catalog/CatalogList.h"
#include "dialogs/DialogTools.h"
#include "scan/DriveList.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace vaultry {

namespace {

// The base layout's client area, and the line height of the 8-point font it was
// laid out for.
constexpr int kClientWidth = 185;
constexpr int kClientHeight = 236;
constexpr int kBaseLineHeight = 13;

} // namespace

DriveDialog::DriveDialog(TApp_Vaultry* mainWindow, const DriveDialogTexts& texts)
    : QDialog(mainWindow), m_main(mainWindow), m_centredOnFirstShow(texts.centredOnFirstShow) {
    setWindowTitle(texts.caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);

    Label1 = new QLabel(texts.label1, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ListBox1 = new ListBox(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Label2 = new QLabel(texts.label2, this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Button1 = new QPushButton(QStringLiteral("&OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Label1->setBuddy(ListBox1);
    Label2->setBuddy(Edit1);
    QWidget::setTabOrder(ListBox1, Edit1);
    QWidget::setTabOrder(Edit1, Button1);
    QWidget::setTabOrder(Button1, Button2);

    Action_Close_Shortcut = new QAction(this);
    Action_Close_Shortcut->setObjectName(QStringLiteral("Action_Close_Shortcut"));
    Action_Close_Shortcut->setShortcut(texts.closeShortcut);
    Action_Close_Esc = new QAction(this);
    Action_Close_Esc->setObjectName(QStringLiteral("Action_Close_Esc"));
    Action_Close_Esc->setShortcut(QKeySequence(Qt::Key_Escape));
    for (QAction* action : {Action_Close_Shortcut, Action_Close_Esc}) {
        // With the window context the key works whichever control of the dialog has the focus. The
        // action has to be added to the dialog as well, or its shortcut would belong to no window.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, &DriveDialog::Button2Click);
    }
    connect(Button2, &QPushButton::clicked, this, &DriveDialog::Button2Click);

    // This comes last, because LayOut sets the geometry of all six controls and they must exist by
    // then.
    LayOut(texts);
}

void DriveDialog::LayOut(const DriveDialogTexts& texts) {
    // The base sizes fit an 8-point font 13 pixels high. A larger desktop font
    // scales the whole dialog alike, so that both labels fit on their line.
    const QFontMetrics metrics(font());
    // A font 26 pixels high gives 26 / 13 = 2. A font below 13 pixels keeps the factor at 1, so
    // the dialog never shrinks.
    double scale = std::max(1.0, double(metrics.height()) / kBaseLineHeight);
    const std::pair<const QString*, int> labels[] = {{&texts.label1, texts.label1Width},
                                                     {&texts.label2, texts.label2Width}};
    // A text 150 pixels wide against a base width of 100 raises the factor to 1.5, unless it is
    // larger already. A width of 0, the default, leaves the label out and avoids a division by
    // zero.
    for (const auto& [text, width] : labels) {
        if (width > 0)
            scale = std::max(scale, double(metrics.horizontalAdvance(*text)) / width);
    }
    // At a factor of 1.5 an offset of 8 becomes 12, and the client width of 185 becomes 278 (277.5
    // rounded up).
    const auto px = [scale](int base) { return int(std::lround(base * scale)); };
    const auto place = [&](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(px(left), px(top), px(width), px(height));
    };
    place(Label1, 8, 8, 169, 13);
    place(ListBox1, 8, 24, 169, 113);
    place(Label2, 8, 152, 169, 13);
    place(Edit1, 8, 168, 169, 21);
    place(Button1, 8, 202, 81, 25);
    place(Button2, 96, 202, 81, 25);
    setFixedSize(px(kClientWidth), px(kClientHeight));
}

std::string DriveDialog::DriveRoot() const {
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    if (selected.isEmpty())
        return {};
    // The list allows a single selection, so the first item is the only one.
    return selected.first()->data(kDriveRootRole).toByteArray().toStdString();
}

void DriveDialog::FillDrives(const VolumeSource& source) {
    // The old items are deleted here, so no pointer to one may be kept across a refill.
    ListBox1->clear();
    for (const DriveEntry& entry : FillDriveList(source)) {
        // Constructing the item with the list as parent appends it and makes the list its owner.
        auto* item = new QListWidgetItem(ListBox1);
        SetItemBytes(item, entry.text);
        // The byte array copies the path with its length, so the item doesn't depend on entry
        // after the loop.
        item->setData(kDriveRootRole, QByteArray(entry.root.data(), qsizetype(entry.root.size())));
    }
}

void DriveDialog::ShowDrives() {
    if (m_centredOnFirstShow)
        PlaceOverMainWindow(*m_main, this, m_firstShow);
    else
        m_main->CenterOnMainWindow(this);
    FillDrives(m_main->DriveSource());
    // With no drives nothing is selected, and DriveRoot returns an empty string.
    if (ListBox1->count() > 0)
        SelectListItem(ListBox1, 0);
    ListBox1->setFocus();
}

void DriveDialog::Button2Click() {
    reject();
}

void DriveDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, for example when a minimised window
    // is restored. FormShow is not run for it, so the list and the selection stay as the user left
    // them.
    if (!event->spontaneous())
        RunGuarded([this] { FormShow(); });
}

} // namespace vaultry
