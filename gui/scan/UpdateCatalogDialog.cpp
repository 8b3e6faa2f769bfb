/*
 * Fits the shared drive-choice dialog to updating: the constructor hands it the captions and
 * shortcut, controlsMade locks the name field, and prepareShow ties OK to the drive list. The name
 * is held twice, as bytes for catalogName and as decoded text in the field.
 */
#include "gui/scan/UpdateCatalogDialog.h"

#include "gui/common/ByteListWidget.h"
#include "gui/common/DisplayText.h"

#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace vaultry {

UpdateCatalogDialog::UpdateCatalogDialog(QWidget* parent)
    : DriveChoiceDialog(parent, {QStringLiteral("Update"),
                                 QStringLiteral("Update catalog file from volume:"),
                                 QStringLiteral("Existing catalog file to update:"),
                                 QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_N)}) {
    setObjectName(QStringLiteral("updateDialog"));
}

void UpdateCatalogDialog::controlsMade() {
    nameEdit()->setReadOnly(true);
    QPalette palette = nameEdit()->palette();
    // Both groups are set so that the field keeps its colour when the window loses focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Button));
    nameEdit()->setPalette(palette);
    connect(okButton(), &QPushButton::clicked, this, &QDialog::accept);
}

void UpdateCatalogDialog::setCatalogName(const std::string& name) {
    m_name = name;
    nameEdit()->setText(displayText(name));
}

void UpdateCatalogDialog::prepareShow() {
    okButton()->setEnabled(driveList()->count() > 0);
}

} // namespace vaultry
