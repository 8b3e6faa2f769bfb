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

class TApp_Vaultry;

class NameEditDialog : public QDialog {
    Q_OBJECT

public:
    // A fixed-size dialog of 187 by 71 pixels with the caption; the main window is
    // its parent and owner, and centres it on each show.
    NameEditDialog(TApp_Vaultry* mainWindow, const QString& caption);

    // Sets Edit1 to the text (bytes), as a command does before showing the dialog.
    // Edit1Change runs when the shown text changes. While the user leaves the text
    // as set, Text() gives back these very bytes, also when they are not UTF-8.
    void SetText(const std::string& bytes);

    // The text of Edit1 as bytes: what SetText set while the text is unchanged,
    // else the typed text in UTF-8.
    [[nodiscard]] std::string Text() const;

    // Controls, by their object names. Non-owning; the dialog owns them.
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;           // "&OK", the default button
    QPushButton* Button2 = nullptr;           // "&Cancel"
    QAction* Action_Close_Shortcut = nullptr; // F2
    QAction* Action_Close_Esc = nullptr;      // Esc

protected:
    // OK: each dialog's own check and result.
    virtual void Button1Click() = 0;
    // Cancel, F2 and Esc: the dialog ends as cancelled.
    void Button2Click();
    // Every change of Edit1's text: the information box MsgWrongCharacter when the
    // text holds a character a catalog name may not hold. Nothing is blocked.
    void Edit1Change();
    // Centres the dialog over the main window, then gives Edit1 the focus with its
    // whole text selected.
    void FormShow();

    void showEvent(QShowEvent* event) override;

    TApp_Vaultry* m_main; // non-owning; the main window owns this dialog

private:
    std::string m_setBytes; // the bytes SetText was given
    QString m_setText;      // and the text they were shown as
    bool m_firstShow = true;
};

} // namespace vaultry
