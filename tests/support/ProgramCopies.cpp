#include "support/ProgramCopies.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/DieWithTest.h"

extern char** environ;

namespace blanq::test {

StartingGate::StartingGate() {
    // When no pipe can be made both ends are -1, and copies given this gate start without waiting.
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
}

StartingGate::~StartingGate() {
    Open();
    if (fds_[0] >= 0) ::close(fds_[0]);
}

// Closing the writing end gives each waiting reader end of file. A second call does nothing, and a
// copy started afterwards passes straight through.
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
    DieWithParent(parent);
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

// A copy already collected is not signalled, as its id may belong to another process by now. The
// final Reap blocks until the killed one is gone.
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
    // With WNOHANG a running child yields 0, which leaves status_ empty.
    if (got == pid_) status_ = status;
}

ProgramGroup::ProgramGroup() {
    int down[2], up[2];
    if (::pipe2(down, O_CLOEXEC) != 0) return;
    if (::pipe2(up, O_CLOEXEC) != 0) {
        ::close(down[0]);
        ::close(down[1]);
        return;
    }
    const pid_t middle = ::fork();
    if (middle == 0) {
        // The watcher is the child of a child that ends at once: nobody's child but the system's.
        if (::fork() != 0) ::_exit(0);
        // It keeps its two ends alone, so none of the test's files (its output to the test runner, its sockets)
        // outlives the test with it.
        ::dup2(down[0], 0);
        ::dup2(up[1], 1);
        ::close_range(2, ~0u, 0);
        pid_t group = 0;
        ssize_t got;
        do {
            got = ::read(0, &group, sizeof group);
        } while (got < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof group) && group > 0) {
            char byte;
            for (;;) {
                const ssize_t n = ::read(0, &byte, 1);
                if (n == 0 || (n < 0 && errno != EINTR)) break;
            }
            ::kill(-group, SIGKILL);
        }
        ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    if (middle > 0) {
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
        toWatcher_ = down[1];
        fromWatcher_ = up[0];
    } else {
        ::close(down[1]);
        ::close(up[0]);
    }
}

ProgramGroup::~ProgramGroup() {
    if (toWatcher_ < 0) return;
    ::close(toWatcher_);
    // The watcher's end of the other pipe closes as it ends, after the kill.
    char byte;
    while (::read(fromWatcher_, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(fromWatcher_);
}

void ProgramGroup::Lead(QProcess& process) {
    const pid_t parent = ::getpid();
    const int watcher = toWatcher_;
    // Made in the child before its program runs; the pipe itself closes with the start of the program.
    process.setChildProcessModifier([parent, watcher] {
        DieWithParent(parent);
        ::setpgid(0, 0);
        const pid_t self = ::getpid();
        if (watcher >= 0) (void)!::write(watcher, &self, sizeof self);
    });
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string OwnProgram() { return RealPath(BLANQ_EXECUTABLE); }

namespace {

// Whether the process has a descriptor open on the file that st describes.
bool HoldsOpen(pid_t pid, const struct stat& st) {
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        struct stat open {};
        if (::stat(fd.path().c_str(), &open) == 0 && open.st_dev == st.st_dev && open.st_ino == st.st_ino) return true;
    }
    return false;
}

}  // namespace

std::vector<pid_t> LockHolders(const std::string& path) {
    std::vector<pid_t> holders;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return holders;
    // /proc/locks names the device of the file system's superblock, which is not the one stat reports on btrfs (each
    // subvolume has a device of its own): a lock on the inode counts when its process holds the file open.
    const bool ownDevice = ::major(st.st_dev) != 0;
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
        if (inode != st.st_ino) continue;
        const bool sameDevice = major == ::major(st.st_dev) && minor == ::minor(st.st_dev);
        if (sameDevice || (!ownDevice && HoldsOpen(pid, st))) holders.push_back(pid);
    }
    return holders;
}

}  // namespace blanq::test
