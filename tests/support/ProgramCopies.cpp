#include "support/ProgramCopies.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace blanq::test {

StartingGate::StartingGate() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
}

StartingGate::~StartingGate() {
    Open();
    if (fds_[0] >= 0) ::close(fds_[0]);
}

void StartingGate::Open() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
}

ProgramCopy::ProgramCopy(const std::string& program, const std::vector<std::string>& arguments,
                         const StartingGate* gate) {
    Start(program, arguments, gate, Options{});
}

ProgramCopy::ProgramCopy(const std::string& program, const std::vector<std::string>& arguments,
                         const Options& options) {
    Start(program, arguments, nullptr, options);
}

void ProgramCopy::Start(const std::string& program, const std::vector<std::string>& arguments, const StartingGate* gate,
                        const Options& options) {
    // Everything the child needs is prepared before the fork: after it, only calls that are safe there are made.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int gateFd = gate ? gate->fds_[0] : -1;
    const int gateOpenFd = gate ? gate->fds_[1] : -1;
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ != 0) return;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    if (gateFd >= 0) {
        // The gate opens when the test closes the last writing end; a waiting child must not hold one.
        if (gateOpenFd >= 0) ::close(gateOpenFd);
        char byte;
        while (::read(gateFd, &byte, 1) < 0 && errno == EINTR) {
        }
    }
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (!options.errorFile.empty()) {
        const int error = ::open(options.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (error >= 0) ::dup2(error, 2);
    }
    if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) ::_exit(126);
    // The test runner waits for the ends of its pipes, and the copy must not keep the test's sockets open.
    ::close_range(3, ~0u, 0);
    ::execve(program.c_str(), argv.data(), environ);
    ::_exit(127);
}

ProgramCopy::~ProgramCopy() { Kill(); }

bool ProgramCopy::Running() {
    Reap(WNOHANG);
    return pid_ > 0 && !status_;
}

std::optional<int> ProgramCopy::ExitCode() {
    Reap(WNOHANG);
    if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
}

std::optional<int> ProgramCopy::KillSignal() {
    Reap(WNOHANG);
    if (!status_ || !WIFSIGNALED(*status_)) return std::nullopt;
    return WTERMSIG(*status_);
}

void ProgramCopy::Kill() {
    if (!Running()) return;
    ::kill(pid_, SIGKILL);
    Reap(0);
}

void ProgramCopy::Reap(int options) {
    if (pid_ <= 0 || status_) return;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, options);
    } while (got < 0 && errno == EINTR);
    if (got == pid_) status_ = status;
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string OwnProgram() { return RealPath(BLANQ_EXECUTABLE); }

std::vector<pid_t> LockHolders(const std::string& path) {
    std::vector<pid_t> holders;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return holders;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiting request is listed with "->" and holds nothing.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        pid_t pid = 0;
        if (!(fields >> number >> kind)) continue;
        if (kind == "->") continue;
        if (!(fields >> mode >> access >> pid >> device)) continue;
        // The device's numbers are written with two hexadecimal digits each.
        std::istringstream parts(device);
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        char colon1 = 0, colon2 = 0;
        if (!(parts >> std::hex >> major >> colon1 >> minor >> colon2 >> std::dec >> inode)) continue;
        if (major == ::major(st.st_dev) && minor == ::minor(st.st_dev) && inode == st.st_ino) holders.push_back(pid);
    }
    return holders;
}

}  // namespace blanq::test
