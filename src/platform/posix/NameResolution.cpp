#include "platform/NameResolution.h"

#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace blanq::platform {

std::string FullPathName(std::string_view name) {
    if (name.empty() || IsAbsolutePath(name)) return std::string(name);
    const std::string folder = CurrentDirectory().value_or(std::string());
    if (folder.empty()) return {};
    return JoinPath(folder, name);
}

bool SystemWouldAlterName(std::string_view) { return false; }

}  // namespace blanq::platform
