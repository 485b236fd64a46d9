// The Linux file managers' forms of the context-menu entry; Windows writes Explorer's instead
// (win32/U_ContextMenu_Explorer.cpp). Every format gets the file's path to the program as one whole argument: the
// desktop-entry formats by their field codes, the scripts by looping over their arguments. A file name is never
// evaluated by a shell, whatever it holds.
#include <QByteArrayView>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "desktop/U_ContextMenu.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"

namespace blanq {

namespace {

constexpr char kHomeVariable[] = "HOME";
constexpr char kDataHomeVariable[] = "XDG_DATA_HOME";
constexpr char kConfigHomeVariable[] = "XDG_CONFIG_HOME";
constexpr char kDefaultDataHome[] = ".local/share";
constexpr char kDefaultConfigHome[] = ".config";

constexpr std::uint32_t kExecutableMode = 0755;
constexpr std::uint32_t kPlainMode = 0644;

enum class BaseFolder { Data, Config };

enum class Format { ServiceMenu, FileManagerAction, NemoAction, NautilusScript, CajaScript };

// Where each file manager looks for the entry, under the current name and the older one.
struct EntryPlace {
    const char* program;  // whose menu it is, as the user knows it
    BaseFolder base;
    const char* folder;  // below the base folder
    const char* name;
    const char* oldName;
    Format format;
};

constexpr EntryPlace kPlaces[] = {
    {"Dolphin", BaseFolder::Data, "kio/servicemenus", "delete-with-blanq.desktop", "delete-with-blank.desktop",
     Format::ServiceMenu},
    {"PCManFM-Qt", BaseFolder::Data, "file-manager/actions", "delete-with-blanq.desktop", "delete-with-blank.desktop",
     Format::FileManagerAction},
    {"Nemo", BaseFolder::Data, "nemo/actions", "delete-with-blanq.nemo_action", "delete-with-blank.nemo_action",
     Format::NemoAction},
    {"Nautilus", BaseFolder::Data, "nautilus/scripts", "Delete with Blanq", "Delete with Blank",
     Format::NautilusScript},
    {"Caja", BaseFolder::Config, "caja/scripts", "Delete with Blanq", "Delete with Blank", Format::CajaScript},
};

// ---- folders ----

std::string WithoutTrailingDelimiters(std::string path) {
    while (path.size() > 1 && path.back() == platform::kPathDelimiter) path.pop_back();
    return path;
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != platform::kPathDelimiter) path += platform::kPathDelimiter;
    path += name;
    return path;
}

// The XDG rules pass over a variable that holds no absolute path and take the default below the home folder.
std::optional<std::string> XdgFolder(const char* variable, const char* defaultInHome) {
    if (const auto value = platform::EnvironmentValue(variable);
        value && !value->empty() && value->front() == platform::kPathDelimiter)
        return WithoutTrailingDelimiters(*value);
    const auto home = platform::EnvironmentValue(kHomeVariable);
    if (!home || home->empty() || home->front() != platform::kPathDelimiter) return std::nullopt;
    return Join(WithoutTrailingDelimiters(*home), defaultInHome);
}

std::optional<std::string> FolderOf(const EntryPlace& place) {
    const auto base = place.base == BaseFolder::Data ? XdgFolder(kDataHomeVariable, kDefaultDataHome)
                                                     : XdgFolder(kConfigHomeVariable, kDefaultConfigHome);
    if (!base) return std::nullopt;
    return Join(*base, place.folder);
}

// Creates every missing level of an absolute folder path; a level that cannot be made shows when the file is written.
void CreateFolders(const std::string& folder) {
    for (std::size_t at = folder.find(platform::kPathDelimiter, 1);;
         at = folder.find(platform::kPathDelimiter, at + 1)) {
        const std::string level = folder.substr(0, at);
        if (!platform::QueryEntry(level)) platform::MakeDirectory(level);
        if (at == std::string::npos) break;
    }
}

// ---- quoting ----

// A word of the POSIX shell that stands for exactly text: single quotes hold every byte but the single quote itself.
std::string ShellWord(std::string_view text) {
    std::string word = "'";
    for (const char c : text) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    word += '\'';
    return word;
}

// A quoted argument of a desktop entry's Exec line: inside double quotes the characters " ` $ and \ take a
// backslash, and a percent sign is doubled so it is not read as a field code.
std::string ExecArgument(std::string_view text) {
    std::string argument = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') argument += '\\';
        if (c == '%') argument += '%';
        argument += c;
    }
    argument += '"';
    return argument;
}

// A value of a key file. The values written here hold no control character and begin with no blank, so only the
// backslash needs its escape.
std::string EntryValue(std::string_view text) {
    std::string value;
    for (const char c : text) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

// Desktop-entry files are UTF-8, and their string values hold no control characters.
bool DesktopEntryCanHold(std::string_view programPath) {
    if (!QByteArrayView(programPath.data(), static_cast<qsizetype>(programPath.size())).isValidUtf8()) return false;
    for (const char c : programPath) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

// ---- entry texts ----

// The lines of a file, each ending in a line break.
std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

std::string NameLine() { return std::string("Name=") + kContextMenuText; }

// %f: the program starts once per chosen file, with that file's local path.
std::string PerFileExecLine(const std::string& programPath) {
    return "Exec=" + EntryValue(ExecArgument(programPath) + " %f");
}

// Files of every type, not folders, and local ones only: of a remote file Dolphin would hand over a downloaded copy.
std::string ServiceMenuText(const std::string& programPath) {
    return Lines({"[Desktop Entry]", "Type=Service", NameLine(), "X-KDE-ServiceTypes=KonqPopupMenu/Plugin",
                  "MimeType=all/allfiles;", "X-KDE-Protocols=file", "X-KDE-Priority=TopLevel",
                  "Actions=deleteWithBlanq;", "", "[Desktop Action deleteWithBlanq]", NameLine(),
                  PerFileExecLine(programPath)});
}

std::string FileManagerActionText(const std::string& programPath) {
    return Lines({"[Desktop Entry]", "Type=Action", NameLine(), "Profiles=files;", "", "[X-Action-Profile files]",
                  "MimeTypes=all/allfiles;", "Schemes=file;", PerFileExecLine(programPath)});
}

// A Nemo action has no per-file form: its path list goes to a small loop that starts the program once per path, one
// copy after another (see the scripts below). Nemo quotes each path of %F and splits the line as a shell would,
// without evaluating it; the program path is a single-quoted word, its percent signs doubled against Nemo's own
// tokens. The line holds no < or >, which Nemo would take for the sign of a program in its actions folder.
std::string NemoActionText(const std::string& programPath) {
    std::string program;
    for (const char c : ShellWord(programPath)) {
        if (c == '%') program += '%';
        program += c;
    }
    const std::string exec = "/bin/sh -c 'for f in \"$@\"; do : \"$(\"$0\" \"$f\" &)\"; done' " + program + " %F";
    return Lines({"[Nemo Action]", NameLine(), std::string("Comment=") + kContextMenuText, "Exec=" + EntryValue(exec),
                  "Selection=notnone", "Extensions=nodirs;"});
}

// Nautilus and Caja start a script in the folder on show with the chosen names as arguments, relative to that folder
// (absolute outside it, as in search results), and set @PREFIX@_SCRIPT_SELECTED_FILE_PATHS, the local paths one per
// line, and @PREFIX@_SCRIPT_CURRENT_URI. In a folder that is not local the names are not below the working folder, so
// only the list of lines can say which files they are; it is trusted only where it matches the names one to one.
constexpr std::string_view kScriptTemplate = R"script(#!/bin/sh
# Delete with Blanq: hands every chosen file to Blanq, one copy after another, with the file's full path as its
# argument.
blanq=@BLANQ@

# Folders stay out, links to folders too, as the other entries leave them out: Blanq destroys files.
# A copy ends as soon as it has handed its file to the running Blanq, and the running one lets go of its output: the
# substitution returns then, so the next copy starts only after the one before, never thousands at once.
start() {
    [ -d "$1" ] && return 0
    : "$("$blanq" "$1" </dev/null 2>/dev/null &)"
}

# Relative names are relative to the working folder only when the folder on show is a local one.
here=
case ${@PREFIX@_SCRIPT_CURRENT_URI-file://} in
    file://*) here=$PWD ;;
esac
case $here in
    */) ;;
    ?*) here=$here/ ;;
esac

started=no
for name in "$@"; do
    case $name in
        /*) start "$name"; started=yes ;;
        *) if [ -n "$here" ]; then start "$here$name"; started=yes; fi ;;
    esac
done
[ "$started" = yes ] && exit 0

# The list of paths is one text with a line break after each path. A line break in a name, or in the name of a
# folder above it, makes more lines than names, and such a line could name any local file. So the list counts only
# when it has exactly one line for each name, in order, each ending in "/" and that name.
newline='
'
paths=${@PREFIX@_SCRIPT_SELECTED_FILE_PATHS-}
matches() {
    rest=$paths
    for name in "$@"; do
        case $rest in
            *"$newline"*) line=${rest%%"$newline"*}; rest=${rest#*"$newline"} ;;
            *) line=$rest; rest= ;;
        esac
        case $line in
            /*) ;;
            *) return 1 ;;
        esac
        case $line in
            */"$name") ;;
            *) return 1 ;;
        esac
    done
    [ -z "$rest" ]
}

[ "$#" -gt 0 ] && matches "$@" || exit 0
rest=$paths
while [ -n "$rest" ]; do
    line=${rest%%"$newline"*}
    case $rest in
        *"$newline"*) rest=${rest#*"$newline"} ;;
        *) rest= ;;
    esac
    start "$line"
done
)script";

std::string ReplaceAll(std::string_view text, std::string_view placeholder, std::string_view value) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(placeholder); at != std::string_view::npos; at = text.find(placeholder, from)) {
        out.append(text.substr(from, at - from));
        out.append(value);
        from = at + placeholder.size();
    }
    out.append(text.substr(from));
    return out;
}

std::string ScriptText(const std::string& programPath, std::string_view prefix) {
    // The prefix goes in first: the program path is the user's and may hold anything, placeholders included.
    return ReplaceAll(ReplaceAll(kScriptTemplate, "@PREFIX@", prefix), "@BLANQ@", ShellWord(programPath));
}

bool IsDesktopEntry(Format format) {
    return format == Format::ServiceMenu || format == Format::FileManagerAction || format == Format::NemoAction;
}

std::string EntryText(Format format, const std::string& programPath) {
    switch (format) {
        case Format::ServiceMenu: return ServiceMenuText(programPath);
        case Format::FileManagerAction: return FileManagerActionText(programPath);
        case Format::NemoAction: return NemoActionText(programPath);
        case Format::NautilusScript: return ScriptText(programPath, "NAUTILUS");
        case Format::CajaScript: return ScriptText(programPath, "CAJA");
    }
    return {};
}

// Dolphin offers a service menu from the user's folder only when the file may be executed; the two script folders
// list only executable files.
std::uint32_t ModeOf(Format format) {
    return format == Format::FileManagerAction || format == Format::NemoAction ? kPlainMode : kExecutableMode;
}

}  // namespace

ContextMenuChange RegisterContextMenu(const std::string& programPath) {
    UnregisterContextMenu();
    ContextMenuChange change;
    const bool desktopEntries = DesktopEntryCanHold(programPath);
    for (const EntryPlace& place : kPlaces) {
        const auto folder = FolderOf(place);
        bool written = false;
        if (folder && (desktopEntries || !IsDesktopEntry(place.format))) {
            CreateFolders(*folder);
            const std::string path = Join(*folder, place.name);
            // An entry that may not be executed is not offered where it has to be.
            written = platform::ReplaceFileContent(path, EntryText(place.format, programPath)) &&
                      platform::SetPermissions(path, ModeOf(place.format));
        }
        (written ? change.done : change.failed).push_back(place.program);
    }
    return change;
}

ContextMenuChange UnregisterContextMenu() {
    ContextMenuChange change;
    for (const EntryPlace& place : kPlaces) {
        const auto folder = FolderOf(place);
        if (!folder) continue;
        bool found = false, left = false;
        for (const char* name : {place.oldName, place.name}) {
            const std::string path = Join(*folder, name);
            // A folder of that name is somebody else's submenu, not an entry of ours.
            const auto entry = platform::QueryEntry(path);
            if (!entry || entry->kind == platform::EntryKind::Directory) continue;
            found = true;
            if (!platform::RemoveFile(path)) left = true;
        }
        if (left)
            change.failed.push_back(place.program);
        else if (found)
            change.done.push_back(place.program);
    }
    return change;
}

}  // namespace blanq
