/*
 * Builds each message box on the stack and runs it with exec(), so the caller continues only once
 * the user has answered. The two questions compare the clicked button with the one that means
 * consent, so closing the box any other way counts as refusal.
 */
#include "gui/common/MessageBoxes.h"

#include "gui/common/DisplayText.h"

#include <QMessageBox>
#include <QPushButton>

namespace vaultry {

void informationBox(QWidget* parent, const std::string& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), displayText(text),
                    QMessageBox::Ok, parent);
    box.exec();
}

bool confirmationBox(QWidget* parent, const std::string& text, DefaultAnswer defaultAnswer) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), displayText(text),
                    QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(defaultAnswer == DefaultAnswer::Yes ? yes : no);
    // Esc and the close box then report this button as clicked, which makes the result false even
    // when Yes is the default.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

bool saveAnywayBox(QWidget* parent, const std::string& text) {
    QString shown = displayText(text);
    // The failure's own sentence ends with a full stop, also after a ")".
    if (!shown.endsWith('.'))
        shown += '.';
    shown += QStringLiteral("\n\nNothing was written. Save anyway writes the catalog without "
                            "what could not be read.");
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vaultry"), shown, QMessageBox::NoButton,
                    parent);
    QPushButton* save = box.addButton(QStringLiteral("&Save anyway"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("&Cancel"), QMessageBox::RejectRole);
    // Enter must not start an incomplete save by accident, so the default is the button that
    // writes nothing.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == save;
}

} // namespace vaultry
