// TForm_Filter: the dialog that takes the catalog filter, the prefix a catalog's
// file name must start with to be listed.
#pragma once

#include "dialogs/NameEditDialog.h"

namespace vaultry {

class TForm_Filter : public NameEditDialog {
    Q_OBJECT

public:
    explicit TForm_Filter(TApp_Vaultry* mainWindow);

protected:
    // OK: CatalogFilter := the text of Edit1; the dialog ends accepted.
    void Button1Click() override;
};

} // namespace vaultry
