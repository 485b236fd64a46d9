#include "app/StartOptions.h"

#include <cstdio>
#include <string_view>

#include <BuildSettings.h>

#include "desktop/U_ContextMenu.h"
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

bool LooksLikeOption(std::string_view argument) { return argument.size() > 1 && argument.front() == '-'; }

// The toolkit's option an argument is, if it is one.
const ToolkitOption* ToolkitOptionOf(std::string_view argument) {
    if (!LooksLikeOption(argument)) return nullptr;
    argument.remove_prefix(argument.starts_with(kEndOfOptions) ? 2 : 1);
    for (const ToolkitOption& option : kToolkitOptions) {
        if (argument == option.name) return &option;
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
    std::fputs(ContextMenuChangeText(change, registering).c_str(), exitCode == 0 ? stdout : stderr);
    std::fflush(exitCode == 0 ? stdout : stderr);
    return exitCode;
}

std::string UsageText() {
    return "Usage: blanq [OPTION]... [--] [FILE]\n"
           "       blanq register | unregister\n"
           "       blanq --wipe-free-space FOLDER\n"
           "Destroys files. Each file in the list is renamed to a random name in its own folder,\n"
           "cut to length 0 and deleted when the button 删除 (Delete) is pressed.\n"
           "\n"
           "  FILE           added to the list; when Blanq is already running, it is handed to\n"
           "                 that window and this copy ends\n"
           "  register       adds \"Delete with Blanq\" to the file managers' context menus\n"
           "  unregister     removes that entry again; each prints one line that tells for which\n"
           "                 file managers, also while Blanq runs (a file of that name in the\n"
           "                 working folder is taken as a file instead)\n"
#ifdef _WIN32
           "  -h, --help, /? shows this text and ends\n"
#else
           "  -h, --help     shows this text and ends\n"
#endif
           "  --wipe-free-space FOLDER\n"
           "                 asks whether to wipe the free space of the file system that holds\n"
           "                 FOLDER: it is filled with random bytes and the fill is deleted, so\n"
           "                 what was deleted there before can no longer be read back; when Blanq\n"
           "                 is already running, that window asks; takes no FILE beside it\n"
           "  -V, --version  shows the version and ends\n"
           "  --             ends the options: what follows is a file name, even when it begins\n"
           "                 with '-'\n"
           "The toolkit's own options (-platform, -style, -display and the others) are taken too.\n"
           "\n"
           "Environment:\n"
           "  BLANQ_UPDATE_URL  base address of the update service asked at start, in place of the\n"
           "                    one built in, e.g. http://127.0.0.1:8080\n"
           "\n"
           "Files:\n"
           "  $XDG_DATA_HOME/VO Zoreroriz/Blanq/Blanq.log  the log, newest line first\n"
           "                 (normally ~/.local/share/VO Zoreroriz/Blanq/Blanq.log)\n"
           "  $XDG_CONFIG_HOME/VO Zoreroriz/Blanq.conf     settings; LogMode=1 adds the detailed lines\n"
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
    if (options.action != StartOptions::Action::Run) platform::ReachTheStartingConsole();
    switch (options.action) {
        case StartOptions::Action::ShowHelp: std::fputs(UsageText().c_str(), stdout); return 0;
        case StartOptions::Action::ShowVersion: std::fputs(VersionText().c_str(), stdout); return 0;
        case StartOptions::Action::Refuse:
            std::fputs((options.misused ? MisusedOptionText(options.refused) : RefusalText(options.refused)).c_str(),
                       stderr);
            return 2;
        case StartOptions::Action::Run: break;
    }
    return 0;
}

}  // namespace blanq
