/*
 * Builds a file system inside an image file, mounts it through a loop device, and later searches
 * the raw image for byte patterns. The constructor runs the steps in order and stops at the first
 * failure, leaving a reason in problem_ and mounted_ false. A test writes through the mount, calls
 * Unmount, then Count, and may call Mount to go on with the same image. Mounting, unmounting and
 * formatting all go through child processes started by RunQuietly.
 */
#include "support/LoopImage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/DieWithTest.h"

namespace blanq::test {

bool RunQuietly(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    // Taken before the fork, so the child knows its real parent's id even if that parent has ended
    // meanwhile.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        DieWithParent(parent);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    // A failed exec ends the child with 127 and a signal leaves no exit code, so both come back as
    // false. A wait interrupted by a signal is repeated.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

bool Installed(const std::string& program) {
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
        if (::access((folder + program).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace

LoopImage::LoopImage(std::string kind, std::uint64_t mebibytes, std::string mountOptions,
                     std::vector<std::string> makeOptions)
    : kind_(std::move(kind)), options_(std::move(mountOptions)) {
    image_ = dir_.file(kind_ + ".img");
    root_ = dir_.file("mnt");
    if (::geteuid() != 0) {
        problem_ = "mounting an image needs root";
        return;
    }
    const std::string mkfs = "mkfs." + kind_;
    if (!Installed(mkfs)) {
        problem_ = mkfs + " is not installed (scripts/setup installs it)";
        return;
    }
    if (!MakeFolder(root_)) {
        problem_ = "cannot make the mount point";
        return;
    }
    const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Shifting by 20 turns MiB into bytes: 64 becomes 67108864. ftruncate sets the length without
    // writing data, so the image starts sparse.
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(mebibytes << 20)) != 0) {
        if (fd >= 0) ::close(fd);
        problem_ = "cannot make the image file";
        return;
    }
    ::close(fd);
    // mkfs.vfat is quiet by itself and takes no force flag (its -f counts the FATs): FAT32, as a memory stick has
    // it. exFAT's tools want no force.
    std::vector<std::string> make{mkfs};
    if (kind_ == "vfat") make.insert(make.end(), {"-F", "32"});
    if (kind_ != "vfat") make.push_back("-q");
    if (kind_ == "ext4") make.push_back("-F");
    if (kind_ == "xfs" || kind_ == "btrfs") make.push_back("-f");
    make.insert(make.end(), makeOptions.begin(), makeOptions.end());
    make.push_back(image_);
    if (!RunQuietly(make)) {
        problem_ = mkfs + " failed on a " + std::to_string(mebibytes) + " MiB image";
        return;
    }
    if (!Mount()) problem_ = "cannot loop-mount a " + kind_ + " image here (no loop device or no " + kind_ + ")";
}

bool LoopImage::Mount() {
    if (mounted_) return true;
    // "noatime" becomes "loop,noatime"; without options it is just "loop".
    const std::string options = options_.empty() ? std::string("loop") : "loop," + options_;
    mounted_ = RunQuietly({"mount", "-t", kind_, "-o", options, image_, root_});
    return mounted_;
}

bool LoopImage::Unmount() {
    if (!mounted_) return true;
    if (!RunQuietly({"umount", root_})) {
        // Something still holds it: detach it now, it goes when released.
        ::umount2(root_.c_str(), MNT_DETACH);
        // Cleared after a lazy detach too, so only the false result tells the caller that the file
        // system may still be in use.
        mounted_ = false;
        return false;
    }
    mounted_ = false;
    return true;
}

// The body runs before dir_ is destroyed, so unmounting comes first.
LoopImage::~LoopImage() { Unmount(); }

// Zero also comes back while mounted, for an empty needle or when the image cannot be opened, so a
// test expecting no trace must check Unmount first.
std::size_t LoopImage::Count(std::string_view needle) const {
    if (mounted_ || needle.empty()) return 0;
    const int fd = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t found = 0;
    std::string window;  // the tail of the previous piece, so a needle across two pieces is seen
    std::vector<char> piece(8u << 20);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, piece.data(), piece.size(), offset);
        if (n <= 0) break;
        offset += n;
        window.append(piece.data(), static_cast<std::size_t>(n));
        // Advancing by one byte counts overlapping matches: "aa" stands twice in "aaa".
        for (std::size_t at = window.find(needle); at != std::string::npos; at = window.find(needle, at + 1)) ++found;
        // One byte less than the needle is kept: for 5 bytes, 4 stay, enough to complete a split
        // match but too few to count one twice.
        const std::size_t keep = std::min(window.size(), needle.size() - 1);
        window.erase(0, window.size() - keep);
    }
    ::close(fd);
    return found;
}

void WriteDurably(const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
}

// A trace longer than 64 bytes is cut. Size 100 builds two lines and trims them to 100 bytes, so
// the last line may be partial.
std::string TracedContent(const std::string& trace, std::size_t size) {
    std::string line = trace;
    line.resize(64, '.');
    std::string content;
    content.reserve(size + line.size());
    while (content.size() < size) content += line;
    content.resize(size);
    return content;
}

}  // namespace blanq::test
