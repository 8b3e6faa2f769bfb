// The small window an Update leaves open beside the main window: how many
// entries the new scan added, removed and changed, the paths below in a list that
// scrolls ("- path" for each removed entry, "+ path" for each added one, "* path"
// for each whose size or modification time changed),
// and "Copy list", which puts those lines on the clipboard (CR LF). The window
// can be resized. It never takes the
// keyboard from the main window: it shows without being activated, so the keys
// after an Update go where they went before. It stays until closed or the next
// Update replaces its text.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QListView;
class QPushButton;

namespace vaultry {

struct TreeChanges;

class ChangeReportWindow : public QDialog {
    Q_OBJECT

public:
    // The main window is the parent; the report shows over it.
    explicit ChangeReportWindow(QWidget* parent);

    // Takes the changes of the Update of the catalog and shows them, without
    // activating the window (a shown report is brought forward with its new text).
    void showChanges(const std::string& catalog, const TreeChanges& changes);

    // The text of the report, e.g. "USBSTICK: 3 entries added, 1 removed."
    [[nodiscard]] QString summary() const;
    // The list Copy list puts on the clipboard.
    [[nodiscard]] const std::string& changeList() const { return m_list; }
    // The list of the changed paths, one line per entry.
    [[nodiscard]] QListView* pathList() const { return m_paths; }
    [[nodiscard]] QPushButton* copyButton() const { return m_copyButton; }
    [[nodiscard]] QPushButton* closeButton() const { return m_closeButton; }

    // Copy list: the changed paths, one per line with CR LF, on the clipboard.
    void copyList();

    // "1 entry added, 2 removed."; with changed entries "1 entry added, 2
    // removed, 3 changed."; "No entries added or removed." when nothing was added,
    // removed or changed.
    [[nodiscard]] static QString changeText(int64_t added, int64_t removed, int64_t changed = 0);

private:
    class LineModel;
    QLabel* m_summary = nullptr; // owned (Qt parent)
    QListView* m_paths = nullptr;
    LineModel* m_lines = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    std::string m_list;
};

} // namespace vaultry
