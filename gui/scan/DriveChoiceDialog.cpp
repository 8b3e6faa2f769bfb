#include "gui/scan/DriveChoiceDialog.h"

#include "core/scan/DriveList.h"
#include "gui/catalogs/ConnectedMark.h"
#include "gui/common/ByteListWidget.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/DialogFrame.h"
#include "gui/common/DialogPlacement.h"
#include "gui/common/WrappedItemDelegate.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vaultry {

DriveChoiceDialog::DriveChoiceDialog(QWidget* parent, const DriveDialogTexts& texts)
    : LazyDialog(parent, kDialogFlags), m_texts(texts),
      m_centredOnFirstShow(texts.centredOnFirstShow) {
    setWindowTitle(texts.caption);
    setModal(true);
}

void DriveChoiceDialog::makeControls() {
    Controls& c = m_controls;
    c.driveLabel = new QLabel(m_texts.driveLabel, this);
    c.driveList = new ByteListWidget(this);
    c.driveList->setObjectName(QStringLiteral("driveList"));
    c.driveList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Each entry whole at any width the dialog is given: a long mount point and
    // its label wrap onto more lines instead of losing their end.
    c.driveList->setUniformItemSizes(false);
    c.driveList->setWordWrap(true);
    c.driveList->setTextElideMode(Qt::ElideNone);
    c.driveList->setResizeMode(QListView::Adjust);
    c.driveList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c.driveList->setItemDelegate(new WrappedItemDelegate(c.driveList));
    c.nameLabel = new QLabel(m_texts.nameLabel, this);
    c.nameEdit = new QLineEdit(this);
    c.nameEdit->setObjectName(QStringLiteral("nameEdit"));
    c.okButton = new QPushButton(QStringLiteral("&OK"), this);
    c.okButton->setObjectName(QStringLiteral("okButton"));
    c.okButton->setDefault(true);
    c.cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    c.cancelButton->setObjectName(QStringLiteral("cancelButton"));
    c.driveLabel->setBuddy(c.driveList);
    // A list takes no name from its label by itself: a screen reader hears the
    // label's words.
    c.driveList->setAccessibleName(
        QString(m_texts.driveLabel).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    c.nameLabel->setBuddy(c.nameEdit);
    QWidget::setTabOrder(c.driveList, c.nameEdit);
    QWidget::setTabOrder(c.nameEdit, c.okButton);
    QWidget::setTabOrder(c.okButton, c.cancelButton);

    // The key of the dialog's own command and Esc close it as cancelled.
    for (const QKeySequence& key : {m_texts.closeShortcut, QKeySequence(Qt::Key_Escape)}) {
        auto* close = new QAction(this);
        close->setShortcut(key);
        close->setShortcutContext(Qt::WindowShortcut);
        addAction(close);
        connect(close, &QAction::triggered, this, &QDialog::reject);
    }
    connect(c.cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    layOut();
    controlsMade();
}

void DriveChoiceDialog::layOut() {
    // At the 13-pixel base font: the labels at 8,8 and 8,152, the list at 8,24
    // (169 by 113), the field at 8,168 (169 by 21), the buttons at 8,202 and
    // 96,202 (81 by 25), in a client area of 185 by 236. A larger font makes the
    // controls as large as their texts need and the list as many lines high.
    const Controls& c = m_controls;
    // The list is as wide as the column and as many lines high as at the base font
    // when the dialog opens; the dialog can be made larger (and back), and the
    // list takes what it gains.
    const QSize list = scaledToFont(this, QSize(169, 113));
    c.driveList->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    c.driveList->setMinimumSize(list);
    c.driveList->setPreferredSize(list);
    c.nameEdit->setMinimumSize(169, 21);
    for (QPushButton* button : {c.okButton, c.cancelButton})
        button->setMinimumSize(81, 25);
    for (QLabel* label : {c.driveLabel, c.nameLabel})
        label->setMinimumHeight(13);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 9);
    column->setSpacing(0);
    column->addWidget(c.driveLabel);
    column->addSpacing(3);
    column->addWidget(c.driveList);
    column->addSpacing(15);
    column->addWidget(c.nameLabel);
    column->addSpacing(3);
    column->addWidget(c.nameEdit);
    column->addSpacing(13);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(7);
    buttons->addWidget(c.okButton);
    buttons->addWidget(c.cancelButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // At least as wide as the caption needs; the dialog's smallest size is the
    // layout's, which it opens with (openAtSmallest), and the list takes what a
    // larger one gains.
    const QMargins margins = column->contentsMargins();
    column->addStrut(captionWidth(this) - margins.left() - margins.right());
    column->activate();
    setSizeGripEnabled(true);
    keepSmallestSize();
}

void DriveChoiceDialog::keepSmallestSize() {
    // Every control as large as its text needs and the list as high as it opens.
    const QSize smallest = layout()->sizeHint();
    if (smallest != minimumSize())
        setMinimumSize(smallest);
    const QSize now = m_sized ? size().expandedTo(smallest) : smallest;
    if (now != size())
        resize(now);
    // A hidden dialog lays its controls out only when shown: they take their
    // places now, as a dialog's controls do.
    if (!isVisible())
        layout()->setGeometry(QRect(QPoint(0, 0), now));
}

bool DriveChoiceDialog::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // A control's size changed (its style or font arrived): the smallest size
    // follows, as a fixed size would.
    if (event->type() == QEvent::LayoutRequest && hasControls())
        keepSmallestSize();
    return handled;
}

std::string DriveChoiceDialog::driveRoot() const {
    const QList<QListWidgetItem*> selected = driveList()->selectedItems();
    if (selected.isEmpty())
        return {};
    return selected.first()->data(kDriveRootRole).toByteArray().toStdString();
}

void DriveChoiceDialog::fillDrives(const VolumeSource& source) {
    ByteListWidget* list = driveList();
    list->clear();
    const std::vector<DriveEntry> entries = fillDriveList(source);
    std::vector<std::string> mountPoints(entries.size());
    bool anyMarked = false;
    if (m_marker) {
        for (size_t i = 0; i < entries.size(); ++i) {
            mountPoints[i] = m_marker(entries[i].root);
            anyMarked = anyMarked || !mountPoints[i].empty();
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const DriveEntry& entry = entries[i];
        auto* item = new QListWidgetItem(list);
        setItemBytes(item, entry.text);
        item->setData(kDriveRootRole, QByteArray(entry.root.data(), qsizetype(entry.root.size())));
        if (anyMarked)
            setConnectedMark(item, mountPoints[i], true);
    }
}

void DriveChoiceDialog::showDrives() {
    if (m_centredOnFirstShow)
        placeOverParent(this, m_firstShow);
    else
        centerOverParent(this);
    fillDrives(m_source ? *m_source : defaultVolumeSource());
    ByteListWidget* list = driveList();
    if (list->count() > 0)
        list->selectRow(0);
    list->setFocus();
}

void DriveChoiceDialog::showEvent(QShowEvent* event) {
    if (!m_sized) {
        // The first show opens at the smallest size; later ones keep the size the
        // user gave.
        ensurePolished();
        layout()->activate();
        keepSmallestSize();
        m_sized = true;
    }
    QDialog::showEvent(event);
    if (!event->spontaneous())
        runGuarded([this] {
            showDrives();
            prepareShow();
        });
}

} // namespace vaultry
