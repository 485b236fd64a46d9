// The test seam of the content-placement questions, the same on every system.
#include <mutex>
#include <utility>

#include "platform/ContentPlacement.h"
#include "platform/shared/ContentPlacementSeam.h"

namespace blanq::platform {
namespace {

std::mutex g_seamLock;
std::function<std::optional<ContentPlacement>(NativeHandle)> g_seam;  // guarded by g_seamLock

}  // namespace

void SetContentPlacementForTesting(std::function<std::optional<ContentPlacement>(NativeHandle)> answer) {
    const std::lock_guard lock(g_seamLock);
    g_seam = std::move(answer);
}

namespace shared {

std::optional<ContentPlacement> PlacementFromSeam(NativeHandle file) {
    const std::lock_guard lock(g_seamLock);
    if (!g_seam) return std::nullopt;
    return g_seam(file);
}

}  // namespace shared
}  // namespace blanq::platform
