// (e) Start-up: from the start of the process to the end of its first activation, Blanq against a yardstick window
// that does nothing else, both real processes on the offscreen platform, watched from outside.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "BenchSupport.h"
#include "Benches.h"

// Times how long two programs take to reach their first activation, and how much memory they hold
// at that moment, by watching each from outside for a file it writes. RunStartupBench drives two
// StartSide records through RunOnce, which builds a private home, spawns the program, polls for
// the sign, then stops and reaps the child. Each good start adds one time and one memory figure to
// its side, while a failure is stored as text and ends that side's measuring. The medians, or the
// failure text, become two measurements in the report.
extern char** environ;

namespace blanq::bench {
namespace {

// The start-up block of a log started without arguments: seven lines, each ended by CR LF.
constexpr int kStartupLines = 7;
// The limit holds for each start, not for the whole bench. The failure text in RunOnce spells out
// the same 30 s, so change both together.
constexpr double kGiveUpSeconds = 30;
// 200000 ns is 0.2 ms, the pause between two looks at the marker and so roughly the resolution of
// the measured time. The closing note quotes it too.
constexpr long kPollNanoseconds = 200000;

// One program under test and its results. RunOnce appends to millis and rssMiB together, so both
// hold one entry per successful start. The blanq flag selects which sign of activation to wait
// for, and a non-empty failure stops further runs and replaces the medians in the report.
struct StartSide {
    std::string label;
    std::string program;
    bool blanq = false;
    std::vector<double> millis;
    std::vector<double> rssMiB;
    std::string failure;
};

// Makes one level only, so the parent must exist. A folder already there is accepted; any other
// error throws.
void MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "cannot make " + path);
}

// The benchmark's environment with a home of its own, no display, and an update service that refuses at once.
std::vector<std::string> ChildEnvironment(const std::string& home) {
    // Keyed by name, so the settings below replace inherited ones instead of adding a second
    // entry. Splitting at the first equals sign keeps later ones in the value: "A=b=c" gives A and
    // "b=c".
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const char* gone : {"DISPLAY", "WAYLAND_DISPLAY", "WINEPREFIX", "XDG_CACHE_HOME"}) vars.erase(gone);
    vars["HOME"] = home;
    vars["XDG_DATA_HOME"] = home + "/data";
    vars["XDG_CONFIG_HOME"] = home + "/config";
    vars["XDG_STATE_HOME"] = home + "/state";
    vars["XDG_RUNTIME_DIR"] = home + "/runtime";
    vars["QT_QPA_PLATFORM"] = "offscreen";
    vars["BLANQ_UPDATE_URL"] = "http://127.0.0.1:9";
    std::vector<std::string> out;
    for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

// Counts complete lines only: "a\r\nb" gives 1, so a line still being written does not count yet.
int CountLineEnds(const std::string& text) {
    int n = 0;
    for (std::size_t pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", pos + 2)) ++n;
    return n;
}

// Resident memory of a running process, from /proc; 0 when unknown.
double ResidentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel gives the figure in kB after the six-character label, and strtod stops at the
        // unit: "VmRSS: 51200 kB" becomes 50 MiB.
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

void RunOnce(const Options& options, StartSide& side) {
    const ScratchFolder folder(options.scratchRoot, "blanq-bench-start");
    const std::string root = folder.Path();
    for (const char* sub : {"/data", "/config", "/state", "/runtime"}) MakeFolder(root + sub);
    const std::string marker = side.blanq ? root + "/data/VO Zoreroriz/Blanq/Blanq.log" : root + "/activated";

    std::vector<std::string> env = ChildEnvironment(root);
    // These pointers refer into the strings of env, so env must be complete before they are taken
    // and must stay unchanged until the spawn. The same holds for args and argv, which is why the
    // marker is added first.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{side.program};
    if (!side.blanq) args.push_back(marker);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const Stopwatch clock;
    const int spawned = ::posix_spawn(&pid, side.program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0) {
        side.failure = std::string("failed: cannot start: ") + std::strerror(spawned);
        return;
    }

    double seconds = -1;
    bool ended = false;
    while (clock.Seconds() < kGiveUpSeconds) {
        // For the yardstick the file's existence is enough. Blanq's log can exist before its
        // start-up block is complete, so its line ends are counted as well.
        if (Exists(marker) && (!side.blanq || CountLineEnds(ReadWholeFile(marker)) >= kStartupLines)) {
            seconds = clock.Seconds();
            break;
        }
        int status = 0;
        // A match means the child has ended and is now reaped, so ended must keep the code below
        // from signalling or waiting for that pid again.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        const struct timespec pause { 0, kPollNanoseconds };
        ::nanosleep(&pause, nullptr);
    }
    // Read before SIGTERM, because an ended process no longer has a VmRSS line.
    const double rss = seconds >= 0 ? ResidentMiB(pid) : 0;
    if (!ended) {
        ::kill(pid, SIGTERM);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (seconds < 0) {
        side.failure =
            ended ? "failed: the program ended before its first activation" : "failed: no first activation within 30 s";
        return;
    }
    side.millis.push_back(seconds * 1000);
    side.rssMiB.push_back(rss);
}

}  // namespace

void RunStartupBench(const Options& options, Report& report) {
    std::vector<StartSide> sides(2);
    sides[0] = {"Blanq, to its start-up lines in the log", BLANQ_EXECUTABLE, true, {}, {}, {}};
    sides[1] = {"yardstick window, to its activation file", BLANQ_YARDSTICK_EXECUTABLE, false, {}, {}, {}};
    // One unmeasured start of each, so neither pays alone for bringing the libraries into the page cache.
    for (StartSide& side : sides) {
        // The warm-up works on a copy, so its figures and any failure are dropped with it.
        StartSide warm = side;
        RunOnce(options, warm);
    }
    // At least five starts per side: a repeat of 3 still gives 5, while 8 gives 8.
    const int runs = std::max(options.repeat, 5);
    for (int run = 0; run < runs; ++run) {
        // The sides take turns within each run, so a slow change in the machine's load falls on
        // both.
        for (StartSide& side : sides) {
            if (!side.failure.empty()) continue;
            std::fprintf(stderr, "  (e) %s, run %d\n", side.label.c_str(), run + 1);
            RunOnce(options, side);
        }
    }
    const auto figure = [&](const StartSide& side, const std::vector<double>& values) {
        // One failed start hides the figures gathered before it: the side is reported with no
        // value and the failure as its remark.
        if (!side.failure.empty()) return Figure{side.label, std::nullopt, side.failure};
        return Figure{side.label, Median(values), RunsRemark(values.size(), static_cast<std::size_t>(runs))};
    };
    Measurement time;
    time.title = "(e) start-up to the end of the first activation";
    time.unit = "ms";
    time.blanq = figure(sides[0], sides[0].millis);
    time.peers.push_back(figure(sides[1], sides[1].millis));
    report.Add(std::move(time));
    Measurement memory;
    memory.title = "(e) resident memory after start-up";
    memory.unit = "MiB";
    memory.worseWord = "more memory";
    memory.betterWord = "less memory";
    memory.blanq = figure(sides[0], sides[0].rssMiB);
    memory.peers.push_back(figure(sides[1], sides[1].rssMiB));
    report.Add(std::move(memory));
    report.Note(
        "(e) Both are real processes on the offscreen platform, each start with a fresh home and XDG "
        "folders, the update service pointed at a closed local port. The clock runs from posix_spawn until "
        "the sign is seen from outside, polled every 0.2 ms: for Blanq its log holding the seven start-up "
        "lines (written at the first activation, after the window shows), for the yardstick the file it "
        "writes at its first activation. The yardstick has menus with Chinese captions, a three-column "
        "list, a button, a progress bar and labels, and links Qt Widgets, Network and DBus as Blanq does. "
        "Memory is VmRSS at that moment. One unmeasured start of each comes first.");
}

}  // namespace blanq::bench
