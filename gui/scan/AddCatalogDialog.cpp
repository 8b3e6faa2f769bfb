#include "gui/scan/AddCatalogDialog.h"

#include "core/catalog/CatalogFolder.h"
#include "core/catalog/CatalogName.h"
#include "core/scan/DriveList.h"
#include "core/settings/Messages.h"
#include "gui/common/ByteListWidget.h"
#include "gui/common/DisplayText.h"
#include "gui/common/MessageBoxes.h"

#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>

namespace vaultry {

namespace {

// True when anything (a file, a folder, a dangling link) has the path's name.
bool pathTaken(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

AddCatalogDialog::AddCatalogDialog(QWidget* parent)
    : DriveChoiceDialog(parent,
                        {QStringLiteral("Add"), QStringLiteral("Create catalog file from volume:"),
                         QStringLiteral("Name of new catalog file:"),
                         QKeySequence(Qt::CTRL | Qt::Key_N), true}) {
    setObjectName(QStringLiteral("addDialog"));
}

void AddCatalogDialog::controlsMade() {
    connect(driveList(), &ByteListWidget::userSelectionChanged, this,
            &AddCatalogDialog::takeNameFromDrive);
    // A click on the entry already chosen takes its label again, as choosing it did.
    connect(driveList(), &QListWidget::itemClicked, this, &AddCatalogDialog::takeNameFromDrive);
    connect(nameEdit(), &QLineEdit::textChanged, this, &AddCatalogDialog::checkName);
    connect(okButton(), &QPushButton::clicked, this, &AddCatalogDialog::confirm);
}

std::string AddCatalogDialog::catalogName() const {
    return nameEdit()->text().toUtf8().toStdString();
}

void AddCatalogDialog::prepareShow() {
    // Setting the text the field already holds raises no change, so the blank
    // makes the empty text a change whatever the field held before.
    nameEdit()->setText(QStringLiteral(" "));
    nameEdit()->setText(QString());
}

void AddCatalogDialog::takeNameFromDrive() {
    const QListWidgetItem* item = driveList()->currentItem();
    if (item == nullptr || !item->isSelected())
        return;
    const DriveEntry entry{driveList()->focusedBytes(),
                           item->data(kDriveRootRole).toByteArray().toStdString()};
    nameEdit()->setText(displayText(nameOfDriveEntry(entry)));
}

void AddCatalogDialog::checkName() {
    if (!isValidCatalogName(catalogName()))
        informationBox(this, kMsgWrongCharacter);
    okButton()->setEnabled(!nameEdit()->text().isEmpty() && driveList()->count() > 0);
}

void AddCatalogDialog::confirm() {
    const std::string name = catalogName();
    // A name whose file can't be written (a '/', a name too long for the file
    // system) is refused now, so that no scan runs for a catalog that can't be
    // saved; the other characters the message lists are only warned about.
    if (!catalogNameCanBeWritten(name)) {
        informationBox(this, kMsgWrongCharacter);
        return;
    }
    if (pathTaken(catalogPath(name))) {
        informationBox(this, kMsgCatalogExists);
        return;
    }
    accept();
}

} // namespace vaultry
