// The single instance under load. The first copy is made here as the program's entry makes it (the single-instance
// component, then the main window wired to it), so the test sees its rows and its end; every other copy is the real
// program, started as a file manager starts one per chosen file.
#include <QApplication>
#include <QElapsedTimer>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "desktop/U_AppInstances.h"
#include "log/U_Log.h"
#include "support/DieWithTest.h"
#include "support/Patience.h"
#include "support/ProgramCopies.h"
#include "support/RawHandOverClient.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/WindowSuite.h"
#include "sys/U_UnicodeUtils.h"

using blanq::TAppInstances;
using blanq::TMainDlg;
using blanq::test::ProgramCopy;
using blanq::test::ServeEventsUntil;
using Arguments = std::vector<std::string>;

namespace {

// Safety nets only: every wait ends as soon as its condition holds.
constexpr int kDeadlineMs = blanq::test::kPatienceMs;
constexpr int kCopiesAtOnce = 50;
constexpr int kRounds = 20;
constexpr char kReceivedPrefix[] = "已接收文件: ";

std::string Program() { return blanq::test::OwnProgram(); }

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The running copy as main() builds it.
struct FirstCopy {
    std::unique_ptr<TAppInstances> instances;
    std::unique_ptr<TMainDlg> window;

    // How often each text is a row of the list.
    std::map<std::string, int> RowCounts() const {
        std::map<std::string, int> counts;
        for (int i = 0; i < window->Rows().Count(); ++i) ++counts[window->Rows().At(i).text];
        return counts;
    }

    // How often each text was logged as received.
    std::map<std::string, int> ReceivedCounts() const {
        std::map<std::string, int> counts;
        const std::string prefix = std::string("\t") + kReceivedPrefix;
        for (const std::string& line : window->Log->Lines) {
            const auto at = line.find(prefix);
            if (at != std::string::npos) ++counts[line.substr(at + prefix.size())];
        }
        return counts;
    }
};

// A process that connects to the channel, sends the first bytes of a message, tells the test through a pipe that
// they are out, and then waits for the answer until it has one, the connection is dropped, or it is killed.
class RawClient {
public:
    RawClient(const std::string& socketPath, const std::string& bytes) {
        const sockaddr_un address = blanq::test::HandOverAddress(socketPath);
        int sent[2];
        if (::pipe2(sent, O_CLOEXEC) != 0) return;
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            blanq::test::DieWithParent(parent);
            ::close(sent[0]);
            blanq::test::HandOverRawlyAndExit(address, bytes, sent[1]);
        }
        ::close(sent[1]);
        // Connecting and sending need nothing of the test's event loop: the system queues both.
        char in = 0;
        sentAll_ = pid_ > 0 && ::read(sent[0], &in, 1) == 1;
        ::close(sent[0]);
    }
    ~RawClient() { Kill(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool SentAll() const { return sentAll_; }
    bool Running() {
        Reap(WNOHANG);
        return pid_ > 0 && !status_;
    }
    void Kill() {
        if (!Running()) return;
        ::kill(pid_, SIGKILL);
        Reap(0);
    }

private:
    void Reap(int options) {
        if (pid_ <= 0 || status_) return;
        int status = 0;
        if (::waitpid(pid_, &status, options) == pid_) status_ = status;
    }

    pid_t pid_ = -1;
    bool sentAll_ = false;
    std::optional<int> status_;
};

// Ways a copy can go in the middle of its hand-over.
enum class Death {
    RawPiece,        // a client sends the first bytes of a message and is killed
    RawWholeUnread,  // a client sends a whole message and is killed before the running copy looked at it
    RawPieceHangs,   // a client sends a piece and stays connected, saying nothing more
    CopyAtItsTurn,   // the real program, killed a given time after it took its turn at the lock
};

}  // namespace

Q_DECLARE_METATYPE(Death)

class AppInstancesLoadTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

private:
    std::string NewFile(const std::string& name) const {
        const std::string path = home_->file("files/" + name);
        blanq::test::WriteFile(path, "content");
        return path;
    }

    // The first copy, listening and past its first activation, with its own file listed.
    std::unique_ptr<FirstCopy> StartFirstCopy(const std::string& ownFile) {
        auto first = std::make_unique<FirstCopy>();
        first->instances = std::make_unique<TAppInstances>(Program());
        if (first->instances->Start({ownFile}) != TAppInstances::StartResult::Running) return nullptr;
        first->window = std::make_unique<TMainDlg>(blanq::StartupInfo{Program(), {ownFile}});
        TMainDlg* window = first->window.get();
        first->instances->SetMainWindow(window);
        first->instances->OnCmdLineReceived = [window](const Arguments& received) {
            window->JvAppInstancesCmdLineReceived(received);
        };
        window->show();
        window->AppEvtActivate();
        return first;
    }

    static std::string Channel() {
        const auto channel = blanq::InstanceChannelFor(Program());
        return channel ? channel->socketPath : std::string();
    }

private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("Blanq"));
        // The copies find no display; they never need one.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    void init() {
        OpenWindowTest();
        UseOwnRuntimeFolder();
    }

    void cleanup() { CloseWindowTest(); }

    // Fifty copies at once, twenty times over, each round against a fresh first copy that ends at its close.
    void fiftyCopiesAtOnceLeaveOneWindowWithEveryFileOnce() {
        QElapsedTimer clock;
        clock.start();
        int started = 0, listed = 0;
        for (int round = 0; round < kRounds; ++round) {
            const std::string own = NewFile("own-" + std::to_string(round));
            auto first = StartFirstCopy(own);
            QVERIFY(first);
            const std::string socket = Channel();
            const ino_t listening = InodeOf(socket);
            QVERIFY(listening != 0);

            std::vector<std::string> files;
            for (int i = 0; i < kCopiesAtOnce; ++i)
                files.push_back(NewFile("r" + std::to_string(round) + "-copy" + std::to_string(i)));
            std::vector<std::unique_ptr<ProgramCopy>> copies;
            {
                blanq::test::StartingGate gate;
                for (const auto& file : files)
                    copies.push_back(std::make_unique<ProgramCopy>(Program(), Arguments{file}, &gate));
                gate.Open();
            }
            started += static_cast<int>(copies.size());
            QVERIFY2(
                ServeEventsUntil(
                    [&] { return std::none_of(copies.begin(), copies.end(), [](auto& c) { return c->Running(); }); },
                    kDeadlineMs),
                qPrintable(QString("round %1: a copy keeps running").arg(round)));
            for (std::size_t i = 0; i < copies.size(); ++i)
                QVERIFY2(copies[i]->ExitCode() == std::optional<int>(0),
                         qPrintable(QString("round %1, copy %2 did not end with 0").arg(round).arg(i)));

            // Every copy handed over: its file is a row, and was received, exactly once; the own file is there too.
            const auto rows = first->RowCounts();
            const auto received = first->ReceivedCounts();
            QCOMPARE(rows.size(), files.size() + 1);
            QCOMPARE(rows.count(own) ? rows.at(own) : 0, 1);
            for (const auto& file : files) {
                QVERIFY2(rows.count(file) && rows.at(file) == 1, file.c_str());
                QVERIFY2(received.count(file) && received.at(file) == 1, file.c_str());
            }
            QCOMPARE(received.size(), files.size());
            listed += first->window->Rows().Count();
            // Nobody took the first copy's place meanwhile.
            QCOMPARE(InodeOf(socket), listening);

            // The first copy ends as the program does: window first, then the component.
            first.reset();
            QVERIFY2(!blanq::test::Exists(socket), "the channel outlived the running copy");
            // Only the lock files stay, the one the copies take turns on and the one a living copy holds, for the
            // next start.
            const auto channel = blanq::InstanceChannelFor(Program());
            std::vector<std::string> locks{channel->lockPath.substr(channel->lockPath.rfind('/') + 1),
                                           channel->alivePath.substr(channel->alivePath.rfind('/') + 1)};
            std::sort(locks.begin(), locks.end());
            QVERIFY(blanq::test::ListNames(Runtime() + "/blanq") == locks);
        }
        std::printf("single instance: %d copies started in %d rounds, %d files listed, %.1f s\n", started, kRounds,
                    listed, clock.elapsed() / 1000.0);
        std::fflush(stdout);
    }

    void aCopyThatGoesDuringItsHandOverHindersNoOther_data() {
        QTest::addColumn<Death>("death");
        QTest::addColumn<int>("pieceBytes");    // of the message, for the raw clients; -1: half of it
        QTest::addColumn<bool>("servedFirst");  // the running copy took in what came before the end
        QTest::addColumn<int>("afterTurnMs");   // for the real program

        QTest::newRow("connected, nothing sent") << Death::RawPiece << 0 << false << 0;
        QTest::newRow("connected, nothing sent, seen") << Death::RawPiece << 0 << true << 0;
        QTest::newRow("half the magic") << Death::RawPiece << 2 << false << 0;
        QTest::newRow("half the magic, seen") << Death::RawPiece << 2 << true << 0;
        QTest::newRow("half the message") << Death::RawPiece << -1 << false << 0;
        QTest::newRow("half the message, seen") << Death::RawPiece << -1 << true << 0;
        QTest::newRow("the whole message, gone before the answer") << Death::RawWholeUnread << -1 << false << 0;
        QTest::newRow("half the message, then silence") << Death::RawPieceHangs << -1 << true << 0;
        QTest::newRow("the program, killed as it takes its turn") << Death::CopyAtItsTurn << 0 << false << 0;
        QTest::newRow("the program, killed soon after its turn") << Death::CopyAtItsTurn << 0 << false << 20;
        QTest::newRow("the program, killed while it waits for the answer") << Death::CopyAtItsTurn << 0 << false << 200;
    }

    void aCopyThatGoesDuringItsHandOverHindersNoOther() {
        QFETCH(Death, death);
        QFETCH(int, pieceBytes);
        QFETCH(bool, servedFirst);
        QFETCH(int, afterTurnMs);

        const std::string own = NewFile("own");
        auto first = StartFirstCopy(own);
        QVERIFY(first);
        const std::string socket = Channel();
        const ino_t listening = InodeOf(socket);
        const auto channel = blanq::InstanceChannelFor(Program());
        QVERIFY(channel);

        const std::string lost = NewFile("lost");
        const std::string message = *blanq::EncodeHandOver({lost});
        std::unique_ptr<RawClient> raw;
        // Whether the going copy's file may, must or must not be listed.
        std::optional<int> lostRows = 0;
        switch (death) {
            case Death::RawPiece:
            case Death::RawPieceHangs: {
                const std::size_t bytes = pieceBytes < 0 ? message.size() / 2 : static_cast<std::size_t>(pieceBytes);
                raw = std::make_unique<RawClient>(socket, message.substr(0, bytes));
                QVERIFY(raw->SentAll());
                break;
            }
            case Death::RawWholeUnread:
                raw = std::make_unique<RawClient>(socket, message);
                QVERIFY(raw->SentAll());
                lostRows = 1;
                break;
            case Death::CopyAtItsTurn: {
                // The test's event loop stands still until the kill, so the copy is caught inside its hand-over.
                ProgramCopy copy(Program(), {lost});
                QDeadlineTimer deadline(kDeadlineMs);
                while (!deadline.hasExpired() && copy.Running()) {
                    const auto holders = blanq::test::LockHolders(channel->lockPath);
                    if (std::find(holders.begin(), holders.end(), copy.Pid()) != holders.end()) break;
                    ::usleep(200);
                }
                QVERIFY2(copy.Running(), "the copy ended without the running copy's answer");
                if (afterTurnMs > 0) ::usleep(static_cast<useconds_t>(afterTurnMs) * 1000);
                copy.Kill();
                QCOMPARE(copy.KillSignal(), std::optional<int>(SIGKILL));
                lostRows = std::nullopt;  // it may have got its message out before it went
                break;
            }
        }
        if (servedFirst) QTest::qWait(200);
        if (death != Death::RawPieceHangs && raw) raw->Kill();
        // The running copy sees the end of what it was given.
        QTest::qWait(100);

        // The next copy hands over as if nothing had happened.
        const std::string next = NewFile("next");
        ProgramCopy copy(Program(), {next});
        QVERIFY(ServeEventsUntil([&] { return !copy.Running(); }, kDeadlineMs));
        QCOMPARE(copy.ExitCode(), std::optional<int>(0));
        const auto rowsOf = [&first](const std::string& text) {
            const auto rows = first->RowCounts();
            return rows.count(text) ? rows.at(text) : 0;
        };
        QCOMPARE(rowsOf(next), 1);
        QCOMPARE(rowsOf(own), 1);
        if (lostRows)
            QCOMPARE(rowsOf(lost), *lostRows);
        else
            QVERIFY(rowsOf(lost) <= 1);
        if (death == Death::RawPieceHangs) {
            // Served beside the silent one, which is still waiting: neither answered nor let go.
            QVERIFY(raw->Running());
            raw->Kill();
        }
        QCOMPARE(InodeOf(socket), listening);
        // Nothing half-received turns up later either.
        QTest::qWait(100);
        QCOMPARE(first->RowCounts().size(), std::size_t(2 + rowsOf(lost)));
        first.reset();
        QVERIFY(!blanq::test::Exists(socket));
    }
};

QTEST_MAIN(AppInstancesLoadTest)
#include "U_AppInstances_Load_qtest.moc"
