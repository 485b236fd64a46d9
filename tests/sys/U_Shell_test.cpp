#include "sys/U_Shell.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/RecordingProgram.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

using test::RecordingProgram;
using test::ScopedEnvironmentVariable;
using test::TempDir;
using Args = std::vector<std::string>;

TEST(ShellExpandEnvironmentReferences, KnownNamesExpandOthersStayAsWritten) {
    const ScopedEnvironmentVariable a("BLANQ_TEST_A", "alpha");
    const ScopedEnvironmentVariable empty("BLANQ_TEST_EMPTY", "");
    const ScopedEnvironmentVariable unset("BLANQ_TEST_UNSET", std::nullopt);
    struct Case {
        const char* text;
        const char* expanded;
    };
    const Case cases[] = {
        {"", ""},
        {"/plain/path.log", "/plain/path.log"},
        {"%BLANQ_TEST_A%", "alpha"},
        {"x%BLANQ_TEST_A%y%BLANQ_TEST_A%z", "xalphayalphaz"},
        {"%BLANQ_TEST_UNSET%/x.log", "%BLANQ_TEST_UNSET%/x.log"},
        {"%BLANQ_TEST_UNSET%BLANQ_TEST_A%", "%BLANQ_TEST_UNSETalpha"},
        {"%BLANQ_TEST_EMPTY%x", "x"},
        {"%blanq_test_a%", "%blanq_test_a%"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"50% of %BLANQ_TEST_A%", "50% of alpha"},
        {"%BLANQ_TEST_A", "%BLANQ_TEST_A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExpandEnvironmentReferences(c.text), c.expanded);
    }
}

TEST(ShellSplitParameters, QuotesGroupAndNothingIsEvaluated) {
    struct Case {
        const char* name;
        const char* parameters;
        Args arguments;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"blanks only", " \t ", {}},
        {"blanks and tabs separate", "a  b\tc", {"a", "b", "c"}},
        {"quoted blank", R"("b c")", {"b c"}},
        {"quotes inside a word", R"(a"b c"d)", {"ab cd"}},
        {"empty quotes", R"(x "" y)", {"x", "", "y"}},
        {"escaped quote", R"(d\"e)", {R"(d"e)"}},
        {"backslashes before no quote", R"(a\\b\c)", {R"(a\\b\c)"}},
        {"backslash pair before a quote", R"("a\\" b)", {R"(a\)", "b"}},
        {"doubled quote inside quotes", R"("say ""hi""")", {R"(say "hi")"}},
        {"unterminated quote", R"("open to the end)", {"open to the end"}},
        {"shell characters stay", R"($HOME `id` 'q' ;|&)", {"$HOME", "`id`", "'q'", ";|&"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitParameters(c.parameters), c.arguments);
    }
}

TEST(ShellHasAddressScheme, SchemeNeedsLetterStartAndTwoCharacters) {
    struct Case {
        const char* text;
        bool scheme;
    };
    const Case cases[] = {
        {"https://example.com/", true}, {"mailto:someone@example.com", true}, {"file:///tmp/x", true},
        {"svn+ssh://h/r", true},        {"a.b-c:", true},                     {"x:", false},
        {"1http://x", false},           {"/tmp/a:b", false},                  {"docs/a:b", false},
        {"noscheme", false},            {"", false},                          {"-x:y", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HasAddressScheme(c.text), c.scheme);
    }
}

// Real launches: a recording stand-in for the desktop opener comes first on PATH.
class ShellLaunch : public ::testing::Test {
protected:
    ShellLaunch()
        : bin(MakeFolder(dir.file("bin"))),
          opener(bin + "/xdg-open"),
          path("PATH", bin + ":" + OldPath()),
          testDir("BLANQ_TEST_DIR", dir.path()) {}

    static std::string MakeFolder(const std::string& folder) {
        EXPECT_TRUE(test::MakeFolder(folder)) << folder;
        return folder;
    }
    static std::string OldPath() {
        const char* old = std::getenv("PATH");
        return old ? old : "/usr/bin:/bin";
    }
    std::string Touch(const std::string& name) const {
        const std::string file = dir.file(name);
        test::WriteFile(file, "content");
        return file;
    }
    static std::string Physical(const std::string& folder) { return std::filesystem::canonical(folder).string(); }

    // The arguments the opener received; fails the test when it was not started in time.
    Args OpenerArguments() const {
        const auto run = opener.WaitForRun();
        opener.Clear();
        if (!run) {
            ADD_FAILURE() << "the opener was not started";
            return {};
        }
        return run->arguments;
    }

    TempDir dir;
    const std::string bin;
    const RecordingProgram opener;
    const ScopedEnvironmentVariable path;
    const ScopedEnvironmentVariable testDir;
};

TEST_F(ShellLaunch, DocumentsAndAddressesReachTheOpenerAsOneUnchangedArgument) {
    const test::ScopedWorkingFolder cwd(dir.path());
    struct Case {
        const char* name;
        std::string file;
        std::string argument;
    };
    const std::string awkward = Touch(R"(-n $HOME "q" 'x' `id`.txt)");
    const Case cases[] = {
        {"reference expanded", "%BLANQ_TEST_DIR%/x.log", Touch("x.log")},
        {"web address", "https://example.com/a%20b?q=1&r=$HOME#top", "https://example.com/a%20b?q=1&r=$HOME#top"},
        {"mail address", "mailto:someone@example.com?subject=Blanq", "mailto:someone@example.com?subject=Blanq"},
        {"file address", "file:///nowhere/x.log", "file:///nowhere/x.log"},
        {"blanks, quotes, $ and a leading dash", awkward, awkward},
        {"relative name with a leading dash", "-rf.txt", Touch("-rf.txt")},
        {"folder", dir.path(), dir.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ShellRun(c.file, "", "", SW_SHOWNORMAL));
        EXPECT_EQ(OpenerArguments(), Args{c.argument});
    }
}

TEST_F(ShellLaunch, ExecutableStartsWithParametersAsList) {
    const RecordingProgram tool(dir.file("my tool"));
    struct Case {
        const char* name;
        const char* parameters;
        Args arguments;
    };
    const Case cases[] = {
        {"no parameters give no argument", "", {}},
        {"split, quoted, never evaluated", R"(one "two words" $HOME 'x' -z "a\"b")",
         {"one", "two words", "$HOME", "'x'", "-z", R"(a"b)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ShellRun(tool.path(), c.parameters, "", SW_SHOWNORMAL));
        const auto run = tool.WaitForRun();
        tool.Clear();
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->arguments, c.arguments);
    }
}

// On vfat, exFAT and NTFS mounts every file carries the execute bit: only what the system can start is started.
TEST_F(ShellLaunch, ADocumentWithTheExecuteBitGoesToTheOpener) {
    const std::string log = dir.file("Blanq.log");
    test::WriteFile(log, "Info\t[24-05-03 14:07:09]\t正在启动\r\n");
    ASSERT_EQ(::chmod(log.c_str(), 0755), 0);
    EXPECT_TRUE(ShellRun(log, "", "", SW_SHOWNORMAL));
    EXPECT_EQ(OpenerArguments(), Args{log});
    EXPECT_EQ(test::ReadFile(log), "Info\t[24-05-03 14:07:09]\t正在启动\r\n");
}

TEST_F(ShellLaunch, VerbOpenOrNoneOnly) {
    const std::string doc = Touch("doc.txt");
    struct Case {
        const char* verb;
        bool started;
    };
    const Case cases[] = {{"", true}, {"open", true}, {"Open", true}, {"print", false}, {"runas", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        EXPECT_EQ(ShellRun(doc, "", c.verb, SW_SHOWNORMAL), c.started);
        if (c.started) {
            EXPECT_EQ(OpenerArguments(), Args{doc});
        }
    }
}

TEST_F(ShellLaunch, NothingToOpenGivesFalse) {
    const ScopedEnvironmentVariable unset("BLANQ_TEST_UNSET", std::nullopt);
    EXPECT_FALSE(ShellRun("", "", "", SW_SHOWNORMAL));
    EXPECT_FALSE(ShellRun(dir.file("missing.log"), "", "", SW_SHOWNORMAL));
    EXPECT_FALSE(ShellRun("%BLANQ_TEST_UNSET%/x.log", "", "", SW_SHOWNORMAL));
    EXPECT_FALSE(ShellOpen(nullptr, "", "", "", "", SW_SHOWNORMAL));
}

TEST_F(ShellLaunch, MissingOpenerGivesFalse) {
    const std::string empty = MakeFolder(dir.file("empty"));
    const ScopedEnvironmentVariable noOpener("PATH", empty);
    EXPECT_FALSE(ShellRun(Touch("doc.txt"), "", "", SW_SHOWNORMAL));
    EXPECT_FALSE(ShellRun("https://example.com/", "", "", SW_SHOWNORMAL));
    EXPECT_FALSE(ShellOpen(nullptr, "", "mailto:someone@example.com", "", "", SW_SHOWNORMAL));
}

TEST_F(ShellLaunch, ShellOpenPassesAddressesAndResolvesInItsDirectory) {
    const std::string sub = MakeFolder(dir.file("sub"));
    test::WriteFile(sub + "/doc.txt", "content");

    EXPECT_TRUE(ShellOpen(nullptr, "", "https://example.com/changes", "", "", SW_SHOWNORMAL));
    EXPECT_EQ(OpenerArguments(), Args{"https://example.com/changes"});

    EXPECT_TRUE(ShellOpen(nullptr, "", "doc.txt", "", sub, SW_SHOWNORMAL));
    EXPECT_EQ(OpenerArguments(), Args{sub + "/doc.txt"});

    // Only ShellRun expands references.
    Touch("x.log");
    EXPECT_FALSE(ShellOpen(nullptr, "", "%BLANQ_TEST_DIR%/x.log", "", "", SW_SHOWNORMAL));
}

TEST_F(ShellLaunch, ShellOpenStartsAProgramInItsDirectory) {
    const std::string work = MakeFolder(dir.file("work folder"));
    const RecordingProgram tool(dir.file("tool"));
    EXPECT_TRUE(ShellOpen(nullptr, "open", tool.path(), R"(--flag "x y")", work, SW_SHOWNORMAL));
    const auto run = tool.WaitForRun();
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->workingFolder, Physical(work));
    EXPECT_EQ(run->arguments, (Args{"--flag", "x y"}));
}

}  // namespace
}  // namespace blanq
