// The references of the start-up benchmark. Without arguments: the smallest Qt
// Widgets program that shows a window, 640 x 480, with a title. With --menu-label:
// a main window of that size with a menu bar and a label, the least a program
// that shows text has to start. It links Qt Widgets and nothing else.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

#include <cstring>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--menu-label") == 0) {
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("Minimal"));
        window.menuBar()->addMenu(QStringLiteral("&File"));
        window.setCentralWidget(new QLabel(QStringLiteral("A label")));
        window.resize(640, 480);
        window.show();
        return QApplication::exec();
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.resize(640, 480);
    window.show();
    return QApplication::exec();
}
