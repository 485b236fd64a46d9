// What the command line asks of the program before anything else runs: help, the version, a refusal of an option
// it does not know, or a normal start with the file names it names.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace blanq {

struct StartOptions {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Run;
    // The program name and the arguments before "--", as pointers into the system's own array, ended by a null
    // pointer: the toolkit takes its own options from these.
    std::vector<char*> toolkitArguments;
    // The arguments after "--", byte for byte: file names, whatever they begin with.
    std::vector<std::string> operands;
    // The option that made the refusal.
    std::string refused;
    // The refusal is of an option of ours used wrongly (its folder missing, or file names beside it), not of an
    // option unknown.
    bool misused = false;
    // The folder of --wipe-free-space as it was given: the file system whose free space the window offers to wipe.
    std::optional<std::string> wipeFreeSpace;

    // The count of toolkitArguments without the closing null pointer, as the toolkit wants it.
    int ToolkitCount() const { return static_cast<int>(toolkitArguments.size()) - 1; }
};

// Reads the command line. Reads no file but to ask whether an argument that looks like an option names an entry.
StartOptions ReadStartOptions(int argc, char* argv[]);

// The first of these arguments that looks like an option and names nothing on disk ("-" alone is a name).
std::optional<std::string> FindUnknownOption(const std::vector<std::string>& arguments);

// The words that add and remove the file managers' "Delete with Blanq" entry.
enum class CommandWord { Register, Unregister };

// The word the first argument is: "register" or "unregister" as it stands, when no file of that name lies in the
// working folder (such a file is listed, or handed over, as any other). Later arguments are not looked at.
std::optional<CommandWord> CommandWordOf(const std::vector<std::string>& arguments);

// Writes or removes the entries for the program at programPath, prints the line that tells which (to standard
// output, or to standard error when none could be) and gives the exit code: 0, or 1 when none could be.
int DoCommandWord(CommandWord word, const std::string& programPath);

// The texts printed for --help, --version and an unknown option (one line).
std::string UsageText();
std::string VersionText();
std::string RefusalText(const std::string& option);
// The line for --wipe-free-space without its folder, or with file names beside it.
std::string MisusedOptionText(const std::string& option);

// The option that asks the window to wipe the free space of a folder's file system.
inline constexpr char kWipeFreeSpaceOption[] = "--wipe-free-space";

// Prints what options asks for (help and version to standard output, a refusal to standard error) and gives the
// exit code: 0, or 2 for a refusal.
int AnswerStartOptions(const StartOptions& options);

}  // namespace blanq
