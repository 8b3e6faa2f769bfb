#include "gui/scan/ChangeReportWindow.h"

#include "core/catalog/TreeChanges.h"
#include "gui/common/DialogFrame.h"
#include "gui/common/DialogPlacement.h"
#include "gui/common/DisplayText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vaultry {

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
    m_copyButton = new QPushButton(QStringLiteral("&Copy list"), this);
    m_copyButton->setObjectName(QStringLiteral("copyListButton"));
    m_copyButton->setToolTip(
        QStringLiteral("Copies the added (+) and removed (-) paths to the clipboard"));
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
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(7);
    buttons->addStretch(1);
    buttons->addWidget(m_copyButton);
    buttons->addWidget(m_closeButton);
    column->addLayout(buttons);

    connect(m_copyButton, &QPushButton::clicked, this, &ChangeReportWindow::copyList);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);
}

QString ChangeReportWindow::changeText(int64_t added, int64_t removed) {
    if (added == 0 && removed == 0)
        return QStringLiteral("No entries added or removed.");
    const QString addedText = added == 1 ? QStringLiteral("1 entry added")
                                         : QStringLiteral("%1 entries added").arg(added);
    return QStringLiteral("%1, %2 removed.").arg(addedText).arg(removed);
}

void ChangeReportWindow::showChanges(const std::string& catalog, const TreeChanges& changes) {
    m_list = changes.list;
    m_summary->setText(displayText(catalog) + QStringLiteral(": ") +
                       changeText(changes.added, changes.removed));
    m_copyButton->setEnabled(!m_list.empty());
    // As wide as its caption needs, which the title bar would cut otherwise.
    setMinimumWidth(captionWidth(this));
    adjustSize();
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
