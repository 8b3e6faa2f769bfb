// TApp_Vaultry: the settings file Settings.ini beside the program and the window
// placement it keeps: what is read when the window is created and first shown,
// what is written at close, and the normal bounds written before every maximise.
//
// Bounds in the file are the outer frame's left and top and the window's own
// width and height: pos() and size() of the window. Applying them is move() and
// resize(), so what is saved is exactly what comes back.
#include "app/Applic.h"

#include "app/Busy.h"
#include "app/Global.h"
#include "app/IniFile.h"

#include <QAction>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <exception>
#include <utility>

namespace vaultry {

namespace {

// The one section all keys live in, as it is written.
constexpr char kSection[] = "SETTINGS";
// "Window state" is read under this spelling; names match without regard to
// case, so it is the same section.
constexpr char kStateSection[] = "Settings";

constexpr int kDefaultListWidth = 200;
constexpr int kDefaultPanelHeight = 120;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// The program file set by SetProgramFile; empty means the running executable.
std::string g_programFile;

} // namespace

std::string TApp_Vaultry::ProgramFile() {
    return g_programFile.empty() ? ExecutablePath() : g_programFile;
}

void TApp_Vaultry::SetProgramFile(std::string path) {
    g_programFile = std::move(path);
}

std::string TApp_Vaultry::SettingsFileName() {
    return FolderOf(ProgramFile()) + "Settings.ini";
}

void TApp_Vaultry::FormCreate() {
    RunGuarded([this] { LoadRestoreBounds(); });
}

void TApp_Vaultry::FormClose() {
    SaveSettings();
    SaveSortOrder();
}

// ---------------------------------------------------------------------------
// Reading

void TApp_Vaultry::LoadRestoreBounds() {
    const IniFile ini(SettingsFileName());
    // Each value is applied right after it is read; a missing key keeps the
    // window's bound as it is.
    resize(ini.ReadInteger(kSection, "Width before maximize", width()), height());
    resize(width(), ini.ReadInteger(kSection, "Height before maximize", height()));
    if (const int left = ini.ReadInteger(kSection, "Left before maximize", x()); left != x())
        move(left, y());
    if (const int top = ini.ReadInteger(kSection, "Top before maximize", y()); top != y())
        move(x(), top);
}

void TApp_Vaultry::LoadSettings() {
    const IniFile ini(SettingsFileName());
    SetCatalogListWidth(ini.ReadInteger(kSection, "Left panel", kDefaultListWidth));
    m_panelHeight = std::max(ini.ReadInteger(kSection, "Top panel", kDefaultPanelHeight), 0);
    if (ini.ReadBool(kSection, "Find window visible", false)) {
        Panel1->show();
        SetFindPanelHeight(m_panelHeight);
    } else {
        Panel1->hide();
    }
    CatalogFilter = ini.ReadString(kSection, "Catalog filter", "");
    if (!Panel1->isHidden())
        Action_Find->setChecked(true);

    if (ini.ReadBool(kStateSection, "Window state", false)) {
        // The normal bounds are those LoadRestoreBounds set. Maximising at start
        // is no maximise of the user's: nothing is written.
        m_normalBounds = QRect(pos(), size());
        SetMaximized(true);
        return;
    }
    SetMaximized(false);
    resize(ini.ReadInteger(kSection, "Width", kDefaultWidth), height());
    resize(width(), ini.ReadInteger(kSection, "Height", kDefaultHeight));
    // The defaults centre a window of the default size on the primary screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int left = screen.width() / 2 - kDefaultWidth / 2;
    move(ini.ReadInteger(kSection, "Left", left), y());
    const int top = screen.height() / 2 - kDefaultHeight / 2;
    move(x(), ini.ReadInteger(kSection, "Top", top));
    m_normalBounds = QRect(pos(), size());
}

void TApp_Vaultry::LoadSortOrder() {
    Action_Sort->setChecked(IniFile(SettingsFileName()).ReadBool(kSection, "Sort order", true));
}

// ---------------------------------------------------------------------------
// Writing. Each key is written on its own; a failed write throws VaultryError
// "Unable to write to <path>" and the keys after it are not written.

void TApp_Vaultry::SaveSettings() {
    IniFile ini(SettingsFileName());
    const bool maximized = isMaximized();
    ini.WriteInteger(kSection, "Width", width());
    ini.WriteInteger(kSection, "Height", height());
    ini.WriteInteger(kSection, "Left", x());
    ini.WriteInteger(kSection, "Top", y());
    ini.WriteInteger(kSection, "Left panel", CatalogListWidth());
    ini.WriteInteger(kSection, "Top panel", FindPanelHeight());
    ini.WriteBool(kSection, "Window state", maximized);
    ini.WriteBool(kSection, "Find window visible", !Panel1->isHidden());
    ini.WriteString(kSection, "Catalog filter", CatalogFilter);
}

void TApp_Vaultry::SaveSortOrder() {
    IniFile(SettingsFileName()).WriteBool(kSection, "Sort order", Action_Sort->isChecked());
}

void TApp_Vaultry::SaveRestoreBounds() {
    IniFile ini(SettingsFileName());
    const QRect normal = NormalBounds();
    ini.WriteInteger(kSection, "Width before maximize", normal.width());
    ini.WriteInteger(kSection, "Height before maximize", normal.height());
    ini.WriteInteger(kSection, "Left before maximize", normal.left());
    ini.WriteInteger(kSection, "Top before maximize", normal.top());
}

// ---------------------------------------------------------------------------
// Maximise and restore

void TApp_Vaultry::Action_MaxRestoreExecute() {
    if (isMaximized()) {
        SetMaximized(false);
        return;
    }
    SaveRestoreBounds(); // a failure leaves the window as it is
    SetMaximized(true);
}

void TApp_Vaultry::SetMaximized(bool maximized) {
    const QScopedValueRollback<bool> own(m_settingWindowState, true);
    const Qt::WindowStates state = windowState();
    setWindowState(maximized ? (state & ~Qt::WindowMinimized) | Qt::WindowMaximized
                             : state & ~Qt::WindowMaximized);
}

QRect TApp_Vaultry::NormalBounds() const {
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return {pos(), size()};
    if (m_normalBounds.isValid())
        return m_normalBounds;
    // Not noted yet: Qt's normal geometry, which is the client area, in the frame
    // the window has now.
    const QRect normal = normalGeometry();
    return {normal.topLeft() - (geometry().topLeft() - pos()), normal.size()};
}

void TApp_Vaultry::NoteNormalBounds() {
    // A window manager may report the new size of a maximise before the state
    // change that goes with it; Qt's own normalGeometry() then already holds the
    // maximised bounds. So the bounds are noted only after the window-system
    // events at hand have been handled, and only when the window is still normal.
    if (m_normalBoundsPending)
        return;
    m_normalBoundsPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_normalBoundsPending = false;
            const auto notNormal = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
            if (!(windowState() & notNormal) && isVisible())
                m_normalBounds = QRect(pos(), size());
        },
        Qt::QueuedConnection);
}

void TApp_Vaultry::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || m_settingWindowState)
        return;
    // A maximise that Vaultry did not do itself: the window manager's maximise
    // button, a double-click on the caption, its window menu. The window is
    // maximised already; the normal bounds go to the file now, and when that
    // fails the window goes back to normal and the error is shown. Coming back
    // from minimised to maximised is no maximise.
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    const Qt::WindowStates now = windowState();
    if (!(now & Qt::WindowMaximized) || (now & Qt::WindowMinimized) ||
        (before & (Qt::WindowMaximized | Qt::WindowMinimized)))
        return;
    try {
        SaveRestoreBounds();
    } catch (const std::exception& failure) {
        SetMaximized(false);
        // The box waits until the state change has been handled.
        QTimer::singleShot(0, this, [message = std::string(failure.what())] {
            RunGuarded([&message] { ShowErrorBox(message); });
        });
    }
}

void TApp_Vaultry::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    NoteNormalBounds();
}

void TApp_Vaultry::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    NoteNormalBounds();
}

// ---------------------------------------------------------------------------
// Panel sizes

int TApp_Vaultry::CatalogListWidth() const {
    return Splitter1->sizes().value(0);
}

int TApp_Vaultry::FindPanelHeight() const {
    return Panel1->isHidden() ? m_panelHeight : Splitter2->sizes().value(0);
}

void TApp_Vaultry::SetFindPanelHeight(int height) {
    const QList<int> sizes = Splitter2->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    height = std::max(height, 0);
    Splitter2->setSizes({height, std::max(total - height, 0)});
}

} // namespace vaultry
