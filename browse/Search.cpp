// TApp_Vaultry, the find panel: the Find button's enabled state and its role as
// the window's default button, the search of the selected catalogs into the
// result list, Copy search results, and the routing of the browse events (Enter,
// double-clicks, clicks and key releases) to their handlers.
#include "app/Applic.h"

#include "app/Busy.h"
#include "app/Errors.h"
#include "app/Global.h"
#include "browse/CatalogTreeModel.h"
#include "browse/ResultList.h"
#include "browse/SearchCatalog.h"
#include "catalog/CatalogList.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>

#include <string>
#include <vector>

namespace vaultry {

namespace {

[[nodiscard]] bool IsEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

void TApp_Vaultry::Edit1Change() {
    // Blanks count as a term; the second term plays no part.
    Button1->setEnabled(!Edit1->text().isEmpty());
}

void TApp_Vaultry::Edit2Change() {
    Edit1Change();
}

void TApp_Vaultry::Button1Click() {
    ListBox2->Clear();
    SetProgressPosition(0);
    SetStatusText(2, MsgPressEsc);
    const int selected = SelectedCount(ListBox1);
    SetProgressMaximum(selected);

    // The catalogs are chosen once, by their positions: the catalog list does not
    // change while the search polls (commands that would change it wait).
    std::vector<int> positions;
    if (selected == 1) {
        if (ListBox1->currentRow() >= 0)
            positions.push_back(ListBox1->currentRow());
    } else {
        for (int row = 0; row < ListBox1->count(); ++row) {
            if (ListBox1->item(row)->isSelected())
                positions.push_back(row);
        }
    }

    const CatalogSearcher searcher(Edit1->text().toUtf8().toStdString(),
                                   Edit2->text().toUtf8().toStdString());
    HugeArray<char> buffer; // one file at a time, reused for the next
    for (size_t done = 0; done < positions.size(); ++done) {
        // The progress counts the catalogs searched so far.
        SetProgressPosition(int(done));
        SearchCatalog(positions[done], searcher, buffer);
    }
    SetProgressPosition(0);
    ShowProgressNow();
    SetStatusText(2, std::to_string(ListBox2->Count()) + " " + MsgItemsFound);
}

void TApp_Vaultry::SearchCatalog(int position, const CatalogSearcher& searcher,
                                 HugeArray<char>& buffer) {
    const QListWidgetItem* item = ListBox1->item(position);
    if (item == nullptr)
        return;
    const std::string name = ItemBytes(item);
    // Lines are added in batches, one row insertion per poll step: a quarter of a
    // million lines added one by one would take seconds.
    ResultListModel* lines = ListBox2->Lines();
    try {
        searcher.searchFile(
            CatalogPath(name), buffer,
            [lines, &name](std::string_view line) { lines->AddLine(name, line); },
            [lines] {
                // The lines found so far show before the window handles input.
                lines->ShowAdded();
                if (EscapePressed())
                    throw EAbort();
            });
    } catch (...) {
        // Esc, or a file that can't be read: the lines found so far stay, and the
        // search ends before the error (if any) is shown.
        lines->ShowAdded();
        SetProgressPosition(0);
        ShowProgressNow();
        SetStatusText(2, {});
        throw;
    }
    lines->ShowAdded();
}

void TApp_Vaultry::ListBox2Enter() {
    Button1->setDefault(false);
}

void TApp_Vaultry::ListBox2Exit() {
    Button1->setDefault(true);
}

void TApp_Vaultry::Action_Copy_SearchresultsExecute() {
    const int count = ListBox2->Count();
    if (count == 0)
        return;
    std::string text;
    for (int row = 0; row < count; ++row) {
        text += ListBox2->Line(row);
        text += "\r\n";
    }
    // The clipboard takes text: a line that is not valid UTF-8 goes there with
    // replacement characters, as the list shows it.
    QGuiApplication::clipboard()->setText(DisplayText(text));
}

bool TApp_Vaultry::FindButtonTakesEnter() const {
    return Button1->isDefault() && Button1->isEnabled() && Button1->isVisible() &&
           Panel1->isVisible();
}

bool TApp_Vaultry::BrowseEvent(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!IsEnterKey(key->key()))
            return false;
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        const bool plain =
            !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        // The default button takes a plain Enter in every control of the window.
        if (plain && FindButtonTakesEnter()) {
            Button1->click();
            return true;
        }
        if (watched == ListBox1) {
            RunCommand([&] { ListBox1KeyDown(key->key(), modifiers); });
            return true;
        }
        if (watched == ListBox2) {
            RunCommand([&] { ListBox2KeyDown(key->key(), modifiers); });
            return true;
        }
        return false;
    }
    case QEvent::KeyRelease:
        if (watched == TreeView1)
            RunGuarded([this] { TreeView1KeyUp(); });
        return false;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        if (watched == ListBox1->viewport()) {
            RunCommand([this] { ListBox1DblClick(); });
            return true;
        }
        if (watched == ListBox2->viewport()) {
            RunCommand([this] { ListBox2DblClick(); });
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        // The press has selected the node by now.
        if (watched == TreeView1->viewport() &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            RunGuarded([this] { TreeView1Click(); });
        return false;
    case QEvent::FocusIn:
        if (watched == ListBox2)
            ListBox2Enter();
        return false;
    case QEvent::FocusOut:
        if (watched == ListBox2)
            ListBox2Exit();
        return false;
    default:
        return false;
    }
}

void TApp_Vaultry::ConnectBrowse() {
    // Double-clicks anywhere in the lists and clicks in the tree reach BrowseEvent
    // through their viewports; keys and focus through the controls themselves.
    for (QWidget* viewport : {ListBox1->viewport(), ListBox2->viewport(), TreeView1->viewport()})
        viewport->installEventFilter(this);
    Button1->setDefault(true);
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
    connect(Button1, &QPushButton::clicked, this,
            [this] { RunCommand([this] { Button1Click(); }); });
    connect(Action_Copy, &QAction::triggered, this,
            [this] { RunGuarded([this] { Action1Execute(); }); });
    connect(Action_Copy_Searchresults, &QAction::triggered, this,
            [this] { RunGuarded([this] { Action_Copy_SearchresultsExecute(); }); });
}

} // namespace vaultry
