// Helpers for tests that meet modal windows: a dialog driven from inside its
// exec(), and message boxes answered and recorded as they come up.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <vector>

namespace vaultry::test {

// A font at which the dialogs keep their pixel sizes exactly. Those sizes were
// laid out for a narrow 8-point font, 13 pixels high; the test machines' font
// runs wider, and at 7 points its texts fit where the narrow font's did. A test
// that checks the pixel sizes runs with it as the application's font.
inline QFont designFont() {
    QFont font = QApplication::font();
    font.setPointSize(7);
    return font;
}

// Runs fn once, as soon as the dialog is the active modal window (inside its
// exec()). The check repeats every few milliseconds until then. Active means
// activated too: the window system activates a new window a moment after it
// shows, and only then does a widget of it have the focus, as the user sees it.
inline void whenModal(QDialog* dialog, std::function<void()> fn) {
    auto* timer = new QTimer(dialog);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, dialog, [dialog, timer, fn = std::move(fn)] {
        if (QApplication::activeModalWidget() != dialog || !dialog->isVisible() ||
            QApplication::activeWindow() != dialog)
            return;
        timer->stop();
        timer->deleteLater();
        fn();
    });
    timer->start();
}

// A message box as it was shown.
struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Answers every message box that comes up while it lives with its first button
// (or the button whose text, '&' left out, is answer), and keeps what each
// showed. onBox, when set, runs while the box is still up.
class BoxAnswerer {
public:
    BoxAnswerer() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
            if (onBox)
                onBox();
            QAbstractButton* chosen = box->buttons().first();
            for (QAbstractButton* b : box->buttons()) {
                if (!answer.isEmpty() && b->text().remove('&') == answer)
                    chosen = b;
            }
            chosen->click();
        });
        m_timer.start();
    }

    // The texts of the boxes shown so far.
    [[nodiscard]] QStringList texts() const {
        QStringList shown;
        for (const ShownBox& box : boxes)
            shown << box.text;
        return shown;
    }

    std::vector<ShownBox> boxes;
    std::function<void()> onBox;
    QString answer;

private:
    QTimer m_timer;
};

} // namespace vaultry::test
