/*
 * Checks how raw company and product texts become settled names, from single table rows up to the
 * functions that run whole tables. The row tests apply rules one by one to a hand-made context and
 * compare positions, because a later row works on what an earlier one left. The company tests pass
 * paths of files that are not there, so the answer rests on the text, the path and the base name.
 * The product tests write small executables with chosen version strings, add neighbouring files or
 * uninstall entries where a rule asks for them, and only then read the name back.
 */
#include "update/U_VigilFct_Tables.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "sys/U_Registry.h"
#include "update/IdentityFixtures.h"
#include "update/U_VigilFct_Identity.h"

namespace blanq {
namespace {

using test::FixtureFile;
using test::TempDir;
using test::WriteExecutable;

// Ends in a backslash so that a key's name can be appended directly; without it the two would run
// together into one other key name.
constexpr char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Puts both values under one key, since the name and the version describe the same program. The
// entry goes into the registry object passed in, so a test can change later answers by calling
// this between two lookups.
void AddUninstallEntry(MemoryRegistry& registry, const std::string& key, const std::string& displayName,
                       const std::string& displayVersion) {
    const std::string path = std::string(kUninstall) + key;
    registry.SetValue(RegistryRoot::LocalMachine, path, "DisplayName", RegistryValue::String(displayName));
    registry.SetValue(RegistryRoot::LocalMachine, path, "DisplayVersion", RegistryValue::String(displayVersion));
}

// Googletest builds a new fixture for each test, so uninstall entries added in one test are gone
// in the next.
class TablesTest : public ::testing::Test {
protected:
    // Has to stay above home_, whose initialiser asks it for a path: members are built in the
    // order of their declaration and destroyed in reverse.
    TempDir dir_;
    test::IsolatedHome home_{dir_.file("home")};
    // Starts without entries. The lookups take the registry as an argument, so the programs
    // installed on the test machine play no part.
    MemoryRegistry registry_;

    // A file that does not exist: its product name is its base name, which the company rules test as P.
    std::string Absent(const std::string& relative) const { return dir_.file("absent/" + relative); }
};

TEST(RuleTables, HoldEveryRuleInTheirOrder) {
    // The counts are exact, so a row lost or added by mistake shows up here even if no case below
    // touches it. A deliberate change to a table has to change its number as well.
    EXPECT_EQ(rules::CompanyRules().size(), 382u);
    EXPECT_EQ(rules::ProductRulesA().size(), 124u);
    EXPECT_EQ(rules::ProductRulesB().size(), 28u);
    EXPECT_EQ(rules::ProductRulesC().size(), 1u);
    EXPECT_EQ(rules::ProductRulesD().size(), 4u);

    // Where two rows both act on a name, their order decides it: each pair's first row must come first.
    struct Pair {
        const char* name;
        std::string earlierFrom, earlierTo;  // the row that must come first turns this into that
        std::string laterFrom, laterTo;      // and the row that must come after it this into that
    };
    // In the first pair "Dell" becomes "Dell Inc." and then "Dell" again; with the rows swapped it
    // would end as "Dell Inc.". In the last pair the first row makes "Foxit Software Inc."; were
    // the other row first, "Foxit Software" would become "Foxit Corporation" instead.
    const Pair pairs[] = {
        {"Dell is lengthened, and then the longer name shortened", "Dell", "Dell Inc.", "Dell Inc.", "Dell"},
        {"the stray quote of one row is replaced by a later row", "Tracker Software Products (Canada) Ltd.",
         "Tracker Software Products Ltd.\"", "Tracker Software Products Ltd.\"", "Tracker Software Products Ltd."},
        {"Foxit's earlier name wins over the later one", "Foxit Software", "Foxit Software Inc.", "Foxit Software",
         "Foxit Corporation"},
    };
    // One context serves all the lookups, because the pairs differ in the company text and not in
    // the product.
    rules::RuleContext context;
    context.product = "tool";
    // Both positions of a pair come from this one table, which is what makes them comparable.
    const auto& table = rules::CompanyRules();
    // The position of the first row that turns from into to, or the table's size when none does.
    const auto firstTurning = [&](const std::string& from, const std::string& to) {
        // Each row gets the untouched starting text, not the result of the row before. That finds
        // the row that makes the change by itself, where a chained run would show only the end
        // result.
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i].Apply(context, from) == to) return i;
        // The size is one past the last valid index, so it cannot be mistaken for a real position.
        return table.size();
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.name);
        const std::size_t earlier = firstTurning(pair.earlierFrom, pair.earlierTo);
        const std::size_t later = firstTurning(pair.laterFrom, pair.laterTo);
        // Both rows must exist before their order means anything. If the later row were missing,
        // its position would be the table's size, say 10 against 382, and the order check below
        // would pass for a pair that is no longer there.
        ASSERT_LT(earlier, table.size());
        ASSERT_LT(later, table.size());
        // Strictly less: a single row that made both changes would give equal positions and fail.
        EXPECT_LT(earlier, later);
    }
}

// A rule whose maker's text nobody has confirmed keeps its place and changes nothing, empty or not.
TEST(RuleTables, RulesWithATextLeftOpenDoNothing) {
    rules::RuleContext context;
    context.product = "AutoHotkey";
    std::size_t open = 0;
    // Pointers let one loop walk both tables without copying them; the braces need both addresses
    // to be of the same type.
    for (const auto* table : {&rules::CompanyRules(), &rules::ProductRulesA()}) {
        for (const rules::Rule& rule : *table) {
            // Rules with a settled text are skipped, as they are meant to change names and would
            // fail the checks below.
            if (!rule.IsOpen()) continue;
            ++open;
            // The empty company is tried separately because some rules fill in a maker just when
            // there is none, as the "Inside.exe" case below shows.
            EXPECT_EQ(rule.Apply(context, ""), "");
            EXPECT_EQ(rule.Apply(context, "Some Maker"), "Some Maker");
        }
    }
    // Without this count the test would pass with nothing checked if no rule reported itself open.
    // It also fails once the last open text is filled in, and the test then has no subject left.
    EXPECT_GT(open, 0u);
}

// Runs the complete path of NormaliseCompanyName, so an expected name is what remains after the
// opening steps, the whole table and the closing steps, not the output of one row.
TEST_F(TablesTest, CompanyRulesInOrder) {
    struct Case {
        const char* name;
        // The company text as it would come from a file, before any clean-up.
        std::string text;
        std::string file;  // its base name is the product the rules see
        // The complete expected text, compared byte for byte; an empty one means that the input
        // must not count as a company.
        std::string company;
    };
    // Breaks off in the middle of the licence's name, right after the second "by". The length
    // check below keeps an edit from quietly turning it into another input.
    const std::string kCreativeCommons =
        "Creative Commons License \"by-nc-sa 3.0\", this program is freeware under Creative Commons License \"by";
    ASSERT_EQ(kCreativeCommons.size(), 100u);
    const std::vector<Case> cases = {
        {"key itself", "The UPX Team, and helpers", "upx.exe", "The UPX Team"},
        {"contains, fixed text", "Thuring IT-Consulting GmbH", "tool.exe", "Thuring IT-Consulting"},
        {"Dell Inc. is shortened later", "Dell Inc.", "tool.exe", "Dell"},
        {"Dell alone is lengthened, then shortened", "Dell", "tool.exe", "Dell"},
        {"Dell in capitals", "DELL", "tool.exe", "Dell"},
        {"product test when the company is empty", "", "Inside.exe", "Playdead"},
        {"product test leaves a company", "Somebody", "Inside.exe", "Somebody"},
        {"author of a tool", "", "exiftool.exe", std::string(rules::names::kExifToolAuthor)},
        {"the stray quote is replaced by a later row", "Tracker Software Products (Canada) Ltd.", "tool.exe",
         "Tracker Software Products Ltd."},
        {"registered sign at the end", "Acme®", "tool.exe", "Acme"},
        {"maker with a suffix", "Yubico AB", "tool.exe", "Yubico"},
        {"Micro-Star", "Micro-Star International Co., Ltd.", "tool.exe", "MSI"},
        {"site-form name", "Wargaming Group Limited", "tool.exe", "Wargaming.net"},
        {"address in angle brackets", "GnuWin32 <http://gnuwin32.sourceforge.net>", "tool.exe", "GnuWin32"},
        {"a licence as company", kCreativeCommons, "tool.exe", ""},
        {"copyright sign with the maker in the path", "CopyRight©", "IOBIT/tool.exe", "IOBit"},
        {"copyright sign alone", "CopyRight©", "tool.exe", "CopyRight©"},
        {"adware cleaner without a company", "", "adwcleaner.exe", "Malwarebytes"},
        {"adware cleaner built with AutoIt", "AutoIt Team", "adwcleaner.exe", "Malwarebytes"},
        {"adware cleaner of another maker", "Other Maker", "adwcleaner.exe", "Other Maker"},
        {"capitals of G Data", "G DATA Software AG", "tool.exe", "G Data Software AG"},
        {"ICQ without the comma", "Mirabilis ICQ, Inc.", "tool.exe", "Mirabilis ICQ Inc."},
        {"ICQ with a comma first", "ICQ, LLC", "tool.exe", "ICQ Inc."},
        {"wildcard with one character between", "VSO-Software SARL", "tool.exe", "VSO Software"},
        {"wildcard needs that character", "VSOSoftware", "tool.exe", "VSOSoftware"},
        {"Foxit keeps the earlier row's name", "Foxit Software", "tool.exe", "Foxit Software Inc."},
        {"Macromedia", "Macromedia, Inc.", "tool.exe", "Adobe Systems, Inc."},
        {"Sun", "Sun Microsystems, Inc.", "tool.exe", "Oracle"},
        {"Intel with a bracket", "Intel(R) Corporation", "tool.exe", "Intel"},
        {"HP exactly", "HP", "tool.exe", "Hewlett-Packard"},
        {"hp in lower case is no match", "hp", "tool.exe", "hp"},
        {"Microsoft", "MICROSOFT CORP.", "tool.exe", "Microsoft"},
        {"author by base name", "", "unlocker.exe", std::string(rules::names::kUnlockerAuthor)},
        {"codec by file name", "Anyone", "ffdshow.ax", "The FFDShow Team"},
        {"product name of a PDF printer", "", "doPDF.exe", "Softland"},
        {"site-form name of a foundation", "mozilla.org", "tool.exe", "Mozilla Foundation"},
        {"terminal author in a fork", "Simon Tatham", "kitty.exe", "Kitty Team"},
        {"terminal author", "Copyright Simon Tatham", "putty.exe", "Simon Tatham"},
        {"volume tool author spelt otherwise", "Alexander Irza", "tool.exe",
         std::string(rules::names::kVolumeToolAuthor)},
        {"archiver maker", "Nico Mak Computing, Inc.", "tool.exe", "Winzip Computing"},
        {"Olympus", "OLYMPUS IMAGING CORP.", "tool.exe", "Olympus"},
        {"licence at the end of the table", "See GPL license", "tool.exe", ""},
        {"GNU GPL anywhere", "GNU GPL v3", "tool.exe", ""},
        // opening and closing steps
        {"first line only", "Line one\r\nLine two", "tool.exe", "Line one"},
        {"a dash", "-", "tool.exe", ""},
        {"author prefix", "Author: Jane Roe", "tool.exe", "Jane Roe"},
        {"dotted LLC", "Foo L.L.C.", "tool.exe", "FooLLC"},
        {"trailing web address and its comma", "Foo Inc., http://foo.example", "tool.exe", "Foo Inc."},
        {"trailing host and its comma", "Foo Ltd, www.foo.example", "tool.exe", "Foo Ltd"},
        {"a web address alone stays", "http://foo.example", "tool.exe", "http://foo.example"},
        {"an address followed by words stays", "Foo at http://foo.example today", "tool.exe",
         "Foo at http://foo.example today"},
        {"trailing comma", "Foo Inc.,", "tool.exe", "Foo Inc."},
        {"trailing bracket", "Foo (", "tool.exe", "Foo"},
        {"placeholder", "Company", "tool.exe", ""},
        {"placeholder in other case", "NONE", "tool.exe", ""},
        {"unexpanded variable", "$COMPANY", "tool.exe", ""},
    };
    // The cases share the registry and the folder but leave nothing behind in either, so their
    // order does not matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NormaliseCompanyName(c.text, Absent(c.file), registry_), c.company);
    }
}

// The descriptor is a fallback. The same folder is asked twice, once without a company and once
// with one, to show that the file is used in the first case and left aside in the second.
TEST_F(TablesTest, AirDescriptorNamesTheCompanyWhenNothingElseDoes) {
    // The descriptor has to be understood in each listed text encoding, so the same XML is written
    // once per encoding.
    for (const test::TextFileEncoding encoding : test::kTextFileEncodings) {
        SCOPED_TRACE(test::EncodingName(encoding));
        // The encoding's number keeps the folders apart, so one round cannot pick up the
        // descriptor of another. The closing slash lets the file names be appended as they are.
        const std::string folder = dir_.file(std::string("air-") + std::to_string(static_cast<int>(encoding)) + "/");
        test::WriteBytes(folder + "META-INF/AIR/application.xml", {});
        // The path below the folder is fixed, and the maker stands on the second line, after the
        // XML declaration, so the reader has to get past the first line break in each encoding.
        test::WriteFile(folder + "META-INF/AIR/application.xml",
                        test::EncodedText("<?xml version=\"1.0\"?>\r\n<copyright>Air Maker</copyright>\r\n", encoding));
        // Game.exe itself is not created; its path only tells where to look for the descriptor.
        EXPECT_EQ(NormaliseCompanyName("", folder + "Game.exe", registry_), "Air Maker");
        EXPECT_EQ(NormaliseCompanyName("Real Maker", folder + "Game.exe", registry_), "Real Maker");
    }
}

// Needs no fixture, as the function works on the text alone.
TEST(StripLegalPhrases, LeavesTheHolder) {
    struct Case {
        const char* text;
        const char* holder;
    };
    const Case cases[] = {
        {"(c) 2010 Foo", "Foo"},
        {"Copyright© 2012 Foo Ltd. All Rights Reserved.", "Foo Ltd"},
        {"Copyright (C) 2003-2010 Foo Software", "Foo Software"},
        {"Copyright © Foo", "Foo"},
        {"© 2001 Foo", "Foo"},
        {"by Jane Roe", "Jane Roe"},
        {"12/2010 Foo", "Foo"},
        {"2009/2010 Foo", "Foo"},
        {"Foo 2011", "Foo"},
        {"Foo (C)", "Foo"},
        {"Foo 07", "Foo"},
        {"Foo -", "Foo"},
        {"- Foo -", "Foo"},
        {",Foo,", "Foo"},
        {"Foo, All Rights Reserved", "Foo"},
        {"Foo Inc. All Rights Reserved", "Foo Inc"},
        {"Foo Corp.All Rights Reserved", "Foo Cor"},
        {"Foo Ltd 2009.", "Foo Ltd"},
        {"Foo under the GPL", "Foo"},
        {"Foo Freeware licensed under GPL", "Foo"},
        {"Foo Inc. All rights reserved.", "Foo Inc"},
        {"Foo.All rights reserved.", "Foo."},
        {"All rights reserved Foo", "Foo"},
        {"Foo 1990", "Foo 1990"},
        {"Foo", "Foo"},
        {"VO 软件", "VO 软件"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The input itself serves as the label, so these cases need no name.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StripLegalPhrases(c.text), c.holder);
    }
}

// ---- product rules, on fixture executables ----

struct ProductRuleCase {
    // Also becomes the name of the case's folder, so it has to be unique and usable as a folder
    // name.
    const char* name;
    // May contain folders, written with "/", because some rules decide by the folder the program
    // lies in.
    std::string file;  // relative to the case's folder
    // Version strings by name. A string that is left out is missing from the file, which is how a
    // case gets a program without a company.
    std::vector<std::pair<std::string, std::string>> strings;
    std::string product;
    std::vector<std::pair<std::string, std::string>> besides = {};  // files beside the executable
    // The numeric version, set apart from the "ProductVersion" string above. The fields are filled
    // by position, so a case that sets it must first give the neighbouring files, if only as empty
    // braces.
    versioninfo::FourPartVersion fileVersion = {1, 0, 0, 0};
    // When false the executable carries no version information, and the name has to come from the
    // file name: "Unlocker1.9.exe" gives "Unlocker".
    bool withVersion = true;
};

TEST_F(TablesTest, ProductRulesInOrder) {
    const std::vector<ProductRuleCase> cases = {
        // block A
        {"key itself", "printer.exe", {{"ProductName", "doPDF 7"}}, "doPDF"},
        {"start-up helper of a PDF printer", "novaPDF 8/Startup.exe", {{"ProductName", "Startup"}}, "novaPDF"},
        {"a new Anti-Exploit release",
         "mbae.exe",
         {{"ProductName", "Malwarebytes Anti-Exploit"}, {"ProductVersion", "1.08.2.1"}},
         "Malwarebytes Anti-Exploit Enterprise"},
        {"an older Anti-Exploit release",
         "mbae.exe",
         {{"ProductName", "Malwarebytes Anti-Exploit"}, {"ProductVersion", "1.08.1.1"}},
         "Malwarebytes Anti-Exploit"},
        {"a reader of the DC years",
         "acrobat.exe",
         {{"ProductName", "Adobe Acrobat"}, {"ProductVersion", "15.7"}},
         "Adobe Acrobat DC"},
        {"an older reader",
         "acrobat.exe",
         {{"ProductName", "Adobe Acrobat"}, {"ProductVersion", "11.0"}},
         "Adobe Acrobat"},
        {"prefix removed", "autoruns.exe", {{"ProductName", "Sysinternals Autoruns"}}, "Autoruns"},
        {"folder decides", "SRWare Iron/chrome.exe", {{"ProductName", "Chromium"}}, "SRWare Iron"},
        {"no folder, no change", "Chromium/chrome.exe", {{"ProductName", "Chromium"}}, "Chromium"},
        {"fixed text kept through the later steps",
         "naps2.exe",
         {{"ProductName", "NAPS2"}},
         "NAPS2 (Not Another PDF Scanner 2)"},
        {"terminal fork", "kitty_portable.exe", {{"ProductName", "PuTTY"}}, "KiTTY"},
        {"single word", "audacity.exe", {{"ProductName", "Audacity®"}}, "Audacity"},
        {"avast joins its words", "avast.exe", {{"ProductName", "avast! Antivirus"}}, "AvastAntivirus"},
        {"suite edition", "photoshop.exe", {{"ProductName", "Adobe Photoshop CS6 Extended"}}, "Adobe Photoshop"},
        {"edition by file name", "treepadbiz.exe", {{"ProductName", "Treepad"}}, "Treepad Business"},
        {"crash reporter", "crashreporter.exe", {{"ProductName", "Firefox"}}, "Firefox Crash Reporter"},
        {"extended support channel",
         "firefox.exe",
         {{"ProductName", "Firefox"}, {"CompanyName", "Mozilla Corporation"}},
         "Firefox (ESR)",
         {{"update-settings.ini", "[Settings]\n; channels\nACCEPTED_MAR_CHANNEL_IDS=firefox-mozilla-esr\n"}}},
        {"channel on the second line counts twice",
         "firefox.exe",
         {{"ProductName", "Firefox"}, {"CompanyName", "Mozilla Corporation"}},
         "Firefox (ESR) (ESR)",
         {{"update-settings.ini", "[Settings]\r\nACCEPTED_MAR_CHANNEL_IDS=firefox-mozilla-esr\r\n"}}},
        {"settings written as UTF-16LE",
         "firefox.exe",
         {{"ProductName", "Firefox"}, {"CompanyName", "Mozilla Corporation"}},
         "Firefox (ESR)",
         {{"update-settings.ini",
           test::EncodedText("[Settings]\r\n; channels\r\nACCEPTED_MAR_CHANNEL_IDS=firefox-mozilla-esr\r\n",
                             test::TextFileEncoding::Utf16LeMarked)}}},
        {"release channel",
         "firefox.exe",
         {{"ProductName", "Firefox"}, {"CompanyName", "Mozilla Corporation"}},
         "Firefox",
         {{"update-settings.ini", "[Settings]\nACCEPTED_MAR_CHANNEL_IDS=firefox-mozilla-release\n"}}},
        {"empty name from the base name", "Unlocker1.9.exe", {}, "Unlocker", {}, {1, 0, 0, 0}, false},
        {"plug-in for Firefox", "NPSWF32.dll", {{"ProductName", "Shockwave Flash"}}, "Adobe Flash Player for Firefox"},
        {"plug-in for Chromium",
         "pepflashplayer.dll",
         {{"ProductName", "Shockwave Flash"}},
         "Adobe Flash Player for Opera/Chromium"},
        {"control for Internet Explorer",
         "Flash32.ocx",
         {{"ProductName", "Shockwave Flash"}},
         "Adobe Flash Player for Internet Explorer"},
        {"numbered control",
         "Flash10.plugin",
         {{"ProductName", "Flash Player 10.1"}},
         "Adobe Flash Player for Internet Explorer"},
        {"numbered player program", "FlashPlayer.exe", {{"ProductName", "Flash Player 10.1"}}, "Flash Player"},
        // block B
        {"ICQ library", "icq.exe", {{"ProductName", "ICQ Library"}}, "ICQ"},
        {"Java launcher", "javaw.exe", {{"ProductName", "java"}}, "Java(TM) Platform SE"},
        {"JavaFX after the Java row",
         "JavaFX Runtime/javafx.exe",
         {{"ProductName", "Java(TM) Platform SE binary"}},
         "JavaFX(TM) Platform SE"},
        {"ACDSee editor", "acdsee.exe", {{"ProductName", "ACDSee Photo Edit"}}, "ACDSee Photo Editor"},
        {"MPC-HC spelt out", "mpc-hc.exe", {{"ProductName", "MPC-HC"}}, "Media Player Classic - Home Cinema"},
        {"portable anti-malware",
         "mbam.exe",
         {{"ProductName", "Malwarebytes Anti-Malware"}},
         "Malwarebytes Anti-Malware Portable"},
        {"edition by folder",
         "FILEminimizer Suite/FILEminimizer.exe",
         {{"ProductName", "FILEminimizer"}},
         "FILEminimizer Suite"},
        {"other folder", "Tools/FILEminimizer.exe", {{"ProductName", "FILEminimizer"}}, "FILEminimizer"},
        // block C
        {"the 2011 line",
         "WinMerge.exe",
         {{"ProductName", "WinMerge"}, {"ProductVersion", "2011.004.0.0"}},
         "WinMerge 2011"},
        {"another line", "WinMerge.exe", {{"ProductName", "WinMerge"}, {"ProductVersion", "2.14.0.0"}}, "WinMerge"},
        // block D
        {"adware cleaner", "adwcleaner_7.exe", {{"ProductName", "adwcleaner"}}, "AdwCleaner"},
        {"adware cleaner built with AutoIt", "adwcleaner_7.exe", {{"ProductName", "Aut2Exe"}}, "AdwCleaner"},
        {"fixed text", "poi.exe", {{"ProductName", "PoiLoader"}}, "POI Loader"},
        {"64-bit plug-in by its file name",
         "NPSWF64_11_2_202_228.dll",
         {{"ProductName", "Shockwave Flash"}},
         "Adobe Flash Player for Firefox (64 bits)",
         {},
         {11, 2, 202, 228}},
        {"file name of another version",
         "NPSWF64_11_2_202_228.dll",
         {{"ProductName", "Shockwave Flash"}},
         "Adobe Flash Player for Firefox",
         {},
         {11, 2, 202, 229}},
    };
    for (const ProductRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own keeps the neighbouring files of one case, such as
        // update-settings.ini, away from the next. Rules may look at the path, so a new case's
        // name should not contain a folder name that a rule asks for.
        const std::string folder = dir_.file(std::string(c.name) + platform::kPathDelimiter);
        // Made anew in each round, so no string or version is carried over from the case before.
        FixtureFile file;
        file.strings = c.strings;
        file.fileVersion = c.fileVersion;
        file.withVersion = c.withVersion;
        std::string relative = c.file;
        // The cases are constant, hence the copy. The rules see the path with the platform's own
        // delimiter, as they would for a real program.
        std::replace(relative.begin(), relative.end(), '/', platform::kPathDelimiter);
        const std::string path = WriteExecutable(folder + relative, file);
        // The cut keeps the delimiter, so a name can follow directly. It is taken from the
        // finished path because the program may lie deeper than the case's folder, as in "SRWare
        // Iron/chrome.exe".
        const std::string beside = path.substr(0, platform::LastPathDelimiter(path) + 1);
        // Has to happen before the lookup, which reads these files.
        for (const auto& [name, content] : c.besides) test::WriteFile(beside + name, content);
        EXPECT_EQ(GetProductName(path, registry_), c.product);
    }
}

// Asks about the same two files before and after programs are entered as installed, so a changed
// answer can only come from the registry.
TEST_F(TablesTest, ProductRulesThatAskTheInstalledList) {
    FixtureFile startup;
    startup.strings = {{"ProductName", "Startup"}};
    // The folder's name matters here: with the product called just "Startup", it is what leads to
    // "novaPDF".
    const std::string helper = WriteExecutable(dir_.file("novaPDF 8/Startup.exe"), startup);
    FixtureFile mbam;
    mbam.strings = {{"ProductName", "Malwarebytes Anti-Malware"}};
    const std::string scanner = WriteExecutable(dir_.file("mbam/mbam.exe"), mbam);

    // Nothing is installed yet, so the folder decides for the helper, and the scanner counts as a
    // portable copy.
    EXPECT_EQ(GetProductName(helper, registry_), "novaPDF");
    EXPECT_EQ(GetProductName(scanner, registry_), "Malwarebytes Anti-Malware Portable");

    AddUninstallEntry(registry_, "doPDF 7 printer_is1", "doPDF 7 printer driver", "7.3");
    // The key is spelt with an apostrophe and the display name without one.
    AddUninstallEntry(registry_, "Malwarebytes' Anti-Malware_is1", "Malwarebytes Anti-Malware version 1.75.0.1300",
                      "1.75.0.1300");
    // The files are unchanged since the first lookups, so this also shows that an answer is not
    // remembered from one call to the next.
    EXPECT_EQ(GetProductName(helper, registry_), "doPDF");
    EXPECT_EQ(GetProductName(scanner, registry_), "Malwarebytes Anti-Malware");

    // With a company the start-up helper is somebody else's.
    startup.strings.emplace_back("CompanyName", "Other Maker");
    // A new folder leaves the first helper as it was. The doPDF entry is still in the registry, so
    // only the company can keep the name from changing.
    const std::string other = WriteExecutable(dir_.file("novaPDF 9/Startup.exe"), startup);
    EXPECT_EQ(GetProductName(other, registry_), "Startup");
}

}  // namespace
}  // namespace blanq
