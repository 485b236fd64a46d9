// The process environment.
#pragma once

#include <optional>
#include <string>

namespace blanq::platform {

// The value of an environment variable; empty optional when it is not set.
std::optional<std::string> EnvironmentValue(const std::string& name);

// The full path of the running executable, empty when it cannot be had.
std::string ExecutablePath();

}  // namespace blanq::platform
