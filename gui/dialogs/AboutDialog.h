// The About window: the version, the maker's notice and web address, and the
// Details and Credits boxes.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QIcon>
#include <QString>

#include <string>

class QLabel;
class QPushButton;

namespace vaultry {

// The key of Settings.ini (section SETTINGS) that holds the web address the About
// window shows; when the key is missing the address given at build time applies,
// and an empty value hides the address.
inline constexpr const char* kWebAddressKey = "Web address";

// Vaultry's icon in every size it is drawn in, from the program's resources.
[[nodiscard]] QIcon applicationIcon();

// The web address: the key kWebAddressKey of Settings.ini, or the
// address given at build time when the key is missing.
[[nodiscard]] std::string webAddress();

// The program file's modification time as the details box shows it: local time,
// seconds rounded down to an even number; the user's short date format and long
// time format (without a time zone), the time left out when it is exactly midnight.
[[nodiscard]] QString buildTimeText(const QDateTime& modified);

// The details box's text: "Program location: ", TAB, the folder, six blanks, a
// line break, "Build:", three TABs, buildTimeText(modified).
[[nodiscard]] QString detailsText(const std::string& programFolder, const QDateTime& modified);

// The credits box's text: a sentence of thanks, then six roles, each with who
// filled it, separated by empty lines.
[[nodiscard]] QString creditsText();

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    // A fixed-size window of 314 by 185 pixels, kept above other windows; the main
    // window is its parent and owner, and the window centres itself over it on
    // each show.
    explicit AboutDialog(QWidget* parent);

    // The information box with detailsText for this program file.
    void showDetails();
    // The information box with creditsText.
    void showCredits();

    [[nodiscard]] QLabel* iconLabel() const { return m_icon; }
    [[nodiscard]] QLabel* versionLabel() const { return m_version; }
    [[nodiscard]] QLabel* updatesLabel() const { return m_updates; }
    [[nodiscard]] QLabel* webAddressLabel() const { return m_webAddress; }
    [[nodiscard]] QPushButton* okButton() const { return m_okButton; }
    [[nodiscard]] QPushButton* detailsButton() const { return m_detailsButton; }
    [[nodiscard]] QPushButton* creditsButton() const { return m_creditsButton; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Each show: centre the window, set the version, show the web address (or hide
    // it with its "Updates:" line), and give OK the focus.
    void prepareShow();

    // Controls; owned by the window (Qt parent).
    QLabel* m_icon = nullptr; // double-click: "No easter eggs here!"
    QLabel* m_version = nullptr;
    QLabel* m_updates = nullptr;    // "Updates:"
    QLabel* m_webAddress = nullptr; // click: opens the address
    QPushButton* m_okButton = nullptr;
    QPushButton* m_detailsButton = nullptr;
    QPushButton* m_creditsButton = nullptr;
    QString m_address; // the web address shown, read on each show
    bool m_firstShow = true;
};

} // namespace vaultry
