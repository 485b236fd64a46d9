// The answer a test puts in place of the system's for where a file's content lies; for the backends of
// platform/ContentPlacement.h.
#pragma once

#include <optional>

#include "platform/ContentPlacement.h"

namespace blanq::platform::shared {

// The test's answer for that file, empty when no test gave one.
std::optional<ContentPlacement> PlacementFromSeam(NativeHandle file);

}  // namespace blanq::platform::shared
