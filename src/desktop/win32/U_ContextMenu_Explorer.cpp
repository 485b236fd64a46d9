// Explorer's form of the context-menu entry, in the user's own file classes (the per-user part of
// HKEY_CLASSES_ROOT), so that registering needs no administrator.
#include "desktop/U_ContextMenu.h"

#include "platform/UserClasses.h"

namespace blanq {

void RegisterContextMenu(const std::string& programPath) {
    UnregisterContextMenu();
    for (const ExplorerDefaultValue& value : ExplorerMenuValues(programPath)) {
        if (!platform::WriteUserClassDefaultValue(value.key, value.data)) return;
    }
}

void UnregisterContextMenu() {
    for (const std::string& key : ExplorerMenuKeysToDelete()) platform::DeleteUserClassKey(key);
}

}  // namespace blanq
