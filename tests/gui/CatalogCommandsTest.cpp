// Catalog management: the Rename and Catalog filter dialogs, and the Rename,
// Delete, Filter and Properties commands on real catalog files.
#include "gui/catalogs/CatalogCommands.h"
#include "core/catalog/CatalogFolder.h"
#include "gui/app/MainWindow.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/catalogs/CatalogFilterDialog.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/catalogs/RenameCatalogDialog.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/LongWork.h"
#include "gui/common/StatusBar.h"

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

#include <algorithm>

#include <functional>
#include <string>

using namespace vaultry;
using vaultry::test::designFont;
using vaultry::test::MainWindowFixture;
using vaultry::test::waitUntilIdle;
using vaultry::test::whenModal;

namespace {

// Answers every message box that comes up while it lives: by the answer function
// (the button to click; nullptr: the first one, unless the function closed the
// box itself), and keeps each box's text and title.
class BoxRecorder {
public:
    using Answer = std::function<QAbstractButton*(QMessageBox*)>;

    explicit BoxRecorder(Answer answer = {}) : m_answer(std::move(answer)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            texts << box->text();
            titles << box->windowTitle();
            QAbstractButton* button = m_answer ? m_answer(box) : nullptr;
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

QAbstractButton* buttonByText(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QStringList listTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

QStringList selectedTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected())
            texts << list->item(i)->text();
    }
    return texts;
}

// A main window with its dialogs, shown and active, in a program folder of its own.
struct Fixture : MainWindowFixture {
    Fixture() { newWindow(kWithDialogs | kActive); }

    // Writes a catalog with the number of lines and refills the list.
    void addCatalog(const std::string& name, int lines = 1) {
        QFile file(QFile::decodeName(QByteArray::fromStdString(catalogPath(name))));
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < lines; ++i)
            file.write("entry\r\n");
    }

    void refill() {
        window().catalogList()->refill();
        window().catalogList()->setFocus();
    }

    // The catalog names of the folder, in byte order.
    [[nodiscard]] QStringList files() const {
        QStringList names =
            QDir(path("Catalogs")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (QString& name : names)
            name.chop(4);
        return names;
    }

    // Makes the catalog the focused and only selected one, as a click does.
    void focus(const QString& name) {
        CatalogListWidget* list = window().catalogList();
        const auto items = list->findItems(name, Qt::MatchExactly);
        QVERIFY(items.size() == 1);
        list->clearSelection();
        list->selectRow(list->row(items.first()));
    }

    // Loads the catalog (one line: one node) into the tree, and gives the window
    // a caption of its own to show whether a command resets it.
    void showOnTree(const std::string& name) {
        runGuarded([&] { window().viewer()->openCatalog(name); });
        waitUntilIdle();
        QCOMPARE(window().viewer()->currentCatalog(), name);
        window().setWindowTitle(QStringLiteral("Vaultry - ") + QString::fromStdString(name));
    }
};

// The shortcuts of the widget's own commands.
QStringList shortcutsOf(const QWidget* widget) {
    QStringList keys;
    for (const QAction* action : widget->actions())
        keys << action->shortcut().toString(QKeySequence::PortableText);
    return keys;
}

// Ends a name dialog by one of its ways out.
void endDialog(NameEditDialog* dialog, const QString& how) {
    if (how == "OK")
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    else if (how == "Enter")
        QTest::keyClick(dialog->nameEdit(), Qt::Key_Return);
    else if (how == "Cancel")
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    else if (how == "F2")
        QTest::keyClick(dialog->nameEdit(), Qt::Key_F2);
    else if (how == "Esc")
        QTest::keyClick(dialog->nameEdit(), Qt::Key_Escape);
}

} // namespace

class CatalogCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // The dialogs' pixel sizes are checked at the font they are given for.
    void initTestCase() { QApplication::setFont(designFont()); }

    void dialogLayout_data() {
        QTest::addColumn<QString>("caption");
        QTest::newRow("renameDialog") << "Rename";
        QTest::newRow("filterDialog") << "Catalog filter";
    }

    void dialogLayout() {
        QFETCH(QString, caption);
        Fixture f;
        auto* dialog = f.window().findChild<NameEditDialog*>(QTest::currentDataTag());
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), &f.window());
        QCOMPARE(dialog->windowTitle(), caption);
        QVERIFY(dialog->nameEdit()); // the controls are made when first asked for
        // The style's edit field may need a pixel more than 21; what lies below
        // it moves down by as much.
        const int more = std::max(0, dialog->nameEdit()->sizeHint().height() - 21);
        QCOMPARE(dialog->size(), QSize(187, 71 + more));
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QCOMPARE(dialog->nameEdit()->geometry(), QRect(8, 8, 169, 21 + more));
        QCOMPARE(dialog->okButton()->geometry(), QRect(8, 39 + more, 81, 25));
        QCOMPARE(dialog->cancelButton()->geometry(), QRect(96, 39 + more, 81, 25));
        QCOMPARE(dialog->okButton()->text(), QString("&OK"));
        QCOMPARE(dialog->cancelButton()->text(), QString("&Cancel"));
        QVERIFY(dialog->okButton()->isDefault());
        // The dialog's own close key, then Esc.
        QCOMPARE(shortcutsOf(dialog), (QStringList{"F2", "Esc"}));
    }

    // Rename, from the command to the list: the dialog's check, the rename, the
    // messages and the new selection.
    void rename_data() {
        QTest::addColumn<QString>("typed");    // typed into the emptied field; "=": left as set
        QTest::addColumn<QStringList>("ends"); // the ways the dialog is closed, in turn
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("focused");

        const QString wrong = "Wrong character \\ / : ? \" < > |";
        const QStringList before{"Alpha", "Gamma", "beta"}; // in byte order, as files() lists them
        QTest::newRow("new name") << "delta" << QStringList{"OK"} << QStringList()
                                  << QStringList{"Alpha", "Gamma", "delta"} << QStringList{"delta"}
                                  << "delta";
        QTest::newRow("Enter is OK")
            << "delta" << QStringList{"Enter"} << QStringList()
            << QStringList{"Alpha", "Gamma", "delta"} << QStringList{"delta"} << "delta";
        QTest::newRow("own name, left as it was")
            << "=" << QStringList{"OK"} << QStringList() << before << QStringList{"beta"} << "beta";
        QTest::newRow("own name, typed again") << "beta" << QStringList{"OK"} << QStringList()
                                               << before << QStringList{"beta"} << "beta";
        // The catalog folder tells letter case apart, so a case-only change is a rename.
        QTest::newRow("letter case only")
            << "Beta" << QStringList{"OK"} << QStringList() << QStringList{"Alpha", "Beta", "Gamma"}
            << QStringList{"Beta"} << "Beta";
        QTest::newRow("onto another catalog, then Cancel")
            << "Gamma" << QStringList{"OK", "Cancel"}
            << QStringList{"Error renaming catalog. Catalog file already exists."} << before
            << QStringList{"beta"} << "beta";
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
        MainWindow& w = f.window();
        for (const char* name : {"Alpha", "beta", "Gamma"})
            f.addCatalog(name);
        f.refill();
        f.focus("beta");
        f.showOnTree("beta");

        BoxRecorder recorder;
        RenameCatalogDialog* dialog = w.renameDialog();
        bool shownSelected = false;
        whenModal(dialog, [&] {
            shownSelected = dialog->nameEdit()->hasFocus() &&
                            dialog->nameEdit()->selectedText() == QString("beta");
            if (typed != "=") {
                dialog->nameEdit()->clear();
                QTest::keyClicks(dialog->nameEdit(), typed);
            }
            for (const QString& end : ends) {
                QVERIFY(dialog->isVisible());
                endDialog(dialog, end);
            }
        });
        QTest::keyClick(w.catalogList(), Qt::Key_F2);

        QVERIFY(!dialog->isVisible());
        QVERIFY(shownSelected);
        QCOMPARE(recorder.texts, boxes);
        for (const QString& title : recorder.titles)
            QCOMPARE(title, QString("Information"));
        QCOMPARE(f.files(), files);
        QCOMPARE(selectedTexts(w.catalogList()), selected);
        QCOMPARE(QString::fromStdString(w.catalogList()->focusedCatalog()), focused);
        // The catalog on view stays on view under its old name.
        QCOMPARE(w.viewer()->currentCatalog(), std::string("beta"));
        QCOMPARE(w.viewer()->tree().count(), 1);
        QCOMPARE(w.windowTitle(), QString("Vaultry - beta"));
    }

    // The renamed catalog hidden by the filter: the refill's selection stays.
    void renameOutOfTheFilter() {
        Fixture f;
        MainWindow& w = f.window();
        RenameCatalogDialog* dialog = w.renameDialog();
        for (const char* name : {"abc", "abd", "xyz"})
            f.addCatalog(name);
        w.catalogList()->setFilter("ab");
        f.refill();
        f.focus("abd");
        whenModal(dialog, [&] {
            dialog->nameEdit()->setText("zzz");
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        });
        w.commands().rename->trigger();
        QCOMPARE(f.files(), (QStringList{"abc", "xyz", "zzz"}));
        QCOMPARE(listTexts(w.catalogList()), QStringList{"abc"});
        QCOMPARE(selectedTexts(w.catalogList()), QStringList{"abc"});
    }

    // A name that is not UTF-8 keeps its bytes: left as it is, nothing changes;
    // a new name renames the very file.
    void renameKeepsTheBytesOfAName() {
        Fixture f;
        MainWindow& w = f.window();
        RenameCatalogDialog* dialog = w.renameDialog();
        f.addCatalog("caf\xE9");
        f.refill();
        for (const QString& typed : {QString(), QString("cafe")}) {
            BoxRecorder recorder;
            whenModal(dialog, [&] {
                if (!typed.isEmpty())
                    dialog->nameEdit()->setText(typed);
                QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
            });
            w.commands().rename->trigger();
            QCOMPARE(recorder.texts, QStringList());
        }
        QCOMPARE(QDir(f.path("Catalogs")).entryList(QDir::Files), QStringList{"cafe.txt"});
        QCOMPARE(w.catalogList()->focusedCatalog(), std::string("cafe"));
    }

    // A catalog whose name holds a character the check refuses: the box comes as
    // the command sets the text, before the dialog shows.
    void renameShowsTheBoxForTheSetName() {
        Fixture f;
        RenameCatalogDialog* dialog = f.window().renameDialog();
        f.addCatalog("a*b");
        f.refill();
        QStringList order;
        BoxRecorder recorder([&](QMessageBox*) {
            order << (dialog->isVisible() ? "box in dialog" : "box before dialog");
            return nullptr;
        });
        whenModal(dialog, [&] { dialog->reject(); });
        f.window().commands().rename->trigger();
        QCOMPARE(order, QStringList{"box before dialog"});
    }

    void deleteCatalogs_data() {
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
        MainWindow& w = f.window();
        for (const QString& name : catalogs)
            f.addCatalog(name.toStdString());
        f.refill();
        w.catalogList()->clearSelection();
        for (const QString& name : toSelect)
            w.catalogList()->findItems(name, Qt::MatchExactly).first()->setSelected(true);
        f.showOnTree("beta");
        w.statusPanels()->setPanelText(StatusPanel::NodePath, "../node");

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
            if (answer == "Esc") {
                QTest::keyClick(box, Qt::Key_Escape);
                return nullptr;
            }
            return buttonByText(box, answer);
        });
        QTest::keyClick(w.catalogList(), Qt::Key_Delete, Qt::ControlModifier);

        QCOMPARE(recorder.texts.size(), 1);
        QCOMPARE(title, QString("Confirm"));
        QCOMPARE(text, QString("Delete selected catalogs?"));
        QCOMPARE(icon, QMessageBox::Question);
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"&No", "&Yes"}));
        QCOMPARE(defaultButton, QString("&Yes"));

        QCOMPARE(f.files(), files);
        QCOMPARE(listTexts(w.catalogList()).size(), files.size());
        QCOMPARE(selectedTexts(w.catalogList()), selected);
        // The panels never name what is no longer on view.
        StatusBar* status = w.statusPanels();
        if (answer == "&Yes") {
            QCOMPARE(w.viewer()->tree().count(), 0);
            QCOMPARE(w.viewer()->view()->model()->rowCount(), 0);
            QCOMPARE(w.viewer()->currentCatalog(), std::string());
            QCOMPARE(w.windowTitle(), QString("Vaultry"));
            QCOMPARE(status->panelText(StatusPanel::Catalog), QString());
            QCOMPARE(status->panelText(StatusPanel::NodePath), QString());
        } else {
            QCOMPARE(w.viewer()->tree().count(), 1);
            QCOMPARE(w.viewer()->currentCatalog(), std::string("beta"));
            QCOMPARE(status->panelText(StatusPanel::Catalog), QString("beta"));
            QCOMPARE(status->panelText(StatusPanel::NodePath), QString("../node"));
        }
        const bool any = !files.isEmpty();
        const MainWindow::Commands& c = w.commands();
        for (QAction* a : {c.findPanel, c.remove, c.rename, c.update, c.restore})
            QCOMPARE(a->isEnabled(), any);
    }

    // A read-only catalog is passed over without a message and listed again.
    void deleteLeavesAReadOnlyCatalog() {
        Fixture f;
        f.addCatalog("kept");
        f.addCatalog("gone");
        QFile::setPermissions(QString::fromStdString(catalogPath("kept")), QFile::ReadOwner);
        f.refill();
        f.window().commands().selectAll->trigger();
        BoxRecorder recorder;
        f.window().commands().remove->trigger();
        QCOMPARE(recorder.texts, QStringList{"Delete selected catalogs?"});
        QCOMPARE(f.files(), QStringList{"kept"});
        QCOMPARE(listTexts(f.window().catalogList()), QStringList{"kept"});
    }

    // Filter: OK stores the text, every ending refills the list.
    void filter_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("selected");
        const QStringList all{"ab", "abc", "ABd", "Bab", "x"};
        QTest::newRow("OK") << "OK"
                            << "ab" << QStringList{"ab", "abc", "ABd"} << QStringList{"ab"};
        QTest::newRow("Enter") << "Enter"
                               << "ab" << QStringList{"ab", "abc", "ABd"} << QStringList{"ab"};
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
        MainWindow& w = f.window();
        for (const char* name : {"ab", "abc", "ABd", "Bab", "x"})
            f.addCatalog(name);
        f.refill();
        f.focus("x");
        f.showOnTree("x");

        CatalogFilterDialog* dialog = w.filterDialog();
        bool f5Ignored = false;
        whenModal(dialog, [&] {
            QCOMPARE(dialog->nameEdit()->text(), QString());
            QTest::keyClicks(dialog->nameEdit(), "ab");
            // F5 opened the dialog; inside it does nothing.
            QTest::keyClick(dialog->nameEdit(), Qt::Key_F5);
            f5Ignored = dialog->isVisible() && dialog->nameEdit()->text() == "ab";
            endDialog(dialog, end);
        });
        QTest::keyClick(w.catalogList(), Qt::Key_F5);

        QVERIFY(!dialog->isVisible());
        QVERIFY(f5Ignored);
        QCOMPARE(QString::fromStdString(w.catalogList()->filter()), filter);
        QCOMPARE(listTexts(w.catalogList()), listed);
        QCOMPARE(selectedTexts(w.catalogList()), selected);
        // The tree keeps the catalog on view, listed or not.
        QCOMPARE(w.viewer()->currentCatalog(), std::string("x"));
        QCOMPARE(w.viewer()->tree().count(), 1);
    }

    // The filter dialog shows the filter in force, selected, and the check's box.
    void filterShowsTheFilterInForce() {
        Fixture f;
        MainWindow& w = f.window();
        CatalogFilterDialog* dialog = w.filterDialog();
        w.catalogList()->setFilter("ab");
        BoxRecorder recorder;
        QString shown;
        whenModal(dialog, [&] {
            shown = dialog->nameEdit()->selectedText();
            QTest::keyClicks(dialog->nameEdit(), "a|");
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        });
        w.commands().filter->trigger();
        QCOMPARE(shown, QString("ab"));
        QCOMPARE(recorder.texts, QStringList{"Wrong character \\ / : ? \" < > |"});
        QCOMPARE(w.catalogList()->filter(), std::string("a|"));
    }

    void properties_data() {
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<QString>("shown");
        QTest::newRow("10, 0 and 5 lines")
            << QList<int>{10, 0, 5} << "Total files and folders: 15\nCatalogs: 3";
        QTest::newRow("no catalog") << QList<int>{} << "Total files and folders: 0\nCatalogs: 0";
    }

    // Properties totals every listed catalog, selected or not; the filter's hidden
    // catalogs don't count.
    void properties() {
        QFETCH(QList<int>, lines);
        QFETCH(QString, shown);
        Fixture f;
        MainWindow& w = f.window();
        for (int i = 0; i < lines.size(); ++i)
            f.addCatalog("cat" + std::to_string(i), lines[i]);
        f.addCatalog("hidden", 100);
        w.catalogList()->setFilter("cat");
        f.refill();
        BoxRecorder recorder;
        QTest::keyClick(w.catalogList(), Qt::Key_Return, Qt::AltModifier);
        QCOMPARE(recorder.texts, QStringList{shown});
        QCOMPARE(recorder.titles, QStringList{"Information"});
        w.commands().properties->trigger();
        QCOMPARE(recorder.texts.size(), 2);
    }

    // A catalog that can't be read ends the command with the error box; no total.
    void propertiesWithAnUnreadableCatalog() {
        Fixture f;
        f.addCatalog("a", 3);
        QVERIFY(QFile::link(f.path("nowhere.txt"), QString::fromStdString(catalogPath("b"))));
        f.refill();
        QCOMPARE(listTexts(f.window().catalogList()), (QStringList{"a", "b"}));
        BoxRecorder recorder;
        f.window().commands().properties->trigger();
        QCOMPARE(recorder.texts,
                 QStringList{"Cannot open file " + QString::fromStdString(catalogPath("b")) + "."});
        QCOMPARE(recorder.titles, QStringList{"Vaultry"});
    }

    // While long work keeps the window busy, the four commands don't run.
    void busyOperationHoldsThemOff() {
        Fixture f;
        MainWindow& w = f.window();
        f.addCatalog("a");
        f.refill();
        f.showOnTree("a");
        BoxRecorder recorder;
        int dialogs = 0;
        for (QDialog* d : std::initializer_list<QDialog*>{w.renameDialog(), w.filterDialog()})
            whenModal(d, [&dialogs, d] {
                ++dialogs;
                d->reject();
            });
        {
            const BusyToken busy = beginBusy();
            const MainWindow::Commands& c = w.commands();
            for (QAction* a : {c.rename, c.remove, c.filter, c.properties})
                a->trigger();
            // Nothing of them waits in the event queue either.
            QCoreApplication::processEvents();
        }
        QCOMPARE(dialogs, 0);
        QCOMPARE(recorder.texts, QStringList());
        QCOMPARE(f.files(), QStringList{"a"});
        QCOMPARE(w.viewer()->tree().count(), 1);
    }
};

QTEST_MAIN(CatalogCommandsTest)
#include "CatalogCommandsTest.moc"
