/*
 * A name window whose OK closes it as accepted, without a check of its own.
 */
#include "gui/dialogs/CatalogFilterDialog.h"

namespace vaultry {

CatalogFilterDialog::CatalogFilterDialog(QWidget* parent)
    : NameEditDialog(parent, QStringLiteral("Catalog filter")) {
    setObjectName(QStringLiteral("filterDialog"));
}

void CatalogFilterDialog::confirm() {
    accept();
}

} // namespace vaultry
