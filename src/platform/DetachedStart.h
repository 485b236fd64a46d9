// Starting another program in a chosen working folder.
#pragma once

#include <string>
#include <vector>

namespace blanq::platform {

// Starts a program detached from this one, its arguments passed as a list (no shell evaluates them), with folder as
// its working folder; an empty folder keeps this program's. False when it could not be started.
bool StartDetachedProgramIn(const std::string& folder, const std::string& program,
                            const std::vector<std::string>& arguments);

}  // namespace blanq::platform
