// Programs a test starts end with the test, however the test ends: killed at its time-out, crashed, or failed before
// its clean-up. On Linux each child asks the kernel for SIGKILL when its parent goes. That request follows the
// thread that forked, not the process, so children are started from the test's main thread (or one that lives as
// long as the test); and a parent that went before the request was made is seen at once, and the child ends. On
// Windows every test program puts itself into a job object that kills all its members when the last handle to it
// closes (support/JobOfTheTest.cpp), so its children, which join the job, go with it.
#pragma once

#ifndef _WIN32
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#ifdef QT_CORE_LIB
#include <QProcess>
#endif

namespace blanq::test {

#ifndef _WIN32
// In a child just forked: parent is the test's process id, taken before the fork. Only calls that are safe between
// fork and exec.
inline void DieWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
}
#endif

#ifdef QT_CORE_LIB
// The same for a program the test starts with QProcess (on Windows the job does it).
inline void DieWithTest(QProcess& process) {
#ifdef _WIN32
    (void)process;
#else
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] { DieWithParent(parent); });
#endif
}
#endif

}  // namespace blanq::test
