// Where a product's version comes from when its own version resource does not carry it: the uninstall list, the
// registry keys and files its installer leaves, and the small text functions the version rules share.
#include <functional>

#include "sys/U_DovrelUtils.h"
#include "sys/U_Registry.h"
#include "sys/U_UnicodeUtils.h"
#include "update/U_Version.h"
#include "update/U_VigilFct_Identity.h"
#include "update/U_VigilFct_Text.h"
#include "update/U_VigilFct_VersionText.h"
#include "update/U_VigilFct_VersionText_Files.h"

namespace blanq {

namespace {

// The pieces join as start + prefix + end, and each brings its own trailing backslash. The prefix
// "Wow6432Node\" gives "SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\", to
// which an entry's name can be appended directly.
constexpr char kUninstallKeyStart[] = "SOFTWARE\\";
constexpr char kUninstallKeyEnd[] = "Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char kWow64Prefix[] = "Wow6432Node\\";
constexpr char kWow64Key[] = "SOFTWARE\\Wow6432Node";
constexpr char kDisplayName[] = "DisplayName";
constexpr char kDisplayVersion[] = "DisplayVersion";
constexpr std::string_view kFirstWordDelimiters = " -";

constexpr char kFfdshowName[] = "ffdshow";
constexpr char kFfdshowKey[] = "SOFTWARE\\GNU\\ffdshow\\";
constexpr char kFfdshowRevision[] = "revision";
constexpr char kFfdshowFilter[] = "ff_vfw.dll";
// Both limits belong to the lower series: revision 3402 becomes "1.0.3402", 3403 becomes
// "1.1.3403", 4422 still "1.1.4422", and 4423 becomes "1.2.4423".
constexpr std::int32_t kLastRevisionOf10 = 3402;
constexpr std::int32_t kLastRevisionOf11 = 4422;
constexpr char kFfdshow10[] = "1.0.";
constexpr char kFfdshow11[] = "1.1.";
constexpr char kFfdshow12[] = "1.2.";
// Compared with the revision already written as text; a revision of 0 stays "0" and gets no series
// prefix.
constexpr char kNoRevision[] = "0";

constexpr char kMalwarebytesName[] = "Malwarebytes Anti-Malware";
constexpr char kMalwarebytesChanges[] = "changes.txt";
constexpr char kOpenOfficeName[] = "openoffice";
constexpr char kGimpName[] = "gimp";
constexpr char kXvidName[] = "XVid";

constexpr std::string_view kVersionCharacters = "0123456789.";
constexpr std::string_view kLeadingVersionCharacters = "0123456789., ";
constexpr int kVersionFieldCount = 4;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsVersionChar(char c) { return kVersionCharacters.find(c) != std::string_view::npos; }

// What one uninstall lookup asks of an entry.
struct UninstallQuery {
    // Asked first for each entry; candidate is called only for the entries this one accepts.
    std::function<bool(const std::string& displayName)> matches;
    std::function<std::string(const RegistryKey& entry, const std::string& displayName)> candidate;
    // Every match replaces the result; otherwise only a strictly newer version does.
    bool lastMatchWins = false;
};

// On a 64-bit registry the 32-bit programs' entries are kept apart under "Wow6432Node". A 32-bit build on a 64-bit
// system knows it by itself; a Wine prefix tells it by having that subtree, whatever this program's own build.
bool HasWow64View(const RegistryReader& registry) {
    return IsWow64() || registry.KeyExists(RegistryRoot::LocalMachine, kWow64Key);
}

std::string WalkUninstallList(const RegistryReader& registry, RegistryView view, const std::string& keyPrefix,
                              const UninstallQuery& query) {
    const std::string listKey = kUninstallKeyStart + keyPrefix + kUninstallKeyEnd;
    const auto list = registry.OpenKey(RegistryRoot::LocalMachine, listKey, view);
    if (!list) return {};
    std::string result;
    for (const std::string& name : list->SubkeyNames()) {
        const auto entry = registry.OpenKey(RegistryRoot::LocalMachine, listKey + name, view);
        // Only REG_SZ names take part, so an entry whose name is stored as an expandable string is
        // skipped even if its text would match.
        if (!entry || entry->GetValueType(kDisplayName) != REG_SZ) continue;
        const std::string displayName = entry->ReadString(kDisplayName).value_or(std::string());
        if (!query.matches(displayName)) continue;
        std::string candidate = query.candidate(*entry, displayName);
        // In the usual mode an equal version leaves the earlier entry's text in place. With
        // lastMatchWins nothing is compared, so a later match replaces the result even when its
        // candidate is older or empty, and the order of enumeration decides.
        if (query.lastMatchWins || TVigilVersion(candidate).IsNewerThan(TVigilVersion(result)))
            result = std::move(candidate);
    }
    return result;
}

std::string LookUp(const RegistryReader& registry, const std::string& keyPrefix, const UninstallQuery& query,
                   const UninstallQuery& repeatQuery) {
    const bool wow64 = HasWow64View(registry);
    // The 64-bit view is asked for explicitly so that the path without a prefix means the 64-bit
    // list even in a 32-bit process. The repeated walk keeps this view, because its prefix already
    // spells out the way to the 32-bit half.
    const RegistryView view = wow64 ? RegistryView::Registry64 : RegistryView::Default;
    std::string result = WalkUninstallList(registry, view, keyPrefix, query);
    // An empty result does not prove that no entry matched: a matching entry without a
    // "DisplayVersion" yields empty text too and also leads to the second walk. A caller's own
    // prefix rules the repetition out, since that caller has chosen the subtree.
    if (result.empty() && keyPrefix.empty() && wow64)
        result = WalkUninstallList(registry, view, kWow64Prefix, repeatQuery);
    return result;
}

std::string LookUp(const RegistryReader& registry, const std::string& keyPrefix, const UninstallQuery& query) {
    return LookUp(registry, keyPrefix, query, query);
}

std::string DisplayVersionOf(const RegistryKey& entry, const std::string&) {
    return entry.ReadString(kDisplayVersion).value_or(std::string());
}

// Scanning from the end: what is neither digit nor dot is passed over up to the first that is, and the run ends at
// the next character that is not.
std::string LastVersionRun(const RegistryKey&, const std::string& text) {
    // Text without a digit or dot moves end down to 0, so both scans stop at the start and the
    // result is empty. In "Name 2.8 (64-bit)" the scan passes over "-bit)" and returns "64",
    // because the last run counts, not the longest.
    std::size_t end = text.size();
    while (end > 0 && !IsVersionChar(text[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && IsVersionChar(text[start - 1])) --start;
    return text.substr(start, end - start);
}

std::string SecondWordOf(const RegistryKey&, const std::string& text) {
    // Fields count from 0, so index 1 is the second word: "Name-1.3 beta" gives "1.3". The word is
    // returned as it stands, without a check that it is a version.
    return ExtractField(text, 1, kFirstWordDelimiters);
}

std::function<bool(const std::string&)> Containing(const std::string& name) {
    // The text looked for comes first and the text searched second; swapping them would accept
    // only display names contained in the product name. The name is captured by value because the
    // returned function outlives the call's argument.
    return [name](const std::string& displayName) { return ContainsText(name, displayName); };
}

std::function<bool(const std::string&)> FirstWordIs(const std::string& name) {
    return [name](const std::string& displayName) {
        // The whole first word has to agree, not just its beginning: "XVid" accepts "Xvid 1.3.2"
        // but not "XvidCore 1.3.2", which Containing would accept.
        return SameTextAscii(ExtractField(displayName, 0, kFirstWordDelimiters), name);
    };
}

// Shared by the plain name-tail lookup and the second walk of UninstallVersionBySecondWord, so a
// change here alters both. lastMatchWins keeps its default, and the newest tail wins.
UninstallQuery NameTailQuery(const std::string& name) { return {Containing(name), LastVersionRun}; }

std::string InSystemFolder(const std::string& name) {
    const std::string system = GetSpecialFolderPath(CSIDL_SYSTEM);
    // An unknown system folder gives empty text instead of the bare file name, which would be
    // taken as a path relative to the current folder; the caller tests for this.
    return system.empty() ? std::string() : WithTrailingDelimiter(system) + name;
}

// The lookups without a registry argument read the user's programs anew, each call.
template <typename Lookup>
auto WithProgramsRegistry(const Lookup& lookup) {
    // The reader lives until the lookup has returned, and the plain auto return type hands the
    // result back by value. A lookup made of several walks therefore uses one reader for all of
    // them.
    const auto registry = OpenProgramsRegistry();
    return lookup(*registry);
}

}  // namespace

// ---- version text functions ----

std::string LeadingVersionChars(std::string_view text) {
    std::string result;
    for (const char c : text) {
        // Reading ends at the first character outside the set, so text that starts with a letter
        // gives an empty result. Spaces inside the set are skipped without ending the number,
        // which joins the digits around them: "1.2 3" gives "1.23".
        if (kLeadingVersionCharacters.find(c) == std::string_view::npos) break;
        if (c == ',')
            result += '.';
        else if (c != ' ')
            result += c;
    }
    return result;
}

bool IsVersionText(std::string_view text) {
    // Only the characters are checked, not the arrangement: "1..2" and a lone "." pass as well.
    for (const char c : text)
        if (!IsVersionChar(c)) return false;
    return true;
}

bool IsNonNullVersion(std::string_view text) { return !text.empty() && TVigilVersion(text).IsValid(); }

// Digits and dots are collected; any other character ends a number with a dot and stops the collecting, which an
// opening parenthesis starts again, so that a build number in parentheses becomes a further part. The closing
// character of the text is never looked at.
std::string ArchiverVersionText(std::string_view productVersion) {
    std::string result;
    bool collecting = true;
    // The guard for empty text is needed because size() is unsigned, and 0 - 1 would wrap round to
    // a huge length.
    const std::size_t considered = productVersion.empty() ? 0 : productVersion.size() - 1;
    for (std::size_t i = 0; i < considered; ++i) {
        const char c = productVersion[i];
        // With "22.5 (13114)" the space turns "22.5" into "22.5." and stops the collecting, the
        // parenthesis resumes it, and the digits make "22.5.13114"; the padding then adds ".0".
        // Digits met while collecting is off fall through to the lines below and are dropped, so
        // "22.5 beta 3 (13114)" gives the same result.
        if ((IsDigit(c) || c == '.') && collecting) {
            result += c;
            continue;
        }
        collecting = c == '(';
        // The check of the last character keeps a row of foreign characters, such as a space and a
        // parenthesis, down to one dot, and puts none at the start.
        if (!result.empty() && result.back() != '.') result += '.';
    }
    while (CountFields(result, ".") < kVersionFieldCount) result += ".0";
    if (!result.empty() && result.back() == '.') result.pop_back();
    return result;
}

// ---- uninstall-list lookups ----

std::string UninstallDisplayVersion(const std::string& name, const std::string& keyPrefix,
                                    const RegistryReader& registry) {
    return LookUp(registry, keyPrefix, {Containing(name), DisplayVersionOf});
}

std::string UninstallDisplayVersion(const std::string& name, const std::string& keyPrefix) {
    return WithProgramsRegistry([&](const RegistryReader& r) { return UninstallDisplayVersion(name, keyPrefix, r); });
}

std::string UninstallDisplayVersionWith(const std::string& name, const std::string& also, const std::string& keyPrefix,
                                        const RegistryReader& registry) {
    const auto matches = [name, also](const std::string& displayName) {
        // Both texts must occur in the same entry's name, in either order.
        return ContainsText(name, displayName) && ContainsText(also, displayName);
    };
    return LookUp(registry, keyPrefix, {matches, DisplayVersionOf});
}

std::string UninstallDisplayVersionWith(const std::string& name, const std::string& also,
                                        const std::string& keyPrefix) {
    return WithProgramsRegistry(
        [&](const RegistryReader& r) { return UninstallDisplayVersionWith(name, also, keyPrefix, r); });
}

std::string UninstallDisplayVersionWithout(const std::string& name, const std::string& other,
                                           const std::string& keyPrefix, const RegistryReader& registry) {
    const auto matches = [name, other](const std::string& displayName) {
        // The exclusion works per entry: a name containing other is passed over, while the
        // remaining matches still compete for the newest version.
        return ContainsText(name, displayName) && !ContainsText(other, displayName);
    };
    return LookUp(registry, keyPrefix, {matches, DisplayVersionOf});
}

std::string UninstallDisplayVersionWithout(const std::string& name, const std::string& other,
                                           const std::string& keyPrefix) {
    return WithProgramsRegistry(
        [&](const RegistryReader& r) { return UninstallDisplayVersionWithout(name, other, keyPrefix, r); });
}

std::string UninstallVersionByNameTail(const std::string& name, const std::string& keyPrefix,
                                       const RegistryReader& registry) {
    return LookUp(registry, keyPrefix, NameTailQuery(name));
}

std::string UninstallVersionByNameTail(const std::string& name, const std::string& keyPrefix) {
    return WithProgramsRegistry(
        [&](const RegistryReader& r) { return UninstallVersionByNameTail(name, keyPrefix, r); });
}

// The second look, among the 32-bit programs, matches and reads as the name-tail lookup does: that is how the
// entries of this product's 32-bit installer were found before.
std::string UninstallVersionBySecondWord(const std::string& name, const std::string& keyPrefix,
                                         const RegistryReader& registry) {
    // The first walk takes the second word of the last match without comparing versions; the
    // second walk, reached only when the first gave empty text, returns the newest tail instead.
    return LookUp(registry, keyPrefix, {FirstWordIs(name), SecondWordOf, true}, NameTailQuery(name));
}

std::string UninstallVersionBySecondWord(const std::string& name, const std::string& keyPrefix) {
    return WithProgramsRegistry(
        [&](const RegistryReader& r) { return UninstallVersionBySecondWord(name, keyPrefix, r); });
}

std::string UninstallVersionByFirstWordTail(const std::string& name, const std::string& keyPrefix,
                                            const RegistryReader& registry) {
    // Both halves matter: the first word keeps out products that merely mention the name, and the
    // tail skips words between name and number, so "Xvid Codec 1.3.2" gives "1.3.2" for "XVid".
    return LookUp(registry, keyPrefix, {FirstWordIs(name), LastVersionRun});
}

std::string UninstallVersionByFirstWordTail(const std::string& name, const std::string& keyPrefix) {
    return WithProgramsRegistry(
        [&](const RegistryReader& r) { return UninstallVersionByFirstWordTail(name, keyPrefix, r); });
}

// ---- version sources of particular products ----

std::string GetFfdshowVersion(const RegistryReader& registry) {
    std::string version = UninstallDisplayVersion(kFfdshowName, {}, registry);
    if (version.empty()) {
        // The same choice of view as in LookUp, so the product's own key is sought in the same
        // half of the registry as the first walk of the uninstall list.
        const RegistryView view = HasWow64View(registry) ? RegistryView::Registry64 : RegistryView::Default;
        const auto key = registry.OpenKey(RegistryRoot::LocalMachine, kFfdshowKey, view);
        // A missing key and a missing value both end as an empty optional, which leaves version
        // empty for the comparison with the filter below.
        const auto revision = key ? key->ReadInteger(kFfdshowRevision) : std::nullopt;
        if (revision) {
            const auto number = static_cast<std::int32_t>(*revision);
            version = std::to_string(number);
            if (version != kNoRevision) {
                const char* prefix = number > kLastRevisionOf11   ? kFfdshow12
                                     : number > kLastRevisionOf10 ? kFfdshow11
                                                                  : kFfdshow10;
                version = prefix + version;
            }
        }
    }
    // The video filter in the system folder may carry a newer minor version than the installer recorded.
    const std::string filter = InSystemFolder(kFfdshowFilter);
    if (!filter.empty()) {
        const TVigilVersion file(WideToAnsi(GetFileVersionText(PathToWide(filter))));
        const TVigilVersion recorded(version);
        // Release is the third part, here the revision, and it must agree before the minor version
        // counts: with "1.1.4399" recorded, a filter of 1.2.4399 replaces it, but one of 1.2.4500
        // does not. The major version is not compared.
        if (file.Release == recorded.Release && file.Minor > recorded.Minor) version = file.Text();
    }
    return version;
}

std::string GetFfdshowVersion() {
    return WithProgramsRegistry([](const RegistryReader& r) { return GetFfdshowVersion(r); });
}

std::string GetHighestSubfolderVersion(const std::string& path) {
    std::vector<std::string> folders;
    ListSubfolders(FolderOfPath(path), folders);
    std::string result;
    for (const std::string& folder : folders) {
        // Cutting at the last dot turns a folder "10.0.2" into "10.0". The comparison is made on
        // these shortened texts, so folders that differ only in the last part count as equal and
        // the first one listed stays.
        std::string candidate = FileNameNoExt(folder);
        if (TVigilVersion(candidate).IsNewerThan(TVigilVersion(result))) result = std::move(candidate);
    }
    return result;
}

std::string GetMalwarebytesVersion(const std::string& folder, const RegistryReader& registry) {
    std::string version = UninstallDisplayVersion(kMalwarebytesName, {}, registry);
    // The uninstall list takes precedence; the change log is opened only when it gave nothing. The
    // later early returns therefore hand back empty text.
    if (!version.empty()) return version;
    const std::string changes = folder + kMalwarebytesChanges;
    if (!FileExistsNotEmpty(PathToWide(changes))) return version;
    const auto line = versiontext::ReadFirstLine(changes);
    if (!line) return version;
    // The last word of the log's first line is taken as the version, so a heading such as "Name
    // 1.75.0" supplies "1.75.0". Fields count from 0, hence the count less one.
    const std::string word = ExtractField(*line, CountFields(*line, " ") - 1, " ");
    return TVigilVersion(word).Text();
}

std::string GetMalwarebytesVersion(const std::string& folder) {
    return WithProgramsRegistry([&](const RegistryReader& r) { return GetMalwarebytesVersion(folder, r); });
}

bool IsMalwarebytesInstalled(const RegistryReader& registry) {
    // An entry counts only if it supplies a "DisplayVersion"; a matching name without one reads as
    // not installed. The change log that GetMalwarebytesVersion falls back on is not consulted.
    return !UninstallDisplayVersion(kMalwarebytesName, {}, registry).empty();
}

bool IsMalwarebytesInstalled() {
    return WithProgramsRegistry([](const RegistryReader& r) { return IsMalwarebytesInstalled(r); });
}

// The suite's later releases name themselves without the ".org"; their display version carries the build number in
// its third place, which the name's tail lacks.
std::string GetOpenOfficeVersion(const RegistryReader& registry) {
    // Its uninstall entries carry the suite's own name, the form of its web address.
    std::string version = UninstallDisplayVersion(LowerCaseAscii(kOpenOfficeSiteName), {}, registry);
    if (!version.empty()) return version;
    // Two separate walks supply the parts, and each picks its own newest match. A display version
    // "4.13.9783" and a name ending in "4.1.3" combine to 4.1.3.9783: the third part of the first
    // becomes the fourth of the second.
    const TVigilVersion display(UninstallDisplayVersion(kOpenOfficeName, {}, registry));
    TVigilVersion tail(UninstallVersionByNameTail(kOpenOfficeName, {}, registry));
    tail.Build = display.Release;
    return tail.Text();
}

std::string GetOpenOfficeVersion() {
    return WithProgramsRegistry([](const RegistryReader& r) { return GetOpenOfficeVersion(r); });
}

std::string GetGimpVersion(const RegistryReader& registry) {
    std::string version = UninstallVersionByNameTail(kGimpName, {}, registry);
    // A tail without a dot is not taken for the version: "GIMP 2.8 (64-bit)" ends in "64", so the
    // display version is used. Empty text has no dot either and takes the same way.
    if (version.find('.') == std::string::npos) version = UninstallDisplayVersion(kGimpName, {}, registry);
    return version;
}

std::string GetGimpVersion() {
    return WithProgramsRegistry([](const RegistryReader& r) { return GetGimpVersion(r); });
}

std::string GetXvidVersion(const RegistryReader& registry) {
    std::string display = UninstallDisplayVersion(kXvidName, {}, registry);
    std::string tail = UninstallVersionByFirstWordTail(kXvidName, {}, registry);
    // The display version may come from any name containing "XVid", the tail only from names that
    // start with that word. The tail is kept unless the display version is strictly newer, so it
    // also wins a tie.
    return TVigilVersion(display).IsNewerThan(TVigilVersion(tail)) ? display : tail;
}

std::string GetXvidVersion() {
    return WithProgramsRegistry([](const RegistryReader& r) { return GetXvidVersion(r); });
}

}  // namespace blanq
