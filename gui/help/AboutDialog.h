// The About window: the version, the maker's notice and web address, and the
// Details and Credits boxes. Its controls are made when it is first shown or a
// control is first asked for.
#pragma once

#include "gui/common/LazyDialog.h"
#include <QDateTime>

#include <QIcon>
#include <QString>

#include <string>

class QLabel;
class QPushButton;

namespace vaultry {
class ElidedLabel;
}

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

class AboutDialog : public LazyDialog {
    Q_OBJECT

public:
    // A fixed-size window, 314 by 185 pixels at the 13-pixel base font, kept above
    // other windows; the main window is its parent and owner, and the window
    // centres itself over it on each show. A web address too long for the window
    // ends in an ellipsis and shows whole in its tooltip.
    explicit AboutDialog(QWidget* parent);

    // Makes the controls before the window first shows.

    // The information box with detailsText for this program file.
    void showDetails();
    // The information box with creditsText.
    void showCredits();

    // The controls, made on the first call.
    [[nodiscard]] QLabel* iconLabel() const { return controls().icon; }
    [[nodiscard]] QLabel* versionLabel() const { return controls().version; }
    [[nodiscard]] QLabel* updatesLabel() const { return controls().updates; }
    [[nodiscard]] QLabel* webAddressLabel() const;
    [[nodiscard]] QPushButton* okButton() const { return controls().okButton; }
    [[nodiscard]] QPushButton* detailsButton() const { return controls().detailsButton; }
    [[nodiscard]] QPushButton* creditsButton() const { return controls().creditsButton; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Controls; owned by the window (Qt parent).
    struct Controls {
        QLabel* icon = nullptr; // double-click: "No easter eggs here!"
        QLabel* version = nullptr;
        QLabel* updates = nullptr;         // "Updates:"
        ElidedLabel* webAddress = nullptr; // click: opens the address
        QPushButton* okButton = nullptr;
        QPushButton* detailsButton = nullptr;
        QPushButton* creditsButton = nullptr;
    };
    // The controls, made and laid out on the first call.
    [[nodiscard]] const Controls& controls() const {
        ensureControls();
        return m_controls;
    }
    void makeControls() override;
    // Each show: centre the window, set the version, show the web address (or hide
    // it with its "Updates:" line), and give OK the focus.
    void prepareShow();

    Controls m_controls;
    QString m_address; // the web address shown, read on each show
    bool m_firstShow = true;
};

} // namespace vaultry
