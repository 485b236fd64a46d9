// (i) The free space of a loop-mounted image filled to the end: Blanq's free-space wipe beside dd and sfill, each on
// a fresh image of the same kind and size in which marker files were written and deleted first; the rate, the peak
// memory of the filling process, and how much of the deleted markers the raw image still holds afterwards.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Benches.h"

namespace blanq::bench {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr char kTrace[] = "BLANQ-BENCH-DELETED-";
// Marker files written and deleted before each fill, as a user deletes with rm: three large ones in data blocks,
// and small ones whose content btrfs keeps inline, in its metadata, which no file's data reaches.
std::vector<std::size_t> MarkerSizes() {
    std::vector<std::size_t> sizes{64 * 1024, 1024 * 1024, 16 * 1024 * 1024};
    sizes.insert(sizes.end(), 32, 1536);
    return sizes;
}

// The trace once per 64-byte line.
std::string MarkerLine() {
    std::string line = kTrace;
    line.resize(63, '.');
    return line + "\n";
}

std::size_t MarkerLines() {
    std::size_t lines = 0;
    for (const std::size_t size : MarkerSizes()) lines += size / 64;
    return lines;
}

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A fresh image of the kind, loop-mounted, its markers deleted; unmounted and removed when the object goes.
class Image {
public:
    Image(const std::string& folder, const std::string& kind, std::uint64_t bytes)
        : file_(folder + "/" + kind + ".img"), root_(folder + "/mnt") {
        ::mkdir(root_.c_str(), 0755);
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
            if (fd >= 0) ::close(fd);
            return;
        }
        ::close(fd);
        const std::string force = kind == "ext4" ? "-F" : "-f";
        if (!Run("mkfs." + kind + " -q " + force + " " + Quoted(file_))) return;
        mounted_ = Run("mount -t " + kind + " -o loop " + Quoted(file_) + " " + Quoted(root_));
        if (!mounted_) return;
        const std::string line = MarkerLine();
        const std::vector<std::size_t> sizes = MarkerSizes();
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const std::size_t size = sizes[i];
            const std::string path = root_ + "/marker-" + std::to_string(i);
            {
                std::ofstream out(path, std::ios::binary);
                for (std::size_t written = 0; written < size; written += line.size()) out << line;
            }
            SyncFileSystemOf(path);
            ::unlink(path.c_str());
        }
        SyncFileSystemOf(root_);
    }
    ~Image() {
        Unmount();
        ::unlink(file_.c_str());
        ::rmdir(root_.c_str());
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Root() const { return root_; }
    std::uint64_t FreeBytes() const {
        struct statvfs fs {};
        return ::statvfs(root_.c_str(), &fs) == 0 ? static_cast<std::uint64_t>(fs.f_bfree) * fs.f_frsize : 0;
    }
    void Unmount() {
        if (mounted_) Run("umount " + Quoted(root_));
        mounted_ = false;
    }
    // Lines of the deleted markers that the raw image still holds.
    std::size_t MarkersLeft() const {
        std::ifstream in(file_, std::ios::binary);
        std::size_t found = 0;
        std::string window;
        std::vector<char> piece(8 * kMiB);
        const std::string needle = kTrace;
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
            window.append(piece.data(), static_cast<std::size_t>(in.gcount()));
            for (std::size_t at = window.find(needle); at != std::string::npos; at = window.find(needle, at + 1))
                ++found;
            window.erase(0, window.size() - std::min(window.size(), needle.size() - 1));
        }
        return found;
    }

private:
    std::string file_;
    std::string root_;
    bool mounted_ = false;
};

// Pages of the file cache the size of what a side will write (twice: the loop device's image file is cached as
// well) go through the kernel's hands just before it starts. On a virtual machine that had them idle for a few
// seconds the first writer after that pays for every page anew, several times the fill itself; written to a file
// and deleted before they reach the disk, they stay at hand for the side.
void WarmFileCache(const std::string& folder, std::uint64_t bytes) {
    const std::string path = folder + "/warm-up";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::unlink(path.c_str());
    const std::vector<char> zeros(4 * kMiB, 0);
    for (std::uint64_t done = 0; done < bytes;) {
        const ssize_t n = ::write(fd, zeros.data(), zeros.size());
        if (n <= 0) break;
        done += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
}

struct Side {
    std::string label;
    ChildJob job = ChildJob::Exec;
    std::vector<std::string> argv;  // {} for Blanq: the mount point is added per run
    std::string missing;
    std::string failure;
    std::vector<double> rates;
    std::vector<double> left;
    long peakKiB = 0;
    bool slow = false;
};

void RunOnce(const Options& options, Spawner& spawner, Side& side, const std::string& kind, const std::string& folder) {
    Image image(folder, kind, options.freeSpaceImage);
    if (!image.Mounted()) {
        side.failure = "failed: cannot make or mount a " + kind + " image";
        return;
    }
    const std::uint64_t free = image.FreeBytes();
    std::vector<std::string> argv;
    if (side.job == ChildJob::WipeFreeSpace) {
        argv = {image.Root()};
    } else {
        for (const std::string& arg : side.argv) {
            std::string a = arg;
            for (std::size_t at = a.find("@ROOT@"); at != std::string::npos; at = a.find("@ROOT@"))
                a.replace(at, 6, image.Root());
            argv.push_back(a);
        }
    }
    WarmFileCache(folder, 2 * free + 64 * kMiB);
    const ChildOutcome outcome = spawner.Run(side.job, argv);
    if (!outcome.Succeeded()) {
        side.failure = "failed: " + outcome.Describe();
        return;
    }
    SyncFileSystemOf(image.Root());
    image.Unmount();
    if (outcome.seconds > options.slowSeconds) side.slow = true;
    side.rates.push_back(static_cast<double>(free) / 1e6 / outcome.seconds);
    side.left.push_back(static_cast<double>(image.MarkersLeft()));
    side.peakKiB = std::max(side.peakKiB, outcome.peakRssKiB);
}

// Random bytes in a file of their own, in /dev/shm where it is there, else in the scratch folder; gone with the
// object. An empty path when it could not be made.
class RandomSource {
public:
    RandomSource(std::uint64_t bytes, const std::string& fallbackFolder) {
        const std::string folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : fallbackFolder;
        path_ = folder + "/blanq-bench-random-" + std::to_string(::getpid());
        std::ifstream in("/dev/urandom", std::ios::binary);
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        std::vector<char> piece(4u << 20);
        for (std::uint64_t left = bytes; left > 0 && in && out;) {
            const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(left, piece.size()));
            in.read(piece.data(), n);
            out.write(piece.data(), n);
            left -= static_cast<std::uint64_t>(n);
        }
        out.close();
        if (!in || !out) {
            ::unlink(path_.c_str());
            path_.clear();
        }
    }
    ~RandomSource() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    RandomSource(const RandomSource&) = delete;
    RandomSource& operator=(const RandomSource&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

Figure Of(const Side& side, const std::vector<double>& values, int repeat) {
    Figure f{side.label, std::nullopt, {}};
    if (!side.missing.empty())
        f.remark = side.missing;
    else if (!side.failure.empty())
        f.remark = side.failure;
    else if (!values.empty()) {
        f.value = Median(values);
        f.remark = RunsRemark(values.size(), static_cast<std::size_t>(repeat));
    }
    return f;
}

}  // namespace

void RunFreeSpaceBench(const Options& options, Spawner& spawner, Report& report) {
    if (::geteuid() != 0) {
        report.Note("(i) Skipped: loop-mounting an image needs root.");
        return;
    }
    const ScratchFolder folder(options.scratchRoot, "blanq-bench-freespace");
    const std::string size = FormatBytes(options.freeSpaceImage);
    // Storage may write zeros for less than other bytes (a thin disk image, a hypervisor that notices them), so dd
    // also copies random bytes, made once beforehand in memory (tmpfs) and larger than the image.
    const RandomSource random(options.freeSpaceImage + (64u << 20), folder.Path());
    for (const std::string kind : {"ext4", "xfs", "btrfs"}) {
        std::vector<Side> sides(4);
        sides[0].label = "Blanq WipeFreeSpace";
        sides[0].job = ChildJob::WipeFreeSpace;
        // dd ends with "No space left on device" before its fsync; the sync of the file system afterwards is the
        // flush dd's conv=fsync would have made. Then its file goes, as every side gives the space back, and the
        // file system writes the frees out, as the fill does before it ends.
        const std::string giveBack = "; rm -f @ROOT@/dd.fill; sync -f @ROOT@";
        sides[1].label = "dd if=/dev/zero bs=4M conv=fsync, sync -f, rm, sync -f";
        sides[1].argv = {"/bin/sh", "-c",
                         "dd if=/dev/zero of=@ROOT@/dd.fill bs=4M conv=fsync 2>/dev/null; sync -f @ROOT@" + giveBack};
        sides[2].label = "dd of random bytes made beforehand, the same";
        if (random.Path().empty())
            sides[2].missing = "skipped: no room for the random bytes";
        else
            sides[2].argv = {"/bin/sh", "-c",
                             "dd if='" + random.Path() +
                                 "' of=@ROOT@/dd.fill bs=4M conv=fsync 2>/dev/null; sync -f @ROOT@" + giveBack};
        sides[3].label = "sfill -l -l";
        if (const std::string sfill = FindProgram("sfill"); sfill.empty())
            sides[3].missing = "skipped: sfill is not installed (secure-delete)";
        else
            sides[3].argv = {sfill, "-l", "-l", "@ROOT@"};
        // Each run begins with another side: the first writer after a pause pays for memory the machine took back
        // meanwhile (a virtual machine's free page reporting: the kernel zeroes every page anew), so that no side
        // gets the cold start each time and the median leaves it out.
        for (int run = 0; run < options.repeat; ++run) {
            for (std::size_t turn = 0; turn < sides.size(); ++turn) {
                Side& side = sides[(turn + static_cast<std::size_t>(run)) % sides.size()];
                if (!side.missing.empty() || !side.failure.empty() || (run > 0 && side.slow)) continue;
                std::fprintf(stderr, "  (i) %s on %s, run %d\n", side.label.c_str(), kind.c_str(), run + 1);
                RunOnce(options, spawner, side, kind, folder.Path());
            }
        }
        Measurement rate;
        rate.title = "(i) fill the free space, " + kind + " image of " + size;
        rate.unit = "MB/s";
        rate.better = Better::Higher;
        Measurement memory;
        memory.title = "(i) fill the free space, " + kind + ", peak RSS";
        memory.unit = "MiB";
        memory.worseWord = "more memory";
        memory.betterWord = "less memory";
        Measurement left;
        left.title = "(i) deleted marker lines left, " + kind + " (of " + std::to_string(MarkerLines()) + ")";
        left.unit = "lines";
        left.worseWord = "more left";
        left.betterWord = "less left";
        for (std::size_t i = 0; i < sides.size(); ++i) {
            Figure r = Of(sides[i], sides[i].rates, options.repeat);
            Figure m = Of(sides[i], sides[i].rates, options.repeat);
            if (m.value) m.value = static_cast<double>(sides[i].peakKiB) / 1024.0;
            Figure l = Of(sides[i], sides[i].left, options.repeat);
            if (i == 0) {
                rate.blanq = r;
                memory.blanq = m;
                left.blanq = l;
            } else {
                rate.peers.push_back(r);
                memory.peers.push_back(m);
                left.peers.push_back(l);
            }
        }
        report.Add(std::move(rate));
        report.Add(std::move(memory));
        report.Add(std::move(left));
    }
    report.Note(
        "(i) Each run gets a fresh image file under the scratch folder, made with mkfs (default options) and "
        "loop-mounted without compression; marker files (64 KiB, 1 MiB, 16 MiB, and 32 of 1536 bytes that btrfs "
        "keeps inline in its metadata, all of 64-byte lines) are written, flushed and deleted with unlink, then one "
        "side fills the free space and gives it back. MB/s "
        "is the free space at the start (10^6 bytes) over the time from the fork to wait4. The lines left are "
        "counted in the raw image file after the unmount. Blanq writes fresh xoshiro256** bytes in 4 MiB "
        "pieces, counted once the device has them (sync_file_range), each file flushed with fdatasync at its "
        "end, then small files and files that are only a name, then deletes everything; "
        "each run starts with another side, and file cache of twice the fill's size is written and dropped just before "
        "it; dd writes "
        "zeros, and in its second side copies random bytes read from "
        "memory (made from /dev/urandom before the runs); sfill -l -l writes one random pass.");
}

}  // namespace blanq::bench
