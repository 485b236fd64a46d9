// Explorer's form of the context-menu entry as values: the same on every system, so its text can be checked anywhere.
// Writing the entries is each system's own: linux/U_ContextMenu_FileManagers.cpp, win32/U_ContextMenu_Explorer.cpp.
#include "desktop/U_ContextMenu.h"

namespace blanq {

namespace {

constexpr char kExplorerFileArgument[] = "%1";

}  // namespace

std::string ExplorerCommandText(const std::string& programPath) {
    return "\"" + programPath + "\" \"" + kExplorerFileArgument + "\"";
}

std::vector<ExplorerDefaultValue> ExplorerMenuValues(const std::string& programPath) {
    return {{kExplorerMenuKey, kContextMenuText}, {kExplorerCommandKey, ExplorerCommandText(programPath)}};
}

std::vector<std::string> ExplorerMenuKeysToDelete() { return {kExplorerOldMenuKey, kExplorerMenuKey}; }

namespace {

std::string Listed(const std::vector<std::string>& programs) {
    std::string text;
    for (const std::string& program : programs) text += (text.empty() ? "" : ", ") + program;
    return text;
}

}  // namespace

std::string ContextMenuChangeText(const ContextMenuChange& change, bool registered) {
    const std::string entry = std::string("\"") + kContextMenuText + "\"";
    const std::string verb = registered ? "written" : "removed";
    std::string text;
    if (change.done.empty() && change.failed.empty())
        text = "no " + entry + " entry was there to remove";
    else if (change.done.empty())
        text = entry + " could not be " + verb + " for " + Listed(change.failed);
    else
        text = entry + " " + verb + " for " + Listed(change.done) +
               (change.failed.empty() ? "" : "; not for " + Listed(change.failed));
    return "blanq: " + text + "\n";
}

int ContextMenuExitCode(const ContextMenuChange& change) {
    return change.done.empty() && !change.failed.empty() ? 1 : 0;
}

}  // namespace blanq
