// The Update dialog: chooses the drive whose content replaces the focused
// catalog's, and shows that catalog's name, read-only.
#pragma once

#include "gui/scan/DriveChoiceDialog.h"

#include <string>

namespace vaultry {

class UpdateCatalogDialog : public DriveChoiceDialog {
    Q_OBJECT

public:
    // Caption "Update"; closed as cancelled by Cancel, Esc and Shift+Ctrl+N; OK
    // accepts with no check.
    explicit UpdateCatalogDialog(QWidget* parent);

    // Puts the name of the catalog to update into the read-only name field. The
    // Update command does so before it shows the dialog; the bytes are kept as
    // they are.
    void setCatalogName(const std::string& name);
    // The name setCatalogName gave.
    [[nodiscard]] const std::string& catalogName() const { return m_name; }

protected:
    // OK is enabled exactly when a drive is listed; the name stays.
    void prepareShow() override;
    // The name field read-only on the button face colour; OK accepts.
    void controlsMade() override;

private:
    std::string m_name;
};

} // namespace vaultry
