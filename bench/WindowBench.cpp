// (d) Filling the main window's file list, (f) a deletion run through the window and (h) a crowd of names handed
// over by a second copy, all in this process with the window on the offscreen platform.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "Benches.h"
#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "desktop/U_AppInstances.h"
#include "sys/U_UnicodeUtils.h"

extern char** environ;

namespace blanq::bench {
namespace {

constexpr int kRunFileBytes = 4096;
// What the design allows the run per file: one tick of the run's timer starts one worker.
constexpr double kTickSeconds = 0.1;

// Presses OK on every message box as soon as it shows, as a user would, and notes that it came.
class BoxDismisser : public QObject {
public:
    BoxDismisser() { qApp->installEventFilter(this); }
    ~BoxDismisser() override { qApp->removeEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                seen = true;
                QTimer::singleShot(0, box, [box] {
                    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
                });
            }
        }
        return false;
    }
};

// The longest gap between two turns of the event loop: a zero-interval timer fires once per turn, so a gap between
// two of its shots is time the user-interface thread spent elsewhere.
class StallMeter : public QObject {
public:
    StallMeter() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0) longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    double LongestMillis() const { return static_cast<double>(longest_) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 longest_ = 0;
};

std::unique_ptr<TMainDlg> StartedWindow() {
    auto dlg = std::make_unique<TMainDlg>(StartupInfo{BLANQ_EXECUTABLE, {}});
    dlg->show();
    dlg->AppEvtActivate();
    QCoreApplication::processEvents();
    return dlg;
}

// Seconds for count AddFile calls on a fresh window: distinct paths, or one path again and again after a first.
double TimeAdds(const std::vector<std::u16string>& paths, int count, bool repeated) {
    const std::unique_ptr<TMainDlg> dlg = StartedWindow();
    if (repeated) dlg->AddFile(paths.front());
    const Stopwatch clock;
    for (int i = 0; i < count; ++i) dlg->AddFile(paths[repeated ? 0 : static_cast<std::size_t>(i)]);
    const double seconds = clock.Seconds();
    const int expected = repeated ? 1 : count;
    if (dlg->Rows().Count() != expected) throw std::runtime_error("the list did not hold the rows it should");
    return seconds;
}

// The program's file as a started copy names itself (/proc/self/exe: every link resolved). The running copy's
// channel is derived from this path, so the window here and the copy started below meet at the same socket.
std::string ProgramAsItNamesItself() {
    std::error_code error;
    const std::string canonical = std::filesystem::canonical(BLANQ_EXECUTABLE, error).string();
    return error ? std::string(BLANQ_EXECUTABLE) : canonical;
}

// Starts the real program in folder with arguments, its output to /dev/null and its error output to errorFile.
pid_t StartCopy(const std::string& folder, const std::vector<std::string>& arguments, const std::string& errorFile) {
    std::vector<std::string> args{ProgramAsItNamesItself()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error(std::string("cannot start the second copy: ") + std::strerror(spawned));
    return pid;
}

// Waits for a started copy to end; its exit status, or 128 + the signal that ended it.
int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

void RunListBench(const Options& options, Report& report) {
    const ScratchFolder folder(options.scratchRoot, "blanq-bench-list");
    const int largest = *std::max_element(options.listSizes.begin(), options.listSizes.end());
    // Paths of ordinary length in a real folder; the files need not exist, the list shows a missing file's size as
    // empty and the look-up fails as fast as a real stat.
    std::vector<std::u16string> paths;
    paths.reserve(static_cast<std::size_t>(largest));
    for (int i = 0; i < largest; ++i) {
        paths.push_back(AnsiToWide(folder.Path() + "/Documents/Projects/2024/report " + std::to_string(i) + ".pdf"));
    }
    for (const bool repeated : {false, true}) {
        for (const int size : options.listSizes) {
            std::fprintf(stderr, "  (d) %d %s AddFile calls\n", size, repeated ? "repeated" : "distinct");
            std::vector<double> micros;
            for (int run = 0; run < options.repeat; ++run) micros.push_back(TimeAdds(paths, size, repeated) * 1e6);
            Measurement m;
            m.title = "(d) list AddFile ×" + std::to_string(size) + (repeated ? ", one path repeated" : ", distinct");
            m.unit = "ms total";
            const double median = Median(micros);
            m.blanq = Figure{"Blanq TMainDlg::AddFile", median / 1000.0,
                             RunsRemark(micros.size(), static_cast<std::size_t>(options.repeat)) + ", " +
                                 FormatFigure(median / size) + " µs/call"};
            m.peers.push_back(Figure{"goal: 100000 calls in 500 ms, linear", 500.0 * size / 100000.0,
                                     "the goal scaled to " + std::to_string(size) + " calls"});
            report.Add(std::move(m));
        }
    }
    report.Note(
        "(d) Each size starts from a fresh, activated window (offscreen). Distinct paths are new rows, each "
        "with its size looked up and the size column fitted; a repeated path is refused by the duplicate "
        "test. The peer row is the goal itself, scaled linearly to the size, so the ratio reads as the "
        "share of the goal used.");
}

void RunDeletionRunBench(const Options& options, Report& report) {
    std::vector<double> seconds;
    std::vector<double> stalls;
    for (int run = 0; run < options.repeat; ++run) {
        std::fprintf(stderr, "  (f) deletion run of %d files, run %d\n", options.runFiles, run + 1);
        const ScratchFolder folder(options.scratchRoot, "blanq-bench-run");
        const std::string content = PseudoRandomBytes(kRunFileBytes, 0x5EED0004);
        const std::unique_ptr<TMainDlg> dlg = StartedWindow();
        for (int i = 0; i < options.runFiles; ++i) {
            const std::string name = folder.Child("file " + std::to_string(i) + ".bin");
            WriteNewFile(name, content);
            dlg->AddFile(AnsiToWide(name));
        }
        SyncFileSystemOf(folder.Path());
        BoxDismisser dismisser;
        const Stopwatch clock;
        StallMeter meter;
        dlg->delete_btnClick();
        while (!dismisser.seen || dlg->Run().Busy) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (clock.Seconds() > options.runFiles * kTickSeconds * 4 + 30)
                throw std::runtime_error("the run did not end");
        }
        seconds.push_back(clock.Seconds());
        stalls.push_back(meter.LongestMillis());
        if (CountEntries(folder.Path()) != 0) throw std::runtime_error("the run left files behind");
    }
    const double floor = options.runFiles * kTickSeconds;
    Measurement total;
    total.title = "(f) deletion run, " + std::to_string(options.runFiles) + " files of 4 KiB";
    total.unit = "s";
    total.blanq = Figure{"Blanq window run, click to \"完成!\"", Median(seconds),
                         RunsRemark(seconds.size(), static_cast<std::size_t>(options.repeat))};
    total.peers.push_back(Figure{"floor: " + std::to_string(options.runFiles) + " × 100 ms", floor, "the design"});
    report.Add(std::move(total));
    Measurement stall;
    stall.title = "(f) deletion run, longest event-loop stall";
    stall.unit = "ms";
    stall.blanq = Figure{"Blanq user-interface thread", Median(stalls),
                         "median of the longest per run; worst " +
                             FormatFigure(*std::max_element(stalls.begin(), stalls.end())) + " ms"};
    stall.peers.push_back(Figure{"goal: one frame", 16.0, "16 ms"});
    report.Add(std::move(stall));
    report.Note(
        "(f) A fresh activated window (offscreen) lists the files; the clock runs from the delete button's "
        "click to the \"完成!\" box with no worker left, the box pressed away at once. The stall is the "
        "longest gap between two turns of the event loop during the run, seen by a zero-interval timer.");
}

void RunCrowdBench(const Options& options, Report& report) {
    const ScratchFolder folder(options.scratchRoot, "blanq-bench-crowd");
    // Real files, named as a shell's "blanq *" in their folder names them: the copy makes each name absolute in its
    // own working folder before it hands them over, and the short names keep the command line within its bounds.
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(options.crowdNames));
    std::size_t argumentBytes = 0;
    for (int i = 0; i < options.crowdNames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "report %05d.txt", i);
        names.emplace_back(name);
        WriteNewFile(folder.Child(names.back()), "a line of a report\n");
        argumentBytes += names.back().size() + 1 + sizeof(char*);
    }
    if (argumentBytes > ArgumentBudget()) throw std::runtime_error("the names do not fit on one command line");
    SyncFileSystemOf(folder.Path());
    const std::string errorFile = folder.Child(".copy-errors");
    // The copies meet at a socket in the session's runtime folder, whose path the system bounds at 107 bytes: the
    // benchmark's home under $TMPDIR can be too deep for it, so the window and the copy get a short one of their own
    // (the copy inherits it with the rest of the environment).
    const ScratchFolder runtime("/tmp", "blanq-bench-rt");
    const std::string runtimeBefore = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    struct RuntimeRestorer {
        std::string before;
        ~RuntimeRestorer() {
            if (before.empty())
                ::unsetenv("XDG_RUNTIME_DIR");
            else
                ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
        }
    } restorer{runtimeBefore};

    std::vector<double> seconds, stalls, senderSeconds, listings;
    std::vector<int> exits;
    for (int run = 0; run < options.repeat; ++run) {
        std::fprintf(stderr, "  (h) %d names handed over, run %d\n", options.crowdNames, run + 1);
        // The running copy: a fresh activated window that listens as the program's own does.
        const std::unique_ptr<TMainDlg> dlg = StartedWindow();
        TAppInstances instances(ProgramAsItNamesItself());
        if (const auto result = instances.Start({}); result != TAppInstances::StartResult::Running)
            throw std::runtime_error("the window could not become the running copy (result " +
                                     std::to_string(static_cast<int>(result)) + ")");
        instances.SetMainWindow(dlg.get());
        TMainDlg* window = dlg.get();
        // How long the window spends listing each hand-over it is given: a part of the longest stall.
        double listing = 0;
        instances.OnCmdLineReceived = [window, &listing](const std::vector<std::string>& received) {
            const Stopwatch took;
            window->JvAppInstancesCmdLineReceived(received);
            listing = std::max(listing, took.Seconds());
        };
        QCoreApplication::processEvents();
        const int before = dlg->Rows().Count();
        const int wanted = before + options.crowdNames;

        StallMeter meter;
        const Stopwatch clock;
        const pid_t sender = StartCopy(folder.Path(), names, errorFile);
        // The copy's end is watched from a thread of its own, so its moment is not the moment the window's event
        // loop next comes round.
        std::atomic<int> exitStatus{-1};
        double sent = -1;
        std::thread waiter([&] {
            const int status = WaitForExit(sender);
            sent = clock.Seconds();
            exitStatus.store(status < 0 ? 255 : status);
        });
        double listed = -1;
        while (listed < 0 || exitStatus.load() < 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (listed < 0 && dlg->Rows().Count() >= wanted) {
                listed = clock.Seconds();
                meter.Stop();
            }
            if (clock.Seconds() > 120) {
                ::kill(sender, SIGKILL);
                waiter.join();
                throw std::runtime_error("after 120 s the window listed " +
                                         std::to_string(dlg->Rows().Count() - before) + " of " +
                                         std::to_string(options.crowdNames) +
                                         " names; the copy said: " + ReadWholeFile(errorFile).substr(0, 300));
            }
        }
        waiter.join();
        if (dlg->Rows().Count() != wanted)
            throw std::runtime_error("the window listed " + std::to_string(dlg->Rows().Count() - before) +
                                     " names, not " + std::to_string(options.crowdNames));
        seconds.push_back(listed);
        stalls.push_back(meter.LongestMillis());
        senderSeconds.push_back(sent);
        listings.push_back(listing * 1000);
        exits.push_back(exitStatus.load());
    }
    const bool allZero = std::all_of(exits.begin(), exits.end(), [](int e) { return e == 0; });
    std::string exitText;
    for (const int e : exits) exitText += (exitText.empty() ? "" : ", ") + std::to_string(e);
    const std::string count = std::to_string(options.crowdNames);
    Measurement total;
    total.title = "(h) " + count + " names handed over, until all are listed";
    total.unit = "s";
    total.blanq = Figure{"Blanq window, second copy's start to the last row", Median(seconds),
                         RunsRemark(seconds.size(), static_cast<std::size_t>(options.repeat)) + "; worst " +
                             FormatFigure(*std::max_element(seconds.begin(), seconds.end())) +
                             " s; the copy ended after " + FormatFigure(Median(senderSeconds)) + " s, exit status " +
                             exitText + (allZero ? "" : " (not 0: a failure)")};
    total.peers.push_back(Figure{"goal", 2.0, "under 2 s"});
    report.Add(std::move(total));
    Measurement stall;
    stall.title = "(h) " + count + " names handed over, longest event-loop stall";
    stall.unit = "ms";
    stall.blanq = Figure{
        "Blanq user-interface thread", Median(stalls),
        "median of the longest per run; worst " + FormatFigure(*std::max_element(stalls.begin(), stalls.end())) +
            " ms; listing the hand-over (its log lines and rows) took " + FormatFigure(Median(listings)) + " ms of it"};
    stall.peers.push_back(Figure{"goal", 100.0, "no stall over 100 ms"});
    report.Add(std::move(stall));
    report.Note(
        "(h) A fresh activated window (offscreen) in this process is the running copy: it listens at the channel "
        "of the real program's path, as the program's own start-up makes it listen. The real blanq is then "
        "started as a second copy in a folder of " +
        count +
        " real files, with their names as a shell's \"blanq *\" gives them (on its command line; it makes them "
        "absolute and hands them over). The clock runs from posix_spawn of the copy until the window's list holds "
        "every name; the stall is the longest gap between two turns of the window's event loop in that time, seen "
        "by a zero-interval timer. The copy's end is watched by a thread of its own; its exit status must be 0.");
}

}  // namespace blanq::bench
