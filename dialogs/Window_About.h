// TForm_About: the About window, with the version, the maker's notice and web
// address, and the Details and Credits boxes.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QIcon>
#include <QString>

#include <string>

class QAction;
class QFrame;
class QLabel;
class QPushButton;

namespace vaultry {

class TApp_Vaultry;

// The version text the window shows.
inline constexpr const char* kVersionText = "Version 1.03";

// The key of Settings.ini (section SETTINGS) that holds the web address the About
// window shows; when the key is missing the address given at build time applies,
// and an empty value hides the address.
inline constexpr const char* kWebAddressKey = "Web address";

// Vaultry's icon in every size it is drawn in, from the program's resources.
[[nodiscard]] QIcon ApplicationIcon();

// The web address: the key kWebAddressKey of Settings.ini in ProgramFolder, or the
// address given at build time when the key is missing.
[[nodiscard]] std::string WebAddress();

// The program file's modification time as the details box shows it: local time,
// seconds rounded down to an even number; the user's short date format and long
// time format (without a time zone), the time left out when it is exactly midnight.
[[nodiscard]] QString BuildTimeText(const QDateTime& modified);

// The details box's text: "Program location: ", TAB, the folder, six blanks, a
// line break, "Build:", three TABs, BuildTimeText(modified).
[[nodiscard]] QString DetailsText(const std::string& programFolder, const QDateTime& modified);

// The credits box's text: a sentence of thanks, then six roles, each with who
// filled it, separated by empty lines.
[[nodiscard]] QString CreditsText();

class TForm_About : public QDialog {
    Q_OBJECT

public:
    // A fixed-size window of 314 by 185 pixels, kept above other windows; the main
    // window is its parent and owner, and centres it on each show.
    explicit TForm_About(TApp_Vaultry* mainWindow);

    // Controls, by their object names. Non-owning; the window owns them.
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label9 = nullptr;
    QFrame* Bevel1 = nullptr;
    QPushButton* Button2 = nullptr; // "&OK"
    QPushButton* Button3 = nullptr; // "&Details..."
    QPushButton* Button1 = nullptr; // "Credi&ts..."
    QAction* Action1 = nullptr;     // Esc

    // The information box with DetailsText for this program file.
    void ShowDetails();
    // The information box with CreditsText.
    void ShowCredits();

protected:
    // Centres the window, sets the version, shows the web address (or hides it
    // with its "Updates:" line), and gives OK the focus.
    void FormShow();
    // Double-click on the icon: "No easter eggs here!".
    void Image1DblClick();
    // Click on the web address: opens it with the desktop's default handler.
    void Label9Click();

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TApp_Vaultry* m_main; // non-owning; the main window owns this window
    QString m_address;    // the web address shown, read on each show
    bool m_firstShow = true;
};

} // namespace vaultry
