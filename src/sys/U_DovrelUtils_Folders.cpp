// The folders of the general unit: the shell's special folders as the XDG folders, the per-user data folder and the
// clean-up of the program's VirtualStore copy.
#include "sys/U_DovrelUtils_Folders.h"

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {

namespace {

constexpr char kHomeVariable[] = "HOME";
constexpr char kDataHomeVariable[] = "XDG_DATA_HOME";
constexpr char kStateHomeVariable[] = "XDG_STATE_HOME";
constexpr char kConfigHomeVariable[] = "XDG_CONFIG_HOME";
constexpr char kDefaultDataHome[] = ".local/share";
constexpr char kDefaultStateHome[] = ".local/state";
constexpr char kDefaultConfigHome[] = ".config";
constexpr char kUserDirsFile[] = "user-dirs.dirs";
constexpr std::string_view kDesktopDirKey = "XDG_DESKTOP_DIR=";
constexpr std::string_view kHomeReference = "$HOME";
constexpr char kDefaultDesktop[] = "Desktop";
constexpr std::size_t kMaxUserDirsSize = 64 * 1024;

constexpr char kMakerFolder[] = "VO Zoreroriz";
constexpr char kVirtualStoreFolder[] = "VirtualStore";
constexpr char kVirtualStoreExtension[] = "SPK";
constexpr char kCurrentFolder[] = ".";

constexpr std::uint32_t kPlainDirectory = FILE_ATTRIBUTE_DIRECTORY;
constexpr std::uint32_t kArchiveOnly = FILE_ATTRIBUTE_ARCHIVE;

std::string WithDelimiter(std::string path) {
    if (!platform::EndsWithPathDelimiter(path)) path += platform::kPathDelimiter;
    return path;
}

// Trailing delimiters go; the root keeps its one ("C:\" on Windows).
std::string WithoutDelimiter(std::string path) {
    const std::size_t keep = path.size() >= 2 && path[1] == ':' ? 3 : 1;
    while (path.size() > keep && platform::EndsWithPathDelimiter(path)) path.pop_back();
    return path;
}

std::string Home() {
    const auto home = platform::EnvironmentValue(kHomeVariable);
    return home && !home->empty() ? WithoutDelimiter(*home) : std::string();
}

std::string InHome(const char* relative) {
    const std::string home = Home();
    return home.empty() ? std::string() : WithDelimiter(home) + relative;
}

// An XDG base folder: the variable when it holds an absolute path (the XDG rules pass over any other), else its
// default under the home folder.
std::string BaseFolder(const char* variable, const char* defaultInHome) {
    const auto value = platform::EnvironmentValue(variable);
    if (value && !value->empty() && value->front() == platform::kPathDelimiter) return WithoutDelimiter(*value);
    return InHome(defaultInHome);
}

// The desktop folder recorded in user-dirs.dirs: a quoted absolute path or one that begins with $HOME.
std::string RecordedDesktop() {
    const std::string config = BaseFolder(kConfigHomeVariable, kDefaultConfigHome);
    if (config.empty()) return {};
    const auto text = platform::ReadWholeFile(WithDelimiter(config) + kUserDirsFile, kMaxUserDirsSize);
    if (!text) return {};
    std::string desktop;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (!line.starts_with(kDesktopDirKey)) continue;
        line.remove_prefix(kDesktopDirKey.size());
        if (line.size() < 2 || line.front() != '"') continue;
        std::string value;
        bool closed = false;
        for (std::size_t i = 1; i < line.size() && !closed; ++i) {
            if (line[i] == '\\' && i + 1 < line.size())
                value += line[++i];
            else if (line[i] == '"')
                closed = true;
            else
                value += line[i];
        }
        if (!closed) continue;
        if (std::string_view(value).starts_with(kHomeReference)) {
            const std::string home = Home();
            const std::string_view tail = std::string_view(value).substr(kHomeReference.size());
            if (home.empty() || (!tail.empty() && tail.front() != platform::kPathDelimiter)) continue;
            value = home + std::string(tail);
        } else if (value.empty() || value.front() != platform::kPathDelimiter) {
            continue;
        }
        desktop = WithoutDelimiter(value);
    }
    return desktop;
}

std::string DesktopFolder() {
    const std::string recorded = RecordedDesktop();
    return recorded.empty() ? InHome(kDefaultDesktop) : recorded;
}

// Creates the missing folders of an absolute path, one level at a time; what cannot be created shows later.
void CreateMissingLevels(const std::string& path) {
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos < path.size() && !platform::IsPathDelimiter(path[pos])) continue;
        const std::string level = path.substr(0, pos);
        if (!platform::QueryEntry(level)) WideCreateDirectory(PathToWide(level));
    }
}

// A folder itself, not a link to one.
bool IsDirectoryByAttributes(const std::string& path) {
    const std::uint32_t attributes = GetFileAttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

std::string GetSpecialFolderPath(int folder) {
    if (const auto recorded = platform::SystemSpecialFolder(folder)) return WithoutDelimiter(*recorded);
    switch (folder) {
        case CSIDL_APPDATA: return BaseFolder(kDataHomeVariable, kDefaultDataHome);
        case CSIDL_LOCAL_APPDATA: return BaseFolder(kStateHomeVariable, kDefaultStateHome);
        case CSIDL_DESKTOP: return DesktopFolder();
        default: return {};  // CSIDL_SYSTEM included: there is no system folder here
    }
}

std::string GetUserDataFolder(const std::string& executablePath, const std::string& name) {
    const std::size_t slash = platform::LastPathDelimiter(executablePath);
    // A bare program name lies in the current folder; the root would be another folder.
    const std::string programFolder =
        WithDelimiter(slash == std::string::npos ? std::string(kCurrentFolder) : executablePath.substr(0, slash + 1));
    const std::string data = GetSpecialFolderPath(CSIDL_APPDATA);
    if (data.empty()) return programFolder;
    // The XDG rules ask a writer to create a missing base folder, as a fresh account has none yet.
    CreateMissingLevels(data);
    std::string folder = WithDelimiter(data) + kMakerFolder;
    WideCreateDirectory(PathToWide(folder));
    folder = WithDelimiter(folder) + name;
    WideCreateDirectory(PathToWide(folder));
    return WideDirectoryExists(PathToWide(folder)) ? WithDelimiter(folder) : programFolder;
}

std::string CleanVirtualStore(const std::string& folder) {
    // No folder names no copy: the empty text would stand for the whole VirtualStore, every program's.
    if (folder.empty()) return {};
    const std::string local = GetSpecialFolderPath(CSIDL_LOCAL_APPDATA);
    // Without a local data folder there is no VirtualStore: the bare name would point at the file system's root.
    if (local.empty()) return {};
    // The folder's path below its root: "/opt/x" gives "opt/x", "C:\\Program Files\\x" gives "Program Files\\x".
    std::string relative = folder.size() >= 2 && folder[1] == ':' ? folder.substr(2) : folder;
    while (!relative.empty() && platform::IsPathDelimiter(relative.front())) relative.erase(0, 1);
    const std::string store = WithDelimiter(local) + kVirtualStoreFolder + platform::kPathDelimiter + relative;
    // The entry itself is tested: a link in its place is not followed into another folder.
    if (!IsDirectoryByAttributes(WithoutDelimiter(store))) return {};
#ifdef _WIN32
    // The system's file virtualisation exists only on Windows: a folder of that name elsewhere holds files that nobody
    // listed, and a file destroyer deletes none of them. The folder is still named there, as the log line says.
    DeleteMatchingFiles(store, kVirtualStoreExtension);
#endif
    return store;
}

bool DeleteMatchingFiles(const std::string& folder, const std::string& extension) {
    const std::string prefix = WithDelimiter(folder);
    WideFindData data;
    FindHandle search = WideFindFirstFile(PathToWide(prefix + "*." + extension), data);
    for (bool found = search.IsValid(); found; found = search.FindNext(data)) {
        const std::string name = WideToPath(data.cFileName);
        const std::string path = prefix + name;
        if (data.dwFileAttributes == kPlainDirectory) {
            if (name != "." && name != "..") DeleteMatchingFiles(path, extension);
            continue;
        }
        // Anything else, a folder with more attributes too, is made deletable and deleted as a file; a folder
        // stays, as a file deletion cannot remove it.
        if (data.dwFileAttributes != kArchiveOnly) SetFileAttributesOf(path, kArchiveOnly);
        platform::RemoveFile(path);
    }
    search.Close();
    platform::RemoveEmptyDirectory(folder);
    return true;
}

}  // namespace blanq
