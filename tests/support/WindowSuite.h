// What every window suite sets up for each test function: a private home with its own data, config and state
// folders (APPDATA and LOCALAPPDATA on Windows), the folder "files" below it for the files a test lists, the
// account's registry values a window writes kept and put back on Windows, the window started, its log read, and a
// clean-up that ends a deletion run a failed check left behind before the window goes.
//
// A suite derives from it beside QObject and calls OpenWindowTest() in init() and CloseWindowTest() in cleanup();
// what the suite adds of its own (stand-in programs, servers) it sets up after the one and takes down between
// CloseWindow() and the other.
#pragma once

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "app/U_MainDlg.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#ifdef _WIN32
#include "support/Registry.h"
#endif

namespace blanq::test {

// The program's own path as the system reports it to a started program: with the system's own delimiter.
std::string WindowProgramPath();

// One line of the program's log: its level word and its text (what follows the time stamp).
struct LogLine {
    std::string level;
    std::string text;
};
// The lines of a log, oldest first, as the window keeps them (newest first) or as its file holds them.
std::vector<LogLine> LogLinesOf(const TQLog& log);
// The log file of a window test's home (below its data folder), oldest line first; empty when there is none.
QStringList LogFileLines(const std::string& home);
// The text of a whole log line: what follows the level word and the time stamp.
QString LogLineText(const QString& line);

// Ends a deletion run that a test left behind, and closes the window; nothing when there is no window.
void CloseWindowEndingItsRun(std::unique_ptr<TMainDlg>& window);

// Presses 删除 as a user does and waits until the run has ended: every row handed out, the last worker done and the
// one box, "完成!", answered. Empty when it went so; else what went otherwise. The box's line of counts goes to
// tally where one is given.
QString RunToTheEnd(TMainDlg& window, QString* tally = nullptr);

class WindowSuite {
protected:
    WindowSuite() = default;
    ~WindowSuite() = default;
    WindowSuite(const WindowSuite&) = delete;
    WindowSuite& operator=(const WindowSuite&) = delete;

    // The folders and settings of one test function (from init()); a failed step fails the test function.
    void OpenWindowTest();
    // Ends the window and everything OpenWindowTest() set up, in the reverse order (from cleanup()).
    void CloseWindowTest();
    // The window goes, after its run was ended; the folders stay.
    void CloseWindow() { CloseWindowEndingItsRun(dlg_); }

    std::string Home() const { return home_->path(); }
    // A runtime folder of the test's own, the owner's alone, in XDG_RUNTIME_DIR (from UseOwnRuntimeFolder()): the
    // lock and the socket of the copies a test starts are theirs alone. Its path is short enough for their socket
    // however deep the temporary folder lies, so it may lie outside Home().
    std::string Runtime() const { return runtime_ ? runtime_->path() : std::string(); }
    void UseOwnRuntimeFolder();

    // A file of the folder "files", as this platform writes the name (see TempDir::file).
    std::string File(const std::string& name) const { return home_->file("files/" + name); }

    // The window, made as the program makes it with these arguments; the suite shows and activates it as it needs.
    TMainDlg& StartWindow(std::vector<std::string> arguments = {});

    // The window's log, oldest line first: each line's level and text, or the texts alone.
    std::vector<LogLine> LogLines() const { return LogLinesOf(*dlg_->Log); }
    QStringList LogTexts() const;

    std::unique_ptr<TempDir> home_;
    std::unique_ptr<TempDir> runtime_;
    std::unique_ptr<IsolatedHome> env_;
    std::unique_ptr<TMainDlg> dlg_;
#ifdef _WIN32
    // The program path the window records and its log setting are the account's registry values.
    std::unique_ptr<RegistryValuesKept> registry_;
#endif
};

}  // namespace blanq::test

// In a Qt Test function: the run of RunToTheEnd, and the test fails when it did not end so.
#define BLANQ_RUN_TO_THE_END(...)                                          \
    do {                                                                   \
        const QString blanqWhyNot = blanq::test::RunToTheEnd(__VA_ARGS__); \
        QVERIFY2(blanqWhyNot.isEmpty(), qPrintable(blanqWhyNot));          \
    } while (false)
