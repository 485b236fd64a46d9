#include "support/ThrowawayUser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/DieWithTest.h"

namespace blanq::test {
namespace {

// Runs a program with its arguments and waits for it; its exit status, or -1.
int RunProgram(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// useradd and userdel lock the account files; another test making its own user at the same moment holds them a
// moment.
int RunWhileTheAccountsAreBusy(const std::vector<std::string>& words) {
    int status = -1;
    for (int attempt = 0; attempt < 50; ++attempt) {
        status = RunProgram(words);
        if (status == 0 || status == 127) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return status;
}

}  // namespace

ThrowawayUser::ThrowawayUser() {
    if (::geteuid() != 0) {
        why_ = "only root can make a second user for this test";
        return;
    }
    static std::atomic<int> count{0};
    name_ = "blanqmate" + std::to_string(::getpid()) + "x" + std::to_string(count++);
    const int status =
        RunWhileTheAccountsAreBusy({"/usr/sbin/useradd", "--system", "--user-group", "--no-create-home", "--home-dir",
                                    "/nonexistent", "--shell", "/usr/sbin/nologin", name_});
    if (status != 0) {
        why_ = "useradd could not make a user (status " + std::to_string(status) + ")";
        return;
    }
    const struct passwd* entry = ::getpwnam(name_.c_str());
    if (!entry) {
        why_ = "the user made by useradd is not known to the system";
        RunWhileTheAccountsAreBusy({"/usr/sbin/userdel", name_});
        return;
    }
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
    made_ = true;
}

ThrowawayUser::~ThrowawayUser() {
    // The user's group of its own goes with it.
    if (made_) RunWhileTheAccountsAreBusy({"/usr/sbin/userdel", name_});
}

int ThrowawayUser::Run(const std::string& folder, const std::string& command) const {
    if (!made_) return -1;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        // Only system calls between fork and exec: the parent may have threads.
        const gid_t groups[] = {gid_};
        if (::setgroups(1, groups) != 0 || ::setresgid(gid_, gid_, gid_) != 0 || ::setresuid(uid_, uid_, uid_) != 0 ||
            ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        DieWithParent(parent);  // after the change of user, which clears the request
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace blanq::test
