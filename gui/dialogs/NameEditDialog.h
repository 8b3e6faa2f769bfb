// What the Rename and Catalog filter dialogs share: one edit field with OK and
// Cancel below it, F2 and Esc closing as cancelled, the wrong-character box on
// every change of the text, and the text selected on show.
#pragma once

#include <QDialog>

#include <string>

class QAction;
class QLineEdit;
class QPushButton;

namespace vaultry {

class NameEditDialog : public QDialog {
    Q_OBJECT

public:
    // A fixed-size dialog of 187 by 71 pixels with the caption; the main window is
    // its parent and owner, and the dialog centres itself over it on each show.
    NameEditDialog(QWidget* parent, const QString& caption);

    // Sets the edit field to the text (bytes), as a command does before showing
    // the dialog; the wrong-character check runs when the shown text changes.
    // While the user leaves the text as set, text() gives back these very bytes,
    // also when they are not UTF-8.
    void setText(const std::string& bytes);
    // The text of the edit field as bytes: what setText set while the text is
    // unchanged, else the typed text in UTF-8.
    [[nodiscard]] std::string text() const;

    [[nodiscard]] QLineEdit* nameEdit() const { return m_nameEdit; }
    [[nodiscard]] QPushButton* okButton() const { return m_okButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }

protected:
    // OK: each dialog's own check and result.
    virtual void confirm() = 0;
    void showEvent(QShowEvent* event) override;

private:
    // Every change of the text: the information box kMsgWrongCharacter when the
    // text holds a character a catalog name may not hold. Nothing is blocked.
    void warnAboutWrongCharacters();

    // Controls; owned by the dialog (Qt parent).
    QLineEdit* m_nameEdit = nullptr;
    QPushButton* m_okButton = nullptr;     // "&OK", the default button
    QPushButton* m_cancelButton = nullptr; // "&Cancel"
    std::string m_setBytes;                // the bytes setText was given
    QString m_setText;                     // and the text they were shown as
    bool m_firstShow = true;
};

} // namespace vaultry
