// The progress shown on a program's button in the Windows taskbar (the shell's taskbar list). Windows only: the
// Linux desktops are reached through their own session-bus signal instead.
#pragma once

#include <cstdint>
#include <memory>

namespace blanq::platform {

class TaskbarButtons {
public:
    // The shell's taskbar list of this session; null when the shell offers none.
    static std::unique_ptr<TaskbarButtons> Connect();

    virtual ~TaskbarButtons() = default;
    // window is the native handle of a top-level window; flags are the taskbar's own state numbers.
    virtual void SetProgressValue(std::uintptr_t window, std::uint64_t completed, std::uint64_t total) = 0;
    virtual void SetProgressState(std::uintptr_t window, std::uint32_t flags) = 0;

protected:
    TaskbarButtons() = default;
    TaskbarButtons(const TaskbarButtons&) = delete;
    TaskbarButtons& operator=(const TaskbarButtons&) = delete;
};

}  // namespace blanq::platform
