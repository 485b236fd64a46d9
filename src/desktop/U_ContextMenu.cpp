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

}  // namespace blanq
