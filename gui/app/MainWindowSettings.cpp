// The main window's settings: Settings.ini beside the program and the window
// placement it keeps. What is read when the window is created and first shown,
// what is written at close, and the normal bounds written before every maximise.
//
// Bounds in the file are the outer frame's left and top and the window's own
// width and height: pos() and size() of the window. Applying them is move() and
// resize(), so what is saved is exactly what comes back. The window is moved once
// before it exists (see the constructor), which makes every position of it a
// frame position for the window manager as well.
#include "gui/app/MainWindow.h"

#include "core/settings/IniFile.h"
#include "core/settings/ProgramFolders.h"
#include "gui/browse/FindPanel.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/PaneSplitter.h"

#include <QAction>
#include <QGuiApplication>
#include <QLayout>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

namespace vaultry {

namespace {

// The one section all keys live in, as it is written.
constexpr char kSection[] = "SETTINGS";
// "Window state" is read under this spelling; names match without regard to
// case, so it is the same section.
constexpr char kStateSection[] = "Settings";

// Whether the search ignores the case of every letter, or of ASCII letters only.
constexpr char kEveryLetterKey[] = "Ignore case of every letter";

constexpr int kDefaultListWidth = 200;
constexpr int kDefaultPanelHeight = 120;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

} // namespace

// ---------------------------------------------------------------------------
// Reading

QRect MainWindow::keptOnScreen(const QRect& bounds) const {
    const QWindow* handle = windowHandle();
    const QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
    const QSize outerSize = bounds.size().grownBy(frame);
    const QPoint middle = bounds.topLeft() + QPoint(outerSize.width() / 2, outerSize.height() / 2);
    const QScreen* screen = QGuiApplication::screenAt(middle);
    if (screen == nullptr) {
        // Off every screen: the one nearest to where it would be.
        screen = QGuiApplication::primaryScreen();
        qint64 nearest = -1;
        for (const QScreen* s : QGuiApplication::screens()) {
            const QPoint d = s->geometry().center() - middle;
            const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
            if (nearest < 0 || distance < nearest) {
                nearest = distance;
                screen = s;
            }
        }
    }
    if (screen == nullptr)
        return bounds;
    const QRect area = screen->availableGeometry();
    // Larger than the area: as large as it allows, so that no edge of the frame
    // is out of reach.
    const QSize size = bounds.size().boundedTo(area.size().shrunkBy(frame)).expandedTo({1, 1});
    const QSize outer = size.grownBy(frame);
    const int left = std::clamp(bounds.left(), area.left(),
                                std::max(area.left(), area.right() + 1 - outer.width()));
    const int top = std::clamp(bounds.top(), area.top(),
                               std::max(area.top(), area.bottom() + 1 - outer.height()));
    return {QPoint(left, top), size};
}

void MainWindow::loadRestoreBounds() {
    const IniFile ini(settingsFilePath());
    // A missing key keeps the window's bound as it is. The bounds then stay on
    // the screen: a file from a larger screen (or another scale) puts the window
    // where it can be reached.
    const QRect kept =
        keptOnScreen(QRect(ini.readInteger(kSection, "Left before maximize", x()),
                           ini.readInteger(kSection, "Top before maximize", y()),
                           ini.readInteger(kSection, "Width before maximize", width()),
                           ini.readInteger(kSection, "Height before maximize", height())));
    resize(kept.size());
    if (kept.topLeft() != pos())
        move(kept.topLeft());
}

void MainWindow::loadSettings() {
    const IniFile ini(settingsFilePath());
    const int listWidth = ini.readInteger(kSection, "Left panel", kDefaultListWidth);
    const int panelHeight = ini.readInteger(kSection, "Top panel", kDefaultPanelHeight);
    m_findPanel->setVisible(ini.readBool(kSection, "Find window visible", false));
    m_catalogList->setFilter(ini.readString(kSection, "Catalog filter", ""));
    // Off unless the file says otherwise; a file that holds the key keeps it.
    const bool everyLetter = ini.readBool(kSection, kEveryLetterKey, false);
    m_everyLetterKept = everyLetter || ini.readString(kSection, kEveryLetterKey, "\n") != "\n";
    m_commands.everyLetter->setChecked(everyLetter);
    if (!m_findPanel->isHidden())
        m_commands.findPanel->setChecked(true);

    // The panel sizes go to the splitters once the window has its bounds: a size
    // larger than the window's start size must not be cut to it. The splitters
    // keep them while the window is smaller, until a maximised window gets its
    // size from the window manager.
    const auto applyPanelSizes = [&] {
        setCatalogListWidth(listWidth);
        setFindPanelHeight(panelHeight);
    };
    if (ini.readBool(kStateSection, "Window state", false)) {
        // The normal bounds are those LoadRestoreBounds set. Maximising at start
        // is no maximise of the user's: nothing is written.
        m_normalBounds = QRect(pos(), size());
        setMaximized(true);
        applyPanelSizes();
        return;
    }
    setMaximized(false);
    // The defaults centre a window of the default size on the primary screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int left = screen.width() / 2 - kDefaultWidth / 2;
    const int top = screen.height() / 2 - kDefaultHeight / 2;
    // Saved or default, the bounds stay on the screen the window lands on (a
    // small screen, a larger scale, a screen that is gone).
    const QRect kept = keptOnScreen(QRect(ini.readInteger(kSection, "Left", left),
                                          ini.readInteger(kSection, "Top", top),
                                          ini.readInteger(kSection, "Width", kDefaultWidth),
                                          ini.readInteger(kSection, "Height", kDefaultHeight)));
    resize(kept.size());
    move(kept.topLeft());
    m_normalBounds = QRect(pos(), size());
    m_framePosition = pos();
    m_framePending = true;
    // The splitters take the window's new size before the panel sizes.
    if (layout() != nullptr)
        layout()->activate();
    applyPanelSizes();
}

void MainWindow::loadSortOrder() {
    const bool ascending = IniFile(settingsFilePath()).readBool(kSection, "Sort order", true);
    m_commands.sort->setChecked(ascending);
    m_catalogList->setAscending(ascending);
}

// ---------------------------------------------------------------------------
// Writing. The keys of each routine go to the file in one save, in the order
// given; a failed save throws VaultryError "Unable to write to <path>" and
// writes none of them.

void MainWindow::saveSettings() {
    const bool maximized = isMaximized();
    const QPoint frame = frameTopLeft();
    std::vector<IniValue> values{
        {"Width", iniInteger(width())},
        {"Height", iniInteger(height())},
        {"Left", iniInteger(frame.x())},
        {"Top", iniInteger(frame.y())},
        {"Left panel", iniInteger(catalogListWidth())},
        {"Top panel", iniInteger(findPanelHeight())},
        {"Window state", iniBool(maximized)},
        {"Find window visible", iniBool(!m_findPanel->isHidden())},
        {"Catalog filter", m_catalogList->filter()},
    };
    // A file that never had the option keeps its keys as they were.
    if (m_everyLetterKept)
        values.push_back({kEveryLetterKey, iniBool(m_commands.everyLetter->isChecked())});
    values.push_back({"Sort order", iniBool(m_commands.sort->isChecked())});
    IniFile(settingsFilePath()).writeStrings(kSection, values);
}

void MainWindow::saveSettingsWithoutDisplay() {
    m_displayGone = true;
    try {
        saveSettings();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vaultry: %s\n", failure.what());
    }
}

void MainWindow::saveRestoreBounds() {
    const QRect normal = normalBounds();
    const std::vector<IniValue> values{
        {"Width before maximize", iniInteger(normal.width())},
        {"Height before maximize", iniInteger(normal.height())},
        {"Left before maximize", iniInteger(normal.left())},
        {"Top before maximize", iniInteger(normal.top())},
    };
    IniFile(settingsFilePath()).writeStrings(kSection, values);
}

// ---------------------------------------------------------------------------
// Maximise and restore

void MainWindow::toggleMaximized() {
    if (isMaximized()) {
        setMaximized(false);
        return;
    }
    saveRestoreBounds(); // a failure leaves the window as it is
    setMaximized(true);
}

void MainWindow::setMaximized(bool maximized) {
    const QScopedValueRollback<bool> own(m_settingWindowState, true);
    const Qt::WindowStates state = windowState();
    setWindowState(maximized ? (state & ~Qt::WindowMinimized) | Qt::WindowMaximized
                             : state & ~Qt::WindowMaximized);
}

QPoint MainWindow::frameTopLeft() const {
    // Without a display only what the window noted can be told: the normal bounds
    // as last settled, else where the inside is.
    if (m_displayGone) {
        const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
        return normal && m_normalBounds.isValid() ? m_normalBounds.topLeft() : geometry().topLeft();
    }
    // pos() may still lack a frame the window manager added after the last move;
    // the frame's margins are asked of the window system, the inside's place is
    // the one the window has handled so far.
    if (const QWindow* handle = windowHandle(); handle != nullptr && isVisible()) {
        const QMargins frame = handle->frameMargins();
        return geometry().topLeft() - QPoint(frame.left(), frame.top());
    }
    return pos();
}

QRect MainWindow::normalBounds() const {
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return {frameTopLeft(), size()};
    if (m_normalBounds.isValid())
        return m_normalBounds;
    // Not noted yet: Qt's normal geometry, which is the client area, in the frame
    // the window has now.
    const QRect normal = normalGeometry();
    return {normal.topLeft() - (geometry().topLeft() - pos()), normal.size()};
}

void MainWindow::noteNormalBounds() {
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
                m_normalBounds = QRect(frameTopLeft(), size());
        },
        Qt::QueuedConnection);
}

void MainWindow::changeEvent(QEvent* event) {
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
        saveRestoreBounds();
    } catch (const std::exception& failure) {
        setMaximized(false);
        // The box waits until the state change has been handled.
        QTimer::singleShot(0, this, [message = std::string(failure.what())] {
            runGuarded([&message] { showErrorBox(message); });
        });
    }
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    noteNormalBounds();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    noteNormalBounds();
}

// ---------------------------------------------------------------------------
// Panel sizes

// The sizes kept by the splitters: what the user chose, also while the window is
// too small to show it or the find panel is hidden.
int MainWindow::catalogListWidth() const {
    return m_listSplitter->firstPaneSize();
}

int MainWindow::findPanelHeight() const {
    return m_findSplitter->firstPaneSize();
}

void MainWindow::setFindPanelHeight(int height) {
    m_findSplitter->setFirstPaneSize(height);
}

void MainWindow::setCatalogListWidth(int width) {
    m_listSplitter->setFirstPaneSize(width);
}

} // namespace vaultry
