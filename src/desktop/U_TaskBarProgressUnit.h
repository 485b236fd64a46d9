// The progress of a deletion run on the program's taskbar button, kept beside the progress bar of the main window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <QtGui/qwindowdefs.h>

#include "desktop/TaskbarBackend.h"

namespace blanq {

// Indexes of the state table.
inline constexpr std::uint8_t kTaskStateNoProgress = 0;
inline constexpr std::uint8_t kTaskStateIndeterminate = 1;
inline constexpr std::uint8_t kTaskStateNormal = 2;
inline constexpr std::uint8_t kTaskStateError = 3;
inline constexpr std::uint8_t kTaskStatePaused = 4;

// State index -> the state the taskbar is given.
inline constexpr std::array<TaskbarProgressFlag, 5> kTaskStateFlags{
    TaskbarProgressFlag::TBPF_NOPROGRESS, TaskbarProgressFlag::TBPF_INDETERMINATE, TaskbarProgressFlag::TBPF_NORMAL,
    TaskbarProgressFlag::TBPF_ERROR,      TaskbarProgressFlag::TBPF_PAUSED,
};

// Reaches the desktop's taskbar; null when the desktop offers no way to it.
using TaskbarBackendFactory = std::function<std::unique_ptr<TaskbarBackend>()>;

// Every operation is harmless on an object that could not reach the taskbar: it stores values or does nothing.
// Called on the user-interface thread only.
class TTaskProgressBar {
public:
    // Creates the progress for the button of window (the main window's own top-level handle) over this desktop's
    // taskbar. A window of 0 or an unreachable taskbar leaves the object inert. The button shows no progress
    // afterwards.
    explicit TTaskProgressBar(WId window);
    // The same over the taskbar that makeBackend reaches.
    TTaskProgressBar(WId window, const TaskbarBackendFactory& makeBackend);
    // Removes the progress from the button.
    ~TTaskProgressBar();

    TTaskProgressBar(const TTaskProgressBar&) = delete;
    TTaskProgressBar& operator=(const TTaskProgressBar&) = delete;

    // Sets the value that means complete and shows the current value against it.
    void SetMax(std::int32_t value);
    // Shows value of Max. Without the taskbar, Position keeps its value.
    void SetPosition(std::int32_t value);
    // Gives the button the state of index in the state table (an index outside the table gives it nothing); State
    // takes index in any case.
    void SetState(std::uint8_t index);
    // Hiding gives the button no progress; showing gives it the normal state unless it is in it already.
    void SetVisible(bool flag);

    WId Window = 0;
    std::int32_t Max = 0;
    std::int32_t Position = 0;
    std::uint8_t State = kTaskStateNoProgress;
    bool Visible = false;
    std::unique_ptr<TaskbarBackend> TaskbarList;  // empty when the taskbar could not be reached

private:
    void Create(WId window, const TaskbarBackendFactory& makeBackend);
    bool Reachable() const { return TaskbarList && Window != 0; }
};

}  // namespace blanq
