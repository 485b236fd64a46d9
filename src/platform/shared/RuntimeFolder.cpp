// The lock's life, the same on every system; opening, locking and closing are each backend's.
#include "platform/RuntimeFolder.h"

#include <utility>

namespace blanq::platform {

std::optional<ExclusiveFileLock> ExclusiveFileLock::Acquire(const std::string& path) {
    return Lock(path, true, nullptr);
}

std::optional<ExclusiveFileLock> ExclusiveFileLock::TryAcquire(const std::string& path, bool* held) {
    return Lock(path, false, held);
}

ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

ExclusiveFileLock& ExclusiveFileLock::operator=(ExclusiveFileLock&& other) noexcept {
    if (this != &other) {
        if (descriptor_ != -1) Release(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

ExclusiveFileLock::~ExclusiveFileLock() {
    if (descriptor_ != -1) Release(descriptor_);
}

}  // namespace blanq::platform
