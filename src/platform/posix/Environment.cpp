#include "platform/Environment.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include <vector>

namespace blanq::platform {

std::optional<std::string> EnvironmentValue(const std::string& name) {
    if (name.empty()) return std::nullopt;
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no NUL and cuts a long path silently, so a completely filled buffer counts as
    // failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv[i]; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

void ReachTheStartingConsole() {}

void LetGoOfStandardOutput() {
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
}

}  // namespace blanq::platform
