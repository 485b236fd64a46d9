// A second real user of this machine, for a test that plays one user against another: made with useradd (with a
// group of its own) when the test runs as root, removed with userdel when the object goes. POSIX only.
#pragma once

#include <sys/types.h>

#include <string>

namespace blanq::test {

class ThrowawayUser {
public:
    ThrowawayUser();
    ~ThrowawayUser();
    ThrowawayUser(const ThrowawayUser&) = delete;
    ThrowawayUser& operator=(const ThrowawayUser&) = delete;

    // False when no user could be made; Why() then says why (for the test's skip).
    bool Made() const { return made_; }
    const std::string& Why() const { return why_; }
    const std::string& Name() const { return name_; }
    uid_t Uid() const { return uid_; }
    gid_t Gid() const { return gid_; }

    // Runs a shell command line in a process of its own as this user (in its own group only), in folder; the exit
    // status, or -1 when it could not be started.
    int Run(const std::string& folder, const std::string& command) const;

private:
    bool made_ = false;
    std::string why_;
    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// text in single quotes for a shell command line.
std::string ShellQuoted(const std::string& text);

}  // namespace blanq::test
