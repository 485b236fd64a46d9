// The main window's handling of its own command line, and the context-menu entry that its words add and remove.
#include "app/U_MainDlg.h"

#include "app/StartOptions.h"
#include "log/U_Log.h"
#include "platform/Console.h"
#include "platform/Environment.h"
#include "sys/U_DovrelUtils.h"
#include "sys/U_PathNames.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {

namespace {

constexpr char kAddedFilePrefix[] = "添加的文件 (命令行): ";
constexpr char kNotListedPrefix[] = "未列出的参数 (命令行只取第一个): ";
constexpr char kNotListedWarning[] = "blanq: only the first argument is taken; not listed: ";

// The arguments after the first, each escaped as the log shows names and in double quotes, separated by ", ".
std::string QuotedNames(const std::vector<std::string>& arguments, bool absolute) {
    std::string names;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (i > 1) names += ", ";
        names += '"' + NameForLog(absolute ? MakeAbsolutePath(arguments[i]) : arguments[i]) + '"';
    }
    return names;
}

// A shell that hands several names to one start gets the first listed; whoever typed them learns which were not,
// on the terminal by the names typed and in the log by the full paths.
void SayWhatWasNotListed(TQLog* log, const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return;
    TQLog::Add(log, kNotListedPrefix + QuotedNames(arguments, true), kLogInfo);
    platform::ReachTheStartingConsole();
    platform::WriteToStandard(platform::StandardStream::Error,
                              kNotListedWarning + QuotedNames(arguments, false) + "\n");
}
constexpr char kFreeSpacePrefix[] = "清除可用空间 (命令行): ";

}  // namespace

std::string TMainDlg::FirstArgumentName() const {
    if (startup_.arguments.empty()) return {};
    const std::string& argument = startup_.arguments.front();
    if (CommandWordOf(startup_.arguments)) return argument;
    // A shell passes names relative to its folder, which is this process's: the row holds the full path.
    return MakeAbsolutePath(argument);
}

void TMainDlg::ProcessCommandLine() {
    if (!wipeFreeSpaceAtStart_.empty()) {
        TQLog::Add(Log.get(), kFreeSpacePrefix + NameForLog(wipeFreeSpaceAtStart_), kLogInfo);
        AskForFreeSpaceLater(wipeFreeSpaceAtStart_);
        return;
    }
    // Only the first argument counts; the start-up lines have already logged it.
    const std::string argument = startup_.arguments.empty() ? std::string() : startup_.arguments.front();
    const std::string name = MakeAbsolutePath(argument);
    const std::u16string wide = PathToWide(name);
    // An empty file too: "Delete with Blanq" on it would otherwise open an empty window and say nothing.
    if (!IsUnusableName(name) && RegularFileExists(wide)) {
        TQLog::Add(Log.get(), kAddedFilePrefix + name, kLogInfo);
        AddFile(wide);
        SayWhatWasNotListed(Log.get(), startup_.arguments);
        return;
    }
    SayWhatWasNotListed(Log.get(), startup_.arguments);
    // Closing only hides the window and lets the event loop end; the start-up sequence goes on after this.
    const auto word = CommandWordOf(startup_.arguments);
    if (!word) return;
    if (*word == CommandWord::Register)
        RegisterContextMenu();
    else
        UnregisterContextMenu();
    close();
}

void TMainDlg::RegisterContextMenu() { commandExitCode_ = DoCommandWord(CommandWord::Register, startup_.programPath); }

void TMainDlg::UnregisterContextMenu() {
    commandExitCode_ = DoCommandWord(CommandWord::Unregister, startup_.programPath);
}

}  // namespace blanq
