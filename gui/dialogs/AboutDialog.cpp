/*
 * Builds the About window and the texts it shows. The constructor lays out fixed controls once and
 * leaves the web address label empty; each show that the program itself starts runs prepareShow,
 * which reads the address again and fills or hides its two lines. The address is kept in
 * m_address, and a click on the label, caught by the event filter, opens that same string. The
 * Details and Credits buttons put texts made by the free functions into an information box.
 */
#include "gui/dialogs/AboutDialog.h"

#include "core/settings/IniFile.h"
#include "core/settings/ProgramFolders.h"
#include "gui/BusyProtocol.h"
#include "gui/DisplayText.h"
#include "gui/dialogs/DialogPlacement.h"
#include "gui/dialogs/MessageBoxes.h"
#include "vaultry/Version.h"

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

namespace vaultry {

namespace {

// A locale's time format without its time zone: the details box shows local time.
QString withoutTimeZone(const QString& format) {
    // Copies the format character by character and leaves out each t that stands outside quotes,
    // so "HH:mm:ss t" and "HH:mm:ss tttt" both become "HH:mm:ss".
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // Text in single quotes is literal, so a t inside it stays. A doubled quote flips the flag
        // twice and leaves the state as it was.
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't') {
            // Drop the zone and the blank that parts it from the time.
            while (!result.isEmpty() && result.back().isSpace())
                result.chop(1);
            continue;
        }
        result.append(c);
    }
    // A format that begins with the zone leaves its blank at the front, where the loop finds
    // nothing to chop; trimming removes it.
    return result.trimmed();
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // The web address comes from the settings file; as plain text, any markup in it shows
    // literally instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    // No layout manages these labels, so each has to be sized to its text here, and again whenever
    // the text changes.
    label->adjustSize();
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, int left) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // The buttons share one row, 154 to 179 in a window 185 high. At lefts of 48, 136 and 224 a
    // width of 81 leaves gaps of 7 pixels, and the last button ends at 305, level with the line
    // above.
    button->setGeometry(left, 154, 81, 25);
    return button;
}

} // namespace

QIcon applicationIcon() {
    QIcon icon;
    // Each size has its own image, 32 giving ":/icons/vaultry-32.png", so a size in this list
    // needs a matching resource.
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vaultry-%1.png").arg(size), QSize(size, size));
    return icon;
}

std::string webAddress() {
    return IniFile(settingsFilePath()).readString("SETTINGS", kWebAddressKey, kDefaultHomePage);
}

QString buildTimeText(const QDateTime& modified) {
    // Two-second precision, like a FAT file time: the seconds are always even.
    qint64 seconds = modified.toSecsSinceEpoch();
    // The remainder of a negative number is negative in C++, so it is brought into 0 to 1 first. A
    // time of 7 becomes 6, and -3 becomes -4: both round down, also before 1970.
    seconds -= ((seconds % 2) + 2) % 2;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
    const QLocale locale;
    QString text = locale.toString(local.date(), QLocale::ShortFormat);
    // The test sees the rounded local time, so a file changed at 00:00:01 also shows its date
    // alone.
    if (local.time() != QTime(0, 0))
        text += u' ' + locale.toString(local.time(),
                                       withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
    return text;
}

QString detailsText(const std::string& programFolder, const QDateTime& modified) {
    return QStringLiteral("Program location: \t") + displayText(programFolder) +
           QStringLiteral("      \nBuild:\t\t\t") + buildTimeText(modified);
}

QString creditsText() {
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

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // The controls stand at absolute positions, so the window must not be resized; a control moved
    // or added has to fit these measures.
    setFixedSize(314, 185);

    // The icon is assigned once, when the window is made.
    m_icon = new QLabel(this);
    m_icon->setGeometry(8, 6, 33, 33);
    m_icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_icon->setPixmap(applicationIcon().pixmap(QSize(32, 32)));
    // A QLabel has no click signal, so the window watches the events of the icon and of the
    // address label in eventFilter.
    m_icon->installEventFilter(this);

    makeLabel(this, "nameLabel", QStringLiteral("Vaultry"), 48, 8);
    m_version = makeLabel(this, "versionLabel", QString::fromLatin1(kVersionText), 48, 24);
    makeLabel(this, "descriptionLabel", QStringLiteral("Disk cataloging program"), 48, 48);
    makeLabel(this, "noticeLabel", QStringLiteral("Copyright (c) 2026 the Vaultry contributors"),
              48, 64);
    m_updates = makeLabel(this, "updatesLabel", QStringLiteral("Updates:"), 48, 104);
    // Empty until prepareShow sets the address and sizes the label to it.
    m_webAddress = makeLabel(this, "webAddressLabel", QString(), 48, 120);
    QFont link = m_webAddress->font();
    link.setUnderline(true);
    m_webAddress->setFont(link);
    m_webAddress->setCursor(Qt::PointingHandCursor);
    m_webAddress->installEventFilter(this);

    // A line along the bottom edge of the bevel's box.
    auto* line = new QFrame(this);
    // The box begins at 136 and is 10 high; its last two pixels begin at 136 + 10 - 2 = 144.
    line->setGeometry(8, 136 + 10 - 2, 297, 2);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    m_okButton = makeButton(this, "okButton", QStringLiteral("&OK"), 48);
    m_okButton->setDefault(true);
    m_detailsButton = makeButton(this, "detailsButton", QStringLiteral("&Details..."), 136);
    m_creditsButton = makeButton(this, "creditsButton", QStringLiteral("Credi&ts..."), 224);

    auto* close = new QAction(this);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    // The shortcut works only once its action belongs to a widget.
    addAction(close);

    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QAction::triggered, this, &QDialog::reject);
    connect(m_detailsButton, &QPushButton::clicked, this,
            [this] { runGuarded([this] { showDetails(); }); });
    connect(m_creditsButton, &QPushButton::clicked, this,
            [this] { runGuarded([this] { showCredits(); }); });
}

void AboutDialog::showDetails() {
    // The build time is the modification time of the program file on disk, not a time compiled
    // into it.
    const QDateTime modified = QFileInfo(QString::fromStdString(executablePath())).lastModified();
    informationBox(this, detailsText(programFolder(), modified).toStdString());
}

void AboutDialog::showCredits() {
    informationBox(this, creditsText().toStdString());
}

void AboutDialog::prepareShow() {
    placeOverParent(this, m_firstShow);
    m_version->setText(QString::fromLatin1(kVersionText));
    // Read on each show, so the label and the click follow the same value until the next show.
    m_address = displayText(webAddress());
    m_webAddress->setText(m_address);
    // The label keeps the size of its former text otherwise, and the click test in eventFilter
    // goes by the label's rectangle.
    m_webAddress->adjustSize();
    // Both lines depend on the same test, so that "Updates:" never stands without an address below
    // it.
    m_updates->setVisible(!m_address.isEmpty());
    m_webAddress->setVisible(!m_address.isEmpty());
    m_okButton->setFocus();
}

void AboutDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // they must not move the window or the focus.
    if (!event->spontaneous())
        runGuarded([this] { prepareShow(); });
}

// Returning true ends the handling of an event here; events that match neither case go on to the
// base class.
bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_icon && event->type() == QEvent::MouseButtonDblClick) {
        runGuarded([this] { informationBox(this, "No easter eggs here!"); });
        return true;
    }
    // The address opens on release, and only if the pointer is still over the label, so a user can
    // press, drag away and let go without opening it. The position is relative to the label, as
    // its rect() is. An address written without a scheme gets one from fromUserInput.
    if (watched == m_webAddress && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        m_webAddress->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        // What the desktop does with the address is its own affair; nothing is
        // reported.
        runGuarded([this] { QDesktopServices::openUrl(QUrl::fromUserInput(m_address)); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vaultry
