// The process environment.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace blanq::platform {

// The value of an environment variable; empty optional when it is not set.
std::optional<std::string> EnvironmentValue(const std::string& name);

// The full path of the running executable, empty when it cannot be had.
std::string ExecutablePath();

// The process's arguments, the program's name first, as UTF-8 texts. POSIX hands them over as they are (argv). On
// Windows argv is in the ANSI code page, which cannot hold every name (a Chinese name on a Western system reads as
// "??"), so they are split from the system's own UTF-16 command line by the same rules; argv only when that fails.
std::vector<std::string> ProgramArguments(int argc, char* argv[]);

// Makes sure the text a windowed program writes to its standard output and error reaches the console it was started
// from. A windowed program on Windows starts without one: when its streams lead nowhere, they are joined to the
// parent's console, if it has one (a pipe or a file it was given stays as it is). Elsewhere the streams are the
// ones the program was given; nothing happens.
void ReachTheStartingConsole();

// Points the standard output at nothing, so that whoever reads it (a file manager's script waiting for the copy it
// started) sees its end although the program goes on. Where a windowed program has none (Windows), nothing happens.
void LetGoOfStandardOutput();

}  // namespace blanq::platform
