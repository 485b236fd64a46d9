/*
 * Answers for a system without a registry: opening a key gives null and writing reports failure,
 * whatever the arguments.
 */
#include "platform/SystemRegistry.h"

namespace blanq::platform {

bool HasSystemRegistry() { return false; }

std::unique_ptr<SystemRegistryKey> SystemRegistryKey::Open(SystemRegistryRoot, const std::string&, SystemRegistryView) {
    return nullptr;
}

bool WriteSystemRegistryText(SystemRegistryRoot, const std::string&, const std::string&, const std::string&) {
    return false;
}

}  // namespace blanq::platform
