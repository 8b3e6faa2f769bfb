/*
 * Shows modal message boxes and positions a dialog over the main window. The boxes live on the
 * stack and block in exec until they are answered. Placement needs a flag that the calling dialog
 * keeps from one show to the next.
 */
#include "dialogs/DialogTools.h"

#include "app/Applic.h"
#include "browse/CatalogTreeModel.h"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace vaultry {

void InformationBox(QWidget* parent, const std::string& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), DisplayText(text),
                    QMessageBox::Ok, parent);
    box.exec();
}

bool ConfirmationBox(QWidget* parent, const std::string& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), DisplayText(text),
                    QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void PlaceOverMainWindow(const TApp_Vaultry& mainWindow, QWidget* dialog, bool& firstShow) {
    mainWindow.CenterOnMainWindow(dialog);
    if (!firstShow)
        return;
    firstShow = false;
    // The desktop's centring halves the difference of the sizes, not each size.
    const QRect main = mainWindow.frameGeometry();
    const QSize size = dialog->frameGeometry().size();
    // A main window at left 100, 800 wide, and a dialog 200 wide give 100 + 600 / 2 = 400. A
    // dialog wider than the window can give a negative value, which becomes 0.
    dialog->move(std::max(main.left() + (main.width() - size.width()) / 2, 0),
                 std::max(main.top() + (main.height() - size.height()) / 2, 0));
}

} // namespace vaultry
