// (a) Destroying many small files, one by one, the way a deletion run does.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Benches.h"
#include "core/U_Vidozad.h"

namespace blanq::bench {
namespace {

// Times how fast a folder of small files can be destroyed by Blanq's engine, by a bare floor and
// by installed command line programs, and how much memory each takes. RunWipeBench describes each
// contender as a WipeSide and passes it to RunOnce once per run. RunOnce fills a new folder, lets
// the Spawner run the measured child or children, and writes the time, the peak memory or a
// failure back into the same record. That record is all that passes from one run to the next, and
// it also decides whether the side gets another turn. At the end the records become two tables,
// time and memory, plus two notes in the Report.
struct WipeSide {
    std::string label;
    ChildJob job = ChildJob::Exec;     // Blanq's engine and the floor run as jobs of the measured child
    std::vector<std::string> command;  // program and options (for a job: its arguments) before the file names
    std::string missingRemark;         // why the side is not measured, when it is not
    std::vector<double> microsPerFile;
    long peakKiB = 0;
    std::size_t execs = 0;
    bool slow = false;
    std::string failure;
};

// The number part of the file names: at least five digits, as many as the count needs.
int NameDigits(int count) {
    // Numbering starts at 0, so the largest index is count - 1: 100000 files still fit five digits
    // (99999), while 100001 files need six. A count of 0 or less is treated as index 0.
    return std::max<int>(5, static_cast<int>(std::to_string(count > 0 ? count - 1 : 0).size()));
}

std::vector<std::string> MakeFiles(const std::string& folder, int count, const std::string& content) {
    const int digits = NameDigits(count);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        // Pads with zeros to one common length: index 42 with five digits becomes f00042. The
        // subtraction cannot wrap below zero, because the digits were taken from the largest
        // index.
        names.push_back(folder + "/f" + std::string(static_cast<std::size_t>(digits) - number.size(), '0') + number);
        WriteNewFile(names.back(), content);
    }
    return names;
}

// Splits the names over as few program runs as the system's argument limit allows, as xargs would.
std::vector<std::vector<std::string>> Batches(const std::vector<std::string>& command,
                                              const std::vector<std::string>& names) {
    const std::size_t budget = ArgumentBudget();
    // An argument takes its bytes, its closing null and its pointer in argv. With 8-byte pointers
    // a 20-character name costs 20 + 1 + 8 = 29.
    const auto cost = [](const std::string& arg) { return arg.size() + 1 + sizeof(char*); };
    std::size_t fixed = 0;
    for (const std::string& arg : command) fixed += cost(arg);

    std::vector<std::vector<std::string>> batches;
    std::size_t used = budget;  // forces a first batch
    for (const std::string& name : names) {
        // A batch may fill the budget exactly. With a budget of 1000, a fixed cost of 100 and
        // names of 29, a batch takes 31 names (999) and the next name opens another. A name too
        // big for the budget still gets a batch to itself, so the loop moves on, and an empty list
        // of names gives no batch at all.
        if (used + cost(name) > budget) {
            batches.push_back(command);
            used = fixed;
        }
        batches.back().push_back(name);
        used += cost(name);
    }
    return batches;
}

// One run of a side over fresh files. A failure is kept in the side, which then runs no more.
void RunOnce(const Options& options, Spawner& spawner, WipeSide& side, const std::string& content) {
    // Each run needs a folder of its own: the sides destroy their input, and the count of
    // leftovers further down must see nothing but this run's files.
    const ScratchFolder folder(options.scratchRoot, "blanq-bench-wipe");
    const std::vector<std::string> names = MakeFiles(folder.Path(), options.files, content);
    // The new files' data must reach the disk before the clock runs, or a side that syncs pays for all of them.
    SyncFileSystemOf(folder.Path());

    double seconds = 0;
    if (side.job != ChildJob::Exec) {
        std::vector<std::string> args = side.command;
        // A job takes all names in one call; only the Exec branch has to split them.
        args.insert(args.end(), names.begin(), names.end());
        const ChildOutcome outcome = spawner.Run(side.job, args);
        if (!outcome.Succeeded()) {
            side.failure = "failed: " + outcome.Describe();
            return;
        }
        seconds = outcome.seconds;
        side.peakKiB = std::max(side.peakKiB, outcome.peakRssKiB);
    } else {
        // The batches run one after another, so their times add up and a side pays for every extra
        // program start. Memory takes the highest value instead of a sum.
        const auto batches = Batches(side.command, names);
        side.execs = batches.size();
        for (const auto& batch : batches) {
            const ChildOutcome outcome = spawner.Run(ChildJob::Exec, batch);
            seconds += outcome.seconds;
            side.peakKiB = std::max(side.peakKiB, outcome.peakRssKiB);
            if (!outcome.Succeeded()) {
                side.failure = "failed: " + outcome.Describe();
                return;
            }
        }
    }

    // A child can report success and still leave files, so the folder itself is counted, after the
    // clock has stopped. Any leftover turns the run into a failure and its time is dropped.
    if (const std::size_t left = CountEntries(folder.Path())) {
        side.failure = std::to_string(left) + " files left behind";
        return;
    }
    // The limit applies to the whole run, not to one file, and the sample is still kept. With
    // 10000 files and a limit of 20, a run of 25 seconds marks the side as slow and records 2500
    // µs per file.
    if (seconds > options.slowSeconds) side.slow = true;
    side.microsPerFile.push_back(seconds * 1e6 / options.files);
}

// Builds a side that runs an external program; its job stays at the default Exec. A program that
// is not found still yields a side, with a remark and no command, so it keeps its row in the
// tables.
WipeSide PeerSide(std::string_view program, std::vector<std::string> options) {
    WipeSide side;
    side.label = std::string(program);
    for (const std::string& option : options) side.label += " " + option;
    side.label += " FILES…";
    const std::string path = FindProgram(program);
    if (path.empty()) {
        side.missingRemark = "skipped: " + std::string(program) + " is not installed";
        return side;
    }
    side.command.push_back(path);
    // Moves the strings out of options, so this has to come after the loop that reads them for the
    // label.
    for (std::string& option : options) side.command.push_back(std::move(option));
    return side;
}

}  // namespace

void RunWipeBench(const Options& options, Spawner& spawner, Report& report) {
    std::vector<WipeSide> sides;
    const auto jobSide = [](std::string label, ChildJob job, std::vector<std::string> args) {
        WipeSide side;
        side.label = std::move(label);
        side.job = job;
        side.command = std::move(args);
        return side;
    };
    // The first side is the one the others are compared with: both tables take sides.front() as
    // Blanq's figure and the rest as peers. Put new sides after it.
    sides.push_back(jobSide("Blanq WipeFile(f, 4, true), RandomRename", ChildJob::WipeFiles, {"4"}));
    sides.push_back(jobSide("floor: pwrite + fdatasync + unlink per file", ChildJob::BareFloor, {}));
    sides.push_back(PeerSide("shred", {"-u", "-n", "1"}));
    sides.push_back(PeerSide("srm", {"-l", "-l"}));
    sides.push_back(PeerSide("wipe", {"-q", "-f"}));
    sides.push_back(jobSide("Blanq WipeFile(f, 3, true), RandomRename (no pass)", ChildJob::WipeFiles, {"3"}));
    sides.push_back(PeerSide("rm", {"-f"}));
    sides.push_back(PeerSide("shred", {"-u", "-n", "0"}));

    // One block of content serves all sides and runs, and the fixed seed makes it the same at each
    // start of the benchmark.
    const std::string content = PseudoRandomBytes(options.fileSize, 0x5EED0001);
    for (int run = 0; run < options.repeat; ++run) {
        // Sides take turns within a run, so a burst of load from elsewhere falls on all of them alike.
        for (WipeSide& side : sides) {
            if (!side.missingRemark.empty() || !side.failure.empty() || (run > 0 && side.slow)) continue;
            std::fprintf(stderr, "  (a) %s, run %d\n", side.label.c_str(), run + 1);
            RunOnce(options, spawner, side, content);
        }
    }

    Measurement m;
    m.title = "(a) wipe " + std::to_string(options.files) + " × " + FormatBytes(options.fileSize) + " files";
    m.unit = "µs/file";
    // The order of the checks matters. A side that succeeded in run 1 and failed in run 2 shows
    // its failure and no value, although a sample exists.
    const auto figure = [&](const WipeSide& side) {
        Figure f{side.label, std::nullopt, {}};
        if (!side.missingRemark.empty()) {
            f.remark = side.missingRemark;
        } else if (!side.failure.empty()) {
            f.remark = side.failure;
        } else if (!side.microsPerFile.empty()) {
            f.value = Median(side.microsPerFile);
            f.remark = RunsRemark(side.microsPerFile.size(), static_cast<std::size_t>(options.repeat));
            // execs stays 0 for jobs, so only external programs get the count in their remark.
            if (side.execs) f.remark += ", " + std::to_string(side.execs) + (side.execs == 1 ? " exec" : " execs");
        }
        return f;
    };
    m.blanq = figure(sides.front());
    for (std::size_t i = 1; i < sides.size(); ++i) m.peers.push_back(figure(sides[i]));
    report.Add(std::move(m));

    Measurement memory;
    memory.title = "(a) wipe, peak RSS of the measured child";
    memory.unit = "MiB";
    memory.worseWord = "more memory";
    memory.betterWord = "less memory";
    // Starts from the time figure so that a side without a value keeps the same remark here. Only
    // a side with a time gets its memory filled in, for example 51200 KiB as 50 MiB.
    const auto peak = [&](const WipeSide& side) {
        Figure f = figure(side);
        if (f.value) {
            f.value = static_cast<double>(side.peakKiB) / 1024.0;
            f.remark = "highest of " + std::to_string(side.microsPerFile.size()) + " runs";
        }
        return f;
    };
    memory.blanq = peak(sides.front());
    for (std::size_t i = 1; i < sides.size(); ++i) memory.peers.push_back(peak(sides[i]));
    report.Add(std::move(memory));

    report.Note("(a) Each run makes fresh files (names f00000…, " + FormatBytes(options.fileSize) +
                " of pseudo-random bytes each) and flushes them to the disk before the clock starts. Every side "
                "runs in a child of its own, timed from the fork to wait4. Blanq's child makes one WipeFile call "
                "per file, as a deletion run's worker does: owner write bit, rename to a random 20-letter name, "
                "mode 4 (one pass of fresh pseudo-random bytes over the data ranges, fdatasync) or mode 3 (no "
                "pass), truncate, delete. The floor's child does per file only what overwriting needs: open, one "
                "pwrite of as many fresh bytes, fdatasync, close, unlink. Each peer gets all names in one exec "
                "(split like xargs only where the system's argument limit would be passed; the exec count is in "
                "the remark).");
    // The rename count in the text is the length of a file name, the letter f plus its digits: 6
    // for 10000 files. It holds only as long as MakeFiles names the files this way.
    report.Note(
        "(a) What the peers do per file: rm -f only unlinks. shred -u -n 1 writes one random pass and "
        "fdatasyncs it, truncates, renames to ever shorter names (" +
        std::to_string(NameDigits(options.files) + 1) +
        " renames here) with a folder sync after each, and unlinks; -n 0 does the same without the pass. "
        "srm -l -l writes one random pass through O_SYNC, calls sync() for the whole system, truncates, "
        "renames once and unlinks. wipe -q -f writes 4 random passes, each flushed, then truncates, renames "
        "with a folder sync per rename, and calls sync() once at the end. On ext4 or xfs shred -n 1, srm, wipe "
        "and Blanq's mode 4 leave none of the content on the disk (tests/core/DiskContent_test.cpp searches "
        "the raw image for Blanq); rm and mode 3 leave all of it.");
}

}  // namespace blanq::bench
