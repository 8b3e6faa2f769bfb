// Settings.ini and the window placement: what each key reads as at the window,
// a round trip through close and a new start, the normal bounds written before
// every maximise, and a read-only settings file.
#include "gui/app/MainWindow.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/browse/FindPanel.h"
#include "gui/catalogs/CatalogFilterDialog.h"
#include "gui/catalogs/CatalogListWidget.h"

#include "gui/common/PaneSplitter.h"

#include "DialogDriver.h"

#include "MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

using namespace vaultry;
using vaultry::test::MainWindowFixture;
using vaultry::test::whenModal;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

QString bounds(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The placement a window shows: frame left and top, window width and height.
QString bounds(const QWidget& w) {
    return bounds(QRect(w.pos(), w.size()));
}

// The default bounds: 640 x 480 centred on the primary screen.
// The file's inode: every write replaces the file, so a new inode tells of a
// write even when it wrote the same bytes.
ino_t inode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QString centredBounds() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return bounds(QRect(screen.width() / 2 - 320, screen.height() / 2 - 240, 640, 480));
}

// Closes every message box that shows and notes what it said.
class BoxWatcher : public QObject {
public:
    BoxWatcher() {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                titles << box->windowTitle();
                box->accept();
            }
        });
        m_timer.start();
    }
    QStringList texts;
    QStringList titles;

private:
    QTimer m_timer;
};

// The splitter between the catalog list (left) and the tree, and the one between
// the find panel (top) and the rest: the parents of the list and the panel.
QSplitter* listSplitter(const MainWindow& w) {
    return qobject_cast<QSplitter*>(w.catalogList()->parentWidget());
}
QSplitter* findSplitter(const MainWindow& w) {
    return qobject_cast<QSplitter*>(w.findPanel()->parentWidget());
}

// Drags the splitter's bar with the mouse, as a user does, until its first pane
// is that large. The mouse goes to the window, which passes it on to the bar.
void dragBar(QSplitter* splitter, int firstPaneSize) {
    QSplitterHandle* bar = splitter->handle(1);
    QWindow* window = bar->window()->windowHandle();
    // The bar in its place after the first pane: the window's layout has run.
    const auto barPlace = [&] {
        return splitter->orientation() == Qt::Vertical ? bar->y() : bar->x();
    };
    QTRY_VERIFY(std::abs(barPlace() - splitter->sizes().value(0)) <= splitter->handleWidth());
    const int by = firstPaneSize - splitter->sizes().value(0);
    const QPoint from = bar->mapTo(bar->window(), bar->rect().center());
    const QPoint to =
        from + (splitter->orientation() == Qt::Vertical ? QPoint(0, by) : QPoint(by, 0));
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
}

} // namespace

class MainWindowSettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_program; // the test's program folder
    QString m_ini;

    // A new start of the program in the test's folder, shown; the window of the
    // start before goes.
    MainWindow& start() { return m_program->newWindow(MainWindowFixture::kShown); }

    // The state a shown window took from the settings, as "name=value" lines.
    static QStringList observed(MainWindow& w) {
        QSplitter* lists = listSplitter(w);
        QSplitter* panels = findSplitter(w);
        if (lists == nullptr || panels == nullptr)
            return {"the catalog list or the find panel is not in its splitter"};
        const QList<int> list = lists->sizes();
        const bool shown = !w.findPanel()->isHidden();
        const bool ticked = w.commands().findPanel->isChecked();
        if (!shown)
            w.toggleFindPanel(); // shows the panel at the height it keeps
        const int panelHeight = panels->sizes().value(0);
        const QString listWidth = list.value(1) == 0 && list.value(0) > 0
                                      ? QStringLiteral("all")
                                      : QString::number(list.value(0));
        return {
            "list=" + listWidth,
            "panel=" + QString::number(shown),
            "panel height=" + QString::number(panelHeight),
            "find ticked=" + QString::number(ticked),
            "filter=" + QString::fromStdString(w.catalogList()->filter()),
            "bounds=" + (w.isMaximized() ? QStringLiteral("maximized") : bounds(w)),
            "ascending=" + QString::number(w.commands().sort->isChecked()),
        };
    }

private slots:
    void init() {
        m_program = std::make_unique<MainWindowFixture>();
        m_ini = m_program->path("Settings.ini");
    }

    void cleanup() {
        QFile::setPermissions(m_ini, QFile::ReadOwner | QFile::WriteOwner);
        m_program.reset();
    }

    // What the window makes of the file's values: the defaults, the value forms
    // of the profile rules, and bounds kept on the screen ("bounds=kept": at the
    // screen's bottom right corner) and a catalog list that leaves the tree its
    // room ("list=most").
    void readsSettings_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("changed"); // lines of observed that differ from the defaults

        const QByteArray longText(3000, 'x');
        QTest::newRow("no file") << QByteArray() << QStringList();
        QTest::newRow("[settings] window state=1")
            << QByteArray("[settings]\nwindow state=1\n") << QStringList{"bounds=maximized"};
        QTest::newRow("window state yes")
            << QByteArray("[SETTINGS]\nWindow state=yes\n") << QStringList();
        for (const char* on : {"2", "0x1", "$10", "-1"}) {
            QTest::addRow("window state %s", on)
                << "[SETTINGS]\nWindow state=" + QByteArray(on) + "\n"
                << QStringList{"bounds=maximized"};
        }
        QTest::newRow("quotes and blanks")
            << QByteArray("[SETTINGS]\n  Left panel =  \"250\"  \r\nFind window visible='1'\n"
                          "Top panel=\t90\nCatalog filter=  \" Disk \" \n")
            << QStringList{"list=250", "panel=1", "panel height=90", "find ticked=1",
                           "filter= Disk "};
        QTest::newRow("too long") << "[SETTINGS]\nCatalog filter=" + longText +
                                         "\nWidth=" + QByteArray(2100, '6') + "\n"
                                  << QStringList{"filter=" + QString(2047, 'x')};
        QTest::newRow("hex and off the screen")
            << QByteArray("[SETTINGS]\nWidth=$200\nHeight=0x190\nLeft=3000\nTop=5000\n")
            << QStringList{"bounds=kept"};
        QTest::newRow("left panel -20")
            << QByteArray("[SETTINGS]\nLeft panel=-20\n") << QStringList{"list=0"};
        QTest::newRow("left panel 5000")
            << QByteArray("[SETTINGS]\nLeft panel=5000\n") << QStringList{"list=most"};
        QTest::newRow("top panel 0, shown")
            << QByteArray("[SETTINGS]\nTop panel=0\nFind window visible=1\n")
            << QStringList{"panel=1", "panel height=0", "find ticked=1"};
        QTest::newRow("not a number") << QByteArray("[SETTINGS]\nLeft panel=12abc\nWidth=\n"
                                                    "Find window visible=yes\nSort order=no\n")
                                      << QStringList();
        QTest::newRow("descending")
            << QByteArray("[SETTINGS]\nSort order=0\n") << QStringList{"ascending=0"};
        // The restore-bounds keys give the normal bounds, not the start bounds.
        QTest::newRow("restore bounds alone")
            << QByteArray("[SETTINGS]\nWidth before maximize=300\nLeft before maximize=7\n")
            << QStringList();
    }

    void readsSettings() {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, changed);
        if (!ini.isEmpty())
            writeAll(m_ini, ini);

        QStringList expected{"list=200",      "panel=0", "panel height=120",
                             "find ticked=0", "filter=", "bounds=" + centredBounds(),
                             "ascending=1"};
        for (const QString& line : changed) {
            const QString name = line.section('=', 0, 0) + '=';
            for (QString& e : expected) {
                if (e.startsWith(name))
                    e = line;
            }
        }
        MainWindow& w = start();
        for (QString& e : expected) {
            if (e == "bounds=kept") {
                const QRect area = w.screen()->availableGeometry();
                const QMargins frame = w.windowHandle()->frameMargins();
                e = "bounds=" +
                    bounds(QRect(area.right() + 1 - 512 - frame.left() - frame.right(),
                                 area.bottom() + 1 - 400 - frame.top() - frame.bottom(), 512, 400));
            } else if (e == "list=most") {
                auto* lists = static_cast<PaneSplitter*>(listSplitter(w));
                const QList<int> sizes = lists->sizes();
                e = "list=" +
                    QString::number(sizes.value(0) + sizes.value(1) - lists->secondPaneMinimum());
            }
        }
        QCOMPARE(observed(w), expected);
        QCOMPARE(w.windowTitle(), QStringLiteral("Vaultry"));
        // Reading writes nothing, and a start creates no settings file.
        QCOMPARE(readAll(m_ini), ini);
        QCOMPARE(QFile::exists(m_ini), !ini.isEmpty());
    }

    // Everything the user can change survives a close and a new start; the file
    // holds the ten keys of a close in their order and no restore-bounds key.
    void roundTrip() {
        for (const char* name : {"Alpha", "Beta", "Bravo"})
            writeAll(m_program->catalogFile(name), "root\r\n");
        int dragged = 0; // the find panel's height after the drag
        {
            MainWindow& w = start();
            QCOMPARE(w.catalogList()->count(), 3);
            w.move(30, 40);
            w.resize(700, 500);
            for (int i = 0; i < 5; ++i)
                w.narrowCatalogList(); // 150
            w.toggleFindPanel();
            QSplitter* panels = findSplitter(w);
            QVERIFY(panels);
            dragBar(panels, 180);
            // Where the bar lands depends on where in its 3 pixels it was held.
            QVERIFY(std::abs(panels->sizes().value(0) - 180) <= 1);
            dragged = panels->sizes().value(0);
            w.catalogList()->setFilter("B");
            w.commands().sort->trigger();
            QTRY_COMPARE(bounds(w), QString("30,40 700x500"));
            QVERIFY(w.close());
        }
        QCOMPARE(readAll(m_ini), QByteArray("[SETTINGS]\n"
                                            "Width=700\n"
                                            "Height=500\n"
                                            "Left=30\n"
                                            "Top=40\n"
                                            "Left panel=150\n"
                                            "Top panel=" +
                                            QByteArray::number(dragged) +
                                            "\n"
                                            "Window state=0\n"
                                            "Find window visible=1\n"
                                            "Catalog filter=B\n"
                                            "Sort order=0\n"));

        MainWindow& w = start();
        QCOMPARE(observed(w),
                 (QStringList{"list=150", "panel=1", "panel height=" + QString::number(dragged),
                              "find ticked=1", "filter=B", "bounds=30,40 700x500", "ascending=0"}));
        // The filter and the descending order were applied to the list.
        QStringList listed;
        for (int i = 0; i < w.catalogList()->count(); ++i)
            listed << w.catalogList()->item(i)->text();
        QCOMPARE(listed, (QStringList{"Bravo", "Beta"}));
    }

    // Panel sizes larger than the window's start size survive: a start and a close
    // give back the very file, and a window made too small for them gives them
    // back as it grows again.
    void largePanelsSurvive() {
        const QByteArray stored = "[SETTINGS]\nWidth=1000\nHeight=700\nLeft=20\nTop=10\n"
                                  "Left panel=700\nTop panel=440\nWindow state=0\n"
                                  "Find window visible=1\nCatalog filter=\nSort order=1\n";
        writeAll(m_ini, stored);
        {
            MainWindow& w = start();
            QCOMPARE(listSplitter(w)->sizes().value(0), 700);
            QCOMPARE(findSplitter(w)->sizes().value(0), 440);
            QVERIFY(listSplitter(w)->sizes().value(1) > 0);
            QVERIFY(findSplitter(w)->sizes().value(1) > 0);
            QVERIFY(w.close());
        }
        QCOMPARE(readAll(m_ini), stored);

        MainWindow& w = start();
        w.resize(500, 400);
        QTRY_VERIFY(listSplitter(w)->sizes().value(0) < 500);
        w.resize(1000, 700);
        QTRY_COMPARE(listSplitter(w)->sizes().value(0), 700);
        QTRY_COMPARE(findSplitter(w)->sizes().value(0), 440);
    }

    // Closing writes the ten keys in one save of the file: one temporary file,
    // renamed once over Settings.ini.
    void closeSavesOnce() {
        writeAll(m_ini, "[SETTINGS]\nLeft panel=210\n");
        MainWindow& w = start();
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(fd >= 0);
        QVERIFY(::inotify_add_watch(fd, QFile::encodeName(m_program->programDir()).constData(),
                                    IN_MOVED_TO | IN_CREATE) >= 0);
        QVERIFY(w.close());
        int created = 0, renamed = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                created += (event->mask & IN_CREATE) != 0;
                renamed += (event->mask & IN_MOVED_TO) != 0;
                p += sizeof(inotify_event) + event->len;
            }
        }
        ::close(fd);
        QCOMPARE(created, 1);
        QCOMPARE(renamed, 1);
        QVERIFY(readAll(m_ini).startsWith("[SETTINGS]\nLeft panel=210\nWidth="));
        QVERIFY(readAll(m_ini).endsWith("\nSort order=1\n"));
    }

    // "Ignore case of every letter" is off at first and its tick survives a close
    // and a start, written before "Sort order"; a file that never held the key
    // gets none while the option stays off (the ten keys above).
    void everyLetterIsKept() {
        for (const int round : {0, 1, 2}) {
            MainWindow& w = start();
            QAction* everyLetter = w.commands().everyLetter;
            QCOMPARE(everyLetter->isChecked(), round == 1);
            QCOMPARE(w.findPanel()->ignoresCaseOfEveryLetter(), round == 1);
            if (round < 2)
                everyLetter->trigger();
            QVERIFY(w.close());
            const QByteArray written = readAll(m_ini);
            QVERIFY2(written.endsWith(round == 0
                                          ? "\nIgnore case of every letter=1\nSort order=1\n"
                                          : "\nIgnore case of every letter=0\nSort order=1\n"),
                     written.constData());
        }
        writeAll(m_ini, "[SETTINGS]\nLeft panel=210\n");
        QVERIFY(start().close());
        QVERIFY(!readAll(m_ini).contains("Ignore case"));
    }

    // A file that asks for a maximised window and holds no bounds before maximize:
    // restoring gives the window's start bounds, 331, 185, 640 x 524.
    void maximisedStartRestoresToTheStartBounds() {
        writeAll(m_ini, "[SETTINGS]\nWindow state=1\n");
        MainWindow& w = start();
        QVERIFY(w.isMaximized());
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_F12);
        QTRY_VERIFY(!w.isMaximized());
        QTRY_COMPARE(bounds(w), QString("331,185 640x524"));
    }

    // A filter pasted with a line break loses the break: it stays one value of one
    // key of Settings.ini, and no key of its own comes out of it.
    void filterDropsLineBreaks_data() {
        QTest::addColumn<QString>("pasted");
        QTest::newRow("LF") << "ab\nWeb address=file:///etc/passwd";
        QTest::newRow("CR LF") << "ab\r\nWeb address=file:///etc/passwd";
        QTest::newRow("CR") << "ab\rWeb address=file:///etc/passwd";
    }

    void filterDropsLineBreaks() {
        QFETCH(QString, pasted);
        MainWindow& w =
            m_program->newWindow(MainWindowFixture::kWithDialogs | MainWindowFixture::kShown);
        CatalogFilterDialog* dialog = w.filterDialog();
        // The filter holds characters a catalog name may not hold: the dialog
        // says so, and lets it pass.
        vaultry::test::BoxAnswerer answerer;
        QString shown;
        whenModal(dialog, [&] {
            QGuiApplication::clipboard()->setText(pasted);
            dialog->nameEdit()->paste();
            shown = dialog->nameEdit()->text();
            dialog->okButton()->click();
        });
        w.commands().filter->trigger();
        QCOMPARE(shown, QString("abWeb address=file:///etc/passwd"));
        QCOMPARE(w.catalogList()->filter(), std::string("abWeb address=file:///etc/passwd"));
        QVERIFY(w.close());
        QFile settings(m_ini);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray written = settings.readAll();
        QVERIFY2(written.contains("\nCatalog filter=abWeb address=file:///etc/passwd\n"),
                 written.constData());
        QVERIFY2(!written.contains("\nWeb address="), written.constData());
    }

    // A hidden find panel keeps the height it had when shown.
    void hiddenPanelKeepsItsHeight() {
        writeAll(m_ini, "[SETTINGS]\nTop panel=77\n");
        {
            MainWindow& w = start();
            QVERIFY(w.close());
        }
        QVERIFY(readAll(m_ini).contains("\nTop panel=77\n"));
        QVERIFY(readAll(m_ini).contains("\nFind window visible=0\n"));
    }

    // Maximising at 100, 100, 800 x 600 writes the normal bounds at once; closing
    // maximised stores the maximised bounds and the state; the next start opens
    // maximised and restores to 100, 100, 800 x 600. The window manager's
    // maximise (its button, a caption double-click) and F12 both write first;
    // restoring, either way, writes nothing.
    void restoreBounds_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("window manager") << false;
        QTest::newRow("F12") << true;
    }

    void restoreBounds() {
        QFETCH(bool, byKey);
        const auto maximise = [byKey](MainWindow& w) {
            if (byKey)
                QTest::keyClick(&w, Qt::Key_F12);
            else
                w.windowHandle()->setWindowStates(Qt::WindowMaximized);
            QTRY_VERIFY(w.isMaximized());
        };
        QRect maximised;
        {
            MainWindow& w = start();
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            w.move(100, 100);
            w.resize(800, 600);
            QTRY_COMPARE(bounds(w), QString("100,100 800x600"));
            maximise(w);
            const QByteArray written = readAll(m_ini);
            QCOMPARE(written, QByteArray("[SETTINGS]\n"
                                         "Width before maximize=800\n"
                                         "Height before maximize=600\n"
                                         "Left before maximize=100\n"
                                         "Top before maximize=100\n"));
            QTRY_VERIFY(QRect(w.pos(), w.size()) != QRect(100, 100, 800, 600));
            maximised = QRect(w.pos(), w.size());
            QVERIFY(w.close());
        }
        const QByteArray closed = readAll(m_ini);
        const ino_t closedInode = inode(m_ini);
        QVERIFY(closed.contains("\nWindow state=1\n"));
        QVERIFY(closed.contains("\nWidth=" + QByteArray::number(maximised.width()) + "\n"));
        QVERIFY(closed.contains("\nHeight=" + QByteArray::number(maximised.height()) + "\n"));
        QVERIFY(closed.contains("\nLeft=" + QByteArray::number(maximised.x()) + "\n"));
        QVERIFY(closed.contains("\nTop=" + QByteArray::number(maximised.y()) + "\n"));
        QVERIFY(closed.contains("\nWidth before maximize=800\n"));

        MainWindow& w = start();
        QVERIFY(w.isMaximized());
        // Starting maximised is no maximise of the user's: nothing is written.
        QCOMPARE(inode(m_ini), closedInode);
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        if (byKey)
            QTest::keyClick(&w, Qt::Key_F12);
        else
            w.windowHandle()->setWindowStates(Qt::WindowNoState);
        QTRY_VERIFY(!w.isMaximized());
        QTRY_COMPARE(bounds(w), QString("100,100 800x600"));
        // Restoring writes nothing either.
        QCOMPARE(inode(m_ini), closedInode);

        // A new maximise writes the bounds the window has now.
        w.move(120, 90);
        QTRY_COMPARE(bounds(w), QString("120,90 800x600"));
        maximise(w);
        QVERIFY(readAll(m_ini).contains("\nLeft before maximize=120\nTop before maximize=90\n"));
    }

    // A read-only Settings.ini: the stored values apply; every maximise shows
    // "Unable to write to <path>." and leaves the window normal; closing shows
    // it once and the window closes; the file stays as it was.
    void readOnlySettingsFile() {
        const QByteArray stored = "[SETTINGS]\nLeft panel=170\nWidth=700\nHeight=500\n"
                                  "Left=20\nTop=30\n";
        writeAll(m_ini, stored);
        QVERIFY(QFile::setPermissions(m_ini, QFile::ReadOwner | QFile::ReadGroup));
        const QString error = "Unable to write to " + m_ini + ".";

        BoxWatcher boxes;
        MainWindow& w = start();
        QVERIFY(listSplitter(w));
        QCOMPARE(listSplitter(w)->sizes().value(0), 170);
        QTRY_COMPARE(bounds(w), QString("20,30 700x500"));
        QVERIFY(boxes.texts.isEmpty());

        w.commands().maximize->trigger();
        QCOMPARE(boxes.texts, QStringList{error});
        QCOMPARE(boxes.titles, QStringList{"Vaultry"});
        QVERIFY(!w.isMaximized());

        w.windowHandle()->setWindowStates(Qt::WindowMaximized);
        QTRY_COMPARE(boxes.texts.size(), 2);
        QCOMPARE(boxes.texts.last(), error);
        QVERIFY(!w.isMaximized());
        QTRY_COMPARE(bounds(w), QString("20,30 700x500"));

        QVERIFY(w.close());
        QCOMPARE(boxes.texts, (QStringList{error, error, error}));
        QVERIFY(!w.isVisible());
        QCOMPARE(readAll(m_ini), stored);
    }
};

QTEST_MAIN(MainWindowSettingsTest)
#include "MainWindowSettingsTest.moc"
