// The result list of the find panel: the result lines of the last search, in the order
// found, as a list view over a model that keeps the lines' bytes.
//
// A search can find hundreds of thousands of lines. The model keeps them in one
// byte arena with an end offset per line and decodes a line for display only when
// the view asks for it, so a line costs its bytes and eight more, and adding a
// batch of lines is one row insertion. The bytes are what copying and the result
// jump use; a line that is not valid UTF-8 shows replacement characters.
#pragma once

#include "core/catalog/HugeArray.h"

#include <QAbstractListModel>
#include <QListView>

#include <cstdint>
#include <string>
#include <string_view>

namespace vaultry {

class ResultListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ResultListModel(QObject* parent = nullptr);

    // Shown lines: Qt::DisplayRole gives the text (DisplayText of the bytes),
    // kNameBytesRole the bytes as a QByteArray.
    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index,
                                int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Appends the result line of a matching catalog line (appendResultLine): held
    // back until ShowAdded, so that a batch of lines costs one row insertion.
    void addLine(std::string_view catalogName, std::string_view catalogLine);
    // Shows the lines added since the last call, in one insertion.
    void showAdded();
    // Removes every line, shown or held back.
    void clear();

    // Number of shown lines.
    [[nodiscard]] int count() const { return m_shown; }
    // The bytes of a shown line (0 <= row < count()); valid until the next change.
    [[nodiscard]] std::string_view line(int row) const;

private:
    // Lines in the order added; line i is m_bytes[start(i) .. m_ends[i]), where
    // start(i) is m_ends[i - 1], or 0 for the first line.
    HugeArray<char> m_bytes;
    HugeArray<uint64_t> m_ends;
    int m_shown = 0;    // lines the view knows of; the rest are held back
    std::string m_line; // scratch for the line being added
};

// The view of the result list: single selection, uniform rows, read-only.
class ResultListView : public QListView {
    Q_OBJECT

public:
    explicit ResultListView(QWidget* parent = nullptr);

    [[nodiscard]] ResultListModel* resultModel() const { return m_lines; }
    [[nodiscard]] int count() const { return m_lines->count(); }
    [[nodiscard]] std::string_view line(int row) const { return m_lines->line(row); }
    void clear() { m_lines->clear(); }

    // The row of the selected line, or -1 when none is selected.
    [[nodiscard]] int selectedRow() const;
    // Makes the line at row the selected and current one.
    void selectRow(int row);

private:
    ResultListModel* m_lines; // owned by the view (Qt parent)
};

} // namespace vaultry
