// Vaultry's entry: the application object, the single-instance test, the main
// window with its dialogs, the end of the session, and the event loop. Vaultry
// reads no arguments.
#include "core/settings/ProgramFolders.h"
#include "gui/app/ActivationToken.h"
#include "gui/app/MainWindow.h"
#include "gui/app/SessionEnd.h"
#include "gui/app/SingleInstance.h"
#include "gui/common/CommandGuard.h"

#include <QApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[]) {
    // Past a file size limit (ulimit -f) a write fails with EFBIG instead of ending
    // the program: the save says so, keeps the old file and removes its temporary one.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);

    // The single-instance test comes before any window and any setting. The
    // program folder is worked out here on its own: the window sets it up only
    // when it is first shown.
    vaultry::SingleInstance instance(vaultry::folderOf(vaultry::programFile()));
    // The running Vaultry comes forward with this start's activation token.
    instance.setTokenSource(&vaultry::takeActivationToken);
    switch (instance.claim()) {
    case vaultry::SingleInstance::Claim::Won:
        break;
    case vaultry::SingleInstance::Claim::Reached:
        // Another Vaultry of this folder runs and has come forward.
        return 0;
    case vaultry::SingleInstance::Claim::Failed:
        // Never silently: the user learns why this start did not run.
        std::fprintf(stderr, "vaultry: %s\n", instance.failure().toLocal8Bit().constData());
        vaultry::showErrorBox(instance.failure().toStdString());
        return 1;
    }

    // The application title: it names the program to the desktop and titles the
    // error boxes. (No display name: Qt would append it to every dialog caption.)
    QApplication::setApplicationName(vaultry::appTitle());
    // The desktop entry the desktop matches the windows with (the main window sets
    // their icon once it has been painted).
    QGuiApplication::setDesktopFileName(QStringLiteral("vaultry"));

    vaultry::MainWindow window; // reads the restore bounds
    // The main window carries the identification a later start looks for.
    instance.serve(&window);
    window.createDialogs();
    // The end of the session ends Vaultry as File > Exit does; a lost display
    // leaves time for the settings and the claim only.
    vaultry::SessionEnd session;
    QObject::connect(&session, &vaultry::SessionEnd::endRequested, &window,
                     [&window](int) { window.endAsExit(); });
    session.setDisplayLostStep([&window, &instance] {
        window.saveSettingsWithoutDisplay();
        instance.release();
    });
    window.show(); // the first show applies the settings and fills the catalog list
    return QApplication::exec();
}
