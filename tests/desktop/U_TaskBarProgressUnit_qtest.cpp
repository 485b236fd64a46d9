// The taskbar progress against a real session bus of the test's own: a private dbus-daemon, and a second connection
// to it that records every launcher entry update the progress sends.
#include "desktop/U_TaskBarProgressUnit.h"
#include "desktop/linux/UnityLauncherTaskbar.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QVariantMap>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/DieWithTest.h"
#include "support/Patience.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

using namespace blanq;

namespace {

// Upper bound for both waits here: for the daemon to print its address, and for a marker to come
// back over the bus.
constexpr int kBoundedWaitMs = blanq::test::kPatienceMs;
// Only the markers are sent with this path, so TakeUpdates can tell them from updates of the
// progress, which share their interface and signal name.
constexpr char kMarkerPath[] = "/test/marker";

// A session bus that lives as long as the object: dbus-daemon on a unix socket in folder, ended when the object goes.
class PrivateSessionBus {
public:
    // Writes the configuration, forks the daemon with its standard output on a pipe and reads the
    // address from there. A failure on the way leaves address_ empty, which main checks before it
    // goes on.
    explicit PrivateSessionBus(const std::string& folder) {
        const std::string config = folder + "/session.conf";
        // The stream is a temporary that closes at the end of this statement, so the whole
        // configuration is on the disk before the daemon is started to read it.
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig>\n"
                                 "  <type>session</type>\n"
                                 "  <listen>unix:path="
                              << folder
                              << "/bus</listen>\n"
                                 "  <auth>EXTERNAL</auth>\n"
                                 "  <policy context=\"default\">\n"
                                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                 "    <allow eavesdrop=\"true\"/>\n"
                                 "    <allow own=\"*\"/>\n"
                                 "  </policy>\n"
                                 "</busconfig>\n";
        int out[2];
        if (::pipe(out) != 0) return;
        // Taken before the fork, since getpid() in the child would give the child's own number.
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test that dies before its destructors run takes its bus with it.
            blanq::test::DieWithParent(parent);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            // execlp returns only when the daemon could not be started. The child then leaves
            // through _exit, so it runs neither the test's destructors nor its exit handlers.
            const std::string configArgument = "--config-file=" + config;
            ::execlp("dbus-daemon", "dbus-daemon", configArgument.c_str(), "--nofork", "--print-address", nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has just closed its own writing end. With that end still open, a daemon that
        // exits early would not show as end of file, and the read would wait out the whole
        // deadline.
        if (pid_ > 0) address_ = ReadAddress(out[0]);
        ::close(out[0]);
    }

    ~PrivateSessionBus() {
        // The guard matters beyond tidiness: kill with -1, the value left by a failed pipe or
        // fork, would signal every process this user may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    // A copy would end and reap the same process a second time, when its number may already belong
    // to another one.
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon did not come up.
    const std::string& address() const { return address_; }

private:
    // The daemon prints its address once it listens.
    static std::string ReadAddress(int fd) {
        std::string text;
        const QDeadlineTimer deadline(kBoundedWaitMs);
        while (text.find('\n') == std::string::npos && !deadline.hasExpired()) {
            pollfd ready{fd, POLLIN, 0};
            // The timeout shrinks with each round, so output that arrives in pieces cannot stretch
            // the wait beyond the one deadline.
            if (::poll(&ready, 1, static_cast<int>(deadline.remainingTime())) <= 0) break;
            char chunk[256];
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            // Zero means that the daemon closed its output, for example because it ended before it
            // had a full line to print.
            if (got <= 0) break;
            text.append(chunk, static_cast<std::size_t>(got));
        }
        // Text without its line end may be half an address, so it counts as none.
        const auto end = text.find('\n');
        return end == std::string::npos ? std::string() : text.substr(0, end);
    }

    pid_t pid_ = -1;
    std::string address_;
};

// One received signal. The uri and properties stay empty when the message has fewer arguments.
// Markers are held in the same form, with their own text as the uri.
struct LauncherUpdate {
    QString path;
    QString signature;
    QString uri;
    QVariantMap properties;
};

// Collects the updates that reach the listening connection, in the order the bus delivered them.
class UpdateRecorder : public QObject {
    Q_OBJECT

public:
    QList<LauncherUpdate> updates;

public slots:
    // Taking the whole QDBusMessage lets the slot see the path and the signature too, and receive
    // a signal whatever its arguments are.
    void Record(const QDBusMessage& message) {
        LauncherUpdate update;
        update.path = message.path();
        update.signature = message.signature();
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() > 0) update.uri = arguments[0].toString();
        // Qt hands over a nested a{sv} map still packed in a QDBusArgument; qdbus_cast unpacks it,
        // where a plain toMap() would not.
        if (arguments.size() > 1) update.properties = qdbus_cast<QVariantMap>(arguments[1]);
        updates.append(update);
    }
};

// A taskbar that breaks on its first state change, as one could while the progress is set up.
class FailingTaskbar final : public TaskbarBackend {
public:
    // The counter belongs to the test and is held by reference, because the count is still read
    // after the progress and its taskbar are gone.
    explicit FailingTaskbar(int& calls) : calls_(calls) {}
    void SetProgressValue(WId, std::uint64_t, std::uint64_t) override { ++calls_; }
    void SetProgressState(WId, TaskbarProgressFlag) override {
        // Counted before the throw, so that the failed attempt shows in the count as well.
        ++calls_;
        throw std::runtime_error("taskbar gone");
    }

private:
    int& calls_;
};

// "shown" or "hidden" per update as its progress-visible property says, "missing" without one.
QStringList VisibilityOf(const QList<LauncherUpdate>& updates) {
    QStringList seen;
    for (const LauncherUpdate& update : updates) {
        const QVariant value = update.properties.value(QString::fromLatin1(kLauncherProgressVisible));
        // A missing key gives an invalid QVariant, whose toBool() is false. Without this check of
        // the type it would pass for "hidden".
        if (value.typeId() != QMetaType::Bool)
            seen.append(QStringLiteral("missing"));
        else
            seen.append(value.toBool() ? QStringLiteral("shown") : QStringLiteral("hidden"));
    }
    return seen;
}

}  // namespace

class TaskBarProgressTest : public QObject {
    Q_OBJECT

public:
    TaskBarProgressTest(QString busAddress, QString folder)
        : busAddress_(std::move(busAddress)), folder_(std::move(folder)) {}

private slots:
    void initTestCase() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // A named connection of its own, apart from sessionBus(), so the updates really travel
        // through the daemon before they are recorded.
        listener_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(busAddress_, "listener"));
        QVERIFY(listener_->isConnected());
        // The empty service and path match any sender and any object path, which lets the markers
        // in along with the updates.
        QVERIFY(listener_->connect(QString(), QString(), QString::fromLatin1(kLauncherEntryInterface),
                                   QString::fromLatin1(kLauncherEntryUpdate), &recorder_, SLOT(Record(QDBusMessage))));
        // The match rule travels before this call on the same connection, so it is in force once the call returns.
        QVERIFY(listener_->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value());
        // A first round trip proves that signals reach the recorder before a test relies on it.
        QVERIFY(TakeUpdates().has_value());
        // Asking for the id creates the native window, although the widget is never shown. The
        // tests then share this one id.
        window_.winId();
        QVERIFY(window_.winId() != 0);
    }

    // Runs after each test function and data row. The hide sent by a bar's destructor may still be
    // on its way then, so most tests call TakeUpdates right after creating their bar.
    // creationLeavesProgressHidden and inertObject count from the start instead, and rely on the
    // step before them having taken everything: moved behind another test, they could see a
    // foreign "hidden".
    void cleanup() { recorder_.updates.clear(); }

    void creationLeavesProgressHidden() {
        const TTaskProgressBar bar(window_.winId());
        const auto updates = TakeUpdates();
        QVERIFY(updates);
        // No progress first, then the normal state, then hidden again as the initial Visible asks.
        QCOMPARE(VisibilityOf(*updates), (QStringList{"hidden", "shown", "hidden"}));
        for (const LauncherUpdate& update : *updates) {
            QCOMPARE(update.path, QString::fromLatin1(kLauncherEntryPath));
            QCOMPARE(update.signature, QStringLiteral("sa{sv}"));
            QCOMPARE(update.uri, QStringLiteral("application://blanq.desktop"));
            QVERIFY(!update.properties.contains(QString::fromLatin1(kLauncherProgress)));
        }
        QVERIFY(bar.TaskbarList);
        QCOMPARE(bar.Window, window_.winId());
        QCOMPARE(bar.Max, 100);
        QCOMPARE(bar.Position, 10);
        QCOMPARE(bar.State, kTaskStateNoProgress);
        QCOMPARE(bar.Visible, false);
    }

    void newMaximumResendsPosition() {
        TTaskProgressBar bar(window_.winId());
        QVERIFY(TakeUpdates());
        // If SetMax only stored the number, the list below would hold just 0.25, from the one
        // SetPosition call.
        bar.SetMax(4);
        bar.SetPosition(1);
        bar.SetMax(8);
        const auto updates = TakeUpdates();
        QVERIFY(updates);
        // 10 of 4 (the position after creation, shown full), 1 of 4, then 1 of 8.
        QCOMPARE(ProgressOf(*updates), (QList<double>{1.0, 0.25, 0.125}));
        QCOMPARE(VisibilityOf(*updates), (QStringList{"shown", "shown", "shown"}));
        for (const LauncherUpdate& update : *updates) QCOMPARE(update.signature, QStringLiteral("sa{sv}"));
        QCOMPARE(bar.Max, 8);
        QCOMPARE(bar.Position, 1);
    }

    void progressFraction_data() {
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("fraction");
        QTest::newRow("first of four") << 4 << 1 << 0.25;
        QTest::newRow("run complete") << 4 << 4 << 1.0;
        QTest::newRow("run finished, back to 0") << 4 << 0 << 0.0;
        // Both rows with a maximum of 0 ask for 0.0: a bare division would give not-a-number for 0
        // of 0 and infinity for 3 of 0.
        QTest::newRow("no rows: nothing of nothing") << 0 << 0 << 0.0;
        QTest::newRow("no rows, stale position") << 0 << 3 << 0.0;
        QTest::newRow("position past the maximum") << 4 << 10 << 1.0;
        // Negative numbers reach the taskbar sign-extended to 64 bits, so they read as very large.
        QTest::newRow("negative position") << 4 << -1 << 1.0;
        QTest::newRow("negative maximum") << -1 << 1 << 0.0;
    }

    void progressFraction() {
        QFETCH(int, max);
        QFETCH(int, position);
        QFETCH(double, fraction);
        TTaskProgressBar bar(window_.winId());
        bar.SetMax(max);
        // SetMax sends an update of its own. Taking it here leaves exactly one for SetPosition.
        QVERIFY(TakeUpdates());
        bar.SetPosition(position);
        const auto updates = TakeUpdates();
        QVERIFY(updates);
        QCOMPARE(updates->size(), 1);
        QCOMPARE(VisibilityOf(*updates), QStringList{"shown"});
        const QVariant sent = updates->front().properties.value(QString::fromLatin1(kLauncherProgress));
        QCOMPARE(sent.typeId(), int(QMetaType::Double));
        // An absolute tolerance, because a relative comparison is of no use against 0.0. It also
        // covers the maximum of -1: 1 of 18446744073709551615 is about 5.4e-20, not exactly zero.
        QVERIFY2(std::fabs(sent.toDouble() - fraction) < 1e-9, qPrintable(QString::number(sent.toDouble())));
        // Only the fraction sent is capped. For 10 of 4 the bus carries 1.0 while Position stays
        // 10.
        QCOMPARE(bar.Position, position);
    }

    void setState_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<bool>("visible");
        QTest::newRow("0 no progress") << 0 << true << false;
        QTest::newRow("1 indeterminate") << 1 << true << true;
        QTest::newRow("2 normal") << 2 << true << true;
        QTest::newRow("3 error") << 3 << true << true;
        QTest::newRow("4 paused") << 4 << true << true;
        QTest::newRow("5 outside the table") << 5 << false << false;
    }

    void setState() {
        QFETCH(int, index);
        QFETCH(bool, sends);
        QFETCH(bool, visible);
        TTaskProgressBar bar(window_.winId());
        QVERIFY(TakeUpdates());
        bar.SetState(static_cast<std::uint8_t>(index));
        const auto updates = TakeUpdates();
        QVERIFY(updates);
        QCOMPARE(VisibilityOf(*updates), sends ? QStringList{visible ? "shown" : "hidden"} : QStringList{});
        for (const LauncherUpdate& update : *updates)
            QVERIFY(!update.properties.contains(QString::fromLatin1(kLauncherProgress)));
        // Holds for index 5 too: the number is stored although nothing is sent for it.
        QCOMPARE(int(bar.State), index);
    }

    void setVisible_data() {
        QTest::addColumn<int>("stateBefore");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("stateAfter");
        QTest::newRow("hide while normal") << 2 << false << QStringList{"hidden"} << 0;
        QTest::newRow("hide while paused") << 4 << false << QStringList{"hidden"} << 0;
        // Hiding sends even when the state is already 0, whereas showing is silent in state 2. The
        // two directions do not follow one "unchanged" rule.
        QTest::newRow("hide while hidden") << 0 << false << QStringList{"hidden"} << 0;
        QTest::newRow("show while hidden") << 0 << true << QStringList{"shown"} << 2;
        // Showing ends in the normal state whatever came before, so an error state is lost by it.
        QTest::newRow("show while in error") << 3 << true << QStringList{"shown"} << 2;
        QTest::newRow("show while normal sends nothing") << 2 << true << QStringList{} << 2;
    }

    void setVisible() {
        QFETCH(int, stateBefore);
        QFETCH(bool, flag);
        QFETCH(QStringList, sent);
        QFETCH(int, stateAfter);
        TTaskProgressBar bar(window_.winId());
        bar.SetState(static_cast<std::uint8_t>(stateBefore));
        // Drops the updates of the creation and of SetState, so that only what SetVisible sends is
        // left to compare.
        QVERIFY(TakeUpdates());
        bar.SetVisible(flag);
        const auto updates = TakeUpdates();
        QVERIFY(updates);
        QCOMPARE(VisibilityOf(*updates), sent);
        QCOMPARE(int(bar.State), stateAfter);
        QCOMPARE(bar.Visible, flag);
    }

    void destructionHidesProgress() {
        {
            TTaskProgressBar bar(window_.winId());
            bar.SetMax(4);
            bar.SetPosition(2);
            QVERIFY(TakeUpdates());
        }
        const auto updates = TakeUpdates();
        QVERIFY(updates);
        QCOMPARE(VisibilityOf(*updates), QStringList{"hidden"});
        // front() is valid here because a failed QCOMPARE returns from the function, so the list
        // is known to hold one update.
        QVERIFY(!updates->front().properties.contains(QString::fromLatin1(kLauncherProgress)));
    }

    void inertObject_data() {
        QTest::addColumn<bool>("withWindow");
        QTest::addColumn<bool>("busReachable");
        QTest::addColumn<int>("maxAfterCreation");
        QTest::addColumn<int>("positionAfterCreation");
        // Without a window the starting values are not set and stay 0. With a window but no bus
        // they are set to 100 and 10 all the same.
        QTest::newRow("no window") << false << true << 0 << 0;
        QTest::newRow("no session bus") << true << false << 100 << 10;
    }

    void inertObject() {
        QFETCH(bool, withWindow);
        QFETCH(bool, busReachable);
        QFETCH(int, maxAfterCreation);
        QFETCH(int, positionAfterCreation);
        const WId window = withWindow ? window_.winId() : 0;
        const QString unreachable = QStringLiteral("unix:path=") + folder_ + QStringLiteral("/no-bus-here");
        {
            TTaskProgressBar bar(window, [&]() -> std::unique_ptr<TaskbarBackend> {
                // In the row without a window this taskbar could work, so the object must be inert
                // because of the window id 0 alone.
                if (busReachable) return CreateUnityLauncherTaskbar();
                return CreateUnityLauncherTaskbar(QDBusConnection::connectToBus(unreachable, "unreachable"));
            });
            QVERIFY(!bar.TaskbarList);
            QCOMPARE(bar.Window, window);
            QCOMPARE(bar.Max, maxAfterCreation);
            QCOMPARE(bar.Position, positionAfterCreation);

            // 3 differs from both starting positions, 0 and 10, so a position stored by mistake
            // would show. Without a taskbar SetPosition changes nothing, while the maximum, state
            // and visibility below are still kept.
            bar.SetPosition(3);
            QCOMPARE(bar.Position, positionAfterCreation);
            bar.SetMax(5);
            QCOMPARE(bar.Max, 5);
            QCOMPARE(bar.Position, positionAfterCreation);
            bar.SetState(kTaskStateError);
            QCOMPARE(bar.State, kTaskStateError);
            bar.SetVisible(true);
            QCOMPARE(bar.State, kTaskStateNormal);
            QCOMPARE(bar.Visible, true);
        }
        // Qt keeps a named connection in its own table until it is told to drop it; this comes
        // after the block, when the bar is gone.
        QDBusConnection::disconnectFromBus("unreachable");
        const auto updates = TakeUpdates();
        QVERIFY(updates);
        QCOMPARE(updates->size(), 0);
    }

    void failureWhileSettingUpLeavesObjectInert() {
        // Declared outside the block, since the taskbar refers to it until the bar is destroyed.
        int calls = 0;
        {
            TTaskProgressBar bar(window_.winId(), [&calls] { return std::make_unique<FailingTaskbar>(calls); });
            // One call means that the first state change threw, the constructor caught it, and
            // nothing more was tried on that taskbar.
            QCOMPARE(calls, 1);
            QVERIFY(!bar.TaskbarList);
            const std::int32_t position = bar.Position;
            bar.SetPosition(3);
            QCOMPARE(bar.Position, position);
            bar.SetState(kTaskStateNormal);
        }
        // Still one after the block: neither the setters nor the destructor went back to the
        // broken taskbar.
        QCOMPARE(calls, 1);
    }

    void cleanupTestCase() {
        // Qt closes a connection only when the last object referring to it is gone, so the pointer
        // is dropped before the name.
        listener_.reset();
        QDBusConnection::disconnectFromBus("listener");
    }

private:
    // What arrived since the last call: a marker is sent over the connection the progress uses, and the bus keeps the
    // order of one sender, so every update sent before it has arrived with it. Empty when the marker did not arrive.
    std::optional<QList<LauncherUpdate>> TakeUpdates() {
        // A new number for each call, so a marker that comes in after its own call gave up is not
        // taken for the current one.
        const QString marker = QStringLiteral("marker-%1").arg(++markers_);
        QDBusMessage signal =
            QDBusMessage::createSignal(QString::fromLatin1(kMarkerPath), QString::fromLatin1(kLauncherEntryInterface),
                                       QString::fromLatin1(kLauncherEntryUpdate));
        signal << marker << QVariantMap();
        if (!QDBusConnection::sessionBus().send(signal)) return std::nullopt;
        const QDeadlineTimer deadline(kBoundedWaitMs);
        while (!deadline.hasExpired()) {
            for (qsizetype i = 0; i < recorder_.updates.size(); ++i) {
                if (recorder_.updates[i].path != QString::fromLatin1(kMarkerPath)) continue;
                if (recorder_.updates[i].uri != marker) continue;
                // With A, B, marker-3, C recorded, i is 2: A and B are returned, the marker goes
                // with them, and C stays for the next call.
                QList<LauncherUpdate> before = recorder_.updates.mid(0, i);
                recorder_.updates.remove(0, i + 1);
                return before;
            }
            // Runs the event loop, through which the recorder's slot is called; a plain sleep
            // would never see the marker.
            QTest::qWait(5);
        }
        return std::nullopt;
    }

    static QList<double> ProgressOf(const QList<LauncherUpdate>& updates) {
        QList<double> values;
        // An update without a fraction shows as -1.0, which no real fraction equals, so it cannot
        // pass for a progress of 0.
        for (const LauncherUpdate& update : updates)
            values.append(update.properties.value(QString::fromLatin1(kLauncherProgress), -1.0).toDouble());
        return values;
    }

    QString busAddress_;
    QString folder_;
    std::unique_ptr<QDBusConnection> listener_;
    UpdateRecorder recorder_;
    // A widget needs the application object first, so main creates the test only after
    // QApplication.
    QWidget window_;
    int markers_ = 0;
};

int main(int argc, char** argv) {
    const blanq::test::TempDir folder(4);  // room for the bus's socket, "/bus"
    std::filesystem::create_directory(folder.file("home"));
    std::filesystem::create_directory(folder.file("runtime"));
    // The XDG rules ask for a runtime folder that only its owner can enter.
    std::filesystem::permissions(folder.file("runtime"), std::filesystem::perms::owner_all);
    blanq::test::IsolatedHome home(folder.file("home"));
    home.Set("XDG_RUNTIME_DIR", folder.file("runtime"));
    // Declared after the folder and before the application, so on the way out the application goes
    // first, then the daemon, and last the folder that holds its socket.
    const PrivateSessionBus bus(folder.path());
    if (bus.address().empty()) {
        std::fprintf(stderr, "could not start a private session bus (dbus-daemon)\n");
        return 1;
    }
    // Before the application object: nothing may reach the user's own session bus.
    const blanq::test::ScopedEnvironmentVariable sessionBus("DBUS_SESSION_BUS_ADDRESS", bus.address());
    QApplication app(argc, argv);
    TaskBarProgressTest test(QString::fromStdString(bus.address()), QString::fromStdString(folder.path()));
    return QTest::qExec(&test, argc, argv);
}

#include "U_TaskBarProgressUnit_qtest.moc"
