// (b) Fill passes over one large file: throughput and the memory they need.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Benches.h"

namespace blanq::bench {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;
// dd's block size; the file size is kept a multiple of it so dd covers exactly the same bytes.
constexpr std::uint64_t kDdBlock = 4 * kMiB;
// Room the file system keeps beyond the fill file, so the run never fills the disk of everyone else.
constexpr std::uint64_t kFreeMargin = 512 * kMiB;
// With less room than this beyond the margin, a fill that has to shrink is skipped instead.
constexpr std::uint64_t kSmallestFill = 16 * kMiB;

// One contestant in a group, with its command and what its runs gave. An empty argv marks a
// program that was not found, and a non-empty failure ends its runs. megabytesPerSecond gets one
// entry per successful run, so its size is also the number of runs that count.
struct FillSide {
    std::string label;
    int passes = 1;
    ChildJob job = ChildJob::Exec;
    std::vector<std::string> argv;  // for Exec: the program and its arguments, the file included
    std::string missingRemark;
    std::vector<double> megabytesPerSecond;
    // The highest figure of the successful runs, not a sum or a median.
    long peakKiB = 0;
    // Set when a run went over the time limit. That run still counts, but the side is not run
    // again.
    bool slow = false;
    std::string failure;
};

// For Blanq's own jobs argv holds just the file, since the job itself says what to do with it.
FillSide BlanqSide(std::string label, int passes, ChildJob job, const std::string& file) {
    FillSide side;
    side.label = std::move(label);
    side.passes = passes;
    side.job = job;
    side.argv = {file};
    return side;
}

// Looks the program up on PATH when the side is set up. If it is not there, argv stays empty so
// that the run loop passes it by, and missingRemark explains the empty row in the report.
FillSide PeerSide(std::string_view program, std::vector<std::string> args, int passes) {
    FillSide side;
    side.label = std::string(program);
    for (const std::string& arg : args) side.label += " " + arg;
    side.passes = passes;
    const std::string path = FindProgram(program);
    if (path.empty()) {
        side.missingRemark = "skipped: " + std::string(program) + " is not installed";
        return side;
    }
    side.argv.push_back(path);
    // The arguments can be moved here because the label has already been built from them.
    for (std::string& arg : args) side.argv.push_back(std::move(arg));
    return side;
}

// True when the first block of the file holds one byte value throughout, as after any of Blanq's passes.
bool FirstBlockUniform(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string block(4096, '\0');
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    block.resize(static_cast<std::size_t>(in.gcount()));
    return !block.empty() && std::all_of(block.begin(), block.end(), [&](char c) { return c == block[0]; });
}

// Puts mixed bytes back at the start of the file, so a uniform first block afterwards is the pass's doing.
void ScribbleFirstBlock(const std::string& path) {
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes = PseudoRandomBytes(4096, 0x5EED0003);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FirstBlockIsScribble(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string block(4096, '\0');
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    return block == PseudoRandomBytes(4096, 0x5EED0003);
}

void RunOnce(Spawner& spawner, FillSide& side, const std::string& file, std::uint64_t size, double slowSeconds) {
    if (side.job != ChildJob::Exec) ScribbleFirstBlock(file);
    FlushAndCache(file);
    const ChildOutcome outcome = spawner.Run(side.job, side.argv);
    if (!outcome.Succeeded()) {
        side.failure = "failed: " + outcome.Describe();
        return;
    }
    if (FileSize(file) != static_cast<std::int64_t>(size)) {
        side.failure = "failed: the file size changed";
        return;
    }
    if (side.job == ChildJob::OverwriteRandom && FirstBlockIsScribble(file)) {
        side.failure = "failed: the random pass did not reach the file";
        return;
    }
    if ((side.job == ChildJob::OverwriteOnce || side.job == ChildJob::OverwriteThrice) && !FirstBlockUniform(file)) {
        side.failure = "failed: the pattern did not reach the file";
        return;
    }
    if (outcome.seconds > slowSeconds) side.slow = true;
    side.megabytesPerSecond.push_back(static_cast<double>(size) * side.passes / 1e6 / outcome.seconds);
    side.peakKiB = std::max(side.peakKiB, outcome.peakRssKiB);
}

// The file size to use: the one asked for, cut to dd's block size, and smaller when the disk has too little room.
std::uint64_t ChooseSize(const Options& options, Report& report) {
    std::uint64_t size = std::max(options.fillBytes / kDdBlock, std::uint64_t{1}) * kDdBlock;
    if (size != options.fillBytes) {
        report.Note("(b) The fill size " + FormatBytes(options.fillBytes) + " was cut to " + FormatBytes(size) +
                    ", a whole number of dd's 4 MiB blocks.");
    }
    const auto free = FreeBytes(options.scratchRoot);
    if (!free || *free >= size + kFreeMargin) return size;
    const std::uint64_t room = *free > kFreeMargin ? *free - kFreeMargin : 0;
    std::uint64_t shrunk = kDdBlock;
    while (shrunk * 2 <= room && shrunk * 2 < size) shrunk *= 2;
    if (room < kSmallestFill) {
        report.Note("(b) Skipped: only " + FormatBytes(*free) + " free under " + options.scratchRoot + ", and " +
                    FormatBytes(kFreeMargin) + " stay free for others.");
        return 0;
    }
    report.Note("(b) Only " + FormatBytes(*free) + " free under " + options.scratchRoot +
                ": the fill file shrank from " + FormatBytes(size) + " to " + FormatBytes(shrunk) + ", keeping " +
                FormatBytes(kFreeMargin) + " free for others.");
    return shrunk;
}

Figure Throughput(const FillSide& side, int repeat) {
    Figure f{side.label, std::nullopt, {}};
    if (!side.missingRemark.empty())
        f.remark = side.missingRemark;
    else if (!side.failure.empty())
        f.remark = side.failure;
    else if (!side.megabytesPerSecond.empty()) {
        f.value = Median(side.megabytesPerSecond);
        f.remark = RunsRemark(side.megabytesPerSecond.size(), static_cast<std::size_t>(repeat));
    }
    return f;
}

Figure PeakMemory(const FillSide& side) {
    Figure f{side.label, std::nullopt, {}};
    if (!side.missingRemark.empty())
        f.remark = side.missingRemark;
    else if (!side.failure.empty())
        f.remark = side.failure;
    else if (!side.megabytesPerSecond.empty()) {
        f.value = static_cast<double>(side.peakKiB) / 1024.0;
        const std::size_t runs = side.megabytesPerSecond.size();
        f.remark = runs == 1 ? "1 run" : "highest of " + std::to_string(runs) + " runs";
    }
    return f;
}

// Turns one group into two report rows, speed and memory. The first side must be Blanq's, as it
// becomes the figure the others are set against, so sides must not be empty.
void AddGroup(Report& report, const std::string& what, const std::string& size, const std::vector<FillSide>& sides,
              int repeat) {
    Measurement speed;
    speed.title = "(b) " + what + ", " + size;
    speed.unit = "MB/s";
    speed.better = Better::Higher;
    speed.blanq = Throughput(sides.front(), repeat);
    Measurement memory;
    memory.title = "(b) " + what + ", peak RSS";
    memory.unit = "MiB";
    memory.worseWord = "more memory";
    memory.betterWord = "less memory";
    memory.blanq = PeakMemory(sides.front());
    for (std::size_t i = 1; i < sides.size(); ++i) {
        speed.peers.push_back(Throughput(sides[i], repeat));
        memory.peers.push_back(PeakMemory(sides[i]));
    }
    report.Add(std::move(speed));
    report.Add(std::move(memory));
}

}  // namespace

void RunFillBench(const Options& options, Spawner& spawner, Report& report) {
    const std::uint64_t size = ChooseSize(options, report);
    if (size == 0) return;

    const ScratchFolder folder(options.scratchRoot, "blanq-bench-fill");
    const std::string file = folder.Child("fill.bin");
    std::fprintf(stderr, "  (b) making a file of %s\n", FormatBytes(size).c_str());
    MakeLargeFile(file, size, PseudoRandomBytes(static_cast<std::size_t>(std::min(size, kDdBlock)), 0x5EED0002));

    const std::string count = std::to_string(size / kDdBlock);
    std::vector<FillSide> once;
    once.push_back(BlanqSide("Blanq random pass (mode 4, the deletion run's)", 1, ChildJob::OverwriteRandom, file));
    once.push_back(PeerSide("dd", {"if=/dev/zero", "of=" + file, "bs=4M", "count=" + count, "conv=notrunc,fsync"}, 1));
    once.back().label = "dd if=/dev/zero bs=4M count=" + count + " conv=notrunc,fsync";
    once.push_back(BlanqSide("Blanq OverwriteOnce (mode 1)", 1, ChildJob::OverwriteOnce, file));
    once.push_back(PeerSide("shred", {"-n", "1", "-x", file}, 1));
    once.back().label = "shred -n 1 -x";
    std::vector<FillSide> thrice;
    thrice.push_back(BlanqSide("Blanq OverwriteThrice", 3, ChildJob::OverwriteThrice, file));
    thrice.push_back(PeerSide("shred", {"-n", "3", "-x", file}, 3));
    thrice.back().label = "shred -n 3 -x";

    const long floorKiB = spawner.FloorKiB();
    const long execFloorKiB = spawner.ExecFloorKiB();

    for (int run = 0; run < options.repeat; ++run) {
        for (auto* group : {&once, &thrice}) {
            for (FillSide& side : *group) {
                if (side.argv.empty() || !side.failure.empty() || (run > 0 && side.slow)) continue;
                std::fprintf(stderr, "  (b) %s, run %d\n", side.label.c_str(), run + 1);
                RunOnce(spawner, side, file, size, options.slowSeconds);
            }
        }
    }

    AddGroup(report, "1 fill pass", FormatBytes(size), once, options.repeat);
    AddGroup(report, "3 fill passes", FormatBytes(size), thrice, options.repeat);

    const auto mib = [](long kib) { return FormatFigure(static_cast<double>(kib) / 1024.0) + " MiB"; };
    report.Note("(b) One file of " + FormatBytes(size) +
                " of pseudo-random bytes; every side overwrites it in place "
                "and leaves it. Before every run it is flushed and read back whole, so each side starts with the file "
                "clean in the page cache, as a file just used would be. (Starting from a dropped cache instead made "
                "the order decide here: on this virtual machine memory that has stayed free for a while is slow to "
                "touch again, and whichever side ran after shred, which writes with O_DIRECT and leaves nothing "
                "cached, lost up to 8× in its write phase.) MB/s is 10^6 bytes written per second over all passes "
                "(3 × the file for the 3-pass rows), timed from the fork to wait4.");
    report.Note(
        "(b) Flushing: Blanq starts the write-back of each 4 MiB piece as soon as it is written "
        "(sync_file_range, no waiting) and fsyncs after each pass (fdatasync after the random pass, which "
        "generates fresh xoshiro256** bytes for every piece and writes only the file's data ranges). dd uses "
        "conv=notrunc,fsync, one fsync "
        "at the end like Blanq's single pass (conv=fdatasync would spare it the metadata, oflag=sync or direct would "
        "make it "
        "flush per block; neither matches). shred fdatasyncs after each pass. dd copies zeros from /dev/zero; "
        "Blanq fills its 4 MiB buffer with one byte value per pass (the 3 passes: 0xAA, 0x55, a random "
        "value); shred generates random data for every pass, which costs it CPU.");
    report.Note(
        "(b) Peak memory is ru_maxrss from wait4 of the measured child. Every child, Blanq's and the peers', "
        "is forked by a small process split off when the benchmark started, so none inherits the "
        "benchmark's heap. Floor on this machine: a child that does nothing peaks at " +
        mib(floorKiB) + ", one that execs /bin/true at " + mib(execFloorKiB) + ".");
}

}  // namespace blanq::bench
