// Vaultry's entry: the application object, the main window, the event loop.
#include "app/Applic.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The application title; it names the program to the desktop and titles the
    // error boxes.
    QApplication::setApplicationName(QStringLiteral("Vaultry"));

    vaultry::TApp_Vaultry window;
    window.CreateDialogs();
    window.show();
    return QApplication::exec();
}
