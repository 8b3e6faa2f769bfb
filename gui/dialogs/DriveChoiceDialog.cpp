/*
 * Builds the window that the drive dialogs share, scaled to the desktop's font, and fills its
 * drive list on each show. showEvent runs showDrives before the subclass's prepareShow, so that
 * step finds the list filled and its first entry selected. Each entry carries its text and, apart
 * from it, a root path, which driveRoot reads back. Cancel and the close keys are connected here,
 * while the click on OK is not.
 */
#include "gui/dialogs/DriveChoiceDialog.h"

#include "core/scan/DriveList.h"
#include "gui/BusyProtocol.h"
#include "gui/dialogs/DialogPlacement.h"
#include "gui/widgets/ByteListWidget.h"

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

DriveChoiceDialog::DriveChoiceDialog(QWidget* parent, const DriveDialogTexts& texts)
    : QDialog(parent), m_centredOnFirstShow(texts.centredOnFirstShow) {
    setWindowTitle(texts.caption);
    // This replaces the whole set of window flags, so each one the dialog needs has to be named
    // here.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);

    m_driveLabel = new QLabel(texts.driveLabel, this);
    m_driveList = new ByteListWidget(this);
    m_driveList->setObjectName(QStringLiteral("driveList"));
    m_driveList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_nameLabel = new QLabel(texts.nameLabel, this);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_okButton = new QPushButton(QStringLiteral("&OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // A buddy takes the focus when the mnemonic in its label's text is pressed.
    m_driveLabel->setBuddy(m_driveList);
    m_nameLabel->setBuddy(m_nameEdit);
    QWidget::setTabOrder(m_driveList, m_nameEdit);
    QWidget::setTabOrder(m_nameEdit, m_okButton);
    QWidget::setTabOrder(m_okButton, m_cancelButton);

    // The key of the dialog's own command and Esc close it as cancelled.
    for (const QKeySequence& key : {texts.closeShortcut, QKeySequence(Qt::Key_Escape)}) {
        auto* close = new QAction(this);
        close->setShortcut(key);
        close->setShortcutContext(Qt::WindowShortcut);
        addAction(close);
        connect(close, &QAction::triggered, this, &QDialog::reject);
    }
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    layOut(texts);
}

void DriveChoiceDialog::layOut(const DriveDialogTexts& texts) {
    // The base sizes fit an 8-point font 13 pixels high. A larger desktop font
    // scales the whole dialog alike, so that both labels fit on their line.
    const QFontMetrics metrics(font());
    // The scale never falls below 1. A font 26 pixels high gives 26 / 13 = 2, which doubles every
    // position and size.
    double scale = std::max(1.0, double(metrics.height()) / kBaseLineHeight);
    const std::pair<const QString*, int> labels[] = {{&texts.driveLabel, texts.driveLabelWidth},
                                                     {&texts.nameLabel, texts.nameLabelWidth}};
    for (const auto& [text, width] : labels) {
        // A label may need more than the font's height suggests: a text 90 pixels wide with a base
        // width of 60 raises the scale to 1.5. The largest need wins. A width of 0 means no demand
        // and also keeps the division from running on zero.
        if (width > 0)
            scale = std::max(scale, double(metrics.horizontalAdvance(*text)) / width);
    }
    // Rounds to the nearest pixel, halves upwards: at a scale of 1.5 the base 13 gives 19.5 and so
    // 20.
    const auto px = [scale](int base) { return int(std::lround(base * scale)); };
    const auto place = [&](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(px(left), px(top), px(width), px(height));
    };
    // These are base pixels. The right edges agree at 177: 8 + 169 for the wide controls, 96 + 81
    // for Cancel.
    place(m_driveLabel, 8, 8, 169, 13);
    place(m_driveList, 8, 24, 169, 113);
    place(m_nameLabel, 8, 152, 169, 13);
    place(m_nameEdit, 8, 168, 169, 21);
    place(m_okButton, 8, 202, 81, 25);
    place(m_cancelButton, 96, 202, 81, 25);
    setFixedSize(px(kClientWidth), px(kClientHeight));
}

std::string DriveChoiceDialog::driveRoot() const {
    const QList<QListWidgetItem*> selected = m_driveList->selectedItems();
    if (selected.isEmpty())
        return {};
    // The list allows a single selection, so the first selected item is the only one.
    return selected.first()->data(kDriveRootRole).toByteArray().toStdString();
}

void DriveChoiceDialog::fillDrives(const VolumeSource& source) {
    m_driveList->clear();
    for (const DriveEntry& entry : fillDriveList(source)) {
        // Giving the list as parent appends the item and hands over its ownership; the clear()
        // above deletes the items of the last fill.
        auto* item = new QListWidgetItem(m_driveList);
        setItemBytes(item, entry.text);
        // The byte array copies the path, so it outlives the entry of this loop.
        item->setData(kDriveRootRole, QByteArray(entry.root.data(), qsizetype(entry.root.size())));
    }
}

void DriveChoiceDialog::showDrives() {
    if (m_centredOnFirstShow)
        placeOverParent(this, m_firstShow);
    else
        centerOverParent(this);
    // Without a source set by the caller, the default one is used.
    fillDrives(m_source ? *m_source : defaultVolumeSource());
    // With no drives nothing is selected, and driveRoot returns an empty string.
    if (m_driveList->count() > 0)
        m_driveList->selectRow(0);
    m_driveList->setFocus();
}

void DriveChoiceDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show started by the program refills the list; a restore by the window system keeps
    // the user's selection.
    if (!event->spontaneous())
        runGuarded([this] {
            showDrives();
            prepareShow();
        });
}

} // namespace vaultry
