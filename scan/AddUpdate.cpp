// TApp_Vaultry: the Add and Update commands, which turn a drive into a catalog,
// and the volume source their dialogs list.
//
// Both run on the GUI thread inside their handler: the count pass, the tree pass
// into the tree on view, the sort, the write and the refill of the catalog list.
// The passes poll Esc (once per folder, once per node); the sort, the write and
// the refill poll nothing. While a command runs, the busy guard holds off every
// other command that would change the tree or the catalog list.
#include "app/Applic.h"

#include "app/Busy.h"
#include "app/Errors.h"
#include "app/Global.h"
#include "browse/CatalogTreeModel.h"
#include "catalog/CatalogFile.h"
#include "catalog/CatalogList.h"
#include "catalog/Collation.h"
#include "dialogs/DialogTools.h"
#include "dialogs/Window_New.h"
#include "dialogs/Window_Update.h"
#include "scan/DriveList.h"
#include "scan/ScanPasses.h"

#include <cassert>
#include <string>

namespace vaultry {

namespace {

// Gives the default cursor back however the command ends: every end but a
// failure no one catches sets it itself, and a failure must not leave the
// hourglass behind either.
class HourglassScope {
public:
    HourglassScope() { SetHourglass(true); }
    ~HourglassScope() { SetHourglass(false); }
    HourglassScope(const HourglassScope&) = delete;
    HourglassScope& operator=(const HourglassScope&) = delete;
};

// The row of the list item that names the catalog: the item with exactly these
// bytes, else the first whose name equals it with letter case ignored; -1 when
// the list has none (the catalog filter hides it).
int RowOfCatalog(const QListWidget* list, const std::string& name) {
    for (int row = 0; row < list->count(); ++row) {
        if (ItemBytes(list->item(row)) == name)
            return row;
    }
    const QString shown = DisplayText(name);
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text().compare(shown, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

// What Add and Update do once their dialog is accepted: the folder tree at root
// becomes the catalog of that name, under the busy protocol. Ends by the silent
// abort after Esc, after "Cannot create catalog." and after a failed write.
void BuildCatalog(TApp_Vaultry& w, const std::string& root, const std::string& name) {
    BusyGuard busy;

    const std::string remembered = w.StatusText(2).toUtf8().toStdString();
    HourglassScope hourglass;
    w.SetStatusText(2, MsgPreparing);
    w.RepaintStatusBar();

    {
        // What the count pass lists is kept for the tree pass, so the drive is
        // read once; the record goes as soon as the tree holds it.
        ScanRecord record;
        EntryCount = 0;
        CountEntries(
            root,
            [&w] {
                if (EscapePressed()) {
                    w.SetProgressPosition(0);
                    w.ShowProgressNow();
                    w.SetStatusText(2, {});
                    SetHourglass(false);
                    throw EAbort();
                }
            },
            &record);
        if (EntryCount == 0) {
            InformationBox(&w, MsgCannotCreate);
            w.ResetStatus(remembered);
            throw EAbort();
        }

        AddedCount = 0;
        w.SetProgressPosition(0);
        w.SetProgressMaximum(EntryCount);
        // Shown at the first poll of the tree pass.
        w.SetStatusText(2, MsgPressEsc);

        // From here on the tree holds no loaded catalog.
        w.Tree().Clear();
        CurrentCatalog.clear();
        AddFolderToTree(w.Tree(), root, kNoNode, &record);
    }
    SortCatalogTree(w.Tree(), Collator::UserLocale());

    AddedCount = 0;
    w.SetProgressPosition(0);
    w.SetStatusText(2, MsgFinishing);
    w.RepaintStatusBar();

    const std::string path = CatalogPath(name);
    try {
        // A name that would put the file outside the catalog folder is refused
        // like a name the file system refuses.
        if (!CatalogNameStaysInFolder(name))
            throw VaultryError(FormatMessage(kCannotCreateFile, path));
        SaveToFile(w.Tree(), path);
    } catch (const std::exception&) {
        InformationBox(&w, MsgNoCatalogAdded);
        w.ResetStatus({});
        throw EAbort();
    }

    w.RefillCatalogList();
    // The new catalog becomes the only selected and the focused one. When the
    // catalog filter hides it, the list keeps the refill's selection, and the
    // panels still name the catalog just written.
    std::string shown = name;
    if (const int row = RowOfCatalog(w.ListBox1, name); row >= 0) {
        if (const int focused = w.ListBox1->currentRow(); focused >= 0)
            DeselectListItem(w.ListBox1, focused);
        SelectListItem(w.ListBox1, row);
        shown = SelectedItemText(w.ListBox1);
    }
    w.SetStatusText(2, std::to_string(CountCatalogLines(CatalogPath(shown))) + ' ' +
                           MsgFilesAndFolders);
    w.SetStatusText(1, shown);
    w.RepaintStatusBar();
    w.setWindowTitle(TApp_Vaultry::AppTitle());
}

} // namespace

void TApp_Vaultry::Action_AddExecute() {
    assert(Form_New != nullptr && "CreateDialogs makes the dialogs");
    if (Form_New->exec() != QDialog::Accepted)
        return;
    BuildCatalog(*this, Form_New->DriveRoot(), Form_New->CatalogName());
}

void TApp_Vaultry::Action_UpdateExecute() {
    assert(Form_Update != nullptr && "CreateDialogs makes the dialogs");
    Form_Update->SetCatalogName(SelectedItemText(ListBox1));
    if (Form_Update->exec() != QDialog::Accepted)
        return;
    BuildCatalog(*this, Form_Update->DriveRoot(), Form_Update->CatalogName());
}

void TApp_Vaultry::SetVolumeSource(std::shared_ptr<const VolumeSource> source) {
    m_volumeSource = std::move(source);
}

const VolumeSource& TApp_Vaultry::DriveSource() const {
    return m_volumeSource ? *m_volumeSource : DefaultVolumeSource();
}

} // namespace vaultry
