/*
 * Funnels failures into one place: runGuarded sorts what a body throws, and runCommand and
 * showFailure both go through it, so they treat an exception alike.
 */
#include "gui/common/CommandGuard.h"

#include "core/Errors.h"
#include "gui/common/DisplayText.h"
#include "gui/common/LongWork.h"

#include <QApplication>
#include <QMessageBox>

namespace vaultry {

namespace {

bool g_hourglass = false;

} // namespace

QString appTitle() {
    return QStringLiteral("Vaultry");
}

QString errorBoxText(const std::string& message) {
    std::string text = message;
    // Compared as unsigned, so a message ending in a multi-byte UTF-8 character also gets its full
    // stop: "Disk full" gains one, "Done!" does not.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return displayText(text);
}

void showErrorBox(const std::string& message) {
    QMessageBox box(QMessageBox::Critical, appTitle(), errorBoxText(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void showFailure(const std::exception_ptr& failure) {
    // Rethrown inside the guard to reuse its catch clauses; a null pointer means no failure and
    // must not be rethrown.
    if (failure)
        runGuarded([&failure] { std::rethrow_exception(failure); });
}

void runGuarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const OperationAborted&) {
        // The silent abort: whatever stopped has said all it had to say.
    } catch (const std::exception& e) {
        showErrorBox(e.what());
    } catch (...) {
        showErrorBox("Unexpected failure");
    }
}

void runCommand(const std::function<void()>& body) {
    if (isBusy())
        return;
    runGuarded(body);
}

void setHourglass(bool on) {
    // Qt stacks override cursors, so a second "on" would need a second restore.
    if (on == g_hourglass)
        return;
    g_hourglass = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace vaultry
