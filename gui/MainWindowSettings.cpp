// The main window's settings: Settings.ini beside the program and the window
// placement it keeps. What is read when the window is created and first shown,
// what is written at close, and the normal bounds written before every maximise.
//
// Bounds in the file are the outer frame's left and top and the window's own
// width and height: pos() and size() of the window. Applying them is move() and
// resize(), so what is saved is exactly what comes back.
#include "gui/MainWindow.h"

#include "core/settings/IniFile.h"
#include "core/settings/ProgramFolders.h"
#include "gui/BusyProtocol.h"
#include "gui/FindPanel.h"
#include "gui/widgets/CatalogListWidget.h"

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
// A splitter neighbour dragged to this size or less collapses to 0.
constexpr int kSplitterMinSize = 30;

} // namespace

// ---------------------------------------------------------------------------
// Reading

void MainWindow::loadRestoreBounds() {
    const IniFile ini(settingsFilePath());
    // Each value is applied right after it is read; a missing key keeps the
    // window's bound as it is.
    resize(ini.readInteger(kSection, "Width before maximize", width()), height());
    resize(width(), ini.readInteger(kSection, "Height before maximize", height()));
    if (const int left = ini.readInteger(kSection, "Left before maximize", x()); left != x())
        move(left, y());
    if (const int top = ini.readInteger(kSection, "Top before maximize", y()); top != y())
        move(x(), top);
}

void MainWindow::loadSettings() {
    const IniFile ini(settingsFilePath());
    setCatalogListWidth(ini.readInteger(kSection, "Left panel", kDefaultListWidth));
    m_panelHeight = std::max(ini.readInteger(kSection, "Top panel", kDefaultPanelHeight), 0);
    if (ini.readBool(kSection, "Find window visible", false)) {
        m_findPanel->show();
        setFindPanelHeight(m_panelHeight);
    } else {
        m_findPanel->hide();
    }
    m_catalogList->setFilter(ini.readString(kSection, "Catalog filter", ""));
    if (!m_findPanel->isHidden())
        m_commands.findPanel->setChecked(true);

    if (ini.readBool(kStateSection, "Window state", false)) {
        // The normal bounds are those LoadRestoreBounds set. Maximising at start
        // is no maximise of the user's: nothing is written.
        m_normalBounds = QRect(pos(), size());
        setMaximized(true);
        return;
    }
    setMaximized(false);
    resize(ini.readInteger(kSection, "Width", kDefaultWidth), height());
    resize(width(), ini.readInteger(kSection, "Height", kDefaultHeight));
    // The defaults centre a window of the default size on the primary screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int left = screen.width() / 2 - kDefaultWidth / 2;
    move(ini.readInteger(kSection, "Left", left), y());
    const int top = screen.height() / 2 - kDefaultHeight / 2;
    move(x(), ini.readInteger(kSection, "Top", top));
    m_normalBounds = QRect(pos(), size());
}

void MainWindow::loadSortOrder() {
    const bool ascending = IniFile(settingsFilePath()).readBool(kSection, "Sort order", true);
    m_commands.sort->setChecked(ascending);
    m_catalogList->setAscending(ascending);
}

// ---------------------------------------------------------------------------
// Writing. Each key is written on its own; a failed write throws VaultryError
// "Unable to write to <path>" and the keys after it are not written.

void MainWindow::saveSettings() {
    IniFile ini(settingsFilePath());
    const bool maximized = isMaximized();
    ini.writeInteger(kSection, "Width", width());
    ini.writeInteger(kSection, "Height", height());
    ini.writeInteger(kSection, "Left", x());
    ini.writeInteger(kSection, "Top", y());
    ini.writeInteger(kSection, "Left panel", catalogListWidth());
    ini.writeInteger(kSection, "Top panel", findPanelHeight());
    ini.writeBool(kSection, "Window state", maximized);
    ini.writeBool(kSection, "Find window visible", !m_findPanel->isHidden());
    ini.writeString(kSection, "Catalog filter", m_catalogList->filter());
}

void MainWindow::saveSortOrder() {
    IniFile(settingsFilePath()).writeBool(kSection, "Sort order", m_commands.sort->isChecked());
}

void MainWindow::saveRestoreBounds() {
    IniFile ini(settingsFilePath());
    const QRect normal = normalBounds();
    ini.writeInteger(kSection, "Width before maximize", normal.width());
    ini.writeInteger(kSection, "Height before maximize", normal.height());
    ini.writeInteger(kSection, "Left before maximize", normal.left());
    ini.writeInteger(kSection, "Top before maximize", normal.top());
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

QRect MainWindow::normalBounds() const {
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return {pos(), size()};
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
                m_normalBounds = QRect(pos(), size());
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

int MainWindow::catalogListWidth() const {
    return m_listSplitter->sizes().value(0);
}

int MainWindow::findPanelHeight() const {
    return m_findPanel->isHidden() ? m_panelHeight : m_findSplitter->sizes().value(0);
}

void MainWindow::setFindPanelHeight(int height) {
    const QList<int> sizes = m_findSplitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    height = std::max(height, 0);
    m_findSplitter->setSizes({height, std::max(total - height, 0)});
}

void MainWindow::setCatalogListWidth(int width) {
    const QList<int> sizes = m_listSplitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    width = std::max(width, 0);
    m_listSplitter->setSizes({width, std::max(total - width, 0)});
}

void MainWindow::snapCollapsed(QSplitter* splitter) {
    QList<int> sizes = splitter->sizes();
    if (sizes.size() == 2 && sizes[0] > 0 && sizes[0] <= kSplitterMinSize) {
        sizes[1] += sizes[0];
        sizes[0] = 0;
        splitter->setSizes(sizes);
    }
}

} // namespace vaultry
