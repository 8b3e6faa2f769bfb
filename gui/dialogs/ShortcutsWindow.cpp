/*
 * Shows the rich text file Functions.rtf in a non-modal, read-only window and prints it.
 * prepareShow places the window, then loadDocument reads the file and has the rich text reader
 * fill the text view's document. print asks for a printer, and printDocument paints a copy of that
 * same document, so the file must have been loaded first. Keys take two paths: the event filter
 * hands Ctrl+C and Ctrl+A to the window's own actions, while keys left unused reach keyPressEvent,
 * which tries them on the parent window's commands.
 */
#include "gui/dialogs/ShortcutsWindow.h"

#include "core/Errors.h"
#include "core/io/FileIo.h"
#include "core/settings/Messages.h"
#include "core/settings/ProgramFolders.h"
#include "gui/BusyProtocol.h"
#include "gui/dialogs/DialogPlacement.h"
#include "gui/dialogs/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>

#include <memory>

namespace vaultry {

namespace {

// The key of a key event as a shortcut, keypad keys counted as the main ones.
QKeySequence pressedKeys(const QKeyEvent* event) {
    return QKeySequence(
        QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
}

bool isShortcutOf(const QAction* action, const QKeySequence& keys) {
    for (const QKeySequence& shortcut : action->shortcuts()) {
        if (shortcut.matches(keys) == QKeySequence::ExactMatch)
            return true;
    }
    return false;
}

} // namespace

ShortcutsWindow::ShortcutsWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("shortcutsWindow"));
    setWindowTitle(QStringLiteral("Additional functions"));
    setModal(false);
    setFixedSize(356, 385);

    m_document = new QTextEdit(this);
    m_document->setObjectName(QStringLiteral("documentView"));
    m_document->setGeometry(8, 8, 339, 337);
    m_document->setReadOnly(true);
    m_document->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_document->setLineWrapMode(QTextEdit::NoWrap);
    m_document->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_document->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter sits on the text view itself, not on its viewport, because the view holds the
    // keyboard focus and so gets the key events.
    m_document->installEventFilter(this);

    m_okButton = new QPushButton(QStringLiteral("&OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setGeometry(177, 353, 81, 25);
    m_okButton->setDefault(true);
    m_printButton = new QPushButton(QStringLiteral("&Print..."), this);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_printButton->setGeometry(267, 353, 81, 25);

    // F1 and Esc close the window (Ctrl+F1 opens it).
    for (const QKeySequence& key : {QKeySequence(Qt::Key_F1), QKeySequence(Qt::Key_Escape)}) {
        auto* close = new QAction(this);
        close->setShortcut(key);
        addAction(close);
        connect(close, &QAction::triggered, this, &QDialog::reject);
    }

    // The edit commands act only while the document has the keyboard focus.
    m_copy = new QAction(QStringLiteral("&Copy"), m_document);
    m_copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    m_copy->setShortcutContext(Qt::WidgetShortcut);
    m_selectAll = new QAction(QStringLiteral("Select &All"), m_document);
    m_selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    m_selectAll->setShortcutContext(Qt::WidgetShortcut);
    m_document->addAction(m_copy);
    m_document->addAction(m_selectAll);

    m_contextMenu = new QMenu(this);
    m_contextMenu->addAction(m_copy);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_selectAll);

    connect(m_okButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_printButton, &QPushButton::clicked, this,
            [this] { runGuarded([this] { print(); }); });
    connect(m_copy, &QAction::triggered, m_document, &QTextEdit::copy);
    connect(m_selectAll, &QAction::triggered, m_document, &QTextEdit::selectAll);
    connect(m_document, &QTextEdit::selectionChanged, this, &ShortcutsWindow::updateEditActions);
    connect(m_document, &QTextEdit::textChanged, this, &ShortcutsWindow::updateEditActions);
    // For a scroll area Qt gives pos in viewport coordinates, so it is the viewport that maps it
    // to the screen.
    connect(m_document, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        updateEditActions();
        m_contextMenu->popup(m_document->viewport()->mapToGlobal(pos));
    });
    updateEditActions();
}

// The file is read on each call, so a changed Functions.rtf shows without a restart. Its name is
// appended as is, which needs a folder that ends in a separator.
void ShortcutsWindow::prepareShow() {
    placeOverParent(this, m_firstShow);
    loadDocument(programFolder() + "Functions.rtf");
}

void ShortcutsWindow::loadDocument(const std::string& path) {
    QByteArray data;
    // Both failures throw before the document is touched, so a file that cannot be read leaves the
    // previous text in place.
    switch (readWholeFile(path, data)) {
    case ReadResult::Ok:
        break;
    case ReadResult::CannotOpen:
        throw VaultryError(formatMessage(kCannotOpenFile, path));
    case ReadResult::CannotRead:
        throw VaultryError(kFailedToLoadStream);
    }
    ::vaultry::loadDocument(data, *m_document->document());
    // The reader writes through a cursor of its own; the view's cursor goes back to the start so
    // that the text shows from its top.
    m_document->moveCursor(QTextCursor::Start);
    updateEditActions();
}

void ShortcutsWindow::printDocument(QPagedPaintDevice& device) const {
    // A copy laid out for the printer: its fonts at the printer's resolution and
    // its pages as big as the printable area.
    const std::unique_ptr<QTextDocument> document(m_document->document()->clone());
    QPainter painter(&device);
    if (!painter.isActive())
        return; // the printing service has said what went wrong
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    // The layout must know the printer before the pages are counted, as line heights and so the
    // page count follow from its resolution.
    layout->setPaintDevice(&device);
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    // The device's size is already the printable area, so a frame margin would indent the text a
    // second time.
    frame.setMargin(0);
    document->rootFrame()->setFrameFormat(frame);
    const QSizeF page(device.width(), device.height());
    document->setPageSize(page);

    QAbstractTextDocumentLayout::PaintContext context;
    // The default palette follows the desktop, where a dark theme would print light text on white
    // paper.
    context.palette.setColor(QPalette::Text, Qt::black);
    const int pages = document->pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            device.newPage();
        painter.save();
        // Page i of the one tall layout is moved up to the sheet's origin and clipped to its own
        // slice: with pages 1000 high, i = 2 shifts by -2000 and draws 2000 to 3000. Saving and
        // restoring the painter keeps the shifts from adding up.
        painter.translate(0, -i * page.height());
        context.clip = QRectF(0, i * page.height(), page.width(), page.height());
        layout->draw(&painter, context);
        painter.restore();
    }
}

void ShortcutsWindow::print() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("printDialog"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printer.setDocName(QString::fromLatin1(kPrintJobTitle));
    printDocument(printer);
}

void ShortcutsWindow::updateEditActions() {
    m_copy->setEnabled(m_document->textCursor().hasSelection());
    m_selectAll->setEnabled(!m_document->document()->isEmpty());
}

// The window stays open beside its parent, so the parent's command keys work from here as well.
// The first enabled and visible action with these keys runs and uses up the event; otherwise
// QDialog handles it. The window needs a parent for this.
void ShortcutsWindow::keyPressEvent(QKeyEvent* event) {
    const QKeySequence keys = pressedKeys(event);
    for (QAction* action : parentWidget()->actions()) {
        if (action->isEnabled() && action->isVisible() && isShortcutOf(action, keys)) {
            action->trigger();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

bool ShortcutsWindow::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+C and Ctrl+A in the document go to the window's edit commands, not to
    // the text view's own handling of those keys.
    if (watched == m_document && event->type() == QEvent::ShortcutOverride) {
        const QKeySequence keys = pressedKeys(static_cast<QKeyEvent*>(event));
        if (isShortcutOf(m_copy, keys) || isShortcutOf(m_selectAll, keys)) {
            // Swallowing the event unaccepted tells Qt that the view does not claim the key, so Qt
            // goes on to match shortcuts and triggers the action. An accepted override would send
            // the key to the view as plain input.
            event->ignore();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vaultry
