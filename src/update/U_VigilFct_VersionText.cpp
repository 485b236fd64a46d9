// The product version text of an executable. It starts from the fixed file version and then passes stages of rules
// for programs whose version resources do not carry the version their makers publish. The stages run in a fixed
// order and a rule may end the whole operation; the rules were tuned against one another, so their order is part of
// their meaning.
#include "update/U_VigilFct_VersionText.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

#include "sys/U_DovrelUtils.h"
#include "sys/U_Registry.h"
#include "sys/U_UnicodeUtils.h"
#include "update/U_Version.h"
#include "update/U_VigilFct_Identity.h"
#include "update/U_VigilFct_Text.h"
#include "update/U_VigilFct_VersionText_Files.h"

namespace blanq {

namespace {

constexpr char kDelimiter = platform::kPathDelimiter;

// A chain of files of which each names the next, all of them different, ends here with the fixed version of the last:
// a guard for the stack, since every file is derived at most once per call anyway.
constexpr int kMaxRedirectDepth = 16;

// ---- names the rules test ----

// Values that have the form of web addresses: each is the exact text the named product writes into its version
// resource.
constexpr char kImageEditorProduct[] = "Paint.NET";
constexpr char kPortableAppsPublisher[] = "PortableApps.com";
// The author of the system information tool, as its company name carries him.
constexpr char kSystemInformationAuthor[] = "Topala";

constexpr char kZeroVersion[] = "0.0.0.0";
constexpr char kVersionOne[] = "1.0.0.0";
constexpr char kVersionOneBuildOne[] = "1.0.0.1";
constexpr char kMissingField[] = ".0";
constexpr int kVersionFieldCount = 4;

// ---- state of one call ----

// The files one top-level call has come to, by their normalised path: the version derived for each, or nothing while
// its derivation is under way. Sibling files whose rules name one another (each of a player's libraries names both)
// would otherwise be derived anew at every naming, twice as often at each level of the chain.
struct Visits {
    DisplayedVersionTrail& trail;
    std::map<std::string, std::optional<std::string>> versions;
};

struct Call {
    Call(const RegistryReader& r, Visits& s, int d) : registry(r), visits(s), depth(d) {}

    const RegistryReader& registry;
    Visits& visits;
    int depth = 0;

    std::string path;
    std::string folder;  // with its trailing delimiter
    std::string fileName;
    std::string base;  // the file name without its last dot-part
    std::string prod;  // the displayed product and company names
    std::string comp;
    FileVersionInfoRec rec;
    std::string v;

    std::string InFolder(std::string_view relative) const { return folder + std::string(relative); }
    // Points the rules that follow at another file of the same product; base and prod stay those of the first.
    void ReplacePath(std::string replaced) {
        path = std::move(replaced);
        folder = FolderOfPath(path);
        fileName = FileNameOfPath(path);
    }
};

std::string DisplayedVersion(std::string path, const RegistryReader& registry, Visits& visits, int depth);

bool Exists(const std::string& path) { return FileExistsNotEmpty(PathToWide(path)); }

std::string VersionOf(const Call& call, const std::string& path) {
    return DisplayedVersion(path, call.registry, call.visits, call.depth + 1);
}

// The version of another file when it exists; nothing when it does not, or when it is the file itself and the rule
// must not send it to itself.
std::optional<std::string> Redirect(const Call& call, const std::string& target, bool notItself) {
    if (notItself && SameTextAscii(target, call.path)) return std::nullopt;
    if (!Exists(target)) return std::nullopt;
    return VersionOf(call, target);
}

std::string WithVersionFields(std::string text) {
    while (CountFields(text, ".") < kVersionFieldCount) text += kMissingField;
    return text;
}

// A relative path of a Windows program's files, joined with this platform's delimiter.
std::string Relative(std::initializer_list<std::string_view> parts) {
    std::string result;
    for (const std::string_view part : parts) {
        if (!result.empty()) result += kDelimiter;
        result += part;
    }
    return result;
}

// The folder above a folder given with its delimiter; the root is its own parent.
std::string ParentFolder(const std::string& folder) {
    std::string trimmed = folder;
    while (trimmed.size() > 1 && platform::EndsWithPathDelimiter(trimmed)) trimmed.pop_back();
    if (trimmed == std::string(1, kDelimiter)) return trimmed;
    return FolderOfPath(trimmed);
}

// ---- stage 0: pseudo-paths ----

// The version source of each pack that is named by a code in place of a path.
struct PseudoPathVersion {
    std::string_view code;
    std::function<std::string(const RegistryReader&)> version;
};

const std::vector<PseudoPathVersion>& PseudoPathVersions() {
    static const std::vector<PseudoPathVersion> rows = {
        {"CCCP",
         [](const RegistryReader& r) { return UninstallDisplayVersion("Combined Community Codec Pack", {}, r); }},
        {"QTA", [](const RegistryReader& r) { return UninstallVersionByNameTail("QuickTime Alternative", {}, r); }},
        {"QTL", [](const RegistryReader& r) { return UninstallVersionByNameTail("QT Lite", {}, r); }},
        {"KLITE",
         [](const RegistryReader& r) { return UninstallDisplayVersionWithout("K-Lite Codec Pack", "64-bit", {}, r); }},
        {"KLITE64",
         [](const RegistryReader& r) { return UninstallDisplayVersionWith("K-Lite Codec Pack", "64-bit", {}, r); }},
        {"KLITEMEGA", [](const RegistryReader& r) { return UninstallDisplayVersion("K-Lite Mega Codec Pack", {}, r); }},
    };
    return rows;
}

// A pack's version; nothing when the path is no code.
std::optional<std::string> PseudoPathVersionOf(const std::string& path, const RegistryReader& registry) {
    const PseudoPath* pseudo = FindPseudoPath(path);
    if (!pseudo) return std::nullopt;
    for (const PseudoPathVersion& row : PseudoPathVersions())
        if (row.code == pseudo->code) return row.version(registry);
    return std::string();
}

// ---- stage 2: products known by name, whose version is in the registry ----

struct NamedSource {
    std::function<bool(const Call&)> applies;
    std::function<std::string(const RegistryReader&)> version;
};

const std::vector<NamedSource>& NamedSources() {
    const auto baseStarts = [](const char* prefix) {
        return [prefix](const Call& call) { return StartsText(call.base, prefix); };
    };
    static const std::vector<NamedSource> rows = {
        {baseStarts("unlocker"), [](const RegistryReader& r) { return UninstallDisplayVersion("unlocker", {}, r); }},
        {baseStarts("gimp"), [](const RegistryReader& r) { return GetGimpVersion(r); }},
        {baseStarts("ff_vfw"), [](const RegistryReader& r) { return GetFfdshowVersion(r); }},
        {[](const Call& call) {
             return StartsText(call.base, "xvidvfw") || SameTextAscii(call.prod, "XVid Video Codec");
         },
         [](const RegistryReader& r) { return GetXvidVersion(r); }},
        {[](const Call& call) { return StartsText(call.fileName, "ffdshow.ax"); },
         [](const RegistryReader& r) { return GetFfdshowVersion(r); }},
        {baseStarts("launchy"), [](const RegistryReader& r) { return UninstallVersionBySecondWord("launchy", {}, r); }},
        // The screen-capture tool's installer records its version in the uninstall list like the others.
        {[](const Call& call) { return ContainsText("ashampoo snap", call.prod); },
         [](const RegistryReader& r) { return UninstallDisplayVersion("ashampoo snap", {}, r); }},
    };
    return rows;
}

// ---- stage 3: launchers whose version is that of a file beside them ----

enum class LauncherTest { BaseEquals, BaseContains, ProductContains };

struct Launcher {
    LauncherTest test;
    const char* key;
    std::vector<std::string> targets;  // relative to the folder, tried in order
    bool notItself;
};

bool PassesLauncherTest(const Call& call, LauncherTest test, std::string_view key) {
    switch (test) {
        case LauncherTest::BaseEquals: return SameTextAscii(call.base, key);
        case LauncherTest::BaseContains: return ContainsText(key, call.base);
        case LauncherTest::ProductContains: return ContainsText(key, call.prod);
    }
    return false;
}

const std::vector<Launcher>& Launchers() {
    static const std::vector<Launcher> rows = {
        {LauncherTest::BaseEquals, "WindscribeLauncher", {"Windscribe.exe"}, true},
        {LauncherTest::BaseContains, "Uplay", {"upc.exe", "UbisoftGameLauncher.exe"}, true},
        {LauncherTest::BaseContains, "IObitUnlocker", {"IObitUnlocker.dll"}, true},
        {LauncherTest::ProductContains, "CloudBuckit", {Relative({"bin", "CloudBuckItApp.exe"})}, true},
        {LauncherTest::ProductContains, "Airdroid", {"AirDroid.exe"}, true},
        {LauncherTest::ProductContains, "O&O Defrag", {"oodag.exe"}, true},
        {LauncherTest::BaseEquals, "mbae-test", {"mbae.exe"}, false},
        {LauncherTest::BaseEquals, "DRW", {"DRWUI.exe"}, false},
    };
    return rows;
}

// ---- stage 6 row 9: products that carry their version only in the product version ----

struct ProductVersionRow {
    const char* fileName;               // nullptr: any file
    std::vector<std::string> products;  // empty: any product
    const char* company;                // nullptr: any company
    const char* displayedProductPart;   // non-null: the displayed product contains it, and nothing else counts
};

const std::vector<ProductVersionRow>& ProductVersionRows() {
    static const std::vector<ProductVersionRow> rows = {
        {"firefox.exe", {"Firefox", "Minefield"}, "mozilla", nullptr},
        {"Instantbird.exe", {"Instantbird"}, "Instantbird", nullptr},
        {"TagRename.exe", {}, nullptr, nullptr},
        {nullptr, {}, nullptr, "Directory Opus"},
        {"thunderbird.exe", {"Thunderbird"}, "mozilla", nullptr},
        {"seamonkey.exe", {"SeaMonkey"}, "mozilla", nullptr},
        {"sunbird.exe", {"Sunbird"}, "mozilla", nullptr},
        {"palemoon.exe", {"Pale Moon"}, "Moonchild", nullptr},
    };
    return rows;
}

bool MatchesProductVersionRow(const Call& call, const ProductVersionRow& row) {
    if (row.displayedProductPart) return call.prod.find(row.displayedProductPart) != std::string::npos;
    if (row.fileName && !SameTextAscii(call.fileName, row.fileName)) return false;
    if (!row.products.empty()) {
        bool named = false;
        for (const std::string& product : row.products) named = named || call.rec.ProductName == product;
        if (!named) return false;
    }
    return !row.company || ContainsText(row.company, call.rec.CompanyName);
}

// ---- the stages ----

// Whether whole holds part, case-sensitive; part first, as in ContainsText.
bool Contains(std::string_view part, std::string_view whole) { return whole.find(part) != std::string_view::npos; }

// Stage 6: per-product rows. Returns the result when a row ends the operation.
std::optional<std::string> ApplyProductRows(Call& call) {
    const FileVersionInfoRec& rec = call.rec;
    std::string& v = call.v;

    // The mail client's product version is its version, an empty one too.
    if (SameTextAscii(call.prod, "PostBox") && IsVersionText(rec.ProductVersion)) return rec.ProductVersion;
    if (call.base == "slack" && IsVersionText(rec.ProductVersion)) return rec.ProductVersion;
    if (Contains("Avidemux", call.prod)) {
        const std::string word = ExtractField(rec.FileDescription, 1, " ");
        if (IsVersionText(word)) return word;
    }
    // The recovery scan tool numbers its releases by day, month and year; the year goes first.
    if (Contains("Farbar Recovery Scan Tool", call.prod)) {
        TVigilVersion date(v);
        if (date.Major >= 1 && date.Major <= 31 && date.Minor >= 1 && date.Minor <= 12 && date.Release >= 2001 &&
            date.Release <= 2099) {
            std::swap(date.Major, date.Release);
            v = date.Text();
        }
    }
    if (Contains("PotPlayer", call.prod) && v == kZeroVersion) {
        if (Exists(call.InFolder("PotPlayer.dll"))) v = VersionOf(call, call.InFolder("PotPlayer.dll"));
        if (Exists(call.InFolder("PotPlayer64.dll"))) v = VersionOf(call, call.InFolder("PotPlayer64.dll"));
    }
    // Only the suite's main program names the suite's version; its helpers would send their own.
    if (Contains("Advanced SystemCare", call.prod) && !SameTextAscii(call.base, "ASC")) return std::string();
    if (call.prod == "AdwCleaner") {
        const TVigilVersion file(rec.FileVersion);
        if (file.Release + file.Build > 0)
            v = std::to_string(file.Major) + "." + std::to_string(file.Minor) + std::to_string(file.Release) +
                std::to_string(file.Build);
    }
    if (call.base == "songbird" && !v.empty() && Exists(call.InFolder("Songbird-Uninstall.exe")))
        v = VersionOf(call, call.InFolder("Songbird-Uninstall.exe"));
    if (call.base == "songbird" && !v.empty() && Contains("songbird", LowerCaseAscii(rec.ProductName)))
        return LeadingVersionChars(rec.ProductVersion);
    for (const ProductVersionRow& row : ProductVersionRows())
        if (MatchesProductVersionRow(call, row)) return LeadingVersionChars(rec.ProductVersion);

    if (SameTextAscii(call.base, "VC10Play") || SameTextAscii(call.base, "vc10Center")) {
        call.ReplacePath(call.InFolder("VC10Start.exe"));
        if (Exists(call.path)) return VersionOf(call, call.path);
    }
    // The tray service of the system explorer lives in a subfolder of the program it belongs to.
    const std::string service = Relative({"service", "SystemExplorerService.exe"});
    const std::string service64 = Relative({"service", "SystemExplorerService64.exe"});
    if (EndsText(call.path, service) || EndsText(call.path, service64)) {
        call.ReplacePath(RemoveSuffixText(RemoveSuffixText(call.path, service), service64) + "SystemExplorer.exe");
        if (Exists(call.path)) return VersionOf(call, call.path);
    }
    if (StartsStr(v, "0.") && Contains("PDF", call.prod) && Contains("Softland", call.comp)) v.erase(0, 2);
    const std::string lowerName = LowerCaseAscii(call.fileName);
    if (Contains("winzip", lowerName) || (StartsStr(lowerName, "wz") && StartsStr(v, "1.")))
        return ArchiverVersionText(rec.ProductVersion);
    return std::nullopt;
}

bool IsVersionOne(const std::string& v) { return v == kVersionOne || v == kVersionOneBuildOne; }

void TakeNewerProductVersion(Call& call) {
    const std::string product = LeadingVersionChars(call.rec.ProductVersion);
    if (TVigilVersion(product).IsNewerThan(TVigilVersion(call.v))) call.v = product;
}

// Stage 7: what every file that gets this far goes through, weighing the file version, the product version and the
// fixed file version against each other.
void RefineGenerically(Call& call) {
    const FileVersionInfoRec& rec = call.rec;
    std::string& v = call.v;

    if (!rec.FileVersion.empty() && IsVersionText(rec.FileVersion)) {
        const std::string file = WithVersionFields(rec.FileVersion);
        const TVigilVersion fileValue(file), current(v);
        if (fileValue.IsNewerThan(current) && fileValue.High() == current.High()) v = file;
    }
    // Its product version is a release name, not a newer version.
    const bool notepadPlusPlus = Contains("notepad++", LowerCaseAscii(rec.ProductName));

    if (Contains(".", v) && Contains(".", rec.ProductVersion)) {
        const std::string product = LeadingVersionChars(rec.ProductVersion);
        const TVigilVersion current(v), productValue(product);
        if (productValue.High() > current.High()) {
            // A product version of another major release, or one that only writes the minor parts together, is a
            // marketing number and not taken.
            if (ExtractField(v, 0, ".") == ExtractField(product, 0, ".") &&
                ExtractField(v, 1, ".") + ExtractField(v, 2, ".") != ExtractField(product, 1, ".") && !notepadPlusPlus)
                v = product;
        }
        if (v == kZeroVersion && productValue.High() > 0) v = product;
    }

    {
        const std::string product = LeadingVersionChars(rec.ProductVersion);
        const std::string file = LeadingVersionChars(rec.FileVersion);
        const TVigilVersion current(v), productValue(product), fileValue(file);
        if (productValue.High() == fileValue.High() && productValue.IsNewerThan(current) && !notepadPlusPlus &&
            productValue.IsValid() && fileValue.IsValid()) {
            v = product.size() > file.size() ? product : file;
            if (Contains("Total Commander", call.prod) && current.Build > 0) v += "." + std::to_string(current.Build);
        }
    }

    if (Contains("LimeWire", call.path) && StartsStr(v, "1") && Exists(call.InFolder("uninstall.exe")))
        v = VersionOf(call, call.InFolder("uninstall.exe"));
    if (IsVersionOne(v) && !rec.FileVersion.empty() && IsVersionText(rec.FileVersion))
        v = WithVersionFields(LeadingVersionChars(rec.FileVersion));
    if (IsVersionOne(v)) TakeNewerProductVersion(call);
    if (StartsStr(v, "0.0.0")) TakeNewerProductVersion(call);
}

std::string TextWith(const std::string& v, const std::function<void(TVigilVersion&)>& change) {
    TVigilVersion value(v);
    change(value);
    return value.Text();
}

void CorrectMalwarebytes(Call& call) {
    const std::string here = call.InFolder("mbam.dll");
    const std::string library = Exists(here) ? here : ParentFolder(call.folder) + "mbam.dll";
    const std::string fromLibrary = Exists(library) ? VersionOf(call, library) : std::string();
    if (!fromLibrary.empty()) call.v = fromLibrary;
    const std::string recorded = GetMalwarebytesVersion(call.folder, call.registry);
    if (TVigilVersion(recorded).IsNewerThan(TVigilVersion(fromLibrary))) call.v = recorded;
}

void CorrectJavaPlatform(Call& call) {
    if (Exists(call.InFolder("java.exe"))) {
        call.v = VersionOf(call, call.InFolder("java.exe"));
        return;
    }
    // The browser plug-in's folder lies deeper; the runtimes are found below the Java folder of the programs.
    const std::string programs = ParentFolder(ParentFolder(ParentFolder(call.folder)));
    std::vector<std::string> found;
    FindFilesByName(programs + "Java", "java.exe", found);
    if (!found.empty()) call.v = VersionOf(call, found.front());
}

void CorrectUltimateTagScanner(Call& call) {
    TVigilVersion product(call.rec.ProductVersion);
    TVigilVersion file(call.rec.FileVersion);
    if (file.Release > 9 && file.Release % 10 == 0 && file.Build > 9) file.Release /= 10;
    product.Release = ParseInteger32(std::to_string(file.Release) + std::to_string(file.Build)).value_or(0);
    product.Build = 0;
    call.v = product.Text();
}

void CorrectFromEaseUsLog(Call& call) {
    constexpr std::string_view kKey = "install_version=DRW";
    const std::string log = call.InFolder("easeusue.log");
    if (!Exists(log)) return;
    const auto text = versiontext::ReadUtf16LeFile(log);
    if (!text) return;
    const std::size_t at = text->find(kKey);
    if (at == std::string::npos) return;
    // What follows the key, less the character that separates it.
    const std::size_t from = at + kKey.size() + 1;
    const std::string rest = from < text->size() ? text->substr(from) : std::string();
    const std::string word = ExtractField(rest, 0, " ");
    if (IsVersionText(word)) call.v = word;
}

void CorrectPortableApp(Call& call) {
    const std::string name = RemoveSuffixText(call.base, "Portable");
    std::vector<std::string> programs;
    FindFilesByExt(call.InFolder("App"), ".exe", programs);
    for (const std::string& program : programs) {
        if (!SameTextAscii(FileNameNoExt(program), name)) continue;
        call.v = VersionOf(call, program);
        if (IsNonNullVersion(call.v)) return;
    }
    const std::string info = call.InFolder(Relative({"App", "AppInfo", "appinfo.ini"}));
    if (!Exists(info)) return;
    const auto package = versiontext::ReadIniValue(info, "version", "PackageVersion");
    if (package && IsVersionText(*package)) call.v = *package;
}

void CorrectTorBrowser(Call& call) {
    call.v.clear();
    const std::string changes = call.InFolder(Relative({"TorBrowser", "Docs", "changelog.txt"}));
    if (!Exists(changes)) return;
    const auto line = versiontext::ReadFirstLine(changes);
    if (!line) return;
    const std::string word = ExtractField(RemovePrefixText(*line, "Tor Browser "), 0, " ");
    if (IsVersionText(word)) call.v = word;
}

// Stage 8: corrections of particular products, all of them evaluated in order.
void CorrectProducts(Call& call) {
    const FileVersionInfoRec& rec = call.rec;
    const std::string& prod = call.prod;
    const std::string& comp = call.comp;
    std::string& v = call.v;

    if (prod == "ThreatFire") v = rec.ProductVersion;
    if (prod == "Skype" && Contains("Skype", comp)) v = TextWith(v, [](TVigilVersion& a) { a.Release = 0; });
    if (StartsText(prod, "Internet Download Manager"))
        v = RemoveSuffixText(TextWith(v, [](TVigilVersion& a) { a.Build = 0; }), ".0");
    if (Contains("TuneUp", prod) && Contains("TuneUp Software", comp))
        v = TextWith(v, [](TVigilVersion& a) { a.Build = 0; });
    if (Contains("OpenOffice", prod) && Contains(kOpenOfficeSiteName, comp)) v = GetOpenOfficeVersion(call.registry);
    if (Contains("LibreOffice", prod) && Contains("Document Foundation", comp))
        v = UninstallDisplayVersion("libreoffice", {}, call.registry);
    if ((prod == "Malwarebytes" || (Contains("Malwarebytes Anti-Malware", prod) && !Contains("clean", prod))) &&
        FileExtOfPath(call.path) == ".exe")
        CorrectMalwarebytes(call);
    if ((Contains("Java(TM)", prod) || Contains("JavaFX(TM)", prod)) && Contains("Oracle", comp) &&
        IsNonNullVersion(rec.ProductVersion))
        v = rec.ProductVersion;
    if (Contains("Java", prod) && Contains("Platform SE", prod) && !SameTextAscii(call.base, "java"))
        CorrectJavaPlatform(call);
    if (Contains("easeus", LowerCaseAscii(prod))) {
        const std::string name = RemoveSuffixText(RemoveSuffixText(prod, "Main Application"), "Loader");
        const std::string recorded = UninstallDisplayVersion(name, {}, call.registry);
        if (!recorded.empty()) v = recorded;
    }
    if (prod == "Ultimate TagScanner") CorrectUltimateTagScanner(call);
    if (call.base == "reader_sl" && Exists(call.InFolder("AcroRd32.exe"))) {
        const TVigilVersion speedLauncher(v);
        const TVigilVersion reader(VersionOf(call, call.InFolder("AcroRd32.exe")));
        if (speedLauncher.Major == reader.Major && speedLauncher.Minor == reader.Minor) v = reader.Text();
    }
    // Year-numbered releases belong to the tool's third generation.
    if (prod == "System Information" && Contains(kSystemInformationAuthor, comp)) {
        const TVigilVersion year(v);
        if (year.Major > 2000) {
            TVigilVersion third;
            third.Major = 3;
            third.Minor = year.Major;
            third.Release = year.Minor;
            third.Build = year.Release;
            v = third.Text();
        }
    }
    if (prod == "BlueGriffon" && Exists(call.InFolder("application.ini"))) {
        const auto version = versiontext::ReadIniValue(call.InFolder("application.ini"), "App", "version");
        if (version && IsVersionText(*version)) v = *version;
    }
    if (ContainsText(prod, "Spybot - Search & Destroy")) v = TextWith(v, [](TVigilVersion& a) { a.Build = 0; });
    if (prod == "jv16 PowerTools") {
        v = TextWith(v, [](TVigilVersion& a) {
            if (a.Major > 2000 && a.Minor == 0 && a.Release == 0 && a.Build == 0) {
                a.Minor = a.Major;
                a.Major = 0;
            }
        });
    }
    if (prod == "EaseUS Data Recovery Wizard") CorrectFromEaseUsLog(call);
    if (comp == kPortableAppsPublisher) CorrectPortableApp(call);
    if (StartsText(prod, "Winmerge") && StartsText(v, "0.2011.")) v = RemovePrefixText(v, "0.");
    if (StartsStr(prod, "Tor Browser")) CorrectTorBrowser(call);
}

std::string FixedVersionText(const std::string& path) { return WideToAnsi(GetFileVersionText(PathToWide(path))); }

std::string DeriveVersion(const std::string& path, const RegistryReader& registry, Visits& visits, int depth);

std::string DisplayedVersion(std::string path, const RegistryReader& registry, Visits& visits, int depth) {
    path = NormaliseSystemPath(std::move(path));
    if (auto version = PseudoPathVersionOf(path, registry)) return *version;

    const auto [visit, first] = visits.versions.try_emplace(path);
    if (!first) {
        ++visits.trail.repeated;
        // A file that names itself, or a file that names it back, while its derivation is under way.
        return visit->second ? *visit->second : FixedVersionText(path);
    }
    visits.trail.derived.push_back(path);
    std::string version =
        depth > kMaxRedirectDepth ? FixedVersionText(path) : DeriveVersion(path, registry, visits, depth);
    visit->second = version;
    return version;
}

std::string DeriveVersion(const std::string& path, const RegistryReader& registry, Visits& visits, int depth) {
    Call call{registry, visits, depth};
    call.ReplacePath(path);
    call.base = FileNameNoExt(path);
    {
        const TDisplayedFileInfo info = GetDisplayedFileInfo(path, registry);
        call.prod = info.ProductName;
        call.comp = info.CompanyName;
    }

    for (const NamedSource& row : NamedSources())
        if (row.applies(call)) call.v = row.version(registry);
    if (!call.v.empty()) return call.v;

    for (const Launcher& row : Launchers()) {
        if (!PassesLauncherTest(call, row.test, row.key)) continue;
        for (const std::string& target : row.targets)
            if (auto version = Redirect(call, call.InFolder(target), row.notItself)) return *version;
    }

    call.v = FixedVersionText(path);

    if (call.v == kZeroVersion && call.prod == "Google Chrome") return GetHighestSubfolderVersion(path);
    if (SameTextAscii(call.prod, kImageEditorProduct)) {
        const std::string recorded = UninstallVersionByFirstWordTail(kImageEditorProduct, {}, registry);
        if (!recorded.empty()) return recorded + "." + std::to_string(TVigilVersion(call.v).Release);
        return call.v;
    }
    std::uint32_t handle = 0;
    if (WideGetFileVersionInfoSize(PathToWide(path), handle) == 0) {
        // An AIR application's executable has no version resource; its descriptor carries the version.
        const std::string descriptor = call.InFolder(Relative({"META-INF", "AIR", "application.xml"}));
        if (call.v.empty() && Exists(descriptor)) {
            if (const auto lines = versiontext::ReadTextLines(descriptor))
                call.v = GetXmlTagValue("versionNumber", *lines);
        }
        return call.v;
    }
    call.rec = GetFileVersionInfoRec(path);

    if (auto ended = ApplyProductRows(call)) return *ended;
    RefineGenerically(call);
    CorrectProducts(call);
    return call.v;
}

}  // namespace

std::string GetDisplayedVersion(std::string path, const RegistryReader& registry, DisplayedVersionTrail& trail) {
    trail = {};
    Visits visits{trail, {}};
    return DisplayedVersion(std::move(path), registry, visits, 0);
}

std::string GetDisplayedVersion(std::string path, const RegistryReader& registry) {
    DisplayedVersionTrail trail;
    return GetDisplayedVersion(std::move(path), registry, trail);
}

std::string GetDisplayedVersion(std::string path) {
    const auto registry = OpenProgramsRegistry();
    return GetDisplayedVersion(std::move(path), *registry);
}

}  // namespace blanq
