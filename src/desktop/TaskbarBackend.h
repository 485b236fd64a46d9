// What a desktop's taskbar offers for showing progress on a program's button: a value and a state per window.
// Each desktop has its own way to reach its taskbar; TTaskProgressBar talks to it only through this interface.
#pragma once

#include <cstdint>

#include <QtGui/qwindowdefs.h>

namespace blanq {

// Progress states of a taskbar button, numbered as the Windows taskbar numbers them.
enum class TaskbarProgressFlag : std::uint32_t {
    TBPF_NOPROGRESS = 0,
    TBPF_INDETERMINATE = 1,
    TBPF_NORMAL = 2,
    TBPF_ERROR = 4,
    TBPF_PAUSED = 8,
};

// One connection to the taskbar. Results are not reported: a taskbar that cannot show something simply does not.
class TaskbarBackend {
public:
    virtual ~TaskbarBackend() = default;

    // completed of total shown on the button of window; a value set outside the error and paused states implies
    // the normal state.
    virtual void SetProgressValue(WId window, std::uint64_t completed, std::uint64_t total) = 0;
    virtual void SetProgressState(WId window, TaskbarProgressFlag flag) = 0;

protected:
    TaskbarBackend() = default;
    TaskbarBackend(const TaskbarBackend&) = default;
    TaskbarBackend& operator=(const TaskbarBackend&) = default;
};

}  // namespace blanq
