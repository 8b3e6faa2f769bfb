#include "gui/browse/FindPanel.h"

#include "core/Errors.h"
#include "core/catalog/CatalogFolder.h"
#include "core/catalog/VolumeFacts.h"
#include "core/search/CatalogFileSearch.h"
#include "core/search/CatalogSearch.h"
#include "core/search/FoundBatch.h"
#include "core/settings/Messages.h"
#include "gui/browse/ResultListModel.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/DisplayText.h"
#include "gui/common/LongWork.h"
#include "gui/common/StatusBar.h"

#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vaultry {

namespace {

// How often the lines found show during a search.
constexpr std::chrono::milliseconds kShowLinesInterval{100};

// What a search's thread finds, kept until the window's thread takes it at a
// tick: the batches of lines as the search hands them on (their memory taken
// over, not copied), and where each file begins. The batches the list has taken
// in come back empty and serve the next lines.
class PendingLines {
public:
    void beginFile(size_t file, const FileStamp& stamp) {
        const std::lock_guard lock(m_mutex);
        m_files.push_back({file, stamp, m_batches.size()});
    }
    // Takes the lines of the batch over, leaving it an empty one.
    void add(FoundBatch& lines) {
        const std::lock_guard lock(m_mutex);
        m_batches.emplace_back();
        if (!m_spare.empty()) {
            m_batches.back().swapLines(m_spare.back());
            m_spare.pop_back();
        }
        m_batches.back().swapLines(lines);
    }

    struct FileStart {
        size_t file;       // the position of its catalog among the searched
        FileStamp stamp;   // the file as the search opened it
        size_t firstBatch; // the batches before it hold the earlier files' lines
    };
    struct Taken {
        std::vector<FoundBatch> batches;
        std::vector<FileStart> files; // in order
    };
    // What was found since the last call.
    [[nodiscard]] Taken take() {
        Taken taken;
        const std::lock_guard lock(m_mutex);
        taken.batches.swap(m_batches);
        taken.files.swap(m_files);
        return taken;
    }
    // Gives the memory of batches taken back for the next lines.
    void giveBack(std::vector<FoundBatch>& batches) {
        const std::lock_guard lock(m_mutex);
        for (FoundBatch& batch : batches) {
            if (m_spare.size() >= kSpareBatches)
                break;
            batch.clear();
            m_spare.push_back(std::move(batch));
        }
        batches.clear();
    }

private:
    static constexpr size_t kSpareBatches = 32;
    std::mutex m_mutex;
    std::vector<FoundBatch> m_batches;
    std::vector<FileStart> m_files;
    std::vector<FoundBatch> m_spare;
};

// One search from Find to its end.
struct Search {
    Search(CatalogSearcher searcher, std::vector<std::string> names, std::vector<std::string> paths)
        : searcher(std::move(searcher)), names(std::move(names)), paths(std::move(paths)) {}

    // Hands what was found since the last call to the result list, in the order
    // found, and shows it when showNow or kShowLinesInterval has passed.
    void handTo(ResultListModel& lines, bool showNow) {
        PendingLines::Taken taken = found.take();
        size_t nextFile = 0;
        const auto beginFilesUpTo = [&](size_t batch) {
            for (; nextFile < taken.files.size() && taken.files[nextFile].firstBatch <= batch;
                 ++nextFile) {
                const size_t index = taken.files[nextFile].file;
                lines.beginCatalogFile(names[index], paths[index], taken.files[nextFile].stamp);
            }
        };
        for (size_t b = 0; b < taken.batches.size(); ++b) {
            beginFilesUpTo(b);
            lines.addLines(taken.batches[b]);
        }
        beginFilesUpTo(SIZE_MAX);
        found.giveBack(taken.batches);
        const auto now = std::chrono::steady_clock::now();
        if (showNow || now - lastShown >= kShowLinesInterval) {
            lines.showAdded();
            lastShown = now;
        }
    }

    const CatalogSearcher searcher;
    const std::vector<std::string> names;
    const std::vector<std::string> paths;
    PendingLines found;
    std::chrono::steady_clock::time_point lastShown = std::chrono::steady_clock::now();
};

// The first line of the note (lines end at LF; a CR before it is dropped) that
// the searcher matches; nothing when none does.
std::optional<std::string_view> matchingNoteLine(const CatalogSearcher& searcher,
                                                 std::string_view note) {
    while (!note.empty()) {
        const size_t end = note.find('\n');
        std::string_view line = note.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (searcher.matchesLine(line))
            return line;
        if (end == std::string_view::npos)
            break;
        note.remove_prefix(end + 1);
    }
    return std::nullopt;
}

} // namespace

FindPanel::FindPanel(CatalogListWidget& catalogs, StatusBar& status, QWidget* parent)
    : QWidget(parent), m_catalogs(catalogs), m_status(status) {
    setObjectName(QStringLiteral("findPanel"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    auto* column = new QVBoxLayout(this);
    // Showing the panel never widens the window: what does not fit is clipped.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A single line along the panel's top.
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(2);
    column->addWidget(line);
    column->addSpacing(6);

    // The labels and the button keep their sizes; the search fields take their
    // usual widths (151 and 153 pixels) and give way first when the window is narrow.
    m_labelRow = new QHBoxLayout;
    m_labelRow->setContentsMargins(5, 0, 7, 0);
    m_fieldRow = new QHBoxLayout;
    m_fieldRow->setContentsMargins(5, 0, 7, 0);
    m_fieldRow->setSpacing(0);
    auto* findLabel = m_findLabel =
        new QLabel(QStringLiteral("Find text in selected catalogs containing:"), this);
    m_firstTerm = new QLineEdit(this);
    m_firstTerm->setObjectName(QStringLiteral("firstTerm"));
    auto* andLabel = m_andLabel = new QLabel(QStringLiteral("and"), this);
    m_secondTerm = new QLineEdit(this);
    m_secondTerm->setObjectName(QStringLiteral("secondTerm"));
    for (QLabel* label : {findLabel, andLabel})
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // A screen reader names each field by its label's words.
    findLabel->setBuddy(m_firstTerm);
    andLabel->setBuddy(m_secondTerm);
    m_firstTerm->setAccessibleName(QStringLiteral("Find text in selected catalogs containing"));
    m_secondTerm->setAccessibleName(QStringLiteral("and"));
    m_secondTerm->setAccessibleDescription(QStringLiteral("Second search term"));
    const std::pair<QLineEdit*, int> edits[] = {{m_firstTerm, 151}, {m_secondTerm, 153}};
    for (const auto& [edit, width] : edits) {
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        edit->setMinimumWidth(width / 2);
        edit->setMaximumWidth(width);
    }
    m_findButton = new QPushButton(QStringLiteral("&Find"), this);
    m_findButton->setObjectName(QStringLiteral("findButton"));
    m_findButton->setAutoDefault(false);
    m_findButton->setDefault(true);
    fillRows(false);
    column->addLayout(m_labelRow);
    column->addLayout(m_fieldRow);
    column->addSpacing(7);

    // The result list: below the search fields (40 pixels below the panel's top
    // with an 8-point font), held to the other three edges, growing and shrinking
    // with the panel.
    m_results = new ResultListView(this);
    m_results->setObjectName(QStringLiteral("resultList"));
    m_results->setAccessibleName(QStringLiteral("Search results"));
    m_results->setAccessibleDescription(
        QStringLiteral("The entries of the selected catalogs that hold the search terms"));
    m_results->setContextMenuPolicy(Qt::CustomContextMenu);
    m_results->installEventFilter(this);
    column->addWidget(m_results, 1);

    QWidget::setTabOrder(m_firstTerm, m_secondTerm);
    QWidget::setTabOrder(m_secondTerm, m_findButton);
    QWidget::setTabOrder(m_findButton, m_results);
    // A click or an arrow key on a result shows where its entry lies.
    connect(m_results->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    runGuarded([this, row = current.row()] { showResultPath(row); });
            });
    connect(m_firstTerm, &QLineEdit::textChanged, this, &FindPanel::updateFindButton);
    connect(m_secondTerm, &QLineEdit::textChanged, this, &FindPanel::updateFindButton);
    arrangeFields();
    hide();
}

void FindPanel::fillRows(bool labelAbove) {
    for (QHBoxLayout* row : {m_labelRow, m_fieldRow}) {
        while (QLayoutItem* item = row->takeAt(0))
            delete item; // the widgets stay; only the layout's items go
    }
    m_labelAbove = labelAbove;
    QHBoxLayout* fields = m_fieldRow;
    if (labelAbove) {
        m_labelRow->addWidget(m_findLabel);
        m_labelRow->addStretch(1);
    } else {
        fields->addWidget(m_findLabel);
        fields->addSpacing(5);
    }
    fields->addWidget(m_firstTerm);
    fields->addSpacing(5);
    fields->addWidget(m_andLabel);
    fields->addSpacing(5);
    fields->addWidget(m_secondTerm);
    fields->addSpacing(7);
    fields->addWidget(m_findButton);
    fields->addStretch(1);
    // Between the two rows, what lies between the top of a field and its label.
    m_labelRow->setContentsMargins(5, 0, 7, labelAbove ? 4 : 0);
}

void FindPanel::arrangeFields() {
    // 81 by 25 at the design's font, as large as "&Find" needs at a larger one.
    m_findButton->setFixedSize(m_findButton->sizeHint().expandedTo(QSize(81, 25)));
    // The one line: margins, the label, the fields at their least widths, "and",
    // Find and the spaces between them.
    const int oneLine = 5 + m_findLabel->sizeHint().width() + 5 + m_firstTerm->minimumWidth() + 5 +
                        m_andLabel->sizeHint().width() + 5 + m_secondTerm->minimumWidth() + 7 +
                        m_findButton->width() + 7;
    const bool above = width() < oneLine;
    if (above != m_labelAbove)
        fillRows(above);
}

void FindPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeFields();
}

void FindPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_findButton != nullptr)
        arrangeFields();
}

void FindPanel::updateFindButton() {
    // Blanks count as a term; the second term plays no part.
    m_findButton->setEnabled(!m_firstTerm->text().isEmpty());
}

void FindPanel::searchSelectedCatalogs() {
    m_results->clear();
    m_status.setProgressPosition(0);
    m_status.setPanelText(StatusPanel::Count, kMsgPressEsc);
    const int selected = m_catalogs.selectedCount();
    m_status.setProgressMaximum(selected);

    // The catalogs are chosen once, by their rows: the catalog list does not
    // change while the search polls (commands that would change it wait).
    std::vector<int> rows;
    if (selected == 1) {
        if (m_catalogs.currentRow() >= 0)
            rows.push_back(m_catalogs.currentRow());
    } else {
        rows = m_catalogs.selectedRows();
    }
    std::vector<std::string> names;
    std::vector<std::string> paths;
    for (const int row : rows) {
        if (row < 0 || row >= m_catalogs.count())
            continue;
        names.push_back(m_catalogs.bytesAt(row));
        paths.push_back(catalogPath(names.back()));
    }

    auto search = std::make_shared<Search>(
        CatalogSearcher(m_firstTerm->text().toUtf8().toStdString(),
                        m_secondTerm->text().toUtf8().toStdString(),
                        m_everyLetter ? LetterCase::EveryLetter : LetterCase::Ascii),
        std::move(names), std::move(paths));
    LongStep step;
    step.work = [search, hook = m_searchHook](StepControl& control) {
        CatalogFileSearchHooks hooks;
        // The search's threads make the result lines as the list keeps them.
        hooks.layout.resultNames = search->names;
        hooks.onFile = [&](size_t index, const FileStamp& stamp) {
            // The progress counts the catalogs searched so far.
            control.setProgress(int64_t(index));
            search->found.beginFile(index, stamp);
            if (hook)
                hook(int64_t(index), control);
        };
        hooks.onLines = [&](FoundBatch& lines) { search->found.add(lines); };
        hooks.poll = [&control] { control.stopIfRequested(); };
        searchCatalogFiles(search->searcher, search->paths, searchThreadCount(), hooks);
    };
    // The lines found so far join the list at the ticks, and show at most every
    // kShowLinesInterval: every insertion makes the list lay itself out again.
    ResultListModel* lines = m_results->resultModel();
    step.tick = [this, search, lines](const StepControl& control) {
        search->handTo(*lines, false);
        m_status.setProgressPosition(int(control.progress()));
        m_status.showProgressNow();
    };
    step.done = [this, search, lines](const StepEnd& end) {
        search->handTo(*lines, true);
        m_status.setProgressPosition(0);
        m_status.showProgressNow();
        if (!end.succeeded()) {
            // Esc, or a file that can't be read: the lines found so far stay, and
            // the search ends before the error (if any) is shown.
            m_status.setPanelText(StatusPanel::Count, {});
            showFailure(end.failure);
            return;
        }
        // Then each searched catalog whose note matches, once, after every entry.
        if (!search->searcher.matchesNothing())
            addMatchingNotes(search->searcher, search->names);
        lines->showAdded();
        m_status.setPanelText(StatusPanel::Count,
                              std::to_string(m_results->count()) + " " + kMsgItemsFound);
    };
    runLongStep(std::move(step));
}

void FindPanel::addMatchingNotes(const CatalogSearcher& searcher,
                                 const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        VolumeFacts facts;
        if (!readFacts(catalogFactsPath(name), facts) || facts.note.empty())
            continue;
        if (const std::optional<std::string_view> line = matchingNoteLine(searcher, facts.note))
            m_results->resultModel()->addNoteLine(name, *line, facts.note);
    }
}

void FindPanel::showResultPath(int row) {
    const std::optional<std::string> path = m_results->resultModel()->nodePath(row);
    // A result whose catalog changed since the search has no path to show.
    m_status.setPanelText(StatusPanel::NodePath, path ? shownNodePath(*path) : std::string());
}

void FindPanel::copySearchResults() {
    const int count = m_results->count();
    if (count == 0)
        return;
    std::string text;
    for (int row = 0; row < count; ++row) {
        text += m_results->line(row);
        text += "\r\n";
    }
    // The clipboard takes text: a line that is not valid UTF-8 goes there with
    // replacement characters, as the list shows it.
    QGuiApplication::clipboard()->setText(displayText(text));
}

bool FindPanel::findButtonTakesEnter() const {
    return m_findButton->isDefault() && m_findButton->isEnabled() && m_findButton->isVisible() &&
           isVisible();
}

bool FindPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_results) {
        if (event->type() == QEvent::FocusIn)
            m_findButton->setDefault(false);
        else if (event->type() == QEvent::FocusOut)
            m_findButton->setDefault(true);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vaultry
