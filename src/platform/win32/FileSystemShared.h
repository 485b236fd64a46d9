// What the Win32 file-system calls share between their files; for the platform layer's own use.
#pragma once

#include <windows.h>

#include "platform/FileSystem.h"

namespace blanq::platform::win32 {

EntryStatus EntryStatusOf(const BY_HANDLE_FILE_INFORMATION& info, DWORD fileType);
// The refusal a Win32 error code stands for.
FileFailure FailureOfError(DWORD error);
// Sets or clears the read-only attribute through a handle opened as the entry itself with FILE_WRITE_ATTRIBUTES.
bool SetReadOnlyThroughHandle(HANDLE entry, bool readOnly);

}  // namespace blanq::platform::win32
