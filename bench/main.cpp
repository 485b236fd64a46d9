// Compares Blanq's wipe engine and log with the tools a user would pick instead, in one run, and prints one table.
#include <signal.h>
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

#include "BenchSupport.h"
#include "Benches.h"
#include "Report.h"
#include "Spawner.h"

namespace blanq::bench {

std::string RunsRemark(std::size_t runs, std::size_t wanted) {
    if (runs == 1 && wanted > 1) return "1 run (slow: not repeated)";
    if (runs == 1) return "1 run";
    return "median of " + std::to_string(runs) + (runs < wanted ? " (others failed)" : "");
}

namespace {

constexpr std::string_view kUsage =
    "Usage: blanq_bench [options]\n"
    "  --quick            small sizes for a first look: 1000 files, a 64 MiB fill file, short log batches\n"
    "  --files N          files wiped per side and run in (a) (default 10000)\n"
    "  --fill-size SIZE   size of the fill file in (b), e.g. 256M or 1G (default 1G; a multiple of 4M)\n"
    "  --repeat N         runs per side; the table shows the median (default 3)\n"
    "  --slow SECONDS     a side whose first run takes longer is not repeated (default 20)\n"
    "  --only LIST        the measurements to run, any of a,b,c (default all)\n"
    "Scratch data goes under $TMPDIR (or /tmp) and is removed afterwards.\n";

// The scratch folder of this run, for the message when the run is interrupted.
char gScratchFolder[4096];

void OnInterrupt(int signal) {
    constexpr char kText[] = "\nblanq_bench: interrupted; scratch data may remain in ";
    ssize_t ignored = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    ignored = ::write(STDERR_FILENO, gScratchFolder, std::strlen(gScratchFolder));
    ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    ::_exit(128 + signal);
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    bool quick = false;
    std::optional<int> files, repeat;
    std::optional<std::uint64_t> fillBytes;
    std::optional<double> slow;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        const auto number = [&](auto& target, double low) {
            const auto text = value();
            if (!text) return false;
            char* end = nullptr;
            const std::string copy(*text);
            const double parsed = std::strtod(copy.c_str(), &end);
            if (end == copy.c_str() || *end || parsed < low) return false;
            target = static_cast<std::remove_reference_t<decltype(*target)>>(parsed);
            return true;
        };
        bool ok = true;
        if (arg == "--quick") quick = true;
        else if (arg == "--files") ok = number(files, 1);
        else if (arg == "--repeat") ok = number(repeat, 1);
        else if (arg == "--slow") ok = number(slow, 0);
        else if (arg == "--fill-size") {
            const auto text = value();
            fillBytes = text ? ParseSize(*text) : std::nullopt;
            ok = fillBytes && *fillBytes > 0;
        } else if (arg == "--only") {
            const auto text = value();
            ok = text && !text->empty() && text->find_first_not_of("abc,") == std::string_view::npos;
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
    if (quick) {
        options.files = 1000;
        options.fillBytes = 64ull << 20;
        options.logSecondsPerBatch = 0.1;
    }
    if (files) options.files = *files;
    if (repeat) options.repeat = *repeat;
    if (fillBytes) options.fillBytes = *fillBytes;
    if (slow) options.slowSeconds = *slow;
    if (!only.empty()) {
        options.wipe = only.find('a') != std::string::npos;
        options.fill = only.find('b') != std::string::npos;
        options.log = only.find('c') != std::string::npos;
    }
    return options;
}

int Main(int argc, char** argv) {
    std::optional<Options> parsed = ParseOptions(argc, argv);
    if (!parsed) return 2;
    // Before anything else grows the heap: the measured children come from this process's copy.
    Spawner spawner;

    Options options = *parsed;
    const ScratchFolder scratch(ScratchRoot(), "blanq-bench");
    options.scratchRoot = scratch.Path();
    std::snprintf(gScratchFolder, sizeof gScratchFolder, "%s", scratch.Path().c_str());
    ::signal(SIGINT, OnInterrupt);
    ::signal(SIGTERM, OnInterrupt);

    const std::string loadBefore = LoadAverage();
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    std::cerr << "blanq_bench: scratch data under " << scratch.Path() << "\n";

    Report report;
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

    report.Note("Machine: " + std::to_string(cores) + " cores; load average (1/5/15 min) " + loadBefore +
                " before the run, " + LoadAverage() + " after. Other work on the machine (builds, tests) shares "
                "the cores and the disk; the sides that sync are the most sensitive to it.");
    report.Note("Scratch data lived under " + ScratchRoot() + " (file system: " + DescribeFileSystemOf(scratch.Path()) +
                ") and is removed.");

    std::cout << "\nBlanq benchmark: Blanq's code against the tools a user would pick instead\n\n";
    report.Print(std::cout);
    return 0;
}

}  // namespace
}  // namespace blanq::bench

int main(int argc, char** argv) {
    try {
        return blanq::bench::Main(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "blanq_bench: " << e.what() << "\n";
        return 1;
    }
}
