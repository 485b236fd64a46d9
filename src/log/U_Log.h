// The program's log: lines in memory, newest first, mirrored to one file after every line.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/RuntimeFolder.h"

namespace blanq {

// Levels of a log line.
inline constexpr int kLogVerbose = 0;
inline constexpr int kLogInfo = 1;
inline constexpr int kLogError = 2;

// What the log says once when the previous run's log could not be moved aside; the kept log's path follows.
inline constexpr char kPreviousLogNotKept[] = "未能保留上次运行的日志: ";

// The name the previous run's log is kept under beside the log: "Blanq.log" gives "Blanq.1.log".
std::string PreviousLogName(const std::string& fileName);
// The log of a run that finds the log in use by another running copy: "Blanq.log" gives "Blanq-<process>.log".
std::string OwnLogName(const std::string& fileName, unsigned long processId);

// "[yy-mm-dd hh:mm:ss]" of a local date and time, as every log line carries it.
std::string FormatLogTimeStamp(const platform::LocalDateTime& when);

// Not thread-safe: every caller runs on the user-interface thread.
class TQLog {
public:
    // Keeps the three values; the file is first written by the first Add.
    TQLog(std::string fileName, bool verbose, int maxLines);

    // Records one line at the front and rewrites the file. Level 0 only counts when Verbose is set; a level above 2
    // is written as 2. The text is recorded as EscapeForLog shows it, so one call is always one line.
    void Add(std::string_view text, int level);
    // The same through a log that may not exist yet: nothing happens without one.
    static void Add(TQLog* log, std::string_view text, int level);
    // Records the lines of one event (a batch of names) in their order, the last one newest, and rewrites the file
    // once: afterwards the file holds what as many single Adds would have left, within the cap.
    void Add(const std::vector<std::string>& texts, int level);
    static void Add(TQLog* log, const std::vector<std::string>& texts, int level);

    // Writes every line, each followed by CR LF, over the whole file. A failure leaves no trace: the next Add tries
    // again. The first save of a run first claims the file for this process: it moves the previous run's log aside
    // to PreviousLogName (replacing the one kept before), or, when another running copy writes the log, turns
    // FileName to OwnLogName, so two copies never write over each other.
    void Save();

    // Hands the file to the program the desktop associates with it.
    void Open();

    std::deque<std::string> Lines;  // index 0 is the newest
    std::string FileName;
    std::int32_t MaxLines;
    bool Verbose;

private:
    // Records one line without saving; false when it is not recorded.
    bool Record(std::string_view text, int level);
    void BeginRun();

    // The file image is rebuilt here on every save; keeping the storage avoids a large allocation per line.
    std::string fileImage_;
    // Whether this log has cleared what an earlier run, killed while saving, left beside its file.
    bool leftoversRemoved_ = false;
    // Whether the first save of this run has claimed the file.
    bool runBegun_ = false;
    // Held while this process writes FileName, so that another copy writes its own log.
    std::optional<platform::ExclusiveFileLock> claim_;
};

}  // namespace blanq
