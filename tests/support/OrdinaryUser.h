// A test that needs a permission to refuse: the superuser is refused by none, so it acts as the ordinary user
// "nobody" meanwhile. Only for tests that start no thread of their own while it lives.
#pragma once

#ifndef _WIN32
#include <unistd.h>

namespace blanq::test {

inline constexpr uid_t kNobody = 65534;

class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        if (::geteuid() == 0) active_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    }
    ~AsOrdinaryUser() {
        if (active_) {
            static_cast<void>(::seteuid(0));
            static_cast<void>(::setegid(0));
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

    // False when the process is still the superuser.
    static bool Ordinary() { return ::geteuid() != 0; }

private:
    bool active_ = false;
};

// Hands a path to "nobody" when the test runs as the superuser, so that it meets its own permissions.
inline void GiveToOrdinaryUser(const char* path) {
    if (::geteuid() == 0) static_cast<void>(::lchown(path, kNobody, kNobody));
}

}  // namespace blanq::test

#endif
