// The product table: the names that programs give themselves in their version resources, brought to the names
// the update service knows. It runs in four blocks at fixed points of the product-name pipeline.
#include <string>

#include "sys/U_DovrelUtils.h"
#include "sys/U_UnicodeUtils.h"
#include "update/U_Version.h"
#include "update/U_VigilFct_Tables.h"
#include "update/U_VigilFct_Text.h"
#include "update/U_VigilFct_VersionText.h"
#include "update/U_VigilFct_VersionText_Files.h"

namespace blanq::rules {

namespace {

// These constants are the columns a row can test besides the name itself: B.Is("LosslessCut")
// looks at the file's base name, a bare Is("ZAM") at the product name being worked out.
constexpr On B{Subject::BaseName};
constexpr On N{Subject::FileName};
constexpr On Path{Subject::Path};
constexpr On Dir{Subject::Folder};
constexpr On D{Subject::Description};
constexpr On CO{Subject::Company};
// windows.h defines IN as an empty annotation of parameters; here it names the InternalName column of the rows.
#ifdef IN
#undef IN
#endif
constexpr On IN{Subject::InternalName};
constexpr On LC{Subject::LegalCopyright};
// The product name as the version record gives it, which can differ from the name worked out so
// far. The VirtualDubMod row needs both: the current name is "VirtualDub" while the record says
// "VirtualDubMod".
constexpr On PN{Subject::ProductName};
constexpr On PV{Subject::ProductVersion};

// The three names share the text "Adobe Flash Player for ", which the last row of block D looks
// for. A change to that part has to be made there too.
constexpr std::string_view kFlashForInternetExplorer = "Adobe Flash Player for Internet Explorer";
constexpr std::string_view kFlashForFirefox = "Adobe Flash Player for Firefox";
constexpr std::string_view kFlashForChromium = "Adobe Flash Player for Opera/Chromium";
// Starts with a blank because it is joined straight onto the name.
constexpr std::string_view kSixtyFourBits = " (64 bits)";

// Counts the fields between blanks, with the same delimiter that WordsBeforeCreativeSuite uses to
// fetch them, so the count can serve as its loop bound.
int WordCount(std::string_view value) { return CountFields(value, " "); }

// Compares with the ASCII range directly, so the locale plays no part and a negative char is
// simply no digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The n-th character (from 1) is a digit.
bool DigitAt(std::string_view value, std::size_t n) { return n >= 1 && n <= value.size() && IsDigit(value[n - 1]); }

// A registry supplied in the context takes the place of the default lookup, so the answer then
// depends on that registry alone.
bool InstalledProduct(const RuleContext& context, const std::string& prefix) {
    return context.registry ? IsProductInstalled(prefix, *context.registry) : IsProductInstalled(prefix);
}

// Chooses between the supplied registry and the default one in the same way as InstalledProduct.
bool MalwarebytesInstalled(const RuleContext& context) {
    return context.registry ? IsMalwarebytesInstalled(*context.registry) : IsMalwarebytesInstalled();
}

// ---- block A ----

bool CompanyIsEmpty(const RuleContext& context, std::string_view) { return context.rec.CompanyName.empty(); }

// The printer driver's start-up helper names neither product; its folder does, and the installed list tells the
// free edition from the paid one.
std::string NovaPdfOrDoPdf(const RuleContext& context, const std::string&) {
    // Only doPDF is asked for, so it wins when both editions are installed, and novaPDF is the
    // answer when neither is found.
    return InstalledProduct(context, "doPDF") ? "doPDF" : "novaPDF";
}

std::string AntiExploitEdition(const RuleContext& context, const std::string& value) {
    // Either version is enough: a 2 in the Release part of the product version or of the file
    // version marks the edition.
    const bool enterprise =
        TVigilVersion(context.rec.ProductVersion).Release == 2 || TVigilVersion(context.rec.FileVersion).Release == 2;
    return enterprise ? value + " Enterprise" : value;
}

std::string AcrobatEdition(const RuleContext& context, const std::string& value) {
    // Major version 15 is the first to get the suffix; 14 and below keep the plain name.
    return TVigilVersion(context.rec.ProductVersion).Major > 14 ? value + " DC" : value;
}

bool InSrwareIronFolder(const RuleContext& context, std::string_view) {
    // ContainsText takes the sought text first and the searched text second, while StartsText and
    // EndsText take the searched text first. The delimiter in front ties the match to the start of
    // a folder name, so a folder called "My SRWare Iron" does not count.
    return ContainsText(std::string(1, platform::kPathDelimiter) + "SRWare Iron", context.file.folder);
}

// Stands in a row without a condition, so names of other makers pass through it as well and have
// to come back unchanged. The blank belongs to the prefix; otherwise the name would be left
// starting with one.
std::string WithoutSysinternalsPrefix(const RuleContext&, const std::string& value) {
    return RemovePrefixText(value, "Sysinternals ");
}
std::string WithoutJRiverPrefix(const RuleContext&, const std::string& value) {
    return RemovePrefixText(value, "JRiver ");
}
// The spelling with a full stop and a blank needs a row of its own, because "JRiver " is no prefix
// of it.
std::string WithoutJDotRiverPrefix(const RuleContext&, const std::string& value) {
    return RemovePrefixText(value, "J. River ");
}

// Its row wants the name to start with "3D Vision Shortcut Handler", so a name that already has
// NVIDIA in front is not given it twice.
std::string NvidiaPrefixed(const RuleContext&, const std::string& value) { return "NVIDIA " + value; }

// Its row also asks for a base name that starts with "k", which keeps PuTTY's own programs out.
std::string PuttyAsKitty(const RuleContext&, const std::string& value) {
    return ReplaceAllText(value, "Putty", "KiTTY", true);
}

// Keeps longer names away from the short replacement: "Audacity" passes, "Audacity Portable" has
// two words and does not.
bool SingleWord(const RuleContext&, std::string_view value) { return WordCount(value) == 1; }
// With the prefix "Openoffice " this accepts the name and one more word, so "Openoffice 4" becomes
// "OpenOffice" while "Openoffice 4 Beta" is left alone by that row.
bool TwoWords(const RuleContext&, std::string_view value) { return WordCount(value) == 2; }

std::string OpenOfficeBeta(const RuleContext&, const std::string& value) {
    return "Openoffice " + RemoveSuffixText(value, "Openoffice Beta");
}

std::string AvastName(const RuleContext&, const std::string& value) {
    // The prefix has no blank after it, so the blank stays in the text: "Avast! Free Antivirus"
    // becomes "Avast" plus " Free Antivirus".
    return "Avast" + RemovePrefixText(value, "Avast!");
}

// The evidence is the neighbouring file, not the program's own name, so a helper in the same
// folder is also reported as BoostSpeed once its company matches.
bool BoostSpeedBeside(const RuleContext& context, std::string_view) {
    return FileBesideExists(context.file, "BoostSpeed.exe");
}

// An installer that describes itself as the product's installer.
bool DescribedAsInstaller(const RuleContext& context, std::string_view) {
    // Tests the record's own fields, not the name worked out so far. For the product "Foo" the
    // description "Foo installer" passes and then becomes the name; the blank before "installer"
    // demands a separate word.
    return StartsText(context.rec.FileDescription, context.rec.ProductName) &&
           ContainsText(" installer", context.rec.FileDescription);
}

// "Adobe Photoshop CS6 Extended": the Creative Suite edition and what follows it are no part of the product.
bool AdobeCreativeSuite(const RuleContext&, std::string_view value) {
    // Counted from 1, the blank before "CS" must lie beyond position 7, so that a product word
    // stands between "Adobe" and the edition. In "Adobe Photoshop CS6 Extended" it is at 16 and
    // there are four words; in "Adobe CS6 Master" it is at 6, and the name is kept.
    const std::size_t at = value.find(" CS");
    return StartsText(value, "Adobe") && at != std::string_view::npos && at + 1 > 7 && WordCount(value) > 2;
}
std::string WordsBeforeCreativeSuite(const RuleContext&, const std::string& value) {
    std::string result;
    const int words = WordCount(value);
    // Rebuilds the name word by word up to the first one that starts with "CS", so "Adobe
    // Photoshop CS6 Extended" gives "Adobe Photoshop".
    for (int i = 0; i < words; ++i) {
        const std::string word = ExtractField(value, i, " ");
        if (StartsText(word, "CS")) break;
        // Two blanks in a row give an empty word; skipping it leaves single blanks in the result.
        if (word.empty()) continue;
        if (!result.empty()) result += ' ';
        result += word;
    }
    return result;
}

// The base name "reader_sl" alone does not settle the product; the reader's main program in the
// same folder does.
bool AcrobatReaderBeside(const RuleContext& context, std::string_view) {
    return FileBesideExists(context.file, "AcroRd32.exe");
}

// The suffix includes its blank, so "AIDA64 Extreme Edition" becomes "AIDA64 Extreme" with nothing
// trailing.
std::string WithoutEditionSuffix(const RuleContext&, const std::string& value) {
    return RemoveSuffixText(value, " Edition");
}

// Replaces the site name wherever it stands and keeps the text around it, such as a version. The
// row has no condition, so a name without the site name must pass unchanged.
std::string OpenOfficeSiteAsName(const RuleContext&, const std::string& value) {
    return ReplaceAllText(value, kOpenOfficeSiteName, "OpenOffice", false);
}

std::string GDataMixedCase(const RuleContext&, const std::string& value) {
    return ReplaceAllText(value, "G DATA", "G Data", false);
}

// Another row without a condition: only the joined spelling is touched, and words after it stay.
std::string AcronisTrueImage(const RuleContext&, const std::string& value) {
    return ReplaceAllText(value, "Acronis TrueImage", "Acronis True Image", true);
}

// One executable name per edition.
std::string TreepadEdition(const RuleContext& context, const std::string& value) {
    // The incoming name is the default for a base name with none of the three endings. The endings
    // exclude one another, so the order of the tests does not matter.
    std::string result = value;
    const std::string& base = context.file.baseName;
    if (EndsText(base, "safe")) result = "Treepad Safe";
    if (EndsText(base, "biz")) result = "Treepad Business";
    if (EndsText(base, "plus")) result = "Treepad Plus";
    return result;
}

std::string WithCrashReporter(const RuleContext&, const std::string& value) { return value + " Crash Reporter"; }

// Guards the Thunderbird row that takes over the description: with a description of one word or
// none, the component keeps the name "Thunderbird".
bool MoreThanOneDescriptionWord(const RuleContext& context, std::string_view) { return context.nDesc > 1; }

// Only asks whether the settings file exists; WithEsrChannel then opens it and has to cope if it
// cannot be read.
bool UpdateSettingsBeside(const RuleContext& context, std::string_view) {
    return FileBesideExists(context.file, "update-settings.ini");
}

// The extended-support channel is named in the updater's settings beside the program.
std::string WithEsrChannel(const RuleContext& context, const std::string& value) {
    // The file name is joined on without a delimiter, so this relies on the folder ending in one.
    const auto lines = versiontext::ReadTextLines(context.file.folder + "update-settings.ini");
    // Settings that cannot be read leave the name as it was.
    if (!lines) return value;
    std::string result = value;
    for (const std::string& line : *lines) {
        if (ContainsText("esr", line)) {
            result += " (ESR)";
            break;
        }
    }
    if (lines->size() >= 2 && (*lines)[1].find("esr") != std::string::npos) result += " (ESR)";
    return result;
}

bool MonkeyDescription(const RuleContext& context, std::string_view value) {
    const std::string& description = context.rec.FileDescription;
    // The description must begin with the current name and, by the two counts, be no shorter than
    // it, so the replacement can add words but not lose any.
    return context.nDesc >= context.nProd && StartsStr(description, value) && ContainsText("monkey", description);
}

// Which browser a Flash Player plug-in belongs to shows in its file, not in its name.
std::string ShockwaveFlashTarget(const RuleContext& context, const std::string& value) {
    const std::string& path = context.file.path;
    std::string result = value;
    // The tests run from general to special and a later one overrides an earlier one, so their
    // order matters. A file that fits none of them keeps its name.
    if (ContainsText(".ocx", path)) result = kFlashForInternetExplorer;
    if (ContainsText(".dll", path)) {
        result = kFlashForFirefox;
        // Sits inside the .dll case because such a plug-in is a library too; without this test it
        // would stay with the Firefox name.
        if (StartsText(context.file.baseName, "pepflashplayer")) result = kFlashForChromium;
    }
    // "Shockwave Flash " is 16 characters long, so position 17 is where a version starts:
    // "Shockwave Flash 11" passes with 18 characters. The names set above have the "e" of "Player"
    // at that position, so this line cannot overwrite them.
    if (result.size() > 17 && !ContainsText(".exe", path) && DigitAt(result, 17)) result = kFlashForInternetExplorer;
    // Programs are left out of the tests above, so a stand-alone one is assigned only here, by
    // "pepper" in its base name.
    if (ContainsText(".exe", path) && ContainsText("pepper", context.file.baseName)) result = kFlashForChromium;
    return result;
}

bool FlashPlayerControl(const RuleContext& context, std::string_view value) {
    // "Flash Player " takes 13 characters, which puts the version at position 14. "Flash Player
    // 10" has 15 characters and passes; "Flash Player Helper" has a letter there and is handled by
    // its own row.
    return !ContainsText(".exe", context.file.path) && value.size() > 14 && DigitAt(value, 14);
}

// ---- block B ----

std::string JavaFxName(const RuleContext&, const std::string& value) {
    // The name alone says only Java; its row finds "JavaFX " in the path. A name that already
    // reads "JavaFX(TM)" does not contain "Java(TM)" and stays as it is.
    return ReplaceAllText(value, "Java(TM)", "JavaFX(TM)", true);
}

std::string MpcBlackEdition(const RuleContext&, const std::string& value) {
    // Only the abbreviation is written out, so "MPC-BE x64" keeps its last word: "Media Player
    // Classic - Black Edition x64". The row has no condition, and other names are merely trimmed.
    return TrimText(ReplaceAllText(value, "MPC-BE", "Media Player Classic - Black Edition", true));
}

std::string MpcHomeCinema(const RuleContext&, const std::string& value) {
    // Leads to the same name as the row above it, which handles the spelling "Homecinema", so both
    // forms end up as one product.
    return TrimText(ReplaceAllText(value, "MPC-HC", "Media Player Classic - Home Cinema", true));
}

// The portable program carries the same name as the installed one, so the lack of an installation
// is what sets it apart.
bool MalwarebytesNotInstalled(const RuleContext& context, std::string_view) { return !MalwarebytesInstalled(context); }

// The suite installs each edition in a folder of its own name.
std::string FileMinimizerEdition(const RuleContext& context, const std::string& value) {
    // Works on a copy, as the context is read-only. The closing delimiters have to go, or the last
    // part of the path would be empty instead of the folder's name.
    std::string folder = context.file.folder;
    while (platform::EndsWithPathDelimiter(folder)) folder.pop_back();
    const std::string name = FileNameOfPath(folder);
    // A folder renamed by the user says nothing about the edition, so the name found so far is
    // kept.
    return StartsStr(name, "FILEminimizer") ? name : value;
}

// ---- block D ----

// The 64-bit plug-in's file name carries "64_" and its own version with underscores.
std::string FlashPlayer64(const RuleContext& context, const std::string& value) {
    // Reads the version from the file itself and not from the record in the context.
    const std::string version = WideToAnsi(GetFileVersionText(PathToWide(context.file.path)));
    const std::string marker = "64_" + ReplaceAllText(version, ".", "_", false);
    // The suffix is a string_view, which cannot be joined to a string with +, hence the
    // conversion.
    return context.file.baseName.find(marker) != std::string::npos ? value + std::string(kSixtyFourBits) : value;
}

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. In a row, a function that returns bool is a test and one that returns a string makes the
// new name. A test stands bare when it is the only condition and goes inside Cond when joined to
// others.
const std::vector<Rule>& BuildBlockA() {
    // Rows are tried in this order; every tenth carries its number, counted from 1, so a row can be named.
    static const std::vector<Rule> rules = {
        Rule(Starts("doPDF")),
        Rule(Starts("novaPDF")),
        Rule(Is("Startup") && Cond(CompanyIsEmpty) && Dir.Has("novapdf"), NovaPdfOrDoPdf),
        Rule(Has("Malwarebytes Anti-Exploit"), AntiExploitEdition),
        Rule(Is("Adobe Acrobat"), AcrobatEdition),
        Rule(Starts("32 bit Free"), "Xinorbis"),
        Rule(Starts("64 bit Free"), "Xinorbis"),
        Rule(Starts("googledrivesync") || B.IsCase("googledrivesync"), "Google Drive Sync"),
        Rule(Starts("Thunderbolt(TM)"), "Thunderbolt Software"),
        Rule(Starts("Thunderbolt (TM)"), "Thunderbolt Software"),
        Rule(Starts("Less MSI"), "Less MSIerables (lessmsi) "),  // row 11
        Rule(Is("ZAM"), "Zemana AntiMalware"),
        Rule(Is("Chromium") && Cond(InSrwareIronFolder), "SRWare Iron"),
        Rule(WithoutSysinternalsPrefix),
        Rule(Is("Public Release Version"), ".NET Version Detector"),
        Rule(Is("yubioath-desktop"), "Yubico Authenticator"),
        Rule(B.Is("LosslessCut"), "LosslessCut"),
        Rule(Is("Google Earth") && Dir.Has("Google Earth Pro"), "Google Earth Pro"),
        Rule(Is("Free Studio") && !D.Has("Free Studio"), TextOf(Subject::Description)),
        Rule(WithoutJRiverPrefix),
        Rule(WithoutJDotRiverPrefix),  // row 21
        Rule(Starts("Tcl ")),
        Rule(Starts("Tk ")),
        Rule(Is("Canon Solution Menu EX"), "Canon Quick Menu"),
        Rule(Is("MSIAfterburner"), "MSI Afterburner"),
        Rule(Is("Free All Converter") && B.Has("audio"), "Free Audio Converter"),
        Rule(Starts("NAPS2"), "NAPS2 (Not Another PDF Scanner 2)"),
        Rule(Is("FreeCommander"), "FreeCommander XE"),
        Rule(Starts("SpiderOak"), "SpiderOakONE"),
        Rule(Is("Neuber Software / Typograf"), "Typograf"),
        Rule(Is("RegRun Security Suire"), "RegRun Security Suite"),  // row 31
        Rule(Is("Autostart program viewer") && CO.Has("Sysinternals"), "Autoruns"),
        Rule(Is("startup lancher") && CO.Has("r2"), "Startup Delayer"),
        Rule(Starts("Tag&Rename")),
        Rule(Starts("3D Vision Shortcut Handler"), NvidiaPrefixed),
        Rule(Starts("OculusConfigUtil"), "Oculus Configuration Utility"),
        Rule(B.Is("thinclient") && Dir.Has("Drakensang"), "Drakensang Online"),
        Rule(Has("Lists USB Devices"), TextOf(Subject::ProductName)),
        Rule(Has("putty") && B.Starts("k"), PuttyAsKitty),
        Rule(B.Is("EpicGamesLauncher"), "Epic Games Launcher"),
        Rule(Is("Textbausteine"), "Textbausteine Plus"),  // row 41
        Rule(Is("CareCenter"), "Care Center"),
        Rule(Starts("Audacity") && Cond(SingleWord), "Audacity"),
        Rule(Has("Punto Switcher")),
        Rule(Starts("Internet Download Manager")),
        Rule(Is("K-MultimediaPlayer"), "The KMPlayer"),
        Rule(Starts("AIMP") && Cond(SingleWord), "AIMP"),
        Rule(Starts("Openoffice Beta"), OpenOfficeBeta),
        Rule(Starts("Openoffice ") && Cond(TwoWords), "OpenOffice"),
        Rule(Is("SoftPerfect NetWorx"), "NetWorx"),
        Rule(Is("Windows Directory Statistics"), "WinDirStats"),  // row 51
        Rule(Starts("volume") && CO.Is(names::kVolumeToolAuthor), "Volume2"),
        Rule(Starts("avast!"), AvastName),
        Rule(Is("Opera beta Internet Browser"), "Opera Internet Browser"),
        Rule(Is("XBMC"), "Kodi"),
        Rule(Is("FileHippo.AppManager"), "FileHippo App Manager"),
        Rule(Is(names::kFileHippoUpdateChecker), "FileHippo App Manager"),
        Rule(IN.Has("G Data 2nd keyboard blocker"), TextOf(Subject::InternalName)),
        Rule(Has("anti") && Has("mal") && Has("ware") && B.Starts("RogueKiller"), "Rogue Killer"),
        Rule(Starts(names::kDontSleepWithPublisher), "Don't Sleep"),
        Rule(CO.Has("Auslogic") && Cond(BoostSpeedBeside), "BoostSpeed"),  // row 61
        Rule(DescribedAsInstaller, TextOf(Subject::Description)),
        Rule(Has("Spybot - Search & Destroy") && D.Has("Distributed Testing"),
             "Spybot - Search & Destroy Distributed Testing"),
        Rule(Starts("Geek Un"), "Geek Uninstaller"),
        Rule(AdobeCreativeSuite, WordsBeforeCreativeSuite),
        Rule(B.Is("reader_sl") && Cond(AcrobatReaderBeside), "Adobe Reader"),
        Rule(Starts("Maxthon")),
        Rule(Is("ImageResizer") && CO.Is("ObviousIdea"), "Light Image Resizer"),
        Rule(B.Is("IObitUninstaler") && CO.Is("IOBIt"), "IOBit Uninstaller"),
        Rule(Is("Internet Radio") && CO.Is("Raimersoft"), "TapinRadio"),
        Rule(Has("Kaspersky") && Dir.Has("pure"), "Kaspersky PURE"),  // row 71
        Rule(Starts("AIDA") && Ends(" Edition"), WithoutEditionSuffix),
        Rule(Is("Google Chrome Frame"), "Google Chrome"),
        Rule(OpenOfficeSiteAsName),
        Rule(Is("Stardock Fences"), "Fences"),
        Rule(Is("WinRAR archiver"), "WinRAR"),
        Rule(GDataMixedCase),
        Rule(Starts("SlySoft AnyDVD"), "AnyDVD"),
        Rule(AcronisTrueImage),
        Rule(LC.Has("Bitdreamers") && B.Is("TimeComX"), "TimeComX"),
        Rule(Starts("SureThing") && Ends("Labeler"), "SureThing Disc Labeler"),  // row 81
        Rule(Has("Samsung") && Has("Magician"), "Samsung Magician"),
        Rule(Starts("TraXEx ")),
        Rule(Is("Internet Mail Client") && CO.Has("Tencent"), "Foxmail"),
        Rule(Is("fose"), "Fallout Script Extender"),
        Rule(Is("Virtual CloneDrive"), "VirtualCloneDrive"),
        Rule(Is("VirtualCloneDrive Preferences"), "VirtualCloneDrive"),
        Rule(Starts("CloneDVDmobile"), "CloneDVD Mobile"),
        Rule(Starts("CloneDVD mobile"), "CloneDVD Mobile"),
        Rule(Starts("Steam Client Bootstrapper"), "Steam"),
        Rule(Starts("Steam Client Service"), "Steam Service"),  // row 91
        Rule(Is("Fiddler2"), "Fiddler"),
        Rule(Is("Catalyst Control Centre"), "Catalyst Control Center"),
        Rule(HasCase("Catalyst") && HasCase("Control"), "Catalyst Control Center"),
        Rule(Starts("Universal Extractor")),
        Rule(Starts("ThumbsPlus")),
        Rule(Starts("Treepad"), TreepadEdition),
        Rule(Is("BoxCryptor") && B.Is("boxcryptorclassic"), "BoxCryptor Classic"),
        Rule(Starts("inSSIDer")),
        Rule(Starts("CyberLink PowerDVD"), "PowerDVD"),
        Rule(PN.Has("TheGodfather"), "The GodFather"),  // row 101
        Rule(Starts("http://") && !PN.Has("http://"), TextOf(Subject::ProductName)),
        Rule(IsCase("File Description"), TextOf(Subject::ProductName)),
        Rule((IsCase("Firefox") || IsCase("Minefield") || IsCase("Aurora")) && B.IsCase("crashreporter"),
             WithCrashReporter),
        Rule(IsCase("Minefield") && B.IsCase("firefox"), "Firefox"),
        Rule(IsCase("Mozilla Thunderbird"), "Thunderbird"),
        Rule(IsCase("Thunderbird") && !B.Is("thunderbird") && Cond(MoreThanOneDescriptionWord),
             TextOf(Subject::Description)),
        Rule(CO.Has("mozilla") && Cond(UpdateSettingsBeside), WithEsrChannel),
        Rule(HasCase("BSPlayer") && CO.HasCase("BST"), "BSPlayer"),
        Rule(B.Starts("unlocker"), "Unlocker").IfEmpty(),
        Rule(B.Starts("gimp"), "GIMP").IfEmpty(),  // row 111
        Rule(IsCase("GNU Image Manipulation Program"), "GIMP"),
        Rule(B.Starts("ff_vfw"), "FFDShow").IfEmpty(),
        Rule(IsCase("ffdshow VFW"), "FFDShow"),
        Rule(N.Starts("ffdshow.ax"), "FFDShow"),
        Rule(N.Starts("xvidvfw.dll"), "Xvid Video Codec"),
        Rule(MonkeyDescription, TextOf(Subject::Description)),
        Rule(B.Starts("launchy"), "Launchy").IfEmpty(),
        Rule(HasCase("Shockwave Flash"), ShockwaveFlashTarget),
        Rule(HasCase("Flash Player") && Cond(FlashPlayerControl), kFlashForInternetExplorer),
        Rule(IsCase("Flash Player Helper"), kFlashForInternetExplorer),  // row 121
        Rule(HasCase("Shockwave Player"), "Shockwave for Internet Explorer"),
        Rule(HasCase("Shockwave ActiveX"), "Shockwave for Internet Explorer"),
        Rule(HasCase("Shockwave ") && HasCase("Director"), "Shockwave for Firefox"),
    };
    return rules;
}

// The two ACDSee rows exclude each other, since the first refuses names with "edit" and the second
// requires it. The first also refuses "pro" and "show", so those editions are not folded into
// plain "ACDSee".
const std::vector<Rule>& BuildBlockB() {
    // Rows are tried in this order; every tenth carries its number, counted from 1, so a row can be named.
    static const std::vector<Rule> rules = {
        Rule(Path.Has("icq.exe") && IsCase("ICQ Library"), "ICQ"),
        Rule(IsCase("Ad-Aware SE Core application"), "Ad-Aware"),
        Rule(IsCase("Ad-Aware GUI"), "Ad-Aware"),
        Rule(IsCase("java"), "Java(TM) Platform SE"),
        Rule(IsCase("Java(TM) Platform SE binary"), "Java(TM) Platform SE"),
        Rule(IsCase("Java(TM) 2 Platform Standard Edition binary"), "Java(TM) Platform SE"),
        Rule(HasCase("Java(TM) ") && Path.HasCase("JavaFX "), JavaFxName),
        Rule(IsCase("DivXNetworks divx"), "DivX"),
        Rule(IsCase("Songbird Web Player"), "Songbird"),
        Rule(IsCase("WinZip Executable"), "Winzip"),
        Rule(IsCase("Winzip") && B.Is("WZQKPICK"), "Winzip Quick Pick"),  // row 11
        Rule(IsCase("WinZip Self-Extractor") && B.Starts("WZSEPE"), "WinZip Self-Extractor PE"),
        Rule(HasCase("ACDSee") && !Has("pro") && !Has("edit") && !Has("show") && !B.Starts("ACDSeeScreenRecoder"),
             "ACDSee"),
        Rule(HasCase("ACDSee") && Has("edit"), "ACDSee Photo Editor"),
        Rule(Has("Nero StartSmart ")),
        Rule(MpcBlackEdition),
        Rule(IsCase("Media Player Classic - Homecinema"), "Media Player Classic - Home Cinema"),
        Rule(MpcHomeCinema),
        Rule(IsCase("FileZilla FTP Client"), "FileZilla"),
        Rule(IsCase("COMODO SystemCleaner"), "COMODO System-Cleaner"),
        Rule(IsCase("Malwarebytes' Anti-Malware"), "Malwarebytes Anti-Malware"),  // row 21
        Rule(IsCase("Malwarebytes Anti-Malware") && Cond(MalwarebytesNotInstalled),
             "Malwarebytes Anti-Malware Portable"),
        Rule(Starts("Malwarebytes Anti-Malware") && B.Starts("mbam-clean"), "Malwarebytes Anti-Malware Clean"),
        Rule(Is("FILEminimizer") && B.Is("FILEminimizer"), FileMinimizerEdition),
        Rule(Is("VirtualDub") && PN.Is("VirtualDubMod"), "VirtualDubMod"),
        Rule(Starts("Cobian Backup")),
        Rule(Starts("QRM"), "QuickRestoreMaker"),
        Rule(Is("IAStorUI"), "Intel Rapid Storage Technology Driver"),
    };
    return rules;
}

// WinMerge 2011 shares its name with WinMerge, and only the product version tells them apart:
// "2011." or "0.2011." at its start. Other versions do not match.
const std::vector<Rule>& BuildBlockC() {
    static const std::vector<Rule> rules = {
        Rule(Starts("Winmerge") && (PV.Starts("2011.") || PV.Starts("0.2011.")), "WinMerge 2011"),
    };
    return rules;
}

// The second row covers a program whose file is called adwcleaner while its name still starts with
// "aut2exe"; the base name then decides. The last row only adds to a Flash name that already
// states its browser.
const std::vector<Rule>& BuildBlockD() {
    static const std::vector<Rule> rules = {
        Rule(Starts("adwcleaner"), "AdwCleaner"),
        Rule(B.Starts("adwcleaner") && Starts("aut2exe"), "AdwCleaner"),
        Rule(Is("PoiLoader"), "POI Loader"),
        Rule(Has("Adobe Flash Player for "), FlashPlayer64),
    };
    return rules;
}

}  // namespace

// The builders are local to this source file, and these four functions are the way in from
// outside. Callers share one constant table per block and get no copy.
const std::vector<Rule>& ProductRulesA() { return BuildBlockA(); }
const std::vector<Rule>& ProductRulesB() { return BuildBlockB(); }
const std::vector<Rule>& ProductRulesC() { return BuildBlockC(); }
const std::vector<Rule>& ProductRulesD() { return BuildBlockD(); }

}  // namespace blanq::rules
