// The rule tables that bring product and company names to the form the update service knows, and the small
// interpreter they are written for. Internal to the identification library.
//
// A table is a list of rules applied in order to one current value; every rule sees what the earlier ones made of
// it, and none stops the table. A rule is a test, written in the few forms the tables use (begins with, contains,
// equals, ends with; with or without regard to ASCII case; on the current value or on another text of the file),
// and a result: a fixed text, the test's own key, empty, another text of the file, or a named function where a rule
// needs more.
//
// Some rules name a text that only the maker of a program writes (a web address, a person's name). Those texts are
// named constants below; a constant that is still empty leaves its rule in place but inert, so an unknown text
// can never match everything.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/U_VigilFct_Identity.h"

namespace blanq::rules {

// The file a rule speaks about.
struct RuleFile {
    std::string path;      // after NormaliseSystemPath
    std::string folder;    // with its trailing delimiter
    std::string fileName;  // with its extension
    std::string baseName;  // FileNameNoExt
};

RuleFile DescribeFile(const std::string& normalisedPath);

struct RuleContext {
    RuleFile file;
    FileVersionInfoRec rec;  // the product rules read it
    std::string product;     // the file's product name, for the company rules
    int nDesc = 0;           // word counts of the description and the product name
    int nProd = 0;
    const RegistryReader* registry = nullptr;  // null: the user's Windows programs
};

// The texts a test can be made on.
enum class Subject {
    Value,     // the current value
    Product,   // P
    BaseName,  // B
    FileName,  // N
    Path,
    Folder,          // DIR
    Description,     // D
    Company,         // CO
    FileVersion,     // FV
    InternalName,    // IN
    LegalCopyright,  // LC
    ProductName,     // PN
    ProductVersion,  // PV
};

std::string_view SubjectText(Subject subject, const RuleContext& context, std::string_view value);

class Cond {
public:
    using Test = std::function<bool(const RuleContext&, std::string_view value)>;
    using TestFunction = bool (*)(const RuleContext&, std::string_view value);

    Cond(Test test, std::string_view key, bool open);
    // Implicit, so that a named test function reads as a condition in a table row.
    Cond(TestFunction test);

    bool operator()(const RuleContext& context, std::string_view value) const { return test_(context, value); }
    // The key of the first simple test in it: what a rule without a result sets.
    std::string_view Key() const { return key_; }
    // True when a text it needs is still unknown.
    bool IsOpen() const { return open_; }

    friend Cond operator&&(const Cond& a, const Cond& b);
    friend Cond operator||(const Cond& a, const Cond& b);
    friend Cond operator!(const Cond& a);

private:
    Test test_;
    std::string_view key_;
    bool open_ = false;
};

// One kind of simple test on one subject: On(Subject::Product).Starts("Inside ") is P^"Inside ".
struct On {
    Subject subject;

    Cond Starts(std::string_view key) const;      // begins with, ASCII case ignored
    Cond StartsCase(std::string_view key) const;  // begins with, exactly
    Cond Has(std::string_view key) const;         // contains, ASCII case ignored
    Cond HasCase(std::string_view key) const;     // contains, exactly
    Cond Is(std::string_view key) const;          // equals, ASCII case ignored
    Cond IsCase(std::string_view key) const;      // equals, exactly
    Cond Ends(std::string_view key) const;        // ends with, ASCII case ignored
};

// The same tests on the current value.
Cond Starts(std::string_view key);
Cond StartsCase(std::string_view key);
Cond Has(std::string_view key);
Cond HasCase(std::string_view key);
Cond Is(std::string_view key);
Cond IsCase(std::string_view key);
Cond Ends(std::string_view key);
// The current value is empty.
bool ValueIsEmpty(const RuleContext& context, std::string_view value);

using Action = std::function<std::string(const RuleContext&, const std::string& value)>;
using ActionFunction = std::string (*)(const RuleContext&, const std::string& value);

struct ToEmptyResult {};
inline constexpr ToEmptyResult ToEmpty{};

// The text of a subject as the result (the D text, the PN text, ...).
Action TextOf(Subject subject);

class Rule {
public:
    // No result: the value becomes the test's key, without its outer spaces and a trailing comma or "(".
    explicit Rule(Cond when);
    Rule(Cond when, std::string_view result);
    Rule(Cond when, ToEmptyResult);
    Rule(Cond when, Action result);
    Rule(Cond when, ActionFunction result);
    // A rule that rewrites every value.
    explicit Rule(Action result);
    explicit Rule(ActionFunction result);

    // The rule acts only while the value is empty.
    Rule IfEmpty() const;

    std::string Apply(const RuleContext& context, const std::string& value) const;
    bool IsOpen() const { return open_; }

private:
    std::optional<Cond> when_;
    Action result_;
    bool open_ = false;
    bool onlyWhenEmpty_ = false;
};

std::string ApplyRules(const std::vector<Rule>& rules, const RuleContext& context, std::string value);

// The tables, in their order.
const std::vector<Rule>& CompanyRules();
const std::vector<Rule>& ProductRulesA();
const std::vector<Rule>& ProductRulesB();
const std::vector<Rule>& ProductRulesC();
const std::vector<Rule>& ProductRulesD();

// The name pipelines with the registry their rules read (null: the user's Windows programs).
std::string ProductNameWith(std::string path, const RegistryReader* registry);
// The product name pipeline on version strings already read for the file at path (normalised, not a pseudo path);
// the rules still read the file's name, its folder and its PE kind from path.
std::string ProductNameOfRecord(const std::string& path, const FileVersionInfoRec& rec, const RegistryReader* registry);
std::string CompanyNameWith(std::string path, const RegistryReader* registry);
std::string NormaliseCompanyNameWith(std::string text, const std::string& path, const RegistryReader* registry);

// The context of the product rules for one file.
RuleContext ProductRuleContext(const std::string& normalisedPath, const FileVersionInfoRec& rec, int nDesc, int nProd,
                               const RegistryReader* registry);

// ---- pieces the rules and the name pipelines share ----

// Every occurrence of from replaced by to, left to right.
std::string ReplaceAllText(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase);
// FileExistsNotEmpty for a file named relative to the rule file's folder, "/" between its parts.
bool FileBesideExists(const RuleFile& file, std::string_view relative);
// The name of the Adobe AIR application descriptor below an application's folder.
inline constexpr std::string_view kAirDescriptor = "META-INF/AIR/application.xml";

// ---- texts that only the makers write ----
//
// An empty constant is one nobody has confirmed yet; its rule stays in the table and does nothing.
namespace names {

inline constexpr std::string_view kExifToolAuthor = "Phil Harvey";
// Two authors who sign as one company: the beginning of their names, and their names in full.
inline constexpr std::string_view kTwoAuthorsStart{};
inline constexpr std::string_view kTwoAuthorsFull{};
inline constexpr std::string_view kAuthorAfterRitlabs{};
inline constexpr std::string_view kXYplorerMakerSite = "www.xyplorer.com";
inline constexpr std::string_view kWargamingSiteName = "Wargaming.net";
inline constexpr std::string_view kSurnameAuthorSurname{};
inline constexpr std::string_view kSurnameAuthorFullName{};
inline constexpr std::string_view kFirstUmlautAuthor{};
inline constexpr std::string_view kFirstUmlautAuthorPlain{};
inline constexpr std::string_view kSecondUmlautAuthor{};
inline constexpr std::string_view kSecondUmlautAuthorPlain{};
inline constexpr std::string_view kSteamcoreSiteName{};
// A maker that signs with its site's name; the company is that name followed by kConsultingSuffix.
inline constexpr std::string_view kConsultingMakerSiteName{};
inline constexpr std::string_view kConsultingSuffix = " software engineering & consulting GmbH";
inline constexpr std::string_view kAuthorAfterBuhl{};
inline constexpr std::string_view kBrowserProjectSiteStart{};
inline constexpr std::string_view kBrowserProjectSite{};
// Volume2: its author's given name is spelt in more than one way.
inline constexpr std::string_view kVolumeToolAuthorGivenStart = "Alexand";
inline constexpr std::string_view kVolumeToolAuthorSurname = "Irza";
inline constexpr std::string_view kVolumeToolAuthor = "Alexandr Irza";
inline constexpr std::string_view kHeidiSqlAuthor = "Ansgar Becker";
inline constexpr std::string_view kSysprogsSiteName{};
inline constexpr std::string_view kTitledAuthor{};
inline constexpr std::string_view kTortoiseGitSite = "tortoisegit.org";
inline constexpr std::string_view kTortoiseSvnSite = "tortoisesvn.net";
inline constexpr std::string_view kAuthorAfterQualcomm{};
inline constexpr std::string_view kPseudonymAfterYandex{};
inline constexpr std::string_view kGnuCompanyWithSite{};
inline constexpr std::string_view kGnuSiteName{};
inline constexpr std::string_view kWinDirStatAuthorSurname = "seifert";
inline constexpr std::string_view kPseudonymAfterSophos{};
inline constexpr std::string_view kAmazonSiteName = "Amazon.com";
inline constexpr std::string_view kFileHippoSiteName = "FileHippo.com";
inline constexpr std::string_view kFileHippoUpdateChecker = "FileHippo.com Update Checker";
inline constexpr std::string_view kQihooFirstSite{};
inline constexpr std::string_view kQihooSecondSite{};
// An author who signs with the name of a site in brackets after the personal name.
inline constexpr std::string_view kSiteAuthorGivenName{};
inline constexpr std::string_view kSiteAuthorSurname{};
inline constexpr std::string_view kSiteAuthorCredit{};
inline constexpr std::string_view kKMPlayerMakerSite{};
inline constexpr std::string_view kUtilityMakerSiteName{};
inline constexpr std::string_view kAutoHotkeyMaintainer{};
inline constexpr std::string_view kPhotoFiltreAuthor = "Antonio Da Cruz";
inline constexpr std::string_view kPuttyAuthor = "Simon Tatham";
inline constexpr std::string_view kAuthorAfterJv16{};
inline constexpr std::string_view kGraphStudioNextAuthor{};
inline constexpr std::string_view kFoobarAuthorSurname = "Pawlowski";
inline constexpr std::string_view kFoobarAuthor = "Peter Pawlowski";
inline constexpr std::string_view kEraserAuthorWithStop = "Sami Tolvanen.";
inline constexpr std::string_view kFiddlerAuthorAndOwner = "Eric Lawrence, Telerik";
inline constexpr std::string_view kVirtualDubAuthor = "Avery Lee";
inline constexpr std::string_view kAuthorAfterBitsum{};
inline constexpr std::string_view kPsPadAuthor = "Jan Fiala";
inline constexpr std::string_view kUnlockerAuthor = "Cedrick Collomb";
inline constexpr std::string_view kMozillaSiteName = "mozilla.org";
inline constexpr std::string_view kGlarysoftSiteName{};
inline constexpr std::string_view kMpcHcAddress{};
inline constexpr std::string_view kWinMergeAuthorAndCompany{};
inline constexpr std::string_view kWinMergeSite{};
inline constexpr std::string_view kSandboxieAuthorPseudonym = "tzuk";
inline constexpr std::string_view kIzArcAuthor = "Ivan Zahariev";
inline constexpr std::string_view kBlueGriffonSiteName{};
inline constexpr std::string_view kRainmeterAuthorPseudonym{};
// An author whose name and pseudonym arrive in lower case; the company is the name capitalised.
inline constexpr std::string_view kLowerCaseAuthor{};
inline constexpr std::string_view kLowerCaseAuthorPseudonym{};
inline constexpr std::string_view kCapitalisedAuthor{};
inline constexpr std::string_view kFfmpegAuthor = "Fabrice Bellard";
inline constexpr std::string_view kAuthorAkaPseudonym{};
inline constexpr std::string_view kDontSleepWithPublisher = "Don't Sleep SoftwareOK.com";
// The freeware publisher's web address that some product names end with, after a space.
inline constexpr std::string_view kFreewarePublisherSite{};

}  // namespace names

}  // namespace blanq::rules
