// The small window an Update leaves open beside the main window: how many
// entries the new scan added and removed, and "Copy list", which puts the changed
// paths on the clipboard ("+ path" / "- path", CR LF). It never takes the
// keyboard from the main window: it shows without being activated, so the keys
// after an Update go where they went before. It stays until closed or the next
// Update replaces its text.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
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
    [[nodiscard]] QPushButton* copyButton() const { return m_copyButton; }
    [[nodiscard]] QPushButton* closeButton() const { return m_closeButton; }

    // Copy list: the changed paths, one per line with CR LF, on the clipboard.
    void copyList();

    // "1 entry added, 2 removed."; "No entries added or removed." when nothing
    // changed.
    [[nodiscard]] static QString changeText(int64_t added, int64_t removed);

private:
    QLabel* m_summary = nullptr; // owned (Qt parent)
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    std::string m_list;
};

} // namespace vaultry
