/*
 * Lets a test launch a real shell script and read back how it was started. The constructor writes
 * the script, a launch leaves a record file beside it, and WaitForRun polls for that file and
 * splits it into fields. Reading leaves the record in place, so Clear has to come before a launch
 * that is to be told apart from the last one.
 */
#include "support/RecordingProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <utility>

#include "support/TempDir.h"

namespace blanq::test {

namespace fs = std::filesystem;

namespace {
// NUL-separated, so that blanks, quotes and line breaks in an argument survive; "$0" is the script's own path.
constexpr const char* kScript =
    "#!/bin/sh\n"
    "printf '%s\\0' \"$(pwd -P)\" \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.args\"\n";
}  // namespace

// The suffix must match the one kScript appends to "$0", or WaitForRun would look for a file that
// no run makes.
RecordingProgram::RecordingProgram(std::string path) : path_(std::move(path)), record_(path_ + ".args") {
    WriteFile(path_, kScript);
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, ec);
    if (ec) ADD_FAILURE() << "cannot make " << path_ << " executable";
}

std::optional<RecordedRun> RecordingProgram::WaitForRun(std::chrono::milliseconds deadline) const {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!Exists(record_)) {
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string data = ReadFile(record_);
    std::vector<std::string> fields;
    std::size_t start = 0;
    // "/tmp\0a\0\0" gives "/tmp", "a" and an empty argument; bytes after the last NUL are dropped.
    while (start < data.size()) {
        const std::size_t nul = data.find('\0', start);
        if (nul == std::string::npos) break;
        fields.push_back(data.substr(start, nul - start));
        start = nul + 1;
    }
    if (fields.empty()) return std::nullopt;
    RecordedRun run;
    run.workingFolder = fields.front();
    run.arguments.assign(fields.begin() + 1, fields.end());
    return run;
}

void RecordingProgram::Clear() const {
    std::error_code ec;
    fs::remove(record_, ec);
}

ScopedWorkingFolder::ScopedWorkingFolder(const std::string& folder) {
    std::error_code ec;
    saved_ = fs::current_path(ec).string();
    fs::current_path(folder, ec);
    if (ec) ADD_FAILURE() << "cannot change to " << folder;
}

ScopedWorkingFolder::~ScopedWorkingFolder() {
    std::error_code ec;
    // Empty when the constructor could not read the working folder, which leaves nothing to go
    // back to.
    if (!saved_.empty()) fs::current_path(saved_, ec);
}

}  // namespace blanq::test
