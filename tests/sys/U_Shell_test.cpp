#include "sys/U_Shell.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/Patience.h"
#ifndef _WIN32
#include "support/RecordingProgram.h"
#endif
#include "platform/FileSystem.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

#ifndef _WIN32
using test::RecordingProgram;
#endif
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
#ifdef _WIN32
        {"%blanq_test_a%", "alpha"},  // Windows' variable names compare without regard to case
#else
        {"%blanq_test_a%", "%blanq_test_a%"},
#endif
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
        {"https://example.com/", true},
        {"mailto:someone@example.com", true},
        {"file:///tmp/x", true},
        {"svn+ssh://h/r", true},
        {"a.b-c:", true},
        {"x:", false},
        {"1http://x", false},
        {"/tmp/a:b", false},
        {"docs/a:b", false},
        {"noscheme", false},
        {"", false},
        {"-x:y", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HasAddressScheme(c.text), c.scheme);
    }
}

#ifdef _WIN32
// Real launches through the shell: a recording program, copied under a name of the test's choice, notes how it was
// started. Documents and addresses would start the system's own viewers, so only programs are started here.
class WindowsRecorder {
public:
    explicit WindowsRecorder(const std::string& path) : path_(path), record_(path + ".record") {
        std::error_code ec;
        std::filesystem::copy_file(BLANQ_RECORDING_PROGRAM, std::filesystem::path(Wide(path)), ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    const std::string& path() const { return path_; }

    // The working folder, then the arguments; empty when no run recorded within the patience of the tests.
    std::optional<Args> WaitForRun() const {
        const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const auto text = platform::ReadWholeFile(record_, 1u << 20)) {
                platform::RemoveFile(record_);
                Args fields;
                std::size_t start = 0;
                for (std::size_t end; (end = text->find('\0', start)) != std::string::npos; start = end + 1)
                    fields.push_back(text->substr(start, end - start));
                return fields;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

private:
    static std::wstring Wide(const std::string& utf8) {
        std::wstring out(utf8.size(), L'\0');
        out.resize(static_cast<std::size_t>(::MultiByteToWideChar(
            CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), static_cast<int>(out.size()))));
        return out;
    }

    std::string path_;
    std::string record_;
};

TEST(ShellLaunch, AProgramStartsWithItsParametersAsList) {
    TempDir dir;
    const WindowsRecorder tool(dir.file("my tool.exe"));
    struct Case {
        const char* name;
        const char* parameters;
        Args arguments;
    };
    const Case cases[] = {
        {"no parameters give no argument", "", {}},
        {"split, quoted, never evaluated",
         R"(one "two words" %PATH% 'x' -z "a\"b" "C:\a b\\")",
         {"one", "two words", "%PATH%", "'x'", "-z", R"(a"b)", R"(C:\a b\)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ShellRun(tool.path(), c.parameters, "", SW_SHOWNORMAL));
        const auto run = tool.WaitForRun();
        ASSERT_TRUE(run.has_value());
        ASSERT_FALSE(run->empty());
        EXPECT_EQ(Args(run->begin() + 1, run->end()), c.arguments);
    }
}

TEST(ShellLaunch, ShellOpenStartsAProgramInItsDirectory) {
    TempDir dir;
    const std::string work = dir.file("work folder");
    ASSERT_TRUE(test::MakeFolder(work));
    const WindowsRecorder tool(dir.file("tool.exe"));
    EXPECT_TRUE(ShellOpen(nullptr, "open", tool.path(), R"(--flag "x y")", work, SW_SHOWNORMAL));
    const auto run = tool.WaitForRun();
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(*run, (Args{work, "--flag", "x y"}));
}

TEST(ShellLaunch, NothingToOpenGivesFalse) {
    TempDir dir;
    const ScopedEnvironmentVariable unset("BLANQ_TEST_UNSET", std::nullopt);
    EXPECT_FALSE(ShellRun("", "", "", SW_SHOWNORMAL));
    EXPECT_FALSE(ShellRun(dir.file("missing.log"), "", "", SW_SHOWNORMAL));
    EXPECT_FALSE(ShellRun("%BLANQ_TEST_UNSET%\\x.log", "", "", SW_SHOWNORMAL));
    EXPECT_FALSE(ShellRun(dir.file("tool.exe"), "", "print", SW_SHOWNORMAL));
    EXPECT_FALSE(ShellOpen(nullptr, "", "", "", "", SW_SHOWNORMAL));
}
#else
// Real launches: a recording stand-in for the desktop opener comes first on PATH.
class ShellLaunch : public ::testing::Test {
protected:
    ShellLaunch()
        : bin(MakeFolder(dir.file("bin"))),
          opener(bin + "/xdg-open"),
          path("PATH", bin + ":" + OldPath()),
          testDir("BLANQ_TEST_DIR", dir.path()) {}

    // Returns the folder so that it can be used in the member initializers. A failed creation is
    // recorded without stopping, as ASSERT needs a function returning void.
    static std::string MakeFolder(const std::string& folder) {
        EXPECT_TRUE(test::MakeFolder(folder)) << folder;
        return folder;
    }
    // getenv gives null when PATH is absent, and a std::string must not be built from null, hence
    // the fallback.
    static std::string OldPath() {
        const char* old = std::getenv("PATH");
        return old ? old : "/usr/bin:/bin";
    }
    std::string Touch(const std::string& name) const {
        const std::string file = dir.file(name);
        test::WriteFile(file, "content");
        return file;
    }
    // Resolves symbolic links, because a process may report its working folder by the real path
    // when the temporary folder lies behind a link.
    static std::string Physical(const std::string& folder) { return std::filesystem::canonical(folder).string(); }

    // The arguments the opener received; fails the test when it was not started in time.
    Args OpenerArguments() const {
        const auto run = opener.WaitForRun();
        // Cleared even after a failed wait, so each case starts without a record from the one
        // before.
        opener.Clear();
        if (!run) {
            ADD_FAILURE() << "the opener was not started";
            return {};
        }
        return run->arguments;
    }

    // The order of these members matters: they are built from top to bottom, and bin needs dir,
    // opener needs the bin folder, and path needs bin. Destruction runs in reverse, so the
    // environment variables go before the folder they point into.
    TempDir dir;
    const std::string bin;
    const RecordingProgram opener;
    const ScopedEnvironmentVariable path;
    const ScopedEnvironmentVariable testDir;
};

TEST_F(ShellLaunch, DocumentsAndAddressesReachTheOpenerAsOneUnchangedArgument) {
    // The relative "-rf.txt" is looked up in this folder. The opener is expected to get its full
    // path, which no longer starts with a dash and so cannot be read as an option.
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
        {"split, quoted, never evaluated",
         R"(one "two words" $HOME 'x' -z "a\"b")",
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
    // The mode allows execution, but the text has neither a program header nor a "#!" line, so the
    // system cannot start it. The content is compared afterwards to show that the launch left it
    // alone.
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
        // Refused verbs skip the wait, since OpenerArguments records a failure when no run
        // arrives.
        if (c.started) {
            EXPECT_EQ(OpenerArguments(), Args{doc});
        }
    }
}

TEST_F(ShellLaunch, NothingToOpenGivesFalse) {
    // With the variable absent the reference stays in the path as text, which then names no
    // existing file.
    const ScopedEnvironmentVariable unset("BLANQ_TEST_UNSET", std::nullopt);
    EXPECT_FALSE(ShellRun("", "", "", SW_SHOWNORMAL));
    EXPECT_FALSE(ShellRun(dir.file("missing.log"), "", "", SW_SHOWNORMAL));
    EXPECT_FALSE(ShellRun("%BLANQ_TEST_UNSET%/x.log", "", "", SW_SHOWNORMAL));
    EXPECT_FALSE(ShellOpen(nullptr, "", "", "", "", SW_SHOWNORMAL));
}

TEST_F(ShellLaunch, MissingOpenerGivesFalse) {
    const std::string empty = MakeFolder(dir.file("empty"));
    // Replaces PATH instead of extending it, so neither the fixture's recorder nor an installed
    // opener can be found. This local ends before the fixture's members, so the values are
    // restored in the right order.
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

    // The relative name is resolved against the directory argument, as the expected full path
    // under sub shows.
    EXPECT_TRUE(ShellOpen(nullptr, "", "doc.txt", "", sub, SW_SHOWNORMAL));
    EXPECT_EQ(OpenerArguments(), Args{sub + "/doc.txt"});

    // Only ShellRun expands references.
    Touch("x.log");
    // The file exists at the expanded path, so a false result shows that the reference was taken
    // literally.
    EXPECT_FALSE(ShellOpen(nullptr, "", "%BLANQ_TEST_DIR%/x.log", "", "", SW_SHOWNORMAL));
}

TEST_F(ShellLaunch, ShellOpenStartsAProgramInItsDirectory) {
    const std::string work = MakeFolder(dir.file("work folder"));
    const RecordingProgram tool(dir.file("tool"));
    EXPECT_TRUE(ShellOpen(nullptr, "open", tool.path(), R"(--flag "x y")", work, SW_SHOWNORMAL));
    const auto run = tool.WaitForRun();
    ASSERT_TRUE(run.has_value());
    // Compared in resolved form, unlike the arguments, which must arrive exactly as split.
    EXPECT_EQ(run->workingFolder, Physical(work));
    EXPECT_EQ(run->arguments, (Args{"--flag", "x y"}));
}

#endif

}  // namespace
}  // namespace blanq
