// Open and Show in folder: from a node of the tree or a search result to the file
// or folder itself. When the catalog's volume is connected (its facts and the
// mounted volumes tell where its scanned folder is now), Open hands the entry to
// the desktop's default application and Show in folder asks the file manager to
// show it selected (org.freedesktop.FileManager1.ShowItems over the session
// bus), or opens its folder where no file manager answers. Otherwise an
// information box says which disk holds the entry and where the disk is kept,
// or that the entry is no longer on the connected disk.
#pragma once

#include <QObject>

#include <string>
#include <string_view>

class QWidget;

namespace vaultry {

class CatalogViewer;
class MountWatch;
class ResultListView;

// Open (the entry with the desktop's application for it) or Show in folder.
enum class EntryCommand { Open, ShowInFolder };

class EntryOpener : public QObject {
    Q_OBJECT

public:
    using Command = EntryCommand;

    // The window (parent of the boxes), the watch of the mounted volumes, the
    // viewer and the result list belong to the window and outlive the opener.
    EntryOpener(QWidget& window, MountWatch& mounts, CatalogViewer& viewer, ResultListView& results,
                QObject* parent = nullptr);

    // The command for the tree's selected node, of the catalog the tree holds.
    // Nothing while the tree holds no catalog it was read from, or no node is
    // selected.
    void runForSelectedNode(Command command);
    // The command for the selected result line's entry, told from the catalog
    // file as it was searched. Nothing for no line or a note line; a box when the
    // catalog has changed since the search.
    void runForSelectedResult(Command command);

    // The command for the entry of the catalog (its name as listed) whose path
    // below the scanned folder is relative ("Docs/plan.txt").
    void run(Command command, const std::string& catalog, std::string_view relative);

private:
    // Asks the file manager to show the entry selected; opens its folder when
    // there is no session bus or the call fails.
    void showInFileManager(const std::string& path);
    // Opens the path with the desktop's application for it; a box when the
    // desktop can't.
    void openWithDesktop(const std::string& path);

    QWidget& m_window;         // non-owning
    MountWatch& m_mounts;      // non-owning
    CatalogViewer& m_viewer;   // non-owning
    ResultListView& m_results; // non-owning
};

} // namespace vaultry
