// Taskbar progress on Windows: the shell's taskbar list, on the button of the window's handle.
#pragma once

#include <memory>

#include "desktop/TaskbarBackend.h"

namespace blanq {

// Null when the shell offers no taskbar list.
std::unique_ptr<TaskbarBackend> CreateShellTaskbar();

}  // namespace blanq
