// The catalog list: filling from the folder, the sort order, what stays selected
// and focused, Select All, the Rename enabling by user clicks, the focused name's
// bytes.
#include "gui/catalogs/CatalogListWidget.h"
#include "core/io/FileIo.h"
#include "core/settings/ProgramFolders.h"
#include "gui/app/MainWindow.h"

#include "MainWindowFixture.h"

#include <QAction>
#include <QTest>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vaultry;
using vaultry::test::MainWindowFixture;

namespace {

void touch(const std::string& path, mode_t mode = 0644) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.c_str());
    ::close(fd);
    ::chmod(path.c_str(), mode);
}

QStringList texts(const QListWidget* list) {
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

QString currentText(const QListWidget* list) {
    return list->currentItem() ? list->currentItem()->text() : QString();
}

} // namespace

class CatalogListWidgetTest : public QObject {
    Q_OBJECT

private:
    // A window in a program folder of its own; folder() is its catalog folder,
    // which the list reads also before the window is first shown.
    struct Fixture : MainWindowFixture {
        Fixture() {
            newWindow();
            initProgramFolders(programFile());
        }
        std::string folder() const { return path("Catalogs/").toStdString(); }
    };

    // The order of the list and the tick of the Sort command, which the window
    // keeps alike.
    static void setAscending(MainWindow& w, bool ascending) {
        w.commands().sort->setChecked(ascending);
        w.catalogList()->setAscending(ascending);
    }

    // Shows the window (so that clicks land on items) with the given catalogs in
    // its list.
    static void fill(Fixture& f, const QStringList& names, bool ascending = true) {
        for (const QString& name : names)
            touch(f.folder() + name.toStdString() + ".txt");
        setAscending(f.window(), ascending);
        f.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
        f.window().catalogList()->refill();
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
            touch(f.folder() + file.toStdString(), file.startsWith("ro") ? 0444 : 0644);
        for (const QString& folder : folders)
            QVERIFY(QDir().mkdir(QString::fromStdString(f.folder()) + folder));
        MainWindow& w = f.window();
        const MainWindow::Commands& c = w.commands();
        CatalogListWidget* list = w.catalogList();
        setAscending(w, ascending);
        // Commands in the opposite state, so that the fill visibly sets them.
        for (QAction* a : {c.findPanel, c.remove, c.rename, c.update, c.restore})
            a->setEnabled(listed.isEmpty());

        list->setFilter(filter.toStdString());
        list->refill();

        QCOMPARE(texts(list), listed);
        QCOMPARE(selectedTexts(list), focused.isEmpty() ? QStringList() : QStringList{focused});
        QCOMPARE(currentText(list), focused);
        QCOMPARE(QString::fromStdString(list->focusedCatalog()), focused);
        for (QAction* a : {c.findPanel, c.remove, c.rename, c.update, c.restore})
            QCOMPARE(a->isEnabled(), !listed.isEmpty());
        for (QAction* a : {c.sort, c.selectAll, c.filter, c.properties})
            QVERIFY(a->isEnabled());
        QVERIFY(list->updatesEnabled());
    }

    // Toggling the order keeps only the focused catalog selected, and selects it
    // when nothing was; the list is not re-read from the folder.
    void sortToggleKeepsTheFocusedCatalog() {
        Fixture f;
        fill(f, {"Beta", "alpha", "Gamma"});
        CatalogListWidget* list = f.window().catalogList();
        QAction* sort = f.window().commands().sort;
        for (int row = 0; row < 3; ++row)
            list->selectRow(row);
        QCOMPARE(selectedTexts(list).size(), 3);
        QVERIFY(QFile::remove(f.catalogFile("Beta")));

        sort->trigger(); // Ctrl+R's command
        QVERIFY(!sort->isChecked());
        QCOMPARE(texts(list), (QStringList{"Gamma", "Beta", "alpha"}));
        QCOMPARE(selectedTexts(list), QStringList{"Gamma"});
        QCOMPARE(currentText(list), QString("Gamma"));

        list->clearSelection();
        sort->trigger();
        QVERIFY(sort->isChecked());
        QCOMPARE(texts(list), (QStringList{"alpha", "Beta", "Gamma"}));
        QCOMPARE(selectedTexts(list), QStringList{"Gamma"});
        QCOMPARE(currentText(list), QString("Gamma"));
    }

    // Select All selects all five and focuses the last without touching Rename;
    // the user's clicks then decide Rename: two selected disable it, one enables it.
    void selectAllAndRenameEnabling() {
        Fixture f;
        fill(f, {"c1", "c2", "c3", "c4", "c5"});
        MainWindow& w = f.window();
        CatalogListWidget* list = w.catalogList();
        QAction* rename = w.commands().rename;
        QVERIFY(rename->isEnabled());

        w.commands().selectAll->trigger();
        QCOMPARE(selectedTexts(list).size(), 5);
        QCOMPARE(currentText(list), QString("c5"));
        QVERIFY(rename->isEnabled());

        const auto click = [list](int row, Qt::KeyboardModifiers modifiers) {
            const QRect rect = list->visualItemRect(list->item(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
        };
        click(0, Qt::NoModifier);
        QCOMPARE(selectedTexts(list), QStringList{"c1"});
        QVERIFY(rename->isEnabled());
        click(2, Qt::ControlModifier);
        QCOMPARE(selectedTexts(list), (QStringList{"c1", "c3"}));
        QVERIFY(!rename->isEnabled());
        // Program changes raise no click: Rename keeps its state.
        list->selectRow(3);
        list->deselectRow(3);
        QVERIFY(!rename->isEnabled());
        click(2, Qt::ControlModifier);
        QVERIFY(rename->isEnabled());
        // The keyboard counts as the user too.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
        QVERIFY(selectedTexts(list).size() >= 2);
        QVERIFY(!rename->isEnabled());
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(selectedTexts(list).size(), 1);
        QVERIFY(rename->isEnabled());
        // A refill enables it again, whatever is selected.
        w.commands().selectAll->trigger();
        list->refill();
        QVERIFY(rename->isEnabled());
    }

    // The focused item's name bytes, also when they are not UTF-8; empty when
    // there is nothing to read.
    void focusedBytes() {
        ByteListWidget empty;
        QCOMPARE(empty.focusedBytes(), std::string());

        ByteListWidget single;
        single.setSelectionMode(QAbstractItemView::SingleSelection);
        single.addItems({"sda1 Data", "sdb1 Backup"});
        single.setCurrentRow(1, QItemSelectionModel::NoUpdate);
        QCOMPARE(single.focusedBytes(), std::string());
        single.item(0)->setSelected(true);
        QCOMPARE(single.focusedBytes(), std::string("sda1 Data"));

        Fixture f;
        CatalogListWidget* list = f.window().catalogList();
        const std::string latin1 = "caf\xE9";
        touch(f.folder() + latin1 + ".txt");
        list->refill();
        QCOMPARE(currentText(list), QString("caf") + QChar(0xFFFD));
        QCOMPARE(list->focusedCatalog(), latin1);
        f.window().commands().sort->trigger();
        QCOMPARE(list->focusedCatalog(), latin1);
        // QDir can't name this file to remove it.
        ::unlink((f.folder() + latin1 + ".txt").c_str());
    }

    // What saves that died left (files written before the program started, in the
    // forms Vaultry's saves give their temporary files) goes at the first show,
    // beside Settings.ini and in the catalog folder, and at every fill of the list;
    // a file written while the program runs stays, as a running save's may.
    void deadSavesGoAtStartAndAtEveryFill() {
        MainWindowFixture f;
        const std::string program = f.programDir().toStdString() + "/";
        const std::string catalogs = program + "Catalogs/";
        const auto leftBehind = [](const std::string& path) {
            touch(path);
            timespec hourAgo[2]{};
            clock_gettime(CLOCK_REALTIME, &hourAgo[0]);
            hourAgo[0].tv_sec -= 3600;
            hourAgo[1] = hourAgo[0];
            QVERIFY(::utimensat(AT_FDCWD, path.c_str(), hourAgo, 0) == 0);
        };
        const auto exists = [](const std::string& path) {
            return ::access(path.c_str(), F_OK) == 0;
        };
        touch(catalogs + "Disk.txt");
        leftBehind(catalogs + ".vaultry-Ab12Cd");
        leftBehind(catalogs + ".Disk.txt.Ab12Cd");
        leftBehind(program + ".vaultry-Ef34Gh");
        leftBehind(program + ".Settings.ini.4711-2.tmp");
        leftBehind(program + ".vaultry-notes");

        MainWindow& w = f.newWindow(MainWindowFixture::kWithDialogs | MainWindowFixture::kShown);
        QCOMPARE(texts(w.catalogList()), QStringList{"Disk"});
        for (const char* gone : {".vaultry-Ab12Cd", ".Disk.txt.Ab12Cd"})
            QVERIFY2(!exists(catalogs + gone), gone);
        for (const char* gone : {".vaultry-Ef34Gh", ".Settings.ini.4711-2.tmp"})
            QVERIFY2(!exists(program + gone), gone);
        QVERIFY(exists(catalogs + "Disk.txt"));
        QVERIFY(exists(program + ".vaultry-notes")); // no save's name

        // A dead save's file goes however new it is; a running save's stays.
        touch(catalogs + ".vaultry-Ij56Kl");
        AtomicFile running;
        QVERIFY(running.open(catalogs + "Disk.txt", 0644));
        w.catalogList()->refill();
        QVERIFY(!exists(catalogs + ".vaultry-Ij56Kl"));
        QVERIFY(exists(running.temporaryPath()));
        QVERIFY(running.write("Disk\r\n") && running.commit());
        ::unlink((program + ".vaultry-notes").c_str());
    }
};

QTEST_MAIN(CatalogListWidgetTest)
#include "CatalogListWidgetTest.moc"
