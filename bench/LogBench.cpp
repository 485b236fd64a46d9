// (c) The cost of one log line when the whole file is rewritten after every line.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "BenchSupport.h"
#include "Benches.h"
#include "log/U_Log.h"
#include "platform/Clock.h"

namespace blanq::bench {
namespace {

// What a deletion run writes for every file, a path of ordinary length included.
constexpr std::string_view kLineText = "正在处理: /home/user/Documents/Projects/2024/Quarterly report (final).pdf [OK]";
// The level as it stands at the head of a stored line. The seeded lines must be as long as those
// Add writes, or the size check after the timing reports the row as suspect.
constexpr std::string_view kLevelWord = "Info";
// Needed only for the append peer, which writes its line itself; the seeded lines go into the log
// without an ending.
constexpr std::string_view kLineEnd = "\r\n";
// Enough calls for a rough mean, few enough to stay cheap when each one rewrites a large file.
constexpr int kCalibrationAdds = 5;
// The floor keeps a slow side from being judged on a handful of calls, even if its batch then runs
// past the time asked for.
constexpr int kMinAdds = 20;
// Also the count taken when calibration measures no time at all.
constexpr int kMaxAdds = 20000;

// One open, one write, one close: the least any log that keeps a file must pay per line.
void WriteThrough(const std::string& path, int flags, std::string_view bytes) {
    // The caller's flags make the difference between the peers: O_TRUNC replaces the content,
    // O_APPEND adds to it. O_CREAT lets the first call make the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    // A write may take fewer bytes than offered, so the loop goes on from where the last one
    // stopped.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure too; otherwise the loop could turn forever
        // without progress.
        if (n <= 0) {
            ::close(fd);
            throw std::system_error(errno, std::generic_category(), "cannot write " + path);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result is checked as well.
    if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), "cannot close " + path);
}

// Mean seconds of one call, over as many calls as fit the batch time.
double TimeBatch(const std::function<void()>& call, int count) {
    // The count must be above zero because it divides the time; the callers pass the calibration
    // count or one already clamped.
    const Stopwatch clock;
    for (int i = 0; i < count; ++i) call();
    return clock.Seconds() / count;
}

// Runs a few real calls and derives how many fill a batch. With 0.5 s per batch, 100 µs a call
// gives 5000; 1 µs would give 500000 and is cut to 20000; 50 ms would give 10 and is raised to 20.
// These calls also create the peers' files before the timing starts.
int CalibratedCount(const std::function<void()>& call, double batchSeconds) {
    const double each = TimeBatch(call, kCalibrationAdds);
    if (!(each > 0)) return kMaxAdds;
    return std::clamp(static_cast<int>(batchSeconds / each), kMinAdds, kMaxAdds);
}

// One way of writing a line, with one mean per batch. The call refers to locals of the loop round
// that made it, so it must not be kept beyond that round.
struct LogSide {
    std::string label;
    std::function<void()> call;
    std::vector<double> micros;
};

}  // namespace

void RunLogBench(const Options& options, Report& report) {
    // Stays zero unless a log of 10000 lines was measured, and the closing note then leaves the
    // size out.
    std::size_t fileBytes10k = 0;
    for (const int held : options.logHeld) {
        const ScratchFolder folder(options.scratchRoot, "blanq-bench-log");
        const std::string logPath = folder.Child("Blanq.log");
        const std::string barePath = folder.Child("bare.log");
        const std::string appendPath = folder.Child("append.log");

        // Filling the log through Add would rewrite it once per line; the lines are laid in place instead and
        // written once, which leaves the same file an Add-filled log would have.
        TQLog log(logPath, false, held);
        // All seeded lines share one stamp; only its length matters to the size check.
        const std::string stamp = FormatLogTimeStamp(platform::LocalNow());
        std::string line;
        line.append(kLevelWord).append("\t").append(stamp).append("\t").append(kLineText);
        for (int i = 0; i < held; ++i) log.Lines.push_back(line);
        log.Save();
        // The file read back serves twice: as the bytes the bare peer writes, and as the size the
        // log must still have after all the Adds.
        const std::string image = ReadWholeFile(logPath);
        if (image.empty()) {
            report.Note("(c) The log of " + std::to_string(held) + " lines could not be written under " +
                        options.scratchRoot + "; that row is missing.");
            continue;
        }
        if (held == 10000) fileBytes10k = image.size();
        const std::string appendLine = line + std::string(kLineEnd);

        std::vector<LogSide> sides;
        // The order counts: the first side becomes Blanq's figure, the others its peers, and the
        // counts are matched to the sides by index.
        sides.push_back({"Blanq TQLog::Add", [&] { log.Add(kLineText, kLogInfo); }, {}});
        sides.push_back({"open/write/close, same bytes", [&] { WriteThrough(barePath, O_TRUNC, image); }, {}});
        sides.push_back({"open/append line/close", [&] { WriteThrough(appendPath, O_APPEND, appendLine); }, {}});

        std::vector<int> counts;
        for (LogSide& side : sides) counts.push_back(CalibratedCount(side.call, options.logSecondsPerBatch));
        std::fprintf(stderr, "  (c) %d lines held: %d / %d / %d Adds per batch\n", held, counts[0], counts[1],
                     counts[2]);
        // The sides take turns within each run, so a slow spell of the machine falls on all of
        // them and not on one side's batches alone.
        for (int run = 0; run < options.repeat; ++run) {
            for (std::size_t s = 0; s < sides.size(); ++s) {
                sides[s].micros.push_back(TimeBatch(sides[s].call, counts[s]) * 1e6);
            }
        }
        // With the cap reached, each Add drops a line as long as the one it adds, so neither the
        // number of lines nor the file size may change. A mismatch does not remove the row; it
        // only adds a warning.
        if (static_cast<int>(log.Lines.size()) != held ||
            FileSize(logPath) != static_cast<std::int64_t>(image.size())) {
            report.Note("(c) With " + std::to_string(held) +
                        " lines held the log file did not keep its size: the "
                        "Blanq figure of that row is suspect.");
        }

        Measurement m;
        m.title = "(c) log Add, " + std::to_string(held) + " lines held";
        m.unit = "µs/Add";
        // Turns a side's batch means into one figure, the median, and states both the number of
        // batches and the calls in each.
        const auto figure = [&](const LogSide& side, int count) {
            const std::string batches =
                side.micros.size() == 1 ? "1 batch" : "median of " + std::to_string(side.micros.size()) + " batches";
            return Figure{side.label, Median(side.micros), batches + " of " + std::to_string(count)};
        };
        m.blanq = figure(sides[0], counts[0]);
        for (std::size_t s = 1; s < sides.size(); ++s) m.peers.push_back(figure(sides[s], counts[s]));
        report.Add(std::move(m));
    }

    report.Note(
        "(c) The log's cap is set to the lines it holds, so every timed Add adds one line, drops the oldest "
        "and rewrites the whole file (written beside it, then renamed over it). Each line is \"Info<TAB>[stamp]"
        "<TAB>\" and a deletion-run text of " +
        std::to_string(kLineText.size()) + " bytes, CR LF after it" +
        (fileBytes10k ? "; at 10000 lines the file has " + FormatBytes(fileBytes10k) : std::string()) +
        ". The bare peer writes the same file image with one open(O_TRUNC)/write/close per line; the "
        "append peer is what a log that only appends would pay. No side syncs.");
    // The remark concerns one file system's habit, so it is printed only when the scratch folder
    // lies on it.
    if (DescribeFileSystemOf(options.scratchRoot).starts_with("ext4")) {
        report.Note(
            "(c) On ext4 (auto_da_alloc) replacing a file's content, by truncating it or by renaming over it, "
            "starts writing the new content out at once: at small sizes that, not the bytes, is most of what "
            "both replacing sides pay.");
    }
}

}  // namespace blanq::bench
