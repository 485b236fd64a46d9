// The window's "检查更新" command against hostile servers on 127.0.0.1: the window stays responsive, shows
// nothing for the failed check, and its next check against a good server answers as usual.
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "app/U_MainDlg.h"
#include "log/U_Log.h"
#include "support/EventLoopMeter.h"
#include "support/HostileHttpServer.h"
#include "support/Patience.h"
#include "support/RecordingProgram.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "support/WindowSuite.h"
#include "update/LocalUpdateService.h"
#include "update/U_Vigil_Lite.h"

using blanq::TMainDlg;
using blanq::test::EventLoopMeter;
using blanq::test::HostileHttpServer;
using blanq::test::LocalUpdateService;
using blanq::test::Misbehaviour;
using blanq::test::RunEventLoopUntil;

namespace {

using namespace std::chrono_literals;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr std::int64_t kMostGrowth = 64 << 20;

struct HostileCase {
    const char* name;
    Misbehaviour (*how)();
    const char* told;       // the client's line about the failed check
    bool timesOut = false;  // the server is meant to run out the request's time
};

const HostileCase kCases[] = {
    {"reset in the body", &Misbehaviour::ResetInBody, "Blanq 更新自检: 服务器错误 (2)"},
    {"a gigabyte body", [] { return Misbehaviour::Gigabyte(false); }, "Blanq 更新自检: 服务器回复 0.0.0.0 在 "},
    {"a header line of a gigabyte", &Misbehaviour::GigabyteHeader, "Blanq 更新自检: 服务器错误 (399)"},
    {"one byte a second", [] { return Misbehaviour::Trickle(Misbehaviour::Reply("0.15.0.18"), 1000ms); },
     "Blanq 更新自检: 服务器错误 (4)", true},
    {"a body that is no UTF-8", [] { return Misbehaviour::Answer(Misbehaviour::Reply("\xFF\xFE\xC0\xAF")); },
     "Blanq 更新自检: 服务器回复 0.0.0.0 在 "},
    {"never answers", &Misbehaviour::Silent, "Blanq 更新自检: 服务器错误 (4)", true},
};

}  // namespace

class MainDlgUpdateHostileTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

private:
    std::unique_ptr<blanq::test::RecordingProgram> opener_;
    std::unique_ptr<LocalUpdateService> good_;
    QStringList figures_;

    bool CheckEnded() {
        return RunEventLoopUntil([this] { return dlg_->Checkforupdate1->isEnabled(); }, blanq::test::kPatience);
    }

    // The texts of the log's lines, oldest first.

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Blanq")); }

    void init() {
        OpenWindowTest();
        // Whatever the window opens goes to a stand-in for the desktop's opener.
        opener_ = blanq::test::RecordOpenerOnPath(*env_, Home());
        good_ = std::make_unique<LocalUpdateService>();
        good_->answer.body = "0.15.0.17";
        env_->Set("BLANQ_UPDATE_URL", good_->BaseUrl());
    }

    void cleanup() {
        CloseWindow();
        good_.reset();
        opener_.reset();
        CloseWindowTest();
    }

    void cleanupTestCase() {
        for (const QString& line : figures_) qInfo("%s", qPrintable(line));
    }

    void theCommandOutlivesAHostileServer_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kCases)); ++i) QTest::newRow(kCases[i].name) << i;
    }

    void theCommandOutlivesAHostileServer() {
        QFETCH(int, index);
        const HostileCase& c = kCases[index];
        blanq::test::BoxAnswerer answerer;

        // The silent check at start meets the good server.
        dlg_ = std::make_unique<TMainDlg>(blanq::StartupInfo{BLANQ_EXECUTABLE, {}});
        dlg_->show();
        dlg_->AppEvtActivate();
        QVERIFY(CheckEnded());
        QVERIFY(answerer.seen.isEmpty());

        // The command, while the update service misbehaves. A server meant to run out the time gets a short limit;
        // the others end the request of themselves, however slow the machine.
        HostileHttpServer hostile(c.how());
        env_->Set("BLANQ_UPDATE_URL", hostile.BaseUrl());
        dlg_->Updater->RequestTimeout = c.timesOut ? std::chrono::milliseconds(1s) : blanq::test::kPatience;
        const qsizetype before = LogTexts().size();
        EventLoopMeter meter;
        BLANQ_CHOOSE(*dlg_, "Checkforupdate1");
        QVERIFY(!dlg_->Checkforupdate1->isEnabled());
        QVERIFY(CheckEnded());
        const QStringList during = LogTexts().mid(before);
        const QStringList shownDuring = answerer.Texts();
        const bool quiet = RunEventLoopUntil([&] { return hostile.Quiet(); }, blanq::test::kPatience);

        // The command again, against the good server: the notice of an up-to-date program.
        env_->Set("BLANQ_UPDATE_URL", good_->BaseUrl());
        BLANQ_CHOOSE(*dlg_, "Checkforupdate1");
        QVERIFY(CheckEnded());
        meter.Stop();

        figures_ << QStringLiteral("%1: longest event-loop gap %2 ms, resident %3 -> %4 KiB")
                        .arg(U(c.name))
                        .arg(meter.LongestGapMs())
                        .arg(meter.StartResident() / 1024)
                        .arg(meter.PeakResident() / 1024);
        QVERIFY2(meter.LongestGapMs() < blanq::test::kStallThatIsAFaultMs, qPrintable(figures_.last()));
        if (!blanq::test::kFreedMemoryIsKeptBack)
            QVERIFY2(meter.ResidentGrowth() < kMostGrowth, qPrintable(figures_.last()));
        QVERIFY(quiet);

        // The failed check showed nothing; only the client's lines tell of it.
        QVERIFY(shownDuring.isEmpty());
        QCOMPARE(during.size(), 3);
        QCOMPARE(during[0], U("自我更新检查..."));
        QCOMPARE(during[1], U("Blanq 更新自检: 初始化"));
        QVERIFY2(during[2].startsWith(U(c.told)), qPrintable(during[2]));

        QCOMPARE(answerer.Texts(), QStringList{U("Blanq 已经是最新的了.")});
        QCOMPARE(LogTexts().filter(U("Blanq 已经是最新的了.")).size(), 2);
        QCOMPARE(good_->requests.size(), 2);
        QVERIFY(!opener_->WaitForRun(100ms).has_value());
    }
};

QTEST_MAIN(MainDlgUpdateHostileTest)
#include "U_MainDlg_Update_Hostile_qtest.moc"
