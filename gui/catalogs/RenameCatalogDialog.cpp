#include "gui/catalogs/RenameCatalogDialog.h"

#include "core/catalog/CatalogFolder.h"
#include "core/settings/Messages.h"
#include "gui/common/MessageBoxes.h"

namespace vaultry {

RenameCatalogDialog::RenameCatalogDialog(QWidget* parent)
    : NameEditDialog(parent, QStringLiteral("Rename")) {
    setObjectName(QStringLiteral("renameDialog"));
}

void RenameCatalogDialog::setCatalogName(const std::string& name) {
    m_oldName = name;
    setText(name);
}

void RenameCatalogDialog::confirm() {
    const std::string name = text();
    // On a folder that ignores letter case, a case-only change finds the old
    // file here and is refused.
    if (catalogFileExists(name) && name != m_oldName) {
        informationBox(this, kMsgRenameTargetExists);
        return;
    }
    accept();
}

} // namespace vaultry
