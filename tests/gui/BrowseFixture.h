// Shared by the viewer, search and result-jump tests: a main window that runs in
// a folder of its own, with catalogs from tests/data/browse or written on the
// spot, and the user's actions on it (double-clicks, keys, Esc during a long
// operation, the error box).
#pragma once

#include "core/catalog/CatalogTree.h"
#include "gui/app/MainWindow.h"
#include "gui/browse/CatalogTreeModel.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/browse/FindPanel.h"
#include "gui/browse/ResultJump.h"
#include "gui/browse/ResultListModel.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/DisplayText.h"
#include "gui/common/StatusBar.h"

#include "MainWindowFixture.h"

#include <QAction>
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

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace browsetest {

using namespace vaultry;

inline QString dataFile(const QString& name) {
    return QStringLiteral(VAULTRY_TEST_DATA "/browse/") + name;
}

// The window, shown and active, in a program folder of its own.
class BrowseWindow : public vaultry::test::MainWindowFixture {
public:
    // Copies the fixture catalogs into the catalog folder before the window
    // starts, so that its first show lists them.
    explicit BrowseWindow(const QStringList& fixtures = {"Alpha", "Beta"}) {
        for (const QString& name : fixtures)
            QFile::copy(dataFile(name + ".txt"), catalogFile(name));
        w = &newWindow(kActive);
    }

    QString folder() const { return path("Catalogs/"); }

    // Writes a catalog file (the bytes as given) and refills the list.
    void write(const QString& name, const QByteArray& bytes) {
        writeFile("Catalogs/" + name + ".txt", bytes);
        w->catalogList()->refill();
    }

    int row(const QString& catalog) const {
        const CatalogListWidget* list = w->catalogList();
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text() == catalog)
                return i;
        }
        return -1;
    }

    // Makes the catalog the only selected one and the focused one.
    void focus(const QString& catalog) {
        w->catalogList()->clearSelection();
        w->catalogList()->selectRow(row(catalog));
    }

    // A double-click on a row of a list (the catalog list or the result list),
    // as the mouse makes it: the press selects, the double-click acts.
    static void doubleClick(QAbstractItemView* view, int row) {
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }

    // Opens a catalog as the user does: focus it, double-click it; returns once
    // the load has ended.
    void open(const QString& catalog) {
        focus(catalog);
        doubleClick(w->catalogList(), row(catalog));
        vaultry::test::waitUntilIdle();
    }

    // Opens a catalog as open does, but returns while its load is held by the
    // gate (at the gate's node), the window serving events meanwhile.
    void openHeldAt(const QString& catalog, vaultry::test::WorkGate& gate) {
        w->viewer()->setLoadHook(
            [&gate](int64_t node, const StepControl& control) { gate.at(node, control); });
        focus(catalog);
        doubleClick(w->catalogList(), row(catalog));
        QTRY_VERIFY(gate.reached());
    }

    // Runs the find panel's search for the terms over the selected catalogs.
    void search(const QString& term1, const QString& term2 = {}) {
        w->findPanel()->firstTermEdit()->setText(term1);
        w->findPanel()->secondTermEdit()->setText(term2);
        runGuarded([this] { w->findPanel()->searchSelectedCatalogs(); });
        vaultry::test::waitUntilIdle();
    }

    QStringList results() const {
        const ResultListView* list = w->findPanel()->resultList();
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines << displayText(list->line(i));
        return lines;
    }

    // The selected node's path as the tree shows it, or an empty text.
    std::string selectedNodeText() const {
        CatalogViewer* viewer = w->viewer();
        const QModelIndexList selected = viewer->view()->selectionModel()->selectedIndexes();
        if (selected.isEmpty())
            return {};
        const NodeId node = viewer->model()->nodeOf(selected.first());
        return node == kNoNode ? std::string() : std::string(viewer->tree().text(node));
    }

    MainWindow* w = nullptr; // non-owning; the fixture owns the window
};

using vaultry::test::WorkGate;

// Presses Esc as the user does; the key stays down until releaseEscape.
inline void pressEscape(QWidget* window) {
    QTest::keyPress(window, Qt::Key_Escape);
}
inline void releaseEscape(QWidget* window) {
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
