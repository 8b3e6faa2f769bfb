// The commands that manage the catalog files themselves: Rename gives the focused
// catalog a new name, Delete removes the selected catalogs, Filter sets the prefix
// the catalog list shows, Properties totals the entries of all listed catalogs.
// Each runs to its end inside its handler, without polls.
#pragma once

#include <QObject>

#include <functional>
#include <string>

class QWidget;

namespace vaultry {

class CatalogDetailsDialog;
class CatalogFilterDialog;
class CatalogListWidget;
class RenameCatalogDialog;
class RestoreVersionDialog;

class CatalogCommands : public QObject {
    Q_OBJECT

public:
    // The window (parent of the boxes, its caption reset) and the list belong to
    // the window and outlive the commands. clearTree empties the tree on view and
    // forgets its catalog (Delete calls it, whatever was deleted).
    CatalogCommands(QWidget* window, CatalogListWidget& catalogs, std::function<void()> clearTree);
    // The dialogs the commands show, made after the window. Non-owning.
    void setDialogs(RenameCatalogDialog* renameDialog, CatalogFilterDialog* filterDialog) {
        m_renameDialog = renameDialog;
        m_filterDialog = filterDialog;
    }
    // The Catalog details dialog, made on the first call (owned by the window).
    [[nodiscard]] CatalogDetailsDialog* detailsDialog();

    // Gives the focused catalog the name typed into the Rename dialog and selects
    // it under that name. The tree and the catalog on view keep their old name.
    void renameCatalog();
    // Confirmed, removes the selected catalogs and empties the tree and the
    // catalog on view, whatever was deleted.
    void deleteCatalogs();
    // Takes the filter from the Catalog filter dialog and refills the list however
    // the dialog ends.
    void filterCatalogs();
    // Shows the entries of all listed catalogs and their number ("Cannot open file
    // %s" for one it can't read).
    void showProperties();
    // Catalog details: the facts and the note of the focused catalog; OK keeps
    // the note. Nothing happens when no catalog is focused.
    void showCatalogDetails();
    // Restore previous version: lists the versions of the focused catalog in the
    // trash; Restore puts the chosen one back with its facts, the present one
    // going to the trash, and selects the catalog. Nothing happens when no
    // catalog is focused.
    void restorePreviousVersion();
    // The Restore previous version dialog, made on the first call (owned by the
    // window).
    [[nodiscard]] RestoreVersionDialog* restoreDialog();
    // Called with a catalog's name after its file was replaced by a restore (the
    // window forgets it when it shows that catalog).
    void setCatalogReplacedHandler(std::function<void(const std::string&)> handler) {
        m_catalogReplaced = std::move(handler);
    }

private:
    QWidget* m_window; // non-owning
    CatalogListWidget& m_catalogs;
    std::function<void()> m_clearTree;
    RenameCatalogDialog* m_renameDialog = nullptr; // non-owning; the window owns the dialogs
    CatalogFilterDialog* m_filterDialog = nullptr;
    CatalogDetailsDialog* m_detailsDialog = nullptr; // made when first needed
    RestoreVersionDialog* m_restoreDialog = nullptr; // made when first needed
    std::function<void(const std::string&)> m_catalogReplaced;
};

} // namespace vaultry
