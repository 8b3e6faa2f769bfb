// The shortcuts window: shows Functions.rtf from the program folder,
// read afresh on every show, and prints it. Its controls are made when it is
// first shown or a control is first asked for; Qt's printing support is loaded
// only when the document is printed.
#pragma once

#include "gui/common/LazyDialog.h"

#include <string>

class QAction;
class QMenu;
class QPagedPaintDevice;
class QPushButton;
class QTextEdit;

namespace vaultry {

// The print job's title.
inline constexpr const char* kPrintJobTitle = "Scribwell Shortcuts";

// The failure of a document that opens but can't be read.
inline constexpr const char* kFailedToLoadStream = "Failed to Load Stream";

class ShortcutsWindow : public LazyDialog {
    Q_OBJECT

public:
    // A fixed-size window with only a close box, 356 by 385 pixels at the 13-pixel
    // base font, kept above other windows and shown without being modal; the main
    // window is its parent and owner. Keys that none of this window's shortcuts
    // takes go on to the parent's actions, since the main window stays usable
    // beside it.
    explicit ShortcutsWindow(QWidget* parent);

    // Makes the controls before the window first shows.

    // Centres the window over the main window and reads the document
    // programFolder() + "Functions.rtf" into the view, replacing what it held. The
    // command runs it before the window goes from hidden to shown. Throws "Cannot
    // open file %s" when the file can't be opened, "Failed to Load Stream" when it
    // can't be read; the window then is not shown.
    void prepareShow();

    // Reads the file into the view (rich text, else plain text). Throws as
    // prepareShow.
    void loadDocument(const std::string& path);

    // Prints the whole document over the printable area of the device, page after
    // page. The caller names the job.
    void printDocument(QPagedPaintDevice& device) const;

    // The controls, made on the first call.
    [[nodiscard]] QTextEdit* documentView() const { return controls().document; }
    [[nodiscard]] QPushButton* okButton() const { return controls().okButton; }
    [[nodiscard]] QPushButton* printButton() const { return controls().printButton; }
    [[nodiscard]] QMenu* contextMenu() const { return controls().contextMenu; }
    [[nodiscard]] QAction* copyAction() const { return controls().copy; }
    [[nodiscard]] QAction* selectAllAction() const { return controls().selectAll; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Controls; owned by the window (Qt parent).
    struct Controls {
        QTextEdit* document = nullptr;
        QPushButton* okButton = nullptr;
        QPushButton* printButton = nullptr;
        QMenu* contextMenu = nullptr;
        QAction* copy = nullptr;      // "&Copy", Ctrl+C in the document
        QAction* selectAll = nullptr; // "Select &All", Ctrl+A in the document
    };
    // The controls, made and laid out on the first call.
    [[nodiscard]] const Controls& controls() const {
        ensureControls();
        return m_controls;
    }
    void makeControls() override;
    // Print: the print dialog; when confirmed, the document is printed as one job
    // titled "Scribwell Shortcuts". Cancelled, nothing is printed.
    void print();
    // Copy acts on a selection, Select All on a document that is not empty.
    void updateEditActions();

    Controls m_controls;
    bool m_firstShow = true;
};

} // namespace vaultry
