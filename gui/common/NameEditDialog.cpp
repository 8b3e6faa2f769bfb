#include "gui/common/NameEditDialog.h"

#include "core/catalog/CatalogName.h"
#include "core/settings/Messages.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/DialogFrame.h"
#include "gui/common/DialogPlacement.h"
#include "gui/common/DisplayText.h"
#include "gui/common/MessageBoxes.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vaultry {

NameEditDialog::NameEditDialog(QWidget* parent, const QString& caption)
    : LazyDialog(parent, kDialogFlags) {
    setWindowTitle(caption);
}

void NameEditDialog::makeControls() {
    Controls& c = m_controls;
    c.nameEdit = new QLineEdit(this);
    c.nameEdit->setObjectName(QStringLiteral("nameEdit"));
    // The field has no label: the dialog's caption names it.
    c.nameEdit->setAccessibleName(windowTitle());
    c.okButton = new QPushButton(QStringLiteral("&OK"), this);
    c.okButton->setObjectName(QStringLiteral("okButton"));
    c.okButton->setDefault(true);
    c.cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    c.cancelButton->setObjectName(QStringLiteral("cancelButton"));

    // At the 13-pixel base font: the field at 8,8 (169 by 21), the buttons at
    // 8,39 and 96,39 (81 by 25), in a client area of 187 by 71.
    c.nameEdit->setMinimumSize(169, 21);
    for (QPushButton* button : {c.okButton, c.cancelButton})
        button->setMinimumSize(81, 25);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 10, 7);
    column->setSpacing(10);
    column->addWidget(c.nameEdit);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(7);
    buttons->addWidget(c.okButton);
    buttons->addWidget(c.cancelButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    fixDialogSize(this);

    // F2 (the dialog's own close key) and Esc close it as cancelled.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_F2), QKeySequence(Qt::Key_Escape)}) {
        auto* close = new QAction(this);
        close->setShortcut(key);
        addAction(close);
        connect(close, &QAction::triggered, this, &QDialog::reject);
    }

    connect(c.nameEdit, &QLineEdit::textChanged, this,
            [this] { runGuarded([this] { warnAboutWrongCharacters(); }); });
    connect(c.okButton, &QPushButton::clicked, this, [this] { runGuarded([this] { confirm(); }); });
    connect(c.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    controlsMade();
}

void NameEditDialog::setText(const std::string& bytes) {
    m_setBytes = bytes;
    m_setText = displayText(bytes);
    nameEdit()->setText(m_setText);
}

std::string NameEditDialog::text() const {
    const QString text = nameEdit()->text();
    return text == m_setText ? m_setBytes : text.toStdString();
}

void NameEditDialog::warnAboutWrongCharacters() {
    // Before the dialog shows, a command's setText raises the box over the main window.
    if (!isValidCatalogName(text()))
        informationBox(isVisible() ? static_cast<QWidget*>(this) : parentWidget(),
                       kMsgWrongCharacter);
}

void NameEditDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Centred over the main window, the text selected in the focused field.
    runGuarded([this] {
        placeOverParent(this, m_firstShow);
        nameEdit()->setFocus();
        nameEdit()->selectAll();
    });
}

} // namespace vaultry
