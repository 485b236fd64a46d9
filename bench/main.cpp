// Compares Blanq's wipe engine, log, window and identification with the tools a user would pick instead (or a
// yardstick where no tool does the same), in one run, and prints one table.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <QApplication>
#include <memory>

#include "BenchSupport.h"
#include "Benches.h"
#include "Report.h"
#include "Spawner.h"

namespace blanq::bench {

// Reads the command line, runs the chosen measurements one after another and prints a single
// report at the end. Main depends on its order: first the Spawner, then the scratch folder and the
// interrupt handlers, then the measurements that use neither the private home nor the window, and
// only then the changed environment, the QApplication and the measurements that run inside this
// process. They share one Options and one Report, and an exception in one of them becomes a note
// while the others go on. RunsRemark words how many runs stand behind a value. The exit code is 2
// for bad options and 1 for an exception that reaches main.
std::string RunsRemark(std::size_t runs, std::size_t wanted) {
    if (runs == 1 && wanted > 1) return "1 run (slow: not repeated)";
    if (runs == 1) return "1 run";
    return "median of " + std::to_string(runs) + (runs < wanted ? " (others failed)" : "");
}

namespace {

// The defaults and the --quick sizes are written out by hand here, so a change in Options or in
// the quick branch of ParseOptions has to be repeated in this text.
constexpr std::string_view kUsage =
    "Usage: blanq_bench [options]\n"
    "  --quick            small sizes for a first look: 1000 files, a 64 MiB fill file, short log batches,\n"
    "                     lists of up to 10000 rows, a deletion run of 20 files, 2000 names handed over\n"
    "  --files N          files wiped per side and run in (a) (default 10000)\n"
    "  --fill-size SIZE   size of the fill file in (b), e.g. 256M or 1G (default 1G; a multiple of 4M)\n"
    "  --repeat N         runs per side; the table shows the median (default 3)\n"
    "  --slow SECONDS     a side whose first run takes longer is not repeated (default 20)\n"
    "  --run-files N      files of the deletion run through the window in (f) (default 200)\n"
    "  --crowd-names N    names a second copy hands over in (h) (default 20000)\n"
    "  --image-size SIZE  the loop image whose free space (i) fills (default 1G; as root only)\n"
    "  --only LIST        the measurements to run, any of a,b,c,d,e,f,g,h,i (default all):\n"
    "                     a wipe per file, b fill passes, c log, d file list, e start-up,\n"
    "                     f deletion run through the window, g identification,\n"
    "                     h a crowd of names handed over by a second copy,\n"
    "                     i the free space of a loop-mounted image filled\n"
    "Scratch data goes under $TMPDIR (or /tmp) and is removed afterwards.\n";

// The scratch folder of this run, for the message when the run is interrupted.
char gScratchFolder[4096];

// Runs inside a signal handler, possibly in the middle of an allocation, so it keeps to calls that
// are allowed there: no streams and no std::string. _exit skips all destructors, which is why the
// scratch folder stays and its path is printed. The exit code follows the shell's custom, 130 for
// SIGINT (2) and 143 for SIGTERM (15).
void OnInterrupt(int signal) {
    constexpr char kText[] = "\nblanq_bench: interrupted; scratch data may remain in ";
    // The - 1 leaves out the closing null of the array.
    ssize_t ignored = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    ignored = ::write(STDERR_FILENO, gScratchFolder, std::strlen(gScratchFolder));
    ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    ::_exit(128 + signal);
}

// Returns nothing after a bad option, with the message already printed. --help ends the process
// right here, before any scratch folder exists that would need removing.
std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    bool quick = false;
    // Explicit values are held back here and applied after the loop, so they win over --quick
    // wherever it stands: both "--files 500 --quick" and the reverse give 500 files.
    std::optional<int> files, repeat, runFiles, crowdNames;
    std::optional<std::uint64_t> fillBytes;
    std::optional<std::uint64_t> imageBytes;
    std::optional<double> slow;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument and moves the loop's own index past it, so the value is not read
        // again as an option. Call it once per option.
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        // Serves whole and fractional targets alike by reading a double and converting it to the
        // type inside the optional. "1e4" gives 10000 files, and "2.7" is cut to 2 for a whole
        // number.
        const auto number = [&](auto& target, double low) {
            const auto text = value();
            if (!text) return false;
            char* end = nullptr;
            const std::string copy(*text);
            const double parsed = std::strtod(copy.c_str(), &end);
            // Refuses text without a number, text with something after it such as "10x", and
            // values below the limit. The target is left unset then.
            if (end == copy.c_str() || *end || parsed < low) return false;
            target = static_cast<std::remove_reference_t<decltype(*target)>>(parsed);
            return true;
        };
        bool ok = true;
        if (arg == "--quick")
            quick = true;
        else if (arg == "--files")
            ok = number(files, 1);
        else if (arg == "--repeat")
            ok = number(repeat, 1);
        else if (arg == "--run-files")
            ok = number(runFiles, 1);
        else if (arg == "--crowd-names")
            ok = number(crowdNames, 1);
        else if (arg == "--slow")
            ok = number(slow, 0);
        else if (arg == "--image-size") {
            const auto text = value();
            imageBytes = text ? ParseSize(*text) : std::nullopt;
            // The smallest image accepted is 128 MiB, so 64M is refused. The check for a value
            // comes first, because a missing or unreadable size leaves the optional empty.
            ok = imageBytes && *imageBytes >= (128ull << 20);
        } else if (arg == "--fill-size") {
            const auto text = value();
            fillBytes = text ? ParseSize(*text) : std::nullopt;
            ok = fillBytes && *fillBytes > 0;
        } else if (arg == "--only") {
            const auto text = value();
            // Only the letters are looked up later, so "ac" selects the same as "a,c".
            ok = text && !text->empty() && text->find_first_not_of("abcdefghi,") == std::string_view::npos;
            if (ok) only = std::string(*text);
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else {
            ok = false;
        }
        if (!ok) {
            std::cerr << "blanq_bench: bad option or value: " << arg << "\n" << kUsage;
            return std::nullopt;
        }
    }
    // These presets must come before the explicit values below, which overwrite them. The log
    // batch time and the list sizes have no option of their own and change only here; the repeat
    // count and the slow limit are left alone.
    if (quick) {
        options.files = 1000;
        options.fillBytes = 64ull << 20;
        options.logSecondsPerBatch = 0.1;
        options.listSizes = {1000, 10000};
        options.runFiles = 20;
        options.crowdNames = 2000;
        options.freeSpaceImage = 320ull << 20;
    }
    if (imageBytes) options.freeSpaceImage = *imageBytes;
    if (runFiles) options.runFiles = *runFiles;
    if (crowdNames) options.crowdNames = *crowdNames;
    if (files) options.files = *files;
    if (repeat) options.repeat = *repeat;
    if (fillBytes) options.fillBytes = *fillBytes;
    if (slow) options.slowSeconds = *slow;
    // Sets every switch, on or off: "a,c" turns on wipe and log and turns off the other seven.
    // Without --only the defaults of Options stand.
    if (!only.empty()) {
        options.wipe = only.find('a') != std::string::npos;
        options.fill = only.find('b') != std::string::npos;
        options.log = only.find('c') != std::string::npos;
        options.list = only.find('d') != std::string::npos;
        options.startup = only.find('e') != std::string::npos;
        options.run = only.find('f') != std::string::npos;
        options.identify = only.find('g') != std::string::npos;
        options.crowd = only.find('h') != std::string::npos;
        options.freeSpace = only.find('i') != std::string::npos;
    }
    return options;
}

int Main(int argc, char** argv) {
    std::optional<Options> parsed = ParseOptions(argc, argv);
    if (!parsed) return 2;
    // Before anything else grows the heap: the measured children come from this process's copy.
    Spawner spawner;

    Options options = *parsed;
    // Lives until Main returns. The home folder inside it is declared later and so is destroyed
    // first.
    const ScratchFolder scratch(ScratchRoot(), "blanq-bench");
    options.scratchRoot = scratch.Path();
    // Filled before the handlers are installed, so that an early signal already finds the path. A
    // longer path is cut, but the text is always terminated.
    std::snprintf(gScratchFolder, sizeof gScratchFolder, "%s", scratch.Path().c_str());
    ::signal(SIGINT, OnInterrupt);
    ::signal(SIGTERM, OnInterrupt);

    // Read before the first measurement, since the benchmark's own work would raise it.
    const std::string loadBefore = LoadAverage();
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    std::cerr << "blanq_bench: scratch data under " << scratch.Path() << "\n";

    Report report;
    // Keeps a std::exception from ending the whole run: it becomes a note such as "(b) stopped:
    // ...", and whatever was added to the report before it stays.
    const auto guarded = [&](const char* name, auto&& run) {
        try {
            run();
        } catch (const std::exception& e) {
            report.Note(std::string(name) + " stopped: " + e.what());
        }
    };
    if (options.wipe) guarded("(a)", [&] { RunWipeBench(options, spawner, report); });
    if (options.fill) guarded("(b)", [&] { RunFillBench(options, spawner, report); });
    if (options.log) guarded("(c)", [&] { RunLogBench(options, report); });
    if (options.startup) guarded("(e)", [&] { RunStartupBench(options, report); });
    if (options.freeSpace) guarded("(i)", [&] { RunFreeSpaceBench(options, spawner, report); });

    // The window and the identification run in this process, with a home of their own: nothing they write or
    // read belongs to the user, and the update check of the first activation never leaves the machine.
    const ScratchFolder home(scratch.Path(), "home");
    // The folders are made before the variables name them. Mode 0700 matters for the runtime
    // folder, which has to be closed to other users.
    for (const char* sub : {"/data", "/config", "/state", "/runtime", "/wine"})
        ::mkdir((home.Path() + sub).c_str(), 0700);
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home.Path() + "/state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home.Path() + "/runtime").c_str(), 1);
    ::setenv("WINEPREFIX", (home.Path() + "/wine").c_str(), 1);
    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("BLANQ_UPDATE_URL", "http://127.0.0.1:9", 1);
    // Declared outside the if so that the application outlives the measurements below. It is built
    // after the environment is set, because Qt reads the platform and the folders from there.
    std::unique_ptr<QApplication> app;
    if (options.NeedsWindow()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // must not be locals of the inner block. The name is a writable array because argv is not
        // const.
        static int qtArgc = 1;
        static char qtName[] = "blanq_bench";
        static char* qtArgv[] = {qtName, nullptr};
        app = std::make_unique<QApplication>(qtArgc, qtArgv);
        QApplication::setApplicationName(QStringLiteral("Blanq"));
    }
    if (options.list) guarded("(d)", [&] { RunListBench(options, report); });
    if (options.run) guarded("(f)", [&] { RunDeletionRunBench(options, report); });
    if (options.identify) guarded("(g)", [&] { RunIdentifyBench(options, report); });
    if (options.crowd) guarded("(h)", [&] { RunCrowdBench(options, report); });
    // Ends the application while its home folder still exists. Does nothing when no window was
    // needed.
    app.reset();

    report.Note("Machine: " + std::to_string(cores) + " cores; load average (1/5/15 min) " + loadBefore +
                " before the run, " + LoadAverage() +
                " after. Other work on the machine (builds, tests) shares "
                "the cores and the disk; the sides that sync are the most sensitive to it.");
    // Written while the folder still exists, as the file system is looked up through its path; the
    // removal comes when Main returns.
    report.Note("Scratch data lived under " + ScratchRoot() + " (file system: " + DescribeFileSystemOf(scratch.Path()) +
                ") and is removed.");

    std::cout << "\nBlanq benchmark: Blanq's code against the tools a user would pick instead\n\n";
    // Progress and errors go to stderr, so redirecting stdout keeps just the result.
    report.Print(std::cout);
    return 0;
}

}  // namespace
}  // namespace blanq::bench

// Catches what happens outside the guarded measurements, such as a failure while setting up.
// Catching it here also makes sure the stack is unwound and the scratch folders' destructors run,
// which is not certain for an uncaught exception.
int main(int argc, char** argv) {
    try {
        return blanq::bench::Main(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "blanq_bench: " << e.what() << "\n";
        return 1;
    }
}
