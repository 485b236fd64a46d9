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

TempDir::TempDir() {
#ifdef _WIN32
    // %TEMP% of the prefix under Wine: a folder of drive C:, never the host's files on Z:.
    std::random_device seed;
    std::mt19937 random(seed());
    const std::string base = Utf8(fs::temp_directory_path());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::string candidate = platform::JoinPath(base, "blanq-test-" + std::to_string(random()));
        if (platform::MakeDirectory(candidate)) path_ = candidate;
    }
    if (path_.empty()) ADD_FAILURE() << "no temporary folder in " << base;
#else
    std::string base = fs::temp_directory_path().string() + "/blanq-test-XXXXXX";
    if (!::mkdtemp(base.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = base;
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

std::vector<std::string> ListNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(FsPath(folder), ec)) names.push_back(Utf8(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace blanq::test
