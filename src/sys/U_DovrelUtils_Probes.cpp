// The environment probes of the general unit: the system's version text, the WOW64 and administrator tests, the
// Yes/No texts and the installed-products lookup in the uninstall lists.
#include "sys/U_DovrelUtils_Probes.h"

#include <array>
#include <memory>

#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "sys/U_Registry.h"

namespace blanq {

namespace {

// The text for a failed version query, for a platform id that is neither NT nor the 95 family, and
// for a Linux system of which nothing could be read.
constexpr char kUnknown[] = "Unknown";
constexpr char kYes[] = "Yes";
constexpr char kNo[] = "No";

// Suffixes of the Windows 95 family.
constexpr char k95[] = " (95)";
constexpr char k98[] = " (98)";
constexpr char k98SE[] = " (98SE)";
constexpr char kME[] = " (ME)";
// For a record whose platform id says 95 family while its numbers are none of 4.0, 4.10 and 4.90.
constexpr char k9xUnknown[] = " (Unknown)";

// A row counts only when both numbers agree. The suffix brings its own leading blank because it is
// appended directly to the number pair.
struct NTVersionName {
    std::uint32_t major;
    std::uint32_t minor;
    const char* suffix;
};

// Pairs missing here get no suffix: 5.2 reads just "5.2".
constexpr std::array<NTVersionName, 7> kNTVersionNames{{
    {5, 0, " (Windows 2000)"},
    {5, 1, " (Windows XP)"},
    {6, 0, " (Vista)"},
    {6, 1, " (Seven)"},
    {6, 2, " (Windows8)"},
    {6, 3, " (Windows8.1)"},
    {10, 0, " (Windows10)"},
}};

// Where the distribution describes itself; the second file is read only when the first cannot be.
constexpr char kOsReleasePath[] = "/etc/os-release";
constexpr char kOsReleaseFallbackPath[] = "/usr/lib/os-release";
constexpr std::size_t kMaxOsReleaseSize = 64 * 1024;
constexpr std::string_view kPrettyNameKey = "PRETTY_NAME=";
// What os-release tells a reader to assume when the file says nothing of its name.
constexpr char kDefaultPrettyName[] = "Linux";

constexpr char kCurrentUserEntry[] = "HKEY_CURRENT_USER\\";
constexpr char kLocalMachineEntry[] = "HKEY_LOCAL_MACHINE\\";
// The trailing backslash matters: AddUninstallEntries appends a subkey's name directly to this
// text.
constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char kUninstallKey32[] = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char kDisplayName[] = "DisplayName";

// The numbers are written without padding, so minor 10 gives "4.10" and minor 1 gives "6.1".
std::string VersionPair(std::uint32_t major, std::uint32_t minor) {
    return std::to_string(major) + "." + std::to_string(minor);
}

// The value of an os-release assignment: quoted as a shell would read it, or taken as it stands.
std::string OsReleaseValue(std::string_view raw) {
    if (raw.empty() || (raw.front() != '"' && raw.front() != '\'')) return std::string(raw);
    const char quote = raw.front();
    std::string value;
    for (std::size_t i = 1; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == quote) break;
        if (quote == '"' && c == '\\' && i + 1 < raw.size() &&
            std::string_view("\\\"$`").find(raw[i + 1]) != std::string_view::npos) {
            value += raw[++i];
            continue;
        }
        value += c;
    }
    return value;
}

// Never returns an empty text: a missing key and an empty value both give the default name.
// LinuxVersionTextOf relies on this to tell a file without a name from no file at all.
std::string PrettyNameOf(std::string_view text) {
    std::string name;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // On a last line without a newline find gives npos, which min cuts to the text's size; pos
        // then passes the end and the loop stops.
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        line.remove_prefix(first);
        // Also drops the "\r" of a CRLF ending. For a line holding nothing but "\r" last is npos,
        // last + 1 wraps to 0 and the line becomes empty, matching no key.
        const std::size_t last = line.find_last_not_of(" \t\r");
        line = line.substr(0, last + 1);
        // As in a shell, a later assignment replaces an earlier one.
        if (line.starts_with(kPrettyNameKey)) name = OsReleaseValue(line.substr(kPrettyNameKey.size()));
    }
    return name.empty() ? std::string(kDefaultPrettyName) : name;
}

// Reads one uninstall key into list.
void AddUninstallEntries(std::vector<std::string>& list, const RegistryReader& registry, RegistryRoot root,
                         const std::string& key, RegistryView view) {
    const auto uninstall = registry.OpenKey(root, key, view);
    // A missing key adds nothing, so a heading the caller has already pushed stands alone.
    if (!uninstall) return;
    for (const auto& name : uninstall->SubkeyNames()) {
        // The subkey is opened by its full path from the root, in the same view as its parent. One
        // that cannot be opened is left out altogether, not listed by its name.
        const auto product = registry.OpenKey(root, key + name + "\\", view);
        if (!product) continue;
        // An expandable display name is not taken: only the plain string type counts.
        std::optional<std::string> displayName;
        if (product->GetValueType(kDisplayName) == REG_SZ) displayName = product->ReadString(kDisplayName);
        // The subkey's name steps in only when there is no display name; an empty one that was
        // read is listed as it is.
        list.push_back(displayName ? *displayName : name);
    }
}

// Bytes outside a to z, those of multi-byte UTF-8 characters among them, pass unchanged, whatever
// the locale.
char FoldAsciiLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithAsciiCaseless(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (FoldAsciiLetter(text[i]) != FoldAsciiLetter(prefix[i])) return false;
    // An empty prefix never enters the loop and so matches any text.
    return true;
}

}  // namespace

// ---- version texts ----

std::string NTVersionTextOf(const std::optional<WorkstationVersion>& workstation) {
    // Takes its numbers from the workstation query alone, so a row such as 10.0 is found whatever
    // the version record says.
    if (!workstation) return kUnknown;
    std::string text = VersionPair(workstation->major, workstation->minor);
    for (const auto& row : kNTVersionNames) {
        if (row.major == workstation->major && row.minor == workstation->minor) {
            text += row.suffix;
            break;
        }
    }
    return text;
}

std::string WindowsVersionTextOf(const std::optional<WindowsVersionRecord>& version,
                                 const std::optional<WorkstationVersion>& workstation) {
    if (!version) return kUnknown;
    if (version->platformId == VER_PLATFORM_WIN32_NT) return NTVersionTextOf(workstation);
    // Only the 95 family goes on from here; its text is built from the version record itself.
    if (version->platformId != VER_PLATFORM_WIN32_WINDOWS) return kUnknown;
    const std::uint32_t major = version->majorVersion;
    const std::uint32_t minor = version->minorVersion;
    std::string text = VersionPair(major, minor);
    if (major == 4 && minor == 0) {
        text += k95;
    } else if (major == 4 && minor == 10) {
        // The letter is looked for in the second place, after a blank: 4.10 with " A" gives "4.10
        // (98SE)", with an empty or any other text "4.10 (98)".
        const bool secondEdition = version->servicePack.size() >= 2 && version->servicePack[1] == 'A';
        text += secondEdition ? k98SE : k98;
    } else if (major == 4 && minor == 90) {
        text += kME;
    } else {
        text += k9xUnknown;
    }
    return text;
}

std::string LinuxVersionTextOf(std::string_view kernelRelease, const std::optional<std::string>& osRelease,
                               const std::optional<std::string>& fallbackOsRelease) {
    // The fallback counts only when the first file could not be read. A first file without a name
    // still wins and gives the default name.
    const std::optional<std::string>& release = osRelease ? osRelease : fallbackOsRelease;
    // Empty here means that neither file could be read.
    const std::string prettyName = release ? PrettyNameOf(*release) : std::string();
    if (kernelRelease.empty()) return prettyName.empty() ? std::string(kUnknown) : prettyName;
    std::string text(kernelRelease);
    if (!prettyName.empty()) text += " (" + prettyName + ")";
    return text;
}

std::string GetWindowsVersionText() {
    return LinuxVersionTextOf(platform::KernelRelease(),
                              platform::ReadWholeFile(kOsReleasePath, kMaxOsReleaseSize).Optional(),
                              platform::ReadWholeFile(kOsReleaseFallbackPath, kMaxOsReleaseSize).Optional());
}

std::string GetNTVersionText() { return GetWindowsVersionText(); }

// ---- flags ----

// Neither query can be refused here, so there is no failure to pass on.
bool IsWow64() { return platform::Is32BitProcessOn64BitKernel(); }

// A 64-bit program runs on a 64-bit system only; IsWow64 answers for a 32-bit one.
bool Is64BitSystem() { return sizeof(void*) == 8 || IsWow64(); }

bool IsAdministrator() { return platform::IsAdministratorUser(); }

std::string YesNoText(bool flag) { return flag ? kYes : kNo; }

// ---- installed products ----

void ListInstalledProducts(std::vector<std::string>& list, const RegistryReader& registry) {
    list.clear();
    // Windows redirects a 32-bit process from the machine's SOFTWARE key to Wow6432Node. Asking
    // for the 64-bit view keeps the two machine lists apart, each read by its own path.
    const RegistryView view = IsWow64() ? RegistryView::Registry64 : RegistryView::Default;
    const std::string uninstall = kUninstallKey;
    const std::string uninstall32 = kUninstallKey32;
    if (registry.KeyExists(RegistryRoot::CurrentUser, uninstall, view)) {
        // The heading goes in before its products, so an entry belongs to the last heading above
        // it.
        list.push_back(kCurrentUserEntry + uninstall);
        AddUninstallEntries(list, registry, RegistryRoot::CurrentUser, uninstall, view);
    }
    // The machine's keys are listed whether or not they exist.
    list.push_back(kLocalMachineEntry + uninstall);
    AddUninstallEntries(list, registry, RegistryRoot::LocalMachine, uninstall, view);
    list.push_back(kLocalMachineEntry + uninstall32);
    AddUninstallEntries(list, registry, RegistryRoot::LocalMachine, uninstall32, view);
}

// What OpenProgramsRegistry returns is held to the end of the statement, so the reference stays
// good for the whole listing.
void ListInstalledProducts(std::vector<std::string>& list) { ListInstalledProducts(list, *OpenProgramsRegistry()); }

// Builds the whole list anew at each call. The headings are compared like the product names, and
// two of them are present even with no product listed.
bool IsProductInstalled(const std::string& prefix, const RegistryReader& registry) {
    std::vector<std::string> entries;
    ListInstalledProducts(entries, registry);
    for (const auto& entry : entries)
        if (StartsWithAsciiCaseless(entry, prefix)) return true;
    return false;
}

bool IsProductInstalled(const std::string& prefix) { return IsProductInstalled(prefix, *OpenProgramsRegistry()); }

}  // namespace blanq
