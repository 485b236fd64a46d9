// Explorer's form of the context-menu entry, in the user's own file classes (the per-user part of
// HKEY_CLASSES_ROOT), so that registering needs no administrator.
#include "desktop/U_ContextMenu.h"

#include "platform/UserClasses.h"

namespace blanq {

namespace {

constexpr char kExplorer[] = "Explorer";

}  // namespace

ContextMenuChange RegisterContextMenu(const std::string& programPath) {
    UnregisterContextMenu();
    bool written = true;
    for (const ExplorerDefaultValue& value : ExplorerMenuValues(programPath)) {
        if (!platform::WriteUserClassDefaultValue(value.key, value.data)) {
            written = false;
            break;
        }
    }
    ContextMenuChange change;
    (written ? change.done : change.failed).push_back(kExplorer);
    return change;
}

ContextMenuChange UnregisterContextMenu() {
    bool found = false, left = false;
    for (const std::string& key : ExplorerMenuKeysToDelete()) {
        // The machine's classes, where an administrator's or an older version's "register" wrote the entry: removed
        // where this user may, passed over without a word where not.
        platform::DeleteMachineClassKey(key);
        if (!platform::UserClassKeyExists(key)) continue;
        found = true;
        if (!platform::DeleteUserClassKey(key)) left = true;
    }
    ContextMenuChange change;
    if (left)
        change.failed.push_back(kExplorer);
    else if (found)
        change.done.push_back(kExplorer);
    return change;
}

}  // namespace blanq
