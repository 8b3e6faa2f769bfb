/*
 * Shows the About window with its version, web address and the Details and Credits boxes, and
 * supplies the program icon. Constructing the window makes no controls; makeControls builds them
 * when they are first needed. Each show that the program asks for runs prepareShow, which reads
 * the address from the settings into m_address and hides its two lines when it is empty. The event
 * filter on the icon and the address label turns mouse events into actions, and opens m_address
 * whole, whatever the label has cut off.
 */
#include "gui/help/AboutDialog.h"

#include "core/settings/IniFile.h"
#include "core/settings/ProgramFolders.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/DialogFrame.h"
#include "gui/common/DialogPlacement.h"
#include "gui/common/DisplayText.h"
#include "gui/common/ElidedLabel.h"
#include "gui/common/MessageBoxes.h"
#include "vaultry/Version.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace vaultry {

namespace {

// A locale's time format without its time zone: the details box shows local time.
QString withoutTimeZone(const QString& format) {
    // Inside single quotes a t is literal text and stays; outside them each t goes, with the
    // blanks before it. "HH:mm:ss t" gives "HH:mm:ss", and in "HH 'at' mm tttt" the quoted word
    // survives. The final trim takes the blank left when the zone came first.
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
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
    return result.trimmed();
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text keeps Qt from reading markup into a text that looks like it.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(81, 25);
    return button;
}

} // namespace

QIcon applicationIcon() {
    QIcon icon;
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
    // The remainder of a negative number is negative in C++, so it is first brought to 0 or 1 to
    // round down on both sides of 1970: 7 becomes 6, while -3 has the remainder -1, turned into 1,
    // and becomes -4.
    seconds -= ((seconds % 2) + 2) % 2;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
    const QLocale locale;
    QString text = locale.toString(local.date(), QLocale::ShortFormat);
    // The test follows the rounding, so a file stamped one second after midnight also shows its
    // date alone.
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

AboutDialog::AboutDialog(QWidget* parent) : LazyDialog(parent, kDialogFlags) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
}

// Defined here since the header merely declares ElidedLabel, and turning the pointer into a
// QLabel* needs the full class.
QLabel* AboutDialog::webAddressLabel() const {
    return controls().webAddress;
}

void AboutDialog::makeControls() {
    Controls& c = m_controls;
    // The icon is assigned once, when the window is made.
    c.icon = new QLabel(this);
    c.icon->setFixedSize(33, 33);
    c.icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    c.icon->setPixmap(applicationIcon().pixmap(QSize(32, 32)));
    // A QLabel has no signal for a double-click, so the window watches its events; the address
    // label gets the same filter for clicks.
    c.icon->installEventFilter(this);

    QLabel* name = makeLabel(this, "nameLabel", QStringLiteral("Vaultry"));
    c.version = makeLabel(this, "versionLabel", QString::fromLatin1(kVersionText));
    QLabel* description =
        makeLabel(this, "descriptionLabel", QStringLiteral("Disk cataloging program"));
    QLabel* notice = makeLabel(this, "noticeLabel",
                               QStringLiteral("Copyright (c) 2026 the Vaultry contributors"));
    c.updates = makeLabel(this, "updatesLabel", QStringLiteral("Updates:"));
    c.webAddress = new ElidedLabel(Qt::ElideRight, this);
    c.webAddress->setObjectName(QStringLiteral("webAddressLabel"));
    QFont link = c.webAddress->font();
    link.setUnderline(true);
    c.webAddress->setFont(link);
    c.webAddress->setCursor(Qt::PointingHandCursor);
    c.webAddress->installEventFilter(this);
    // Hidden without an address, the two lines keep their room.
    for (QLabel* label : {c.updates, static_cast<QLabel*>(c.webAddress)}) {
        QSizePolicy policy = label->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        label->setSizePolicy(policy);
    }
    // A long address does not widen the window; it is cut with an ellipsis.
    c.webAddress->setSizePolicy(QSizePolicy::Ignored, c.webAddress->sizePolicy().verticalPolicy());

    // A sunken line along the bottom edge of the bevel's box.
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(2);

    c.okButton = makeButton(this, "okButton", QStringLiteral("&OK"));
    c.okButton->setDefault(true);
    c.detailsButton = makeButton(this, "detailsButton", QStringLiteral("&Details..."));
    c.creditsButton = makeButton(this, "creditsButton", QStringLiteral("Credi&ts..."));

    // At the 13-pixel base font: the icon at 8,6 (33 by 33); the texts from 48,8
    // down to the address at 48,120; the line at 8,144 (297 by 2); the buttons at
    // 48, 136 and 224 on 154 (81 by 25); a client area of 314 by 185.
    auto* texts = new QVBoxLayout;
    // These margins and gaps add up to the positions above. The texts start at 6 + 2 = 8 from the
    // top and 8 + 33 + 7 = 48 from the left. The address ends at 120 + 13 = 133; 11 more gives the
    // line at 144, and 2 + 8 more the buttons at 154. Their 25 and the lower margin of 6 make 185.
    texts->setContentsMargins(0, 2, 0, 0);
    texts->setSpacing(0);
    // The number is the gap above the label: with rows 13 high the version starts at 8 + 13 + 3 =
    // 24, the description at 24 + 13 + 11 = 48.
    const std::pair<QLabel*, int> rows[] = {{name, 0},   {c.version, 3},  {description, 11},
                                            {notice, 3}, {c.updates, 27}, {c.webAddress, 3}};
    for (const auto& [label, above] : rows) {
        label->setMinimumHeight(13);
        texts->addSpacing(above);
        texts->addWidget(label);
    }
    auto* top = new QHBoxLayout;
    top->setSpacing(7);
    top->addWidget(c.icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    // 40 is the icon's 33 plus the gap of 7, which lines the buttons up with the texts; 48 + 3 *
    // 81 + 2 * 7 + 9 gives the width of 314.
    buttons->setContentsMargins(40, 0, 0, 0);
    buttons->setSpacing(7);
    for (QPushButton* button : {c.okButton, c.detailsButton, c.creditsButton})
        buttons->addWidget(button);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 9, 6);
    column->setSpacing(0);
    column->addLayout(top);
    column->addSpacing(11);
    column->addWidget(line);
    column->addSpacing(8);
    column->addLayout(buttons);
    // The address has the room the texts have at the base font, 257 pixels.
    c.webAddress->setMinimumWidth(scaledToFont(this, QSize(257, 13)).width());
    // The size is fixed once the layout is complete and the address has its minimum width, as its
    // Ignored policy asks for no width of its own.
    fixDialogSize(this);

    auto* close = new QAction(this);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(close);

    connect(c.okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QAction::triggered, this, &QDialog::reject);
    connect(c.detailsButton, &QPushButton::clicked, this,
            [this] { runGuarded([this] { showDetails(); }); });
    connect(c.creditsButton, &QPushButton::clicked, this,
            [this] { runGuarded([this] { showCredits(); }); });
}

void AboutDialog::showDetails() {
    const QDateTime modified = QFileInfo(QString::fromStdString(executablePath())).lastModified();
    informationBox(this, detailsText(programFolder(), modified).toStdString());
}

void AboutDialog::showCredits() {
    informationBox(this, creditsText().toStdString());
}

void AboutDialog::prepareShow() {
    placeOverParent(this, m_firstShow);
    const Controls& c = controls();
    c.version->setText(QString::fromLatin1(kVersionText));
    m_address = displayText(webAddress());
    c.webAddress->setWholeText(m_address);
    // Set both ways on each show, since the address may have been filled in or emptied since the
    // last one.
    c.updates->setVisible(!m_address.isEmpty());
    c.webAddress->setVisible(!m_address.isEmpty());
    c.okButton->setFocus();
}

void AboutDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window; it
    // must neither move the window nor read the settings again.
    if (!event->spontaneous())
        runGuarded([this] { prepareShow(); });
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    // m_controls is read directly below, so that an event never makes the controls; without them
    // it just goes on to the base class.
    if (!hasControls())
        return QDialog::eventFilter(watched, event);
    const Controls& c = m_controls;
    if (watched == c.icon && event->type() == QEvent::MouseButtonDblClick) {
        runGuarded([this] { informationBox(this, "No easter eggs here!"); });
        return true;
    }
    // The release counts, as with a button: the label that was pressed also gets a release outside
    // its bounds, so the position is checked and dragging off cancels the click.
    if (watched == c.webAddress && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        c.webAddress->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        // What the desktop does with the address is its own affair; nothing is
        // reported.
        runGuarded([this] { QDesktopServices::openUrl(QUrl::fromUserInput(m_address)); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vaultry
