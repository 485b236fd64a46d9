// Many copies of a real program at once: started together behind a gate, watched while the test's own event loop
// keeps running (a running copy inside the test process needs it), and ended by the test at the latest when they go.
#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace blanq::test {

// Holds started programs back until it opens, so that they start at the same moment.
class StartingGate {
public:
    StartingGate();
    ~StartingGate();  // opens the gate, so nobody waits for ever
    StartingGate(const StartingGate&) = delete;
    StartingGate& operator=(const StartingGate&) = delete;

    // Every program waiting at the gate goes on.
    void Open();

private:
    friend class ProgramCopy;
    int fds_[2];
};

// One started program. Its output goes to /dev/null, it holds none of the test's descriptors, and it dies with the
// test whatever becomes of the test.
class ProgramCopy {
public:
    // Where a copy runs and what becomes of its standard error.
    struct Options {
        std::string folder;     // its working folder; empty: the test's own
        std::string errorFile;  // its standard error goes there; empty: to /dev/null
    };

    // Starts program at once, or when gate opens.
    ProgramCopy(const std::string& program, const std::vector<std::string>& arguments,
                const StartingGate* gate = nullptr);
    ProgramCopy(const std::string& program, const std::vector<std::string>& arguments, const Options& options);
    ~ProgramCopy();  // kills it when it still runs
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    pid_t Pid() const { return pid_; }
    bool Started() const { return pid_ > 0; }
    bool Running();
    // The exit code once the program ended by itself; empty while it runs or when a signal ended it.
    std::optional<int> ExitCode();
    // The signal that ended it, if one did.
    std::optional<int> KillSignal();
    // Ends it with SIGKILL and collects it.
    void Kill();

private:
    void Start(const std::string& program, const std::vector<std::string>& arguments, const StartingGate* gate,
               const Options& options);
    void Reap(int options);

    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The programs that a started program leaves behind (a script's copies that go on as the window when the script
// ends) end with the test too, however the test ends: the program starts as the leader of a process group of its
// own, which everything it starts joins, and a watcher that is no child of the test (so a time-out's kill of the
// test's process tree spares it) kills the whole group as soon as the test lets go of it: when the object goes, or
// when the test dies.
class ProgramGroup {
public:
    ProgramGroup();
    ~ProgramGroup();  // the group is killed before it returns
    ProgramGroup(const ProgramGroup&) = delete;
    ProgramGroup& operator=(const ProgramGroup&) = delete;

    // Makes process start as the group's leader (one process per group), before its start().
    void Lead(QProcess& process);

private:
    int toWatcher_ = -1;    // the watcher sees its end when this closes
    int fromWatcher_ = -1;  // ends when the watcher has killed the group
};

// Serves the calling thread's event loop until condition holds or the deadline passes; whether it held. Events are
// handled as they come (no fixed sleeps), so a server in the test process answers at once.
template <class Condition>
bool ServeEventsUntil(Condition condition, int deadlineMs) {
    if (condition()) return true;
    const QDeadlineTimer deadline(deadlineMs);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition() || deadline.hasExpired()) loop.quit();
    });
    poll.start();
    loop.exec();
    return condition();
}

// The path with every link resolved; the path itself when it cannot be resolved.
std::string RealPath(const std::string& path);
// The program under test as the system reports its own path, which is what each copy names itself by.
std::string OwnProgram();

// The ids of the processes that hold a lock (flock or POSIX) on the file at path, from /proc/locks.
std::vector<pid_t> LockHolders(const std::string& path);

}  // namespace blanq::test
