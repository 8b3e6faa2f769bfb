// TApp_Vaultry: the commands that stand apart from the catalog work. About shows
// the About window, Additional shortcuts the Additional functions window, and
// Explore opens the program folder in the desktop's file manager.
#include "app/Applic.h"

#include "app/Global.h"
#include "dialogs/Window_About.h"
#include "dialogs/Window_Shortcuts.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace vaultry {

void TApp_Vaultry::Action_AboutExecute() {
    Form_About->exec();
}

void TApp_Vaultry::Action_ShortcutsExecute() {
    // Open already: only brought forward, the document is not read again.
    if (Form_Shortcuts->isVisible()) {
        Form_Shortcuts->raise();
        Form_Shortcuts->activateWindow();
        return;
    }
    // A document that can't be read ends the command with its failure, the window
    // staying hidden.
    Form_Shortcuts->FormShow();
    Form_Shortcuts->show();
    Form_Shortcuts->activateWindow();
}

void TApp_Vaultry::Action_ExploreExecute() {
    // The program folder, not the catalog folder. Nothing is reported when the
    // desktop can't open it.
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(ProgramFolder))));
}

} // namespace vaultry
