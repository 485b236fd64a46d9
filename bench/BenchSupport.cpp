#include "BenchSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <system_error>

// Declared outside the namespace on purpose: inside it, the name would refer to a different
// variable than the C library's.
extern char** environ;

namespace blanq::bench {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// Sole owner of a descriptor. Copying is deleted because two owners would close the same number
// twice, and by the second close that number might belong to another file.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports whether the close itself succeeded, since a late write error shows up there.
    bool Close() {
        const int fd = fd_;
        // Cleared before the close, so the destructor does not close the number again even when
        // this close reports an error.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// write may accept fewer bytes than asked, so the loop moves on by what was taken until nothing is
// left. A signal that interrupts the call before any byte is written (EINTR) just leads to another
// try.
void WriteAll(int fd, const char* data, std::size_t size, const std::string& what) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(what);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& root, std::string_view prefix) {
    std::string pattern = root + "/" + std::string(prefix) + ".XXXXXX";
    // mkdtemp replaces the six X in place and creates the folder with a name not yet in use, so
    // pattern holds the real path afterwards. If it fails, the constructor throws and the
    // destructor never runs, so nothing is removed.
    if (!::mkdtemp(pattern.data())) ThrowErrno("cannot make a scratch folder under " + root);
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of a destructor, which
    // would end the program.
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchRoot() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. Trailing slashes are dropped so that joined paths have no
    // double slash, but a root of "/" alone is kept.
    std::string root = (tmp && *tmp) ? tmp : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

void WriteNewFile(const std::string& path, std::string_view data) {
    // O_EXCL makes the open fail when the path already exists, so an existing file is never
    // overwritten.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) ThrowErrno("cannot create " + path);
    WriteAll(fd.get(), data.data(), data.size(), "cannot write " + path);
    if (!fd.Close()) ThrowErrno("cannot close " + path);
}

// Unlike WriteNewFile, this truncates a file that is already there. The block must not be empty:
// an empty one would make every piece 0 bytes long and left would never shrink.
void MakeLargeFile(const std::string& path, std::uint64_t size, std::string_view block) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd.valid()) ThrowErrno("cannot create " + path);
    std::uint64_t left = size;
    while (left > 0) {
        // The last piece is cut to what remains: 10 MiB from a 4 MiB block is written as 4, 4 and
        // 2 MiB.
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        WriteAll(fd.get(), block.data(), piece, "cannot write " + path);
        left -= piece;
    }
    if (::fsync(fd.get()) != 0) ThrowErrno("cannot flush " + path);
    if (!fd.Close()) ThrowErrno("cannot close " + path);
}

void SyncFileSystemOf(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // syncfs takes any descriptor on the file system, so path may be a folder. This is best
    // effort: a path that cannot be opened is passed over in silence.
    if (fd.valid()) ::syncfs(fd.get());
}

void FlushAndCache(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return;
    ::fsync(fd.get());
    // The bytes read are thrown away; reading is only meant to bring the pages into the cache. The
    // fsync comes first so that those pages are no longer waiting to be written.
    std::vector<char> buffer(1u << 20);
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
}

// f_bavail leaves out blocks reserved for root and is counted in units of f_frsize, hence the
// product.
std::optional<std::uint64_t> FreeBytes(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// Returns 0 both for an empty folder and for one that cannot be opened. The unique_ptr closes the
// directory stream on every return.
std::size_t CountEntries(const std::string& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return 0;
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") ++count;
    }
    return count;
}

// stat follows symbolic links, so a link gives the size of its target.
std::int64_t FileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return info.st_size;
}

// A file that cannot be opened and an empty file both give an empty string.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string FindProgram(std::string_view name) {
    const char* pathVariable = std::getenv("PATH");
    std::string_view rest = (pathVariable && *pathVariable) ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        const std::string candidate =
            std::string(folder.empty() ? std::string_view(".") : folder) + "/" + std::string(name);
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

// The environment shares the system's limit with the arguments, so each variable is charged for
// its text, its ending NUL and its pointer.
std::size_t ArgumentBudget() {
    const long limit = ::sysconf(_SC_ARG_MAX);
    std::size_t budget = limit > 0 ? static_cast<std::size_t>(limit) : 128u * 1024;
    std::size_t environment = 0;
    for (char** e = environ; e && *e; ++e) environment += std::char_traits<char>::length(*e) + 1 + sizeof(char*);
    // The same headroom xargs keeps, so a long PATH or a grown environment never tips a batch over.
    const std::size_t margin = 64u * 1024 + environment;
    // Halving keeps the result above zero when the margin would eat most of the limit. With a
    // limit of 128 KiB, twice the margin is at least 128 KiB, so 64 KiB is returned. With 2 MiB
    // and a small environment the margin is subtracted, and the cap below then brings the result
    // to 1 MiB.
    budget = budget > margin * 2 ? budget - margin : budget / 2;
    return std::min<std::size_t>(budget, 1u << 20);
}

std::string PseudoRandomBytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t value = generator();
        // Each 64-bit number gives eight bytes, lowest first, whatever the byte order of the
        // machine. The second condition cuts the last number short when size is no multiple of 8.
        for (std::size_t k = 0; k < 8 && i + k < size; ++k, value >>= 8) bytes[i + k] = static_cast<char>(value & 0xFF);
    }
    return bytes;
}

std::string DescribeFileSystemOf(const std::string& path) {
    std::error_code error;
    const std::string target = std::filesystem::canonical(path, error).string();
    if (error) return "unknown";
    std::ifstream mounts("/proc/self/mounts");
    std::string device, mountPoint, type, flags, rest, best;
    std::size_t bestLength = 0;
    while (mounts >> device >> mountPoint >> type >> flags && std::getline(mounts, rest)) {
        const bool inside = target == mountPoint || (target.starts_with(mountPoint) &&
                                                     (mountPoint.back() == '/' || target[mountPoint.size()] == '/'));
        if (inside && mountPoint.size() >= bestLength) {
            bestLength = mountPoint.size();
            best = type + " (" + flags + ") on " + device;
        }
    }
    return best.empty() ? "unknown" : best;
}

// Returns the 1, 5 and 15 minute averages joined by slashes, or "unknown" when the three words
// cannot be read.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return in ? one + " / " + five + " / " + fifteen : std::string("unknown");
}

// Takes a copy because it sorts. An even count gives the mean of the two middle values: 1, 2, 3,
// 10 gives 2.5. An empty list gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

std::string FormatBytes(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    std::size_t unit = 0;
    std::uint64_t value = bytes;
    // Moves up a unit only while the division is exact, so nothing is rounded: 1572864 becomes
    // "1536 KiB", not "1.5 MiB".
    while (unit + 1 < std::size(kUnits) && value >= 1024 && value % 1024 == 0) {
        value /= 1024;
        ++unit;
    }
    // Reached by sizes of 1024 or more that are not whole KiB. They are shown in MiB with three
    // significant digits: 1500000 gives "1.43 MiB".
    if (unit == 0 && bytes >= 1024) {
        std::ostringstream out;
        out.precision(3);
        out << static_cast<double>(bytes) / (1024.0 * 1024.0) << " MiB";
        return out.str();
    }
    return std::to_string(value) + " " + kUnits[unit];
}

std::optional<std::uint64_t> ParseSize(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (i == 0) return std::nullopt;
    std::string_view suffix = text.substr(i);
    if (suffix.size() > 1 && (suffix.substr(1) == "iB" || suffix.substr(1) == "B" || suffix.substr(1) == "ib")) {
        suffix = suffix.substr(0, 1);
    }
    int shift = 0;
    if (suffix.empty())
        shift = 0;
    else if (suffix == "k" || suffix == "K")
        shift = 10;
    else if (suffix == "m" || suffix == "M")
        shift = 20;
    else if (suffix == "g" || suffix == "G")
        shift = 30;
    else
        return std::nullopt;
    if (shift && value > (UINT64_MAX >> shift)) return std::nullopt;
    return value << shift;
}

}  // namespace blanq::bench
