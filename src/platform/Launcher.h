// Starting other programs and handing documents and addresses to the desktop.
#pragma once

#include <string>
#include <vector>

namespace blanq::platform {

// Starts a program detached from this one, with its arguments passed as a list (no shell evaluates them).
bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments);

// The same with folder as its working folder; an empty folder keeps this program's.
bool StartDetachedProgramIn(const std::string& folder, const std::string& program,
                            const std::vector<std::string>& arguments);

// Hands a file path or an address (http:, https:, mailto:, file:) to the desktop's opener.
bool OpenWithDesktop(const std::string& target);

}  // namespace blanq::platform
