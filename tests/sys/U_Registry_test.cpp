/*
 * Tests reading of registry data from Wine prefixes, from registry text, from memory and, on
 * Windows, from the system itself. LoadWineRegistryText parses text into a MemoryRegistry, while
 * WinePrefixRegistry takes a prefix folder; both hand out keys through OpenKey, and the values are
 * then read from the key. The expectations are shared across the sources: names match in any case,
 * stored order and spelling are kept, a value of the wrong type reads as none, and a missing key
 * is a null pointer. Damaged text must cost as little as possible, which the tests show with
 * hand-made lines, with every cut of a fixture and with random bytes.
 */
#include "sys/U_Registry.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// BLANQ_FIXTURE_DIR comes from the build. The two prefixes hold the same ffdshow key with
// different numbers, so a test can tell which one answered.
const std::string kPrefix64 = std::string(BLANQ_FIXTURE_DIR) + "/wine/prefix64";
const std::string kPrefix32 = std::string(BLANQ_FIXTURE_DIR) + "/wine/prefix32";
// Ends with a backslash so that a key name can be appended directly. It is also opened as it
// stands, which relies on a trailing backslash being passed over.
constexpr char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Text that doesn't begin with this line is refused as a whole, so the tests of damage put it in
// front of their own lines.
constexpr char kHeader[] = "WINE REGISTRY Version 2\n";

using Strings = std::vector<std::string>;

TEST(WinePrefixRegistry, ReadsKeysInStoredOrderWhateverTheCase) {
    const WinePrefixRegistry registry(kPrefix64);
    const auto uninstall = registry.OpenKey(RegistryRoot::LocalMachine, kUninstall);
    ASSERT_NE(uninstall, nullptr);
    // Lists direct children with the spelling of the file. The order is not alphabetical, so a
    // reader that sorted its keys would fail here.
    EXPECT_EQ(uninstall->SubkeyNames(), (Strings{"Paint Studio", "VO Zoreroriz Blanq_is1",
                                                 "{6F1E2D3C-0000-4A5B-8C9D-0123456789AB}", "Café Tool"}));
    EXPECT_NE(registry.OpenKey(RegistryRoot::LocalMachine,
                               "software\\MICROSOFT\\windows\\currentversion\\uninstall\\"
                               "vo zoreroriz blanq_IS1"),
              nullptr);
    // Leading, doubled and trailing backslashes make no empty path parts: this opens
    // Software\Microsoft.
    EXPECT_NE(registry.OpenKey(RegistryRoot::LocalMachine, "\\Software\\\\Microsoft\\"), nullptr);
    EXPECT_EQ(registry.OpenKey(RegistryRoot::LocalMachine, "Software\\Missing"), nullptr);
    // Each file is its own root.
    EXPECT_EQ(registry.OpenKey(RegistryRoot::CurrentUser, "Software\\GNU\\ffdshow"), nullptr);
    const auto user = registry.OpenKey(RegistryRoot::CurrentUser, kUninstall);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->SubkeyNames(), Strings{"Notes Portable"});
}

TEST(WinePrefixRegistry, ReadsEveryKindOfValue) {
    const WinePrefixRegistry registry(kPrefix64);
    // The file spells this name with a small é, so finding it needs case folding beyond ASCII.
    const auto key = registry.OpenKey(RegistryRoot::LocalMachine, std::string(kUninstall) + "CAFÉ TOOL");
    ASSERT_NE(key, nullptr);
    // The empty name is the key's default value, listed like any other and read below with
    // ReadString("").
    EXPECT_EQ(key->ValueNames(), (Strings{"", "Blob", "Comments", "DisplayName", "Languages", "Size64"}));

    EXPECT_EQ(key->GetValueType("displayname"), REG_SZ);
    EXPECT_EQ(key->ReadString("DisplayName"), "Café Tool \"Pro\" 1.0");
    EXPECT_EQ(key->ReadString(""), "default text");
    EXPECT_EQ(key->GetValueType("Comments"), REG_EXPAND_SZ);
    // Percent signs come back as stored; reading an expandable text does not expand it.
    EXPECT_EQ(key->ReadString("Comments"), "%A%");
    EXPECT_EQ(key->GetValueType("Blob"), REG_BINARY);
    EXPECT_EQ(key->GetValue("Blob")->data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    // A mismatch between the stored type and the type asked for gives none, not a converted value.
    // The same holds below for the 64-bit number, which ReadInteger does not cut down to 32 bits.
    EXPECT_EQ(key->ReadString("Blob"), std::nullopt);
    EXPECT_EQ(key->GetValueType("Languages"), REG_MULTI_SZ);
    // The size is in bytes of raw data: 14 bytes are 7 UTF-16 units.
    EXPECT_EQ(key->GetValue("Languages")->data.size(), 14u);
    EXPECT_EQ(key->GetValueType("Size64"), REG_QWORD);
    EXPECT_EQ(key->ReadInteger("Size64"), std::nullopt);
    EXPECT_FALSE(key->ValueExists("Missing"));
    EXPECT_EQ(key->GetValueType("Missing"), std::nullopt);

    const auto studio = registry.OpenKey(RegistryRoot::LocalMachine, std::string(kUninstall) + "Paint Studio");
    ASSERT_NE(studio, nullptr);
    // The fixture's number is 0x15e0, which is 5600.
    EXPECT_EQ(studio->ReadInteger("EstimatedSize"), 0x15e0u);
    EXPECT_EQ(studio->ReadInteger("DisplayName"), std::nullopt);
    EXPECT_EQ(studio->ReadString("DisplayIcon"), "C:\\Program Files\\Paint Studio\\studio.exe,0");

    const auto expandable = registry.OpenKey(RegistryRoot::LocalMachine,
                                             std::string(kUninstall) + "{6F1E2D3C-0000-4A5B-8C9D-0123456789AB}");
    ASSERT_NE(expandable, nullptr);
    EXPECT_EQ(expandable->GetValueType("DisplayName"), REG_EXPAND_SZ);
    EXPECT_EQ(expandable->ReadString("DisplayName"), "%ProgramFiles%\\Tool Suite");
}

// The revision number tells which key was really opened. In the 64-bit prefix 0xd4a belongs to the
// plain key and 0xea1 to the one below Wow6432Node; 0xa00 belongs to the 32-bit prefix.
TEST(WinePrefixRegistry, TheViewsOfA64BitPrefix) {
    struct Case {
        const char* name;
        std::string prefix;
        RegistryView view;
        std::string path;
        // None means that the key itself must be missing, not just its value.
        std::optional<std::uint32_t> revision;
    };
    // The 32-bit view of a 64-bit prefix leads Software\GNU to the key below Wow6432Node. A path
    // that already names that node must not be led there a second time, hence the same 0xea1. A
    // 32-bit prefix has a single set of keys, so both views give 0xa00.
    const Case cases[] = {
        {"64-bit prefix, keys as stored", kPrefix64, RegistryView::Default, "Software\\GNU\\ffdshow", 0xd4a},
        {"64-bit prefix, 64-bit view", kPrefix64, RegistryView::Registry64, "Software\\GNU\\ffdshow", 0xd4a},
        {"64-bit prefix, 32-bit view", kPrefix64, RegistryView::Registry32, "Software\\GNU\\ffdshow", 0xea1},
        {"64-bit prefix, Wow6432Node named", kPrefix64, RegistryView::Registry64, "SOFTWARE\\Wow6432Node\\GNU\\ffdshow",
         0xea1},
        {"64-bit prefix, Wow6432Node named in the 32-bit view", kPrefix64, RegistryView::Registry32,
         "SOFTWARE\\WOW6432NODE\\GNU\\ffdshow", 0xea1},
        {"32-bit prefix, 32-bit view", kPrefix32, RegistryView::Registry32, "Software\\GNU\\ffdshow", 0xa00},
        {"32-bit prefix, 64-bit view", kPrefix32, RegistryView::Registry64, "Software\\GNU\\ffdshow", 0xa00},
        {"32-bit prefix has no Wow6432Node", kPrefix32, RegistryView::Default, "Software\\Wow6432Node\\GNU\\ffdshow",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WinePrefixRegistry registry(c.prefix);
        const auto key = registry.OpenKey(RegistryRoot::LocalMachine, c.path, c.view);
        if (!c.revision) {
            EXPECT_EQ(key, nullptr);
            // Leaves before the checks below, which would use the null key.
            continue;
        }
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->ReadInteger("revision"), c.revision);
    }
}

TEST(WinePrefixRegistry, NoPrefixOrNoFilesGivesAnEmptyRegistry) {
    TempDir dir;
    // Three kinds of nothing: no prefix named, a folder without registry files, and a folder that
    // does not exist.
    for (const std::string& prefix : {std::string(), dir.path(), dir.file("missing")}) {
        SCOPED_TRACE(prefix);
        const WinePrefixRegistry registry(prefix);
        EXPECT_FALSE(registry.KeyExists(RegistryRoot::LocalMachine, "Software"));
        EXPECT_FALSE(registry.KeyExists(RegistryRoot::CurrentUser, "Software"));
        // Also covers the missing folder, which would appear in this listing if the reader had
        // created it.
        EXPECT_TRUE(test::ListNames(dir.path()).empty());
    }
}

TEST(WinePrefixRegistry, TheDefaultPrefixComesFromTheEnvironment) {
    TempDir home;
    test::IsolatedHome isolated(home.path());
    EXPECT_EQ(DefaultWinePrefix(), platform::JoinPath(home.path(), ".wine"));
    // HOME is still set here, so this shows that WINEPREFIX goes before it.
    isolated.Set("WINEPREFIX", kPrefix64);
    EXPECT_EQ(DefaultWinePrefix(), kPrefix64);
#ifndef _WIN32
    // On Windows the programs' registry is the system's own.
    EXPECT_TRUE(OpenProgramsRegistry()->KeyExists(RegistryRoot::LocalMachine, kUninstall));
#endif
    // An empty variable counts as unset: the prefix is .wine under the home folder again, not an
    // empty path.
    isolated.Set("WINEPREFIX", "");
    EXPECT_EQ(DefaultWinePrefix(), platform::JoinPath(home.path(), ".wine"));
    isolated.Set("HOME", std::nullopt);
    EXPECT_EQ(DefaultWinePrefix(), "");
#ifndef _WIN32
    // With no prefix to be found the call still returns a registry object, one without keys, so
    // callers can ask it without a null check.
    EXPECT_FALSE(OpenProgramsRegistry()->KeyExists(RegistryRoot::LocalMachine, "Software"));
#endif
}

TEST(WinePrefixRegistry, ReadsTheFilesAnewForEachRegistryObject) {
    TempDir prefix;
    // Four backslashes in the source are two in the file, and those two stand for one path
    // separator.
    WriteFile(prefix.file("system.reg"), std::string(kHeader) + "[Software\\\\A]\n\"v\"=\"1\"\n");
    const WinePrefixRegistry first(prefix.path());
    EXPECT_EQ(first.OpenKey(RegistryRoot::LocalMachine, "Software\\A")->ReadString("v"), "1");
    // Replaces the file while the first object is still alive, so a cache shared between objects
    // would make the second read give 1 again.
    WriteFile(prefix.file("system.reg"), std::string(kHeader) + "[Software\\\\A]\n\"v\"=\"2\"\n");
    const WinePrefixRegistry second(prefix.path());
    EXPECT_EQ(second.OpenKey(RegistryRoot::LocalMachine, "Software\\A")->ReadString("v"), "2");
}

// Each text holds one good value before and one after the damage; what the damage spares must still be read.
TEST(WineRegistryText, DamagedLinesArePassedOverAndTheRestIsKept) {
    struct Case {
        const char* name;
        std::string damage;
    };
    // The control bytes case gives its length, 13, because its name holds a NUL that would
    // otherwise end the text early.
    const Case cases[] = {
        {"unterminated name", "\"broken=\"1\""},
        {"no equals sign", "\"broken\" \"1\""},
        {"empty data", "\"broken\"="},
        {"unterminated text", "\"broken\"=\"1"},
        {"escape at the end of the line", "\"broken\"=\"1\\"},
        {"bad dword", "\"broken\"=dword:zz"},
        {"dword too long", "\"broken\"=dword:123456789"},
        {"bad hex byte", "\"broken\"=hex:0g,01"},
        {"hex byte too long", "\"broken\"=hex:123"},
        {"missing comma", "\"broken\"=hex:01 02"},
        {"bad hex type", "\"broken\"=hex(zz):01"},
        {"str without colon", "\"broken\"=str(2)\"a\""},
        {"unknown data", "\"broken\"=qword:1"},
        {"lone backslash", "\\"},
        {"lone quote", "\""},
        {"lone at", "@"},
        {"control bytes", std::string("\"bro\0ken\"=\x01\x02\xff", 13)},
        {"invalid UTF-8 in a name", "\"\xff\xfe\"=\"1\""},
        {"directive", "#link"},
        {"a line of no known form", "garbage line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRegistry registry;
        // The damage stands on its own line between two good values of the same section. If a
        // reader let an open quote or a last backslash run into the next line, the value after it
        // would be lost.
        const std::string text =
            std::string(kHeader) + "[Software\\\\Test]\n\"before\"=\"b\"\n" + c.damage + "\n\"after\"=dword:00000002\n";
        // Success here means that the header was accepted; damaged lines below it do not turn the
        // result into a failure.
        EXPECT_TRUE(LoadWineRegistryText(registry, RegistryRoot::LocalMachine, text));
        const auto key = registry.OpenKey(RegistryRoot::LocalMachine, "Software\\Test");
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->ReadString("before"), "b");
        EXPECT_EQ(key->ReadInteger("after"), 2u);
        // A damaged value is left out entirely instead of being kept in part: the nine digits of
        // dword:123456789, for example, must not be cut to eight and stored.
        EXPECT_FALSE(key->ValueExists("broken"));
    }
}

TEST(WineRegistryText, DamagedSectionsLoseOnlyTheirOwnValues) {
    MemoryRegistry registry;
    // Builds a section path of 10000 levels. It has to be refused, and without leaving its first
    // levels behind, which is why the key k is looked for at the end.
    std::string deep = "[";
    for (int i = 0; i < 10000; ++i) deep += "k\\\\";
    deep += "]";
    const std::string text = std::string(kHeader) + "[Good\\\\One]\n\"a\"=\"1\"\n" + "[Unterminated\\\\Section\n" +
                             "\"lost\"=\"x\"\n" + deep + "\n\"lost\"=\"y\"\n" + "[Good\\\\Two] 123 trailing\n" +
                             "\"b\"=hex:01,\\\n";  // continued data that never continues
    EXPECT_TRUE(LoadWineRegistryText(registry, RegistryRoot::LocalMachine, text));
    EXPECT_EQ(registry.OpenKey(RegistryRoot::LocalMachine, "Good\\One")->ReadString("a"), "1");
    // Good has exactly the two children, so the text after the closing bracket of the second
    // section did not become part of its name.
    EXPECT_EQ(registry.OpenKey(RegistryRoot::LocalMachine, "Good")->SubkeyNames(), (Strings{"One", "Two"}));
    // The text ends after a comma and a continuation mark; the byte read up to there is kept.
    EXPECT_EQ(registry.OpenKey(RegistryRoot::LocalMachine, "Good\\Two")->GetValue("b")->data,
              std::vector<std::uint8_t>{1});
    EXPECT_EQ(registry.OpenKey(RegistryRoot::LocalMachine, "Unterminated"), nullptr);
    EXPECT_EQ(registry.OpenKey(RegistryRoot::LocalMachine, "k"), nullptr);
}

TEST(WineRegistryText, EscapesAndRepeats) {
    MemoryRegistry registry;
    // Read these as file text: each pair of backslashes in the source is one in the file. The
    // second section differs from the first only in case, so both fill the same key.
    const std::string text = std::string(kHeader) +
                             "[Software\\\\Esc\\[1\\]]\n"
                             "\"tab\"=\"a\\tb\"\n"
                             "\"octal\"=\"\\101\\0z\"\n"
                             "\"hex\"=\"\\x4e2d\\x6587\"\n"
                             "\"x without digits\"=\"\\xq\"\n"
                             "\"raw utf-8\"=\"中文\"\n"
                             "\"escaped utf-8\"=\"\\中\"\n"
                             "\"twice\"=\"first\"\n"
                             "[software\\\\esc\\[1\\]]\n"
                             "\"TWICE\"=\"second\"\n";
    EXPECT_TRUE(LoadWineRegistryText(registry, RegistryRoot::CurrentUser, text));
    const auto key = registry.OpenKey(RegistryRoot::CurrentUser, "Software\\Esc[1]");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ReadString("tab"), "a\tb");
    EXPECT_EQ(key->ReadString("octal"), "A");  // the text ends at its first NUL
    // Octal 101 is the letter A, then come the NUL and the z. With the ending zero that makes 4
    // UTF-16 units, or 8 bytes, so the z is stored although ReadString stops before it.
    EXPECT_EQ(key->GetValue("octal")->data.size(), 8u);
    EXPECT_EQ(key->ReadString("hex"), "中文");
    // An \x without hex digits loses its backslash and keeps the x.
    EXPECT_EQ(key->ReadString("x without digits"), "xq");
    EXPECT_EQ(key->ReadString("raw utf-8"), "中文");
    EXPECT_EQ(key->ReadString("escaped utf-8"), "中");
    // Eight lines give seven values, as twice and TWICE are one name.
    EXPECT_EQ(key->ValueNames().size(), 7u);
    EXPECT_EQ(key->ReadString("twice"), "second");
    // The later line replaces the data but neither the spelling nor the place of the first.
    EXPECT_EQ(key->ValueNames().back(), "twice");
    // An empty path opens the root itself, and the two spellings of the section have made one key
    // there.
    EXPECT_EQ(registry.OpenKey(RegistryRoot::CurrentUser, "")->SubkeyNames(), Strings{"Software"});
}

TEST(WineRegistryText, OnlyWinesHeaderIsAccepted) {
    const std::string body = "[A]\n\"v\"=\"1\"\n";
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"Wine header", std::string(kHeader) + body, true},
        {"Wine header with CR LF", "WINE REGISTRY Version 2\r\n" + body, true},
        {"older version", "WINE REGISTRY Version 1\n" + body, false},
        {"a regedit export", "REGEDIT4\n" + body, false},
        {"no header", body, false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRegistry registry;
        EXPECT_EQ(LoadWineRegistryText(registry, RegistryRoot::LocalMachine, c.text), c.accepted);
        // Refused text must leave no trace: the section A follows every header in the table, yet
        // it exists only after an accepted one.
        EXPECT_EQ(registry.KeyExists(RegistryRoot::LocalMachine, "A"), c.accepted);
    }
}

// Every cut of a real-looking file, and random damage to it, must read without fault and keep what it can.
TEST(WineRegistryText, TruncatedAndScrambledFilesNeverFail) {
    const std::string original = ReadFile(kPrefix64 + "/system.reg");
    // An empty text would leave the random rounds below dividing by a size of zero.
    ASSERT_FALSE(original.empty());
    // The programs a registry lists, by key name, with their display names ("" for none).
    const auto products = [](const MemoryRegistry& registry) {
        // Opens every listed key again by its full path, so a name that is listed but can't be
        // opened shows up with an empty display name instead of ending the test.
        std::map<std::string, std::string> out;
        if (const auto key = registry.OpenKey(RegistryRoot::LocalMachine, kUninstall)) {
            for (const auto& name : key->SubkeyNames()) {
                const auto product = registry.OpenKey(RegistryRoot::LocalMachine, std::string(kUninstall) + name);
                out[name] = product ? product->ReadString("DisplayName").value_or("") : "";
            }
        }
        return out;
    };
    // The undamaged file gives the list that every cut and every damaged text is compared with.
    MemoryRegistry wholeRegistry;
    LoadWineRegistryText(wholeRegistry, RegistryRoot::LocalMachine, original);
    const auto whole = products(wholeRegistry);
    ASSERT_GE(whole.size(), 2u);
    std::size_t seenBefore = 0;
    // Runs from the empty text to the whole file, one byte more each time. Cuts therefore fall
    // inside the header, inside names and data, and between the bytes of a multi-byte character.
    for (std::size_t length = 0; length <= original.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        MemoryRegistry registry;
        LoadWineRegistryText(registry, RegistryRoot::LocalMachine, std::string_view(original).substr(0, length));
        // A cut file lists some of the programs, more the longer it is, each under its own name or none: a name
        // cut in half is no name.
        const auto seen = products(registry);
        for (const auto& [key, displayName] : seen) {
            ASSERT_TRUE(whole.contains(key)) << key;
            // A program may already be listed while its display name is still cut off. Then the
            // name must read as empty, never as a shortened one.
            EXPECT_TRUE(displayName.empty() || displayName == whole.at(key)) << key << ": " << displayName;
        }
        // Each text is the one before plus a single byte, so a program once listed must not vanish
        // again.
        EXPECT_GE(seen.size(), seenBefore);
        seenBefore = seen.size();
    }
    // The last round loaded the complete file, so its count must be that of the whole list.
    EXPECT_EQ(seenBefore, whole.size());
    // A fixed seed gives the same damage on every run, so the round number in a failure is enough
    // to repeat it.
    std::mt19937 random(20260101);
    constexpr int kDamagedBytes = 8;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string text = original;
        // Eight is the upper limit of changed bytes: two draws may hit the same place, and a drawn
        // byte may equal the one already there.
        for (int k = 0; k < kDamagedBytes; ++k) text[random() % text.size()] = static_cast<char>(random() % 256);
        MemoryRegistry registry;
        LoadWineRegistryText(registry, RegistryRoot::LocalMachine, text);
        // A damaged byte costs at most the program it lies in and, where it joins two sections, the one before.
        std::size_t kept = 0;
        for (const auto& [key, displayName] : products(registry))
            kept += whole.contains(key) && whole.at(key) == displayName ? 1 : 0;
        EXPECT_GE(kept + 2 * kDamagedBytes, whole.size());
    }
}

TEST(MemoryRegistry, KeepsOrderReplacesInPlaceAndFindsAnyCase) {
    MemoryRegistry registry;
    EXPECT_TRUE(registry.SetValue(RegistryRoot::LocalMachine, "Software\\B", "x", RegistryValue::String("1")));
    EXPECT_TRUE(registry.SetValue(RegistryRoot::LocalMachine, "Software\\A", "x", RegistryValue::DWord(7)));
    // The path differs from the first one only in case, so this adds a second value to that key
    // and makes no new key. The next line then finds x under the name X and replaces its data.
    EXPECT_TRUE(registry.SetValue(RegistryRoot::LocalMachine, "SOFTWARE\\b", "Y", RegistryValue::ExpandString("%P%")));
    EXPECT_TRUE(registry.SetValue(RegistryRoot::LocalMachine, "software\\B", "X", RegistryValue::String("2")));
    // The parent C doesn't exist yet and has to be made on the way to D.
    EXPECT_TRUE(registry.CreateKey(RegistryRoot::LocalMachine, "Software\\C\\D"));

    const auto software = registry.OpenKey(RegistryRoot::LocalMachine, "Software");
    ASSERT_NE(software, nullptr);
    // The order is that of creation: B was made before A, and C came in as the parent of D.
    EXPECT_EQ(software->SubkeyNames(), (Strings{"B", "A", "C"}));
    const auto b = registry.OpenKey(RegistryRoot::LocalMachine, "Software\\b");
    // The value written last is still first in the list and keeps its first spelling, x.
    EXPECT_EQ(b->ValueNames(), (Strings{"x", "Y"}));
    EXPECT_EQ(b->ReadString("x"), "2");
    EXPECT_EQ(b->ReadString("y"), "%P%");
    EXPECT_EQ(registry.OpenKey(RegistryRoot::LocalMachine, "Software\\A")->ReadInteger("X"), 7u);
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::CurrentUser, "Software"));

    // A key opened before stays usable when the registry object goes.
    std::unique_ptr<RegistryKey> kept;
    {
        MemoryRegistry scoped;
        scoped.SetValue(RegistryRoot::CurrentUser, "K", "v", RegistryValue::String("kept"));
        // The registry object goes at the end of this block, so the key must own or share its data
        // and not point into the object.
        kept = scoped.OpenKey(RegistryRoot::CurrentUser, "K");
    }
    EXPECT_EQ(kept->ReadString("v"), "kept");
}

TEST(MemoryRegistry, NamesFoldBeyondAsciiAndDepthIsBounded) {
    MemoryRegistry registry;
    registry.SetValue(RegistryRoot::CurrentUser, "Ärger\\Ω", "Größe", RegistryValue::String("1"));
    const auto key = registry.OpenKey(RegistryRoot::CurrentUser, "äRGER\\ω");
    ASSERT_NE(key, nullptr);
    // The ß is the same in both spellings: letters are folded one for one, and it is not widened
    // to SS.
    EXPECT_EQ(key->ReadString("GRÖßE"), "1");
    // One pair of each kind of script the names are written in: an upper-case name finds its lower-case spelling.
    for (const auto& [upper, lower] : std::vector<std::pair<std::string, std::string>>{{"Ā", "ā"},
                                                                                       {"Ĺ", "ĺ"},
                                                                                       {"Ŋ", "ŋ"},
                                                                                       {"Ÿ", "ÿ"},
                                                                                       {"Ά", "ά"},
                                                                                       {"Σ", "ς"},
                                                                                       {"Ώ", "ώ"},
                                                                                       {"Ж", "ж"},
                                                                                       {"Ѐ", "ѐ"},
                                                                                       {"Ѡ", "ѡ"},
                                                                                       {"Ҋ", "ҋ"},
                                                                                       {"Ӂ", "ӂ"},
                                                                                       {"Ӏ", "ӏ"},
                                                                                       {"Ӑ", "ӑ"},
                                                                                       {"Ա", "ա"},
                                                                                       {"Ａ", "ａ"},
                                                                                       {"Ḁ", "ḁ"}}) {
        SCOPED_TRACE(upper);
        // The text stored is the key's own name, so if two pairs were folded onto the same key,
        // the read below would show the wrong name.
        registry.SetValue(RegistryRoot::LocalMachine, "Names\\" + upper, "v", RegistryValue::String(upper));
        const auto found = registry.OpenKey(RegistryRoot::LocalMachine, "NAMES\\" + lower);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->ReadString("V"), upper);
    }
    // Letters without case stay apart.
    EXPECT_EQ(registry.OpenKey(RegistryRoot::LocalMachine, "Names\\ӂ")->ReadString("v"), "Ӂ");
    // U+0138 has no other case, but U+0139 right after it was stored above. A rule that pairs each
    // even code with the next odd one would join the two here and find that key.
    EXPECT_EQ(registry.OpenKey(RegistryRoot::LocalMachine, "Names\\ĸ"), nullptr);

    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "k\\";
    // A path of 600 levels is refused as a whole; the next line makes sure that its first levels
    // were not created before the refusal.
    EXPECT_FALSE(registry.CreateKey(RegistryRoot::CurrentUser, deep));
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::CurrentUser, "k"));
}

TEST(RegistryValue, TextsAndNumbersAsTheRegistryHoldsThem) {
    // Texts are held as UTF-16, low byte first, with the ending zero counted in the data: 2
    // letters and the zero make 6 bytes.
    EXPECT_EQ(RegistryValue::String("Aé").data, (std::vector<std::uint8_t>{'A', 0, 0xe9, 0, 0, 0}));
    EXPECT_EQ(RegistryValue::DWord(0x01020304).data, (std::vector<std::uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(RegistryValue::Raw(REG_SZ, {'a', 0, 'b'}).AsString(), "a");  // an odd last byte is no unit
    // Data without even an ending zero is still a text, an empty one, and not none.
    EXPECT_EQ(RegistryValue::Raw(REG_SZ, {}).AsString(), "");
    // A number needs all four bytes; three are not filled up with a zero.
    EXPECT_EQ(RegistryValue::Raw(REG_DWORD, {1, 0, 0}).AsDWord(), std::nullopt);
    EXPECT_EQ(RegistryValue::Raw(REG_MULTI_SZ, {'a', 0, 0, 0}).AsString(), std::nullopt);
}

#ifdef _WIN32
// Keys this test writes into the system's registry, removed again when it ends.
class ScratchRegistryKey {
public:
    // If the key can't be created, key_ stays null and both setters return false, so a test learns
    // of it from its first ASSERT on a setter.
    ScratchRegistryKey(HKEY root, const wchar_t* path, REGSAM view) : root_(root), path_(path), view_(view) {
        ::RegCreateKeyExW(root_, path_, 0, nullptr, 0, KEY_WRITE | view_, nullptr, &key_, nullptr);
    }
    // Closes the handle first, because Windows keeps a deleted key until its last handle is
    // closed. The delete needs the same view as the creation, or it would look among the other
    // programs' keys.
    ~ScratchRegistryKey() {
        if (key_) ::RegCloseKey(key_);
        ::RegDeleteKeyExW(root_, path_, view_, 0);
    }
    // The size is in bytes and includes the ending zero: 3.2.1 has 5 characters, so 6 units of 2
    // bytes give 12.
    bool SetString(const wchar_t* name, const std::wstring& text) const {
        return key_ && ::RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    bool SetNumber(const wchar_t* name, DWORD number) const {
        return key_ && ::RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                        sizeof number) == ERROR_SUCCESS;
    }

private:
    HKEY root_;
    // The pointer is kept, not the text, and the destructor still uses it, so the path must
    // outlive the object; the tests pass literals.
    const wchar_t* path_;
    REGSAM view_;
    HKEY key_ = nullptr;
};

TEST(SystemRegistry, TheProgramsRegistryIsTheSystemsOwn) {
    // Must stay alive until the last read, as its destructor deletes the key.
    const ScratchRegistryKey entry(HKEY_CURRENT_USER, L"Software\\Blanq Tests\\Entry", KEY_WOW64_64KEY);
    ASSERT_TRUE(entry.SetString(L"DisplayName", L"Blanq 测试"));
    ASSERT_TRUE(entry.SetNumber(L"EstimatedSize", 42));
    const auto registry = OpenProgramsRegistry();
    // Names in any case, and the doubled or trailing backslashes passed over.
    const auto key = registry->OpenKey(RegistryRoot::CurrentUser, "SOFTWARE\\\\blanq tests\\Entry\\");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ReadString("displayname"), std::optional<std::string>("Blanq 测试"));
    EXPECT_EQ(key->ReadInteger("EstimatedSize"), std::optional<std::uint32_t>(42));
    EXPECT_EQ(key->ReadString("EstimatedSize"), std::nullopt);  // a number is no text
    // Exact spelling is expected here although the values were read above in other cases: a lookup
    // ignores case, a listing gives the stored names.
    EXPECT_EQ(key->ValueNames(), (Strings{"DisplayName", "EstimatedSize"}));
    EXPECT_EQ(registry->OpenKey(RegistryRoot::CurrentUser, "Software\\Blanq Tests")->SubkeyNames(), Strings{"Entry"});
    EXPECT_EQ(registry->OpenKey(RegistryRoot::CurrentUser, "Software\\Blanq Tests\\Missing"), nullptr);
    EXPECT_TRUE(registry->KeyExists(RegistryRoot::LocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion"));
}

TEST(SystemRegistry, TheThirtyTwoBitViewReadsWhatThirtyTwoBitProgramsWrote) {
    // Writing below HKEY_LOCAL_MACHINE normally needs an elevated process. Without those rights no
    // key is created, and the ASSERT on the next line ends the test.
    const ScratchRegistryKey entry(HKEY_LOCAL_MACHINE, L"Software\\Blanq Tests 32", KEY_WOW64_32KEY);
    ASSERT_TRUE(entry.SetString(L"DisplayVersion", L"3.2.1"));
    const SystemRegistry registry;
    const auto seen32 =
        registry.OpenKey(RegistryRoot::LocalMachine, "Software\\Blanq Tests 32", RegistryView::Registry32);
    ASSERT_NE(seen32, nullptr);
    EXPECT_EQ(seen32->ReadString("DisplayVersion"), std::optional<std::string>("3.2.1"));
    // As stored, the 32-bit programs' keys are below Wow6432Node.
    EXPECT_EQ(registry.OpenKey(RegistryRoot::LocalMachine, "Software\\Blanq Tests 32"), nullptr);
    // Finds through the plain view the key that was written through the 32-bit one, which shows
    // that both lead to the same stored key.
    EXPECT_NE(registry.OpenKey(RegistryRoot::LocalMachine, "Software\\Wow6432Node\\Blanq Tests 32"), nullptr);
}
#endif

}  // namespace
}  // namespace blanq
