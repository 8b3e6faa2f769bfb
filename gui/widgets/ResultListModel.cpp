/*
 * Stores result lines back to back and reveals them in two stages: addLine only appends bytes and
 * an end offset, and showAdded moves m_shown up to the stored total. The model's answers to the
 * view go by m_shown, so lines held back stay unseen until then.
 */
#include "gui/widgets/ResultListModel.h"

#include "core/search/ResultLine.h"
#include "gui/DisplayText.h"
#include "gui/widgets/ByteListWidget.h"

#include <QItemSelectionModel>

#include <string>

namespace vaultry {

ResultListModel::ResultListModel(QObject* parent) : QAbstractListModel(parent) {}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_shown;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_shown || index.column() != 0)
        return {};
    const std::string_view text = line(index.row());
    if (role == Qt::DisplayRole)
        return displayText(text);
    if (role == kNameBytesRole)
        return QByteArray(text.data(), qsizetype(text.size()));
    return {};
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= m_shown)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ResultListModel::addLine(std::string_view catalogName, std::string_view catalogLine) {
    // appendResultLine adds to the string, so the previous line has to go first.
    m_line.clear();
    appendResultLine(m_line, catalogName, catalogLine);
    m_bytes.append(m_line.data(), m_line.size());
    // Lines of 5 and 3 bytes leave the ends 5 and 8.
    m_ends.push_back(m_bytes.size());
}

void ResultListModel::showAdded() {
    const int total = static_cast<int>(m_ends.size());
    // With nothing new, the last row below would come before the first, which beginInsertRows does
    // not allow.
    if (total == m_shown)
        return;
    // The last row is inclusive: with 4 shown and 7 stored, rows 4 to 6 are inserted.
    beginInsertRows(QModelIndex(), m_shown, total - 1);
    m_shown = total;
    endInsertRows();
}

void ResultListModel::clear() {
    beginResetModel();
    // The memory stays for the next search.
    m_bytes.clear();
    m_ends.clear();
    m_shown = 0;
    endResetModel();
}

std::string_view ResultListModel::line(int row) const {
    const size_t i = static_cast<size_t>(row);
    // With ends 5 and 8, row 1 starts at 5 and is 3 bytes long. The row is not checked here.
    const uint64_t start = i == 0 ? 0 : m_ends[i - 1];
    return {m_bytes.data() + start, size_t(m_ends[i] - start)};
}

ResultListView::ResultListView(QWidget* parent)
    : QListView(parent), m_lines(new ResultListModel(this)) {
    setModel(m_lines);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is one line of text: the view lays out a quarter of a million
    // rows without asking each for its size.
    setUniformItemSizes(true);
}

int ResultListView::selectedRow() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ResultListView::selectRow(int row) {
    // In single selection mode, making a row current also selects it.
    setCurrentIndex(m_lines->index(row, 0));
}

} // namespace vaultry
