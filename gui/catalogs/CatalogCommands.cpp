#include "gui/catalogs/CatalogCommands.h"

#include "core/catalog/CatalogAttributes.h"
#include "core/catalog/CatalogFolder.h"
#include "core/catalog/CatalogFormat.h"
#include "core/catalog/CatalogVersions.h"
#include "core/settings/Messages.h"
#include "gui/catalogs/CatalogDetailsDialog.h"
#include "gui/catalogs/CatalogFilterDialog.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/catalogs/RenameCatalogDialog.h"
#include "gui/catalogs/RestoreVersionDialog.h"
#include "gui/common/AttributeText.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/MessageBoxes.h"

#include <QLocale>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

namespace vaultry {

CatalogCommands::CatalogCommands(QWidget* window, CatalogListWidget& catalogs,
                                 std::function<void()> clearTree)
    : QObject(window), m_window(window), m_catalogs(catalogs), m_clearTree(std::move(clearTree)) {}

void CatalogCommands::renameCatalog() {
    const std::string oldName = m_catalogs.focusedCatalog();
    m_renameDialog->setCatalogName(oldName);
    if (m_renameDialog->exec() != QDialog::Accepted)
        return;
    const std::string newName = m_renameDialog->text();
    if (!renameCatalogFile(oldName, newName))
        informationBox(m_window, kMsgRenameFailed);
    m_catalogs.refill();
    // The renamed catalog becomes the selected one. When the list shows no catalog
    // of the new name (the filter hides it, or the rename failed), the refill's
    // selection stays.
    if (const int row = m_catalogs.rowOfCatalog(newName); row >= 0) {
        m_catalogs.deselectRow(0);
        m_catalogs.selectRow(row);
    }
    // The tree, the catalog on view and the caption stay: a renamed catalog on
    // view keeps being shown under its old name until it is opened again.
}

void CatalogCommands::deleteCatalogs() {
    if (!confirmationBox(m_window, kMsgDeleteCatalogs))
        return;
    for (const int row : m_catalogs.selectedRows()) {
        // A catalog that can't be deleted stays and is listed again; no message.
        (void)deleteCatalogFile(m_catalogs.bytesAt(row));
    }
    m_catalogs.refill();
    if (m_catalogs.count() > 0) {
        m_catalogs.setFocus();
        m_catalogs.selectRow(0);
    }
    m_window->setWindowTitle(appTitle());
    // Whatever was deleted, the tree shows no catalog afterwards.
    m_clearTree();
}

void CatalogCommands::filterCatalogs() {
    m_filterDialog->setText(m_catalogs.filter());
    // OK stores the filter; every ending refills.
    if (m_filterDialog->exec() == QDialog::Accepted)
        m_catalogs.setFilter(m_filterDialog->text());
    m_catalogs.refill();
}

void CatalogCommands::showCatalogDetails() {
    const std::string name = m_catalogs.focusedCatalog();
    if (name.empty())
        return;
    CatalogDetailsDialog* dialog = detailsDialog();
    dialog->setCatalog(name);
    (void)dialog->exec();
}

void CatalogCommands::restorePreviousVersion() {
    const std::string name = m_catalogs.focusedCatalog();
    if (name.empty())
        return;
    RestoreVersionDialog* dialog = restoreDialog();
    dialog->setCatalog(name, [this, name](const CatalogVersion& version) {
        restoreCatalogVersion(catalogPath(name), version);
        if (m_catalogReplaced)
            m_catalogReplaced(name);
        m_catalogs.refill();
        if (const int row = m_catalogs.rowOfCatalog(name); row >= 0) {
            if (const int focused = m_catalogs.currentRow(); focused >= 0)
                m_catalogs.deselectRow(focused);
            m_catalogs.selectRow(row);
        }
    });
    (void)dialog->exec();
}

RestoreVersionDialog* CatalogCommands::restoreDialog() {
    if (m_restoreDialog == nullptr)
        m_restoreDialog = new RestoreVersionDialog(m_window);
    return m_restoreDialog;
}

CatalogDetailsDialog* CatalogCommands::detailsDialog() {
    if (m_detailsDialog == nullptr)
        m_detailsDialog = new CatalogDetailsDialog(m_window);
    return m_detailsDialog;
}

void CatalogCommands::showProperties() {
    int64_t total = 0;
    // The totals of the catalogs whose attributes belong to them.
    uint64_t size = 0;
    int64_t files = 0;
    int64_t folders = 0;
    int withoutSizes = 0;
    for (int row = 0; row < m_catalogs.count(); ++row) {
        const std::string path = catalogPath(m_catalogs.bytesAt(row));
        total += countCatalogLines(path);
        if (const std::optional<AttributesSummary> totals = attributesOfCatalog(path)) {
            size += totals->totalSize;
            files += totals->files;
            folders += totals->folders;
        } else {
            ++withoutSizes;
        }
    }
    std::string text = kMsgTotalEntries + std::to_string(total) + "\n" + kMsgCatalogCount +
                       std::to_string(m_catalogs.count());
    if (withoutSizes < m_catalogs.count()) {
        const QString shown =
            QStringLiteral("\nTotal size: %1 (%2)\nFiles: %3, folders: %4")
                .arg(readableSize(size), exactSize(size), QLocale().toString(qlonglong(files)),
                     QLocale().toString(qlonglong(folders)));
        text += shown.toStdString();
        if (withoutSizes > 0)
            text += "\nSizes not recorded for " + std::to_string(withoutSizes) +
                    (withoutSizes == 1 ? " catalog" : " catalogs");
    }
    informationBox(m_window, text);
}

} // namespace vaultry
