#include "gui/common/StatusBar.h"

#include "core/settings/Messages.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/DialogFrame.h"
#include "gui/common/DisplayText.h"
#include "gui/common/ElidedLabel.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStyleOptionProgressBar>
#include <QStylePainter>

#include <algorithm>

namespace vaultry {

namespace {

// The width of the catalog and count panels at the design's font.
constexpr int kPanelWidth = 160;

// The progress bar of the status bar. With a maximum of 0 (a search of no
// catalog, an empty catalog) it is simply empty: Qt would show its endless busy
// animation for a range of 0 to 0, as if work went on. The animation shows only
// while the bar is told that work of unknown amount goes on.
class StepProgressBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

    void setBusy(bool busy) {
        m_busy = busy;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (m_busy || maximum() != minimum()) {
            QProgressBar::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionProgressBar option;
        initStyleOption(&option);
        option.minimum = 0;
        option.maximum = 1;
        option.progress = 0;
        painter.drawControl(QStyle::CE_ProgressBar, option);
    }

private:
    bool m_busy = false;
};

} // namespace

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("statusBar"));
    setSizeGripEnabled(true);

    m_progressBar = new StepProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setAccessibleName(QStringLiteral("Progress"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedWidth(80);
    m_progressBar->hide(); // placed when the window is first shown

    // Two panels of their own width (sized from their texts by sizePanels, and
    // narrower only when the window is), the third takes the rest of the bar. A node path keeps its
    // ends (the volume's root and the name) when it is cut.
    const int widths[] = {kPanelWidth, kPanelWidth, 0};
    const char* const names[] = {"catalogPanel", "countPanel", "nodePathPanel"};
    const char* const accessibleNames[] = {"Catalog", "Status", "Path"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new ElidedLabel(i == 2 ? Qt::ElideMiddle : Qt::ElideRight, this);
        label->setObjectName(QLatin1String(names[i]));
        label->setAccessibleName(QLatin1String(accessibleNames[i]));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        if (widths[i] > 0) {
            label->setPreferredWidth(widths[i]);
            addWidget(label);
        } else {
            label->setMinimumWidth(0);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            addWidget(label, 1);
        }
        m_panels[i] = label;
    }
    sizePanels();
}

void StatusBar::sizePanels() {
    // 160 pixels at the design's font, grown with a larger one; the count panel
    // also holds its longest texts whole: the steps of a long operation and a
    // count of seven digits.
    QLabel* catalog = m_panels[int(StatusPanel::Catalog)];
    QLabel* count = m_panels[int(StatusPanel::Count)];
    const int scaled = scaledToFont(this, QSize(kPanelWidth, 1)).width();
    const QFontMetrics metrics(font());
    // The frame, the margins and the indent of half an x on each side that the
    // label keeps around its text (ElidedLabel).
    const int padding =
        2 * count->frameWidth() + 2 * count->margin() + metrics.horizontalAdvance(u'x') + 2;
    int texts = 0;
    for (const QString& text :
         {QString::fromLatin1(kMsgPreparing), QString::fromLatin1(kMsgPressEsc),
          QStringLiteral("9999999 ") + QLatin1String(kMsgFilesAndFolders),
          QStringLiteral("9999999 ") + QLatin1String(kMsgItemsFound)})
        texts = std::max(texts, metrics.horizontalAdvance(text) + padding);
    static_cast<ElidedLabel*>(catalog)->setPreferredWidth(scaled);
    static_cast<ElidedLabel*>(count)->setPreferredWidth(std::max(scaled, texts));
}

void StatusBar::changeEvent(QEvent* event) {
    QStatusBar::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_panels[0] != nullptr)
        sizePanels();
}

void StatusBar::placeProgressBar() {
    insertWidget(0, m_progressBar);
    m_progressBar->show();
    repaint();
}

QLabel* StatusBar::panel(StatusPanel panel) const {
    return m_panels[static_cast<int>(panel)];
}

void StatusBar::setPanelText(StatusPanel panel, std::string_view text) {
    setPanelDisplayText(panel, displayText(text));
}

void StatusBar::setPanelDisplayText(StatusPanel panel, const QString& text) {
    static_cast<ElidedLabel*>(this->panel(panel))->setWholeText(text);
}

QString StatusBar::panelText(StatusPanel panel) const {
    return this->panel(panel)->text();
}

void StatusBar::setProgressMaximum(int maximum) {
    m_progressBar->setMaximum(maximum);
}

void StatusBar::showProgressNow() {
    if (m_progressBar->value() != m_progressPosition)
        m_progressBar->setValue(m_progressPosition);
}

void StatusBar::setProgressBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy) {
        m_maximumBeforeBusy = m_progressBar->maximum();
        m_valueBeforeBusy = m_progressBar->value();
        // A range of 0 to 0 is Qt's busy indicator.
        m_progressBar->setRange(0, 0);
        static_cast<StepProgressBar*>(m_progressBar)->setBusy(true);
    } else {
        static_cast<StepProgressBar*>(m_progressBar)->setBusy(false);
        m_progressBar->setRange(0, m_maximumBeforeBusy);
        m_progressBar->setValue(m_valueBeforeBusy);
    }
}

void StatusBar::repaintNow() {
    showProgressNow();
    repaint();
}

void StatusBar::resetStatus(std::string_view text) {
    setPanelText(StatusPanel::Count, text);
    setPanelText(StatusPanel::NodePath, {});
    repaintNow();
    window()->setWindowTitle(appTitle());
    setHourglass(false);
}

} // namespace vaultry
