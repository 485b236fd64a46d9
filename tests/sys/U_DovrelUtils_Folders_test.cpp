#include "sys/U_DovrelUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

using test::Exists;
using test::ListNames;
using test::TempDir;
using test::WriteFile;
using Strings = std::vector<std::string>;

bool IsDirectory(const std::string& path) {
    const auto status = platform::QueryEntry(path);
    return status && status->kind == platform::EntryKind::Directory;
}

void MakeDirectory(const std::string& path) { ASSERT_TRUE(test::MakeFolder(path)) << path; }

TEST(GetSpecialFolderPath, TheXdgFolders) {
    struct Case {
        const char* name;
        int folder;
        std::optional<std::string> variable;   // the folder's XDG variable, relative to the home when not absolute
        bool withHome;
        std::string expected;                  // relative to the home; "" for none
    };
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
        const char* variable = c.folder == CSIDL_APPDATA ? "XDG_DATA_HOME" : "XDG_STATE_HOME";
        if (c.variable) isolated.Set(variable, c.variable);
        std::string expected = c.expected;
        if (expected.starts_with("HOME")) expected = home.path() + expected.substr(4);
        EXPECT_EQ(GetSpecialFolderPath(c.folder), expected);
    }
}

TEST(GetSpecialFolderPath, TheDesktopFromTheUsersFolderRecord) {
    struct Case {
        const char* name;
        std::optional<std::string> record;   // the content of user-dirs.dirs
        std::string expected;                // "HOME" stands for the home folder
    };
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
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOP), "");
    WriteFile(config.file("user-dirs.dirs"), "XDG_DESKTOP_DIR=\"/srv/desk\"\n");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOP), "/srv/desk");
}

TEST(GetUserDataFolder, BothLevelsAreCreated) {
    TempDir home;
    test::IsolatedHome isolated(home.path());
    const std::string data = home.file("fresh/data");   // not there yet: made as a writer of the XDG folders does
    isolated.Set("XDG_DATA_HOME", data);
    const std::string folder = GetUserDataFolder("/opt/blanq/bin/blanq", "Blanq");
    EXPECT_EQ(folder, data + "/VO Zoreroriz/Blanq/");
    EXPECT_TRUE(IsDirectory(data + "/VO Zoreroriz/Blanq"));
    // Existing folders are simply used again.
    EXPECT_EQ(GetUserDataFolder("/opt/blanq/bin/blanq", "Blanq"), folder);
    EXPECT_EQ(ListNames(data + "/VO Zoreroriz"), Strings{"Blanq"});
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
    EXPECT_EQ(GetUserDataFolder("/opt/blanq/bin/blanq", "Blanq"), data + "/VO Zoreroriz/Blanq/");
    EXPECT_TRUE(ListNames(home.file("synced")).empty());
}

TEST(GetUserDataFolder, TheExecutablesFolderWhenTheDataFolderCannotBeHad) {
    struct Case {
        const char* name;
        std::string executable;
        bool withHome;
        std::string dataHome;   // "FILE": a regular file stands where the data folder should be
        std::string expected;
    };
    const Case cases[] = {
        {"no data folder can be determined", "/opt/blanq/blanq", false, "", "/opt/blanq/"},
        {"the data folder is a file", "/opt/blanq/blanq", true, "FILE", "/opt/blanq/"},
        {"the maker's folder is a file", "/opt/blanq/blanq", true, "MAKERFILE", "/opt/blanq/"},
        {"a program in the root", "/blanq", false, "", "/"},
        {"a bare program name lies in the current folder", "blanq", false, "", "./"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        test::IsolatedHome isolated(home.path());
        if (!c.withHome) isolated.Set("HOME", std::nullopt);
        if (c.dataHome == "FILE") {
            WriteFile(home.file("data"), "x");
            isolated.Set("XDG_DATA_HOME", home.file("data"));
        } else if (c.dataHome == "MAKERFILE") {
            MakeDirectory(home.file("data"));
            WriteFile(home.file("data/VO Zoreroriz"), "x");
            isolated.Set("XDG_DATA_HOME", home.file("data"));
        }
        EXPECT_EQ(GetUserDataFolder(c.executable, "Blanq"), c.expected);
    }
}

// The VirtualStore copy of the program folder /opt/Blanq/ under a temporary local data folder.
class VirtualStore : public ::testing::Test {
protected:
    VirtualStore() : isolated(home.path()) {
        isolated.Set("XDG_STATE_HOME", home.file("state"));
        store = home.file("state/VirtualStore/opt/Blanq/");
    }

    void MakeStore() {
        for (const char* level : {"state", "state/VirtualStore", "state/VirtualStore/opt", "state/VirtualStore/opt/Blanq"})
            MakeDirectory(home.file(level));
    }

    TempDir home;
    test::IsolatedHome isolated;
    std::string store;
};

TEST_F(VirtualStore, CleansTheSpkFilesAndTheirFolders) {
    MakeStore();
    WriteFile(store + "a.SPK", "a");
    ASSERT_EQ(::chmod((store + "a.SPK").c_str(), 0444), 0);
    WriteFile(store + "b.txt", "b");
    MakeDirectory(store + "c.SPK");
    WriteFile(store + "c.SPK/d.SPK", "d");

    EXPECT_EQ(CleanVirtualStore("/opt/Blanq/"), store);
    EXPECT_EQ(ListNames(store), Strings{"b.txt"});
}

TEST_F(VirtualStore, AMissingFolderIsLeftAlone) {
    EXPECT_EQ(CleanVirtualStore("/opt/Blanq/"), "");
    EXPECT_FALSE(Exists(home.file("state")));
    // Nor is there any store without a local data folder.
    isolated.Set("XDG_STATE_HOME", std::nullopt);
    isolated.Set("HOME", std::nullopt);
    EXPECT_EQ(CleanVirtualStore("/opt/Blanq/"), "");
}

TEST_F(VirtualStore, AnEmptiedStoreFolderGoesAndItsNameIsStillTheResult) {
    MakeStore();
    WriteFile(store + "only.SPK", "x");
    EXPECT_EQ(CleanVirtualStore("/opt/Blanq/"), store);
    EXPECT_FALSE(Exists(store));
    EXPECT_TRUE(IsDirectory(home.file("state/VirtualStore/opt")));
}

TEST_F(VirtualStore, ALinkInPlaceOfTheStoreIsNotFollowed) {
    MakeDirectory(home.file("state"));
    MakeDirectory(home.file("state/VirtualStore"));
    MakeDirectory(home.file("state/VirtualStore/opt"));
    MakeDirectory(home.file("elsewhere"));
    WriteFile(home.file("elsewhere/keep.SPK"), "k");
    BLANQ_SYMLINK_OR_SKIP(home.file("elsewhere"), home.file("state/VirtualStore/opt/Blanq"));
    EXPECT_EQ(CleanVirtualStore("/opt/Blanq/"), "");
    EXPECT_TRUE(Exists(home.file("elsewhere/keep.SPK")));
}

TEST(DeleteMatchingFiles, OnlyMatchingNamesAndOnlyPlainFoldersAreEntered) {
    TempDir dir;
    const std::string root = dir.file("store");
    MakeDirectory(root);
    MakeDirectory(root + "/plain");                  // does not match: neither entered nor removed
    WriteFile(root + "/plain/inner.SPK", "x");
    MakeDirectory(root + "/full.SPK");               // entered, keeps what does not match
    WriteFile(root + "/full.SPK/keep.txt", "x");
    WriteFile(root + "/full.SPK/go.SPK", "x");
    MakeDirectory(root + "/deep.SPK");               // entered twice over, emptied and removed
    MakeDirectory(root + "/deep.SPK/deeper.SPK");
    WriteFile(root + "/deep.SPK/deeper.SPK/x.SPK", "x");
    MakeDirectory(root + "/locked.SPK");             // a folder with more than the directory attribute:
    WriteFile(root + "/locked.SPK/inside.SPK", "x"); //   treated as a file, so it stays with its content
    ASSERT_EQ(::chmod((root + "/locked.SPK").c_str(), 0555), 0);
    WriteFile(root + "/lower.spk", "x");             // the extension's case counts on this file system
    WriteFile(root + "/target.txt", "t");
    BLANQ_SYMLINK_OR_SKIP("target.txt", (root + "/file-link.SPK"));
    MakeDirectory(dir.file("outside"));
    WriteFile(dir.file("outside/o.SPK"), "o");
    BLANQ_SYMLINK_OR_SKIP(dir.file("outside"), (root + "/folder-link.SPK"));

    EXPECT_TRUE(DeleteMatchingFiles(root, "SPK"));

    EXPECT_EQ(ListNames(root), (Strings{"full.SPK", "locked.SPK", "lower.spk", "plain", "target.txt"}));
    EXPECT_EQ(ListNames(root + "/plain"), Strings{"inner.SPK"});
    EXPECT_EQ(ListNames(root + "/full.SPK"), Strings{"keep.txt"});
    EXPECT_EQ(ListNames(root + "/locked.SPK"), Strings{"inside.SPK"});
    // Links are deleted as links; what they point to stays.
    EXPECT_EQ(test::ReadFile(root + "/target.txt"), "t");
    EXPECT_EQ(ListNames(dir.file("outside")), Strings{"o.SPK"});
}

TEST(DeleteMatchingFiles, AMissingFolderIsNoFailure) {
    TempDir dir;
    EXPECT_TRUE(DeleteMatchingFiles(dir.file("missing"), "SPK"));
    EXPECT_TRUE(DeleteMatchingFiles(dir.file("missing") + "/", "SPK"));
    EXPECT_TRUE(ListNames(dir.path()).empty());
}

}  // namespace
}  // namespace blanq
