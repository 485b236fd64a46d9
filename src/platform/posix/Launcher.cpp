#include "platform/Launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace blanq::platform {
namespace {

bool IsRunnableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The file a program name means: a name with a "/" as it stands, any other the first runnable file of that name in
// the folders of PATH. Empty folders of PATH are passed over, so a program is never taken from the working folder.
std::string ProgramFile(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* const path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        if (folder.empty()) continue;
        std::string candidate(folder);
        candidate += '/';
        candidate += program;
        if (IsRunnableFile(candidate)) return candidate;
    }
    return {};
}

// The write end of the pipe that tells the parent why the program did not start, then the end of this process.
// Only async-signal-safe calls from here on: the process is a copy of a threaded one.
[[noreturn]] void Fail(int pipe) {
    const int error = errno;
    ssize_t written;
    do {
        written = ::write(pipe, &error, sizeof error);
    } while (written < 0 && errno == EINTR);
    ::_exit(127);
}

}  // namespace

bool StartDetachedProgramIn(const std::string& folder, const std::string& program,
                            const std::vector<std::string>& arguments) {
    if (program.empty()) return false;
    // A NUL would cut a word short, and so hand the program another one.
    const auto holdsNul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
    if (holdsNul(program) || holdsNul(folder)) return false;
    for (const std::string& argument : arguments)
        if (holdsNul(argument)) return false;
    const std::string file = ProgramFile(program);
    if (file.empty()) return false;

    // Everything the copies need is made before they exist.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char** const environment = environ;

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // The program becomes the child of a copy that ends at once, so it is nobody's to wait for and lives on
        // after this program; in a session of its own, with no input.
        ::close(report[0]);
        const pid_t grandchild = ::fork();
        if (grandchild < 0) Fail(report[1]);
        if (grandchild > 0) ::_exit(0);
        ::setsid();
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) Fail(report[1]);
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0) Fail(report[1]);
        if (nothing != STDIN_FILENO) ::close(nothing);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &standard, nullptr);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(file.c_str(), argv.data(), environment);
        Fail(report[1]);
    }

    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes without a word when the program started (the start closed it), else it carries the error.
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments) {
    return StartDetachedProgramIn({}, program, arguments);
}

bool OpenWithDesktop(const std::string& target) {
    if (target.empty()) return false;
    // xdg-open is the desktop's opener; it is given the target as one argument, never a command line.
    return StartDetachedProgram("xdg-open", {target});
}

}  // namespace blanq::platform
