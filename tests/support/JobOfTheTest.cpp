// Linked into every test program on Windows: the program joins a job object that kills its members when its last
// handle closes, which is when the program ends, however it ends; the programs it starts join the job too, so none
// outlives the test (support/DieWithTest.h).
#include <windows.h>

namespace {

[[maybe_unused]] const bool kJoined = [] {
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (!job) return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !::AssignProcessToJobObject(job, ::GetCurrentProcess())) {
        ::CloseHandle(job);
        return false;
    }
    // The handle stays open for the life of the program: its closing at the end is what ends the children.
    return true;
}();

}  // namespace
