// What a fill file and a fill folder's hold do alike on every system: they are moved, never copied, and closed when
// they go; where a fill file's content lies is asked as for any open file.
#include "platform/FreeSpace.h"

#include <utility>

#include "platform/ContentPlacement.h"

namespace blanq::platform {

bool FillFile::OverwritesInPlace() const { return QueryContentPlacement(handle_).placement == Placement::InPlace; }

FillFile::FillFile(FillFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoNativeHandle)), named_(other.named_) {}

FillFile& FillFile::operator=(FillFile&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kNoNativeHandle);
        named_ = other.named_;
    }
    return *this;
}

FillFile::~FillFile() { Close(); }

FillFolderHold::FillFolderHold(FillFolderHold&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoNativeHandle)) {}

FillFolderHold& FillFolderHold::operator=(FillFolderHold&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kNoNativeHandle);
    }
    return *this;
}

FillFolderHold::~FillFolderHold() { Close(); }

}  // namespace blanq::platform
