// What the Add and Update dialogs share: the layout (a drive list, a name field,
// OK and Cancel), the drive list filled anew on every show, and the two close
// keys. AddCatalogDialog and UpdateCatalogDialog add their own texts and rules.
#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QString>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vaultry {

class ByteListWidget;
class VolumeSource;

// Item data role of a drive list entry that holds the drive's root path (bytes).
inline constexpr int kDriveRootRole = Qt::UserRole + 2;

// The texts and the close key that tell the two dialogs apart.
struct DriveDialogTexts {
    QString caption;
    QString driveLabel;      // above the drive list
    int driveLabelWidth = 0; // the label's width in the 8-point base font
    QString nameLabel;       // above the name field
    int nameLabelWidth = 0;
    QKeySequence closeShortcut; // the key of the dialog's own command
    // Also centred by the desktop on the first show (the Add dialog; not Update).
    bool centredOnFirstShow = false;
};

class DriveChoiceDialog : public QDialog {
    Q_OBJECT

public:
    // The main window is the dialog's parent and owner; the dialog centres itself
    // over it on each show.
    DriveChoiceDialog(QWidget* parent, const DriveDialogTexts& texts);

    // Where the drive list comes from at the next show. Non-owning; the caller
    // keeps the source alive while the dialog shows.
    void setVolumeSource(const VolumeSource* source) { m_source = source; }

    // The root path of the selected drive entry (its item data, never its text);
    // empty when the list has no selected entry.
    [[nodiscard]] std::string driveRoot() const;

    // Fills the drive list with the drives of the source, as fillDriveList lists
    // them: each entry's text as bytes and its root path under kDriveRootRole. The
    // list is emptied first.
    void fillDrives(const VolumeSource& source);

    [[nodiscard]] ByteListWidget* driveList() const { return m_driveList; }
    [[nodiscard]] QLineEdit* nameEdit() const { return m_nameEdit; }
    [[nodiscard]] QPushButton* okButton() const { return m_okButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }

protected:
    // Each dialog's part of the show, after the drive list is filled.
    virtual void prepareShow() = 0;
    void showEvent(QShowEvent* event) override;

private:
    // Places the controls at their base positions (185 by 236 client pixels for an
    // 8-point font), scaled up uniformly when the desktop's font needs more room.
    void layOut(const DriveDialogTexts& texts);
    // The first steps of each show: centre over the main window, fill the drive
    // list from the volume source, select the first entry and focus the list.
    void showDrives();

    // Controls; owned by the dialog (Qt parent).
    QLabel* m_driveLabel = nullptr;
    ByteListWidget* m_driveList = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QPushButton* m_okButton = nullptr;      // "&OK", the default button
    QPushButton* m_cancelButton = nullptr;  // "&Cancel"
    const VolumeSource* m_source = nullptr; // non-owning
    bool m_centredOnFirstShow = false;
    bool m_firstShow = true;
};

} // namespace vaultry
