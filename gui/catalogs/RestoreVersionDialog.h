// File > Restore previous version: the versions of the focused catalog that wait
// in the trash (the date each went there and its number of entries, newest
// first), and Restore, which puts the chosen one back with its facts in one step.
// The list is read again after each restore, so the version just replaced shows
// at its top.
#pragma once

#include "core/catalog/CatalogVersions.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace vaultry {

class RestoreVersionDialog : public QDialog {
    Q_OBJECT

public:
    // What Restore does with the chosen version; it throws to fail, and the
    // failure is shown in the error box.
    using Restorer = std::function<void(const CatalogVersion&)>;

    // The main window is the parent; the dialog centres over it on each show.
    explicit RestoreVersionDialog(QWidget* parent);

    // The catalog whose versions the dialog lists, and what Restore does. Reads
    // the trash at once.
    void setCatalog(const std::string& name, Restorer restorer);
    // Reads the versions of the catalog in the trash again and selects the newest.
    void refresh();

    // Restore: hands the selected version to the restorer, then refreshes.
    void restoreSelected();

    [[nodiscard]] QTreeWidget* versionList() const { return m_list; }
    [[nodiscard]] QPushButton* restoreButton() const { return m_restoreButton; }
    [[nodiscard]] QPushButton* closeButton() const { return m_closeButton; }
    [[nodiscard]] QString caption() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string m_name;
    Restorer m_restorer;
    std::vector<CatalogVersion> m_versions;
    QLabel* m_caption = nullptr; // owned (Qt parent)
    QTreeWidget* m_list = nullptr;
    QPushButton* m_restoreButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace vaultry
