// TApp_Vaultry: the commands that manage the catalog files themselves. Rename
// gives the focused catalog a new name, Delete removes the selected catalogs,
// Filter sets the prefix the catalog list shows, Properties totals the entries of
// all listed catalogs. Each runs to its end inside its handler, without polls.
#include "app/Applic.h"

#include "app/Global.h"
#include "catalog/CatalogFile.h"
#include "catalog/CatalogFiles.h"
#include "catalog/CatalogList.h"
#include "dialogs/DialogTools.h"
#include "dialogs/Window_Filter.h"
#include "dialogs/Window_Rename.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace vaultry {

namespace {

// True when the two names are equal without regard to letter case: full Unicode
// case folding when both are UTF-8, ASCII letters only otherwise.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    const QByteArray ua = QByteArray::fromStdString(a);
    const QByteArray ub = QByteArray::fromStdString(b);
    if (ua.isValidUtf8() && ub.isValidUtf8())
        return QString::fromUtf8(ua).compare(QString::fromUtf8(ub), Qt::CaseInsensitive) == 0;
    return ua.compare(ub, Qt::CaseInsensitive) == 0;
}

// The row of the catalog named name, letter case ignored; a catalog of exactly
// that name wins over one that differs in case only. -1 when none is listed.
int FindCatalogRow(const QListWidget* list, const std::string& name) {
    int found = -1;
    for (int row = 0; row < list->count(); ++row) {
        const std::string item = ItemBytes(list->item(row));
        if (item == name)
            return row;
        if (found < 0 && SameNameIgnoringCase(item, name))
            found = row;
    }
    return found;
}

} // namespace

void TApp_Vaultry::Action_RenameExecute() {
    const std::string oldName = SelectedItemText(ListBox1);
    Form_Rename->SetCatalogName(oldName);
    if (Form_Rename->exec() != QDialog::Accepted)
        return;
    const std::string newName = Form_Rename->Text();
    if (!RenameCatalogFile(oldName, newName))
        InformationBox(this, MsgRenameFailed);
    RefillCatalogList();
    // The renamed catalog becomes the selected one. When the list shows no catalog
    // of the new name (the filter hides it, or the rename failed), the refill's
    // selection stays.
    if (const int row = FindCatalogRow(ListBox1, newName); row >= 0) {
        DeselectListItem(ListBox1, 0);
        SelectListItem(ListBox1, row);
    }
    // The tree, CurrentCatalog and the caption stay: a renamed catalog on view
    // keeps being shown under its old name until it is opened again.
}

void TApp_Vaultry::Action_DeleteExecute() {
    if (!ConfirmationBox(this, MsgDeleteCatalogs))
        return;
    for (int row = 0; row < ListBox1->count(); ++row) {
        const QListWidgetItem* item = ListBox1->item(row);
        // A catalog that can't be deleted stays and is listed again; no message.
        if (item->isSelected())
            (void)DeleteCatalogFile(ItemBytes(item));
    }
    RefillCatalogList();
    if (ListBox1->count() > 0) {
        ListBox1->setFocus();
        SelectListItem(ListBox1, 0);
    }
    setWindowTitle(AppTitle());
    // Whatever was deleted, the tree shows no catalog afterwards.
    m_tree.Clear();
    CurrentCatalog.clear();
}

void TApp_Vaultry::Action_FilterExecute() {
    Form_Filter->SetText(CatalogFilter);
    // OK stores the filter (TForm_Filter::Button1Click); every ending refills.
    Form_Filter->exec();
    RefillCatalogList();
}

void TApp_Vaultry::Action_PropertiesExecute() {
    int64_t total = 0;
    for (int row = 0; row < ListBox1->count(); ++row)
        total += CountCatalogLines(CatalogPath(ItemBytes(ListBox1->item(row))));
    InformationBox(this, MsgTotalEntries + std::to_string(total) + "\n" + MsgCatalogCount +
                             std::to_string(ListBox1->count()));
}

} // namespace vaultry
