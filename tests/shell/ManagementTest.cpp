// Catalog management: the Rename and Catalog filter dialogs, and the Rename,
// Delete, Filter and Properties commands on real catalog files.
#include "app/Applic.h"
#include "app/Busy.h"
#include "app/Global.h"
#include "browse/CatalogTreeModel.h"
#include "catalog/CatalogList.h"
#include "dialogs/Window_Filter.h"
#include "dialogs/Window_Rename.h"

#include "DialogDriver.h"
#include "MainWindowFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <string>

using namespace vaultry;
using vaultry::test::MainWindowFixture;
using vaultry::test::WhenModal;

namespace {

// Answers every message box that comes up while it lives: by the answer function
// (the button to click; nullptr: the first one, unless the function closed the
// box itself), and keeps each box's text and title.
class BoxRecorder {
public:
    using Answer = std::function<QAbstractButton*(QMessageBox*)>;

    // A command that opens a modal box doesn't return until the box closes, so the answer has to
    // come from inside the box's own event loop. The timer does that: every 5 ms it looks for an
    // active modal message box. Create the recorder before triggering the command and keep it
    // alive until the checks are done.
    explicit BoxRecorder(Answer answer = {}) : m_answer(std::move(answer)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The cast also gives null for a modal widget that is no message box, so the name
            // dialogs are left to WhenModal. A box that is already hidden has had its answer.
            if (box == nullptr || !box->isVisible())
                return;
            // Text and title are taken before the answer function runs, because that function may
            // close the box. Both lists grow together, so equal indexes belong to the same box.
            texts << box->text();
            titles << box->windowTitle();
            QAbstractButton* button = m_answer ? m_answer(box) : nullptr;
            // The second look at visibility tells "no choice made" from "already closed". In the
            // Esc row of deleteCatalogs the function closes the box by key and returns nullptr,
            // and no button may be clicked after that.
            if (button == nullptr && box->isVisible())
                button = box->buttons().first();
            if (button != nullptr)
                button->click();
        });
        m_timer.start();
    }

    QStringList texts;
    QStringList titles;

private:
    Answer m_answer;
    QTimer m_timer;
};

// The text must include the mnemonic mark, as in "&Yes". Without a match the result is nullptr,
// which BoxRecorder takes as a wish for the first button.
QAbstractButton* ButtonByText(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QStringList ListTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Walks the rows instead of asking the list for its selection, so the names come in row order
// however they were selected.
QStringList SelectedTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected())
            texts << list->item(i)->text();
    }
    return texts;
}

// A main window with its dialogs, shown and active, in a program folder of its own.
struct Fixture : MainWindowFixture {
    // The base class is complete before this initialiser runs, which is what lets it call
    // NewWindow.
    TApp_Vaultry& window = NewWindow(kWithDialogs | kActive);

    // Writes a catalog with the number of lines and refills the list.
    void AddCatalog(const std::string& name, int lines = 1) {
        QFile file(QFile::decodeName(QByteArray::fromStdString(CatalogPath(name))));
        // A failed QVERIFY in a helper marks the test as failed but leaves only the helper; the
        // calling test function runs on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        // With lines at 0 the file is created and stays empty, which properties() uses for a
        // catalog without entries. The file is closed, and so flushed, when the function returns.
        for (int i = 0; i < lines; ++i)
            file.write("entry\r\n");
    }

    // AddCatalog writes only the file, so tests call this after the last one to bring the new
    // names into the list. The list takes the focus because the command keys are sent to it.
    void Refill() {
        window.RefillCatalogList();
        window.ListBox1->setFocus();
    }

    // The catalog names of the folder, in byte order.
    [[nodiscard]] QStringList Files() const {
        // Reads the folder and not the list box, so a test can compare what happened on disk with
        // what is displayed. The Hidden flag matters for a catalog with an empty name: its file is
        // ".txt", which Unix counts as hidden. Capitals sort before small letters, so "Gamma"
        // comes before "beta".
        QStringList names =
            QDir(Path("Catalogs")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        // Cuts the four characters of ".txt" in place; the file ".txt" itself becomes an empty
        // string.
        for (QString& name : names)
            name.chop(4);
        return names;
    }

    // Makes the catalog the focused and only selected one, as a click does.
    void Focus(const QString& name) {
        // The match respects letter case, so "Gamma" and "gamma" count as different names.
        const auto items = window.ListBox1->findItems(name, Qt::MatchExactly);
        // Leaves the function before items.first() could be called on an empty list.
        QVERIFY(items.size() == 1);
        // A refill leaves a row selected, so the selection is emptied first to end up with just
        // the wanted one.
        window.ListBox1->clearSelection();
        SelectListItem(window.ListBox1, window.ListBox1->row(items.first()));
    }

    // Shows the tree of a catalog as a load does.
    void ShowOnTree(const std::string& name) {
        // No catalog file is read. One node, the global CurrentCatalog and the window title are
        // set by hand, and these are the three things the tests look at later to see whether a
        // command touched the catalog on view.
        window.Tree().Clear();
        window.Tree().AddChild(kNoNode, "root");
        CurrentCatalog = name;
        window.setWindowTitle(QStringLiteral("Vaultry - ") + QString::fromStdString(name));
    }
};

// Ends a name dialog by one of its ways out.
void EndDialog(NameEditDialog* dialog, const QString& how) {
    // Enter reaches OK only because OK is the default button, while F2 and Esc go through the
    // dialog's close actions. A word that matches no branch does nothing and leaves the dialog
    // open, so the data rows must spell the ways exactly like this.
    if (how == "OK")
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    else if (how == "Enter")
        QTest::keyClick(dialog->Edit1, Qt::Key_Return);
    else if (how == "Cancel")
        QTest::mouseClick(dialog->Button2, Qt::LeftButton);
    else if (how == "F2")
        QTest::keyClick(dialog->Edit1, Qt::Key_F2);
    else if (how == "Esc")
        QTest::keyClick(dialog->Edit1, Qt::Key_Escape);
}

} // namespace

// Answers to dialogs and boxes are set up before the command is triggered, because the triggering
// call is held up until they have closed. What the callbacks see is kept in local variables and
// compared afterwards.
class ManagementTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once ahead of the test functions, so a single InitMessages serves the
    // whole run.
    void initTestCase() { InitMessages(); }

    void dialogLayout_data() {
        QTest::addColumn<QString>("caption");
        // The row name is also the object name by which dialogLayout() finds the dialog, so it
        // can't be reworded freely.
        QTest::newRow("Form_Rename") << "Rename";
        QTest::newRow("Form_Filter") << "Catalog filter";
    }

    void dialogLayout() {
        QFETCH(QString, caption);
        Fixture f;
        auto* dialog = f.window.findChild<NameEditDialog*>(QTest::currentDataTag());
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), &f.window);
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(dialog->size(), QSize(187, 71));
        // Equal limits mean that the user can't resize the dialog.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QCOMPARE(dialog->Edit1->geometry(), QRect(8, 8, 169, 21));
        QCOMPARE(dialog->Button1->geometry(), QRect(8, 39, 81, 25));
        // The right edges line up: 96 + 81 for Cancel and 8 + 169 for the field both give 177.
        QCOMPARE(dialog->Button2->geometry(), QRect(96, 39, 81, 25));
        QCOMPARE(dialog->Button1->text(), QString("&OK"));
        QCOMPARE(dialog->Button2->text(), QString("&Cancel"));
        QVERIFY(dialog->Button1->isDefault());
        // Both dialogs close on F2, the filter dialog too, although F5 is the key that opens it.
        QCOMPARE(dialog->Action_Close_Shortcut->shortcut(), QKeySequence(Qt::Key_F2));
        QCOMPARE(dialog->Action_Close_Esc->shortcut(), QKeySequence(Qt::Key_Escape));
    }

    // Rename, from the command to the list: the dialog's check, the rename, the
    // messages and the new selection.
    void rename_data() {
        // Each row starts from the catalogs Alpha, beta and Gamma, with beta focused and on view.
        // The boxes are listed in the order in which they must appear, the forbidden-character box
        // once per change of the text.
        QTest::addColumn<QString>("typed");    // typed into the emptied field; "=": left as set
        QTest::addColumn<QStringList>("ends"); // the ways the dialog is closed, in turn
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("focused");

        const QString wrong = "Wrong character \\ / : ? \" < > |";
        const QStringList before{"Alpha", "Gamma", "beta"}; // in byte order, as Files() lists them
        QTest::newRow("new name") << "delta" << QStringList{"OK"} << QStringList()
                                  << QStringList{"Alpha", "Gamma", "delta"} << QStringList{"delta"}
                                  << "delta";
        QTest::newRow("Enter is OK")
            << "delta" << QStringList{"Enter"} << QStringList()
            << QStringList{"Alpha", "Gamma", "delta"} << QStringList{"delta"} << "delta";
        QTest::newRow("own name, left as it was")
            << "=" << QStringList{"OK"} << QStringList() << before << QStringList{"beta"} << "beta";
        // Unlike the row before, the field passes through the empty text and "b", "be", "bet".
        // None of these may bring up a box or count as a rename; only the text at OK decides.
        QTest::newRow("own name, typed again") << "beta" << QStringList{"OK"} << QStringList()
                                               << before << QStringList{"beta"} << "beta";
        // The catalog folder tells letter case apart, so a case-only change is a rename.
        QTest::newRow("letter case only")
            << "Beta" << QStringList{"OK"} << QStringList() << QStringList{"Alpha", "Beta", "Gamma"}
            << QStringList{"Beta"} << "Beta";
        // The refusal leaves the dialog open, so a second way out is needed to end it.
        QTest::newRow("onto another catalog, then Cancel")
            << "Gamma" << QStringList{"OK", "Cancel"}
            << QStringList{"Error renaming catalog. Catalog file already exists."} << before
            << QStringList{"beta"} << "beta";
        // Only a name equal in every letter counts as existing, so "gamma" ends up beside "Gamma".
        // This row needs a file system that tells case apart.
        QTest::newRow("another catalog's name in other case")
            << "gamma" << QStringList{"OK"} << QStringList()
            << QStringList{"Alpha", "Gamma", "gamma"} << QStringList{"gamma"} << "gamma";
        QTest::newRow("empty name") << "" << QStringList{"OK"} << QStringList()
                                    << QStringList{"", "Alpha", "Gamma"} << QStringList{""} << "";
        // '/' leaves the catalog folder: the box on each change while it is there,
        // OK still acts, the rename fails, and the refill's selection stays.
        QTest::newRow("forbidden character")
            << "a/b" << QStringList{"OK"} << QStringList{wrong, wrong, "Error renaming catalog."}
            << before << QStringList{"Alpha"} << "Alpha";
        // A character only the name check refuses: the box, but the file system takes it.
        QTest::newRow("character the check refuses")
            << "b?" << QStringList{"OK"} << QStringList{wrong}
            << QStringList{"Alpha", "Gamma", "b?"} << QStringList{"b?"} << "b?";
        // The typed name is thrown away on each of these ways, and beta stays selected.
        for (const char* end : {"Cancel", "F2", "Esc"})
            QTest::newRow(end) << "delta" << QStringList{end} << QStringList() << before
                               << QStringList{"beta"} << "beta";
    }

    void rename() {
        QFETCH(QString, typed);
        QFETCH(QStringList, ends);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, files);
        QFETCH(QStringList, selected);
        QFETCH(QString, focused);

        Fixture f;
        for (const char* name : {"Alpha", "beta", "Gamma"})
            f.AddCatalog(name);
        f.Refill();
        f.Focus("beta");
        f.ShowOnTree("beta");

        // Must exist before the typing starts: a forbidden character opens its box in the middle
        // of keyClicks, which goes on only when the recorder has answered.
        BoxRecorder recorder;
        TForm_Rename* dialog = f.window.Form_Rename;
        // Starts as false, so the test also fails when the dialog never comes up and the callback
        // never runs.
        bool shownSelected = false;
        WhenModal(dialog, [&] {
            shownSelected =
                dialog->Edit1->hasFocus() && dialog->Edit1->selectedText() == QString("beta");
            if (typed != "=") {
                dialog->Edit1->clear();
                // Typing goes character by character, and each one is a change of the text. For
                // "a/b" the box comes at "a/" and again at "a/b", hence the two equal messages in
                // that row.
                QTest::keyClicks(dialog->Edit1, typed);
            }
            for (const QString& end : ends) {
                // Checked before every way out, so with two of them it proves that the first one
                // left the dialog open.
                QVERIFY(dialog->isVisible());
                EndDialog(dialog, end);
            }
        });
        // Returns only when the dialog has closed and the command is over, so the checks below see
        // the final state.
        QTest::keyClick(f.window.ListBox1, Qt::Key_F2);

        QVERIFY(!dialog->isVisible());
        QVERIFY(shownSelected);
        QCOMPARE(recorder.texts, boxes);
        for (const QString& title : recorder.titles)
            QCOMPARE(title, QString("Information"));
        QCOMPARE(f.Files(), files);
        QCOMPARE(SelectedTexts(f.window.ListBox1), selected);
        QCOMPARE(QString::fromStdString(SelectedItemText(f.window.ListBox1)), focused);
        // The catalog on view stays on view under its old name.
        QCOMPARE(CurrentCatalog, std::string("beta"));
        QCOMPARE(f.window.Tree().Count(), 1);
        QCOMPARE(f.window.windowTitle(), QString("Vaultry - beta"));
    }

    // The renamed catalog hidden by the filter: the refill's selection stays.
    void renameOutOfTheFilter() {
        Fixture f;
        for (const char* name : {"abc", "abd", "xyz"})
            f.AddCatalog(name);
        // Set before the refill, which applies it: abc and abd are listed, xyz is not. After abd
        // becomes zzz, abc is the only name left that fits.
        CatalogFilter = "ab";
        f.Refill();
        f.Focus("abd");
        WhenModal(f.window.Form_Rename, [&] {
            f.window.Form_Rename->Edit1->setText("zzz");
            QTest::mouseClick(f.window.Form_Rename->Button1, Qt::LeftButton);
        });
        f.window.Action_Rename->trigger();
        QCOMPARE(f.Files(), (QStringList{"abc", "xyz", "zzz"}));
        QCOMPARE(ListTexts(f.window.ListBox1), QStringList{"abc"});
        QCOMPARE(SelectedTexts(f.window.ListBox1), QStringList{"abc"});
    }

    // A name that is not UTF-8 keeps its bytes: left as it is, nothing changes;
    // a new name renames the very file.
    void renameKeepsTheBytesOfAName() {
        Fixture f;
        // A lone E9 byte is not valid UTF-8, so the text in the field can't stand for the name
        // byte by byte.
        f.AddCatalog("caf\xE9");
        f.Refill();
        // The empty string means "press OK without touching the field". That pass must leave the
        // catalog as it is, for the second pass renames the same one to "cafe".
        for (const QString& typed : {QString(), QString("cafe")}) {
            BoxRecorder recorder;
            WhenModal(f.window.Form_Rename, [&] {
                if (!typed.isEmpty())
                    f.window.Form_Rename->Edit1->setText(typed);
                QTest::mouseClick(f.window.Form_Rename->Button1, Qt::LeftButton);
            });
            f.window.Action_Rename->trigger();
            QCOMPARE(recorder.texts, QStringList());
        }
        // One file in the folder shows that the old name is gone and that no second file was made
        // from the displayed text.
        QCOMPARE(QDir(f.Path("Catalogs")).entryList(QDir::Files), QStringList{"cafe.txt"});
        QCOMPARE(SelectedItemText(f.window.ListBox1), std::string("cafe"));
    }

    // A catalog whose name holds a character the check refuses: the box comes as
    // the command sets the text, before the dialog shows.
    void renameShowsTheBoxForTheSetName() {
        Fixture f;
        f.AddCatalog("a*b");
        f.Refill();
        QStringList order;
        // The answer function serves as a probe here: it notes whether the dialog was visible when
        // the box came, and its nullptr lets the recorder click the first button.
        BoxRecorder recorder([&](QMessageBox*) {
            order << (f.window.Form_Rename->isVisible() ? "box in dialog" : "box before dialog");
            return nullptr;
        });
        WhenModal(f.window.Form_Rename, [&] { f.window.Form_Rename->reject(); });
        f.window.Action_Rename->trigger();
        // A single entry also shows that no second box followed once the dialog was open.
        QCOMPARE(order, QStringList{"box before dialog"});
    }

    void deleteCatalogs_data() {
        // The answer is a button's text with its mnemonic mark, or "Esc" for the key. Whatever is
        // deleted, beta is the catalog on view.
        QTest::addColumn<QStringList>("catalogs");
        QTest::addColumn<QStringList>("toSelect");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("selected");

        const QStringList three{"Alpha", "Gamma", "beta"};
        QTest::newRow("the catalog on view")
            << three << QStringList{"beta"} << "&Yes" << QStringList{"Alpha", "Gamma"}
            << QStringList{"Alpha"};
        QTest::newRow("another catalog") << three << QStringList{"Gamma"} << "&Yes"
                                         << QStringList{"Alpha", "beta"} << QStringList{"Alpha"};
        QTest::newRow("two catalogs") << three << QStringList{"Alpha", "Gamma"} << "&Yes"
                                      << QStringList{"beta"} << QStringList{"beta"};
        QTest::newRow("the last catalog") << QStringList{"beta"} << QStringList{"beta"} << "&Yes"
                                          << QStringList() << QStringList();
        // The question comes even with nothing to delete. After Yes the files are untouched, but
        // the refill has selected Alpha.
        QTest::newRow("nothing selected")
            << three << QStringList() << "&Yes" << three << QStringList{"Alpha"};
        QTest::newRow("No") << three << QStringList{"beta"} << "&No" << three
                            << QStringList{"beta"};
        QTest::newRow("Esc") << three << QStringList{"beta"} << "Esc" << three
                             << QStringList{"beta"};
    }

    void deleteCatalogs() {
        QFETCH(QStringList, catalogs);
        QFETCH(QStringList, toSelect);
        QFETCH(QString, answer);
        QFETCH(QStringList, files);
        QFETCH(QStringList, selected);

        Fixture f;
        for (const QString& name : catalogs)
            f.AddCatalog(name.toStdString());
        f.Refill();
        f.window.ListBox1->clearSelection();
        // Selects without a click, so several rows can be chosen together. Each name must be among
        // the row's catalogs, since first() needs a match.
        for (const QString& name : toSelect)
            f.window.ListBox1->findItems(name, Qt::MatchExactly).first()->setSelected(true);
        f.ShowOnTree("beta");

        // Filled in while the box is open and compared afterwards, when the box may no longer
        // exist.
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        QString defaultButton;
        BoxRecorder recorder([&](QMessageBox* box) -> QAbstractButton* {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            // The key closes the box by itself; nullptr then tells the recorder that there is
            // nothing left to click.
            if (answer == "Esc") {
                QTest::keyClick(box, Qt::Key_Escape);
                return nullptr;
            }
            return ButtonByText(box, answer);
        });
        QTest::keyClick(f.window.ListBox1, Qt::Key_Delete, Qt::ControlModifier);

        QCOMPARE(recorder.texts.size(), 1);
        QCOMPARE(title, QString("Confirm"));
        QCOMPARE(text, QString("Delete selected catalogs?"));
        QCOMPARE(icon, QMessageBox::Question);
        // Sorted so that the comparison doesn't depend on the order in which the box returns its
        // buttons.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"&No", "&Yes"}));
        QCOMPARE(defaultButton, QString("&Yes"));

        QCOMPARE(f.Files(), files);
        QCOMPARE(ListTexts(f.window.ListBox1).size(), files.size());
        QCOMPARE(SelectedTexts(f.window.ListBox1), selected);
        // Yes empties the tree whichever catalogs were selected: in the row "another catalog" only
        // Gamma is deleted, yet beta leaves the view as well. Any other answer keeps the view.
        if (answer == "&Yes") {
            QCOMPARE(f.window.Tree().Count(), 0);
            QCOMPARE(f.window.TreeView1->model()->rowCount(), 0);
            QCOMPARE(CurrentCatalog, std::string());
            QCOMPARE(f.window.windowTitle(), QString("Vaultry"));
        } else {
            QCOMPARE(f.window.Tree().Count(), 1);
            QCOMPARE(CurrentCatalog, std::string("beta"));
        }
        // False only in the row "the last catalog"; with an empty list these four commands must be
        // disabled.
        const bool any = !files.isEmpty();
        for (QAction* a : {f.window.Action_Find, f.window.Action_Delete, f.window.Action_Rename,
                           f.window.Action_Update})
            QCOMPARE(a->isEnabled(), any);
    }

    // A read-only catalog is passed over without a message and listed again.
    void deleteLeavesAReadOnlyCatalog() {
        Fixture f;
        f.AddCatalog("kept");
        f.AddCatalog("gone");
        // On Unix the folder's permissions decide whether a file can be deleted, and "gone" does
        // get deleted from the same folder. That "kept" survives shows that the command respects
        // the file's own permission.
        QFile::setPermissions(QString::fromStdString(CatalogPath("kept")), QFile::ReadOwner);
        f.Refill();
        f.window.Action_SelectAll->trigger();
        BoxRecorder recorder;
        f.window.Action_Delete->trigger();
        QCOMPARE(recorder.texts, QStringList{"Delete selected catalogs?"});
        QCOMPARE(f.Files(), QStringList{"kept"});
        QCOMPARE(ListTexts(f.window.ListBox1), QStringList{"kept"});
    }

    // Filter: OK stores the text, every ending refills the list.
    void filter_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("selected");
        const QStringList all{"ab", "abc", "ABd", "Bab", "x"};
        // The filter compares the beginning of the name and ignores case: "ABd" passes, "Bab" does
        // not, though it contains "ab".
        QTest::newRow("OK") << "OK"
                            << "ab" << QStringList{"ab", "abc", "ABd"} << QStringList{"ab"};
        QTest::newRow("Enter") << "Enter"
                               << "ab" << QStringList{"ab", "abc", "ABd"} << QStringList{"ab"};
        // The filter stays empty and all names are listed, but the selection moves from x to the
        // first row, which shows that the list was refilled after a cancel too.
        QTest::newRow("Cancel") << "Cancel"
                                << "" << all << QStringList{"ab"};
        QTest::newRow("F2") << "F2"
                            << "" << all << QStringList{"ab"};
        QTest::newRow("Esc") << "Esc"
                             << "" << all << QStringList{"ab"};
    }

    void filter() {
        QFETCH(QString, end);
        QFETCH(QString, filter);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, selected);

        Fixture f;
        for (const char* name : {"ab", "abc", "ABd", "Bab", "x"})
            f.AddCatalog(name);
        f.Refill();
        f.Focus("x");
        f.ShowOnTree("x");

        TForm_Filter* dialog = f.window.Form_Filter;
        bool f5Ignored = false;
        WhenModal(dialog, [&] {
            QCOMPARE(dialog->Edit1->text(), QString());
            QTest::keyClicks(dialog->Edit1, "ab");
            // F5 opened the dialog; inside it does nothing.
            QTest::keyClick(dialog->Edit1, Qt::Key_F5);
            // Kept in a flag because the dialog is closed a line later; the check itself follows
            // after the command.
            f5Ignored = dialog->isVisible() && dialog->Edit1->text() == "ab";
            EndDialog(dialog, end);
        });
        QTest::keyClick(f.window.ListBox1, Qt::Key_F5);

        QVERIFY(!dialog->isVisible());
        QVERIFY(f5Ignored);
        QCOMPARE(QString::fromStdString(CatalogFilter), filter);
        QCOMPARE(ListTexts(f.window.ListBox1), listed);
        QCOMPARE(SelectedTexts(f.window.ListBox1), selected);
        // The tree keeps the catalog on view, listed or not.
        QCOMPARE(CurrentCatalog, std::string("x"));
        QCOMPARE(f.window.Tree().Count(), 1);
    }

    // The filter dialog shows the filter in force, selected, and the check's box.
    void filterShowsTheFilterInForce() {
        Fixture f;
        // Set without a refill: the dialog has to take its text from this variable when it opens.
        CatalogFilter = "ab";
        BoxRecorder recorder;
        QString shown;
        WhenModal(f.window.Form_Filter, [&] {
            shown = f.window.Form_Filter->Edit1->selectedText();
            // The shown "ab" is selected, so the typed "a" replaces it and the field ends as "a|".
            // The box comes once, at the "|", and OK stores the text all the same.
            QTest::keyClicks(f.window.Form_Filter->Edit1, "a|");
            QTest::mouseClick(f.window.Form_Filter->Button1, Qt::LeftButton);
        });
        f.window.Action_Filter->trigger();
        QCOMPARE(shown, QString("ab"));
        QCOMPARE(recorder.texts, QStringList{"Wrong character \\ / : ? \" < > |"});
        QCOMPARE(CatalogFilter, std::string("a|"));
    }

    void properties_data() {
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<QString>("shown");
        QTest::newRow("10, 0 and 5 lines")
            << QList<int>{10, 0, 5} << "Total files and folders: 15\nCatalogs: 3";
        // The folder still holds the catalog "hidden" here, so the zeros come from an empty list,
        // not from an empty folder.
        QTest::newRow("no catalog") << QList<int>{} << "Total files and folders: 0\nCatalogs: 0";
    }

    // Properties totals every listed catalog, selected or not; the filter's hidden
    // catalogs don't count.
    void properties() {
        QFETCH(QList<int>, lines);
        QFETCH(QString, shown);
        Fixture f;
        // The names cat0, cat1 and so on all begin with the filter set below, so each of them is
        // listed.
        for (int i = 0; i < lines.size(); ++i)
            f.AddCatalog("cat" + std::to_string(i), lines[i]);
        // If it were counted, the first row would show 115 entries and 4 catalogs instead of 15
        // and 3.
        f.AddCatalog("hidden", 100);
        CatalogFilter = "cat";
        f.Refill();
        BoxRecorder recorder;
        QTest::keyClick(f.window.ListBox1, Qt::Key_Return, Qt::AltModifier);
        QCOMPARE(recorder.texts, QStringList{shown});
        QCOMPARE(recorder.titles, QStringList{"Information"});
        f.window.Action_Properties->trigger();
        // The recorder keeps adding to its lists, so the second run through the action makes two
        // boxes.
        QCOMPARE(recorder.texts.size(), 2);
    }

    // A catalog that can't be read ends the command with the error box; no total.
    void propertiesWithAnUnreadableCatalog() {
        Fixture f;
        f.AddCatalog("a", 3);
        // The link points to a file that doesn't exist, so opening it fails for every user, even
        // one whom file permissions don't stop.
        QVERIFY(QFile::link(f.Path("nowhere.txt"), QString::fromStdString(CatalogPath("b"))));
        f.Refill();
        // Makes sure that the dead link is listed at all; otherwise the command would never try to
        // open it.
        QCOMPARE(ListTexts(f.window.ListBox1), (QStringList{"a", "b"}));
        BoxRecorder recorder;
        f.window.Action_Properties->trigger();
        // The 3 entries of "a" must not appear as a partial total: the error box is the only one.
        QCOMPARE(recorder.texts,
                 QStringList{"Cannot open file " + QString::fromStdString(CatalogPath("b")) + "."});
        QCOMPARE(recorder.titles, QStringList{"Vaultry"});
    }

    // While an operation polls, the four commands don't run.
    void busyOperationHoldsThemOff() {
        Fixture f;
        f.AddCatalog("a");
        f.Refill();
        f.ShowOnTree("a");
        BoxRecorder recorder;
        // Counts dialogs that should never open. Rejecting them lets the test go on and fail at
        // the comparison instead of waiting in a modal loop.
        int dialogs = 0;
        for (QDialog* d :
             std::initializer_list<QDialog*>{f.window.Form_Rename, f.window.Form_Filter})
            WhenModal(d, [&dialogs, d] {
                ++dialogs;
                d->reject();
            });
        {
            BusyGuard busy;
            for (QAction* a : {f.window.Action_Rename, f.window.Action_Delete,
                               f.window.Action_Filter, f.window.Action_Properties})
                a->trigger();
            // Runs the event loop while the guard is still held, giving the recorder, which looks
            // every 5 ms, time to notice a box that opens late.
            QTest::qWait(50);
        }
        QCOMPARE(dialogs, 0);
        QCOMPARE(recorder.texts, QStringList());
        QCOMPARE(f.Files(), QStringList{"a"});
        // The node is still there, so Delete didn't get as far as emptying the tree.
        QCOMPARE(f.window.Tree().Count(), 1);
    }
};

// Supplies main() with an application object and runs the private slots, each one once per row of
// its _data function if it has one. The moc file is included because the Q_OBJECT class is defined
// in this source file.
QTEST_MAIN(ManagementTest)
#include "ManagementTest.moc"
