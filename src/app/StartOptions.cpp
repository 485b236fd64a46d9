#include "app/StartOptions.h"

#include <string_view>

#include <BuildSettings.h>

#include "desktop/U_ContextMenu.h"
#include "platform/Console.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "sys/U_DovrelUtils.h"
#include "sys/U_PathNames.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {
namespace {

constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kRegisterWord = "register";
constexpr std::string_view kUnregisterWord = "unregister";
constexpr std::string_view kHelpOptions[] = {"-h", "--help"};
constexpr std::string_view kVersionOptions[] = {"-V", "--version"};
constexpr std::string_view kWipeFreeSpaceJoined = "--wipe-free-space=";

// The options that the GUI toolkit takes from the command line itself (the application object, its platform
// plugins and the X11 connection), written with one dash or two. Their values are never file names of ours.
struct ToolkitOption {
    std::string_view name;  // without the dashes
    bool takesValue;        // the next argument is its value
    bool takesJoinedValue;  // also written as name=value
};
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"geometry", true, false},
    {"qwindowtitle", true, false},
    {"title", true, false},
    {"qwindowicon", true, false},
    {"icon", true, false},
    {"session", true, false},
    {"qmljsdebugger", true, true},
    {"reverse", false, false},
    {"testability", false, false},
    {"style", true, true},
    {"stylesheet", true, true},
    {"widgetcount", false, false},
    {"qdevel", false, false},
    {"qdebug", false, false},
    {"display", true, false},
    {"name", true, false},
    {"visual", true, false},
    {"sync", false, false},
    {"nograb", false, false},
    {"dograb", false, false},
};

bool IsOneOf(std::string_view argument, const std::string_view (&options)[2]) {
    return argument == options[0] || argument == options[1];
}

#ifdef _WIN32
// Windows programs answer "/?" with their help; as a name it could only mean "C:\?", which no file may be called.
bool IsHelp(std::string_view argument) { return IsOneOf(argument, kHelpOptions) || argument == "/?"; }
#else
bool IsHelp(std::string_view argument) { return IsOneOf(argument, kHelpOptions); }
#endif

// The size test comes first: it keeps front() away from an empty argument and lets "-" alone pass
// as a name.
bool LooksLikeOption(std::string_view argument) { return argument.size() > 1 && argument.front() == '-'; }

// The toolkit's option an argument is, if it is one.
const ToolkitOption* ToolkitOptionOf(std::string_view argument) {
    if (!LooksLikeOption(argument)) return nullptr;
    argument.remove_prefix(argument.starts_with(kEndOfOptions) ? 2 : 1);
    for (const ToolkitOption& option : kToolkitOptions) {
        if (argument == option.name) return &option;
        // The "=" must follow the name directly. "stylesheet=a" also starts with "style", but the
        // character at index 5 is "s", so the search goes on to the "stylesheet" entry. The size
        // test keeps that index inside the argument.
        if (option.takesJoinedValue && argument.starts_with(option.name) && argument.size() > option.name.size() &&
            argument[option.name.size()] == '=')
            return &option;
    }
    return nullptr;
}

bool NamesAnEntry(const std::string& argument) { return platform::QueryEntry(argument).has_value(); }

}  // namespace

StartOptions ReadStartOptions(int argc, char* argv[]) {
    StartOptions options;
    int i = 0;
    if (argc > 0) options.toolkitArguments.push_back(argv[i++]);
    for (; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == kEndOfOptions) {
            options.operands.assign(argv + i + 1, argv + argc);
            break;
        }
        options.toolkitArguments.push_back(argv[i]);
        if (options.action != StartOptions::Action::Run) continue;
        if (IsHelp(argument)) {
            options.action = StartOptions::Action::ShowHelp;
        } else if (IsOneOf(argument, kVersionOptions)) {
            options.action = StartOptions::Action::ShowVersion;
        } else if (argument == kWipeFreeSpaceOption || argument.starts_with(kWipeFreeSpaceJoined)) {
            // Ours alone: neither the option nor its folder reaches the toolkit, nor the names handed over.
            options.toolkitArguments.pop_back();
            if (argument != kWipeFreeSpaceOption)
                options.wipeFreeSpace = std::string(argument.substr(kWipeFreeSpaceJoined.size()));
            else if (i + 1 < argc)
                options.wipeFreeSpace = argv[++i];
            if (!options.wipeFreeSpace || options.wipeFreeSpace->empty()) {
                options.action = StartOptions::Action::Refuse;
                options.refused = kWipeFreeSpaceOption;
                options.misused = true;
            }
        } else if (const ToolkitOption* toolkit = ToolkitOptionOf(argument)) {
            // The value goes with its option, whatever it looks like.
            const bool joined = argument.find('=') != std::string_view::npos;
            if (toolkit->takesValue && !joined && i + 1 < argc) options.toolkitArguments.push_back(argv[++i]);
        } else if (LooksLikeOption(argument) && !NamesAnEntry(argv[i])) {
            options.action = StartOptions::Action::Refuse;
            options.refused = argv[i];
        }
    }
    // The request is the copy's whole errand: a file name beside it would be listed or handed over unasked.
    if (options.action == StartOptions::Action::Run && options.wipeFreeSpace && !options.operands.empty()) {
        options.action = StartOptions::Action::Refuse;
        options.refused = kWipeFreeSpaceOption;
        options.misused = true;
    }
    options.toolkitArguments.push_back(nullptr);
    return options;
}

// Toolkit options, "-h" and even "--" count as unknown here, so the list must already be free of
// them.
std::optional<std::string> FindUnknownOption(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (LooksLikeOption(argument) && !NamesAnEntry(argument)) return argument;
    return std::nullopt;
}

std::optional<CommandWord> CommandWordOf(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    const std::string& first = arguments.front();
    if (first != kRegisterWord && first != kUnregisterWord) return std::nullopt;
    if (RegularFileExists(PathToWide(MakeAbsolutePath(first)))) return std::nullopt;
    return first == kRegisterWord ? CommandWord::Register : CommandWord::Unregister;
}

int DoCommandWord(CommandWord word, const std::string& programPath) {
    const bool registering = word == CommandWord::Register;
    const ContextMenuChange change = registering ? RegisterContextMenu(programPath) : UnregisterContextMenu();
    const int exitCode = ContextMenuExitCode(change);
    platform::ReachTheStartingConsole();
    platform::WriteToStandard(exitCode == 0 ? platform::StandardStream::Output : platform::StandardStream::Error,
                              ContextMenuChangeText(change, registering));
    return exitCode;
}

namespace {

// Where a write cannot reach the blocks that hold a file's content, as each system's file systems have it.
#ifdef _WIN32
constexpr char kContentKeptCases[] =
    "Where a write cannot reach the blocks that hold the content (a file with other\n"
    "hard links, a symbolic link, ReFS, a file compressed by NTFS, a network share),\n"
    "no byte is written: the name is deleted and the row shows a notice that the\n"
    "content stays on the disk.\n";
#else
constexpr char kContentKeptCases[] =
    "Where a write cannot reach the blocks that hold the content (a file with other\n"
    "hard links, a symbolic link, copy-on-write and log-structured file systems,\n"
    "blocks shared with another file, overlay, network and FUSE file systems, data\n"
    "kept inline, ext4 with data=journal, a file the file system compresses, UBIFS,\n"
    "JFFS2), no byte is written: the name is deleted and the row shows a notice that\n"
    "the content stays on the disk.\n";
#endif

#ifdef _WIN32
constexpr char kHelpOptionLine[] = "  -h, --help, /? shows this text and ends\n";
constexpr char kFilesSection[] =
    "Files:\n"
    "  %APPDATA%\\VO Zoreroriz\\Blanq\\Blanq.log  the log, newest line first; it names\n"
    "                 every file destroyed (the previous run's is kept as Blanq.1.log)\n"
    "  HKEY_CURRENT_USER\\SOFTWARE\\VO Zoreroriz\\Blanq  the settings: the text value\n"
    "                 LogMode=1 adds the detailed lines to the log\n";
#else
constexpr char kHelpOptionLine[] = "  -h, --help     shows this text and ends\n";
constexpr char kFilesSection[] =
    "Files:\n"
    "  $XDG_DATA_HOME/VO Zoreroriz/Blanq/Blanq.log  the log, newest line first; it names\n"
    "                 every file destroyed (the previous run's is kept as Blanq.1.log;\n"
    "                 normally ~/.local/share/VO Zoreroriz/Blanq/Blanq.log)\n"
    "  $XDG_CONFIG_HOME/VO Zoreroriz/Blanq.conf     the settings: LogMode=1 adds the\n"
    "                 detailed lines to the log\n";
#endif

}  // namespace

std::string UsageText() {
    return std::string(
               "Usage: blanq [OPTION]... [--] [FILE]\n"
               "       blanq register | unregister\n"
               "       blanq --wipe-free-space FOLDER\n"
               "Destroys files. The files are collected in a list; the button 删除 (Delete) takes\n"
               "them one after the other, at most one every 100 ms: each is renamed to a random\n"
               "name in its own folder, overwritten once with pseudo-random bytes (flushed to the\n"
               "disk), cut to length 0 and deleted. Each row then says OK or 失败 (failed).\n"
               "\n") +
           kContentKeptCases + "\n" +
           "A file another program holds or runs, and a name that now names another file\n"
           "(saved anew by an editor, or swapped) are not touched: the row says 失败 and the\n"
           "file keeps its name and content (a file saved anew must be listed again).\n"
           "Closing the window during a pass asks: finish this file, stop now (the file keeps\n"
           "its name, partly overwritten) or stay.\n"
           "\n"
           "  FILE           added to the list (only the first; the others are named on standard\n"
           "                 error and in the log); when Blanq is already running, it is handed\n"
           "                 to that window and this copy ends\n"
           "  register       adds \"Delete with Blanq\" to the file managers' context menus\n"
           "  unregister     removes that entry again; each prints one line that tells for which\n"
           "                 file managers, also while Blanq runs (a file of that name in the\n"
           "                 working folder is taken as a file instead)\n" +
           kHelpOptionLine +
           "  --wipe-free-space FOLDER\n"
           "                 asks whether to wipe the free space of the file system that holds\n"
           "                 FOLDER: it is filled with random bytes and the fill is deleted, so\n"
           "                 what was deleted there before can no longer be read back; when Blanq\n"
           "                 is already running, that window asks; takes no FILE beside it\n" +
           "  -V, --version  shows the version and ends\n"
           "  --             ends the options: what follows is a file name, even when it begins\n"
           "                 with '-'\n"
           "The toolkit's own options (-platform, -style, -display and the others) are taken too.\n"
           "\n"
           "Environment:\n"
           "  BLANQ_UPDATE_URL  base address of the update service asked at start, in place of the\n"
           "                    one built in, e.g. http://127.0.0.1:8080\n"
           "\n" +
           kFilesSection +
           "\n"
           "Exit status: 0, 1 when register or unregister could change no entry, or 2 for an\n"
           "unknown option or --wipe-free-space without its folder.\n";
}

std::string VersionText() { return std::string("Blanq ") + build::kVersion + "\n"; }

std::string RefusalText(const std::string& option) {
    return "blanq: unknown option '" + option + "' (blanq --help lists the options; blanq -- " + option +
           " names a file)\n";
}

std::string MisusedOptionText(const std::string& option) {
    return "blanq: " + option + " takes one folder and no file names (blanq " + option + " FOLDER)\n";
}

int AnswerStartOptions(const StartOptions& options) {
    constexpr auto Output = platform::StandardStream::Output;
    if (options.action != StartOptions::Action::Run) platform::ReachTheStartingConsole();
    switch (options.action) {
        case StartOptions::Action::ShowHelp: platform::WriteToStandard(Output, UsageText()); return 0;
        case StartOptions::Action::ShowVersion: platform::WriteToStandard(Output, VersionText()); return 0;
        case StartOptions::Action::Refuse:
            platform::WriteToStandard(platform::StandardStream::Error, options.misused
                                                                           ? MisusedOptionText(options.refused)
                                                                           : RefusalText(options.refused));
            return 2;
        case StartOptions::Action::Run: break;
    }
    return 0;
}

}  // namespace blanq
