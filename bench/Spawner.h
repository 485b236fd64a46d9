// Runs each measured side in a child process of its own and reports its wall time and peak resident memory.
//
// A forked child starts with a copy of its parent's heap pages, and the kernel counts them in the child's peak
// resident size even after an exec. So the children do not come from the benchmark itself, whose heap grows with
// file lists and log lines, but from a server process forked at start-up while the benchmark is still small: Blanq's
// side and every peer then start from the same floor, which Floor() measures.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace blanq::bench {

enum class ChildJob : unsigned {
    Exec = 1,             // args: the program's full path, then its arguments (argv[0] is the path)
    OverwriteOnce = 2,    // args: the file; TVidozad::OverwriteOnce in the child
    OverwriteThrice = 3,  // args: the file; TVidozad::OverwriteThrice in the child
    Nothing = 4,          // the child exits at once: the floor of every measurement
    OverwriteRandom = 5,  // args: the file; TVidozad::OverwriteRandom (mode 4's pass alone) in the child
    WipeFiles = 6,        // args: the mode ("3", "4"), then the files; WipeFile(f, mode, true), RandomRename, each
    BareFloor = 7,        // args: the files; per file a bare pwrite of its size in fresh bytes, fdatasync, unlink
    WipeFreeSpace = 8,    // args: a folder; SurveyFreeSpace and WipeFreeSpace of its file system in the child
};

struct ChildOutcome {
    int exitCode = -1;  // -1 when the child ended by a signal
    int signal = 0;
    double seconds = 0;    // from just before the fork until wait4 returned
    long peakRssKiB = 0;   // ru_maxrss of the child
    std::string messages;  // the start of what the child wrote to its error output

    bool Succeeded() const { return exitCode == 0; }
    std::string Describe() const;  // "exit 1: ..." for a report
};

class Spawner {
public:
    // Forks the server; call it first thing in main.
    Spawner();
    ~Spawner();
    Spawner(const Spawner&) = delete;
    Spawner& operator=(const Spawner&) = delete;

    // Output of the child goes to /dev/null; its error output is kept for ChildOutcome::messages.
    ChildOutcome Run(ChildJob job, const std::vector<std::string>& args);

    // Peak resident memory of a child that does nothing, and of one that execs /bin/true.
    long FloorKiB();
    long ExecFloorKiB();

private:
    int requests_ = -1;
    int replies_ = -1;
    pid_t server_ = -1;
};

}  // namespace blanq::bench
