// What the Add and Update dialogs share: the layout (a drive list, a name field,
// OK and Cancel), the drive list filled anew on every show, and the two close
// keys. TForm_New and TForm_Update add their own texts and rules.
#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QString>

#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vaultry {

class ListBox;
class TApp_Vaultry;
class VolumeSource;

// Item data role of a drive list entry that holds the drive's root path (bytes).
inline constexpr int kDriveRootRole = Qt::UserRole + 2;

// The texts and the close key that tell the two dialogs apart.
struct DriveDialogTexts {
    QString caption;
    QString label1;      // above the drive list
    int label1Width = 0; // the label's width in the 8-point base font
    QString label2;      // above the name field
    int label2Width = 0;
    QKeySequence closeShortcut; // the key of the dialog's own command
    // Also centred by the desktop on the first show (the Add dialog; not Update).
    bool centredOnFirstShow = false;
};

class DriveDialog : public QDialog {
    Q_OBJECT

public:
    // The main window is the dialog's parent and owner, and centres it on each show.
    DriveDialog(TApp_Vaultry* mainWindow, const DriveDialogTexts& texts);

    // The root path of the selected drive entry (its item data, never its text);
    // empty when the list has no selected entry.
    [[nodiscard]] std::string DriveRoot() const;

    // Fills ListBox1 with the drives of the source, as FillDriveList lists them:
    // each entry's text as bytes and its root path under kDriveRootRole. The list
    // is emptied first.
    void FillDrives(const VolumeSource& source);

    // Controls, by their object names. Non-owning; the dialog owns them.
    QLabel* Label1 = nullptr;
    ListBox* ListBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr; // "&OK", the default button
    QPushButton* Button2 = nullptr; // "&Cancel"
    QAction* Action_Close_Shortcut = nullptr;
    QAction* Action_Close_Esc = nullptr;

protected:
    // The show handler of each dialog; runs on every show, before it is visible.
    virtual void FormShow() = 0;
    // The first steps of both show handlers: centre over the main window, fill the
    // drive list from the main window's volume source, select the first entry and
    // give the list the focus.
    void ShowDrives();
    // Cancel, Esc and the close key: the dialog ends as cancelled.
    void Button2Click();

    void showEvent(QShowEvent* event) override;

    TApp_Vaultry* m_main; // non-owning; the main window owns this dialog

private:
    bool m_centredOnFirstShow = false;
    bool m_firstShow = true;

    // Places the controls at their base positions (185 by 236 client pixels for an
    // 8-point font), scaled up uniformly when the desktop's font needs more room.
    void LayOut(const DriveDialogTexts& texts);
};

} // namespace vaultry
