// The Add and Update commands, which turn a drive into a catalog, in the order
// they run: the count pass (folders read by reading threads and put in catalog
// order, the busy bar and the running count of entries in the node-path panel
// meanwhile), the tree pass (its tree goes on view when it ends), the comparison
// with the catalog an Update replaces, the write, the facts, the refill of the
// catalog list and the selection of the new catalog. The passes, the comparison
// and the write each run off the window's thread as a long step; Esc stops the
// passes, not what follows them. The command keeps the window busy from OK to its
// end, so that no other command changes the tree or the catalog list meanwhile.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace vaultry {

class AddCatalogDialog;
class ChangeReportWindow;
class CatalogListWidget;
class CatalogViewer;
class MountWatch;
class StatusBar;
class UpdateCatalogDialog;
class StepControl;
class VolumeSource;
struct TreeChanges;
struct VolumeFacts;

class ScanCommands : public QObject {
    Q_OBJECT

public:
    // The window (parent of the message boxes, its caption reset), the list, the
    // viewer and the bar belong to the window and outlive the commands.
    ScanCommands(QWidget* window, CatalogListWidget& catalogs, CatalogViewer& viewer,
                 StatusBar& status);
    // The dialogs the commands show, made after the window. Non-owning.
    void setDialogs(AddCatalogDialog* addDialog, UpdateCatalogDialog* updateDialog) {
        m_addDialog = addDialog;
        m_updateDialog = updateDialog;
    }

    // The mounted volumes, for the Update dialog's mark of the catalog's drive.
    // Non-owning; the window owns the watch.
    void setMountWatch(MountWatch* mounts) { m_mounts = mounts; }

    // The window that tells what the last Update changed; made at the first
    // Update that replaced a catalog it could read, null before.
    [[nodiscard]] ChangeReportWindow* changeReport() const { return m_changeReport; }

    // Add: shows the Add dialog, scans the chosen drive under the busy protocol,
    // writes the new catalog and selects it. Ends by the silent abort after Esc,
    // after "Cannot create catalog." and after a failed write.
    void addCatalog();
    // Update: the same for the focused catalog, whose content is replaced. The
    // replaced catalog and its facts go to the desktop's trash (a copy, taken
    // out again when the write fails), and the change report tells what the new
    // scan added and removed. The drive that holds the catalog's volume is
    // marked in the dialog. A drive of another volume than the one the catalog
    // was made from is scanned only when the user says Yes to the question
    // (No is the default). A scan that finds what the catalog holds writes no
    // catalog and trashes nothing; only the facts record the new scan.
    void updateCatalog();

    // The volumes the dialogs list: the machine's mounted drives, unless a source
    // of its own was set (tests and benchmarks list folders). An empty pointer goes
    // back to the machine's drives.
    void setVolumeSource(std::shared_ptr<const VolumeSource> source);
    [[nodiscard]] const VolumeSource& volumeSource() const;

    // Called by the count pass's reading threads after each folder they list, not
    // on the GUI thread (tests and benchmarks stand in for a slow medium with it).
    // An empty function removes it.
    void setFolderReadHook(std::function<void()> hook) { m_folderReadHook = std::move(hook); }

    // Called by the tree pass's own thread for every node it has added, with the
    // node's index, before the pass looks for a stop request (tests hold the pass
    // at a node with it). An empty function removes it.
    using TreePassHook = std::function<void(int64_t node, const StepControl& control)>;
    void setTreePassHook(TreePassHook hook) { m_treePassHook = std::move(hook); }

private:
    // Before the Update of the catalog from the drive at root: true when the
    // drive holds the volume the catalog's facts name, the catalog has no facts,
    // or the user answers Yes to replacing it with another volume's scan.
    [[nodiscard]] bool confirmVolume(const std::string& name, const std::string& root);
    struct Build;

    // What both do once their dialog is accepted: the folder tree at root becomes
    // the catalog of that name, and its facts are written beside it. Returns once
    // the count pass has begun; the steps below follow one another.
    void buildCatalog(const std::string& root, const std::string& name);
    // The count pass; then, unless Esc, a failure, a scan that could not read
    // everything (unless the user saves anyway) or an empty drive ends the
    // command, the tree pass.
    void countPass(const std::shared_ptr<Build>& build);
    // The tree pass into a tree of its own, which goes on view when it ends.
    void treePass(const std::shared_ptr<Build>& build);
    // An Update's comparison of the new tree with the catalog it replaces, which
    // goes to the trash (unless the scan finds what it holds).
    void compareWithOld(const std::shared_ptr<Build>& build);
    // The write of the catalog file.
    void save(const std::shared_ptr<Build>& build);
    // The facts, the list refilled with the new catalog selected, the status and
    // the change report.
    void finishBuild(const std::shared_ptr<Build>& build);
    // The facts of the scan, written beside the saved catalog. A failure is
    // passed over: the catalog is what counts.
    void writeVolumeFacts(const std::string& name, VolumeFacts facts);
    // Shows what the Update of the catalog changed.
    void showChanges(const std::string& name, const TreeChanges& changes);

    QWidget* m_window; // non-owning
    CatalogListWidget& m_catalogs;
    CatalogViewer& m_viewer;
    StatusBar& m_status;
    AddCatalogDialog* m_addDialog = nullptr; // non-owning; the window owns the dialogs
    UpdateCatalogDialog* m_updateDialog = nullptr;
    MountWatch* m_mounts = nullptr;                     // non-owning
    ChangeReportWindow* m_changeReport = nullptr;       // owned by the window (Qt parent)
    std::shared_ptr<const VolumeSource> m_volumeSource; // empty: the machine's drives
    std::function<void()> m_folderReadHook;
    TreePassHook m_treePassHook;
};

} // namespace vaultry
