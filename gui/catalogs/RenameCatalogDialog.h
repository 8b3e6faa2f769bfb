// The Rename dialog: takes the focused catalog's new name.
#pragma once

#include "gui/common/NameEditDialog.h"

namespace vaultry {

class RenameCatalogDialog : public NameEditDialog {
    Q_OBJECT

public:
    explicit RenameCatalogDialog(QWidget* parent);

    // Sets the focused catalog's name: the field shows it, and OK lets it pass as
    // the catalog's own name.
    void setCatalogName(const std::string& name);

protected:
    // OK: refuses with kMsgRenameTargetExists, the dialog staying open, when a
    // catalog file of the new name exists and the new name is not exactly the
    // catalog's own (letter case included); else the dialog ends accepted.
    void confirm() override;

private:
    std::string m_oldName;
};

} // namespace vaultry
