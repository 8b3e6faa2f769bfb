// What the Rename and Catalog filter dialogs share: one edit field with OK and
// Cancel below it, F2 and Esc closing as cancelled, the wrong-character box on
// every change of the text, and the text selected on show. The controls are made
// when the dialog is first shown or a control is first asked for.
#pragma once

#include "gui/common/LazyDialog.h"

#include <string>

class QAction;
class QLineEdit;
class QPushButton;

namespace vaultry {

class NameEditDialog : public LazyDialog {
    Q_OBJECT

public:
    // A fixed-size dialog with the caption, 187 by 71 pixels at the 13-pixel base
    // font (wider when the caption needs it); the main window is its parent and
    // owner, and the dialog centres itself over it on each show.
    NameEditDialog(QWidget* parent, const QString& caption);

    // Makes the controls before the dialog first shows.

    // Sets the edit field to the text (bytes), as a command does before showing
    // the dialog; the wrong-character check runs when the shown text changes.
    // While the user leaves the text as set, text() gives back these very bytes,
    // also when they are not UTF-8.
    void setText(const std::string& bytes);
    // The text of the edit field as bytes: what setText set while the text is
    // unchanged, else the typed text in UTF-8.
    [[nodiscard]] std::string text() const;

    // The controls, made on the first call.
    [[nodiscard]] QLineEdit* nameEdit() const { return controls().nameEdit; }
    [[nodiscard]] QPushButton* okButton() const { return controls().okButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return controls().cancelButton; }

protected:
    // OK: each dialog's own check and result.
    virtual void confirm() = 0;
    // Each dialog's own setup of the controls, once they are made.
    virtual void controlsMade() {}
    void showEvent(QShowEvent* event) override;

private:
    // Controls; owned by the dialog (Qt parent).
    struct Controls {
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

    // Every change of the text: the information box kMsgWrongCharacter when the
    // text holds a character a catalog name may not hold. Nothing is blocked.
    void warnAboutWrongCharacters();

    Controls m_controls;
    std::string m_setBytes; // the bytes setText was given
    QString m_setText;      // and the text they were shown as
    bool m_firstShow = true;
};

} // namespace vaultry
