/*
 * Shows the recorded facts of one catalog in a modal window and lets the user edit its note, the
 * one part that can be changed here. The constructor builds a row for each fact caption;
 * setCatalog then reads the facts file, fills the rows by key, hides them when there are no volume
 * facts to show, and puts the note in the editor. It has to run before the dialog is executed,
 * because accept works from the path, the facts, the readable flag and the note text it stored. On
 * OK a changed note is written together with the facts read earlier; the other ways out write
 * nothing.
 */
#include "gui/catalogs/CatalogDetailsDialog.h"

#include "core/Errors.h"
#include "core/catalog/CatalogAttributes.h"
#include "core/catalog/CatalogFolder.h"
#include "core/settings/Messages.h"
#include "gui/common/AttributeText.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/DialogFrame.h"
#include "gui/common/DialogPlacement.h"
#include "gui/common/DisplayText.h"

#include <QAction>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <optional>

namespace vaultry {

namespace {

// The facts in the order the window lists them, with their captions.
struct FactCaption {
    // Ties a row to its showFact calls: setCatalog passes the same string, and a key without a row
    // here is silently ignored.
    const char* key;
    const char* caption;
};
constexpr FactCaption kFactCaptions[] = {
    {"label", "Label:"},
    {"uuid", "UUID:"},
    {"filesystem", "File system:"},
    {"capacity", "Capacity:"},
    {"free", "Free space:"},
    {"mountpoint", "Mount point:"},
    {"root", "Scanned folder:"},
    {"device", "Device:"},
    {"model", "Model:"},
    {"scanned", "Scanned:"},
    {"entries", "Entries:"},
    {"size", "Total size:"},
    {"kinds", "Files and folders:"},
    {"unreadable", "Folders not read:"},
    {"missing", "Missing:"},
};

// "N: first, second, ..." of a count and the folders named, all of them in the
// tooltip.
QString folderList(int64_t count, const std::vector<std::string>& named, QString* toolTip) {
    // Every name goes through displayText first, since folder names are raw bytes and need not be
    // valid UTF-8.
    QStringList shown;
    for (const std::string& folder : named)
        shown << displayText(folder);
    *toolTip = shown.join('\n');
    // The count can be larger than the number of names recorded: with a count of 5 and the names a
    // and b, the tooltip lists both and ends with "and 3 more".
    if (count > int64_t(named.size()))
        *toolTip += QStringLiteral("\nand %1 more").arg(count - int64_t(named.size()));
    constexpr int kShownInLine = 3;
    QString text = QLocale().toString(qlonglong(count)) + QStringLiteral(": ") +
                   QStringList(shown.mid(0, kShownInLine)).join(QStringLiteral(", "));
    // The count decides here, not the number of names, so 5 folders with only a and b named still
    // read "5: a, b, ...".
    if (count > kShownInLine)
        text += QStringLiteral(", ...");
    return text;
}

const QString kUnknown = QStringLiteral("not recorded");

QString textOrUnknown(const std::string& bytes) {
    return bytes.empty() ? kUnknown : displayText(bytes);
}

// Uses lstat, which doesn't follow a link: a symbolic link whose target is gone still counts as
// existing, so setCatalog doesn't take it for a catalog without a facts file.
bool pathExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

CatalogDetailsDialog::CatalogDetailsDialog(QWidget* parent) : QDialog(parent, kDialogFlags) {
    setObjectName(QStringLiteral("catalogDetailsDialog"));
    setWindowTitle(QStringLiteral("Catalog details"));
    setModal(true);

    m_catalogLabel = new QLabel(this);
    m_catalogLabel->setObjectName(QStringLiteral("catalogName"));
    // Plain text keeps a catalog name that contains something like "<b>" from being rendered as
    // markup, which a label would otherwise detect by itself.
    m_catalogLabel->setTextFormat(Qt::PlainText);
    QFont bold = m_catalogLabel->font();
    bold.setBold(true);
    m_catalogLabel->setFont(bold);
    m_noFacts = new QLabel(this);
    m_noFacts->setObjectName(QStringLiteral("noFacts"));
    m_noFacts->setWordWrap(true);
    m_earlierScan = new QLabel(QStringLiteral("These are the facts of an earlier scan: the "
                                              "catalog was written after them."),
                               this);
    m_earlierScan->setObjectName(QStringLiteral("earlierScan"));
    m_earlierScan->setWordWrap(true);

    // Made without a parent, like the labels of its rows; adding the form to the dialog's column
    // layout below gives them all to the dialog.
    m_form = new QFormLayout;
    m_form->setLabelAlignment(Qt::AlignLeft);
    m_form->setHorizontalSpacing(12);
    m_form->setVerticalSpacing(4);
    for (const FactCaption& fact : kFactCaptions) {
        FactRow row{QString::fromLatin1(fact.key), new QLabel(QString::fromLatin1(fact.caption)),
                    new QLabel};
        row.value->setObjectName(QStringLiteral("fact_") + row.key);
        row.value->setTextFormat(Qt::PlainText);
        // A UUID or a mount point may be copied from here.
        row.value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_form->addRow(row.caption, row.value);
        m_rows.push_back(row);
    }

    auto* noteLabel = new QLabel(QStringLiteral("&Note (where the disk is kept):"), this);
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(QStringLiteral("noteEdit"));
    // Tab leaves the note for the buttons, as in every other field.
    m_note->setTabChangesFocus(true);
    m_note->setMinimumSize(320, 72);
    noteLabel->setBuddy(m_note);

    m_okButton = new QPushButton(QStringLiteral("&OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    for (QPushButton* button : {m_okButton, m_cancelButton}) {
        button->setMinimumSize(81, 25);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // click one of them.
        button->setAutoDefault(false);
    }
    // Enter in the note starts a new line; OK is clicked or reached with Tab.
    m_okButton->setDefault(false);
    connect(m_okButton, &QPushButton::clicked, this, &CatalogDetailsDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The key of the command that shows it closes it as cancelled, as Esc does.
    auto* close = new QAction(this);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    close->setShortcutContext(Qt::WindowShortcut);
    addAction(close);
    connect(close, &QAction::triggered, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 10);
    column->setSpacing(8);
    column->addWidget(m_catalogLabel);
    column->addWidget(m_noFacts);
    column->addWidget(m_earlierScan);
    column->addLayout(m_form);
    column->addSpacing(4);
    column->addWidget(noteLabel);
    column->addWidget(m_note, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(7);
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    column->addLayout(buttons);
}

QString CatalogDetailsDialog::readableSize(uint64_t bytes) {
    // The qualification is needed: inside the class the plain name means this member, which would
    // call itself without end.
    return vaultry::readableSize(bytes);
}

QString CatalogDetailsDialog::exactSize(uint64_t bytes) {
    return vaultry::exactSize(bytes);
}

// The same dialog is used again for one catalog after another, so everything left by the previous
// one is replaced here: the facts, the texts of all rows, the visibility of the notices and the
// note.
void CatalogDetailsDialog::setCatalog(const std::string& name) {
    m_factsPath = catalogFactsPath(name);
    m_facts = VolumeFacts();
    m_factsFileExists = pathExists(m_factsPath);
    std::string wrong;
    // A file that doesn't exist counts as readable: the facts stay empty and accept may create the
    // file for a new note. Only a file that exists and can't be read clears the flag, which makes
    // accept refuse to write.
    m_factsReadable = readFacts(m_factsPath, m_facts, &wrong) || !m_factsFileExists;
    m_catalogLabel->setText(QStringLiteral("Catalog: ") + displayText(name));

    const VolumeFacts& f = m_facts;
    // Decides between the rows and the notice: with known false, the rows are still filled below
    // but hidden, and m_noFacts says why.
    const bool known = f.hasVolume() && m_factsReadable;
    m_noFacts->setVisible(!known);
    if (m_factsReadable)
        m_noFacts->setText(QStringLiteral("No volume facts were recorded for this catalog. "
                                          "An Update of the catalog records them."));
    else if (!wrong.empty())
        m_noFacts->setText(QStringLiteral("The facts file of this catalog is refused: ") +
                           displayText(wrong));
    else if (!m_factsReadable)
        m_noFacts->setText(QStringLiteral("The facts file of this catalog can't be read: ") +
                           displayText(m_factsPath));
    // A missing label or UUID reads "none", as a volume may have neither, while the other empty
    // texts read "not recorded".
    showFact("label", f.label.empty() ? QStringLiteral("none") : displayText(f.label));
    showFact("uuid", f.uuid.empty() ? QStringLiteral("none") : displayText(f.uuid));
    showFact("filesystem", textOrUnknown(f.fileSystem));
    showFact("capacity", f.capacity ? readableSize(f.capacity) : kUnknown,
             f.capacity ? exactSize(f.capacity) : QString());
    // Tests the capacity, not the free space: a full disk has 0 bytes free, which is a real value,
    // while a capacity of 0 stands for not recorded.
    showFact("free", f.capacity ? readableSize(f.freeSpace) : kUnknown,
             f.capacity ? exactSize(f.freeSpace) : QString());
    showFact("mountpoint", textOrUnknown(f.mountPoint));
    showFact("root", textOrUnknown(f.root));
    showFact("device", textOrUnknown(f.device));
    showFact("model", textOrUnknown(f.model));
    // The scan's time in the user's short form; the stamp as recorded in its tooltip.
    const QDateTime scanned = QDateTime::fromString(QString::fromStdString(f.scanned), Qt::ISODate);
    // A time that can't be parsed as ISO is shown as it was recorded, and an empty one as "not
    // recorded".
    showFact("scanned",
             scanned.isValid() ? QLocale().toString(scanned.toLocalTime(), QLocale::ShortFormat)
                               : textOrUnknown(f.scanned),
             displayText(f.scanned));
    // Zero entries is a valid count for an empty catalog; a negative number means that none was
    // recorded.
    showFact("entries", f.entries >= 0 ? QLocale().toString(qlonglong(f.entries)) : kUnknown);
    // The totals of the entries, from the attributes when they belong to the
    // catalog as it is now.
    if (const std::optional<AttributesSummary> totals = attributesOfCatalog(catalogPath(name))) {
        showFact("size", readableSize(totals->totalSize), exactSize(totals->totalSize));
        showFact("kinds", QStringLiteral("%1 files, %2 folders")
                              .arg(QLocale().toString(qlonglong(totals->files)),
                                   QLocale().toString(qlonglong(totals->folders))));
    } else {
        showFact("size", kUnknown);
        showFact("kinds", kUnknown);
    }
    // Folders that may not be read are recorded without their entries; folders
    // that failed to read are missing from a catalog saved anyway.
    QString toolTip;
    showFact("unreadable",
             f.unreadable < 0    ? kUnknown
             : f.unreadable == 0 ? QStringLiteral("none")
                                 : folderList(f.unreadable, f.unreadableFolders, &toolTip),
             f.unreadable > 0 ? toolTip : QString());
    showFact("missing",
             f.missing == 0 ? QStringLiteral("nothing")
                            : folderList(f.missing, f.missingFolders, &toolTip),
             f.missing > 0 ? toolTip : QString());
    m_earlierScan->setVisible(known &&
                              pairingOf(f, catalogPath(name)) == FactsPairing::EarlierScan);
    for (const FactRow& r : m_rows) {
        r.caption->setVisible(known);
        r.value->setVisible(known);
    }

    // Kept in the form the editor receives it, so that accept can tell an edited note from an
    // untouched one by comparing texts.
    m_noteShown = displayText(f.note);
    m_note->setPlainText(m_noteShown);
    // Comes after the rows and notices were shown or hidden, as the size that fits depends on
    // them.
    adjustSize();
}

void CatalogDetailsDialog::showFact(const QString& key, const QString& text,
                                    const QString& toolTip) {
    for (const FactRow& r : m_rows) {
        if (r.key == key) {
            r.value->setText(text);
            r.value->setToolTip(toolTip);
        }
    }
}

const CatalogDetailsDialog::FactRow* CatalogDetailsDialog::row(const QString& key) const {
    // The pointer returned points into m_rows, which the constructor fills; adding rows later
    // could leave it dangling.
    for (const FactRow& r : m_rows) {
        if (r.key == key)
            return &r;
    }
    return nullptr;
}

QString CatalogDetailsDialog::factText(const QString& key) const {
    const FactRow* r = row(key);
    // An unknown key gives an empty string, not an error.
    return r ? r->value->text() : QString();
}

QString CatalogDetailsDialog::factToolTip(const QString& key) const {
    const FactRow* r = row(key);
    return r ? r->value->toolTip() : QString();
}

void CatalogDetailsDialog::accept() {
    const QString note = m_note->toPlainText();
    // An unchanged note writes nothing: no file is made for a catalog that had
    // none, and a note that is not valid UTF-8 keeps its bytes.
    if (note == m_noteShown) {
        QDialog::accept();
        return;
    }
    try {
        // A facts file that exists but can't be read is not replaced by a file
        // with the note only: its facts would be lost.
        if (!m_factsReadable)
            throw VaultryError(formatMessage(kCannotOpenFile, m_factsPath));
        // Works on a copy that carries all the facts read by setCatalog, since the whole file is
        // written, not just the note. m_facts takes the copy over only after writeFacts has
        // returned, so a failed write leaves it matching what was read.
        VolumeFacts facts = m_facts;
        facts.note = note.toUtf8().toStdString();
        writeFacts(m_factsPath, facts, catalogLinkRules());
        m_facts = std::move(facts);
    } catch (const std::exception& failure) {
        // The note stays in the editor, so the user can try again or copy it.
        showErrorBox(failure.what());
        // Returning without QDialog::accept keeps the dialog open.
        return;
    }
    QDialog::accept();
}

void CatalogDetailsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; they must not move the dialog or the text cursor again.
    if (!event->spontaneous()) {
        centerOverParent(this);
        m_note->setFocus();
        m_note->moveCursor(QTextCursor::End);
    }
}

} // namespace vaultry
