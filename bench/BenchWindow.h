// What the window benchmarks share: waiting for the window's long work to end.
#pragma once

#include "gui/common/LongWork.h"

#include <QCoreApplication>
#include <QEventLoop>

// Runs the window's event loop until no long work keeps it busy: a load, a
// search, a jump or a scan the benchmark started has ended, its last step's end
// on the window's thread included.
inline void WaitUntilIdle() {
    while (vaultry::isBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
