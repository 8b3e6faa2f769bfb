// The catalog list: filling from the folder, the sort order, what stays selected
// and focused, Select All, the Rename enabling by user clicks, SelectedItemText.
#include "catalog/CatalogList.h"
#include "app/Applic.h"

#include "MainWindowFixture.h"

#include <QAction>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vaultry;
using vaultry::test::MainWindowFixture;

namespace {

void Touch(const std::string& path, mode_t mode = 0644) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.c_str());
    ::close(fd);
    ::chmod(path.c_str(), mode);
}

QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

QStringList SelectedTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected())
            texts << list->item(i)->text();
    }
    return texts;
}

QString CurrentText(const QListWidget* list) {
    return list->currentItem() ? list->currentItem()->text() : QString();
}

} // namespace

class CatalogListTest : public QObject {
    Q_OBJECT

private:
    // A window in a program folder of its own; Folder() is its catalog folder.
    struct Fixture : MainWindowFixture {
        TApp_Vaultry& window = NewWindow();
        std::string Folder() const { return Path("Catalogs/").toStdString(); }
    };

    // Shows the window (so that clicks land on items) with the given catalogs in
    // its list.
    static void Fill(Fixture& f, const QStringList& names, bool ascending = true) {
        for (const QString& name : names)
            Touch(f.Folder() + name.toStdString() + ".txt");
        f.window.Action_Sort->setChecked(ascending);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        FillCatalogList(f.Folder(), "*.txt", f.window.ListBox1, f.window.CatalogListCommands());
    }

private slots:
    void fill_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("focused");

        const QStringList three{"Beta.txt", "alpha.txt", "Gamma.txt"};
        QTest::newRow("ascending") << three << QStringList() << "" << true
                                   << QStringList{"alpha", "Beta", "Gamma"} << "alpha";
        QTest::newRow("descending: the first name sits at the bottom")
            << three << QStringList() << "" << false << QStringList{"Gamma", "Beta", "alpha"}
            << "alpha";
        QTest::newRow("hidden and read-only files are listed")
            << QStringList{".hidden.txt", "ro-disk.txt"} << QStringList() << "" << true
            << QStringList{".hidden", "ro-disk"} << ".hidden";
        QTest::newRow("only the final .txt goes; folders and other extensions never list")
            << QStringList{"a.txt.b.txt", "B.TXT", "notes.md"} << QStringList{"x.txt"} << "" << true
            << QStringList{"a.txt.b"} << "a.txt.b";
        QTest::newRow("filter, letter case ignored")
            << QStringList{"abc.txt", "ABd.txt", "xab.txt"} << QStringList() << "ab" << true
            << QStringList{"abc", "ABd"} << "abc";
        QTest::newRow("no catalog")
            << QStringList{"readme"} << QStringList() << "" << true << QStringList() << "";
    }

    void fill() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QFETCH(QString, filter);
        QFETCH(bool, ascending);
        QFETCH(QStringList, listed);
        QFETCH(QString, focused);

        Fixture f;
        for (const QString& file : files)
            Touch(f.Folder() + file.toStdString(), file.startsWith("ro") ? 0444 : 0644);
        for (const QString& folder : folders)
            QVERIFY(QDir().mkdir(QString::fromStdString(f.Folder()) + folder));
        TApp_Vaultry& w = f.window;
        w.Action_Sort->setChecked(ascending);
        // Commands in the opposite state, so that the fill visibly sets them.
        for (QAction* a : {w.Action_Find, w.Action_Delete, w.Action_Rename, w.Action_Update})
            a->setEnabled(listed.isEmpty());

        FillCatalogList(f.Folder(), filter.toStdString() + "*.txt", w.ListBox1,
                        w.CatalogListCommands());

        QCOMPARE(Texts(w.ListBox1), listed);
        QCOMPARE(SelectedTexts(w.ListBox1),
                 focused.isEmpty() ? QStringList() : QStringList{focused});
        QCOMPARE(CurrentText(w.ListBox1), focused);
        QCOMPARE(QString::fromStdString(SelectedItemText(w.ListBox1)), focused);
        for (QAction* a : {w.Action_Find, w.Action_Delete, w.Action_Rename, w.Action_Update})
            QCOMPARE(a->isEnabled(), !listed.isEmpty());
        for (QAction* a : {w.Action_Sort, w.Action_SelectAll, w.Action_Filter, w.Action_Properties})
            QVERIFY(a->isEnabled());
        QVERIFY(w.ListBox1->updatesEnabled());
    }

    // Toggling the order keeps only the focused catalog selected, and selects it
    // when nothing was; the list is not re-read from the folder.
    void sortToggleKeepsTheFocusedCatalog() {
        Fixture f;
        Fill(f, {"Beta", "alpha", "Gamma"});
        QListWidget* list = f.window.ListBox1;
        for (int row = 0; row < 3; ++row)
            SelectListItem(list, row);
        QCOMPARE(SelectedTexts(list).size(), 3);
        QVERIFY(QFile::remove(f.CatalogFile("Beta")));

        f.window.Action_Sort->trigger(); // Ctrl+R's command
        QVERIFY(!f.window.Action_Sort->isChecked());
        QCOMPARE(Texts(list), (QStringList{"Gamma", "Beta", "alpha"}));
        QCOMPARE(SelectedTexts(list), QStringList{"Gamma"});
        QCOMPARE(CurrentText(list), QString("Gamma"));

        list->clearSelection();
        f.window.Action_Sort->trigger();
        QVERIFY(f.window.Action_Sort->isChecked());
        QCOMPARE(Texts(list), (QStringList{"alpha", "Beta", "Gamma"}));
        QCOMPARE(SelectedTexts(list), QStringList{"Gamma"});
        QCOMPARE(CurrentText(list), QString("Gamma"));
    }

    // Select All selects all five and focuses the last without touching Rename;
    // the user's clicks then decide Rename: two selected disable it, one enables it.
    void selectAllAndRenameEnabling() {
        Fixture f;
        Fill(f, {"c1", "c2", "c3", "c4", "c5"});
        TApp_Vaultry& w = f.window;
        QListWidget* list = w.ListBox1;
        QVERIFY(w.Action_Rename->isEnabled());

        w.Action_SelectAll->trigger();
        QCOMPARE(SelectedTexts(list).size(), 5);
        QCOMPARE(CurrentText(list), QString("c5"));
        QVERIFY(w.Action_Rename->isEnabled());

        const auto click = [list](int row, Qt::KeyboardModifiers modifiers) {
            const QRect rect = list->visualItemRect(list->item(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
        };
        click(0, Qt::NoModifier);
        QCOMPARE(SelectedTexts(list), QStringList{"c1"});
        QVERIFY(w.Action_Rename->isEnabled());
        click(2, Qt::ControlModifier);
        QCOMPARE(SelectedTexts(list), (QStringList{"c1", "c3"}));
        QVERIFY(!w.Action_Rename->isEnabled());
        // Program changes raise no click: Rename keeps its state.
        SelectListItem(list, 3);
        DeselectListItem(list, 3);
        QVERIFY(!w.Action_Rename->isEnabled());
        click(2, Qt::ControlModifier);
        QVERIFY(w.Action_Rename->isEnabled());
        // The keyboard counts as the user too.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
        QVERIFY(SelectedTexts(list).size() >= 2);
        QVERIFY(!w.Action_Rename->isEnabled());
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(SelectedTexts(list).size(), 1);
        QVERIFY(w.Action_Rename->isEnabled());
        // A refill enables it again, whatever is selected.
        w.Action_SelectAll->trigger();
        FillCatalogList(f.Folder(), "*.txt", list, w.CatalogListCommands());
        QVERIFY(w.Action_Rename->isEnabled());
    }

    // SelectedItemText reads the focused item's name bytes, also when they are
    // not UTF-8, and is empty when there is nothing to read.
    void selectedItemText() {
        QListWidget empty;
        QCOMPARE(SelectedItemText(&empty), std::string());
        QCOMPARE(SelectedItemText(nullptr), std::string());

        QListWidget single;
        single.setSelectionMode(QAbstractItemView::SingleSelection);
        single.addItems({"sda1 Data", "sdb1 Backup"});
        single.setCurrentRow(1, QItemSelectionModel::NoUpdate);
        QCOMPARE(SelectedItemText(&single), std::string());
        single.item(0)->setSelected(true);
        QCOMPARE(SelectedItemText(&single), std::string("sda1 Data"));

        Fixture f;
        const std::string latin1 = "caf\xE9";
        Touch(f.Folder() + latin1 + ".txt");
        FillCatalogList(f.Folder(), "*.txt", f.window.ListBox1, f.window.CatalogListCommands());
        QCOMPARE(CurrentText(f.window.ListBox1), QString("caf") + QChar(0xFFFD));
        QCOMPARE(SelectedItemText(f.window.ListBox1), latin1);
        f.window.Action_Sort->trigger();
        QCOMPARE(SelectedItemText(f.window.ListBox1), latin1);
        // QDir can't name this file to remove it.
        ::unlink((f.Folder() + latin1 + ".txt").c_str());
    }
};

QTEST_MAIN(CatalogListTest)
#include "CatalogListTest.moc"
