// A file-system image of its own, made with mkfs and loop-mounted for one test, so the test can look at the raw
// bytes of a disk after the program worked on it. Needs root and the mkfs of the kind; without them the image stays
// unmounted and says why, and the test skips with that reason. The mount goes when the object does, always.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/TempDir.h"

namespace blanq::test {

class LoopImage {
public:
    // kind: "ext4", "xfs", "btrfs", "vfat" (FAT32), "exfat"; the image is a sparse file of that many MiB beside the
    // mount point. makeOptions go to mkfs before the image's name ({"-O", "inline_data"}).
    LoopImage(std::string kind, std::uint64_t mebibytes, std::string mountOptions = {},
              std::vector<std::string> makeOptions = {});
    ~LoopImage();
    LoopImage(const LoopImage&) = delete;
    LoopImage& operator=(const LoopImage&) = delete;

    bool Mounted() const { return mounted_; }
    // Why the image could not be made or mounted.
    const std::string& Problem() const { return problem_; }
    // The mount point, and a name in it.
    const std::string& Root() const { return root_; }
    std::string file(std::string_view name) const { return root_ + "/" + std::string(name); }
    // The image file itself, for a tool that changes it while it is unmounted (tune2fs).
    const std::string& Image() const { return image_; }

    // Everything written reaches the image; the mount goes. True when it went.
    bool Unmount();
    // Mounts the image again after Unmount.
    bool Mount();

    // How often needle stands in the raw image; only while unmounted, so nothing is left in a cache above it.
    std::size_t Count(std::string_view needle) const;

private:
    TempDir dir_;
    std::string kind_;
    std::string options_;
    std::string image_;
    std::string root_;
    bool mounted_ = false;
    std::string problem_;
};

// Runs a program with its arguments (no shell), its output discarded; true when it exited with 0.
bool RunQuietly(const std::vector<std::string>& argv);

// Writes the file and puts it on the disk (fsync), as the files whose traces a raw image is searched for are written.
void WriteDurably(const std::string& path, const std::string& content);

// Content of that size holding the trace once in every 64 bytes, padded with dots: a raw image's count of the trace
// tells how many of those 64-byte lines it still holds.
std::string TracedContent(const std::string& trace, std::size_t size);

}  // namespace blanq::test

// Skips the test, with the reason, where the image could not be mounted.
#define BLANQ_MOUNTED_OR_SKIP(image) \
    if (!(image).Mounted()) GTEST_SKIP() << (image).Problem()
