// Environment variables changed for one test and put back as they were when the test ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace blanq::test {

// Sets (a value) or removes (no value) a variable for the life of the object.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Points HOME and every XDG base folder variable (and WINEPREFIX) away from the real home: HOME becomes home, the
// XDG variables and WINEPREFIX are removed, so that every folder derives from home unless a test sets it.
class IsolatedHome {
public:
    explicit IsolatedHome(const std::string& home);
    ~IsolatedHome();  // puts the variables back in the reverse order of their changes
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;

    // Sets or removes one more variable until the object goes.
    void Set(const std::string& name, const std::optional<std::string>& value);

private:
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> variables_;
};

// The folders a window test of Blanq runs in, all below home: the XDG data, config and state folders, an empty Wine
// prefix, and the update service pointed at a closed local port, so the start-up check never leaves the machine.
// On Windows APPDATA and LOCALAPPDATA name the same data and state folders.
void UseWindowTestFolders(IsolatedHome& env, const std::string& home);

class RecordingProgram;
// Puts a recording stand-in for the desktop's opener, xdg-open, in home/bin at the front of PATH, so whatever the
// program opens is recorded instead of opened. On Windows there is none (null): what the program opens goes to the
// shell's handler for its kind, which nothing on PATH stands in for; the cases that watch it skip with this reason.
std::unique_ptr<RecordingProgram> RecordOpenerOnPath(IsolatedHome& env, const std::string& home);
inline constexpr const char* kNoOpenerStandIn =
    "what the program opens goes to the shell's handler (ShellExecuteEx), which no stand-in on PATH replaces";

}  // namespace blanq::test
