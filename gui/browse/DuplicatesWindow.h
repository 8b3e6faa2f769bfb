// Tools > Find duplicates: the files of the selected catalogs that have the same
// name and size in different places. The window lists the groups, the largest
// wasted space first, each with its copies below it ("USBSTICK: /Videos/a.mp4");
// a double-click or Enter on a copy jumps to its node. It stays open beside the
// main window, without taking the keyboard from it, until closed or the next
// search replaces its content.
#pragma once

#include "core/catalog/Duplicates.h"

#include <QAbstractItemModel>
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTreeView;

namespace vaultry {

// The groups as top-level rows and their copies as rows below them; a copy's
// path is read from its catalog file when the row is shown.
class DuplicatesModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit DuplicatesModel(QObject* parent = nullptr);

    // Takes a search's result (without trees) and the catalogs' names as shown.
    void setResult(DuplicateSearch result, std::vector<std::string> catalogNames);
    [[nodiscard]] const DuplicateSearch& result() const { return m_result; }

    [[nodiscard]] QModelIndex index(int row, int column,
                                    const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index,
                                int role = Qt::DisplayRole) const override;

    // The copy a row stands for; nullptr for a group row or an invalid index.
    [[nodiscard]] const DuplicateMember* memberOf(const QModelIndex& index) const;
    // The path of a copy below its scanned folder ("/Videos/a.mp4"), read from its
    // catalog file; empty when the file changed since the search.
    [[nodiscard]] std::string memberPathOf(const DuplicateMember& member) const;
    [[nodiscard]] const std::string& catalogName(uint32_t catalog) const {
        return m_names[catalog];
    }

private:
    DuplicateSearch m_result;
    std::vector<std::string> m_names;
};

class DuplicatesWindow : public QDialog {
    Q_OBJECT

public:
    // Called with the catalog's name, the copy's line and the catalog file's
    // stamp at the search when a copy is activated.
    using JumpFn =
        std::function<void(const std::string& catalog, uint32_t line, const FileStamp& searched)>;

    // The main window is the parent.
    DuplicatesWindow(QWidget* parent, JumpFn jump);

    // Shows what a search of the named catalogs (findDuplicates over their files
    // in the catalog folder) found, without activating the window.
    void showResult(DuplicateSearch found, const std::vector<std::string>& catalogNames);

    // "3 groups of duplicates, 27.4 MiB wasted in 2 catalogs." and, for catalogs
    // without sizes, which.
    [[nodiscard]] QString summary() const;
    [[nodiscard]] QTreeView* groupView() const { return m_view; }
    [[nodiscard]] DuplicatesModel* model() const { return m_model; }
    [[nodiscard]] QPushButton* closeButton() const { return m_closeButton; }

    // Jumps to the copy of the current row, if it is one.
    void jumpToCurrent();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    JumpFn m_jump;
    QLabel* m_summary = nullptr; // owned (Qt parent)
    QTreeView* m_view = nullptr;
    DuplicatesModel* m_model = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace vaultry
