/*
 * Builds the About window and the texts of its two information boxes. The constructor creates the
 * controls once; each show not caused by the window system runs FormShow, which reads the web
 * address again into m_address. The icon and the address are plain labels, so eventFilter turns
 * their mouse events into Image1DblClick and Label9Click, the latter opening the address that
 * FormShow stored. For the details box, the program file's modification time passes through
 * BuildTimeText into DetailsText.
 */
#include "dialogs/Window_About.h"

#include "app/Applic.h"
#include "app/Busy.h"
#include "app/Global.h"
#include "app/IniFile.h"
#include "browse/CatalogTreeModel.h"
#include "dialogs/DialogTools.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>

#ifndef VAULTRY_HOME_PAGE
#define VAULTRY_HOME_PAGE ""
#endif

namespace vaultry {

namespace {

// A locale's time format without its time zone: the details box shows local time.
QString WithoutTimeZone(const QString& format) {
    QString result;
    // In a locale format, text between single quotes is literal, so a t there is kept. A doubled
    // quote flips the flag twice and leaves it as it was.
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'')
            quoted = !quoted;
        // With "h:mm:ss AP t" the t is dropped along with the blank before it, leaving "h:mm:ss
        // AP". A run such as tttt is dropped one letter at a time.
        if (!quoted && c == u't') {
            // Drop the zone and the blank that parts it from the time.
            while (!result.isEmpty() && result.back().isSpace())
                result.chop(1);
            continue;
        }
        result.append(c);
    }
    return result.trimmed();
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // The address label gets its text from Settings.ini; as plain text, markup in it is shown
    // literally instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int left) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // The lefts 48, 136 and 224 with width 81 leave gaps of 7 pixels, and the last button ends at
    // 305, where the line above the buttons ends too.
    button->setGeometry(left, 154, 81, 25);
    return button;
}

} // namespace

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vaultry-%1.png").arg(size), QSize(size, size));
    return icon;
}

std::string WebAddress() {
    // Settings.ini is consulted on each call and nothing is kept, so a changed address appears the
    // next time the window is shown.
    return IniFile(ProgramFolder + "Settings.ini")
        .ReadString("SETTINGS", kWebAddressKey, VAULTRY_HOME_PAGE);
}

QString BuildTimeText(const QDateTime& modified) {
    // Two-second precision, like a FAT file time: the seconds are always even.
    qint64 seconds = modified.toSecsSinceEpoch();
    // The % operator gives -1 for a negative odd number, so the remainder is brought to 0 or 1
    // first. Rounding then goes down on both sides of 1970: 7 becomes 6, and -3 becomes -4, not
    // -2.
    seconds -= ((seconds % 2) + 2) % 2;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
    const QLocale locale;
    QString text = locale.toString(local.date(), QLocale::ShortFormat);
    // Tested after rounding, so a file stamped 00:00:01 counts as midnight and shows its date
    // alone.
    if (local.time() != QTime(0, 0))
        text += u' ' + locale.toString(local.time(),
                                       WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
    return text;
}

QString DetailsText(const std::string& programFolder, const QDateTime& modified) {
    return QStringLiteral("Program location: \t") + DisplayText(programFolder) +
           QStringLiteral("      \nBuild:\t\t\t") + BuildTimeText(modified);
}

QString CreditsText() {
    return QStringLiteral(
        "Vaultry would not be what it is without the people who gave it their time "
        "and their ideas. Thank you all.\n"
        "\n"
        "Support and code portions: the Vaultry contributors\n"
        "\n"
        "Installer: the Vaultry contributors, with the build system's install rules\n"
        "\n"
        "Program compression: none needed; the Vaultry contributors keep it small\n"
        "\n"
        "Beta testing: everyone who catalogued their disks with early versions\n"
        "\n"
        "Special thanks: everyone who reported a bug or sent a catalog that broke Vaultry\n"
        "\n"
        "Web based support: the Vaultry contributors, at the project's home page");
}

TForm_About::TForm_About(TApp_Vaultry* mainWindow) : QDialog(mainWindow), m_main(mainWindow) {
    setObjectName(QStringLiteral("Form_About"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFixedSize(314, 185);

    // FormCreate: the icon is assigned once.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 6, 33, 33);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(ApplicationIcon().pixmap(QSize(32, 32)));
    Image1->installEventFilter(this);

    Label1 = MakeLabel(this, "Label1", QStringLiteral("Vaultry"), 48, 8);
    Label2 = MakeLabel(this, "Label2", QString::fromLatin1(kVersionText), 48, 24);
    Label3 = MakeLabel(this, "Label3", QStringLiteral("Disk cataloging program"), 48, 48);
    Label6 = MakeLabel(this, "Label6",
                       QStringLiteral("Copyright (c) 2026 the Vaultry contributors"), 48, 64);
    Label7 = MakeLabel(this, "Label7", QStringLiteral("Updates:"), 48, 104);
    Label9 = MakeLabel(this, "Label9", QString(), 48, 120);
    QFont link = Label9->font();
    link.setUnderline(true);
    Label9->setFont(link);
    Label9->setCursor(Qt::PointingHandCursor);
    Label9->installEventFilter(this);

    // A line along the bottom edge of the bevel's box.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 136 + 10 - 2, 297, 2);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    Button2 = MakeButton(this, "Button2", QStringLiteral("&OK"), 48);
    Button2->setDefault(true);
    Button3 = MakeButton(this, "Button3", QStringLiteral("&Details..."), 136);
    Button1 = MakeButton(this, "Button1", QStringLiteral("Credi&ts..."), 224);

    Action1 = new QAction(this);
    Action1->setObjectName(QStringLiteral("Action1"));
    Action1->setShortcut(QKeySequence(Qt::Key_Escape));
    // The shortcut works only once the action is added to a widget; being the window's child is
    // not enough.
    addAction(Action1);

    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
    connect(Action1, &QAction::triggered, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ShowDetails(); }); });
    connect(Button1, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ShowCredits(); }); });
}

void TForm_About::ShowDetails() {
    const QDateTime modified = QFileInfo(QString::fromStdString(ExecutablePath())).lastModified();
    InformationBox(this, DetailsText(ProgramFolder, modified).toStdString());
}

void TForm_About::ShowCredits() {
    InformationBox(this, CreditsText().toStdString());
}

void TForm_About::FormShow() {
    PlaceOverMainWindow(*m_main, this, m_firstShow);
    Label2->setText(QString::fromLatin1(kVersionText));
    m_address = DisplayText(WebAddress());
    Label9->setText(m_address);
    // The constructor sized this label before the address was known. Without a new size the
    // address would be cut off, and the click test in eventFilter, which uses the label's
    // rectangle, would miss it.
    Label9->adjustSize();
    Label7->setVisible(!m_address.isEmpty());
    Label9->setVisible(!m_address.isEmpty());
    Button2->setFocus();
}

void TForm_About::Image1DblClick() {
    InformationBox(this, "No easter eggs here!");
}

// fromUserInput also takes an address written without a scheme and adds one.
void TForm_About::Label9Click() {
    // What the desktop does with the address is its own affair; nothing is reported.
    QDesktopServices::openUrl(QUrl::fromUserInput(m_address));
}

void TForm_About::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window;
    // they must not recentre the window or move the focus.
    if (!event->spontaneous())
        RunGuarded([this] { FormShow(); });
}

bool TForm_About::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonDblClick) {
        RunGuarded([this] { Image1DblClick(); });
        return true;
    }
    // Acts on release, like a button: a press dragged off the label before letting go opens
    // nothing.
    if (watched == Label9 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        Label9->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        RunGuarded([this] { Label9Click(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vaultry
