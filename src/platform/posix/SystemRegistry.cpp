#include "platform/SystemRegistry.h"

namespace blanq::platform {

bool HasSystemRegistry() { return false; }

std::unique_ptr<SystemRegistryKey> SystemRegistryKey::Open(SystemRegistryRoot, const std::string&, SystemRegistryView) {
    return nullptr;
}

}  // namespace blanq::platform
