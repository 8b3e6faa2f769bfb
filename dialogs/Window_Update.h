// The Update dialog TForm_Update: chooses the drive whose content replaces the
// focused catalog's, and shows that catalog's name, read-only.
#pragma once

#include "dialogs/DriveDialog.h"

#include <string>

namespace vaultry {

class TForm_Update : public DriveDialog {
    Q_OBJECT

public:
    // Caption "Update"; closed as cancelled by Cancel, Esc and Shift+Ctrl+N.
    explicit TForm_Update(TApp_Vaultry* mainWindow);

    // Puts the name of the catalog to update into the read-only Edit1. The Update
    // command does so before it shows the dialog; the bytes are kept as they are.
    void SetCatalogName(const std::string& name);
    // The name SetCatalogName gave.
    [[nodiscard]] const std::string& CatalogName() const { return m_name; }

    // OK: closes the dialog as accepted, with no check.
    void Button1Click();

protected:
    // Centres the dialog, fills and focuses the drive list; the name stays. OK is
    // enabled exactly when a drive is listed.
    void FormShow() override;

private:
    std::string m_name;
};

} // namespace vaultry
