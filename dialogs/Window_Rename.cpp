#include "dialogs/Window_Rename.h"

#include "app/Global.h"
#include "catalog/CatalogFiles.h"
#include "dialogs/DialogTools.h"

namespace vaultry {

TForm_Rename::TForm_Rename(TApp_Vaultry* mainWindow)
    : NameEditDialog(mainWindow, QStringLiteral("Rename")) {
    setObjectName(QStringLiteral("Form_Rename"));
}

void TForm_Rename::SetCatalogName(const std::string& name) {
    m_oldName = name;
    SetText(name);
}

void TForm_Rename::Button1Click() {
    const std::string name = Text();
    // On a folder that ignores letter case, a case-only change finds the old
    // file here and is refused.
    if (CatalogFileExists(name) && name != m_oldName) {
        InformationBox(this, MsgRenameTargetExists);
        return;
    }
    accept();
}

} // namespace vaultry
