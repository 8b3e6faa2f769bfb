// Shared by the viewer, search and result-jump tests: a main window that runs in
// a folder of its own, with catalogs from tests/data/browse or written on the
// spot, and the user's actions on it (double-clicks, keys, Esc during a long
// operation, the error box).
#pragma once

#include "app/Applic.h"
#include "app/Busy.h"
#include "app/Global.h"
#include "browse/CatalogTreeModel.h"
#include "browse/ResultList.h"
#include "catalog/CatalogList.h"

#include "MainWindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <string>

namespace browsetest {

using namespace vaultry;

inline QString DataFile(const QString& name) {
    return QStringLiteral(VAULTRY_TEST_DATA "/browse/") + name;
}

// The window, shown and active, in a program folder of its own.
class BrowseWindow : public vaultry::test::MainWindowFixture {
public:
    // Copies the fixture catalogs into the catalog folder before the window
    // starts, so that its first show lists them.
    explicit BrowseWindow(const QStringList& fixtures = {"Alpha", "Beta"}) {
        for (const QString& name : fixtures)
            QFile::copy(DataFile(name + ".txt"), CatalogFile(name));
        w = &NewWindow(kActive);
    }

    QString Folder() const { return Path("Catalogs/"); }

    // Writes a catalog file (the bytes as given) and refills the list.
    void Write(const QString& name, const QByteArray& bytes) {
        WriteFile("Catalogs/" + name + ".txt", bytes);
        w->RefillCatalogList();
    }

    int Row(const QString& catalog) const {
        for (int row = 0; row < w->ListBox1->count(); ++row) {
            if (w->ListBox1->item(row)->text() == catalog)
                return row;
        }
        return -1;
    }

    // Makes the catalog the only selected one and the focused one.
    void Focus(const QString& catalog) {
        w->ListBox1->clearSelection();
        SelectListItem(w->ListBox1, Row(catalog));
    }

    // A double-click on a row of a list (the catalog list or the result list),
    // as the mouse makes it: the press selects, the double-click acts.
    static void DoubleClick(QAbstractItemView* view, int row) {
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }

    // Opens a catalog as the user does: focus it, double-click it.
    void Open(const QString& catalog) {
        Focus(catalog);
        DoubleClick(w->ListBox1, Row(catalog));
    }

    // Runs the find panel's search for the terms over the selected catalogs.
    void Search(const QString& term1, const QString& term2 = {}) {
        w->Edit1->setText(term1);
        w->Edit2->setText(term2);
        RunGuarded([this] { w->Button1Click(); });
    }

    QStringList Results() const {
        QStringList lines;
        for (int row = 0; row < w->ListBox2->Count(); ++row)
            lines << DisplayText(w->ListBox2->Line(row));
        return lines;
    }

    // The selected node's path as the tree shows it, or an empty text.
    std::string SelectedNodeText() const {
        const QModelIndexList selected = w->TreeView1->selectionModel()->selectedIndexes();
        if (selected.isEmpty())
            return {};
        const NodeId node = w->TreeModel()->NodeOf(selected.first());
        return node == kNoNode ? std::string() : std::string(w->Tree().Text(node));
    }

    TApp_Vaultry* w = nullptr; // non-owning; the fixture owns the window
};

// Runs action at the first event pass of the next long operation: the operation
// is then under way, with the nodes or lines before that poll done. The poll
// counter starts afresh, so the pass comes at the 32nd poll.
inline void AtFirstEventPass(const std::function<void()>& action) {
    QTest::qWait(30); // the time slice since the last pass is over
    detail::pollCalls = 0;
    QTimer::singleShot(0, action);
}

// Presses Esc as the user does; the key stays down until ReleaseEscape.
inline void PressEscape(QWidget* window) {
    QTest::keyPress(window, Qt::Key_Escape);
}
inline void ReleaseEscape(QWidget* window) {
    QTest::keyRelease(window, Qt::Key_Escape);
}

// Closes every error box that shows while the guard lives, and keeps their texts.
class ErrorBoxes {
public:
    ErrorBoxes() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->accept();
            }
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QTimer m_timer;
};

} // namespace browsetest
