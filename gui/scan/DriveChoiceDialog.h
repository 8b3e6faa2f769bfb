// What the Add and Update dialogs share: the layout (a drive list, a name field,
// OK and Cancel), the drive list filled anew on every show, and the two close
// keys. AddCatalogDialog and UpdateCatalogDialog add their own texts and rules.
// The controls are made when the dialog is first shown or a control is first
// asked for.
#pragma once

#include "gui/common/LazyDialog.h"

#include <QKeySequence>
#include <QString>

#include <functional>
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
    QString driveLabel;         // above the drive list
    QString nameLabel;          // above the name field
    QKeySequence closeShortcut; // the key of the dialog's own command
    // Also centred by the desktop on the first show (the Add dialog; not Update).
    bool centredOnFirstShow = false;
};

class DriveChoiceDialog : public LazyDialog {
    Q_OBJECT

public:
    // The main window is the dialog's parent and owner; the dialog centres itself
    // over it on each show. At the 13-pixel base font the client area opens at 185
    // by 236 pixels, its smallest; a larger font makes it grow, and the user may
    // make it larger (the drive list takes the room).
    DriveChoiceDialog(QWidget* parent, const DriveDialogTexts& texts);

    // Makes the controls before the dialog first shows.

    // Where the drive list comes from at the next show. Non-owning; the caller
    // keeps the source alive while the dialog shows.
    void setVolumeSource(const VolumeSource* source) { m_source = source; }

    // Tells, for a drive's root path, where the volume it marks as connected is
    // mounted (empty: no mark). The Update dialog marks the drive that holds the
    // catalog being updated; an empty function marks nothing. Applied at the next
    // fill; the selection is not changed by it.
    using DriveMarker = std::function<std::string(const std::string& root)>;
    void setDriveMarker(DriveMarker marker) { m_marker = std::move(marker); }

    // The root path of the selected drive entry (its item data, never its text);
    // empty when the list has no selected entry.
    [[nodiscard]] std::string driveRoot() const;

    // Fills the drive list with the drives of the source, as fillDriveList lists
    // them: each entry's text as bytes and its root path under kDriveRootRole. The
    // list is emptied first.
    void fillDrives(const VolumeSource& source);

    // The controls, made on the first call. The drive list scrolls sideways for
    // an entry wider than itself, and shows an entry it cuts whole in a tooltip.
    [[nodiscard]] ByteListWidget* driveList() const { return controls().driveList; }
    [[nodiscard]] QLineEdit* nameEdit() const { return controls().nameEdit; }
    [[nodiscard]] QPushButton* okButton() const { return controls().okButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return controls().cancelButton; }

protected:
    // Each dialog's part of the show, after the drive list is filled.
    virtual void prepareShow() = 0;
    // Each dialog's own wiring of the controls, once they are made.
    virtual void controlsMade() {}
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Controls; owned by the dialog (Qt parent).
    struct Controls {
        QLabel* driveLabel = nullptr;
        ByteListWidget* driveList = nullptr;
        QLabel* nameLabel = nullptr;
        QLineEdit* nameEdit = nullptr;
        QPushButton* okButton = nullptr;     // "&OK", the default button
        QPushButton* cancelButton = nullptr; // "&Cancel"
    };
    // The controls, made and laid out on the first call.
    [[nodiscard]] const Controls& controls() const {
        ensureControls();
        return m_controls;
    }
    void makeControls() override;
    // Lays the controls out in a column, the buttons side by side at its foot.
    void layOut();
    // The smallest size: the layout's at the font with the list as high as it
    // opens. Before the first show the dialog takes it; later it only grows to it.
    void keepSmallestSize();
    // The first steps of each show: centre over the main window, fill the drive
    // list from the volume source, select the first entry and focus the list.
    void showDrives();

    DriveDialogTexts m_texts;
    Controls m_controls;
    bool m_sized = false;                   // given its opening size
    const VolumeSource* m_source = nullptr; // non-owning
    DriveMarker m_marker;
    bool m_centredOnFirstShow = false;
    bool m_firstShow = true;
};

} // namespace vaultry
