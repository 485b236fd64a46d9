// A deletion run that a failed check left behind, ended before its window goes. A worker ends by handing its outcome
// to the window's thread and waiting there until the window has taken it; a window destroyed in the meantime would
// wait for that worker for ever, and the test program with it. Header-only for the window tests.
#pragma once

#include <QTest>
#include <QTimer>

#include "app/U_MainDlg.h"
#include "support/Patience.h"

namespace blanq::test {

// Stops the run's timer, so no further worker starts and no "完成!" box comes up, then serves events until the
// worker in progress has handed over its outcome. False when it did not within the patience of the tests.
inline bool EndRunInProgress(TMainDlg& window) {
    window.Run().tmr->stop();
    return QTest::qWaitFor([&window] { return !window.Run().Busy; }, kPatienceMs);
}

}  // namespace blanq::test

namespace blanq::test {

// Ends the run of a window that lives in a test function, however the function is left; declared after the window,
// so it runs before the window goes.
class RunEnder {
public:
    explicit RunEnder(TMainDlg& window) : window_(window) {}
    ~RunEnder() {
        if (!EndRunInProgress(window_)) qWarning("a worker of the run did not end");
    }
    RunEnder(const RunEnder&) = delete;
    RunEnder& operator=(const RunEnder&) = delete;

private:
    TMainDlg& window_;
};

}  // namespace blanq::test
