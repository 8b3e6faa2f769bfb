// The status bar: an empty progress bar for a maximum of 0, and panel texts too
// long for their panel cut with an ellipsis and shown whole in a tooltip.
#include "gui/common/StatusBar.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QTest>

using namespace vaultry;

namespace {

// A window with the status bar, shown, its progress bar in place.
struct BarWindow {
    BarWindow() {
        bar = new StatusBar;
        window.setStatusBar(bar);
        window.resize(640, 100);
        window.show();
        bar->placeProgressBar();
    }
    QMainWindow window;
    StatusBar* bar = nullptr; // owned by the window
};

QImage picture(QWidget* widget) {
    return widget->grab().toImage();
}

} // namespace

class StatusBarTest : public QObject {
    Q_OBJECT

private slots:
    // A maximum of 0 shows the bar empty and still, exactly as a bar at 0 of 1:
    // no busy animation.
    void emptyBarForMaximumZero() {
        BarWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QProgressBar* progress = w.bar->progressBar();
        w.bar->setProgressMaximum(1);
        w.bar->setProgressPosition(0);
        w.bar->showProgressNow();
        const QImage empty = picture(progress);

        w.bar->setProgressMaximum(0);
        w.bar->showProgressNow();
        QCOMPARE(progress->maximum(), 0);
        // Drawn as the empty bar of a real range: no busy animation, whose first
        // frame already differs from it (busyBarMoves).
        QCOMPARE(picture(progress), empty);

        // A real range still fills.
        w.bar->setProgressMaximum(4);
        w.bar->setProgressPosition(2);
        w.bar->showProgressNow();
        QVERIFY(picture(progress) != empty);
    }

    // Work of unknown amount (the count pass of a scan) shows Qt's busy bar,
    // moving, though its range is 0 to 0 like an empty bar's; off again, the bar
    // is back at its position.
    void busyBarMoves() {
        BarWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QProgressBar* progress = w.bar->progressBar();
        w.bar->setProgressMaximum(0);
        w.bar->showProgressNow();
        const QImage empty = picture(progress);

        w.bar->setProgressBusy(true);
        const QImage first = picture(progress);
        QVERIFY(first != empty);
        QTRY_VERIFY_WITH_TIMEOUT(picture(progress) != first, 5000);

        w.bar->setProgressBusy(false);
        QCOMPARE(picture(progress), empty);
    }

    // The catalog and count panels are sized from their texts at the current
    // font: the steps of a long operation and a count of seven digits show whole,
    // at the design's font and at a 16-point one; the catalog panel is 160
    // pixels at the design's font and grows with a larger one.
    void panelsHoldTheirTextsAtEveryFont_data() {
        QTest::addColumn<int>("pointSize");
        QTest::newRow("design font") << 7;
        QTest::newRow("16 point") << 16;
    }

    void panelsHoldTheirTextsAtEveryFont() {
        QFETCH(int, pointSize);
        const QFont before = QApplication::font();
        QFont font = before;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
        {
            BarWindow w;
            w.window.resize(1200, 100);
            QVERIFY(QTest::qWaitForWindowExposed(&w.window));
            QLabel* catalog = w.bar->panel(StatusPanel::Catalog);
            if (pointSize == 7)
                QCOMPARE(catalog->width(), 160);
            else
                QVERIFY(catalog->width() > 200);
            for (const char* text : {"1682600 files and folders", "9999999 items found",
                                     "Preparing... Press ESC to abort"}) {
                w.bar->setPanelText(StatusPanel::Count, text);
                QVERIFY2(w.bar->panel(StatusPanel::Count)->toolTip().isEmpty(), text);
            }
            // A font set while the bar lives sizes the panels again.
            QFont larger = font;
            larger.setPointSize(pointSize + 8);
            const int width = catalog->width();
            w.bar->setFont(larger);
            QTRY_VERIFY(catalog->width() > width);
            w.bar->setPanelText(StatusPanel::Count, "1682600 files and folders");
            QVERIFY(w.bar->panel(StatusPanel::Count)->toolTip().isEmpty());
        }
        QApplication::setFont(before);
    }

    // A text that fits shows as it is, with no tooltip; a longer one ends in an
    // ellipsis and shows whole in the tooltip, until the panel is wide enough.
    void longTextsShowWholeInTheTooltip_data() {
        QTest::addColumn<StatusPanel>("panel");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        QTest::newRow("catalog, short") << StatusPanel::Catalog << "Photos" << true;
        QTest::newRow("catalog, long")
            << StatusPanel::Catalog << "A catalog with a very long name indeed" << false;
        QTest::newRow("count, status text")
            << StatusPanel::Count << "Preparing... Press ESC to abort, the long way round" << false;
        QTest::newRow("node path")
            << StatusPanel::NodePath
            << "../" + QString("Projects/Archive 2019/").repeated(12) + "a rather long name.txt"
            << false;
    }

    void longTextsShowWholeInTheTooltip() {
        QFETCH(StatusPanel, panel);
        QFETCH(QString, text);
        QFETCH(bool, fits);
        BarWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QLabel* label = w.bar->panel(panel);
        QVERIFY(label);
        w.bar->setPanelText(panel, text.toStdString());
        QCOMPARE(w.bar->panelText(panel), text);
        QCOMPARE(label->toolTip(), fits ? QString() : text);
        QCOMPARE(label->fontMetrics().horizontalAdvance(text) < label->width(), fits);

        if (!fits) {
            // What shows ends (or, for a path, is cut in the middle) with an
            // ellipsis: the picture differs from the plain label's.
            QLabel plain(text);
            plain.setFrameShape(label->frameShape());
            plain.setFrameShadow(label->frameShadow());
            plain.resize(label->size());
            QVERIFY(picture(label) != picture(&plain));
            // Once there is room, the tooltip goes.
            w.window.resize(label->fontMetrics().horizontalAdvance(text) + 800, 100);
            if (panel == StatusPanel::NodePath) {
                QTRY_COMPARE(label->toolTip(), QString());
            } else {
                label->setFixedWidth(label->fontMetrics().horizontalAdvance(text) + 20);
                QTRY_COMPARE(label->toolTip(), QString());
            }
        }
        // An empty text never has a tooltip.
        w.bar->setPanelText(panel, {});
        QCOMPARE(label->toolTip(), QString());
    }
};

QTEST_MAIN(StatusBarTest)
#include "StatusBarTest.moc"
