// The About window with its boxes, the Additional functions window with its
// document, keys and printing, and opening the program folder.
#include "app/Applic.h"
#include "app/Global.h"
#include "dialogs/Window_About.h"
#include "dialogs/Window_Shortcuts.h"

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
using vaultry::test::MainWindowFixture;
using vaultry::test::WhenModal;

// Takes the addresses the desktop would be asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // In the order of the calls, so a test can compare the whole list and notice an address opened
    // twice as well as a wrong one.
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this slot by its name, given as the string "open" to setUrlHandler.
    // Renaming it compiles but breaks the tests that register it, because the name is looked up at
    // run time.
    void open(const QUrl& url) { urls << url; }
};

namespace {

// Answers every message box with its first button and keeps title and text.
class BoxRecorder {
public:
    // Polling starts at construction, so a recorder has to exist before the action that opens a
    // box. The box blocks its caller, and the timer keeps firing in the box's event loop. The
    // lambda holds this, which is sound because the timer is a member and dies with the recorder.
    explicit BoxRecorder(std::function<void(QMessageBox*)> onBox = {}) : m_onBox(std::move(onBox)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Modal dialogs of other kinds fail the cast and are left alone, so the recorder can
            // run while the About window itself is the active modal one. The visibility test skips
            // a box that is not yet on the screen or already closing.
            if (box == nullptr || !box->isVisible())
                return;
            titles << box->windowTitle();
            texts << box->text();
            if (m_onBox)
                m_onBox(box);
            // Clicked last, after title, text and the callback, because the click closes the box
            // and lets the code that opened it go on.
            box->buttons().first()->click();
        });
        m_timer.start();
    }
    QStringList titles;
    QStringList texts;

private:
    std::function<void(QMessageBox*)> m_onBox;
    QTimer m_timer;
};

// Runs fn once on the print dialog as soon as it is up.
void WhenPrintDialog(QObject* context, std::function<void(QPrintDialog*)> fn) {
    // Owned by the context, so the timer goes away with it if the print dialog never comes up. The
    // callers pass the main window and call this before the click that opens the dialog, since
    // that click returns only when the dialog has closed.
    auto* timer = new QTimer(context);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, context, [timer, fn = std::move(fn)] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        // Stopped before fn runs, so a further event loop inside fn can't start it a second time.
        // Deletion is deferred because this lambda, with the fn it captured, belongs to the
        // timer's connection and is still running.
        timer->stop();
        timer->deleteLater();
        fn(dialog);
    });
    timer->start();
}

// What a PDF tool of poppler-utils prints about the file. A tool that is missing
// fails the test with the package to install: these tests never skip silently.
QString PdfToolOutput(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForStarted(30000)) {
        // qFail records the failure but does not leave the function, hence the explicit return.
        // The macro QFAIL could not be used here: it expands to a plain return, which a function
        // with a result does not allow.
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
QString PdfText(const QString& path) {
    // The "-" sends the text to standard output instead of a file. Turning each run of white space
    // into one blank makes the result independent of tab stops and page width: "F12", a wide gap
    // and "Maximize" become "F12 Maximize".
    return PdfToolOutput("pdftotext", {"-layout", path, "-"}).simplified();
}

QString PdfTitle(const QString& path) {
    for (const QString& line : PdfToolOutput("pdfinfo", {path}).split('\n')) {
        // "Title:" has six characters, so mid(6) leaves the padding and the value, and trimmed()
        // removes the padding. A PDF without a title gives an empty string.
        if (line.startsWith("Title:"))
            return line.mid(6).trimmed();
    }
    return {};
}

// Three paragraphs, the first in bold and the other two with a tab between key and meaning. As
// plain text this is "Keys\nF12\tMaximize\nAlt+Z\tNarrower list\n"; the last \par produces the
// final line end that the tests expect.
constexpr const char* kDocument =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Sans;}}\\pard\\tx2000 {\\b Keys}\\par F12\\tab Maximize\\par "
    "Alt+Z\\tab Narrower list\\par}";

// A main window with its dialogs, shown and active, in a program folder of its
// own with Functions.rtf in it.
struct Fixture : MainWindowFixture {
    // Initialised after the base class has set up the program folder and before the constructor
    // body writes the document. The window has therefore had its first show without Functions.rtf.
    TApp_Vaultry& window = NewWindow(kWithDialogs | kActive);

    Fixture() {
        WriteDocument(kDocument);
        // Whether this command is available is decided at the first show, and the document did not
        // exist then. It is switched on by hand, or Ctrl+F1 would do nothing.
        window.Action_Shortcuts->setVisible(true);
        window.Action_Shortcuts->setEnabled(true);
    }

    void WriteDocument(const QByteArray& bytes) const { WriteFile("Functions.rtf", bytes); }

    // Opens the Additional functions window with Ctrl+F1 and waits until it is active.
    void OpenShortcuts() {
        // Shortcuts of the main window react only while it is active, so activation is requested
        // and waited for before the key is sent. The second wait, for the opened window, lets
        // callers send keys to it at once.
        window.activateWindow();
        Activated(&window);
        QTest::keyClick(&window, Qt::Key_F1, Qt::ControlModifier);
        QVERIFY(window.Form_Shortcuts->isVisible());
        Activated(window.Form_Shortcuts);
    }

    // Waits until the window is the active one. (A dialog's window counts as
    // active for Qt's own wait while its parent still is.)
    static void Activated(QWidget* w) { QTRY_COMPARE(QApplication::activeWindow(), w); }

    [[nodiscard]] QString DocumentText() const {
        return window.Form_Shortcuts->RichEdit1->toPlainText();
    }
};

} // namespace

class AuxWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitMessages(); }

    // Runs after each test and each data row, even a failed one. buildTime changes the default
    // locale of the whole process, and later tests would otherwise format dates with it.
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void aboutLayout() {
        Fixture f;
        TForm_About* about = f.window.Form_About;
        QCOMPARE(about->parentWidget(), &f.window);
        QCOMPARE(about->windowTitle(), QString("About"));
        QCOMPARE(about->size(), QSize(314, 185));
        // Equal minimum and maximum sizes mean that the user can't resize the window, so the fixed
        // positions checked below stay valid.
        QCOMPARE(about->minimumSize(), about->maximumSize());
        QVERIFY(about->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(about->Image1->geometry(), QRect(8, 6, 33, 33));
        QVERIFY(!about->Image1->pixmap().isNull());
        const struct {
            QLabel* label;
            QPoint at;
            const char* text;
        } labels[] = {
            {about->Label1, {48, 8}, "Vaultry"},
            {about->Label2, {48, 24}, "Version 1.03"},
            {about->Label3, {48, 48}, "Disk cataloging program"},
            {about->Label6, {48, 64}, "Copyright (c) 2026 the Vaultry contributors"},
            {about->Label7, {48, 104}, "Updates:"},
        };
        for (const auto& l : labels) {
            QCOMPARE(l.label->pos(), l.at);
            QCOMPARE(l.label->text(), QString(l.text));
        }
        // Only the position and look of the web address are checked here. Its text depends on the
        // settings, and webAddress covers that.
        QCOMPARE(about->Label9->pos(), QPoint(48, 120));
        QVERIFY(about->Label9->font().underline());
        QCOMPARE(about->Label9->cursor().shape(), Qt::PointingHandCursor);
        const struct {
            QPushButton* button;
            int left;
            const char* text;
        } buttons[] = {
            {about->Button2, 48, "&OK"},
            {about->Button3, 136, "&Details..."},
            {about->Button1, 224, "Credi&ts..."},
        };
        for (const auto& b : buttons) {
            QCOMPARE(b.button->geometry(), QRect(b.left, 154, 81, 25));
            QCOMPARE(b.button->text(), QString(b.text));
        }
        QVERIFY(about->Button2->isDefault());
        QCOMPARE(about->Action1->shortcut(), QKeySequence(Qt::Key_Escape));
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
        TForm_About* about = f.window.Form_About;
        // The second round shows the same dialog object again. The first one left "changed while
        // open" in the version label, so reading "Version 1.03" again proves that each showing
        // fills the label anew.
        for (int round = 0; round < 2; ++round) {
            bool okFocused = false;
            QString version;
            // Registered before the command is triggered, because trigger() returns only once the
            // dialog is closed. The lambda just stores what it sees and the checks follow
            // afterwards: a failing check inside it would leave the lambda, not the test, and the
            // dialog would stay open.
            WhenModal(about, [&] {
                okFocused = about->Button2->hasFocus();
                version = about->Label2->text();
                about->Label2->setText("changed while open");
                if (how == "OK")
                    QTest::mouseClick(about->Button2, Qt::LeftButton);
                else if (how == "Enter")
                    QTest::keyClick(about->Button2, Qt::Key_Return);
                else if (how == "Esc")
                    QTest::keyClick(about->Button2, Qt::Key_Escape);
                else
                    about->close();
            });
            f.window.Action_About->trigger();
            QVERIFY(!about->isVisible());
            QVERIFY(okFocused);
            QCOMPARE(version, QString("Version 1.03"));
        }
    }

    // The icon's double-click shows its box and leaves the window open; Details
    // and Credits show theirs.
    void aboutBoxes() {
        Fixture f;
        TForm_About* about = f.window.Form_About;
        bool openAfterBoxes = false;
        // Two helpers work together here: WhenModal clicks in the About window, and each click
        // blocks on a message box until the recorder answers it. The three boxes are thus recorded
        // in click order, at index 0, 1 and 2.
        BoxRecorder recorder;
        WhenModal(about, [&] {
            QTest::mouseDClick(about->Image1, Qt::LeftButton);
            QTest::mouseClick(about->Button3, Qt::LeftButton);
            QTest::mouseClick(about->Button1, Qt::LeftButton);
            openAfterBoxes = about->isVisible();
            about->accept();
        });
        f.window.Action_About->trigger();
        QVERIFY(openAfterBoxes);
        QCOMPARE(recorder.titles, (QStringList{"Information", "Information", "Information"}));
        // value() gives an empty string for an index that does not exist, so a missing box shows
        // up as a failed comparison and not as an access beyond the list.
        QCOMPARE(recorder.texts.value(0), QString("No easter eggs here!"));
        const QDateTime modified =
            QFileInfo(QString::fromStdString(ExecutablePath())).lastModified();
        QCOMPARE(recorder.texts.value(1), DetailsText(ProgramFolder, modified));
        QVERIFY(recorder.texts.value(1).startsWith("Program location: \t" + f.ProgramDir() +
                                                   "/      \nBuild:\t\t\t"));
        QCOMPARE(recorder.texts.value(2), CreditsText());
    }

    void buildTime_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("shown");
        const QLocale de(QLocale::German, QLocale::Germany);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        // Seconds are rounded down to an even number and milliseconds are dropped: 31.900 becomes
        // 30, as does an exact 30. Nothing is ever rounded up to 32.
        QTest::newRow("odd second rounds down")
            << de << QTime(13, 45, 31, 900) << "15.03.26 13:45:30";
        QTest::newRow("even second") << de << QTime(13, 45, 30) << "15.03.26 13:45:30";
        // The rounding comes before the test for midnight: 00:00:01.999 becomes 00:00:00, and a
        // time of exactly midnight is left out of the text. The next row, at 00:00:02, is the
        // first one that shows a time again.
        QTest::newRow("midnight: date only") << de << QTime(0, 0, 1, 999) << "15.03.26";
        QTest::newRow("two seconds past midnight") << de << QTime(0, 0, 2) << "15.03.26 00:00:02";
        QTest::newRow("user's formats") << us << QTime(13, 45, 31) << "3/15/26 1:45:30 PM";
        QTest::newRow("C locale") << QLocale::c() << QTime(9, 5, 7) << "15 Mar 2026 09:05:06";
    }

    void buildTime() {
        QFETCH(QLocale, locale);
        QFETCH(QTime, time);
        QFETCH(QString, shown);
        // BuildTimeText takes no locale as an argument and formats with the default one, so the
        // row's locale has to be installed before the call. cleanup() puts the system's back.
        QLocale::setDefault(locale);
        const QDateTime modified(QDate(2026, 3, 15), time);
        QCOMPARE(BuildTimeText(modified), shown);
        QCOMPARE(DetailsText("/opt/Vaultry/", modified),
                 "Program location: \t/opt/Vaultry/      \nBuild:\t\t\t" + shown);
    }

    // A sentence of thanks, then six roles, each on a paragraph of its own, filled
    // by roles and the Vaultry contributors.
    void credits() {
        const QStringList paragraphs = CreditsText().split("\n\n");
        // Checked first because the loop below reads up to index 6. Index 0 is the sentence of
        // thanks, so role i is at i + 1.
        QCOMPARE(paragraphs.size(), 7);
        const char* roles[] = {"Support and code portions:",
                               "Installer:",
                               "Program compression:",
                               "Beta testing:",
                               "Special thanks:",
                               "Web based support:"};
        for (int i = 0; i < 6; ++i)
            QVERIFY2(paragraphs[i + 1].startsWith(roles[i]), roles[i]);
        QVERIFY(CreditsText().contains("the Vaultry contributors"));
    }

    // The web address comes from Settings.ini, else from the build; an empty one
    // hides it with its "Updates:" line. A click opens it.
    void webAddress_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("address");
        QTest::newRow("no settings file") << QByteArray() << QString(VAULTRY_HOME_PAGE);
        QTest::newRow("key set") << QByteArray(
                                        "[SETTINGS]\r\nWeb address=https://example.net/v\r\n")
                                 << "https://example.net/v";
        // The section and key are found regardless of case, blanks around the equals sign are
        // ignored, and the quotes around the value are not part of the address.
        QTest::newRow("key in other case, quoted")
            << QByteArray("[settings]\nweb ADDRESS = \"https://example.net/q\"\n")
            << "https://example.net/q";
        // A key that is present but empty is different from a missing one: it turns the address
        // off, whereas the missing key in the first row falls back to the address from the build.
        QTest::newRow("key empty") << QByteArray("[SETTINGS]\nWeb address=\n") << "";
    }

    void webAddress() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, address);
        Fixture f;
        // The dialog already exists at this point, so the test passes only if the address is read
        // when the window is shown. An empty row writes no file at all.
        if (!settings.isEmpty())
            f.WriteFile("Settings.ini", settings);
        UrlCatcher catcher;
        // Diverts https addresses to the catcher, so the click starts no browser. The handler is
        // global to the process and is removed right after the dialog closes, before any check can
        // end the test early and leave it in place.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        TForm_About* about = f.window.Form_About;
        bool updatesShown = false, addressShown = false;
        QString shown;
        WhenModal(about, [&] {
            updatesShown = about->Label7->isVisible();
            addressShown = about->Label9->isVisible();
            shown = about->Label9->text();
            // A hidden label gets no click; the test then expects that nothing was opened.
            if (addressShown)
                QTest::mouseClick(about->Label9, Qt::LeftButton);
            about->accept();
        });
        f.window.Action_About->trigger();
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
        QTest::keyClick(&f.window, Qt::Key_E, Qt::ShiftModifier | Qt::ControlModifier);
        QDesktopServices::unsetUrlHandler("file");
        // The folder address keeps its final slash, which matters for equality: QUrl treats the
        // same path without it as a different address.
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(f.ProgramDir() + "/")});
    }

    void shortcutsLayout() {
        Fixture f;
        TForm_Shortcuts* form = f.window.Form_Shortcuts;
        QCOMPARE(form->parentWidget(), &f.window);
        QCOMPARE(form->windowTitle(), QString("Additional functions"));
        QCOMPARE(form->size(), QSize(356, 385));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowContextHelpButtonHint)));
        // A modal window would block the main one, and the tests that use both side by side could
        // not work.
        QVERIFY(!form->isModal());
        QCOMPARE(form->RichEdit1->geometry(), QRect(8, 8, 339, 337));
        QVERIFY(form->RichEdit1->isReadOnly());
        QCOMPARE(form->RichEdit1->lineWrapMode(), QTextEdit::NoWrap);
        QCOMPARE(form->Button1->geometry(), QRect(177, 353, 81, 25));
        QCOMPARE(form->Button2->geometry(), QRect(267, 353, 81, 25));
        QCOMPARE(form->Button1->text(), QString("&OK"));
        QCOMPARE(form->Button2->text(), QString("&Print..."));
        QVERIFY(form->Button1->isDefault());
        QStringList menu;
        for (const QAction* a : form->PopupMenu1->actions())
            menu << (a->isSeparator() ? QString("-") : a->text());
        QCOMPARE(menu, (QStringList{"&Copy", "-", "Select &All"}));
        QCOMPARE(form->EditCopy1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
        QCOMPARE(form->EditSelectAll1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
        QCOMPARE(form->Close_F1->shortcut(), QKeySequence(Qt::Key_F1));
        QCOMPARE(form->Close_Esc->shortcut(), QKeySequence(Qt::Key_Escape));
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
        TForm_Shortcuts* form = f.window.Form_Shortcuts;
        f.OpenShortcuts();
        // The whole text is compared, tabs and final line end included, so both the conversion
        // from rich text and its completeness are checked.
        QCOMPARE(f.DocumentText(), QString("Keys\nF12\tMaximize\nAlt+Z\tNarrower list\n"));
        // The main window stays usable beside it.
        QVERIFY(f.window.isEnabled());

        // The file changes while the window is open. Ctrl+F1 must still leave the old text in
        // place; "Edited" may appear only after the window has been closed and opened again, at
        // the end of the test.
        f.WriteDocument("{\\rtf1 Edited}");
        f.window.activateWindow();
        Fixture::Activated(&f.window);
        QTest::keyClick(&f.window, Qt::Key_F1, Qt::ControlModifier);
        Fixture::Activated(form);
        QCOMPARE(f.DocumentText(), QString("Keys\nF12\tMaximize\nAlt+Z\tNarrower list\n"));

        // The closing keys are sent to the text area, the place where they are most likely to be
        // taken for editing, so they have to work from there too.
        form->RichEdit1->setFocus();
        if (how == "F1")
            QTest::keyClick(form->RichEdit1, Qt::Key_F1);
        else if (how == "Esc")
            QTest::keyClick(form->RichEdit1, Qt::Key_Escape);
        else if (how == "OK")
            QTest::mouseClick(form->Button1, Qt::LeftButton);
        else
            form->close();
        QVERIFY(!form->isVisible());

        f.window.activateWindow();
        Fixture::Activated(&f.window);
        f.OpenShortcuts();
        QCOMPARE(f.DocumentText(), QString("Edited"));
    }

    // While the window is open, keys it doesn't take go to the main window.
    void mainWindowKeysFromTheShortcutsWindow() {
        Fixture f;
        f.OpenShortcuts();
        const int width = f.window.ListBox1->width();
        // The key is sent to the text area of the other window, yet the catalog list must become
        // 10 pixels narrower. The width is read beforehand, so the test does not depend on the
        // starting value.
        QTest::keyClick(f.window.Form_Shortcuts->RichEdit1, Qt::Key_Z, Qt::AltModifier);
        QCOMPARE(f.window.ListBox1->width(), width - 10);
        QVERIFY(f.window.Form_Shortcuts->isVisible());
    }

    // A file that is not rich text is shown as it is; a missing one ends the
    // command with "Cannot open file", the window staying hidden.
    void shortcutsDocumentFiles() {
        Fixture f;
        f.WriteDocument("Just text\n\tindented");
        f.OpenShortcuts();
        QCOMPARE(f.DocumentText(), QString("Just text\n\tindented"));
        // Hidden first because only a new showing reads the file; on an open window the command
        // would just bring it forward, and the missing file would go unnoticed.
        f.window.Form_Shortcuts->hide();

        QFile::remove(f.Path("Functions.rtf"));
        BoxRecorder recorder;
        f.window.Action_Shortcuts->trigger();
        QCOMPARE(recorder.titles, QStringList{"Vaultry"});
        QCOMPARE(recorder.texts, QStringList{"Cannot open file " + f.Path("Functions.rtf") + "."});
        QVERIFY(!f.window.Form_Shortcuts->isVisible());

        // A folder with the document's name exists, so this is not the case of the missing file,
        // but it can't be read as one. The failure comes from loading and has a message of its
        // own, the second that the recorder holds.
        QDir().mkdir(f.Path("Functions.rtf"));
        f.window.Action_Shortcuts->trigger();
        QCOMPARE(recorder.texts.value(1), QString("Failed to Load Stream."));
    }

    // Copy acts on a selection only, Select All on the document with the focus.
    void copyAndSelectAll() {
        Fixture f;
        f.OpenShortcuts();
        QTextEdit* edit = f.window.Form_Shortcuts->RichEdit1;
        edit->setFocus();
        // A known text on the clipboard makes it visible that Ctrl+C without a selection leaves
        // the clipboard alone and does not empty it.
        QApplication::clipboard()->setText("before");
        QVERIFY(!f.window.Form_Shortcuts->EditCopy1->isEnabled());
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("before"));

        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        // Sizes are compared, not texts: QTextCursor::selectedText() separates paragraphs with
        // U+2029 where toPlainText() has a line feed. Both are one character, so equal lengths
        // mean that everything is selected.
        QCOMPARE(edit->textCursor().selectedText().size(), edit->toPlainText().size());
        QVERIFY(f.window.Form_Shortcuts->EditCopy1->isEnabled());
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), edit->toPlainText());
        // The main window's Ctrl+A (all catalogs) is not what ran.
        QVERIFY(f.window.Form_Shortcuts->isActiveWindow());

        // An empty document leaves nothing to select, so the command has to be disabled. The
        // window is hidden and opened again to make it read the new file.
        f.WriteDocument("");
        f.window.Form_Shortcuts->hide();
        f.OpenShortcuts();
        QVERIFY(!f.window.Form_Shortcuts->EditSelectAll1->isEnabled());
    }

    // The document printed to a PDF file, as one job titled "Scribwell Shortcuts".
    void printToPdf() {
        Fixture f;
        f.OpenShortcuts();
        const QString pdf = f.Path("printed.pdf");
        WhenPrintDialog(&f.window, [&](QPrintDialog* dialog) {
            // Printing goes through the printer object that the dialog holds, so redirecting it to
            // a PDF file here needs no real printer. Format and file name have to be set before
            // done(), which closes the dialog and lets printing begin.
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(pdf);
            dialog->done(QDialog::Accepted);
        });
        QTest::mouseClick(f.window.Form_Shortcuts->Button2, Qt::LeftButton);
        QVERIFY(QFile::exists(pdf));
        const QString text = PdfText(pdf);
        // The order of the words shows that each key is printed on the same line as its meaning,
        // in the order of the document.
        QVERIFY2(text.contains("Keys F12 Maximize Alt+Z Narrower list"), qPrintable(text));
        QCOMPARE(PdfTitle(pdf), QString("Scribwell Shortcuts"));
    }

    void cancelledPrintPrintsNothing() {
        Fixture f;
        f.OpenShortcuts();
        const QString pdf = f.Path("cancelled.pdf");
        // Tells a cancelled print from one where the dialog never appeared: in both cases there is
        // no file. The output is still directed to a PDF, so a print that went ahead by mistake
        // would leave a file to find.
        bool asked = false;
        WhenPrintDialog(&f.window, [&](QPrintDialog* dialog) {
            asked = true;
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(pdf);
            dialog->reject();
        });
        QTest::mouseClick(f.window.Form_Shortcuts->Button2, Qt::LeftButton);
        QVERIFY(asked);
        QVERIFY(!QFile::exists(pdf));
    }

    // A long document goes onto as many pages as it needs, nothing lost.
    void printManyPages() {
        Fixture f;
        QByteArray rtf = "{\\rtf1 ";
        for (int i = 1; i <= 200; ++i)
            rtf += "Line " + QByteArray::number(i) + "\\par ";
        f.WriteDocument(rtf + "}");
        f.OpenShortcuts();
        const QString pdf = f.Path("long.pdf");
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // Calls the printing step directly with a prepared printer, without the dialog, which
        // printToPdf already covers.
        f.window.Form_Shortcuts->PrintDocument(printer);
        const QString text = PdfText(pdf);
        for (const char* line : {"Line 1 ", "Line 100 ", "Line 200"})
            QVERIFY2(text.contains(line), line);
        const QString info = PdfToolOutput("pdfinfo", {pdf});
        // The line end in the pattern makes it match a count of exactly 1 and not 10 or 12. How
        // many pages there are depends on fonts and paper size, so the test asks only that it is
        // not a single one.
        QVERIFY2(!info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
    }
};

QTEST_MAIN(AuxWindowsTest)
#include "AuxWindowsTest.moc"
