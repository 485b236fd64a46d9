// The "Delete with Blanq" entry of the file managers' context menus, which the command-line words "register" and
// "unregister" add and remove. Choosing it for several files starts the program once per file, each copy with one
// file's full path as its first argument; the second-instance hand-over gathers them in one window.
#pragma once

#include <string>
#include <vector>

namespace blanq {

// The entry's text in every menu.
inline constexpr char kContextMenuText[] = "Delete with Blanq";

// What register or unregister did, by the program whose menu the entry is for ("Dolphin", "Nautilus", … on Linux,
// "Explorer" on Windows): the entries written or removed, and those that could not be. An entry that was not there
// to remove is in neither list.
struct ContextMenuChange {
    std::vector<std::string> done;
    std::vector<std::string> failed;
};

// Removes every entry first (the older names too), then writes one entry per file manager that starts the program at
// programPath: a Dolphin service menu, a Nautilus script, a Nemo action, a Caja script and a file-manager action
// (PCManFM-Qt and others). The entries live in the user's XDG data and configuration folders; missing folders are
// created. An entry that cannot be written is passed over, the others are written all the same.
// The desktop-entry formats cannot hold a program path with control characters or one that is not UTF-8: for such a
// path only the two scripts are written.
ContextMenuChange RegisterContextMenu(const std::string& programPath);

// Removes the entries "Delete with Blanq" and the older "Delete with Blank" of every file manager. Entries that do
// not exist are passed over; those that cannot be removed are told in the change.
ContextMenuChange UnregisterContextMenu();

// The line that tells the user what register (registered true) or unregister did, ending in a line break, e.g.
// blanq: "Delete with Blanq" written for Dolphin, Nautilus; not for Caja.
std::string ContextMenuChangeText(const ContextMenuChange& change, bool registered);
// 1 when register wrote no entry, or unregister removed none of those that were there; else 0.
int ContextMenuExitCode(const ContextMenuChange& change);

// ---- Explorer's form of the entry, written on Windows below the user's own part of HKEY_CLASSES_ROOT ----
// ---- (HKEY_CURRENT_USER\Software\Classes), so that registering needs no administrator              ----

// The key of the entry for files of every type (its default value is kContextMenuText), the key of its command, and
// the older name that is only deleted.
inline constexpr char kExplorerMenuKey[] = "*\\shell\\Delete with Blanq";
inline constexpr char kExplorerCommandKey[] = "*\\shell\\Delete with Blanq\\command";
inline constexpr char kExplorerOldMenuKey[] = "*\\shell\\Delete with Blank";

// The default value of the command key: the program path in double quotes, a space, and "%1" in double quotes, which
// Explorer replaces with the chosen file. C:\Tools\Blanq.exe gives "C:\Tools\Blanq.exe" "%1".
std::string ExplorerCommandText(const std::string& programPath);

// One default (unnamed) value below HKEY_CLASSES_ROOT.
struct ExplorerDefaultValue {
    std::string key;
    std::string data;
};

// What "register" writes, in the order of writing: the entry's key with its text, then its command key. A key that
// cannot be opened or created ends the writing there.
std::vector<ExplorerDefaultValue> ExplorerMenuValues(const std::string& programPath);
// What "unregister" deletes, each with all its subkeys, in this order: the older name, then the current one.
std::vector<std::string> ExplorerMenuKeysToDelete();

}  // namespace blanq
