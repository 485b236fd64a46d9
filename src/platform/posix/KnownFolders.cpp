/*
 * Answers every request for a system special folder with nullopt.
 */
#include "platform/KnownFolders.h"

namespace blanq::platform {

std::optional<std::string> SystemSpecialFolder(int) { return std::nullopt; }

}  // namespace blanq::platform
