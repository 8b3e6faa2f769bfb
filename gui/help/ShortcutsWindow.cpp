/*
 * Shows a document in a read-only text view, prints it and shares the keyboard with the parent
 * window. Each prepareShow reads the file's bytes and hands them to the free loadDocument, which
 * fills the view's QTextDocument; printing draws a clone of that same document. Code that may run
 * before the controls exist reaches them through documentView(), which makes them on demand, while
 * updateEditActions and eventFilter use m_controls directly. A key that no shortcut and no focused
 * control takes ends in keyPressEvent, which tries the parent's actions before the dialog's own
 * handling.
 */
#include "gui/help/ShortcutsWindow.h"

#include "core/Errors.h"
#include "core/io/FileIo.h"
#include "core/settings/Messages.h"
#include "core/settings/ProgramFolders.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/DialogFrame.h"
#include "gui/common/DialogPlacement.h"
#include "gui/help/PrintModule.h"
#include "gui/help/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QVBoxLayout>

#include <memory>

namespace vaultry {

namespace {

// The key of a key event as a shortcut, keypad keys counted as the main ones.
QKeySequence pressedKeys(const QKeyEvent* event) {
    return QKeySequence(
        QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
}

// Tries each of the action's shortcuts. Only an exact match counts, so a shortcut made of several
// key presses in a row is not triggered by its first one.
bool isShortcutOf(const QAction* action, const QKeySequence& keys) {
    for (const QKeySequence& shortcut : action->shortcuts()) {
        if (shortcut.matches(keys) == QKeySequence::ExactMatch)
            return true;
    }
    return false;
}

} // namespace

// Qt::CustomizeWindowHint turns off the default title bar hints, so only those named here apply.
// The controls are left to makeControls, which keeps an unused window cheap.
ShortcutsWindow::ShortcutsWindow(QWidget* parent)
    : LazyDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("shortcutsWindow"));
    setWindowTitle(QStringLiteral("Additional shortcuts"));
    setModal(false);
}

void ShortcutsWindow::makeControls() {
    Controls& c = m_controls;
    c.document = new QTextEdit(this);
    c.document->setObjectName(QStringLiteral("documentView"));
    c.document->setReadOnly(true);
    // Comes after setReadOnly, which sets interaction flags of its own and would replace these.
    c.document->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    c.document->setLineWrapMode(QTextEdit::NoWrap);
    c.document->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.document->setContextMenuPolicy(Qt::CustomContextMenu);
    c.document->installEventFilter(this);

    c.okButton = new QPushButton(QStringLiteral("&OK"), this);
    c.okButton->setObjectName(QStringLiteral("okButton"));
    c.okButton->setDefault(true);
    c.printButton = new QPushButton(QStringLiteral("&Print..."), this);
    c.printButton->setObjectName(QStringLiteral("printButton"));

    // At the 13-pixel base font: the document at 8,8 (339 by 337), OK at 177,353
    // and Print at 267,353 (81 by 25), in a client area of 356 by 385.
    const QSize documentSize = scaledToFont(this, QSize(339, 337));
    c.document->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    c.document->setMinimumWidth(documentSize.width());
    c.document->setFixedHeight(documentSize.height());
    for (QPushButton* button : {c.okButton, c.printButton})
        button->setMinimumSize(81, 25);
    auto* view = new QHBoxLayout;
    // With the column's margins this gives the client width: 8 + 339 + 1 + 8 = 356. The buttons
    // ignore the extra pixel and end at 348, one past the document's right edge at 347. The height
    // adds up as 8 + 337 + 8 + 25 + 7 = 385.
    view->setContentsMargins(0, 0, 1, 0);
    view->addWidget(c.document);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(9);
    buttons->addStretch(1);
    buttons->addWidget(c.okButton);
    buttons->addWidget(c.printButton);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 7);
    column->setSpacing(8);
    column->addLayout(view);
    column->addLayout(buttons);
    fixDialogSize(this);

    // F1 and Esc close the window (Ctrl+F1 opens it).
    for (const QKeySequence& key : {QKeySequence(Qt::Key_F1), QKeySequence(Qt::Key_Escape)}) {
        auto* close = new QAction(this);
        close->setShortcut(key);
        addAction(close);
        connect(close, &QAction::triggered, this, &QDialog::reject);
    }

    // The edit commands act only while the document has the keyboard focus.
    c.copy = new QAction(QStringLiteral("&Copy"), c.document);
    c.copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    c.copy->setShortcutContext(Qt::WidgetShortcut);
    c.selectAll = new QAction(QStringLiteral("Select &All"), c.document);
    c.selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    c.selectAll->setShortcutContext(Qt::WidgetShortcut);
    c.document->addAction(c.copy);
    c.document->addAction(c.selectAll);

    c.contextMenu = new QMenu(this);
    c.contextMenu->addAction(c.copy);
    c.contextMenu->addSeparator();
    c.contextMenu->addAction(c.selectAll);

    connect(c.okButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(c.printButton, &QPushButton::clicked, this,
            [this] { runGuarded([this] { print(); }); });
    connect(c.copy, &QAction::triggered, c.document, &QTextEdit::copy);
    connect(c.selectAll, &QAction::triggered, c.document, &QTextEdit::selectAll);
    connect(c.document, &QTextEdit::selectionChanged, this, &ShortcutsWindow::updateEditActions);
    connect(c.document, &QTextEdit::textChanged, this, &ShortcutsWindow::updateEditActions);
    connect(c.document, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        updateEditActions();
        // For a scroll area such as QTextEdit the signal's position is relative to the viewport,
        // not to the widget with its frame, so the viewport does the mapping.
        m_controls.contextMenu->popup(m_controls.document->viewport()->mapToGlobal(pos));
    });
    updateEditActions();
}

void ShortcutsWindow::prepareShow() {
    placeOverParent(this, m_firstShow);
    loadDocument(functionsDocumentPath());
}

// The view is touched only after the whole file has been read, so a failure throws with the
// earlier text still in place.
void ShortcutsWindow::loadDocument(const std::string& path) {
    QByteArray data;
    switch (readWholeFile(path, data)) {
    case ReadResult::Ok:
        break;
    case ReadResult::CannotOpen:
        throw VaultryError(formatMessage(kCannotOpenFile, path));
    case ReadResult::CannotRead:
        throw VaultryError(kFailedToLoadStream);
    }
    QTextEdit* view = documentView();
    ::vaultry::loadDocument(data, *view->document());
    // Shows the new text from its beginning and leaves nothing selected.
    view->moveCursor(QTextCursor::Start);
    updateEditActions();
}

void ShortcutsWindow::printDocument(QPagedPaintDevice& device) const {
    // A copy laid out for the printer: its fonts at the printer's resolution and
    // its pages as big as the printable area.
    const std::unique_ptr<QTextDocument> document(documentView()->document()->clone());
    QPainter painter(&device);
    if (!painter.isActive())
        return; // the printing service has said what went wrong
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    layout->setPaintDevice(&device);
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setMargin(0);
    document->rootFrame()->setFrameFormat(frame);
    const QSizeF page(device.width(), device.height());
    // Splits the text into pages, so it must precede pageCount().
    document->setPageSize(page);

    QAbstractTextDocumentLayout::PaintContext context;
    // Text without a colour of its own is drawn in the palette's colour, which on a dark desktop
    // could be too light for paper.
    context.palette.setColor(QPalette::Text, Qt::black);
    const int pages = document->pageCount();
    for (int i = 0; i < pages; ++i) {
        // The painter already starts on the first page, so a new one is begun only between pages
        // and no blank sheet comes out at either end.
        if (i > 0)
            device.newPage();
        painter.save();
        // Moves page i of the tall document onto the sheet. With a page height of 1000 and i = 2,
        // the clip 2000 to 3000 lands at 0 to 1000. Without save and restore the shifts would add
        // up from page to page.
        painter.translate(0, -i * page.height());
        context.clip = QRectF(0, i * page.height(), page.width(), page.height());
        layout->draw(&painter, context);
        painter.restore();
    }
}

void ShortcutsWindow::print() {
    // The print dialog comes from the printing module, loaded now.
    printWithDialog(
        this, kPrintJobTitle,
        [](void* window, QPagedPaintDevice& printer) {
            // The window comes back as an untyped pointer, so the cast holds only while the last
            // argument of printWithDialog is this window.
            static_cast<const ShortcutsWindow*>(window)->printDocument(printer);
        },
        this);
}

// Reads m_controls, not controls(), because makeControls itself calls it before it has finished.
// Callers must see to it that the controls exist.
void ShortcutsWindow::updateEditActions() {
    const Controls& c = m_controls;
    c.copy->setEnabled(c.document->textCursor().hasSelection());
    c.selectAll->setEnabled(!c.document->document()->isEmpty());
}

// Needs a parent widget. Only actions added to the parent itself are searched, and the first
// enabled, visible match wins; the key then goes no further, so the dialog doesn't also act on it.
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
    if (hasControls() && watched == m_controls.document &&
        event->type() == QEvent::ShortcutOverride) {
        const QKeySequence keys = pressedKeys(static_cast<QKeyEvent*>(event));
        if (isShortcutOf(m_controls.copy, keys) || isShortcutOf(m_controls.selectAll, keys)) {
            // An ignored ShortcutOverride lets Qt look the key up among the shortcuts, where the
            // edit actions are found. Returning true keeps the event from the text view, which
            // would accept it and take the key as ordinary input.
            event->ignore();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vaultry
