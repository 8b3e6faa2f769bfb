#include "gui/scan/ChangeReportWindow.h"

#include "core/catalog/TreeChanges.h"
#include "core/settings/Messages.h"
#include "gui/common/DialogFrame.h"
#include "gui/common/DialogPlacement.h"
#include "gui/common/DisplayText.h"

#include <QAbstractListModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <vector>

namespace vaultry {

// The lines of the change list as rows, each decoded when it is shown: a list of
// a million changed paths is indexed once and costs no widget per line.
class ChangeReportWindow::LineModel : public QAbstractListModel {
public:
    explicit LineModel(QObject* parent) : QAbstractListModel(parent) {}

    // The lines of text (each ended by CR LF), which stay alive and unchanged
    // until the next call.
    void setLines(const std::string* text) {
        beginResetModel();
        m_text = text;
        m_starts.clear();
        for (size_t at = 0; at < text->size();) {
            m_starts.push_back(at);
            const size_t end = text->find('\n', at);
            at = end == std::string::npos ? text->size() : end + 1;
        }
        endResetModel();
    }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_starts.size());
    }

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= m_starts.size())
            return {};
        const size_t start = m_starts[size_t(index.row())];
        size_t end = size_t(index.row()) + 1 < m_starts.size() ? m_starts[size_t(index.row()) + 1]
                                                               : m_text->size();
        while (end > start && ((*m_text)[end - 1] == '\n' || (*m_text)[end - 1] == '\r'))
            --end;
        return displayText(std::string_view(*m_text).substr(start, end - start));
    }

private:
    const std::string* m_text = nullptr; // non-owning; the window's list
    std::vector<size_t> m_starts;
};

ChangeReportWindow::ChangeReportWindow(QWidget* parent) : QDialog(parent, kDialogFlags) {
    setObjectName(QStringLiteral("changeReport"));
    setWindowTitle(QStringLiteral("Changes since the last scan"));
    setModal(false);
    // Shown beside the main window, never in its place: the window manager is
    // asked not to activate it, so the keyboard stays where the user left it.
    setAttribute(Qt::WA_ShowWithoutActivating);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("changeSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lines = new LineModel(this);
    m_paths = new QListView(this);
    m_paths->setObjectName(QStringLiteral("changedPaths"));
    m_paths->setModel(m_lines);
    m_paths->setUniformItemSizes(true);
    m_paths->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_paths->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_paths->setTextElideMode(Qt::ElideMiddle);
    m_copyButton = new QPushButton(QStringLiteral("&Copy list"), this);
    m_copyButton->setObjectName(QStringLiteral("copyListButton"));
    m_copyButton->setToolTip(
        QStringLiteral("Copies the removed (-), added (+) and changed (*) paths to the clipboard"));
    m_closeButton = new QPushButton(QStringLiteral("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    for (QPushButton* button : {m_copyButton, m_closeButton}) {
        button->setAutoDefault(false);
        button->setMinimumSize(81, 25);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 10);
    column->setSpacing(12);
    column->addWidget(m_summary);
    column->addWidget(m_paths, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(7);
    buttons->addStretch(1);
    buttons->addWidget(m_copyButton);
    buttons->addWidget(m_closeButton);
    column->addLayout(buttons);

    connect(m_copyButton, &QPushButton::clicked, this, &ChangeReportWindow::copyList);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);
}

QString ChangeReportWindow::changeText(int64_t added, int64_t removed, int64_t changed) {
    if (added == 0 && removed == 0 && changed == 0)
        return QString::fromUtf8(kMsgNoChanges);
    const QString addedText = added == 1 ? QStringLiteral("1 entry added")
                                         : QStringLiteral("%1 entries added").arg(added);
    if (changed == 0)
        return QStringLiteral("%1, %2 removed.").arg(addedText).arg(removed);
    return QStringLiteral("%1, %2 removed, %3 changed.").arg(addedText).arg(removed).arg(changed);
}

void ChangeReportWindow::showChanges(const std::string& catalog, const TreeChanges& changes) {
    m_list = changes.list;
    m_summary->setText(displayText(catalog) + QStringLiteral(": ") +
                       changeText(changes.added, changes.removed, changes.changed));
    m_copyButton->setEnabled(!m_list.empty());
    m_lines->setLines(&m_list);
    m_paths->setVisible(!m_list.empty());
    setSizeGripEnabled(true);
    // As wide as its caption needs, which the title bar would cut otherwise; with
    // paths, room for a good many of them at first.
    setMinimumWidth(captionWidth(this));
    if (!isVisible()) {
        adjustSize();
        if (!m_list.empty())
            resize(std::max(width(), 520), std::max(height(), 360));
    }
    if (!isVisible()) {
        centerOverParent(this);
        show();
    } else {
        raise();
    }
}

QString ChangeReportWindow::summary() const {
    return m_summary->text();
}

void ChangeReportWindow::copyList() {
    // A path that is not valid UTF-8 goes to the clipboard with replacement
    // characters, as the tree shows it.
    QGuiApplication::clipboard()->setText(displayText(m_list));
}

} // namespace vaultry
