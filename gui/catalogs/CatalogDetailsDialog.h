// The Catalog details window of the focused catalog: the facts of the volume it
// was scanned from (label, UUID, file system, capacity, free space, mount point,
// root folder, device, model, when it was scanned, its entries, their total size
// and the number of files and folders, the folders that could not be read and
// what is missing) and the user's
// note ("Shelf 2, box 3"), which OK keeps in the catalog's facts file. A catalog
// without facts says so; its note can be written all the same.
#pragma once

#include "core/catalog/VolumeFacts.h"

#include <QDialog>

#include <string>
#include <vector>

class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vaultry {

class CatalogDetailsDialog : public QDialog {
    Q_OBJECT

public:
    // The main window is the parent; the dialog centres itself over it.
    explicit CatalogDetailsDialog(QWidget* parent);

    // Reads the facts of the named catalog and shows them; the note editor gets
    // its note. Run before exec().
    void setCatalog(const std::string& name);

    // OK: writes the note when it was changed (the other facts kept; a file with
    // the note only when the catalog had no facts) and closes. A failed write
    // shows its error and leaves the dialog open with the note as typed.
    void accept() override;

    // The facts shown, and whether the catalog has a facts file.
    [[nodiscard]] const VolumeFacts& facts() const { return m_facts; }
    // The value shown for a fact ("label", "uuid", "filesystem", "capacity",
    // "free", "mountpoint", "root", "device", "model", "scanned", "entries",
    // "size" and "kinds" (the totals of the catalog's attributes), "unreadable",
    // "missing"),
    // and its tooltip; empty for an unknown key.
    [[nodiscard]] QString factText(const QString& key) const;
    [[nodiscard]] QString factToolTip(const QString& key) const;
    // The line shown instead of the facts when none were recorded; hidden otherwise.
    [[nodiscard]] QLabel* noFactsLabel() const { return m_noFacts; }
    // The line shown above the facts when they are those of an earlier scan (the
    // catalog was written after them: a save stopped between the two); hidden
    // otherwise.
    [[nodiscard]] QLabel* earlierScanLabel() const { return m_earlierScan; }
    [[nodiscard]] QPlainTextEdit* noteEdit() const { return m_note; }
    [[nodiscard]] QPushButton* okButton() const { return m_okButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }

    // A number of bytes as the dialog shows it ("14.9 GiB"), and the exact count
    // its tooltip gives ("16,008,609,792 bytes").
    [[nodiscard]] static QString readableSize(uint64_t bytes);
    [[nodiscard]] static QString exactSize(uint64_t bytes);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One fact's row: its caption and its value.
    struct FactRow {
        QString key;
        QLabel* caption = nullptr;
        QLabel* value = nullptr;
    };
    void showFact(const QString& key, const QString& text, const QString& toolTip = {});
    [[nodiscard]] const FactRow* row(const QString& key) const;

    std::string m_factsPath;
    bool m_factsFileExists = false;
    bool m_factsReadable = true;
    VolumeFacts m_facts;
    QString m_noteShown; // the note as the editor got it, to tell a change

    // Controls; owned by the dialog (Qt parent).
    QLabel* m_catalogLabel = nullptr;
    QLabel* m_noFacts = nullptr;
    QLabel* m_earlierScan = nullptr;
    QFormLayout* m_form = nullptr;
    std::vector<FactRow> m_rows;
    QPlainTextEdit* m_note = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace vaultry
