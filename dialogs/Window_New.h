// The Add dialog TForm_New: chooses the drive a new catalog is made of and takes
// the new catalog's name.
#pragma once

#include "dialogs/DriveDialog.h"

#include <string>

namespace vaultry {

class TForm_New : public DriveDialog {
    Q_OBJECT

public:
    // Caption "Add"; closed as cancelled by Cancel, Esc and Ctrl+N.
    explicit TForm_New(TApp_Vaultry* mainWindow);

    // The name in Edit1 as the catalog's name (UTF-8 bytes).
    [[nodiscard]] std::string CatalogName() const;

    // Choosing a drive: the name field takes the entry's volume label, at most 100
    // characters; the first entry and an entry without a label empty it.
    void ListBox1Click();
    // On every change of the name: the information box MsgWrongCharacter while the
    // name holds a forbidden character (it never blocks OK); OK is enabled exactly
    // when the name is not empty and a drive is listed.
    void Edit1Change();
    // OK: refuses the name of an existing catalog with "Catalog file already
    // exists." and stays open; otherwise closes the dialog as accepted.
    void Button1Click();

protected:
    // Centres the dialog, fills and focuses the drive list, then empties the name
    // field so that Edit1Change runs: the name is empty and OK disabled.
    void FormShow() override;
};

} // namespace vaultry
