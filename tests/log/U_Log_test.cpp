#include "log/U_Log.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Utf16Text.h"
#ifndef _WIN32
#include "support/DieWithTest.h"
#include "support/RecordingProgram.h"
#endif
#include "support/OrdinaryUser.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

using test::ReadFile;
using test::TempDir;

// Only CapDropsTheOldestLine reaches this number; the other tests add at most 20 lines to a log,
// so none of them loses a line to the cap.
constexpr int kCap = 10000;

// The hidden file that the process writing a log holds; Blanq.log's is ".Blanq.log.lock".
constexpr char kClaim[] = ".Blanq.log.lock";

// The names in a folder, without the claim of the log that is being written there.
std::vector<std::string> ListNames(const std::string& folder) {
    std::vector<std::string> names;
    for (std::string& name : test::ListNames(folder))
        if (name != kClaim) names.push_back(std::move(name));
    return names;
}

// What the file must hold for these lines: each one followed by CR LF, nothing else.
std::string FileImage(const std::deque<std::string>& lines) {
    std::string image;
    // The ending follows every line, even an empty one: {"b", ""} gives "b\r\n\r\n", and no lines
    // at all give an empty string.
    for (const auto& line : lines) image += line + "\r\n";
    return image;
}

std::string LineText(int n) { return "line " + std::to_string(n); }

// The text of a log line, after its level word and time stamp.
std::string TextOf(const std::string& line) { return line.substr(line.find('\t', line.find('\t') + 1) + 1); }

class TQLogTest : public ::testing::Test {
protected:
    TempDir dir;
    // Built from dir, so dir must stay declared above it: members are initialised in the order of
    // their declaration.
    const std::string logPath = dir.file("Blanq.log");
};

TEST(FormatLogTimeStamp, TwoDigitsForEveryField) {
    struct Case {
        const char* name;
        platform::LocalDateTime when;
        const char* stamp;
    };
    // The year keeps its last two digits, so 2000 gives 00 and 2009 gives 09. Every stamp is
    // therefore 19 characters wide, brackets included, a width the slicing in the next test relies
    // on.
    const Case cases[] = {
        {"afternoon", {2024, 5, 3, 14, 7, 9}, "[24-05-03 14:07:09]"},
        {"midnight of a new century", {2000, 1, 2, 0, 0, 0}, "[00-01-02 00:00:00]"},
        {"last second of a year", {1999, 12, 31, 23, 59, 59}, "[99-12-31 23:59:59]"},
        {"single-digit year of the century", {2009, 10, 1, 9, 5, 30}, "[09-10-01 09:05:30]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatLogTimeStamp(c.when), c.stamp);
    }
}

TEST_F(TQLogTest, CreateTouchesNoFile) {
    test::WriteFile(logPath, "old run\r\n");
    TQLog log(logPath, true, kCap);
    EXPECT_TRUE(log.Lines.empty());
    EXPECT_EQ(log.FileName, logPath);
    EXPECT_EQ(log.MaxLines, kCap);
    EXPECT_TRUE(log.Verbose);
    // Creating the log must leave an earlier run's file alone; it is the first Add that replaces
    // it.
    EXPECT_EQ(ReadFile(logPath), "old run\r\n");
}

TEST_F(TQLogTest, LineIsWordTabStampTabTextAndFileEndsWithCrLf) {
    TQLog log(logPath, false, kCap);
    const std::string text = "正在处理: /tmp/a b.txt [OK]";
    const std::string before = FormatLogTimeStamp(platform::LocalNow());
    log.Add(text, 1);
    const std::string after = FormatLogTimeStamp(platform::LocalNow());

    ASSERT_EQ(log.Lines.size(), 1u);
    const std::string& line = log.Lines[0];
    const std::string head = "Info\t";
    ASSERT_GT(line.size(), head.size() + 19 + 1);
    EXPECT_EQ(line.substr(0, head.size()), head);
    const std::string stamp = line.substr(head.size(), 19);
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\[\d\d-\d\d-\d\d \d\d:\d\d:\d\d\])"))) << stamp;
    // The stamp text sorts as the time does, so it lies between the two readings around the Add.
    EXPECT_LE(before, stamp);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(line.substr(head.size() + 19), "\t" + text);

    EXPECT_EQ(ReadFile(logPath), line + "\r\n");
}

TEST_F(TQLogTest, LevelWords) {
    struct Case {
        int level;
        const char* word;
    };
    const Case cases[] = {{0, "Verbose"}, {1, "Info"},        {2, "Error"},    {3, "Error"},
                          {5, "Error"},   {INT_MAX, "Error"}, {-1, "Verbose"}, {INT_MIN, "Verbose"}};
    TQLog log(logPath, true, kCap);
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        log.Add("x", c.level);
        const std::string head = std::string(c.word) + "\t[";
        EXPECT_EQ(log.Lines.front().substr(0, head.size()), head);
    }
}

TEST_F(TQLogTest, VerboseLinesOnlyWhenVerbose) {
    TQLog quiet(logPath, false, kCap);
    quiet.Add("diagnostic", 0);
    EXPECT_TRUE(quiet.Lines.empty());
    EXPECT_FALSE(test::Exists(logPath));

    quiet.Add("event", 1);
    const std::string saved = ReadFile(logPath);
    // Levels below the table's first are diagnostics too: a quiet log writes none of them.
    for (const int level : {0, -1, -2, INT_MIN}) {
        SCOPED_TRACE("level " + std::to_string(level));
        quiet.Add("diagnostic", level);
        EXPECT_EQ(quiet.Lines.size(), 1u);
        EXPECT_EQ(ReadFile(logPath), saved);
    }

    const std::string verbosePath = dir.file("Verbose.log");
    TQLog verbose(verbosePath, true, kCap);
    verbose.Add("diagnostic", 0);
    ASSERT_EQ(verbose.Lines.size(), 1u);
    EXPECT_EQ(verbose.Lines[0].rfind("Verbose\t", 0), 0u);
    EXPECT_EQ(ReadFile(verbosePath), FileImage(verbose.Lines));
}

TEST_F(TQLogTest, NewestFirstInMemoryAndInFile) {
    TQLog log(logPath, false, kCap);
    for (const char* text : {"first", "second", "third"}) log.Add(text, 1);
    ASSERT_EQ(log.Lines.size(), 3u);
    const std::vector<std::string> expected = {"third", "second", "first"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& line = log.Lines[i];
        EXPECT_EQ(line.substr(line.rfind('\t') + 1), expected[i]);
    }
    EXPECT_EQ(ReadFile(logPath), FileImage(log.Lines));
}

TEST_F(TQLogTest, CapDropsTheOldestLine) {
    TQLog log(logPath, false, kCap);
    for (int n = 1; n <= kCap + 1; ++n) log.Add(LineText(n), 1);

    ASSERT_EQ(log.Lines.size(), static_cast<std::size_t>(kCap));
    auto textOf = [](const std::string& line) { return line.substr(line.rfind('\t') + 1); };
    EXPECT_EQ(textOf(log.Lines.front()), LineText(kCap + 1));
    EXPECT_EQ(textOf(log.Lines.back()), LineText(2));

    const std::string file = ReadFile(logPath);
    EXPECT_EQ(file, FileImage(log.Lines));
    EXPECT_EQ(file.substr(0, file.find("\r\n")), log.Lines.front());
    EXPECT_EQ(file.find("\t" + LineText(1) + "\r\n"), std::string::npos);
}

TEST_F(TQLogTest, FirstAddKeepsExactlyThePreviousRunBesideTheLog) {
    const std::string kept = dir.file("Blanq.1.log");
    const std::string runBefore = "Info\t[20-01-01 00:00:00]\told one\r\nInfo\t[20-01-01 00:00:00]\told two\r\n";
    test::WriteFile(kept, "the run before that\r\n");
    test::WriteFile(logPath, runBefore);
    {
        TQLog log(logPath, false, kCap);
        log.Add("new run", 1);
        EXPECT_EQ(log.FileName, logPath);
        EXPECT_EQ(ReadFile(logPath), FileImage(log.Lines));
        EXPECT_EQ(log.Lines.size(), 1u);
        EXPECT_EQ(ReadFile(kept), runBefore);
        // Only the first save of a run moves a log aside.
        log.Add("second line", 1);
        EXPECT_EQ(ReadFile(kept), runBefore);
    }
    const std::string lastRun = ReadFile(logPath);
    TQLog next(logPath, false, kCap);
    next.Add("the run after", 1);
    EXPECT_EQ(ReadFile(kept), lastRun);
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"Blanq.1.log", "Blanq.log"}));
}

TEST_F(TQLogTest, APreviousLogThatCannotBeMovedAsideLeavesTheKeptOneWholeAndIsSaidOnce) {
    // A folder in the kept log's place, with content: no move can replace it.
    const std::string kept = dir.file("Blanq.1.log");
    ASSERT_TRUE(test::MakeFolder(kept));
    test::WriteFile(kept + "/inside", "stays");
    test::WriteFile(logPath, "the run before\r\n");
    TQLog log(logPath, false, kCap);
    log.Add("first", 1);
    log.Add("second", 1);
    ASSERT_EQ(log.Lines.size(), 3u);
    // Said at the first save, right after the line that made it.
    EXPECT_EQ(TextOf(log.Lines[2]), "first");
    EXPECT_EQ(TextOf(log.Lines[1]), kPreviousLogNotKept + kept);
    EXPECT_EQ(log.Lines[1].rfind("Info\t", 0), 0u);
    EXPECT_EQ(ReadFile(logPath), FileImage(log.Lines));
    EXPECT_EQ(ReadFile(kept + "/inside"), "stays");
}

TEST_F(TQLogTest, ABatchIsRecordedInItsOrderAndTheCapHoldsAtItsEnd) {
    TQLog log(logPath, false, 5);
    log.Add("before", 1);
    std::vector<std::string> batch;
    for (int n = 1; n <= 7; ++n) batch.push_back(LineText(n));
    batch.push_back("a\nforged\tline");
    log.Add(batch, 1);
    ASSERT_EQ(log.Lines.size(), 5u);
    EXPECT_EQ(TextOf(log.Lines[0]),
              "a\xE2\x90\x8A"
              "forged\xE2\x90\x89line");
    for (int i = 1; i < 5; ++i) EXPECT_EQ(TextOf(log.Lines[static_cast<std::size_t>(i)]), LineText(8 - i));
    EXPECT_EQ(ReadFile(logPath), FileImage(log.Lines));
    // Diagnostics of a quiet log are no lines, in a batch as alone.
    log.Add(std::vector<std::string>{"diagnostic"}, 0);
    EXPECT_EQ(TextOf(log.Lines[0]),
              "a\xE2\x90\x8A"
              "forged\xE2\x90\x89line");
    TQLog::Add(nullptr, batch, 1);
}

TEST_F(TQLogTest, ANameCannotForgeALine) {
    TQLog log(logPath, false, kCap);
    log.Add("正在处理: /home/u/a [失败]\r\nInfo\t[24-05-03 14:07:09]\t正在处理: /home/v/contract.pdf [OK] [失败]", 1);
    ASSERT_EQ(log.Lines.size(), 1u);
    const std::string file = ReadFile(logPath);
    EXPECT_EQ(file.find("\r\n"), file.size() - 2);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\t'), 2);
}

// Names of an old Latin-1 folder, a system's words in another code page, a server's bytes: the file stays UTF-8, one
// line alone as in a batch, so that the tools that read text read it whole.
TEST_F(TQLogTest, TheFileIsUtf8WhateverATextHolds) {
    TQLog log(logPath, true, kCap);
    log.Add("正在处理: /home/u/caf\xE9.txt [失败]", 1);
    log.Add(std::vector<std::string>{"已接收文件: /srv/r\xE9sum\xE9", "\xC0\xAF\xED\xA0\x80"}, 1);
    log.Add(
        "Blanq 更新自检: 服务器错误 (\xFF\xFE"
        "1.0)",
        0);
    ASSERT_EQ(log.Lines.size(), 4u);
    EXPECT_EQ(TextOf(log.Lines[3]), "正在处理: /home/u/caf<0xE9>.txt [失败]");
    EXPECT_EQ(TextOf(log.Lines[2]), "已接收文件: /srv/r<0xE9>sum<0xE9>");
    EXPECT_EQ(TextOf(log.Lines[1]), "<0xC0><0xAF><0xED><0xA0><0x80>");
    EXPECT_EQ(TextOf(log.Lines[0]), "Blanq 更新自检: 服务器错误 (<0xFF><0xFE>1.0)");
    const std::string file = ReadFile(logPath);
    EXPECT_EQ(file, FileImage(log.Lines));
    // Read as UTF-8 and written back, the file is the same: not one byte of it had to be replaced.
    EXPECT_EQ(platform::EncodeUtf8(platform::DecodeUtf8(file, false), false), file);
}

TEST_F(TQLogTest, ReadOnlyLogStaysAsItIsAndLinesStillCount) {
    test::WriteFile(logPath, "kept\r\n");
    ASSERT_TRUE(platform::RemoveOwnerWritePermission(logPath));
    TQLog log(logPath, false, kCap);

    log.Add("one", 1);
    log.Add("two", 2);
    ASSERT_EQ(log.Lines.size(), 2u);
    EXPECT_EQ(TextOf(log.Lines[0]), "two");
    EXPECT_EQ(TextOf(log.Lines[1]), "one");
    // The folder still takes new files, so on POSIX a rename over the log could succeed. The save
    // has to respect the read-only state of the file itself.
    EXPECT_EQ(ReadFile(logPath), "kept\r\n");
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"Blanq.log"});
}

#ifndef _WIN32
// The log itself may be written while its folder takes no new file (a shared or managed folder).
TEST(TQLogFolder, AFolderThatTakesNoNewFileStillGetsItsLogWritten) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string folder = dir.file("closed");
    ASSERT_TRUE(test::MakeFolder(folder));
    const std::string path = folder + "/Blanq.log";
    test::WriteFile(path, "an earlier run's much longer log line\r\n");
    // Both the file and its folder go to the user, so that the folder's missing write permission
    // is the only obstacle left. The folder is closed last, since the log had to be created in it
    // first.
    test::GiveToOrdinaryUser(path.c_str());
    test::GiveToOrdinaryUser(folder.c_str());
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    TQLog log(path, false, kCap);
    {
        test::AsOrdinaryUser user;
        // Root is not held back by permission bits, so a run that stays root would prove nothing
        // about a closed folder.
        if (!test::AsOrdinaryUser::Ordinary()) GTEST_SKIP() << "cannot act as an ordinary user";
        log.Add("first", 1);
        log.Add("second", 1);
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(ReadFile(path), FileImage(log.Lines));
    EXPECT_EQ(ListNames(folder), std::vector<std::string>{"Blanq.log"});
}
#endif

TEST_F(TQLogTest, MissingFolderIsRetriedByTheNextAdd) {
    const std::string folder = dir.file("VO Zoreroriz");
    TQLog log(folder + "/Blanq.log", false, kCap);

    log.Add("before the folder", 1);
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_EQ(TextOf(log.Lines[0]), "before the folder");
    // Add does not create the missing folder; the line waits in memory.
    EXPECT_TRUE(ListNames(dir.path()).empty());

    ASSERT_TRUE(test::MakeFolder(folder));
    log.Add("after the folder", 1);
    ASSERT_EQ(log.Lines.size(), 2u);
    // A save writes all of Lines, so the second Add also stores the line that the first could not.
    EXPECT_EQ(ReadFile(folder + "/Blanq.log"), FileImage(log.Lines));
    EXPECT_EQ(ListNames(folder), std::vector<std::string>{"Blanq.log"});
}

TEST_F(TQLogTest, SavesLeaveNoTemporaryFileBehind) {
    TQLog log(logPath, false, kCap);
    for (int n = 1; n <= 20; ++n) log.Add(LineText(n), 1);
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"Blanq.log"});
}

TEST_F(TQLogTest, FailedReplaceLeavesNoTemporaryFileBehind) {
    // A folder in the log's place: the new content is written beside it, then cannot be moved over it.
    ASSERT_TRUE(test::MakeFolder(logPath));
    TQLog log(logPath, false, kCap);
    log.Add("cannot land", 1);
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_EQ(TextOf(log.Lines[0]), "cannot land");
    // The name listed here is the folder standing in the log's place; any leftover beside it would
    // make the list longer.
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"Blanq.log"});
    EXPECT_TRUE(ListNames(logPath).empty());
}

TEST_F(TQLogTest, AddThroughEmptyReferenceDoesNothing) {
    // A null log is a valid target for the static Add, so a caller without a log needs no check of
    // its own.
    TQLog::Add(nullptr, "nobody listens", 1);
    EXPECT_TRUE(ListNames(dir.path()).empty());

    TQLog log(logPath, false, kCap);
    TQLog::Add(&log, "through a reference", 1);
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_EQ(ReadFile(logPath), FileImage(log.Lines));
}

TEST_F(TQLogTest, SaveWritesWhatLinesHold) {
    TQLog log(logPath, false, kCap);
    log.Lines = {"b", "", "a\ttab"};
    log.Save();
    EXPECT_EQ(ReadFile(logPath), "b\r\n\r\na\ttab\r\n");
    log.Lines.clear();
    log.Save();
    EXPECT_EQ(ReadFile(logPath), "");
}

#ifndef _WIN32
TEST_F(TQLogTest, OpenHandsTheFileToTheDesktopOpener) {
    const std::string bin = dir.file("bin");
    ASSERT_TRUE(test::MakeFolder(bin));
    const test::RecordingProgram opener(bin + "/xdg-open");
    const char* oldPath = std::getenv("PATH");
    const test::ScopedEnvironmentVariable path("PATH", bin + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));

    TQLog log(logPath, false, kCap);
    log.Add("something to read", 1);
    log.Open();
    const auto run = opener.WaitForRun();
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->arguments, std::vector<std::string>{logPath});
}

// Copies started at the same moment (from several program files) meet the log together and run on side by side: one
// writes it, every other one a log of its own beside it, and the previous run is kept once, whole. Several rounds,
// since which copy comes first is the system's choice.
TEST_F(TQLogTest, CopiesStartedTogetherKeepThePreviousRunOnceAndWriteALogEach) {
    constexpr int kCopies = 8;
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string folder = dir.file("round " + std::to_string(round));
        ASSERT_TRUE(test::MakeFolder(folder));
        const std::string path = folder + "/Blanq.log";
        test::WriteFile(path, "the run before\r\n");
        // start: closed to let every copy go at once; written: one byte per copy once its line is saved; end:
        // closed to let them end, only after all have written, so no copy's log is the run before another's.
        int start[2], written[2], end[2];
        ASSERT_EQ(::pipe(start), 0);
        ASSERT_EQ(::pipe(written), 0);
        ASSERT_EQ(::pipe(end), 0);
        const pid_t parent = ::getpid();
        std::vector<pid_t> copies;
        for (int i = 0; i < kCopies; ++i) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                test::DieWithParent(parent);
                ::close(start[1]);
                ::close(written[0]);
                ::close(end[1]);
                char byte;
                if (::read(start[0], &byte, 1) != 0) ::_exit(2);
                TQLog log(path, false, kCap);
                log.Add("copy " + std::to_string(::getpid()), 1);
                if (::write(written[1], "w", 1) != 1) ::_exit(3);
                if (::read(end[0], &byte, 1) != 0) ::_exit(4);
                ::_exit(0);
            }
            copies.push_back(pid);
        }
        ::close(start[0]);
        ::close(written[1]);
        ::close(end[0]);
        ::close(start[1]);
        char byte;
        for (int i = 0; i < kCopies; ++i) ASSERT_EQ(::read(written[0], &byte, 1), 1);
        ::close(written[0]);
        ::close(end[1]);
        for (const pid_t pid : copies) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }

        EXPECT_EQ(ReadFile(folder + "/Blanq.1.log"), "the run before\r\n");
        const std::string shared = ReadFile(path);
        int writers = 0;
        for (const pid_t pid : copies) {
            const std::string line = "\tcopy " + std::to_string(pid) + "\r\n";
            const std::string own = ReadFile(folder + "/Blanq-" + std::to_string(pid) + ".log");
            if (shared.find(line) != std::string::npos) {
                ++writers;
                EXPECT_EQ(own, "");
            } else {
                EXPECT_NE(own.find(line), std::string::npos) << "copy " << pid << " wrote no log";
                EXPECT_EQ(std::count(own.begin(), own.end(), '\n'), 1);
            }
        }
        EXPECT_EQ(writers, 1);
        EXPECT_EQ(std::count(shared.begin(), shared.end(), '\n'), 1) << shared;
    }
}
#endif

}  // namespace
}  // namespace blanq
