/*
 * On OK, stores the dialog's text in CatalogFilter before accepting, so the filter is set once the
 * dialog ends.
 */
#include "dialogs/Window_Filter.h"

#include "app/Global.h"

namespace vaultry {

TForm_Filter::TForm_Filter(TApp_Vaultry* mainWindow)
    : NameEditDialog(mainWindow, QStringLiteral("Catalog filter")) {
    setObjectName(QStringLiteral("Form_Filter"));
}

void TForm_Filter::Button1Click() {
    CatalogFilter = Text();
    accept();
}

} // namespace vaultry
