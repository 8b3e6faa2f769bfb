// TForm_Rename: the dialog that takes a catalog's new name.
#pragma once

#include "dialogs/NameEditDialog.h"

namespace vaultry {

class TForm_Rename : public NameEditDialog {
    Q_OBJECT

public:
    explicit TForm_Rename(TApp_Vaultry* mainWindow);

    // Sets the focused catalog's name: Edit1 shows it, and OK lets it pass as the
    // catalog's own name.
    void SetCatalogName(const std::string& name);

protected:
    // OK: refuses with MsgRenameTargetExists, the dialog staying open, when a
    // catalog file of the new name exists and the new name is not exactly the
    // catalog's own (letter case included); else the dialog ends accepted.
    void Button1Click() override;

private:
    std::string m_oldName;
};

} // namespace vaultry
