// Vaultry's entry: the application object, the single-instance test, the main
// window with its dialogs, and the event loop. Vaultry reads no arguments.
#include "app/Applic.h"
#include "app/Global.h"
#include "app/SingleInstance.h"
#include "dialogs/Window_About.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);

    // The single-instance test comes before any window and any setting. The
    // program folder is worked out here on its own: InitGlobals sets
    // ProgramFolder only when the main window is first shown.
    vaultry::SingleInstance instance(vaultry::FolderOf(vaultry::TApp_Vaultry::ProgramFile()));
    if (!instance.Claim()) {
        // Another Vaultry of this folder runs and has been asked to come forward.
        return 0;
    }

    // The application title: it names the program to the desktop and titles the
    // error boxes. (No display name: Qt would append it to every dialog caption.)
    QApplication::setApplicationName(vaultry::TApp_Vaultry::AppTitle());
    // The icon of every window, and the desktop entry the desktop matches it with.
    QApplication::setWindowIcon(vaultry::ApplicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("vaultry"));

    vaultry::TApp_Vaultry window; // FormCreate: the restore bounds
    // The main window carries the identification a later start looks for.
    instance.Serve(&window);
    window.CreateDialogs();
    window.show(); // FormShow
    return QApplication::exec();
}
