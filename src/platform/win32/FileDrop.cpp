/*
 * Forwards a dropped-file query to the shell; a missing buffer or zero size passes both as
 * nothing, a null drop yields 0.
 */
#include <windows.h>
#include <shellapi.h>

#include "platform/FileDrop.h"

namespace blanq::platform {

std::uint32_t QueryDroppedFile(void* drop, std::uint32_t index, char16_t* buffer, std::uint32_t size) {
    if (!drop) return 0;
    return ::DragQueryFileW(static_cast<HDROP>(drop), index, size == 0 ? nullptr : reinterpret_cast<wchar_t*>(buffer),
                            buffer ? size : 0);
}

}  // namespace blanq::platform
