// The program's log: lines in memory, newest first, mirrored to one file after every line.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace blanq {

// Levels of a log line.
inline constexpr int kLogVerbose = 0;
inline constexpr int kLogInfo = 1;
inline constexpr int kLogError = 2;

// "[yy-mm-dd hh:mm:ss]" of a local date and time, as every log line carries it.
std::string FormatLogTimeStamp(const platform::LocalDateTime& when);

// Not thread-safe: every caller runs on the user-interface thread.
class TQLog {
public:
    // Keeps the three values; the file is first written by the first Add.
    TQLog(std::string fileName, bool verbose, int maxLines);

    // Records one line at the front and rewrites the file. Level 0 only counts when Verbose is set; a level above 2
    // is written as 2.
    void Add(std::string_view text, int level);
    // The same through a log that may not exist yet: nothing happens without one.
    static void Add(TQLog* log, std::string_view text, int level);

    // Writes every line, each followed by CR LF, over the whole file. A failure leaves no trace: the next Add tries
    // again.
    void Save();

    // Hands the file to the program the desktop associates with it.
    void Open();

    std::deque<std::string> Lines;  // index 0 is the newest
    std::string FileName;
    std::int32_t MaxLines;
    bool Verbose;

private:
    // The file image is rebuilt here on every save; keeping the storage avoids a large allocation per line.
    std::string fileImage_;
    // Whether this log has cleared what an earlier run, killed while saving, left beside its file.
    bool leftoversRemoved_ = false;
};

}  // namespace blanq
