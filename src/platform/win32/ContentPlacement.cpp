// Content placement on Windows: the volume's file system, a remote protocol behind the handle, the file's attributes
// and reparse tag, put to the rules of ContentPlacementRules.cpp; and the allocated ranges of a sparse file.
#include <windows.h>
#include <winioctl.h>

#include "platform/ContentPlacement.h"
#include "platform/shared/ContentPlacementSeam.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/win32/FileSystemShared.h"
#include "platform/win32/WideText.h"

namespace blanq::platform {
namespace {

HANDLE AsHandle(NativeHandle h) { return reinterpret_cast<HANDLE>(h); }

DWORD AttributesOf(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return 0;
    return info.dwFileAttributes;
}

}  // namespace

ContentPlacement QueryContentPlacement(NativeHandle file) {
    if (auto answer = shared::PlacementFromSeam(file)) return *answer;
    const HANDLE h = AsHandle(file);
    if (file == kNoNativeHandle) return {};
    WindowsFileFacts facts;
    wchar_t name[MAX_PATH + 1] = {};
    DWORD serial = 0, longest = 0, flags = 0;
    if (::GetVolumeInformationByHandleW(h, nullptr, 0, &serial, &longest, &flags, name, MAX_PATH + 1))
        facts.fileSystem = win32::Narrow(name);
    FILE_REMOTE_PROTOCOL_INFO remote{};
    facts.remote = ::GetFileInformationByHandleEx(h, FileRemoteProtocolInfo, &remote, sizeof remote) != FALSE;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
        facts.attributes = tag.FileAttributes;
        facts.reparseTag = tag.ReparseTag;
    } else {
        facts.attributes = AttributesOf(h);
    }
    return PlacementOnWindows(facts);
}

std::optional<DataRange> NextDataRange(NativeHandle file, std::int64_t from, std::int64_t end) {
    if (from < 0 || from >= end) return std::nullopt;
    const HANDLE h = AsHandle(file);
    // Only a sparse file has ranges that hold no data.
    if (!(AttributesOf(h) & FILE_ATTRIBUTE_SPARSE_FILE)) return DataRange{from, end - from};
    FILE_ALLOCATED_RANGE_BUFFER query{};
    query.FileOffset.QuadPart = from;
    query.Length.QuadPart = end - from;
    FILE_ALLOCATED_RANGE_BUFFER first{};
    DWORD returned = 0;
    // One range per call is enough: the next call starts where this one ended. ERROR_MORE_DATA says more follow.
    const BOOL ok = ::DeviceIoControl(h, FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query, &first, sizeof first,
                                      &returned, nullptr);
    if (!ok && ::GetLastError() != ERROR_MORE_DATA) return DataRange{from, end - from};
    if (returned < sizeof first) return std::nullopt;
    std::int64_t start = std::max<std::int64_t>(first.FileOffset.QuadPart, from);
    std::int64_t stop = std::min<std::int64_t>(first.FileOffset.QuadPart + first.Length.QuadPart, end);
    if (start >= end) return std::nullopt;
    if (stop <= start) stop = end;
    return DataRange{start, stop - start};
}

FileResult<> SyncData(NativeHandle file) {
    if (file == kNoNativeHandle) return win32::FailureOfError(ERROR_INVALID_HANDLE);
    if (!::FlushFileBuffers(AsHandle(file))) return win32::FailureOfError(::GetLastError());
    return {};
}

}  // namespace blanq::platform
