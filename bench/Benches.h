// The comparisons. Each makes its own data in a scratch folder and removes it again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Report.h"
#include "Spawner.h"

namespace blanq::bench {

struct Options {
    std::string scratchRoot;
    int files = 10000;                                // (a) how many files are wiped per side and run
    std::size_t fileSize = 4096;                      // (a) the size of each
    std::uint64_t fillBytes = 1ull << 30;             // (b) the file the fill passes run over
    std::vector<int> logHeld{10, 1000, 10000};        // (c) lines the log holds while Adds are timed
    double logSecondsPerBatch = 0.3;                  // (c) a batch of Adds runs about this long
    int repeat = 3;                                   // runs per side; the median counts
    double slowSeconds = 20;                          // a side whose first run takes longer runs only once
    std::vector<int> listSizes{1000, 10000, 100000};  // (d) AddFile calls per timed fill of the list
    int runFiles = 200;                               // (f) files of the deletion run through the window
    int crowdNames = 20000;                           // (h) names a second copy hands over at once
    std::uint64_t freeSpaceImage = 1ull << 30;        // (i) the loop image whose free space is filled
    bool wipe = true;
    bool fill = true;
    bool log = true;
    bool list = true;
    bool startup = true;
    bool run = true;
    bool identify = true;
    bool crowd = true;
    bool freeSpace = true;

    bool NeedsWindow() const { return list || run || crowd; }
};

void RunWipeBench(const Options& options, Spawner& spawner, Report& report);
void RunFillBench(const Options& options, Spawner& spawner, Report& report);
void RunLogBench(const Options& options, Report& report);
void RunListBench(const Options& options, Report& report);  // needs the QApplication
void RunStartupBench(const Options& options, Report& report);
void RunDeletionRunBench(const Options& options, Report& report);  // needs the QApplication
void RunIdentifyBench(const Options& options, Report& report);
void RunCrowdBench(const Options& options, Report& report);  // needs the QApplication
void RunFreeSpaceBench(const Options& options, Spawner& spawner, Report& report);

// "median of 3", "1 run (over 20 s)" and the like.
std::string RunsRemark(std::size_t runs, std::size_t wanted);

}  // namespace blanq::bench
