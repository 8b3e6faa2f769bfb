/*
 * Shows an RTF document in a read-only, non-modal window that can print it and copy from it.
 * FormShow has LoadDocument read Functions.rtf into RichEdit1, and Button2Click hands the chosen
 * printer to PrintDocument, which lays out a copy of that document. Text and selection changes run
 * UpdateEditActions, which keeps the copy and select commands in step. Key presses that the
 * window's controls leave unused reach keyPressEvent, which offers them to the main window's
 * actions before the dialog's own handling.
 */
#include "dialogs/Window_Shortcuts.h"

#include "app/Applic.h"
#include "app/Busy.h"
#include "app/Errors.h"
#include "app/Global.h"
#include "dialogs/DialogTools.h"
#include "dialogs/RtfReader.h"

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

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace vaultry {

namespace {

// The key of a key event as a shortcut, keypad keys counted as the main ones.
QKeySequence PressedKeys(const QKeyEvent* event) {
    // Ctrl with the keypad's 5 arrives with an extra keypad flag; clearing it makes the key equal
    // to a shortcut written Ctrl+5.
    return QKeySequence(
        QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
}

bool IsShortcutOf(const QAction* action, const QKeySequence& keys) {
    for (const QKeySequence& shortcut : action->shortcuts()) {
        if (shortcut.matches(keys) == QKeySequence::ExactMatch)
            return true;
    }
    return false;
}

// The whole file, by its bytes. Throws "Cannot open file %s" when it can't be
// opened, "Failed to Load Stream" when it can't be read (a folder, an I/O error).
QByteArray ReadDocumentFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw VaultryError(FormatMessage(kCannotOpenFile, path));
    QByteArray data;
    char buffer[65536];
    for (;;) {
        // One read may return fewer bytes than asked for, so only 0 marks the end of the file.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            throw VaultryError(kFailedToLoadStream);
        }
        data.append(buffer, n);
    }
    ::close(fd);
    return data;
}

} // namespace

TForm_Shortcuts::TForm_Shortcuts(TApp_Vaultry* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      m_main(mainWindow) {
    setObjectName(QStringLiteral("Form_Shortcuts"));
    setWindowTitle(QStringLiteral("Additional functions"));
    setModal(false);
    setFixedSize(356, 385);

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(8, 8, 339, 337);
    RichEdit1->setReadOnly(true);
    // setReadOnly sets the interaction flags itself, so these must follow it; they add selecting
    // by keyboard.
    RichEdit1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    RichEdit1->installEventFilter(this);

    Button1 = new QPushButton(QStringLiteral("&OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(177, 353, 81, 25);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&Print..."), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(267, 353, 81, 25);

    Close_F1 = new QAction(this);
    Close_F1->setObjectName(QStringLiteral("Close_F1"));
    Close_F1->setShortcut(QKeySequence(Qt::Key_F1));
    Close_Esc = new QAction(this);
    Close_Esc->setObjectName(QStringLiteral("Close_Esc"));
    Close_Esc->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(Close_F1);
    addAction(Close_Esc);

    // The edit commands act only while the document has the keyboard focus.
    EditCopy1 = new QAction(QStringLiteral("&Copy"), RichEdit1);
    EditCopy1->setObjectName(QStringLiteral("EditCopy1"));
    EditCopy1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    EditCopy1->setShortcutContext(Qt::WidgetShortcut);
    EditSelectAll1 = new QAction(QStringLiteral("Select &All"), RichEdit1);
    EditSelectAll1->setObjectName(QStringLiteral("EditSelectAll1"));
    EditSelectAll1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    EditSelectAll1->setShortcutContext(Qt::WidgetShortcut);
    RichEdit1->addAction(EditCopy1);
    RichEdit1->addAction(EditSelectAll1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(EditCopy1);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(EditSelectAll1);

    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button2, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { Button2Click(); }); });
    connect(Close_F1, &QAction::triggered, this, &QDialog::reject);
    connect(Close_Esc, &QAction::triggered, this, &QDialog::reject);
    connect(EditCopy1, &QAction::triggered, RichEdit1, &QTextEdit::copy);
    connect(EditSelectAll1, &QAction::triggered, RichEdit1, &QTextEdit::selectAll);
    connect(RichEdit1, &QTextEdit::selectionChanged, this, &TForm_Shortcuts::UpdateEditActions);
    connect(RichEdit1, &QTextEdit::textChanged, this, &TForm_Shortcuts::UpdateEditActions);
    // For a scroll area the position is in viewport coordinates, so the viewport, not the text
    // view, maps it to the screen.
    connect(RichEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        UpdateEditActions();
        PopupMenu1->popup(RichEdit1->viewport()->mapToGlobal(pos));
    });
    UpdateEditActions();
}

void TForm_Shortcuts::FormShow() {
    PlaceOverMainWindow(*m_main, this, m_firstShow);
    LoadDocument(ProgramFolder + "Functions.rtf");
}

void TForm_Shortcuts::LoadDocument(const std::string& path) {
    // Reads the whole file before the document is touched, so a file that can't be opened or read
    // leaves the text shown before in place.
    const QByteArray data = ReadDocumentFile(path);
    ::vaultry::LoadDocument(data, *RichEdit1->document());
    RichEdit1->moveCursor(QTextCursor::Start);
    UpdateEditActions();
}

void TForm_Shortcuts::PrintDocument(QPagedPaintDevice& device) const {
    // A copy laid out for the printer: its fonts at the printer's resolution and
    // its pages as big as the printable area.
    const std::unique_ptr<QTextDocument> document(RichEdit1->document()->clone());
    // Constructing the painter starts the print job and its first page; its destructor ends the
    // job on return.
    QPainter painter(&device);
    if (!painter.isActive())
        return; // the printing service has said what went wrong
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    // Font sizes in points are converted with this device's resolution; without it the text would
    // be laid out for the screen and come out tiny on a fine printer.
    layout->setPaintDevice(&device);
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setMargin(0);
    document->rootFrame()->setFrameFormat(frame);
    const QSizeF page(device.width(), device.height());
    // The page size cuts the layout into pages, so pageCount is read only after it.
    document->setPageSize(page);

    QAbstractTextDocumentLayout::PaintContext context;
    // On a dark desktop theme the default text colour may be light and would hardly show on paper.
    context.palette.setColor(QPalette::Text, Qt::black);
    const int pages = document->pageCount();
    for (int i = 0; i < pages; ++i) {
        // The painter has opened the first page already; a newPage before it would leave a blank
        // sheet.
        if (i > 0)
            device.newPage();
        painter.save();
        // The layout is one tall strip of pages. With a page height of 1000 and i = 2, the strip
        // moves up by 2000, so its part from 2000 to 3000 lands on the sheet at 0 to 1000, and the
        // clip keeps out the neighbouring pages. save and restore stop the shifts from adding up.
        painter.translate(0, -i * page.height());
        context.clip = QRectF(0, i * page.height(), page.width(), page.height());
        layout->draw(&painter, context);
        painter.restore();
    }
}

void TForm_Shortcuts::Button2Click() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog1"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The name has to be set before PrintDocument, whose painter starts the job.
    printer.setDocName(QString::fromLatin1(kPrintJobTitle));
    PrintDocument(printer);
}

void TForm_Shortcuts::UpdateEditActions() {
    EditCopy1->setEnabled(RichEdit1->textCursor().hasSelection());
    EditSelectAll1->setEnabled(!RichEdit1->document()->isEmpty());
}

void TForm_Shortcuts::keyPressEvent(QKeyEvent* event) {
    const QKeySequence keys = PressedKeys(event);
    for (QAction* action : m_main->actions()) {
        // The first enabled, visible action with this shortcut takes the key and ends the search,
        // so one press triggers at most one action here.
        if (action->isEnabled() && action->isVisible() && IsShortcutOf(action, keys)) {
            action->trigger();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

bool TForm_Shortcuts::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+C and Ctrl+A in the document go to the window's edit commands, not to
    // the text view's own handling of those keys.
    if (watched == RichEdit1 && event->type() == QEvent::ShortcutOverride) {
        const QKeySequence keys = PressedKeys(static_cast<QKeyEvent*>(event));
        if (IsShortcutOf(EditCopy1, keys) || IsShortcutOf(EditSelectAll1, keys)) {
            // An ignored ShortcutOverride lets Qt go on to look for a matching shortcut; returning
            // true keeps the text view from accepting the event and claiming the key for itself.
            event->ignore();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vaultry
