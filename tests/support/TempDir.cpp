#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <random>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

#include "platform/FileSystem.h"

namespace blanq::test {

namespace fs = std::filesystem;

namespace {

// Paths are the program's UTF-8 text on every platform; the library's narrow form is the ANSI code page on Windows.
fs::path FsPath(const std::string& path) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

std::string Utf8(const fs::path& path) {
    const std::u8string s = path.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace

TempDir::TempDir() { MakeIn(Utf8(fs::temp_directory_path())); }

#ifndef _WIN32
namespace {

// Whether another user may pass through the folder and every folder above it.
bool OthersMayPass(const std::string& folder) {
    std::error_code ec;
    for (fs::path at = fs::canonical(folder, ec); !ec; at = at.parent_path()) {
        struct stat st {};
        if (::stat(at.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
        if (at == at.root_path()) return true;
    }
    return false;
}

}  // namespace
#endif

TempDir::TempDir(std::size_t room, bool reachable) {
#ifdef _WIN32
    // Named pipes carry no folder: any temporary folder serves.
    (void)room;
    (void)reachable;
    MakeIn(Utf8(fs::temp_directory_path()));
#else
    constexpr std::size_t kMaxLocalSocketPath = 107;
    constexpr std::size_t kOwnName = std::char_traits<char>::length("/blanq-test-XXXXXX");
    for (const std::string& base : {Utf8(fs::temp_directory_path()), std::string("/tmp")}) {
        if (base.size() + kOwnName + room > kMaxLocalSocketPath) continue;
        if (reachable && !OthersMayPass(base)) continue;
        MakeIn(base);
        return;
    }
    ADD_FAILURE() << "neither the temporary folder nor /tmp leaves " << room << " bytes for a socket's path"
                  << (reachable ? " and lets other users pass" : "");
#endif
}

void TempDir::MakeIn(const std::string& base) {
#ifdef _WIN32
    // %TEMP% of the prefix under Wine: a folder of drive C:, never the host's files on Z:.
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::string candidate = platform::JoinPath(base, "blanq-test-" + std::to_string(random()));
        if (platform::MakeDirectory(candidate)) path_ = candidate;
    }
    if (path_.empty()) ADD_FAILURE() << "no temporary folder in " << base;
#else
    std::string pattern = base + "/blanq-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed in " << base;
    path_ = pattern;
#endif
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Give back write permission first, so folders a test made read-only can be emptied (on Windows files too: a
    // read-only file cannot be deleted there).
    const fs::path root = FsPath(path_);
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
#ifdef _WIN32
        if (!it->is_symlink(ec)) platform::AddOwnerWritePermission(Utf8(it->path()));
#else
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
#endif
    }
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
}

std::string TempDir::file(std::string_view name) const { return platform::JoinPath(path_, name); }

void WriteFile(const std::string& path, std::string_view content) {
    std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(FsPath(path), ec).type() != fs::file_type::not_found && !ec;
}

bool MakeFolder(const std::string& path) { return static_cast<bool>(platform::MakeDirectory(path)); }

bool MakeSymlink(const std::string& target, const std::string& link) {
    std::error_code ec;
    const fs::path to = FsPath(target);
    const fs::path from = FsPath(link);
    // A link to a folder is a different kind of link on Windows.
    const fs::path resolved = to.is_absolute() ? to : from.parent_path() / to;
    if (fs::is_directory(resolved, ec))
        fs::create_directory_symlink(to, from, ec);
    else
        fs::create_symlink(to, from, ec);
    return !ec;
}

bool MakeHardLink(const std::string& existing, const std::string& link) {
    std::error_code ec;
    fs::create_hard_link(FsPath(existing), FsPath(link), ec);
    return !ec;
}

#ifndef _WIN32
bool MakeSocketFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    // The folder's descriptor stands for its whole path, so only the last name counts towards the address.
    const std::string through = "/proc/self/fd/" + std::to_string(dir) + "/" + path.substr(slash + 1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bool made = false;
    if (through.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, through.c_str(), through.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        made = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) ::close(fd);
    }
    ::close(dir);
    return made;
}
#endif

std::vector<std::string> ListNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(FsPath(folder), ec)) names.push_back(Utf8(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace blanq::test
