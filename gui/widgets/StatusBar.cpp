#include "gui/widgets/StatusBar.h"

#include "gui/BusyProtocol.h"
#include "gui/DisplayText.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOptionProgressBar>
#include <QStylePainter>

namespace vaultry {

namespace {

// The progress bar of the status bar. With a maximum of 0 (a search of no
// catalog, an empty catalog) it is simply empty: Qt would show its endless busy
// animation for a range of 0 to 0, as if work went on.
class StepProgressBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (maximum() != minimum()) {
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
};

// A status panel: a sunken label of plain text. A text too long for the panel
// ends in an ellipsis (at the given place) and shows whole in the panel's tooltip.
class PanelLabel : public QLabel {
public:
    PanelLabel(Qt::TextElideMode elide, QWidget* parent) : QLabel(parent), m_elide(elide) {
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Sunken);
        setTextFormat(Qt::PlainText);
    }

    // Sets the text; the tooltip follows.
    void setPanelText(const QString& text) {
        setText(text);
        updateToolTip();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        updateToolTip();
    }

    void paintEvent(QPaintEvent* event) override {
        if (fits()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        drawFrame(&painter);
        const QRect room = textRoom();
        style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(),
                              fontMetrics().elidedText(text(), m_elide, room.width()),
                              foregroundRole());
    }

private:
    // The room for the text: inside the frame, less the indent QLabel keeps from
    // a frame (half an 'x').
    [[nodiscard]] QRect textRoom() const {
        const int indent = frameWidth() > 0 ? fontMetrics().horizontalAdvance(u'x') / 2 : 0;
        return contentsRect().adjusted(margin() + indent, margin(), -margin() - indent, -margin());
    }
    [[nodiscard]] bool fits() const {
        return fontMetrics().horizontalAdvance(text()) <= textRoom().width();
    }
    void updateToolTip() { setToolTip(fits() ? QString() : text()); }

    Qt::TextElideMode m_elide;
};

} // namespace

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("statusBar"));
    setSizeGripEnabled(true);

    m_progressBar = new StepProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedWidth(80);
    m_progressBar->hide(); // placed when the window is first shown

    // Two panels of fixed width, the third takes the rest of the bar. A node path
    // keeps its ends (the volume's root and the name) when it is cut.
    const int widths[] = {160, 160, 0};
    for (int i = 0; i < 3; ++i) {
        auto* label = new PanelLabel(i == 2 ? Qt::ElideMiddle : Qt::ElideRight, this);
        label->setObjectName(QStringLiteral("statusPanel%1").arg(i + 1));
        if (widths[i] > 0) {
            label->setFixedWidth(widths[i]);
            addWidget(label);
        } else {
            label->setMinimumWidth(0);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            addWidget(label, 1);
        }
        m_panels[i] = label;
    }
}

void StatusBar::placeProgressBar() {
    insertWidget(0, m_progressBar);
    m_progressBar->show();
    repaint();
}

QLabel* StatusBar::panel(int panel) const {
    return panel >= 1 && panel <= 3 ? m_panels[panel - 1] : nullptr;
}

void StatusBar::setPanelText(int panel, std::string_view text) {
    if (QLabel* label = this->panel(panel))
        static_cast<PanelLabel*>(label)->setPanelText(displayText(text));
}

QString StatusBar::panelText(int panel) const {
    const QLabel* label = this->panel(panel);
    return label ? label->text() : QString();
}

void StatusBar::setProgressMaximum(int maximum) {
    m_progressBar->setMaximum(maximum);
}

void StatusBar::showProgressNow() {
    if (m_progressBar->value() != m_progressPosition)
        m_progressBar->setValue(m_progressPosition);
}

void StatusBar::repaintNow() {
    showProgressNow();
    repaint();
}

void StatusBar::resetStatus(std::string_view text) {
    setPanelText(2, text);
    setPanelText(3, {});
    repaintNow();
    window()->setWindowTitle(appTitle());
    setHourglass(false);
}

} // namespace vaultry
