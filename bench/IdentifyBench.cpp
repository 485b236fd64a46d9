// (g) Naming an executable as the update service's clients do: Blanq's own program, a Windows program whose maker is
// in no table, so every table is walked to the end, and a player's folder whose files all name one another.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "Benches.h"
#include "support/PeImageBuilder.h"
#include "update/U_VigilFct_Identity.h"
#include "update/U_VigilFct_VersionText.h"
#include "versioninfo/VersionInfoWriter.h"

namespace blanq::bench {
namespace {

// The length aimed at for one timed batch, and also the limit from which a single probe call
// counts as a result of its own.
constexpr double kBatchSeconds = 0.3;
// The upper limit of a batch, also used outright when the probe call was too short for the clock
// to show.
constexpr int kMaxCalls = 100000;

// Builds the program entirely in memory: the two fixed versions and the strings, in the order
// given, become a version block, and the block is then wrapped in a PE image.
std::vector<std::uint8_t> ImageWith(const versioninfo::FourPartVersion& fileVersion,
                                    const versioninfo::FourPartVersion& productVersion,
                                    const std::vector<std::pair<const char*, const char*>>& strings) {
    versioninfo::VersionInfoContent content;
    content.fileVersion = fileVersion;
    content.productVersion = productVersion;
    content.language = 0x0409;
    content.codePage = 0x04B0;
    for (const auto& [name, value] : strings) {
        // A name or value that cannot be converted goes in as an empty string, so a mistyped
        // fixture does not stop the run here.
        content.strings.emplace_back(versioninfo::Utf8ToUtf16(name).value_or(u""),
                                     versioninfo::Utf8ToUtf16(value).value_or(u""));
    }
    // Without a block there is nothing to look up, so the run stops instead of timing an image
    // that lacks its version resource.
    const auto block = versioninfo::WriteVersionInfo(content);
    if (!block) throw std::runtime_error("the fixture's version block could not be written");
    return test::BuildPeImage(*block).bytes;
}

// A 32-bit program with every common string, made by nobody the tables know.
std::vector<std::uint8_t> StrangerImage() {
    return ImageWith({3, 1, 4, 15}, {3, 1, 0, 0},
                     {
                         {"CompanyName", "Quuxworks Imaginary Software Cooperative"},
                         {"FileDescription", "Quuxworks Frobnicator Studio"},
                         {"FileVersion", "3.1.4.15"},
                         {"InternalName", "frobstudio"},
                         {"LegalCopyright", "Copyright (C) 2024 Quuxworks Imaginary Software Cooperative"},
                         {"OriginalFilename", "frobstudio.exe"},
                         {"ProductName", "Quuxworks Frobnicator Studio"},
                         {"ProductVersion", "3.1"},
                     });
}

// The player's launcher and its two libraries, each without a version of its own: the player's rule sends each of
// them on to both libraries.
constexpr const char* kPlayerFiles[] = {"PotPlayerMini.exe", "PotPlayer.dll", "PotPlayer64.dll"};

// One image serves all three player files, so they differ in name alone.
std::vector<std::uint8_t> PlayerImage() {
    return ImageWith({0, 0, 0, 0}, {0, 0, 0, 0}, {{"ProductName", "PotPlayer"}});
}

// A call slower than a batch is timed alone.
double MicrosPerCall(const std::function<void()>& call) {
    // The probe call sizes the batch and is left out of the mean, unless it alone fills the batch
    // time.
    const Stopwatch probe;
    call();
    const double first = probe.Seconds();
    if (first >= kBatchSeconds) return first * 1e6;
    // A probe of 2 ms gives 0.3 / 0.002 = 150 calls; one of 0.1 s gives 3, raised to 5; one of 1
    // µs gives 300000, cut to 100000.
    const int count = first > 0 ? std::clamp(static_cast<int>(kBatchSeconds / first), 5, kMaxCalls) : kMaxCalls;
    const Stopwatch clock;
    for (int i = 0; i < count; ++i) call();
    return clock.Seconds() * 1e6 / count;
}

}  // namespace

void RunIdentifyBench(const Options& options, Report& report) {
    // Every fixture is written before the first timing, because looking up the launcher needs both
    // libraries beside it already.
    const ScratchFolder folder(options.scratchRoot, "blanq-bench-identify");
    const std::string stranger = folder.Child("frobstudio.exe");
    const std::vector<std::uint8_t> image = StrangerImage();
    WriteNewFile(stranger, std::string(image.begin(), image.end()));
    const std::vector<std::uint8_t> player = PlayerImage();
    for (const char* name : kPlayerFiles) WriteNewFile(folder.Child(name), std::string(player.begin(), player.end()));

    struct Side {
        std::string title;
        std::string path;
    };
    const Side sides[] = {{"(g) identify Blanq's own executable", BLANQ_EXECUTABLE},
                          {"(g) identify a PE program of an unknown maker", stranger},
                          {"(g) identify a player whose libraries name each other", folder.Child(kPlayerFiles[0])}};
    for (const Side& side : sides) {
        std::fprintf(stderr, "  %s\n", side.title.c_str());
        std::string sink;
        // Everything is captured by reference, so the call must not outlive this round of the
        // loop. Storing the texts in sink puts the results to use and keeps the last ones for the
        // check below.
        const auto call = [&] {
            const TDisplayedFileInfo info = GetDisplayedFileInfo(side.path);
            sink = info.ProductName + info.CompanyName + GetDisplayedVersion(side.path);
        };
        std::vector<double> micros;
        for (int run = 0; run < options.repeat; ++run) {
            micros.push_back(MicrosPerCall(call));
            // One mean above the slow limit ends the repeats for this side; the limit is in
            // seconds and the means in microseconds, hence the factor.
            if (micros.back() > options.slowSeconds * 1e6) break;
        }
        Measurement m;
        m.title = side.title;
        m.unit = "µs/call";
        // Only the break above leaves fewer means than asked for. A break on the very last run
        // leaves the full number, and the side then gets the ordinary remark.
        const bool slow = micros.size() < static_cast<std::size_t>(options.repeat);
        m.blanq = Figure{"GetDisplayedFileInfo + GetDisplayedVersion", Median(micros),
                         slow ? "1 call (slow: not repeated)"
                              : RunsRemark(micros.size(), static_cast<std::size_t>(options.repeat)) + " batches"};
        report.Add(std::move(m));
        // The sink is empty only if product name, company and version were all empty in the last
        // call; the note warns that such a figure timed a lookup without a result.
        if (sink.empty()) report.Note("(g) " + side.title + ": the names came back empty.");
    }
    report.Note(
        "(g) One call is GetDisplayedFileInfo then GetDisplayedVersion on the same path, the file read anew "
        "each time as the program does. The unknown maker's program is a 32-bit PE image with a full "
        "version resource; its company is in no table, so the whole company table is walked. The player is "
        "PotPlayerMini.exe beside PotPlayer.dll and PotPlayer64.dll, all three with the product name "
        "PotPlayer and the fixed version 0.0.0.0, so the player's rule sends each file on to both "
        "libraries. There is no peer: the figure is the time itself.");
}

}  // namespace blanq::bench
