// The life of a held folder and of an entry of it, the same on every system; opening and closing are each
// backend's.
#include "platform/FolderHandle.h"

#include <utility>

namespace blanq::platform {

FolderHandle::~FolderHandle() { Close(); }

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoNativeHandle; }

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        other.handle_ = kNoNativeHandle;
    }
    return *this;
}

FolderEntry::~FolderEntry() { Close(); }

FolderEntry::FolderEntry(FolderEntry&& other) noexcept
    : folder_(other.folder_), handle_(other.handle_), name_(std::move(other.name_)) {
    other.folder_ = kNoNativeHandle;
    other.handle_ = kNoNativeHandle;
}

FolderEntry& FolderEntry::operator=(FolderEntry&& other) noexcept {
    if (this != &other) {
        Close();
        folder_ = other.folder_;
        handle_ = other.handle_;
        name_ = std::move(other.name_);
        other.folder_ = kNoNativeHandle;
        other.handle_ = kNoNativeHandle;
    }
    return *this;
}

FileResult<> FolderEntry::OpenForWrite(ExclusiveWritableFile& out) const {
    return ExclusiveWritableFile::OpenEntryInFolder(handle_, folder_, name_, out);
}

}  // namespace blanq::platform
