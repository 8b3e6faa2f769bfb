// The Catalog filter dialog: takes the catalog filter, the prefix a catalog's file
// name must start with to be listed.
#pragma once

#include "gui/common/NameEditDialog.h"

namespace vaultry {

class CatalogFilterDialog : public NameEditDialog {
    Q_OBJECT

public:
    explicit CatalogFilterDialog(QWidget* parent);

protected:
    // OK ends the dialog accepted; the command takes the filter from text().
    void confirm() override;
    // A line break typed or pasted into the filter is dropped: the filter is one
    // line of Settings.ini.
    void controlsMade() override;
};

} // namespace vaultry
