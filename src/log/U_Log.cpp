#include "log/U_Log.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/FileSystem.h"
#include "sys/U_Shell.h"

namespace blanq {
namespace {

constexpr std::array<std::string_view, 3> kLevelWords{"Verbose", "Info", "Error"};
constexpr char kFieldSeparator = '\t';
// Users read ":" between hours, minutes and seconds whatever their locale says, so the stamp does not follow it.
constexpr char kTimeSeparator = ':';
constexpr std::string_view kLineEnd = "\r\n";

void AppendTwoDigits(std::string& out, int value) {
    const int v = ((value % 100) + 100) % 100;
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
}

}  // namespace

std::string FormatLogTimeStamp(const platform::LocalDateTime& when) {
    std::string stamp;
    stamp.reserve(19);
    stamp += '[';
    AppendTwoDigits(stamp, when.year);
    stamp += '-';
    AppendTwoDigits(stamp, when.month);
    stamp += '-';
    AppendTwoDigits(stamp, when.day);
    stamp += ' ';
    AppendTwoDigits(stamp, when.hour);
    stamp += kTimeSeparator;
    AppendTwoDigits(stamp, when.minute);
    stamp += kTimeSeparator;
    AppendTwoDigits(stamp, when.second);
    stamp += ']';
    return stamp;
}

TQLog::TQLog(std::string fileName, bool verbose, int maxLines)
    : FileName(std::move(fileName)), MaxLines(maxLines), Verbose(verbose) {}

void TQLog::Add(TQLog* log, std::string_view text, int level) {
    if (log) log->Add(text, level);
}

void TQLog::Add(std::string_view text, int level) {
    // Negative levels are no part of the interface; they must still not index outside the table.
    const int effective = std::clamp(level, kLogVerbose, kLogError);
    if (effective == kLogVerbose && !Verbose) return;

    try {
        const std::string stamp = FormatLogTimeStamp(platform::LocalNow());
        const std::string_view word = kLevelWords[static_cast<std::size_t>(effective)];
        std::string line;
        line.reserve(word.size() + 1 + stamp.size() + 1 + text.size());
        line += word;
        line += kFieldSeparator;
        line += stamp;
        line += kFieldSeparator;
        line += text;
        Lines.push_front(std::move(line));
        if (static_cast<std::int64_t>(Lines.size()) > MaxLines) Lines.pop_back();
    } catch (...) {
        // Out of memory: the line is lost, the program goes on.
        return;
    }
    Save();
}

void TQLog::Save() {
    try {
        // The file is rewritten after every line, so the image is laid out with one sizing and plain copies.
        std::size_t size = 0;
        for (const std::string& line : Lines) size += line.size() + kLineEnd.size();
        fileImage_.resize(size);
        char* out = fileImage_.data();
        for (const std::string& line : Lines) {
            out = std::copy(line.begin(), line.end(), out);
            out = std::copy(kLineEnd.begin(), kLineEnd.end(), out);
        }
        // A run killed in the middle of a save leaves the new content beside the log; the first save of the next run
        // takes it away.
        if (!leftoversRemoved_) {
            leftoversRemoved_ = true;
            platform::RemoveReplacementLeftovers(FileName);
        }
        // Replacing keeps a complete file on disk at every moment; a file its owner made read-only stays as it is.
        platform::ReplaceFileContent(FileName, fileImage_);
    } catch (...) {
        // A log that cannot be written must not stop the program; Lines still hold everything.
    }
}

void TQLog::Open() { ShellRun(FileName, "", "", SW_SHOWNORMAL); }

}  // namespace blanq
