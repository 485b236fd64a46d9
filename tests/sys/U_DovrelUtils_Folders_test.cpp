/*
 * Runs the folder functions against temporary directories and replaced environment variables, then
 * compares both the returned path and what is left on disk. A test that depends on the environment
 * makes a TempDir, puts an IsolatedHome on its path, overrides single variables and only then
 * calls the function. Expected results differ by platform, so the constants below carry the
 * variable names and program paths, and N turns "/" into the platform's delimiter. The
 * VirtualStore fixture holds the home, the environment and the store path for its tests, but the
 * store does not exist until MakeStore is called.
 */
#include "sys/U_DovrelUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {
namespace {

using test::Exists;
using test::ListNames;
using test::TempDir;
using test::WriteFile;
using Strings = std::vector<std::string>;

// The result is tested before it is read, so a path that cannot be queried counts as no directory.
bool IsDirectory(const std::string& path) {
    const auto status = platform::QueryEntry(path);
    return status && status->kind == platform::EntryKind::Directory;
}

// ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper: the
// calling test is marked as failed but runs on.
void MakeDirectory(const std::string& path) { ASSERT_TRUE(test::MakeFolder(path)) << path; }

// A path written with "/" in the platform's own spelling.
// The folder that holds a folder given with its trailing delimiter.
std::string FolderAbove(const std::string& folder) {
    // The trailing delimiter goes first, or the search would find that one: "/a/b/" becomes "/a/b"
    // and is then cut at the delimiter before "b". A folder given without its trailing delimiter
    // would lose a letter of its name instead.
    return folder.substr(0, platform::LastPathDelimiter(folder.substr(0, folder.size() - 1)));
}

// Works on its own copy of the path. On Windows "fresh/data" becomes "fresh\data"; where the
// delimiter is "/" already, nothing changes.
std::string N(std::string path) {
    std::replace(path.begin(), path.end(), '/', platform::kPathDelimiter);
    return path;
}

// Where the data folders come from, and a program folder with its VirtualStore copy below the local data folder.
#ifdef _WIN32
constexpr char kDataVariable[] = "APPDATA";
constexpr char kLocalDataVariable[] = "LOCALAPPDATA";
constexpr char kProgram[] = "C:\\Program Files\\Blanq\\blanq.exe";
constexpr char kProgramFolder[] = "C:\\Program Files\\Blanq\\";
// This is kProgramFolder without its drive and outer delimiters, below "VirtualStore", so the two
// constants must change together. It is written with "/" and has to pass through N before use.
constexpr char kStoreBelowLocal[] = "VirtualStore/Program Files/Blanq";
#else
constexpr char kDataVariable[] = "XDG_DATA_HOME";
// Outside Windows the state folder takes the part of the local data folder, so the store is looked
// for below it.
constexpr char kLocalDataVariable[] = "XDG_STATE_HOME";
constexpr char kProgram[] = "/opt/Blanq/blanq";
constexpr char kProgramFolder[] = "/opt/Blanq/";
constexpr char kStoreBelowLocal[] = "VirtualStore/opt/Blanq";
#endif

#ifdef _WIN32
// Windows keeps the special folders itself; the session's variables name the same data folders.
TEST(GetSpecialFolderPath, TheSystemsKnownFolders) {
    TempDir home;
    test::IsolatedHome isolated(home.path());
    isolated.Set("APPDATA", home.file("Roaming"));
    // The trailing backslash is there to be dropped: the expected path below has none.
    isolated.Set("LOCALAPPDATA", home.file("Local") + "\\");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), home.file("Roaming"));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA), home.file("Local"));
    // With one variable gone and the other not absolute, neither can be the answer, yet both
    // folders must still be found.
    isolated.Set("APPDATA", std::nullopt);
    isolated.Set("LOCALAPPDATA", "relative");
    // The real locations depend on the machine, so only an absolute path to an existing directory
    // is asked for.
    for (const int folder : {CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_DESKTOP, CSIDL_SYSTEM}) {
        SCOPED_TRACE(folder);
        const std::string path = GetSpecialFolderPath(folder);
        EXPECT_TRUE(platform::IsAbsolutePath(path)) << path;
        EXPECT_TRUE(IsDirectory(path)) << path;
    }
    // Lowercased before the comparison, because the system may spell the folder's name with
    // capitals.
    std::string system = GetSpecialFolderPath(CSIDL_SYSTEM);
    std::transform(system.begin(), system.end(), system.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_TRUE(system.ends_with("\\system32")) << system;
    EXPECT_EQ(GetSpecialFolderPath(0x7777), "");
}
#else
TEST(GetSpecialFolderPath, TheXdgFolders) {
    struct Case {
        const char* name;
        int folder;
        std::optional<std::string> variable;  // the folder's XDG variable, relative to the home when not absolute
        bool withHome;
        std::string expected;  // relative to the home; "" for none
    };
    // Trailing delimiters are dropped, "/data//" to "/data", except where the path is nothing but
    // the root. A variable that is empty or relative counts as unset. Without a home there is no
    // default, so the result is empty unless the variable itself is absolute.
    const Case cases[] = {
        {"data from its variable", CSIDL_APPDATA, "/data//", true, "/data"},
        {"data by default", CSIDL_APPDATA, std::nullopt, true, "HOME/.local/share"},
        {"data, a relative variable is passed over", CSIDL_APPDATA, "rel/data", true, "HOME/.local/share"},
        {"data, an empty variable is passed over", CSIDL_APPDATA, "", true, "HOME/.local/share"},
        {"data without home", CSIDL_APPDATA, std::nullopt, false, ""},
        {"data without home from its variable", CSIDL_APPDATA, "/data", false, "/data"},
        {"state from its variable", CSIDL_LOCAL_APPDATA, "/state/", true, "/state"},
        {"state by default", CSIDL_LOCAL_APPDATA, std::nullopt, true, "HOME/.local/state"},
        {"state without home", CSIDL_LOCAL_APPDATA, std::nullopt, false, ""},
        {"the root keeps its delimiter", CSIDL_LOCAL_APPDATA, "/", true, "/"},
        {"no system folder", CSIDL_SYSTEM, std::nullopt, true, ""},
        {"an unknown number", 0x7777, std::nullopt, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        test::IsolatedHome isolated(home.path());
        if (!c.withHome) isolated.Set("HOME", std::nullopt);
        // The system folder and the unknown number fall to the second name too, which does no harm
        // as their rows set no variable.
        const char* variable = c.folder == CSIDL_APPDATA ? "XDG_DATA_HOME" : "XDG_STATE_HOME";
        // An empty string is set as a value, while nullopt leaves the variable as IsolatedHome
        // left it; the table needs both.
        if (c.variable) isolated.Set(variable, c.variable);
        std::string expected = c.expected;
        // Swaps the four letters of the placeholder for the real path: with a home of "/tmp/x",
        // "HOME/.local/share" becomes "/tmp/x/.local/share".
        if (expected.starts_with("HOME")) expected = home.path() + expected.substr(4);
        EXPECT_EQ(GetSpecialFolderPath(c.folder), expected);
    }
}

TEST(GetSpecialFolderPath, TheDesktopFromTheUsersFolderRecord) {
    struct Case {
        const char* name;
        std::optional<std::string> record;  // the content of user-dirs.dirs
        std::string expected;               // "HOME" stands for the home folder
    };
    // A record that cannot be used falls back to "Desktop" under the home, just like a missing
    // one. The value must be quoted, closed, and either absolute or begin with "$HOME" as a whole
    // name, which "$HOMEX/d" does not. Backslashes before quotes are taken away, so the file's
    // \"Desk\" is read as "Desk" with its quotes.
    const Case cases[] = {
        {"no record", std::nullopt, "HOME/Desktop"},
        {"under the home", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
         "HOME/Schreibtisch"},
        {"absolute", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"/srv/desk/\"\n", "/srv/desk"},
        {"escaped quote", "XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", "HOME/My \"Desk\""},
        {"the home itself", "XDG_DESKTOP_DIR=\"$HOME/\"\n", "HOME"},
        {"a relative path is passed over", "XDG_DESKTOP_DIR=\"Desk\"\n", "HOME/Desktop"},
        {"an unquoted value is passed over", "XDG_DESKTOP_DIR=/srv/desk\n", "HOME/Desktop"},
        {"an unterminated value is passed over", "XDG_DESKTOP_DIR=\"/srv/desk\n", "HOME/Desktop"},
        {"$HOMEX is no home reference", "XDG_DESKTOP_DIR=\"$HOMEX/d\"\n", "HOME/Desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        test::IsolatedHome isolated(home.path());
        const std::string config = home.file("cfg");
        isolated.Set("XDG_CONFIG_HOME", config);
        // In the row without a record the configuration folder itself is missing as well.
        if (c.record) {
            MakeDirectory(config);
            WriteFile(config + "/user-dirs.dirs", *c.record);
        }
        std::string expected = c.expected;
        if (expected.starts_with("HOME")) expected = home.path() + expected.substr(4);
        EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOP), expected);
    }
    // Without a home, only an absolute record can name the desktop.
    TempDir config;
    test::IsolatedHome isolated(config.path());
    isolated.Set("XDG_CONFIG_HOME", config.path());
    isolated.Set("HOME", std::nullopt);
    // No record has been written yet, and the default "Desktop" has no home to lie under, so
    // nothing is left to return.
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOP), "");
    WriteFile(config.file("user-dirs.dirs"), "XDG_DESKTOP_DIR=\"/srv/desk\"\n");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOP), "/srv/desk");
}
#endif

TEST(GetUserDataFolder, BothLevelsAreCreated) {
    TempDir home;
    test::IsolatedHome isolated(home.path());
    const std::string data = home.file(N("fresh/data"));  // not there yet: made as a writer of the XDG folders does
    isolated.Set(kDataVariable, data);
    const std::string folder = GetUserDataFolder(kProgram, "Blanq");
    // The result ends with a delimiter, so callers can append a file name directly.
    EXPECT_EQ(folder, data + N("/VO Zoreroriz/Blanq/"));
    EXPECT_TRUE(IsDirectory(data + N("/VO Zoreroriz/Blanq")));
    // Existing folders are simply used again.
    EXPECT_EQ(GetUserDataFolder(kProgram, "Blanq"), folder);
    // One name in the maker's folder shows that the second call added no folder beside the first.
    EXPECT_EQ(ListNames(data + N("/VO Zoreroriz")), Strings{"Blanq"});
}

TEST(GetUserDataFolder, AFolderReachedThroughALinkIsTheFolder) {
    TempDir home;
    test::IsolatedHome isolated(home.path());
    const std::string data = home.file("data");
    MakeDirectory(data);
    MakeDirectory(data + "/VO Zoreroriz");
    MakeDirectory(home.file("synced"));
    // The program's own folder as a link, as a synced or moved home sets it up.
    BLANQ_SYMLINK_OR_SKIP(home.file("synced"), data + "/VO Zoreroriz/Blanq");
    isolated.Set("XDG_DATA_HOME", data);
    // The path is returned as spelled through the link, not as the link's target.
    EXPECT_EQ(GetUserDataFolder("/opt/blanq/bin/blanq", "Blanq"), data + "/VO Zoreroriz/Blanq/");
    // The target stays empty: the link was accepted as the existing folder and nothing was created
    // behind it.
    EXPECT_TRUE(ListNames(home.file("synced")).empty());
}

TEST(GetUserDataFolder, TheExecutablesFolderWhenTheDataFolderCannotBeHad) {
    struct Case {
        const char* name;
        // Only the text of this path matters for the fallback; the test creates no such program.
        std::string executable;
        bool withHome;
        std::string dataHome;  // "FILE": a regular file stands where the data folder should be
        std::string expected;
    };
#ifdef _WIN32
    // Windows always has a data folder of its own: here it is a file or holds one in the maker's place.
    const Case cases[] = {
        {"the data folder is a file", "C:\\Blanq\\blanq.exe", true, "FILE", "C:\\Blanq\\"},
        {"the maker's folder is a file", "C:\\Blanq\\blanq.exe", true, "MAKERFILE", "C:\\Blanq\\"},
        {"a program in the root", "C:\\blanq.exe", true, "FILE", "C:\\"},
        {"a bare program name lies in the current folder", "blanq.exe", true, "FILE", ".\\"},
    };
#else
    const Case cases[] = {
        {"no data folder can be determined", "/opt/blanq/blanq", false, "", "/opt/blanq/"},
        {"the data folder is a file", "/opt/blanq/blanq", true, "FILE", "/opt/blanq/"},
        {"the maker's folder is a file", "/opt/blanq/blanq", true, "MAKERFILE", "/opt/blanq/"},
        {"a program in the root", "/blanq", false, "", "/"},
        {"a bare program name lies in the current folder", "blanq", false, "", "./"},
    };
#endif
    // "MAKERFILE" puts a regular file where the folder between the data folder and the program's
    // own should be. An empty dataHome leaves the data variable untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        test::IsolatedHome isolated(home.path());
        if (!c.withHome) isolated.Set("HOME", std::nullopt);
        if (c.dataHome == "FILE") {
            // A regular file blocks the creation of a folder of that name for every user, which
            // missing permissions would not do for root.
            WriteFile(home.file("data"), "x");
            isolated.Set(kDataVariable, home.file("data"));
        } else if (c.dataHome == "MAKERFILE") {
            MakeDirectory(home.file("data"));
            WriteFile(home.file(N("data/VO Zoreroriz")), "x");
            isolated.Set(kDataVariable, home.file("data"));
        }
        EXPECT_EQ(GetUserDataFolder(c.executable, "Blanq"), c.expected);
    }
}

// The VirtualStore copy of the program folder under a temporary local data folder.
class VirtualStore : public ::testing::Test {
protected:
    VirtualStore() : isolated(home.path()) {
        // Only the variable is set here. The folder it names is not created, which the test for a
        // missing store relies on.
        isolated.Set(kLocalDataVariable, home.file("state"));
        // Ends with a delimiter: the tests append file names to it, and CleanVirtualStore is
        // expected to return exactly this text.
        store = home.file(N(std::string("state/") + kStoreBelowLocal + "/"));
    }

    // Every level of the store's path below the temporary home.
    void MakeStore() {
        const std::string below = N(std::string("state/") + kStoreBelowLocal);
        // Cuts the path at each delimiter and once more at its end, parents first: "state", then
        // "state/VirtualStore", down to the store. The bound includes the size because no
        // delimiter follows the last level.
        for (std::size_t at = 0; at <= below.size(); ++at) {
            if (at == below.size() || below[at] == platform::kPathDelimiter)
                MakeDirectory(home.file(below.substr(0, at)));
        }
    }

    // The order of these members matters: isolated is built from home's path, so home must come
    // first, and it is then also destroyed last.
    TempDir home;
    test::IsolatedHome isolated;
    std::string store;
};

TEST_F(VirtualStore, CleansTheSpkFilesAndTheirFoldersOnWindowsAndNothingElsewhere) {
    MakeStore();
    WriteFile(store + "a.SPK", "a");
    // A write-protected file has to be cleaned on Windows like the others.
    ASSERT_TRUE(platform::RemoveOwnerWritePermission(store + "a.SPK"));
    WriteFile(store + "b.txt", "b");
    // A folder whose name matches is entered, emptied and then removed on Windows, so neither it
    // nor its file is in the list expected there.
    MakeDirectory(store + "c.SPK");
    WriteFile(store + N("c.SPK/d.SPK"), "d");

    // The folder is named wherever it exists.
    EXPECT_EQ(CleanVirtualStore(kProgramFolder), store);
#ifdef _WIN32
    EXPECT_EQ(ListNames(store), Strings{"b.txt"});
#else
    // Only Windows virtualises a program's folder: elsewhere the files are somebody's, and nobody listed them.
    EXPECT_EQ(ListNames(store), (Strings{"a.SPK", "b.txt", "c.SPK"}));
    EXPECT_TRUE(Exists(store + N("c.SPK/d.SPK")));
#endif
}

TEST_F(VirtualStore, AMissingFolderIsLeftAlone) {
    EXPECT_EQ(CleanVirtualStore(kProgramFolder), "");
    // Looking for the store must not create any level of its path.
    EXPECT_FALSE(Exists(home.file("state")));
#ifndef _WIN32
    // Nor is there any store without a local data folder.
    isolated.Set("XDG_STATE_HOME", std::nullopt);
    isolated.Set("HOME", std::nullopt);
    EXPECT_EQ(CleanVirtualStore(kProgramFolder), "");
#endif
}

TEST_F(VirtualStore, NoFolderCleansNothing) {
    MakeStore();
    // Other programs' copies lie beside this one; without a folder none of them is the program's.
    const std::string whole = home.file(N("state/VirtualStore/"));
    WriteFile(whole + "other.SPK", "o");
    WriteFile(store + "a.SPK", "a");
    EXPECT_EQ(CleanVirtualStore(""), "");
    EXPECT_TRUE(Exists(whole + "other.SPK"));
    EXPECT_TRUE(Exists(store + "a.SPK"));
}

TEST_F(VirtualStore, AnEmptiedStoreFolderGoesAndItsNameIsStillTheResult) {
    MakeStore();
    WriteFile(store + "only.SPK", "x");
    // On Windows the folder is already gone when its name is returned, so a caller must not take
    // the result as proof that it still exists.
    EXPECT_EQ(CleanVirtualStore(kProgramFolder), store);
#ifdef _WIN32
    EXPECT_FALSE(Exists(store));
#else
    EXPECT_TRUE(Exists(store + "only.SPK"));
#endif
    // Only the store folder itself may go, never the level above it.
    EXPECT_TRUE(IsDirectory(FolderAbove(store)));
}

TEST_F(VirtualStore, ALinkInPlaceOfTheStoreIsNotFollowed) {
    MakeStore();
    // MakeStore has made a real folder under this name. It must go before the link can take its
    // place, while the levels above are still needed.
    platform::RemoveEmptyDirectory(store);
    MakeDirectory(home.file("elsewhere"));
    WriteFile(home.file(N("elsewhere/keep.SPK")), "k");
    // The link's name is given without the trailing delimiter that store carries.
    BLANQ_SYMLINK_OR_SKIP(home.file("elsewhere"), store.substr(0, store.size() - 1));
    // A link gives the same empty result as a missing store. Outside Windows this is the check
    // that tells, since no files are deleted there in any case.
    EXPECT_EQ(CleanVirtualStore(kProgramFolder), "");
    EXPECT_TRUE(Exists(home.file(N("elsewhere/keep.SPK"))));
}

TEST(DeleteMatchingFiles, OnlyMatchingNamesAndOnlyPlainFoldersAreEntered) {
    TempDir dir;
    const std::string root = dir.file("store");
    MakeDirectory(root);
    MakeDirectory(root + "/plain");  // does not match: neither entered nor removed
    WriteFile(root + "/plain/inner.SPK", "x");
    MakeDirectory(root + "/full.SPK");  // entered, keeps what does not match
    WriteFile(root + "/full.SPK/keep.txt", "x");
    WriteFile(root + "/full.SPK/go.SPK", "x");
    MakeDirectory(root + "/deep.SPK");  // entered twice over, emptied and removed
    MakeDirectory(root + "/deep.SPK/deeper.SPK");
    WriteFile(root + "/deep.SPK/deeper.SPK/x.SPK", "x");
    WriteFile(root + "/lower.spk", "x");  // the extension's case counts where the file system's does
    WriteFile(root + "/target.txt", "t");

    // The extension is given without its dot. Folders that stay because something is left in them
    // are no failure: full.SPK keeps keep.txt, and the result is still true.
    EXPECT_TRUE(DeleteMatchingFiles(N(root), "SPK"));

#ifdef _WIN32
    EXPECT_EQ(ListNames(root), (Strings{"full.SPK", "plain", "target.txt"}));
#else
    EXPECT_EQ(ListNames(root), (Strings{"full.SPK", "lower.spk", "plain", "target.txt"}));
#endif
    EXPECT_EQ(ListNames(root + "/plain"), Strings{"inner.SPK"});
    EXPECT_EQ(ListNames(root + "/full.SPK"), Strings{"keep.txt"});
}

TEST(DeleteMatchingFiles, AFolderWithMoreThanTheDirectoryAttributeIsTreatedAsAFile) {
    TempDir dir;
    const std::string root = dir.file("store");
    MakeDirectory(root);
    MakeDirectory(root + "/locked.SPK");
    WriteFile(root + "/locked.SPK/inside.SPK", "x");
    // On Windows this is meant to add the read-only attribute to the directory attribute.
    ASSERT_TRUE(platform::RemoveOwnerWritePermission(root + "/locked.SPK"));
#ifdef _WIN32
    // Without that attribute the folder would be an ordinary matching one, to be entered and
    // emptied, and the expectations below would not apply.
    if (!(platform::QueryEntry(root + "/locked.SPK")->attributes & FILE_ATTRIBUTE_READONLY))
        GTEST_SKIP() << "the read-only attribute of a folder is not kept (Wine keeps none for folders)";
#endif
    EXPECT_TRUE(DeleteMatchingFiles(root, "SPK"));
    // A file deletion cannot remove a folder: it stays with its content.
    EXPECT_EQ(ListNames(root), Strings{"locked.SPK"});
    // The file inside matches the extension, so its survival shows that the folder was not
    // entered.
    EXPECT_EQ(ListNames(root + "/locked.SPK"), Strings{"inside.SPK"});
}

TEST(DeleteMatchingFiles, LinksAreDeletedAsLinks) {
    TempDir dir;
    const std::string root = dir.file("store");
    MakeDirectory(root);
    WriteFile(root + "/target.txt", "t");
    // This link's target is relative to the link's own folder; the one to the folder below is
    // absolute.
    BLANQ_SYMLINK_OR_SKIP("target.txt", (root + "/file-link.SPK"));
    MakeDirectory(dir.file("outside"));
    // The name matches on purpose: following the folder link would delete this file.
    WriteFile(dir.file("outside/o.SPK"), "o");
    BLANQ_SYMLINK_OR_SKIP(dir.file("outside"), (root + "/folder-link.SPK"));

    EXPECT_TRUE(DeleteMatchingFiles(root, "SPK"));

    EXPECT_EQ(ListNames(root), Strings{"target.txt"});
    // What they point to stays.
    EXPECT_EQ(test::ReadFile(root + "/target.txt"), "t");
    EXPECT_EQ(ListNames(dir.file("outside")), Strings{"o.SPK"});
}

TEST(DeleteMatchingFiles, AMissingFolderIsNoFailure) {
    TempDir dir;
    EXPECT_TRUE(DeleteMatchingFiles(dir.file("missing"), "SPK"));
    // A trailing delimiter makes no difference to a missing folder, and neither call may create
    // it.
    EXPECT_TRUE(DeleteMatchingFiles(dir.file("missing") + "/", "SPK"));
    EXPECT_TRUE(ListNames(dir.path()).empty());
}

}  // namespace
}  // namespace blanq
