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
// Marks the file of deleter (a handle with DELETE access) to be deleted when its last handle closes.
FileResult<> MarkForDeletion(HANDLE deleter);
// The same for a read-only file: its name goes and its other names keep the attribute. Where the system offers it the
// delete passes over the attribute; otherwise the attribute is cleared through entry (a handle of the same file with
// FILE_WRITE_ATTRIBUTES, which may be deleter), the file marked, and the attribute set again through entry before
// this returns.
FileResult<> MarkReadOnlyForDeletion(HANDLE entry, HANDLE deleter);

}  // namespace blanq::platform::win32
