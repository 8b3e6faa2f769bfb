/*
 * Lets the user pick a drive while the catalog's name stands beside it as fixed text; the caller
 * sets the name first, and OK can be pressed only if showing the dialog found a drive.
 */
#include "dialogs/Window_Update.h"

#include "browse/CatalogTreeModel.h"
#include "catalog/CatalogList.h"

#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace vaultry {

TForm_Update::TForm_Update(TApp_Vaultry* mainWindow)
    : DriveDialog(mainWindow,
                  {QStringLiteral("Update"), QStringLiteral("Update catalog file from volume:"),
                   152, QStringLiteral("Existing catalog file to update:"), 141,
                   QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_N)}) {
    setObjectName(QStringLiteral("Form_Update"));
    Edit1->setReadOnly(true);
    QPalette palette = Edit1->palette();
    // The field takes the button colour in both enabled states, so it looks as uneditable as it
    // is; the Disabled group keeps its own colour.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Button));
    Edit1->setPalette(palette);
    connect(Button1, &QPushButton::clicked, this, &TForm_Update::Button1Click);
}

// The name is kept apart from the field, so CatalogName never has to turn displayed text back into
// bytes.
void TForm_Update::SetCatalogName(const std::string& name) {
    m_name = name;
    Edit1->setText(DisplayText(name));
}

void TForm_Update::FormShow() {
    ShowDrives();
    Button1->setEnabled(ListBox1->count() > 0);
}

void TForm_Update::Button1Click() {
    accept();
}

} // namespace vaultry
