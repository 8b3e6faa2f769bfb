// The main window's status bar: the progress bar in the first place and three
// text panels, named by what they show: the catalog last read or written, the
// status text and counts of long operations ("Press ESC to abort", "1234 files
// and folders"), and the path of the selected node.
#pragma once

#include <QStatusBar>
#include <QString>

#include <string_view>

class QLabel;
class QProgressBar;

namespace vaultry {

// The text panels of the status bar, left to right.
enum class StatusPanel {
    Catalog,  // the catalog last read into the tree or written by Add or Update
    Count,    // the step of a long operation, or its count of entries or results
    NodePath, // the path of the selected tree node ("../Projects/readme.txt")
};

class StatusBar : public QStatusBar {
    Q_OBJECT

public:
    explicit StatusBar(QWidget* parent = nullptr);

    // Puts the progress bar into its place at the start of the bar; the window
    // does so when it is first shown, and repaints the bar at once.
    void placeProgressBar();

    // Sets the text (bytes, shown by displayText) of a panel. It shows at
    // the next event pass, or at once with repaintNow(). A text too long for its
    // panel ends in an ellipsis (a node path in the node-path panel loses its middle) and
    // shows whole in the panel's tooltip; panelText gives it whole.
    void setPanelText(StatusPanel panel, std::string_view text);
    // The same for a text already in display form, such as one panelText gave.
    void setPanelDisplayText(StatusPanel panel, const QString& text);
    [[nodiscard]] QString panelText(StatusPanel panel) const;
    // The label of a panel.
    [[nodiscard]] QLabel* panel(StatusPanel panel) const;

    // The progress bar. The position is stored and shown by showProgressNow()
    // (long work calls it at its ticks), so a long operation does not repaint
    // the bar per step; the maximum is set at once. With a maximum of 0
    // the bar is empty.
    void setProgressMaximum(int maximum);
    void setProgressPosition(int position) { m_progressPosition = position; }
    [[nodiscard]] int progressPosition() const { return m_progressPosition; }
    void showProgressNow();
    // The busy bar (an endless animation) for work whose amount is not known yet,
    // such as the count pass; off again, the bar has its maximum and position from
    // before.
    void setProgressBusy(bool busy);
    [[nodiscard]] QProgressBar* progressBar() const { return m_progressBar; }

    // Shows the stored progress and repaints the bar at once, without an event pass.
    void repaintNow();

    // The status reset after Add and Update end early: the text in the count
    // panel, the node path emptied, the bar repainted at once, the window's caption set to
    // appTitle() and the default cursor back.
    void resetStatus(std::string_view text);

protected:
    void changeEvent(QEvent* event) override;

private:
    // Gives the catalog and count panels their widths at the current font.
    void sizePanels();

    QProgressBar* m_progressBar = nullptr; // owned by the bar (Qt parent)
    QLabel* m_panels[3] = {};              // owned by the bar (Qt parent)
    int m_progressPosition = 0;
    bool m_busy = false;
    int m_maximumBeforeBusy = 0;
    int m_valueBeforeBusy = 0;
};

} // namespace vaultry
