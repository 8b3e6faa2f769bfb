/*
 * Shows the result of a duplicate search as a two-level tree, groups with their copies beneath, in
 * a modeless dialog. A search result enters through showResult, which words the summary and then
 * hands the result to the model; the model answers the view from that result alone, without a node
 * object per row. A copy's path is not kept but looked up from its catalog, stamp and offset when
 * the row's text is asked for. Activating a copy passes its catalog name, line and stamp to the
 * callback given at construction.
 */
#include "gui/browse/DuplicatesWindow.h"

#include "core/catalog/CatalogFolder.h"
#include "core/search/ResultPath.h"
#include "gui/common/AttributeText.h"
#include "gui/common/DialogFrame.h"
#include "gui/common/DialogPlacement.h"
#include "gui/common/DisplayText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace vaultry {

namespace {

// A group row's internal id is 0; a copy's is its group's number plus one.
constexpr quintptr kGroupRow = 0;

} // namespace

DuplicatesModel::DuplicatesModel(QObject* parent) : QAbstractItemModel(parent) {}

// The result and the names are replaced together inside one reset, because members refer to
// catalogs by position in the names. Pointers from memberOf and indexes made earlier don't outlive
// this call.
void DuplicatesModel::setResult(DuplicateSearch result, std::vector<std::string> catalogNames) {
    beginResetModel();
    m_result = std::move(result);
    m_names = std::move(catalogNames);
    endResetModel();
}

QModelIndex DuplicatesModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid()) {
        if (size_t(row) >= m_result.groups.size())
            return {};
        return createIndex(row, 0, kGroupRow);
    }
    // Only group rows have children, so a copy as parent yields no index; the tree ends at two
    // levels.
    if (parent.internalId() != kGroupRow || size_t(parent.row()) >= m_result.groups.size())
        return {};
    const DuplicateGroup& group = m_result.groups[size_t(parent.row())];
    if (uint32_t(row) >= group.memberCount)
        return {};
    // The id carries the group, the row the place within it: copy 2 of group 4 gets row 2 and id
    // 5. The plus one keeps the copies of group 0 apart from group rows.
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex DuplicatesModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kGroupRow)
        return {};
    // Undoes the plus one of index(): id 5 leads back to the group at row 4, whose own id is 0.
    return createIndex(int(child.internalId() - 1), 0, kGroupRow);
}

int DuplicatesModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(m_result.groups.size());
    if (parent.internalId() != kGroupRow || parent.column() != 0 ||
        size_t(parent.row()) >= m_result.groups.size())
        return 0;
    return int(m_result.groups[size_t(parent.row())].memberCount);
}

int DuplicatesModel::columnCount(const QModelIndex&) const {
    return 1;
}

// Gives the copy behind an index, or null for an invalid index, another model's index, a group row
// or a position outside the result. The pointer leads into the model's own result.
const DuplicateMember* DuplicatesModel::memberOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.internalId() == kGroupRow)
        return nullptr;
    const size_t group = size_t(index.internalId() - 1);
    if (group >= m_result.groups.size())
        return nullptr;
    const DuplicateGroup& g = m_result.groups[group];
    if (uint32_t(index.row()) >= g.memberCount)
        return nullptr;
    // All groups share one flat member array, each owning a run of it: with firstMember 10, row 2
    // is members[12].
    return &m_result.members[g.firstMember + uint32_t(index.row())];
}

std::string DuplicatesModel::memberPathOf(const DuplicateMember& member) const {
    const std::optional<std::string> path = nodePathAt(
        m_result.catalogs[member.catalog], m_result.stamps[member.catalog], member.offset);
    // "../Videos/a.mp4" as the status bar has it; the list names the folders
    // below the scanned one, as the change report does.
    if (!path || path->size() < 2)
        return {};
    // Drops only the two dots, so the slash stays in front: "../Videos/a.mp4" becomes
    // "/Videos/a.mp4".
    return path->substr(2);
}

QVariant DuplicatesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() != 0)
        return {};
    if (index.internalId() == kGroupRow) {
        if (size_t(index.row()) >= m_result.groups.size())
            return {};
        const DuplicateGroup& group = m_result.groups[size_t(index.row())];
        if (role == Qt::DisplayRole)
            return QStringLiteral("%1 \u2014 %2 copies of %3, %4 wasted")
                .arg(shownName(group.name))
                .arg(group.memberCount)
                .arg(readableSize(group.size), readableSize(group.wasted()));
        if (role == Qt::ToolTipRole)
            return exactSize(group.size) + QStringLiteral(" each");
        return {};
    }
    const DuplicateMember* member = memberOf(index);
    // Both roles give a copy the same text, so the tooltip can show what the view elides in a
    // narrow window.
    if (member == nullptr || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const std::string path = memberPathOf(*member);
    const QString catalog = displayText(m_names[member->catalog]);
    if (path.empty())
        return catalog + QStringLiteral(": (the catalog was changed since the search)");
    return catalog + QStringLiteral(": ") + displayText(shownNodePath(path));
}

DuplicatesWindow::DuplicatesWindow(QWidget* parent, JumpFn jump)
    : QDialog(parent, kDialogFlags), m_jump(std::move(jump)) {
    setObjectName(QStringLiteral("duplicatesWindow"));
    setWindowTitle(QStringLiteral("Duplicates"));
    setModal(false);
    // Beside the main window: the keyboard stays where the user left it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setSizeGripEnabled(true);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("duplicatesSummary"));
    // The summary can contain catalog names, and plain text keeps Qt from reading markup into
    // them.
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_model = new DuplicatesModel(this);
    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("duplicateGroups"));
    m_view->setAccessibleName(QStringLiteral("Duplicate files"));
    m_view->setAccessibleDescription(
        QStringLiteral("Groups of files with the same name and size; Enter on a copy shows it"));
    m_view->setModel(m_model);
    m_view->setHeaderHidden(true);
    m_view->setUniformRowHeights(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Eliding in the middle keeps both the catalog name at the start and the file name at the end
    // readable.
    m_view->setTextElideMode(Qt::ElideMiddle);
    m_closeButton = new QPushButton(QStringLiteral("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    // Push buttons in a QDialog are auto-default otherwise, which would let Enter close the
    // window.
    m_closeButton->setAutoDefault(false);
    m_closeButton->setMinimumSize(81, 25);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 10);
    column->setSpacing(12);
    column->addWidget(m_summary);
    column->addWidget(m_view, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_closeButton);
    column->addLayout(buttons);

    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_view, &QTreeView::activated, this, [this](const QModelIndex&) { jumpToCurrent(); });
}

// Takes the result by value and moves it on to the model, so everything the summary needs from it
// must be read before setResult. Calling it again while the window is open replaces the content in
// place.
void DuplicatesWindow::showResult(DuplicateSearch found,
                                  const std::vector<std::string>& catalogNames) {

    uint64_t wasted = 0;
    for (const DuplicateGroup& group : found.groups)
        wasted += group.wasted();
    QString text =
        found.groups.empty()
            ? QStringLiteral("No files have the same name and size in the %1 "
                             "catalogs.")
                  .arg(catalogNames.size())
            : QStringLiteral("%1 groups of duplicates, %2 wasted in %3 catalogs.")
                  .arg(QLocale().toString(qulonglong(found.groups.size())), readableSize(wasted))
                  .arg(catalogNames.size());
    if (!found.withoutAttributes.empty()) {
        QStringList names;
        // These entries are positions in catalogNames, the same numbering that a member's catalog
        // uses.
        for (const uint32_t i : found.withoutAttributes)
            names << displayText(catalogNames[i]);
        text += QStringLiteral("\nNo sizes recorded (an Update records them): ") +
                names.join(QStringLiteral(", "));
    }
    m_summary->setText(text);
    m_model->setResult(std::move(found), catalogNames);
    // The reset leaves the view without a current row, so the first group is made current to give
    // the keyboard a starting point.
    if (m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(0, 0));
    if (!isVisible()) {
        // The size is a minimum, not fixed: a window the user enlarged to 700 by 500 keeps that
        // size when shown again. One already visible is neither resized nor moved, just raised.
        resize(std::max(width(), 560), std::max(height(), 400));
        centerOverParent(this);
        show();
    } else {
        raise();
    }
}

QString DuplicatesWindow::summary() const {
    return m_summary->text();
}

void DuplicatesWindow::jumpToCurrent() {
    const DuplicateMember* member = m_model->memberOf(m_view->currentIndex());
    // A group row has no member, so activating one jumps nowhere; an empty callback also makes
    // this a no-op.
    if (member == nullptr || !m_jump)
        return;
    const DuplicateSearch& result = m_model->result();
    m_jump(m_model->catalogName(member->catalog), member->line, result.stamps[member->catalog]);
}

void DuplicatesWindow::keyPressEvent(QKeyEvent* event) {
    // Enter on a copy jumps (the view reports it as activated, then passes the
    // key on); it never presses a button of the window.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting the key ends its handling here, before QDialog can look for a default button.
        // Other keys, Escape among them, keep their usual dialog behaviour.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vaultry
