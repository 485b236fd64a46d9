#include "log/U_Log.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "sys/U_LogText.h"
#include "sys/U_Shell.h"

namespace blanq {
namespace {

constexpr std::array<std::string_view, 3> kLevelWords{"Verbose", "Info", "Error"};
constexpr char kFieldSeparator = '\t';
// Users read ":" between hours, minutes and seconds whatever their locale says, so the stamp does not follow it.
constexpr char kTimeSeparator = ':';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kLogExtension = ".log";
constexpr std::string_view kPreviousMark = ".1";
constexpr std::string_view kClaimSuffix = ".lock";

// The folder part (with its delimiter) and the file's name.
std::pair<std::string, std::string> SplitName(const std::string& fileName) {
    std::size_t slash = std::string::npos;
    for (std::size_t i = 0; i < fileName.size(); ++i)
        if (platform::IsPathDelimiter(fileName[i])) slash = i;
    if (slash == std::string::npos) return {std::string(), fileName};
    return {fileName.substr(0, slash + 1), fileName.substr(slash + 1)};
}

// The name with text put before its ".log", or at its end when it has none.
std::string BeforeExtension(const std::string& fileName, std::string_view text) {
    auto [folder, base] = SplitName(fileName);
    const bool hasExtension = base.size() > kLogExtension.size() &&
                              std::string_view(base).substr(base.size() - kLogExtension.size()) == kLogExtension;
    const std::size_t at = hasExtension ? base.size() - kLogExtension.size() : base.size();
    base.insert(at, text);
    return folder + base;
}

// The hidden lock file beside the log that the process writing it holds.
std::string ClaimName(const std::string& fileName) {
    auto [folder, base] = SplitName(fileName);
    return folder + "." + base + std::string(kClaimSuffix);
}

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

std::string PreviousLogName(const std::string& fileName) { return BeforeExtension(fileName, kPreviousMark); }

std::string OwnLogName(const std::string& fileName, unsigned long processId) {
    return BeforeExtension(fileName, "-" + std::to_string(processId));
}

TQLog::TQLog(std::string fileName, bool verbose, int maxLines)
    : FileName(std::move(fileName)), MaxLines(maxLines), Verbose(verbose) {}

void TQLog::Add(TQLog* log, std::string_view text, int level) {
    if (log) log->Add(text, level);
}

void TQLog::Add(const std::vector<std::string>& texts, int level) {
    bool recorded = false;
    for (const std::string& text : texts) recorded = Record(text, level) || recorded;
    if (recorded) Save();
}

void TQLog::Add(TQLog* log, const std::vector<std::string>& texts, int level) {
    if (log) log->Add(texts, level);
}

void TQLog::Add(std::string_view text, int level) {
    if (Record(text, level)) Save();
}

bool TQLog::Record(std::string_view text, int level) {
    // Negative levels are no part of the interface; they must still not index outside the table.
    const int effective = std::clamp(level, kLogVerbose, kLogError);
    if (effective == kLogVerbose && !Verbose) return false;

    try {
        const std::string stamp = FormatLogTimeStamp(platform::LocalNow());
        const std::string_view word = kLevelWords[static_cast<std::size_t>(effective)];
        // A name or a reply may hold line breaks, tabs or a turn of the reading direction: one event stays one line
        // that reads as what it is.
        const std::string shown = EscapeForLog(text);
        std::string line;
        line.reserve(word.size() + 1 + stamp.size() + 1 + shown.size());
        line += word;
        line += kFieldSeparator;
        line += stamp;
        line += kFieldSeparator;
        line += shown;
        Lines.push_front(std::move(line));
        while (static_cast<std::int64_t>(Lines.size()) > MaxLines && !Lines.empty()) Lines.pop_back();
    } catch (...) {
        // Out of memory: the line is lost, the program goes on.
        return false;
    }
    return true;
}

void TQLog::BeginRun() {
    runBegun_ = true;
    bool held = false;
    claim_ = platform::ExclusiveFileLock::TryAcquire(ClaimName(FileName), &held);
    if (held) {
        // Another running copy writes the log: this run keeps its own beside it and leaves both logs of the other
        // copy alone.
        FileName = OwnLogName(FileName, platform::ProcessId());
        claim_ = platform::ExclusiveFileLock::TryAcquire(ClaimName(FileName));
        return;
    }
    // The previous run's log is kept under its own name; a log its owner made read-only is left as it is, as it is
    // never written. When the move fails the kept log stays whole, and this run's lines replace the previous ones.
    const auto previous = platform::QueryEntry(FileName);
    if (!previous || previous->kind == platform::EntryKind::Directory || !(previous->permissions & 0200)) return;
    const std::string kept = PreviousLogName(FileName);
    if (platform::RenameReplacing(FileName, kept)) return;
    Record(kPreviousLogNotKept + kept, kLogInfo);
}

void TQLog::Save() {
    try {
        if (!runBegun_) BeginRun();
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
