// Real launches in tests: a stand-in program that records how it was started, and a scoped change of the working
// folder.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/Patience.h"

namespace blanq::test {

// What one run of a RecordingProgram saw.
struct RecordedRun {
    std::string workingFolder;           // physical path, links resolved
    std::vector<std::string> arguments;  // exactly as received, without the program name
};

// An executable script at a path of the test's choice. Each run records its working folder and arguments into a
// file beside it; the record appears in one step, so a reader never sees half of it.
class RecordingProgram {
public:
    explicit RecordingProgram(std::string path);

    const std::string& path() const { return path_; }
    // Waits until a run has recorded, at most for the deadline; empty when none did. Polls, never sleeps blindly.
    std::optional<RecordedRun> WaitForRun(std::chrono::milliseconds deadline = kPatience) const;
    // Forgets the last record, so the next WaitForRun waits for a new run.
    void Clear() const;

private:
    std::string path_;
    std::string record_;
};

// Changes the working folder for the life of the object.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::string& folder);
    ~ScopedWorkingFolder();
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    std::string saved_;
};

}  // namespace blanq::test
