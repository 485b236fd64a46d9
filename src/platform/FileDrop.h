// The names a drag-and-drop of files carries on Windows (a shell file-drop handle, HDROP). Windows only: Linux
// desktops hand dropped files over as URLs, which the window reads from the toolkit's own drop events.
#pragma once

#include <cstdint>

namespace blanq::platform {

// What the shell's DragQueryFileW answers for drop: with index 0xFFFFFFFF the number of names in the drop; with no
// buffer or a size of 0 the length in characters of name index (0 for an index beyond the last); else that name is
// copied into buffer, at most size - 1 characters and a terminating zero, and the number of characters copied is
// returned.
std::uint32_t QueryDroppedFile(void* drop, std::uint32_t index, char16_t* buffer, std::uint32_t size);

}  // namespace blanq::platform
