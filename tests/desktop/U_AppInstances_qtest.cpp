// One running copy per program file, with real processes: the program itself as the second copy, and as the running
// one where its log shows what it received.
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/U_AppInstances.h"
#include "desktop/U_ContextMenu.h"
#include "support/DieWithTest.h"
#include "support/Patience.h"
#include "support/ProgramCopies.h"
#include "support/RawHandOverClient.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/WindowSuite.h"

using blanq::TAppInstances;
using Arguments = std::vector<std::string>;
using Started = TAppInstances::StartResult;
using blanq::test::kAcknowledged;
using blanq::test::kCannotConnect;
using blanq::test::kNotTaken;
using blanq::test::kNoUser;
using blanq::test::ProgramCopy;
using blanq::test::RealPath;
using blanq::test::StartingGate;

namespace {

// Safety nets only: every wait ends as soon as its condition holds.
constexpr int kDeadlineMs = blanq::test::kPatienceMs;
constexpr uid_t kOtherUser = 65534;  // nobody
constexpr char kReceivedPrefix[] = "已接收文件: ";

std::string Program() { return blanq::test::OwnProgram(); }

// Serves the test's own event loop while it waits, as a running copy in this process needs it.
template <class Condition>
bool WaitUntil(Condition condition, int deadlineMs = kDeadlineMs) {
    QDeadlineTimer deadline(deadlineMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

// A started program has ended, by itself or killed; the test's event loop is served meanwhile.
bool WaitForExit(ProgramCopy& copy) {
    return WaitUntil([&copy] { return !copy.Running(); });
}

std::string EveryByteButNul() {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    return all;
}

std::string FlipCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Forks a process that, as user (when given), connects to the socket, sends message and waits for the answer.
pid_t StartRawClient(const std::string& socketPath, const std::string& message, std::optional<uid_t> user) {
    const sockaddr_un address = blanq::test::HandOverAddress(socketPath);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(kNoUser);
    // After the change of user, which clears the request.
    blanq::test::DieWithParent(parent);
    blanq::test::HandOverRawlyAndExit(address, message);
}

// Writes text with one write, as a namespace's id map must be written.
bool WriteInOneGo(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return whole;
}

// The first user id of the subordinate range /etc/subuid (or /etc/subgid) gives this user, if any.
std::optional<unsigned> SubordinateStart(const char* file, unsigned own) {
    std::ifstream in(file);
    const passwd* entry = ::getpwuid(::getuid());
    const std::string name = entry ? entry->pw_name : "";
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string who = line.substr(0, first);
        if (who != name && who != std::to_string(own)) continue;
        return static_cast<unsigned>(std::stoul(line.substr(first + 1, second - first - 1)));
    }
    return std::nullopt;
}

// Like StartRawClient, from a user namespace of its own in which user 1 stands for the user outside; the map is
// written by the superuser directly, or else through the system's newuidmap and newgidmap with this user's
// subordinate ids. Without either, no process of an ordinary user can be another user to a peer: an ordinary user
// maps only itself into a namespace of its own, and the kernel reports a peer's credentials as seen from outside.
// The outside user, or why there is none.
struct NamespaceClient {
    pid_t pid = -1;
    uid_t outside = 0;
    std::string why;
};
NamespaceClient StartRawClientInUserNamespace(const std::string& socketPath, const std::string& message) {
    NamespaceClient client;
    std::optional<unsigned> otherUid, otherGid;
    const bool root = ::geteuid() == 0;
    if (root) {
        otherUid = otherGid = kOtherUser;
    } else {
        otherUid = SubordinateStart("/etc/subuid", ::getuid());
        otherGid = SubordinateStart("/etc/subgid", ::getgid());
        if (!otherUid || !otherGid) {
            client.why = "this user has no subordinate ids in /etc/subuid and /etc/subgid";
            return client;
        }
        if (::access("/usr/bin/newuidmap", X_OK) != 0 || ::access("/usr/bin/newgidmap", X_OK) != 0) {
            client.why = "newuidmap and newgidmap (package uidmap) are not installed";
            return client;
        }
    }
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) {
        client.why = "no pipe";
        return client;
    }
    const sockaddr_un address = blanq::test::HandOverAddress(socketPath);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        const char made = ::unshare(CLONE_NEWUSER) == 0 ? 1 : 0;
        (void)!::write(ready[1], &made, 1);
        char mapped = 0;
        if (!made || ::read(go[0], &mapped, 1) != 1 || !mapped) ::_exit(kNoUser);
        if (::setgid(1) != 0 || ::setuid(1) != 0) ::_exit(kNoUser);
        blanq::test::DieWithParent(parent);
        blanq::test::HandOverRawlyAndExit(address, message);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char made = 0;
    bool mapped = false;
    if (pid > 0 && ::read(ready[0], &made, 1) == 1 && made) {
        const std::string self = std::to_string(pid);
        const std::string uids = "0 " + std::to_string(::getuid()) + " 1\n1 " + std::to_string(*otherUid) + " 1\n";
        const std::string gids = "0 " + std::to_string(::getgid()) + " 1\n1 " + std::to_string(*otherGid) + " 1\n";
        if (root) {
            mapped =
                WriteInOneGo("/proc/" + self + "/uid_map", uids) && WriteInOneGo("/proc/" + self + "/gid_map", gids);
        } else {
            const auto run = [&](const char* tool, unsigned own, unsigned other) {
                QProcess p;
                blanq::test::DieWithTest(p);
                p.start(QString::fromLatin1(tool),
                        {QString::fromStdString(self), QStringLiteral("0"), QString::number(own), QStringLiteral("1"),
                         QStringLiteral("1"), QString::number(other), QStringLiteral("1")});
                return p.waitForFinished(kDeadlineMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            };
            mapped =
                run("/usr/bin/newuidmap", ::getuid(), *otherUid) && run("/usr/bin/newgidmap", ::getgid(), *otherGid);
        }
    }
    const char answer = mapped ? 1 : 0;
    (void)!::write(go[1], &answer, 1);
    ::close(ready[0]);
    ::close(go[1]);
    client.pid = pid;
    client.outside = *otherUid;
    if (pid <= 0)
        client.why = "fork failed";
    else if (!made)
        client.why = "this kernel lets this user make no user namespace";
    else if (!mapped)
        client.why = "the namespace's users could not be mapped";
    return client;
}

// Waits for a forked process while serving the event loop; its exit code, or -1.
int WaitForRawClient(pid_t pid) {
    int status = 0;
    if (!WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) != 0; })) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

class AppInstancesTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

private:
    // A file with content, so a copy that keeps running takes it as its own.
    std::string NewFile(const std::string& name) const {
        const std::string path = home_->file("files/" + name);
        blanq::test::WriteFile(path, "content");
        return path;
    }

    std::string LogText() const { return blanq::test::ReadFile(Home() + "/data/VO Zoreroriz/Blanq/Blanq.log"); }
    // A log line's text stands between the time stamp's tab and the line end.
    bool LogHas(const std::string& text) const { return LogText().find("\t" + text + "\r\n") != std::string::npos; }

    // The texts of the "received" lines, in any order.
    std::multiset<std::string> ReceivedInLog() const {
        std::multiset<std::string> out;
        const std::string text = LogText();
        const std::string start = std::string("\t") + kReceivedPrefix;
        for (auto at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
            const auto begin = at + start.size();
            out.insert(text.substr(begin, text.find("\r\n", begin) - begin));
        }
        return out;
    }

    // A copy of the program that has passed the start, holds the log and listens.
    std::unique_ptr<ProgramCopy> StartRunningCopy(const std::string& ownFile) {
        auto child = std::make_unique<ProgramCopy>(Program(), Arguments{ownFile});
        WaitUntil([&] { return !child->Running() || LogHas(ownFile); });
        return child;
    }

private slots:
    void initTestCase() {
        // The copies find no display; they never need one.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    void init() {
        OpenWindowTest();
        UseOwnRuntimeFolder();
    }

    void cleanup() { CloseWindowTest(); }

    void handedOverArgumentsArriveByteForByteAndTheCopyEnds() {
        TAppInstances running(Program());
        std::vector<Arguments> received;
        running.OnCmdLineReceived = [&received](const Arguments& a) { received.push_back(a); };
        QCOMPARE(running.Start({}), Started::Running);

        const Arguments sent{"/files/a\nb", "\r\n", "", EveryByteButNul(), "register", "/files/文件 \"1\".txt"};
        ProgramCopy copy(Program(), sent);
        QVERIFY(copy.Started());
        QVERIFY(WaitForExit(copy));
        QCOMPARE(copy.ExitCode(), std::optional<int>(0));
        QCOMPARE(received.size(), std::size_t{1});
        // Names relative to the copy's folder (this test's) arrive as the full paths they stand for.
        const std::string here = QDir::currentPath().toStdString() + "/";
        const Arguments expected{"/files/a\nb",     here + "\r\n",          "", here + EveryByteButNul(),
                                 here + "register", "/files/文件 \"1\".txt"};
        QVERIFY(received[0] == expected);
        // Nothing else of the copy ran: no log, no settings.
        QVERIFY(blanq::test::ListNames(Home()) == std::vector<std::string>{"files"});
    }

    void aRunningCopySlowToListTheNamesHasAcknowledgedThemAndGetsThemOnce() {
        TAppInstances running(Program());
        std::vector<Arguments> received;
        // Listing takes longer than the sender waits (as 40,000 names once did).
        constexpr int kSenderWaitMs = 2000;
        running.OnCmdLineReceived = [&received](const Arguments& a) {
            received.push_back(a);
            QThread::msleep(kSenderWaitMs + 1500);
        };
        QCOMPARE(running.Start({}), Started::Running);

        const std::string error = Home() + "/sender.err";
        env_->Set("BLANQ_INSTANCE_WAIT_MS", std::to_string(kSenderWaitMs));
        ProgramCopy copy(Program(), {"/files/a", "/files/b"}, ProgramCopy::Options{{}, error});
        env_->Set("BLANQ_INSTANCE_WAIT_MS", std::nullopt);
        QVERIFY(copy.Started());
        QVERIFY(WaitForExit(copy));
        // The sender's answer is true: the names were taken, and only once.
        QCOMPARE(copy.ExitCode(), std::optional<int>(0));
        QCOMPARE(blanq::test::ReadFile(error), std::string());
        QTest::qWait(300);
        QCOMPARE(received.size(), std::size_t{1});
        QVERIFY(received[0] == (Arguments{"/files/a", "/files/b"}));
    }

    void aMeetingFolderSquattedByAnotherUserKeepsNoCopyFromTheRunningOne() {
        if (::geteuid() != 0) QSKIP("making a folder as another user needs root");
        // No session folder: another user has made the folder a copy once met in under the temporary folder.
        env_->Set("XDG_RUNTIME_DIR", std::nullopt);
        if (blanq::test::Exists("/run/user/" + std::to_string(::geteuid())))
            QSKIP("this machine has a session folder for the user; the copies meet there");
        const std::string tmp = Home() + "/tmp";
        QCOMPARE(::mkdir(tmp.c_str(), 01777), 0);
        const std::string squatted = tmp + "/blanq-" + std::to_string(::geteuid());
        QCOMPARE(::mkdir(squatted.c_str(), 0777), 0);
        QCOMPARE(::chown(squatted.c_str(), kOtherUser, kOtherUser), 0);
        env_->Set("TMPDIR", tmp);
        // The cache folder, where the copies meet then, lies where their socket's path fits.
        char host[256] = {};
        QCOMPARE(::gethostname(host, sizeof host - 1), 0);
        const blanq::test::TempDir cache(std::strlen("/blanq-") + std::strlen(host) + std::strlen("/.socket") + 32);
        env_->Set("XDG_CACHE_HOME", cache.path());

        const std::string error = Home() + "/running.err";
        const std::string first = NewFile("first");
        ProgramCopy running(Program(), {first}, ProgramCopy::Options{{}, error});
        QVERIFY(WaitUntil([&] { return !running.Running() || LogHas("添加的文件 (命令行): " + first); }));
        QVERIFY(running.Running());
        const std::string second = NewFile("second");
        ProgramCopy copy(Program(), {second});
        QVERIFY(WaitForExit(copy));
        QCOMPARE(copy.ExitCode(), std::optional<int>(0));
        QVERIFY(WaitUntil([&] { return LogHas(kReceivedPrefix + second); }));
        // One window, whose log the second copy never replaced, and not a word about meeting nobody.
        QVERIFY(running.Running());
        QVERIFY(LogHas("添加的文件 (命令行): " + first));
        QCOMPARE(blanq::test::ReadFile(error).find("blanq:"), std::string::npos);
        QVERIFY(blanq::test::ListNames(squatted).empty());
    }

    void aCopyThatFindsNoMeetingFolderSaysSoInOneLine() {
        if (blanq::test::Exists("/run/user/" + std::to_string(::geteuid())))
            QSKIP("this machine has a session folder for the user, whose path fits");
        // Every folder the copies could meet in is too deep for a local socket's path.
        const std::string deep = Home() + "/" + std::string(100, 'd');
        QCOMPARE(::mkdir(deep.c_str(), 0700), 0);
        env_->Set("XDG_RUNTIME_DIR", deep);
        env_->Set("XDG_CACHE_HOME", deep);
        const std::string error = Home() + "/alone.err";
        ProgramCopy copy(Program(), {NewFile("alone")}, ProgramCopy::Options{{}, error});
        // The line may be seen while it is written: the wait is for its end. The toolkit may add words of its own
        // once the window shows.
        QVERIFY(
            WaitUntil([&] { return !copy.Running() || blanq::test::ReadFile(error).find('\n') != std::string::npos; }));
        QVERIFY(copy.Running());
        const std::string said = blanq::test::ReadFile(error);
        QCOMPARE(QString::fromStdString(said.substr(0, said.find('\n') + 1)),
                 QString::fromStdString(TAppInstances::AloneText()));
        QCOMPARE(said.find("blanq:", 1), std::string::npos);
    }

    void theFileManagerScriptStartsOneCopyAfterAnotherAndEveryFileArrives() {
        // The entry as "blanq register" writes it, for the program itself; no copy runs yet.
        blanq::RegisterContextMenu(Program());
        const std::string script = Home() + "/data/nautilus/scripts/Delete with Blanq";
        QVERIFY(blanq::test::Exists(script));
        QStringList names;
        std::vector<std::string> files;
        for (int n = 0; n < 6; ++n) {
            files.push_back(NewFile("chosen " + std::to_string(n)));
            names << QString::fromStdString("chosen " + std::to_string(n));
        }
        // The copy that stays as the window is the script's, which ends before it: it goes with the script's group.
        blanq::test::ProgramGroup group;
        QProcess nautilus;
        group.Lead(nautilus);
        nautilus.setWorkingDirectory(QString::fromStdString(Home() + "/files"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NAUTILUS_SCRIPT_CURRENT_URI"),
                           QStringLiteral("file://") + QString::fromStdString(Home() + "/files"));
        nautilus.setProcessEnvironment(environment);
        nautilus.start(QString::fromStdString(script), names);
        // The first copy stays as the window; the script goes on past it, as it lets go of its output.
        QVERIFY(nautilus.waitForFinished(kDeadlineMs));
        QCOMPARE(nautilus.exitCode(), 0);
        const std::multiset<std::string> handedOver(files.begin() + 1, files.end());
        QVERIFY(WaitUntil([&] { return ReceivedInLog().size() >= handedOver.size(); }));
        QVERIFY(ReceivedInLog() == handedOver);
        QVERIFY(LogHas("添加的文件 (命令行): " + files[0]));
        const auto channel = blanq::InstanceChannelFor(Program());
        QVERIFY(channel);
        QCOMPARE(blanq::test::LockHolders(channel->alivePath).size(), std::size_t{1});
    }

    void aCaseVariantOfThePathIsTheSameProgram() {
        TAppInstances running(FlipCase(Program()));
        std::vector<Arguments> received;
        running.OnCmdLineReceived = [&received](const Arguments& a) { received.push_back(a); };
        QCOMPARE(running.Start({}), Started::Running);

        ProgramCopy copy(Program(), {"/files/x"});
        QVERIFY(WaitForExit(copy));
        QCOMPARE(copy.ExitCode(), std::optional<int>(0));
        QVERIFY(received == std::vector<Arguments>{{"/files/x"}});
    }

    void aCopyWithoutArgumentsBringsTheWindowToTheFront() {
        QWidget window;
        window.showMinimized();
        TAppInstances running(Program());
        running.SetMainWindow(&window);
        std::vector<Arguments> received;
        running.OnCmdLineReceived = [&received](const Arguments& a) { received.push_back(a); };
        QCOMPARE(running.Start({}), Started::Running);

        ProgramCopy copy(Program(), {});
        QVERIFY(WaitForExit(copy));
        QCOMPARE(copy.ExitCode(), std::optional<int>(0));
        QVERIFY(received == std::vector<Arguments>{Arguments{}});
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
        QVERIFY(WaitUntil([&] { return window.isActiveWindow(); }));
    }

    void aCopyFromAnotherPathRunsOnItsOwn() {
        TAppInstances running(Program());
        std::vector<Arguments> received;
        running.OnCmdLineReceived = [&received](const Arguments& a) { received.push_back(a); };
        QCOMPARE(running.Start({}), Started::Running);

        const std::string other = Home() + "/elsewhere/blanq";
        ::mkdir((Home() + "/elsewhere").c_str(), 0700);
        QVERIFY(QFile::copy(QString::fromStdString(Program()), QString::fromStdString(other)));
        QVERIFY(::chmod(other.c_str(), 0755) == 0);
        const std::string file = NewFile("own");
        ProgramCopy copy(other, {file});
        // It writes its start-up lines only when it goes on as a program of its own.
        QVERIFY(WaitUntil([&] { return LogHas(file) || !copy.Running(); }));
        QVERIFY(copy.Running());
        QVERIFY(LogHas(RealPath(other)));
        QVERIFY(received.empty());
    }

    void theChannelAdmitsItsOwnUserOnly() {
        TAppInstances running(Program());
        std::vector<Arguments> received;
        running.OnCmdLineReceived = [&received](const Arguments& a) { received.push_back(a); };
        QCOMPARE(running.Start({}), Started::Running);
        const auto channel = blanq::InstanceChannelFor(Program());
        QVERIFY(channel);
        QCOMPARE(ModeOf(Runtime() + "/blanq"), mode_t{0700});
        QCOMPARE(ModeOf(channel->socketPath) & 077, mode_t{0});

        // The message as the program writes it is taken from the same user.
        const std::string ownMessage = *blanq::EncodeHandOver({"/files/mine"});
        QCOMPARE(WaitForRawClient(StartRawClient(channel->socketPath, ownMessage, std::nullopt)), int{kAcknowledged});
        QVERIFY(received == std::vector<Arguments>{{"/files/mine"}});

        if (::geteuid() != 0) QSKIP("acting as another user needs root");
        const std::string message = *blanq::EncodeHandOver({"/files/slipped-in"});
        QCOMPARE(WaitForRawClient(StartRawClient(channel->socketPath, message, kOtherUser)), int{kCannotConnect});

        // Even where the file permissions let another user through, the running copy takes nothing from them.
        for (const std::string& folder : {Home(), Runtime(), Runtime() + "/blanq"})
            QVERIFY(::chmod(folder.c_str(), 0711) == 0);
        QVERIFY(::chmod(channel->socketPath.c_str(), 0777) == 0);
        QCOMPARE(WaitForRawClient(StartRawClient(channel->socketPath, message, kOtherUser)), int{kNotTaken});
        QCOMPARE(received.size(), std::size_t{1});
    }

    void theChannelRefusesAnotherUserInAUserNamespace() {
        // The same refusal as above for a client that is another user only through a user namespace: this form needs
        // no superuser where the system maps the user's subordinate ids (see StartRawClientInUserNamespace).
        TAppInstances running(Program());
        std::vector<Arguments> received;
        running.OnCmdLineReceived = [&received](const Arguments& a) { received.push_back(a); };
        QCOMPARE(running.Start({}), Started::Running);
        const auto channel = blanq::InstanceChannelFor(Program());
        QVERIFY(channel);
        const std::string message = *blanq::EncodeHandOver({"/files/slipped-in"});
        auto client = StartRawClientInUserNamespace(channel->socketPath, message);
        if (client.pid > 0 && !client.why.empty()) {
            WaitForRawClient(client.pid);
            QSKIP(client.why.c_str());
        }
        if (client.pid <= 0) QSKIP(client.why.c_str());
        QCOMPARE(WaitForRawClient(client.pid), int{kCannotConnect});
        for (const std::string& folder : {Home(), Runtime(), Runtime() + "/blanq"})
            QVERIFY(::chmod(folder.c_str(), 0711) == 0);
        QVERIFY(::chmod(channel->socketPath.c_str(), 0777) == 0);
        client = StartRawClientInUserNamespace(channel->socketPath, message);
        QVERIFY2(client.why.empty(), client.why.c_str());
        QCOMPARE(WaitForRawClient(client.pid), int{kNotTaken});
        QVERIFY(received.empty());
    }

    void thirtyCopiesStartedTogetherLeaveOneWindowWithEveryFile() {
        constexpr int kCopies = 30;
        std::vector<std::string> files;
        for (int i = 0; i < kCopies; ++i) files.push_back(NewFile("file" + std::to_string(i)));
        std::vector<std::unique_ptr<ProgramCopy>> copies;
        StartingGate gate;
        for (const auto& file : files)
            copies.push_back(std::make_unique<ProgramCopy>(Program(), Arguments{file}, &gate));
        gate.Open();

        const auto runningCount = [&copies] {
            return std::count_if(copies.begin(), copies.end(), [](const auto& c) { return c->Running(); });
        };
        QVERIFY(WaitUntil([&] { return runningCount() <= 1; }));
        QCOMPARE(runningCount(), 1);
        std::multiset<std::string> handedOver;
        std::string own;
        for (int i = 0; i < kCopies; ++i) {
            if (copies[static_cast<std::size_t>(i)]->Running()) {
                own = files[static_cast<std::size_t>(i)];
                continue;
            }
            QCOMPARE(copies[static_cast<std::size_t>(i)]->ExitCode(), std::optional<int>(0));
            handedOver.insert(files[static_cast<std::size_t>(i)]);
        }
        // The survivor lists its own file from its command line and every other one as received.
        QVERIFY(WaitUntil([&] { return ReceivedInLog().size() >= handedOver.size(); }));
        QVERIFY(ReceivedInLog() == handedOver);
        QVERIFY(LogHas("添加的文件 (命令行): " + own));
        QVERIFY(std::any_of(copies.begin(), copies.end(), [](const auto& c) { return c->Running(); }));
    }

    void aNameWithALineBreakAndAnyByteReachesTheRunningCopy() {
        const auto running = StartRunningCopy(NewFile("first"));
        QVERIFY(running->Running());
        const std::string name = Home() + "/files/line\nbreak \xff\x01 end";
        ProgramCopy copy(Program(), {name});
        QVERIFY(WaitForExit(copy));
        QCOMPARE(copy.ExitCode(), std::optional<int>(0));
        // Logged on one line, the line break and the control shown by their signs, the byte that is no UTF-8 by its
        // code.
        const std::string logged = Home() +
                                   "/files/line\xE2\x90\x8A"
                                   "break <0xFF>\xE2\x90\x81 end";
        QVERIFY(WaitUntil([&] { return LogHas(kReceivedPrefix + logged); }));
        QVERIFY(running->Running());
    }

    void aChannelLeftByACrashedCopyDoesNotStopTheNextStart() {
        auto crashed = StartRunningCopy(NewFile("first"));
        QVERIFY(crashed->Running());
        crashed->Kill();
        const auto channel = blanq::InstanceChannelFor(Program());
        QVERIFY(channel);
        QVERIFY(blanq::test::Exists(channel->socketPath));

        const std::string second = NewFile("second");
        const auto next = StartRunningCopy(second);
        QVERIFY(next->Running());
        QVERIFY(LogHas(second));

        const std::string third = NewFile("third");
        ProgramCopy copy(Program(), {third});
        QVERIFY(WaitForExit(copy));
        QCOMPARE(copy.ExitCode(), std::optional<int>(0));
        QVERIFY(WaitUntil([&] { return LogHas(kReceivedPrefix + third); }));
    }

    void twoCopiesInTwoFoldersListTheFileOfTheirOwnFolder() {
        // Files of the same name in two folders; each copy is started with the bare name in its own folder.
        for (const char* folder : {"A", "B"}) {
            QVERIFY(::mkdir((Home() + "/files/" + folder).c_str(), 0700) == 0);
            blanq::test::WriteFile(Home() + "/files/" + folder + "/same.txt", std::string(folder) + "'s");
        }
        const std::string a = RealPath(Home() + "/files/A");
        const std::string b = RealPath(Home() + "/files/B");
        ProgramCopy running(Program(), {"same.txt"}, ProgramCopy::Options{a, {}});
        QVERIFY(WaitUntil([&] { return !running.Running() || LogHas("添加的文件 (命令行): " + a + "/same.txt"); }));
        QVERIFY(running.Running());
        ProgramCopy second(Program(), {"same.txt"}, ProgramCopy::Options{b, {}});
        QVERIFY(WaitForExit(second));
        QCOMPARE(second.ExitCode(), std::optional<int>(0));
        QVERIFY(WaitUntil([&] { return LogHas(kReceivedPrefix + b + "/same.txt"); }));
        QVERIFY(ReceivedInLog() == std::multiset<std::string>{b + "/same.txt"});
    }

    void aRunningCopyThatEndsBeforeItAnswersLetsTheWaitingCopyRunOnItsOwn() {
        const auto running = StartRunningCopy(NewFile("first"));
        QVERIFY(running->Running());
        const auto channel = blanq::InstanceChannelFor(Program());
        QVERIFY(channel);
        QCOMPARE(::kill(running->Pid(), SIGSTOP), 0);

        // The next copy waits for an answer that never comes, holding the turn of starting copies meanwhile.
        const std::string waiting = NewFile("waiting");
        const std::string error = Home() + "/waiting.err";
        ProgramCopy copy(Program(), {waiting}, ProgramCopy::Options{{}, error});
        QVERIFY(WaitUntil([&] {
            return !copy.Running() || blanq::test::LockHolders(channel->lockPath) == std::vector<pid_t>{copy.Pid()};
        }));
        QVERIFY(copy.Running());
        running->Kill();
        // The copy that was running is gone before it answered: the waiting one lists its own file as the window.
        QVERIFY(WaitUntil([&] { return !copy.Running() || LogHas("添加的文件 (命令行): " + waiting); }));
        QVERIFY(copy.Running());
        QVERIFY(
            WaitUntil([&] { return blanq::test::LockHolders(channel->alivePath) == std::vector<pid_t>{copy.Pid()}; }));
        QCOMPARE(blanq::test::ReadFile(error).find("blanq:"), std::string::npos);
        // And it is the running copy for the next one.
        const std::string next = NewFile("next");
        ProgramCopy later(Program(), {next});
        QVERIFY(WaitForExit(later));
        QCOMPARE(later.ExitCode(), std::optional<int>(0));
        QVERIFY(WaitUntil([&] { return LogHas(kReceivedPrefix + next); }));
    }

    void aFrozenRunningCopyKeepsItsSocketAndTheWaitingCopyEndsWithAnError() {
        const std::string first = NewFile("first");
        const auto running = StartRunningCopy(first);
        QVERIFY(running->Running());
        const auto channel = blanq::InstanceChannelFor(Program());
        QVERIFY(channel);
        // The running copy holds the lock of a living copy for as long as it runs.
        QVERIFY(blanq::test::LockHolders(channel->alivePath) == std::vector<pid_t>{running->Pid()});
        QCOMPARE(::kill(running->Pid(), SIGSTOP), 0);

        const std::string waiting = NewFile("waiting");
        const std::string error = Home() + "/waiting.err";
        env_->Set("BLANQ_INSTANCE_WAIT_MS", "2000");
        ProgramCopy copy(Program(), {waiting}, ProgramCopy::Options{{}, error});
        QVERIFY(WaitForExit(copy));
        env_->Set("BLANQ_INSTANCE_WAIT_MS", std::nullopt);
        ::kill(running->Pid(), SIGCONT);
        QCOMPARE(copy.ExitCode(), std::optional<int>(1));
        QCOMPARE(blanq::test::ReadFile(error), TAppInstances::UnansweredText());
        // The socket is still the frozen copy's, which answers once it goes on, and the waiting copy's file was
        // never handed over, neither then nor later.
        QVERIFY(blanq::test::Exists(channel->socketPath));
        const std::string later = NewFile("later");
        ProgramCopy next(Program(), {later});
        QVERIFY(WaitForExit(next));
        QCOMPARE(next.ExitCode(), std::optional<int>(0));
        QVERIFY(WaitUntil([&] { return LogHas(kReceivedPrefix + later); }));
        QVERIFY(ReceivedInLog() == std::multiset<std::string>{later});
        QVERIFY(running->Running());
    }
};

QTEST_MAIN(AppInstancesTest)
#include "U_AppInstances_qtest.moc"
