/*
 * Builds a dialog around a two-column list and keeps it in step with the versions read from the
 * trash. setCatalog stores the name and the restorer, then refresh reads the versions into
 * m_versions and makes one row for each. The Restore button and a double-click both lead to
 * restoreSelected, which maps the current row back to its version, runs the restorer under the
 * guard and refreshes again. Until setCatalog has been called there are no rows and no restorer,
 * so nothing can be restored.
 */
#include "gui/catalogs/RestoreVersionDialog.h"

#include "core/catalog/CatalogFolder.h"
#include "core/catalog/CatalogVersions.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/DialogFrame.h"
#include "gui/common/DialogPlacement.h"
#include "gui/common/DisplayText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vaultry {

RestoreVersionDialog::RestoreVersionDialog(QWidget* parent) : QDialog(parent, kDialogFlags) {
    setObjectName(QStringLiteral("restoreVersionDialog"));
    setWindowTitle(QStringLiteral("Restore previous version"));
    setModal(true);

    m_caption = new QLabel(this);
    // Plain text, since the caption holds a catalog name: a name such as "<b>x" shows as written
    // instead of being taken for markup.
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(true);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("versionList"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels({QStringLiteral("Put in the trash"), QStringLiteral("Entries")});
    // By default the last column takes the spare width; with that off, the date column stretches
    // and the count stays as narrow as its content.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_caption->setBuddy(m_list);
    m_restoreButton = new QPushButton(QStringLiteral("&Restore"), this);
    m_restoreButton->setObjectName(QStringLiteral("restoreButton"));
    m_restoreButton->setDefault(true);
    m_closeButton = new QPushButton(QStringLiteral("&Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    for (QPushButton* button : {m_restoreButton, m_closeButton})
        button->setMinimumSize(81, 25);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 9);
    column->setSpacing(6);
    column->addWidget(m_caption);
    column->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(7);
    buttons->addStretch(1);
    buttons->addWidget(m_restoreButton);
    buttons->addWidget(m_closeButton);
    column->addLayout(buttons);
    // captionWidth measures the window title, so the title must be set before this. The result is
    // only a starting size, at least 360 wide; the user can still resize the dialog.
    resize(std::max(captionWidth(this), 360), 240);

    connect(m_restoreButton, &QPushButton::clicked, this, &RestoreVersionDialog::restoreSelected);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // Enter presses Restore, the default button (the list passes the key on
    // after it reports an activation, so that is not connected: one Enter, one
    // restore); a double-click restores too.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &RestoreVersionDialog::restoreSelected);
}

QString RestoreVersionDialog::caption() const {
    return m_caption->text();
}

void RestoreVersionDialog::setCatalog(const std::string& name, Restorer restorer) {
    m_name = name;
    m_restorer = std::move(restorer);
    refresh();
}

// Row i must show m_versions[i], because restoreSelected uses the row number as the index; sorting
// or filtering the list widget alone would restore the wrong version.
void RestoreVersionDialog::refresh() {
    m_versions = catalogVersions(catalogPath(m_name));
    m_list->clear();
    const QLocale locale;
    for (const CatalogVersion& version : m_versions) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, displayText(versionDate(version)));
        // A negative count marks a version whose entries could not be counted; zero is a real
        // count and shows as a number.
        item->setText(1, version.entries >= 0 ? locale.toString(version.entries)
                                              : QStringLiteral("unreadable"));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (!version.facts)
            item->setToolTip(0, QStringLiteral("Trashed without its volume facts"));
    }
    const QString name = displayText(m_name);
    m_caption->setText(
        m_versions.empty()
            ? QStringLiteral("No earlier version of %1 is in the trash.").arg(name)
            : QStringLiteral("Versions of %1 in the trash, newest first:").arg(name));
    m_restoreButton->setEnabled(!m_versions.empty());
    // Takes the first row as the newest: the order is the one catalogVersions returns, and nothing
    // is sorted here.
    if (!m_versions.empty())
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

void RestoreVersionDialog::restoreSelected() {
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    // The row is -1 when no item is current, and calling an empty std::function would throw.
    if (row < 0 || size_t(row) >= m_versions.size() || !m_restorer)
        return;
    // A copy, so the restorer's argument stays valid even if m_versions is refilled while it runs.
    const CatalogVersion version = m_versions[size_t(row)];
    runGuarded([this, &version] { m_restorer(version); });
    // Whatever the restore came to, the list shows the trash as it is now.
    refresh();
}

void RestoreVersionDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; skipping them leaves the dialog where the user moved it.
    if (!event->spontaneous()) {
        centerOverParent(this);
        m_list->setFocus();
    }
}

} // namespace vaultry
