/*
 * Checks what the program reports about its surroundings: the system's version text, facts about
 * the process, and the products listed as installed. The version tests pass query results in as
 * arguments, so the Windows and Linux tables are checked on either platform, with an empty
 * optional for a failed query or an absent file. The product tests fill a MemoryRegistry and hand
 * it over; the last ones leave that argument out and read the system's registry on Windows or the
 * user's Wine prefix elsewhere. ListInstalledProducts gives headings and entries in one flat list,
 * and the prefix search covers both.
 */
#include "sys/U_DovrelUtils.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/utsname.h>
#include <unistd.h>
#endif

#include <algorithm>

#include <optional>
#include <string>
#include <vector>

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "sys/U_Registry.h"

namespace blanq {
namespace {

using test::TempDir;
using Strings = std::vector<std::string>;

// Ends with a backslash because entry names are appended to it directly.
constexpr char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char kUninstall32[] = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// These are the heading lines of the product list: the root's name, then the key's path with its
// trailing backslash.
const std::string kCurrentUserEntry = std::string("HKEY_CURRENT_USER\\") + kUninstall;
const std::string kMachineEntry = std::string("HKEY_LOCAL_MACHINE\\") + kUninstall;
const std::string kMachineEntry32 = std::string("HKEY_LOCAL_MACHINE\\") + kUninstall32;

TEST(WindowsVersionText, EveryRowOfTheTables) {
    // Builds a record of the older platform; most rows need no service pack text.
    const auto nine = [](std::uint32_t major, std::uint32_t minor, std::string servicePack = {}) {
        return std::optional<WindowsVersionRecord>(
            WindowsVersionRecord{VER_PLATFORM_WIN32_WINDOWS, major, minor, std::move(servicePack)});
    };
    // One record serves all the NT rows, so a text such as "5.0 (Windows 2000)" can only come from
    // the workstation pair.
    const auto nt = std::optional<WindowsVersionRecord>(WindowsVersionRecord{VER_PLATFORM_WIN32_NT, 6, 2, ""});
    const auto station = [](std::uint32_t major, std::uint32_t minor) {
        return std::optional<WorkstationVersion>(WorkstationVersion{major, minor});
    };
    struct Case {
        const char* name;
        std::optional<WindowsVersionRecord> version;
        std::optional<WorkstationVersion> workstation;
        const char* text;
    };
    // Numbers are printed without padding, so minor 10 gives "4.10" and minor 3 gives "4.3". The
    // second edition is told by an "A" in second place: " A" counts, while "A" and " B" do not. An
    // unlisted pair gets "(Unknown)" on the older platform but no suffix on NT, and any other
    // platform gives just "Unknown".
    const Case cases[] = {
        {"version query failed", std::nullopt, station(10, 0), "Unknown"},
        {"95", nine(4, 0), std::nullopt, "4.0 (95)"},
        {"98", nine(4, 10), std::nullopt, "4.10 (98)"},
        {"98 with another service text", nine(4, 10, " B"), std::nullopt, "4.10 (98)"},
        {"98 with A in first place", nine(4, 10, "A"), std::nullopt, "4.10 (98)"},
        {"98SE", nine(4, 10, " A"), std::nullopt, "4.10 (98SE)"},
        {"ME", nine(4, 90), std::nullopt, "4.90 (ME)"},
        {"unknown 9x", nine(4, 3), std::nullopt, "4.3 (Unknown)"},
        {"unknown 9x major", nine(5, 0), std::nullopt, "5.0 (Unknown)"},
        {"Win32s", WindowsVersionRecord{VER_PLATFORM_WIN32s, 3, 10, ""}, std::nullopt, "Unknown"},
        {"other platform", WindowsVersionRecord{3, 6, 1, ""}, station(6, 1), "Unknown"},
        {"2000", nt, station(5, 0), "5.0 (Windows 2000)"},
        {"XP", nt, station(5, 1), "5.1 (Windows XP)"},
        {"5.2 has no suffix", nt, station(5, 2), "5.2"},
        {"Vista", nt, station(6, 0), "6.0 (Vista)"},
        {"Seven", nt, station(6, 1), "6.1 (Seven)"},
        {"Windows8", nt, station(6, 2), "6.2 (Windows8)"},
        {"Windows8.1", nt, station(6, 3), "6.3 (Windows8.1)"},
        // The workstation query tells, not the version record, which says 6.2 on later systems.
        {"Windows10", nt, station(10, 0), "10.0 (Windows10)"},
        {"an NT pair not listed", nt, station(6, 4), "6.4"},
        {"failed workstation query", nt, std::nullopt, "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowsVersionTextOf(c.version, c.workstation), c.text);
        // The NT rows are checked twice, since NTVersionTextOf must give the same text from the
        // workstation pair alone. The first row has no record, so that is tested before its
        // platform is read.
        if (c.version && c.version->platformId == VER_PLATFORM_WIN32_NT) {
            EXPECT_EQ(NTVersionTextOf(c.workstation), c.text);
        }
    }
}

TEST(LinuxVersionText, KernelReleaseAndDistributionName) {
    // NAME is present as well, to show that PRETTY_NAME is the one used. Its own parentheses are
    // kept inside those that the text adds.
    const std::string debian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nID=debian\n";
    struct Case {
        const char* name;
        std::string kernel;
        // No value means that the file is absent, which is not the same as a file without a name:
        // only an absent first file lets the fallback be used in these rows.
        std::optional<std::string> osRelease;
        std::optional<std::string> fallback;
        const char* text;
    };
    // A file that gives no name, or an empty one, yields "Linux" in the parentheses. Inside double
    // quotes a backslash is dropped before a quote, a dollar sign or another backslash, but kept
    // before other letters, so \d stays as it is. An unterminated quote runs to the end of the
    // text.
    const Case cases[] = {
        {"both", "6.1.0-28-amd64", debian, std::nullopt, "6.1.0-28-amd64 (Debian GNU/Linux 12 (bookworm))"},
        {"the fallback file", "6.1.0-28-amd64", std::nullopt, "PRETTY_NAME='Arch Linux'\n",
         "6.1.0-28-amd64 (Arch Linux)"},
        {"the first file wins", "6.1", "PRETTY_NAME=First\n", "PRETTY_NAME=Second\n", "6.1 (First)"},
        {"kernel only", "6.1", std::nullopt, std::nullopt, "6.1"},
        {"distribution only", "", debian, std::nullopt, "Debian GNU/Linux 12 (bookworm)"},
        {"neither", "", std::nullopt, std::nullopt, "Unknown"},
        {"a file without the name", "6.1", "ID=debian\n", std::nullopt, "6.1 (Linux)"},
        {"an empty name", "6.1", "PRETTY_NAME=\"\"\n", std::nullopt, "6.1 (Linux)"},
        {"shell escapes", "6.1", "PRETTY_NAME=\"A \\\"B\\\" \\$C \\\\ \\d\"\n", std::nullopt,
         "6.1 (A \"B\" $C \\ \\d)"},
        {"comments, blanks and CR LF", "6.1", "# PRETTY_NAME=Wrong\r\n\r\n  PRETTY_NAME=\"Right\"  \r\n", std::nullopt,
         "6.1 (Right)"},
        {"the last assignment counts", "6.1", "PRETTY_NAME=One\nPRETTY_NAME=Two\n", std::nullopt, "6.1 (Two)"},
        {"an unterminated quote", "6.1", "PRETTY_NAME=\"Open", std::nullopt, "6.1 (Open)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LinuxVersionTextOf(c.kernel, c.osRelease, c.fallback), c.text);
    }
}

#ifndef _WIN32
TEST(LinuxVersionText, TheRunningSystemNamesItsKernel) {
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    const std::string text = GetWindowsVersionText();
    // Only the beginning is compared, because the distribution's name depends on the machine.
    EXPECT_TRUE(text.starts_with(names.release)) << text;
    // Outside Windows both functions give the same text.
    EXPECT_EQ(GetNTVersionText(), text);
}
#endif

TEST(Flags, YesNoAndTheProcessFacts) {
    EXPECT_EQ(YesNoText(true), "Yes");
    EXPECT_EQ(YesNoText(false), "No");
#ifndef _WIN32
    // Administrator means an effective user id of 0 here, so the expected answer depends on who
    // runs the tests.
    EXPECT_EQ(IsAdministrator(), ::geteuid() == 0);
#endif
    // A 64-bit process proves a 64-bit system and cannot itself run under WOW64. A 32-bit process
    // cannot tell by its own size, so there the two answers only have to agree.
    if constexpr (sizeof(void*) == 8) {
        EXPECT_FALSE(IsWow64());
        EXPECT_TRUE(Is64BitSystem());
    } else {
        EXPECT_EQ(Is64BitSystem(), IsWow64());
    }
}

// An uninstall list with one entry of each kind under each of the three keys.
class InstalledProducts : public ::testing::Test {
protected:
    // The key must end with a backslash, as the name is joined to it directly. Without a display
    // name the entry's key is still created, but gets no value.
    void AddProduct(RegistryRoot root, const std::string& key, const std::string& name,
                    std::optional<RegistryValue> displayName) {
        const std::string path = key + name;
        registry.CreateKey(root, path);
        if (displayName) registry.SetValue(root, path, "DisplayName", *displayName);
    }

    // Each test gets a new fixture object and so begins with an empty registry.
    MemoryRegistry registry;
};

TEST_F(InstalledProducts, ListsTheThreeKeysWithTheirEntriesInOrder) {
    // The names are not added in alphabetical order, and the expected list keeps the order in
    // which they were added.
    AddProduct(RegistryRoot::CurrentUser, kUninstall, "User Tool", RegistryValue::String("User Tool 1.0"));
    AddProduct(RegistryRoot::LocalMachine, kUninstall, "VO Zoreroriz Blanq_is1", std::nullopt);
    AddProduct(RegistryRoot::LocalMachine, kUninstall, "{GUID-1}", RegistryValue::ExpandString("Expanded Name"));
    AddProduct(RegistryRoot::LocalMachine, kUninstall, "Numbered", RegistryValue::DWord(5));
    AddProduct(RegistryRoot::LocalMachine, kUninstall, "Blank", RegistryValue::String(""));
    AddProduct(RegistryRoot::LocalMachine, kUninstall, "Alpha", RegistryValue::String("Alpha Suite"));
    AddProduct(RegistryRoot::LocalMachine, kUninstall32, "Old", RegistryValue::String("Old Tool (32-bit)"));

    // The old entry must be gone afterwards: the list is replaced, not extended.
    std::vector<std::string> list{"stale entry"};
    ListInstalledProducts(list, registry);
    // Only a plain string serves as the display name. The expandable one and the number fall back
    // to the key's name, "{GUID-1}" and "Numbered", while an empty plain string counts as given
    // and leaves an empty entry.
    EXPECT_EQ(list, (Strings{kCurrentUserEntry, "User Tool 1.0", kMachineEntry, "VO Zoreroriz Blanq_is1", "{GUID-1}",
                             "Numbered", "", "Alpha Suite", kMachineEntry32, "Old Tool (32-bit)"}));
}

TEST_F(InstalledProducts, TheMachineKeysAreListedEvenWhenMissing) {
    std::vector<std::string> list;
    ListInstalledProducts(list, registry);
    EXPECT_EQ(list, (Strings{kMachineEntry, kMachineEntry32}));
    // An empty key is enough for the user's heading to appear, while the machine's two headings
    // need no key at all.
    registry.CreateKey(RegistryRoot::CurrentUser, kUninstall);
    // The same list is passed again and ends with three entries, not five, because the earlier
    // ones are cleared.
    ListInstalledProducts(list, registry);
    EXPECT_EQ(list, (Strings{kCurrentUserEntry, kMachineEntry, kMachineEntry32}));
}

TEST(ProductPrefix, ComparesTheBeginningOfEachEntry) {
    struct Case {
        const char* name;
        RegistryRoot root;
        // A null key leaves the registry empty; subkey and displayName are then not used.
        const char* key;
        const char* subkey;
        std::optional<RegistryValue> displayName;
        const char* prefix;
        bool installed;
    };
    const char* const product = "VO Zoreroriz Blanq";
    // The comparison runs over the same texts as the list. A plain display name therefore replaces
    // the key's name, and headings can match too, which is why the empty prefix succeeds even on
    // an empty registry. Case is ignored for ASCII letters only: "Éclair 2" matches "ÉCLAIR"
    // because the accented letter is identical, but "ÉCLAIR" does not match "éclair".
    const Case cases[] = {
        {"nothing listed", RegistryRoot::LocalMachine, nullptr, nullptr, std::nullopt, product, false},
        {"the key name without a display name", RegistryRoot::LocalMachine, kUninstall, "VO Zoreroriz Blanq_is1",
         std::nullopt, product, true},
        {"a display name in other case", RegistryRoot::LocalMachine, kUninstall, "{GUID-2}",
         RegistryValue::String("vo zoreroriz blanq 0.15"), product, true},
        {"an expandable display name is ignored", RegistryRoot::LocalMachine, kUninstall, "{GUID-3}",
         RegistryValue::ExpandString("VO Zoreroriz Blanq"), product, false},
        {"the key name behind an expandable display name", RegistryRoot::LocalMachine, kUninstall, "VO Zoreroriz Blanq",
         RegistryValue::ExpandString("Other"), product, true},
        {"a plain display name hides the key name", RegistryRoot::LocalMachine, kUninstall, "VO Zoreroriz Blanq",
         RegistryValue::String("Other"), product, false},
        {"a shorter entry", RegistryRoot::LocalMachine, kUninstall, "VO Zoreroriz", std::nullopt, product, false},
        {"the user's list", RegistryRoot::CurrentUser, kUninstall, "Blanq", RegistryValue::String(product), product,
         true},
        {"the 32-bit list", RegistryRoot::LocalMachine, kUninstall32, "Blanq", RegistryValue::String(product), product,
         true},
        {"only ASCII letters fold", RegistryRoot::LocalMachine, kUninstall, "x", RegistryValue::String("ÉCLAIR"),
         "éclair", false},
        {"ASCII letters fold beside others", RegistryRoot::LocalMachine, kUninstall, "x",
         RegistryValue::String("Éclair 2"), "ÉCLAIR", true},
        {"the key entries take part", RegistryRoot::LocalMachine, nullptr, nullptr, std::nullopt,
         "hkey_local_machine\\software\\wow6432node", true},
        {"no user key, no user entry", RegistryRoot::LocalMachine, nullptr, nullptr, std::nullopt, "HKEY_CURRENT_USER",
         false},
        {"the empty prefix", RegistryRoot::LocalMachine, nullptr, nullptr, std::nullopt, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new registry for each row, so that no entry of an earlier row can match.
        MemoryRegistry fresh;
        if (c.key) {
            fresh.CreateKey(c.root, std::string(c.key) + c.subkey);
            if (c.displayName) fresh.SetValue(c.root, std::string(c.key) + c.subkey, "DisplayName", *c.displayName);
        }
        EXPECT_EQ(IsProductInstalled(c.prefix, fresh), c.installed);
    }
}

#ifdef _WIN32
// On Windows the uninstall lists are the system's own.
TEST(InstalledProductsOfTheSystem, ReadTheRegistry) {
    constexpr wchar_t kEntry[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Blanq Test Product 7";
    HKEY key = nullptr;
    // The key gets no display name, so its own name is what the list must show.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kEntry, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    EXPECT_TRUE(IsProductInstalled("blanq test product"));
    std::vector<std::string> list;
    ListInstalledProducts(list);
    const auto user = std::find(list.begin(), list.end(), kCurrentUserEntry);
    ASSERT_NE(user, list.end());
    // The search starts at the user's heading, so the entry has to come after it and not merely
    // somewhere in the list.
    EXPECT_NE(std::find(user, list.end(), "Blanq Test Product 7"), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), kMachineEntry), list.end());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kEntry);
    // The answer changes as soon as the key is deleted, so the registry must be read again at each
    // call.
    EXPECT_FALSE(IsProductInstalled("blanq test product"));
}
#else
TEST(InstalledProductsOfThePrefix, ReadTheUsersWinePrefix) {
    TempDir home;
    test::IsolatedHome isolated(home.path());
    // No prefix at all: no product, so the program counts as portable.
    EXPECT_FALSE(IsProductInstalled("VO Zoreroriz Blanq"));
    // Set only after the first check, which needs an environment without a prefix.
    isolated.Set("WINEPREFIX", std::string(BLANQ_FIXTURE_DIR) + "/wine/prefix64");
    std::vector<std::string> list;
    ListInstalledProducts(list);
    // The prefix gives the same layout as the registry in memory: three headings, each followed by
    // its entries, with a key's name standing in where no plain display name serves.
    EXPECT_EQ(list, (Strings{kCurrentUserEntry, "Notes Portable 3", kMachineEntry, "Paint Studio 4.2 (x64)",
                             "VO Zoreroriz Blanq_is1", "{6F1E2D3C-0000-4A5B-8C9D-0123456789AB}",
                             "Café Tool \"Pro\" 1.0", kMachineEntry32, "Old Viewer (32-bit)"}));
    EXPECT_TRUE(IsProductInstalled("VO Zoreroriz Blanq"));
    // This match comes from the 32-bit list and differs from its entry in letter case.
    EXPECT_TRUE(IsProductInstalled("old viewer"));
    EXPECT_FALSE(IsProductInstalled("%ProgramFiles%"));
}
#endif

}  // namespace
}  // namespace blanq
