#include "platform/RuntimeFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

#include <string>
#include <utility>
#include <vector>

namespace blanq::platform {
namespace {

constexpr mode_t kOwnerOnly = S_IRWXU;

// A folder given by the environment counts only when it is a real folder of this user.
bool IsOwnFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The host name as a part of a file name: letters, digits, ".", "-" and "_" as they are, anything else as "_".
std::string HostNamePart() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
    std::string part;
    for (const char* c = host; *c; ++c) {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                           *c == '.' || *c == '-' || *c == '_';
        part += plain ? *c : '_';
    }
    return part;
}

// The user's cache folder by the XDG rules; empty without an absolute path for it.
std::string CacheFolder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') return cache;
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return {};
    std::string folder = home;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/.cache";
}

bool Fits(const std::string& folder, std::size_t entryLength) {
    return folder.size() + 1 + entryLength <= kMaxLocalSocketPath;
}

}  // namespace

bool EnsurePrivateFolder(const std::string& path) {
    if (path.empty()) return false;
    // An entry that exists already is no failure yet: the checks on the descriptor below decide
    // whether it will do.
    if (::mkdir(path.c_str(), kOwnerOnly) != 0 && errno != EEXIST) return false;
    // Opened without following a link, so the checks and the change of permissions concern one and the same folder.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    // The umask or an earlier creator may have left another mode: 0755 differs from 0700 and is
    // changed through the descriptor.
    if (ok && (st.st_mode & 07777) != kOwnerOnly) ok = ::fchmod(fd, kOwnerOnly) == 0;
    ::close(fd);
    return ok;
}

std::optional<std::string> PrivateRuntimeFolder(const std::string& name, std::size_t entryLength) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    // The session's own folders, which only the system makes for the user.
    std::vector<std::string> sessions;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        sessions.emplace_back(runtime);
    sessions.push_back("/run/user/" + std::to_string(::geteuid()));
    for (const std::string& session : sessions) {
        const std::string folder = session + "/" + name;
        if (Fits(folder, entryLength) && IsOwnFolder(session) && EnsurePrivateFolder(folder)) return folder;
    }
    // A folder in the user's home, where nobody else can put one first.
    const std::string cache = CacheFolder();
    if (cache.empty()) return std::nullopt;
    const std::string folder = cache + "/" + name + "-" + HostNamePart();
    if (!Fits(folder, entryLength)) return std::nullopt;
    if (::mkdir(cache.c_str(), kOwnerOnly) != 0 && errno != EEXIST) return std::nullopt;
    if (EnsurePrivateFolder(folder)) return folder;
    return std::nullopt;
}

std::optional<ExclusiveFileLock> ExclusiveFileLock::Lock(const std::string& path, bool wait, bool* held) {
    if (held) *held = false;
    // Read access suffices for the lock, and a file open for writing would keep its file system from being made
    // read-only.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return std::nullopt;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (held) *held = errno == EWOULDBLOCK;
        ::close(fd);
        return std::nullopt;
    }
    return ExclusiveFileLock(fd);
}

// Closing the only descriptor of the open file releases the lock.
void ExclusiveFileLock::Release(int descriptor) { ::close(descriptor); }

std::optional<std::string> InstanceChannelName(const std::string& folder, const std::string& identity) {
    return folder + "/" + identity + ".socket";
}

std::optional<ChannelClaim> ChannelClaim::Claim(const std::string&) { return ChannelClaim(-1); }

ChannelClaim::ChannelClaim(ChannelClaim&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

ChannelClaim& ChannelClaim::operator=(ChannelClaim&& other) noexcept {
    handle_ = std::exchange(other.handle_, -1);
    return *this;
}

ChannelClaim::~ChannelClaim() = default;

}  // namespace blanq::platform
