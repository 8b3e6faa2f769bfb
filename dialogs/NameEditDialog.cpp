/*
 * Edits one line of text whose original bytes may not be UTF-8. SetText keeps the bytes beside the
 * form they are displayed in, and Text returns those bytes as long as the field shows that same
 * form. Each change of the field runs the name check, which warns but leaves the text alone. A
 * show made by the program centres the dialog and selects the text.
 */
#include "dialogs/NameEditDialog.h"

#include "app/Applic.h"
#include "app/Busy.h"
#include "app/Global.h"
#include "app/Tools.h"
#include "browse/CatalogTreeModel.h"
#include "dialogs/DialogTools.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace vaultry {

NameEditDialog::NameEditDialog(TApp_Vaultry* mainWindow, const QString& caption)
    : QDialog(mainWindow), m_main(mainWindow) {
    setWindowTitle(caption);
    setFixedSize(187, 71);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 8, 169, 21);
    Button1 = new QPushButton(QStringLiteral("&OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 39, 81, 25);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(96, 39, 81, 25);

    Action_Close_Shortcut = new QAction(this);
    Action_Close_Shortcut->setObjectName(QStringLiteral("Action_Close_Shortcut"));
    Action_Close_Shortcut->setShortcut(QKeySequence(Qt::Key_F2));
    Action_Close_Esc = new QAction(this);
    Action_Close_Esc->setObjectName(QStringLiteral("Action_Close_Esc"));
    Action_Close_Esc->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(Action_Close_Shortcut);
    addAction(Action_Close_Esc);

    // textChanged is also emitted for a change made by code, so a text from SetText is checked
    // like a typed one.
    connect(Edit1, &QLineEdit::textChanged, this,
            [this] { RunGuarded([this] { Edit1Change(); }); });
    connect(Button1, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, &NameEditDialog::Button2Click);
    connect(Action_Close_Shortcut, &QAction::triggered, this, &NameEditDialog::Button2Click);
    connect(Action_Close_Esc, &QAction::triggered, this, &NameEditDialog::Button2Click);
}

void NameEditDialog::SetText(const std::string& bytes) {
    m_setBytes = bytes;
    // Both members are set before the field, because setText can run Edit1Change at once. That
    // handler calls Text, which would otherwise compare with the previous pair.
    m_setText = DisplayText(bytes);
    Edit1->setText(m_setText);
}

std::string NameEditDialog::Text() const {
    const QString text = Edit1->text();
    // The texts are compared and no record of edits is kept, so typing a letter and deleting it
    // again also gives back the original bytes.
    return text == m_setText ? m_setBytes : text.toStdString();
}

void NameEditDialog::Button2Click() {
    reject();
}

void NameEditDialog::Edit1Change() {
    // Before the dialog shows, a command's SetText raises the box over the main window.
    if (!IsValidCatalogName(Text()))
        InformationBox(isVisible() ? static_cast<QWidget*>(this) : m_main, MsgWrongCharacter);
}

void NameEditDialog::FormShow() {
    PlaceOverMainWindow(*m_main, this, m_firstShow);
    Edit1->setFocus();
    Edit1->selectAll();
}

void NameEditDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show event from the window system, as after minimising, leaves the dialog's place and the
    // user's selection alone.
    if (!event->spontaneous())
        RunGuarded([this] { FormShow(); });
}

} // namespace vaultry
