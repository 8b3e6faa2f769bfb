// TForm_Shortcuts: the Additional functions window. It shows Functions.rtf from
// the program folder, read afresh on every show, and prints it.
#pragma once

#include <QDialog>

#include <string>

class QAction;
class QMenu;
class QPagedPaintDevice;
class QPushButton;
class QTextEdit;

namespace vaultry {

class TApp_Vaultry;

// The print job's title.
inline constexpr const char* kPrintJobTitle = "Scribwell Shortcuts";

// The failure of a document that opens but can't be read.
inline constexpr const char* kFailedToLoadStream = "Failed to Load Stream";

class TForm_Shortcuts : public QDialog {
    Q_OBJECT

public:
    // A fixed-size window of 356 by 385 pixels with only a close box, kept above
    // other windows and shown without being modal; the main window is its parent
    // and owner.
    explicit TForm_Shortcuts(TApp_Vaultry* mainWindow);

    // The show handler, run by the command before the window goes from hidden to
    // shown: centres the window over the main window, then reads the document
    // ProgramFolder + "Functions.rtf" into RichEdit1, replacing what it held.
    // Throws "Cannot open file %s" when the file can't be opened, "Failed to Load
    // Stream" when it can't be read; the window then is not shown.
    void FormShow();

    // Reads the file into RichEdit1 (rich text, else plain text). Throws as FormShow.
    void LoadDocument(const std::string& path);

    // Prints the whole document over the printable area of the device, page after
    // page. The caller names the job.
    void PrintDocument(QPagedPaintDevice& device) const;

    // Controls, by their object names. Non-owning; the window owns them.
    QTextEdit* RichEdit1 = nullptr;
    QPushButton* Button1 = nullptr; // "&OK"
    QPushButton* Button2 = nullptr; // "&Print..."
    QMenu* PopupMenu1 = nullptr;
    QAction* Close_F1 = nullptr;
    QAction* Close_Esc = nullptr;
    QAction* EditCopy1 = nullptr;      // "&Copy", Ctrl+C in the document
    QAction* EditSelectAll1 = nullptr; // "Select &All", Ctrl+A in the document

protected:
    // Print: the print dialog; when confirmed, the document is printed as one job
    // titled "Scribwell Shortcuts". Cancelled, nothing is printed.
    void Button2Click();

    // A key that none of this window's shortcuts takes goes on to the commands of
    // the main window, which stays usable beside this window.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Copy acts on a selection, Select All on a document that is not empty.
    void UpdateEditActions();

    TApp_Vaultry* m_main; // non-owning; the main window owns this window
    bool m_firstShow = true;
};

} // namespace vaultry
