// The About window with its boxes, the shortcuts window with its
// document, keys and printing, and opening the program folder.
#include "core/settings/ProgramFolders.h"
#include "gui/app/MainWindow.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/help/AboutDialog.h"
#include "gui/help/ShortcutsWindow.h"
#include "vaultry/Version.h"

#include "DialogDriver.h"
#include "MainWindowFixture.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <functional>

using namespace vaultry;
using vaultry::test::designFont;
using vaultry::test::MainWindowFixture;
using vaultry::test::whenModal;

// Takes the addresses the desktop would be asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // In the order they were asked for, so a test can compare the whole list and notice a second
    // or unexpected request.
    QList<QUrl> urls;

public slots:
    // QDesktopServices finds this slot by its name, the string "open" that the tests pass to
    // setUrlHandler(). A renamed slot still compiles, but no address arrives.
    void open(const QUrl& url) { urls << url; }
};

namespace {

// Answers every message box with its first button and keeps title and text.
class BoxRecorder {
public:
    // The timer's lambda holds this object's address, so a recorder has to stay where it was made
    // until the boxes it answers are gone. Tests keep it as a local that outlives the command they
    // trigger.
    explicit BoxRecorder(std::function<void(QMessageBox*)> onBox = {}) : m_onBox(std::move(onBox)) {
        // A message box blocks its caller in an event loop of its own. The timer ticks inside that
        // loop, which is how a box gets answered while the test's own code is still waiting for
        // the click or trigger to return.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Another active modal window, such as the About dialog, fails the cast and is left
            // alone, as is a box not yet on screen. The next tick looks again.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            // Title and text are taken before the click, since the click ends the box and its
            // owner may then destroy it.
            titles << box->windowTitle();
            texts << box->text();
            if (m_onBox)
                m_onBox(box);
            // A box must have at least one button here. The callback has already run by now, with
            // the box still open.
            box->buttons().first()->click();
        });
        // The timer keeps running after a box is answered, so one recorder serves several boxes in
        // a row and the lists hold them in the order shown.
        m_timer.start();
    }
    QStringList titles;
    QStringList texts;

private:
    // Empty when the test only wants the texts, hence the check before the call.
    std::function<void(QMessageBox*)> m_onBox;
    QTimer m_timer;
};

// Runs fn once on the print dialog as soon as it is up.
void whenPrintDialog(QObject* context, std::function<void(QPrintDialog*)> fn) {
    // Owned by the context as well as connected to it: if no print dialog comes up, the timer goes
    // away with the context and fn is not called.
    auto* timer = new QTimer(context);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, context, [timer, fn = std::move(fn)] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        // Stopped before fn runs, so that a later tick can't call it twice. The timer is deleted
        // later rather than at once because the lambda now running, with the fn it holds, belongs
        // to the timer's connection.
        timer->stop();
        timer->deleteLater();
        fn(dialog);
    });
    timer->start();
}

// What a PDF tool of poppler-utils prints about the file. A tool that is missing
// fails the test with the package to install: these tests never skip silently.
QString pdfToolOutput(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForStarted(30000)) {
        // qFail() records the failure but doesn't leave the test function. The caller goes on with
        // the empty text returned below.
        QTest::qFail(qPrintable(tool + " can't be started: install poppler-utils "
                                       "(scripts/install-deps does)"),
                     __FILE__, __LINE__);
        return {};
    }
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text pdftotext finds in a PDF file, blanks and line ends made single blanks.
QString pdfText(const QString& path) {
    // "-layout" keeps the words of a printed line together and "-" sends the text to standard
    // output. simplified() then makes the column gap left by a tab one blank, so "F12" and
    // "Maximize" give "F12 Maximize" however wide the gap is, and page breaks become blanks too.
    return pdfToolOutput("pdftotext", {"-layout", path, "-"}).simplified();
}

// Takes the title from the line of pdfinfo that starts with "Title:". Those are 6 characters, so
// mid(6) leaves the padding and the title, and trimmed() drops the padding. A file without such a
// line gives an empty string.
QString pdfTitle(const QString& path) {
    for (const QString& line : pdfToolOutput("pdfinfo", {path}).split('\n')) {
        if (line.startsWith("Title:"))
            return line.mid(6).trimmed();
    }
    return {};
}

// The blank after a control word ends the word and isn't text. The font table adds no text, \tab
// gives a TAB and each \par a line end, so the window's plain text is "Keys", "F12<TAB>Maximize"
// and "Alt+Z<TAB>Narrower list", each followed by a line end. Several tests compare against
// exactly that, so a change here has to be made there too.
constexpr const char* kDocument =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Sans;}}\\pard\\tx2000 {\\b Keys}\\par F12\\tab Maximize\\par "
    "Alt+Z\\tab Narrower list\\par}";

// A main window with its dialogs, shown and active, in a program folder of its
// own with Functions.rtf in it.
struct Fixture : MainWindowFixture {
    // The document is written after the main window is made, which is early enough because the
    // shortcuts window reads it when shown. The action is set visible and enabled because Qt
    // doesn't fire the shortcut of a hidden or disabled action, and openShortcuts() depends on
    // Ctrl+F1.
    Fixture() {
        newWindow(kWithDialogs | kActive);
        writeDocument(kDocument);
        window().commands().shortcuts->setVisible(true);
        window().commands().shortcuts->setEnabled(true);
    }

    void writeDocument(const QByteArray& bytes) const { writeFile("Functions.rtf", bytes); }

    [[nodiscard]] ShortcutsWindow* shortcuts() const { return window().shortcutsWindow(); }

    // Opens the shortcuts window with Ctrl+F1 and waits until it is active.
    void openShortcuts() {
        // The main window has to be the active one before the key is sent, because Qt matches a
        // window's shortcuts against the active window. When the shortcuts window is already open,
        // this takes the activation back from it first.
        window().activateWindow();
        activated(&window());
        QTest::keyClick(&window(), Qt::Key_F1, Qt::ControlModifier);
        QVERIFY(shortcuts()->isVisible());
        activated(shortcuts());
    }

    // Waits until the window is the active one. (A dialog's window counts as
    // active for Qt's own wait while its parent still is.)
    static void activated(QWidget* w) { QTRY_COMPARE(QApplication::activeWindow(), w); }

    [[nodiscard]] QString documentText() const {
        return shortcuts()->documentView()->toPlainText();
    }
};

// The shortcuts of the widget's own commands.
QStringList shortcutsOf(const QWidget* widget) {
    // Only actions added to the widget itself are listed, not those of its children. An action
    // without a shortcut adds an empty string, so it shows up as a difference in the comparison.
    // The portable form keeps the names independent of the user's language.
    QStringList keys;
    for (const QAction* action : widget->actions())
        keys << action->shortcut().toString(QKeySequence::PortableText);
    return keys;
}

} // namespace

class AuxiliaryWindowsTest : public QObject {
    Q_OBJECT

private slots:
    // The windows' pixel sizes are checked at the font they are given for.
    void initTestCase() { QApplication::setFont(designFont()); }
    // Runs after each test and each data row, also after a failed one, so the locale that
    // buildTime() sets doesn't leak into the tests that follow.
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void aboutLayout() {
        Fixture f;
        AboutDialog* about = f.window().aboutDialog();
        QCOMPARE(about->parentWidget(), &f.window());
        QCOMPARE(about->windowTitle(), QString("About"));
        QVERIFY(about->okButton()); // the controls are made when first asked for
        QCOMPARE(about->size(), QSize(314, 185));
        // Equal minimum and maximum sizes mean the user can't resize the window.
        QCOMPARE(about->minimumSize(), about->maximumSize());
        QVERIFY(about->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(about->iconLabel()->geometry(), QRect(8, 6, 33, 33));
        QVERIFY(!about->iconLabel()->pixmap().isNull());
        // Labels without an accessor are looked up by object name, so renaming the object breaks
        // this test. A name not found gives null, which the loop reports with the expected text
        // before it uses the pointer.
        const struct {
            QLabel* label;
            QPoint at;
            const char* text;
        } labels[] = {
            {about->findChild<QLabel*>("nameLabel"), {48, 8}, "Vaultry"},
            {about->versionLabel(), {48, 24}, "Version 1.03"},
            {about->findChild<QLabel*>("descriptionLabel"), {48, 48}, "Disk cataloging program"},
            {about->findChild<QLabel*>("noticeLabel"),
             {48, 64},
             "Copyright (c) 2026 the Vaultry contributors"},
            {about->updatesLabel(), {48, 104}, "Updates:"},
        };
        for (const auto& l : labels) {
            QVERIFY2(l.label, l.text);
            QCOMPARE(l.label->pos(), l.at);
            QCOMPARE(l.label->text(), QString(l.text));
        }
        QLabel* address = about->webAddressLabel();
        QCOMPARE(address->pos(), QPoint(48, 120));
        QVERIFY(address->font().underline());
        QCOMPARE(address->cursor().shape(), Qt::PointingHandCursor);
        // The buttons are 81 wide and start 88 apart, which leaves 7 pixels between them. The last
        // one ends at 224 + 81 = 305 of the window's 314.
        const struct {
            QPushButton* button;
            int left;
            const char* text;
        } buttons[] = {
            {about->okButton(), 48, "&OK"},
            {about->detailsButton(), 136, "&Details..."},
            {about->creditsButton(), 224, "Credi&ts..."},
        };
        for (const auto& b : buttons) {
            QCOMPARE(b.button->geometry(), QRect(b.left, 154, 81, 25));
            QCOMPARE(b.button->text(), QString(b.text));
        }
        QVERIFY(about->okButton()->isDefault());
        // Esc is the only key the window adds as a command of its own. Enter works through the
        // default button checked above.
        QCOMPARE(shortcutsOf(about), QStringList{"Esc"});
    }

    // OK, Enter and Esc close the About window; each showing has the version and
    // the focus on OK.
    void aboutCloses_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"OK", "Enter", "Esc", "close box"})
            QTest::newRow(how) << how;
    }

    void aboutCloses() {
        QFETCH(QString, how);
        Fixture f;
        AboutDialog* about = f.window().aboutDialog();
        // The second round shows the same dialog object again, with the label text that the first
        // round changed, so it fails if the version is set only once, when the controls are made.
        for (int round = 0; round < 2; ++round) {
            bool okFocused = false;
            QString version;
            // Set up before the trigger, because trigger() doesn't return until the modal window
            // is closed. What can be seen only while it is open is copied into locals and checked
            // afterwards.
            whenModal(about, [&] {
                okFocused = about->okButton()->hasFocus();
                version = about->versionLabel()->text();
                about->versionLabel()->setText("changed while open");
                if (how == "OK")
                    QTest::mouseClick(about->okButton(), Qt::LeftButton);
                else if (how == "Enter")
                    QTest::keyClick(about->okButton(), Qt::Key_Return);
                else if (how == "Esc")
                    QTest::keyClick(about->okButton(), Qt::Key_Escape);
                else
                    about->close();
            });
            f.window().commands().about->trigger();
            QVERIFY(!about->isVisible());
            QVERIFY(okFocused);
            QCOMPARE(version, QString("Version 1.03"));
        }
    }

    // The icon's double-click shows its box and leaves the window open; Details
    // and Credits show theirs.
    void aboutBoxes() {
        Fixture f;
        AboutDialog* about = f.window().aboutDialog();
        // Set while the window is still up. After trigger() returns it is closed in any case, and
        // a box that had closed it too early couldn't be told apart.
        bool openAfterBoxes = false;
        BoxRecorder recorder;
        whenModal(about, [&] {
            // Each of these three calls blocks until the recorder has answered the box it opens,
            // so the boxes come one at a time and their texts are recorded in this order: icon,
            // details, credits.
            QTest::mouseDClick(about->iconLabel(), Qt::LeftButton);
            QTest::mouseClick(about->detailsButton(), Qt::LeftButton);
            QTest::mouseClick(about->creditsButton(), Qt::LeftButton);
            openAfterBoxes = about->isVisible();
            about->accept();
        });
        f.window().commands().about->trigger();
        QVERIFY(openAfterBoxes);
        QCOMPARE(recorder.titles, (QStringList{"Information", "Information", "Information"}));
        // value() gives an empty string for a box that never came, so the test fails with a
        // comparison instead of stopping on a bad index.
        QCOMPARE(recorder.texts.value(0), QString("No easter eggs here!"));
        // The build time shown is the modification time of the running test program, the same file
        // that the dialog looks at.
        const QDateTime modified =
            QFileInfo(QString::fromStdString(executablePath())).lastModified();
        QCOMPARE(recorder.texts.value(1), detailsText(programFolder(), modified));
        // The comparison above builds its expected text with detailsText() itself. This one spells
        // out the fixed part: the folder with its trailing '/', six blanks, a line end and three
        // TABs before the time.
        QVERIFY(recorder.texts.value(1).startsWith("Program location: \t" + f.programDir() +
                                                   "/      \nBuild:\t\t\t"));
        QCOMPARE(recorder.texts.value(2), creditsText());
    }

    void buildTime_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("shown");
        const QLocale de(QLocale::German, QLocale::Germany);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        // Seconds go down to an even number and milliseconds are dropped, so 13:45:31.900 is shown
        // as 13:45:30.
        QTest::newRow("odd second rounds down")
            << de << QTime(13, 45, 31, 900) << "15.03.26 13:45:30";
        QTest::newRow("even second") << de << QTime(13, 45, 30) << "15.03.26 13:45:30";
        // The rounding comes before the test for midnight: 0:00:01.999 becomes 0:00:00, and a time
        // of exactly midnight isn't shown. One millisecond later, in the next row, the time is
        // there again.
        QTest::newRow("midnight: date only") << de << QTime(0, 0, 1, 999) << "15.03.26";
        QTest::newRow("two seconds past midnight") << de << QTime(0, 0, 2) << "15.03.26 00:00:02";
        QTest::newRow("user's formats") << us << QTime(13, 45, 31) << "3/15/26 1:45:30 PM";
        QTest::newRow("C locale") << QLocale::c() << QTime(9, 5, 7) << "15 Mar 2026 09:05:06";
    }

    void buildTime() {
        QFETCH(QLocale, locale);
        QFETCH(QTime, time);
        QFETCH(QString, shown);
        // buildTimeText() takes no locale, so the row's formats reach it through the default
        // locale. cleanup() puts the system's back.
        QLocale::setDefault(locale);
        const QDateTime modified(QDate(2026, 3, 15), time);
        QCOMPARE(buildTimeText(modified), shown);
        QCOMPARE(detailsText("/opt/Vaultry/", modified),
                 "Program location: \t/opt/Vaultry/      \nBuild:\t\t\t" + shown);
    }

    // A sentence of thanks, then six roles, each on a paragraph of its own, filled
    // by roles and the Vaultry contributors.
    void credits() {
        const QStringList paragraphs = creditsText().split("\n\n");
        // One paragraph of thanks and six roles. This check also guards the loop below: it leaves
        // the test when the number is wrong, so paragraphs[i + 1], which goes up to index 6,
        // exists.
        QCOMPARE(paragraphs.size(), 7);
        const char* roles[] = {"Support and code portions:",
                               "Installer:",
                               "Program compression:",
                               "Beta testing:",
                               "Special thanks:",
                               "Web based support:"};
        for (int i = 0; i < 6; ++i)
            QVERIFY2(paragraphs[i + 1].startsWith(roles[i]), roles[i]);
        QVERIFY(creditsText().contains("the Vaultry contributors"));
    }

    // The web address comes from Settings.ini, else from the build; an empty one
    // hides it with its "Updates:" line. A click opens it.
    void webAddress_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("address");
        // Empty bytes stand for no file at all: the test then writes none. The last row differs
        // from it, since there the file exists and its key is empty, which hides the address
        // instead of falling back to the default.
        QTest::newRow("no settings file") << QByteArray() << QString(kDefaultHomePage);
        QTest::newRow("key set") << QByteArray(
                                        "[SETTINGS]\r\nWeb address=https://example.net/v\r\n")
                                 << "https://example.net/v";
        QTest::newRow("key in other case, quoted")
            << QByteArray("[settings]\nweb ADDRESS = \"https://example.net/q\"\n")
            << "https://example.net/q";
        QTest::newRow("key empty") << QByteArray("[SETTINGS]\nWeb address=\n") << "";
    }

    void webAddress() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, address);
        // The settings are written after the main window is made, so a row passes only if the
        // address is read later than that.
        Fixture f;
        if (!settings.isEmpty())
            f.writeFile("Settings.ini", settings);
        UrlCatcher catcher;
        // Only https addresses are caught. The default address must therefore use https too,
        // unless it is empty, or the first row fails and the click goes to the real desktop.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        AboutDialog* about = f.window().aboutDialog();
        // Read inside the callback because isVisible() is false for the labels of a closed window.
        bool updatesShown = false, addressShown = false;
        QString shown;
        whenModal(about, [&] {
            updatesShown = about->updatesLabel()->isVisible();
            addressShown = about->webAddressLabel()->isVisible();
            shown = about->webAddressLabel()->text();
            if (addressShown)
                QTest::mouseClick(about->webAddressLabel(), Qt::LeftButton);
            about->accept();
        });
        f.window().commands().about->trigger();
        // Removed before the checks: a failing check returns from the test at once, and Qt would
        // keep a handler that points to the destroyed catcher.
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(updatesShown, !address.isEmpty());
        QCOMPARE(addressShown, !address.isEmpty());
        if (!address.isEmpty()) {
            QCOMPARE(shown, address);
            QCOMPARE(catcher.urls, QList<QUrl>{QUrl(address)});
        } else {
            QVERIFY(catcher.urls.isEmpty());
        }
    }

    void explore() {
        Fixture f;
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        QTest::keyClick(&f.window(), Qt::Key_E, Qt::ShiftModifier | Qt::ControlModifier);
        QDesktopServices::unsetUrlHandler("file");
        // The trailing '/' is part of the comparison, since QUrl treats a folder address with and
        // without it as different.
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(f.programDir() + "/")});
    }

    void shortcutsLayout() {
        Fixture f;
        ShortcutsWindow* form = f.shortcuts();
        QCOMPARE(form->parentWidget(), &f.window());
        QCOMPARE(form->windowTitle(), QString("Additional shortcuts"));
        QVERIFY(form->okButton()); // the controls are made when first asked for
        QCOMPARE(form->size(), QSize(356, 385));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // None of the three buttons may be present; the test would fail if even one of the flags
        // were set.
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowContextHelpButtonHint)));
        QVERIFY(!form->isModal());
        QCOMPARE(form->documentView()->geometry(), QRect(8, 8, 339, 337));
        QVERIFY(form->documentView()->isReadOnly());
        QCOMPARE(form->documentView()->lineWrapMode(), QTextEdit::NoWrap);
        QCOMPARE(form->okButton()->geometry(), QRect(177, 353, 81, 25));
        QCOMPARE(form->printButton()->geometry(), QRect(267, 353, 81, 25));
        QCOMPARE(form->okButton()->text(), QString("&OK"));
        QCOMPARE(form->printButton()->text(), QString("&Print..."));
        QVERIFY(form->okButton()->isDefault());
        // Separators are recorded as "-", so the one comparison covers the entries, their order
        // and the grouping.
        QStringList menu;
        for (const QAction* a : form->contextMenu()->actions())
            menu << (a->isSeparator() ? QString("-") : a->text());
        QCOMPARE(menu, (QStringList{"&Copy", "-", "Select &All"}));
        QCOMPARE(form->copyAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
        QCOMPARE(form->selectAllAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
        // The window's own close keys.
        QCOMPARE(shortcutsOf(form), (QStringList{"F1", "Esc"}));
    }

    // F1, Esc and OK close (hide) the window; each new showing reads the document
    // again, while Ctrl+F1 on the open window only brings it forward.
    void shortcutsShowAndClose_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"F1", "Esc", "OK", "close box"})
            QTest::newRow(how) << how;
    }

    void shortcutsShowAndClose() {
        QFETCH(QString, how);
        Fixture f;
        ShortcutsWindow* form = f.shortcuts();
        f.openShortcuts();
        QCOMPARE(f.documentText(), QString("Keys\nF12\tMaximize\nAlt+Z\tNarrower list\n"));
        // The main window stays usable beside it.
        QVERIFY(f.window().isEnabled());

        // The file changes while the window is open. The Ctrl+F1 that follows must still show the
        // old text, which proves that bringing the window forward doesn't load again; only the
        // showing after the close finds "Edited".
        f.writeDocument("{\\rtf1 Edited}");
        f.window().activateWindow();
        Fixture::activated(&f.window());
        QTest::keyClick(&f.window(), Qt::Key_F1, Qt::ControlModifier);
        Fixture::activated(form);
        QCOMPARE(f.documentText(), QString("Keys\nF12\tMaximize\nAlt+Z\tNarrower list\n"));

        // The keys are sent to the document view, where the focus normally is, so F1 and Esc have
        // to work from inside a child widget that handles keys itself.
        form->documentView()->setFocus();
        if (how == "F1")
            QTest::keyClick(form->documentView(), Qt::Key_F1);
        else if (how == "Esc")
            QTest::keyClick(form->documentView(), Qt::Key_Escape);
        else if (how == "OK")
            QTest::mouseClick(form->okButton(), Qt::LeftButton);
        else
            form->close();
        QVERIFY(!form->isVisible());

        f.window().activateWindow();
        Fixture::activated(&f.window());
        f.openShortcuts();
        // No line end here, unlike the first document, because the new one has no \par.
        QCOMPARE(f.documentText(), QString("Edited"));
    }

    // While the window is open, keys it doesn't take go to the main window.
    void mainWindowKeysFromTheShortcutsWindow() {
        Fixture f;
        f.openShortcuts();
        // Taken before the key, as the command narrows the list by 10 pixels from whatever width
        // it has.
        const int width = f.window().catalogList()->width();
        QTest::keyClick(f.shortcuts()->documentView(), Qt::Key_Z, Qt::AltModifier);
        QCOMPARE(f.window().catalogList()->width(), width - 10);
        QVERIFY(f.shortcuts()->isVisible());
    }

    // A file that is not rich text is shown as it is; a missing one ends the
    // command with "Cannot open file", the window staying hidden.
    void shortcutsDocumentFiles() {
        Fixture f;
        f.writeDocument("Just text\n\tindented");
        f.openShortcuts();
        QCOMPARE(f.documentText(), QString("Just text\n\tindented"));
        // Hidden so that the next command is a new showing, which reads the file, and not just an
        // activation.
        f.shortcuts()->hide();

        QFile::remove(f.path("Functions.rtf"));
        BoxRecorder recorder;
        // Triggered directly instead of through openShortcuts(), which expects the window to
        // become visible. The recorder answers the error box while trigger() is waiting for it.
        f.window().commands().shortcuts->trigger();
        QCOMPARE(recorder.titles, QStringList{"Vaultry"});
        QCOMPARE(recorder.texts, QStringList{"Cannot open file " + f.path("Functions.rtf") + "."});
        QVERIFY(!f.shortcuts()->isVisible());

        // A folder under the document's name exists but can't be read as a file, which leads to
        // the other message. It is the second box this recorder sees, hence index 1 below.
        QDir().mkdir(f.path("Functions.rtf"));
        f.window().commands().shortcuts->trigger();
        QCOMPARE(recorder.texts.value(1), QString("Failed to Load Stream."));
    }

    // Copy acts on a selection only, Select All on the document with the focus.
    void copyAndSelectAll() {
        Fixture f;
        f.openShortcuts();
        QTextEdit* edit = f.shortcuts()->documentView();
        edit->setFocus();
        // A known text on the clipboard shows whether Ctrl+C without a selection left it alone.
        QApplication::clipboard()->setText("before");
        QVERIFY(!f.shortcuts()->copyAction()->isEnabled());
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("before"));

        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        // Only the lengths are compared: selectedText() separates paragraphs with U+2029 where
        // toPlainText() has '\n', one character each, so the sizes agree but the strings don't.
        QCOMPARE(edit->textCursor().selectedText().size(), edit->toPlainText().size());
        QVERIFY(f.shortcuts()->copyAction()->isEnabled());
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), edit->toPlainText());
        // The main window's Ctrl+A (all catalogs) is not what ran.
        QVERIFY(f.shortcuts()->isActiveWindow());

        // The empty document is picked up only by a new showing, so the window is hidden and
        // opened again.
        f.writeDocument("");
        f.shortcuts()->hide();
        f.openShortcuts();
        QVERIFY(!f.shortcuts()->selectAllAction()->isEnabled());
    }

    // The document printed to a PDF file, as one job titled "Scribwell Shortcuts".
    void printToPdf() {
        Fixture f;
        f.openShortcuts();
        const QString pdf = f.path("printed.pdf");
        // Set up before the click, which returns only after the dialog has ended and the document
        // is printed. Sending the output to a PDF file keeps the test independent of the printers
        // installed.
        whenPrintDialog(&f.window(), [&](QPrintDialog* dialog) {
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(pdf);
            dialog->done(QDialog::Accepted);
        });
        QTest::mouseClick(f.shortcuts()->printButton(), Qt::LeftButton);
        QVERIFY(QFile::exists(pdf));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains("Keys F12 Maximize Alt+Z Narrower list"), qPrintable(text));
        QCOMPARE(pdfTitle(pdf), QString("Scribwell Shortcuts"));
    }

    void cancelledPrintPrintsNothing() {
        Fixture f;
        f.openShortcuts();
        const QString pdf = f.path("cancelled.pdf");
        // Shows that the dialog did come up. Without it the test would also pass if the button did
        // nothing, since no file would exist then either.
        bool asked = false;
        whenPrintDialog(&f.window(), [&](QPrintDialog* dialog) {
            asked = true;
            // The same output file is set as in the accepted case, so a print that went ahead in
            // spite of the cancel would leave a file to find.
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(pdf);
            dialog->reject();
        });
        QTest::mouseClick(f.shortcuts()->printButton(), Qt::LeftButton);
        QVERIFY(asked);
        QVERIFY(!QFile::exists(pdf));
    }

    // A long document goes onto as many pages as it needs, nothing lost.
    void printManyPages() {
        Fixture f;
        QByteArray rtf = "{\\rtf1 ";
        for (int i = 1; i <= 200; ++i)
            rtf += "Line " + QByteArray::number(i) + "\\par ";
        f.writeDocument(rtf + "}");
        f.openShortcuts();
        const QString pdf = f.path("long.pdf");
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // Prints straight to the given printer, without the dialog.
        f.shortcuts()->printDocument(printer);
        const QString text = pdfText(pdf);
        for (const char* line : {"Line 1 ", "Line 100 ", "Line 200"})
            QVERIFY2(text.contains(line), line);
        const QString info = pdfToolOutput("pdfinfo", {pdf});
        // The line end right after the 1 makes the pattern match a count of exactly one page;
        // "Pages: 12" doesn't match.
        QVERIFY2(!info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
    }
};

// The generated moc code is included after the classes because both Q_OBJECT classes are defined
// in this source file and the moc code needs their full definitions.
QTEST_MAIN(AuxiliaryWindowsTest)
#include "AuxiliaryWindowsTest.moc"
