// The result list of the find panel: the result lines of the last search, in the order
// found, as a list view over a model that keeps the lines' bytes.
//
// A search can find hundreds of thousands of lines. The model keeps them in one
// byte arena with an end offset per line and decodes a line for display only when
// the view asks for it, so a line costs its bytes and sixteen more, and adding a
// batch of lines is one row insertion. The bytes are what copying and the result
// jump use; a line that is not valid UTF-8 shows replacement characters.
//
// Each line also keeps its catalog and where its catalog line starts in the
// catalog file, so that the path of its node can be told when the line is
// selected or hovered, read from the file on demand (nodePath), with it the
// entry's size and date from the catalog's attributes (attributesOf), and the
// jump finds the node itself (origin).
//
// After the entries, a search lists the catalogs whose note matches, one line
// each ("Note of USBSTICK: Shelf 2, box 3"): shown in italics with a note icon,
// and known as note lines by the model, never by their text, so that no jump
// takes one for an entry.
#pragma once

#include "core/catalog/CatalogFormat.h"
#include "core/catalog/EntryAttributes.h"
#include "core/catalog/HugeArray.h"

#include <QAbstractListModel>
#include <QListView>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaultry {

class FoundBatch;

class ResultListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ResultListModel(QObject* parent = nullptr);

    // Shown lines: Qt::DisplayRole gives the text (DisplayText of the bytes),
    // kNameBytesRole the bytes as a QByteArray, Qt::ToolTipRole the path of the
    // line's node (nodePath; none when it can't be told). A note line gives its
    // whole note as the tooltip, an italic font and a note icon.
    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The one column's header, "Search results" (a screen reader would hear
    // Qt's column number otherwise).
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index,
                                int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A line's offset when it is not known: its node's path can't be told.
    static constexpr uint64_t kNoOffset = UINT64_MAX;

    // The lines added from now on come from the catalog of that name (as the
    // catalog list shows it), whose file at path the stamp describes; their
    // offsets are offsets in that file.
    void beginCatalogFile(std::string catalog, std::string path, const FileStamp& stamp);
    // Appends the result line of a matching catalog line (appendResultLine), and
    // the offset at which the catalog line starts in its file: held back until
    // ShowAdded, so that a batch of lines costs one row insertion.
    void addLine(std::string_view catalogName, std::string_view catalogLine,
                 uint64_t offset = kNoOffset);
    // Appends the lines of a batch found in the catalog file last begun, laid out
    // as result lines without line ends (FoundLayout's resultNames, an empty
    // lineEnd): their bytes in one piece. Held back until showAdded.
    void addLines(const FoundBatch& lines);
    // Appends the line of a catalog whose note matches: "Note of <catalog>: " and
    // the note's matching line; note is the whole note, for the tooltip. Held
    // back until showAdded, as entries are.
    void addNoteLine(std::string_view catalogName, std::string_view noteLine,
                     std::string_view note);
    // True when the shown line at row is a note line.
    [[nodiscard]] bool isNoteLine(int row) const;
    // The catalog of a note line; empty for any other row.
    [[nodiscard]] std::string noteCatalog(int row) const;

    // Shows the lines added since the last call, in one insertion.
    void showAdded();
    // Removes every line, shown or held back.
    void clear();

    // Number of shown lines.
    [[nodiscard]] int count() const { return m_shown; }
    // The bytes of a shown line (0 <= row < count()); valid until the next change.
    [[nodiscard]] std::string_view line(int row) const;
    // The path of the node of a shown line, "../folder/name", read from its
    // catalog file (nodePathAt); nothing when the line has no offset, or the file
    // is gone or no longer the file that was searched.
    [[nodiscard]] std::optional<std::string> nodePath(int row) const;
    // The attributes of the entry of a shown line, read from its catalog's
    // attributes file; nothing when the catalog has none that belong to it, or
    // it is no longer the file that was searched.
    [[nodiscard]] std::optional<EntryAttributes> attributesOf(int row) const;

    // Where a shown entry line came from, as the search found it.
    struct Origin {
        std::string_view catalog; // the catalog's name as listed then
        std::string_view path;    // its catalog file
        FileStamp stamp;          // what that file was
        uint64_t offset;          // where the catalog line starts in it; kNoOffset: unknown
        std::string_view entry;   // the line without "catalog: " (TABs removed)
    };
    // The origin of the entry line at row; nothing for a note line, a row out of
    // range or a line added before any catalog file. The views stay valid until
    // the next change.
    [[nodiscard]] std::optional<Origin> origin(int row) const;

private:
    // The catalog file of the lines from firstLine on (up to the next source).
    struct Source {
        size_t firstLine;
        std::string catalog;
        std::string path;
        FileStamp stamp;
    };
    // The source of line i; nullptr when the line came before every source.
    [[nodiscard]] const Source* sourceOf(size_t i) const;

    // Lines in the order added; line i is m_bytes[start(i) .. m_ends[i]), where
    // start(i) is m_ends[i - 1], or 0 for the first line.
    HugeArray<char> m_bytes;
    HugeArray<uint64_t> m_ends;
    HugeArray<uint64_t> m_offsets; // where line i starts in its catalog file
    std::vector<Source> m_sources; // in the order of their first lines
    // The note lines, in the order of their lines.
    struct NoteLine {
        size_t line;
        std::string catalog;
        std::string note;
    };
    std::vector<NoteLine> m_notes;
    [[nodiscard]] const NoteLine* noteAt(int row) const;
    int m_shown = 0;    // lines the view knows of; the rest are held back
    std::string m_line; // scratch for the line being added
};

// The view of the result list: single selection, uniform rows, read-only.
class ResultListView : public QListView {
    Q_OBJECT

public:
    // Rows laid out per event pass.
    static constexpr int kLayoutBatch = 20000;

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
