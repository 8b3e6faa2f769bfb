/*
 * A small window with one field that holds bytes for the caller and display text for the user.
 * setText stores both forms, and text() returns the stored bytes while the field still shows their
 * text. Each change of the field runs a name check that only warns; OK leaves the decision to
 * confirm().
 */
#include "gui/dialogs/NameEditDialog.h"

#include "core/catalog/CatalogName.h"
#include "core/settings/Messages.h"
#include "gui/BusyProtocol.h"
#include "gui/DisplayText.h"
#include "gui/dialogs/DialogPlacement.h"
#include "gui/dialogs/MessageBoxes.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace vaultry {

NameEditDialog::NameEditDialog(QWidget* parent, const QString& caption) : QDialog(parent) {
    setWindowTitle(caption);
    setFixedSize(187, 71);

    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_nameEdit->setGeometry(8, 8, 169, 21);
    m_okButton = new QPushButton(QStringLiteral("&OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setGeometry(8, 39, 81, 25);
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setGeometry(96, 39, 81, 25);

    // F2 (the dialog's own close key) and Esc close it as cancelled.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_F2), QKeySequence(Qt::Key_Escape)}) {
        auto* close = new QAction(this);
        close->setShortcut(key);
        addAction(close);
        connect(close, &QAction::triggered, this, &QDialog::reject);
    }

    // textChanged also fires when the program sets the text, so setText can raise the warning too.
    connect(m_nameEdit, &QLineEdit::textChanged, this,
            [this] { runGuarded([this] { warnAboutWrongCharacters(); }); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { runGuarded([this] { confirm(); }); });
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Both members must be set before the field: its change signal runs the check at once, and that
// calls text(), which compares against them.
void NameEditDialog::setText(const std::string& bytes) {
    m_setBytes = bytes;
    m_setText = displayText(bytes);
    m_nameEdit->setText(m_setText);
}

std::string NameEditDialog::text() const {
    const QString text = m_nameEdit->text();
    // Converting bytes to display text may lose some, so an unchanged text gives back the original
    // bytes. This also holds when the user types something and then restores it; other text is
    // returned as UTF-8.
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
    // A restore by the window system must not move the window or select the text again.
    if (event->spontaneous())
        return;
    // Centred over the main window, the text selected in the focused field.
    runGuarded([this] {
        placeOverParent(this, m_firstShow);
        m_nameEdit->setFocus();
        m_nameEdit->selectAll();
    });
}

} // namespace vaultry
