/*
 * Holds search results as one growing byte buffer with parallel arrays, one giving where each line
 * ends and one giving its offset in the catalog file, and presents them to a list view. A search
 * first names the catalog file, then adds its lines singly or in batches; note lines go through
 * their own call. Added lines stay invisible until showAdded moves the shown count forward, and
 * the row lookups check against that count. A row's catalog, node path and attributes are worked
 * out on demand by a binary search over the recorded files.
 */
#include "gui/browse/ResultListModel.h"

#include "core/catalog/CatalogAttributes.h"
#include "core/search/FoundBatch.h"
#include "core/search/ResultLine.h"
#include "core/search/ResultPath.h"
#include "gui/common/AttributeText.h"
#include "gui/common/ByteListWidget.h"
#include "gui/common/DisplayText.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QItemSelectionModel>
#include <QStyle>

#include <algorithm>
#include <string>

namespace vaultry {

ResultListModel::ResultListModel(QObject* parent) : QAbstractListModel(parent) {}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent has no children. The count is m_shown, not the lines
    // stored: the view must not learn of rows before showAdded announces them.
    return parent.isValid() ? 0 : m_shown;
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("Search results");
    return {};
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_shown || index.column() != 0)
        return {};
    // This views m_bytes without copying, so it must not be kept past the next added line or
    // clear. The byte role below copies it for that reason.
    const std::string_view text = line(index.row());
    if (role == Qt::DisplayRole)
        return shownName(text);
    if (role == kNameBytesRole)
        return QByteArray(text.data(), qsizetype(text.size()));
    // Note lines are answered entirely in this block, so the node path lookup further down never
    // sees one.
    if (const NoteLine* note = m_notes.empty() ? nullptr : noteAt(index.row())) {
        switch (role) {
        case Qt::ToolTipRole:
            return QStringLiteral("Note of the catalog %1:\n%2")
                .arg(displayText(note->catalog), displayText(note->note));
        case Qt::FontRole: {
            QFont font;
            font.setItalic(true);
            return font;
        }
        case Qt::DecorationRole:
            return QApplication::style()->standardIcon(QStyle::SP_FileDialogInfoView);
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        // Told only when the pointer rests on the line, never during the search.
        const std::optional<std::string> path = nodePath(index.row());
        if (!path)
            return {};
        QString tip = displayText(shownNodePath(*path));
        // The size is told when a modification time is known or the entry is a folder. A file
        // without a time gets the path alone.
        if (const std::optional<EntryAttributes> a = attributesOf(index.row());
            a && (a->modified != kNoTime || a->kind == EntryKind::Folder)) {
            tip += QStringLiteral("\n") + readableSize(a->size) + QStringLiteral(" (") +
                   exactSize(a->size) + QStringLiteral(")");
            if (a->modified != kNoTime)
                tip += QStringLiteral(", modified ") + modifiedText(a->modified);
        }
        return tip;
    }
    return {};
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= m_shown)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ResultListModel::beginCatalogFile(std::string catalog, std::string path,
                                       const FileStamp& stamp) {
    // The number of lines stored so far is the index of this file's first line, so the call must
    // come before its lines are added.
    m_sources.push_back({m_ends.size(), std::move(catalog), std::move(path), stamp});
}

void ResultListModel::addLine(std::string_view catalogName, std::string_view catalogLine,
                              uint64_t offset) {
    m_line.clear();
    appendResultLine(m_line, catalogName, catalogLine);
    m_bytes.append(m_line.data(), m_line.size());
    m_ends.push_back(m_bytes.size());
    // Without a recorded file an offset would point nowhere, so it is stored as kNoOffset. One
    // offset is pushed per line to keep m_offsets in step with m_ends.
    m_offsets.push_back(m_sources.empty() ? kNoOffset : offset);
}

void ResultListModel::addLines(const FoundBatch& lines) {
    // Positions in the batch count from its own start and are shifted by the bytes already held:
    // with 100 bytes held, a line at 20 of size 15 ends at 135. Since line() starts each line at
    // the previous end, the batch's lines must lie back to back.
    const uint64_t base = m_bytes.size();
    m_bytes.append(lines.bytes().data(), lines.bytes().size());
    const bool known = !m_sources.empty();
    for (const FoundBatch::Line& line : lines.lines()) {
        m_ends.push_back(base + line.begin + line.size);
        m_offsets.push_back(known ? line.offset : kNoOffset);
    }
}

void ResultListModel::addNoteLine(std::string_view catalogName, std::string_view noteLine,
                                  std::string_view note) {
    // Taken before the line's end is pushed, m_ends.size() is this note's own row. Notes are only
    // appended, so m_notes stays sorted by row, as noteAt's binary search needs.
    m_notes.push_back({m_ends.size(), std::string(catalogName), std::string(note)});
    const std::string text = "Note of " + std::string(catalogName) + ": " + std::string(noteLine);
    m_bytes.append(text.data(), text.size());
    m_ends.push_back(m_bytes.size());
    m_offsets.push_back(kNoOffset);
}

const ResultListModel::NoteLine* ResultListModel::noteAt(int row) const {
    if (row < 0 || row >= m_shown)
        return nullptr;
    // Finds the first note at or after the row; only an exact match makes the row a note line.
    const auto found =
        std::lower_bound(m_notes.begin(), m_notes.end(), size_t(row),
                         [](const NoteLine& note, size_t line) { return note.line < line; });
    return found != m_notes.end() && found->line == size_t(row) ? &*found : nullptr;
}

bool ResultListModel::isNoteLine(int row) const {
    return noteAt(row) != nullptr;
}

std::string ResultListModel::noteCatalog(int row) const {
    const NoteLine* note = noteAt(row);
    return note ? note->catalog : std::string();
}

void ResultListModel::showAdded() {
    const int total = static_cast<int>(m_ends.size());
    if (total == m_shown)
        return;
    // Rows are announced as an inclusive range: with 10 shown and 14 stored, rows 10 to 13. With
    // nothing new the range would be empty, hence the return above.
    beginInsertRows(QModelIndex(), m_shown, total - 1);
    m_shown = total;
    endInsertRows();
}

void ResultListModel::clear() {
    beginResetModel();
    // The memory stays for the next search.
    m_bytes.clear();
    // These arrays index into one another by row or byte position, so they are emptied together,
    // inside the reset.
    m_ends.clear();
    m_offsets.clear();
    m_sources.clear();
    m_notes.clear();
    m_shown = 0;
    endResetModel();
}

std::string_view ResultListModel::line(int row) const {
    // With ends 12 and 30, row 0 is bytes 0 to 11 and row 1 is bytes 12 to 29. The row is not
    // checked here; callers do that first.
    const size_t i = static_cast<size_t>(row);
    const uint64_t start = i == 0 ? 0 : m_ends[i - 1];
    return {m_bytes.data() + start, size_t(m_ends[i] - start)};
}

const ResultListModel::Source* ResultListModel::sourceOf(size_t i) const {
    // The last source whose first line is at or before i.
    const auto after =
        std::upper_bound(m_sources.begin(), m_sources.end(), i,
                         [](size_t line, const Source& source) { return line < source.firstLine; });
    return after == m_sources.begin() ? nullptr : &*(after - 1);
}

std::optional<std::string> ResultListModel::nodePath(int row) const {
    if (row < 0 || row >= m_shown)
        return std::nullopt;
    const size_t i = static_cast<size_t>(row);
    const Source* source = sourceOf(i);
    if (source == nullptr || m_offsets[i] == kNoOffset)
        return std::nullopt;
    // Read afresh every time: the catalog may have been updated since.
    return nodePathAt(source->path, source->stamp, m_offsets[i]);
}

std::optional<ResultListModel::Origin> ResultListModel::origin(int row) const {
    if (row < 0 || row >= m_shown || isNoteLine(row))
        return std::nullopt;
    const size_t i = static_cast<size_t>(row);
    const Source* source = sourceOf(i);
    if (source == nullptr)
        return std::nullopt;
    // The line is the catalog's name, ": " and the entry (appendResultLine).
    const std::string_view text = line(row);
    // For the catalog "Disk" the entry of "Disk: a.txt" starts at byte 6. The min keeps substr
    // from throwing when the line is shorter than that prefix.
    return Origin{source->catalog, source->path, source->stamp, m_offsets[i],
                  text.substr(std::min(text.size(), source->catalog.size() + 2))};
}

std::optional<EntryAttributes> ResultListModel::attributesOf(int row) const {
    if (row < 0 || row >= m_shown)
        return std::nullopt;
    const size_t i = static_cast<size_t>(row);
    const auto after =
        std::upper_bound(m_sources.begin(), m_sources.end(), i,
                         [](size_t line, const Source& source) { return line < source.firstLine; });
    if (after == m_sources.begin() || m_offsets[i] == kNoOffset)
        return std::nullopt;
    const Source& source = *(after - 1);
    std::vector<EntryAttributes> found;
    if (!attributesAtOffsets(source.path, {m_offsets[i]}, found, &source.stamp))
        return std::nullopt;
    // One offset was asked for, so the first element is this line's.
    return found.front();
}

ResultListView::ResultListView(QWidget* parent)
    : QListView(parent), m_lines(new ResultListModel(this)) {
    // setModel does not take ownership; the model is freed with the view because it was created as
    // its child.
    setModel(m_lines);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is one line of text: the view lays out a quarter of a million
    // rows without asking each for its size.
    setUniformItemSizes(true);
    // The view lays the whole list out again after every insertion, which takes a
    // third of a second at three million lines. In batches, an event pass lays
    // out at most kLayoutBatch rows, so that a list growing during a search costs
    // the window a few milliseconds per pass; while lines keep coming, the rows
    // of the last few batches join the scroll range when the search has ended.
    setLayoutMode(QListView::Batched);
    setBatchSize(kLayoutBatch);
}

int ResultListView::selectedRow() const {
    // Single selection leaves at most one index, so the first is the selected row; -1 stands for
    // none.
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ResultListView::selectRow(int row) {
    setCurrentIndex(m_lines->index(row, 0));
}

} // namespace vaultry
