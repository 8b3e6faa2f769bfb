// The Add dialog: chooses the drive a new catalog is made of and takes the new
// catalog's name.
#pragma once

#include "gui/scan/DriveChoiceDialog.h"

#include <string>

namespace vaultry {

class AddCatalogDialog : public DriveChoiceDialog {
    Q_OBJECT

public:
    // Caption "Add"; closed as cancelled by Cancel, Esc and Ctrl+N.
    explicit AddCatalogDialog(QWidget* parent);

    // The name in the name field as the catalog's name (UTF-8 bytes).
    [[nodiscard]] std::string catalogName() const;

    // Choosing a drive: the name field takes the entry's volume label, at most 100
    // characters; the first entry and an entry without a label empty it.
    void takeNameFromDrive();
    // On every change of the name: the information box kMsgWrongCharacter while
    // the name holds a forbidden character (it never blocks OK); OK is enabled
    // exactly when the name is not empty and a drive is listed.
    void checkName();
    // OK: refuses a name whose catalog file can't be written at all (one holding
    // '/', one too long for the file system) with kMsgWrongCharacter, and the name
    // of an existing catalog with "Catalog file already exists.", and stays open;
    // otherwise closes the dialog as accepted.
    void confirm();

protected:
    // Empties the name field so that checkName runs: the name is empty and OK
    // disabled.
    void prepareShow() override;
    // Choosing a drive, editing the name and OK are wired to the rules above.
    void controlsMade() override;
};

} // namespace vaultry
