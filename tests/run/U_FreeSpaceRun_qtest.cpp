// The free-space run on its own, without a window: its estimate, sizes and final lines as tables, a real fill of a
// small loop-mounted image, and a fill held at its start by a gate so that a stop, the session's end and the run's
// destruction meet it while it works.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest>

#include <sys/statvfs.h>

#include <atomic>
#include <memory>
#include <string>

#include "log/U_Log.h"
#include "platform/FileSystem.h"
#include "run/U_FreeSpaceRun.h"
#include "support/LoopImage.h"
#include "support/Patience.h"
#include "support/TempDir.h"

using blanq::FreeSpaceControl;
using blanq::FreeSpaceOutcome;
using blanq::FreeSpaceSurvey;
using blanq::TFreeSpaceRun;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr std::uint64_t kMiB = 1024 * 1024;

// A fill that waits at its start until the test lets it go or a stop request comes, then reports what it was told
// to: the worker is at work for as long as the test needs it.
struct HeldFill {
    // The test's thread and the worker both use these three flags while the fill runs, hence the
    // atomics.
    std::atomic<bool> release{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> sawStop{false};
    std::uint64_t writes = 0;  // what it says it wrote before it waits
    // This and writes are not protected between threads: set them before Start and not while the
    // worker runs.
    FreeSpaceOutcome outcome;

    // The callable keeps a pointer to this object, so the HeldFill has to stay alive until the
    // worker has returned from it.
    TFreeSpaceRun::Wipe Wipe() {
        return [this](const FreeSpaceSurvey&, FreeSpaceControl& control) {
            // The count is stored before entered is set, so a test that has seen entered can rely
            // on the timer reading the full amount.
            control.written.store(writes);
            entered = true;
            while (!release && !control.stop) QThread::msleep(1);
            // Tells the two ways out of the loop apart: a release without a stop leaves false here
            // and keeps the end given in outcome, while a stop turns the end into Stopped whatever
            // outcome held.
            sawStop = control.stop.load();
            FreeSpaceOutcome result = outcome;
            if (sawStop) result.end = FreeSpaceOutcome::End::Stopped;
            result.written = writes;
            return result;
        };
    }
};

// Makes up a survey without looking at the disk. Folder and mount point are the same and the file
// system is called ext4, which the expected texts below depend on.
FreeSpaceSurvey Survey(const std::string& folder, std::uint64_t freeBytes) {
    FreeSpaceSurvey survey;
    survey.folder = folder;
    survey.mountPoint = folder;
    survey.fileSystem = "ext4";
    survey.freeBytes = freeBytes;
    return survey;
}

// Free space as an unprivileged user gets it: f_bavail leaves out reserved blocks and counts in
// units of f_frsize. The cast comes before the product so that it is computed in 64 bits. A failed
// statvfs gives 0, the same as a full file system.
std::uint64_t AvailableBytes(const std::string& path) {
    struct statvfs about {};
    if (::statvfs(path.c_str(), &about) != 0) return 0;
    return static_cast<std::uint64_t>(about.f_bavail) * about.f_frsize;
}

}  // namespace

// Lets the enum travel in a QVariant, which addColumn and QFETCH need for the end column of the
// final-line table.
Q_DECLARE_METATYPE(FreeSpaceOutcome::End)

class FreeSpaceRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<blanq::test::TempDir> dir_;
    std::unique_ptr<blanq::TQLog> log_;
    std::unique_ptr<TFreeSpaceRun> run_;

    // The log's Info texts, oldest first.
    QStringList LogTexts() const {
        QStringList texts;
        // Lines keeps the newest entry first, so the walk goes backwards. The text is all that
        // follows the second tab; taking the section to the end keeps tabs inside the text.
        for (auto it = log_->Lines.rbegin(); it != log_->Lines.rend(); ++it) {
            const QString line = QString::fromStdString(*it);
            if (line.startsWith(QStringLiteral("Info\t"))) texts << line.section(QLatin1Char('\t'), 2);
        }
        return texts;
    }

private slots:
    // Qt Test calls this before each test function and again for each row of its table, so no row
    // sees the log or the run of the one before.
    void init() {
        dir_ = std::make_unique<blanq::test::TempDir>();
        log_ = std::make_unique<blanq::TQLog>(dir_->path() + "/run.log", false, 10000);
        run_ = std::make_unique<TFreeSpaceRun>();
        run_->SetLog(log_.get());
    }

    // The reverse of init: the run goes first, since its destruction waits for a fill still at
    // work and the log must outlive that; the folder goes last because the log file lies in it.
    void cleanup() {
        run_.reset();
        log_.reset();
        dir_.reset();
    }

    void theEstimateWaitsForTheFirstSeconds_data() {
        QTest::addColumn<qulonglong>("written");
        QTest::addColumn<qulonglong>("total");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("secondsLeft");  // -1: none yet
        QTest::newRow("at the start") << 0ULL << 1000ULL * kMiB << 0 << 0.0 << -1;
        // 100 MiB in 1000 ms give 100 MiB/s, yet no time is expected so early.
        QTest::newRow("a rate but no time in the first seconds")
            << 100ULL * kMiB << 1000ULL * kMiB << 1000 << 100.0 * kMiB << -1;
        // 400 MiB in 4 s are 100 MiB/s; the remaining 600 MiB take 6 s.
        QTest::newRow("after them, from the whole time")
            << 400ULL * kMiB << 1000ULL * kMiB << 4000 << 100.0 * kMiB << 6;
        // The last MiB at 100 MiB/s needs 0.01 s, which has to come out as 1 and not 0.
        QTest::newRow("a moment left is a second") << 999ULL * kMiB << 1000ULL * kMiB << 9990 << 100.0 * kMiB << 1;
        QTest::newRow("nothing written says nothing") << 0ULL << 1000ULL * kMiB << 5000 << 0.0 << -1;
        // Written exceeds total by 200 MiB: a plain unsigned difference would wrap to a huge
        // number, where 0 is expected.
        QTest::newRow("more than was free leaves nothing")
            << 1200ULL * kMiB << 1000ULL * kMiB << 4000 << 300.0 * kMiB << 0;
    }

    void theEstimateWaitsForTheFirstSeconds() {
        QFETCH(qulonglong, written);
        QFETCH(qulonglong, total);
        QFETCH(int, elapsedMs);
        QFETCH(double, rate);
        QFETCH(int, secondsLeft);
        const auto estimate = blanq::EstimateFill(written, total, milliseconds(elapsedMs));
        QCOMPARE(estimate.bytesPerSecond, rate);
        QCOMPARE(estimate.timeLeft.has_value(), secondsLeft >= 0);
        if (estimate.timeLeft) QCOMPARE(estimate.timeLeft->count(), static_cast<long long>(secondsLeft));
    }

    void sizesAreShownInTheirUnit_data() {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << 1023ULL << U("1023 B");
        // 1536 bytes are 1.5 KiB: KiB are shown whole, here rounded to 2, while the next row's 1.5
        // MiB keeps one decimal.
        QTest::newRow("KiB") << 1536ULL << U("2 KiB");
        QTest::newRow("MiB") << 1536ULL * 1024 << U("1.5 MiB");
        QTest::newRow("GiB") << 10ULL * 1024 * kMiB << U("10.0 GiB");
        QTest::newRow("TiB") << 3ULL * 1024 * 1024 * kMiB << U("3.0 TiB");
    }

    void sizesAreShownInTheirUnit() {
        QFETCH(qulonglong, bytes);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(blanq::FillSizeText(bytes)), text);
    }

    void theFinalLineSaysWhatWasDoneAndWhy_data() {
        QTest::addColumn<FreeSpaceOutcome::End>("end");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("leftovers");
        QTest::addColumn<QString>("text");
        using E = FreeSpaceOutcome::End;
        QTest::newRow("filled")
            << E::Filled << 0 << false << false
            << U("可用空间已清除: /media/x (ext4, 300 MiB written, 16 MiB left out, 42 small files)");
        // The outcome carries 16 MiB left out and 42 small files here too, but a stopped fill does
        // not mention them; it gives the reason instead.
        QTest::newRow("stopped") << E::Stopped << 0 << false << false
                                 << U("可用空间清除已停止: /media/x (ext4, 300 MiB written and deleted again, stopped "
                                      "with 停止)");
        // The system's wording for EIO may differ between machines, so the expected text asks for
        // it rather than spelling it out.
        QTest::newRow("failed") << E::Failed << EIO << false << false
                                << U("可用空间清除失败: /media/x (ext4, 300 MiB written and deleted again): ") +
                                       QString::fromStdString(blanq::platform::SystemErrorText(EIO));
        QTest::newRow("the free space moved")
            << E::Filled << 0 << true << false
            << U("可用空间已清除: /media/x (ext4, 300 MiB written, 16 MiB left out, 42 small files); the free space "
                 "changed by much meanwhile: another program wrote or freed space");
        QTest::newRow("fill left behind")
            << E::Filled << 0 << false << true
            << U("可用空间已清除: /media/x (ext4, 300 MiB written, 16 MiB left out, 42 small files); fill files are "
                 "left in /media/x/.blanq, the next start deletes them");
    }

    void theFinalLineSaysWhatWasDoneAndWhy() {
        QFETCH(FreeSpaceOutcome::End, end);
        QFETCH(int, code);
        QFETCH(bool, changed);
        QFETCH(bool, leftovers);
        QFETCH(QString, text);
        FreeSpaceOutcome outcome;
        outcome.end = end;
        outcome.systemCode = code;
        // The 5 bytes beyond 300 MiB must not show: the expected texts say 300 MiB.
        outcome.written = 300 * kMiB + 5;
        outcome.leftOut = 16 * kMiB;
        outcome.smallFiles = 42;
        outcome.freeSpaceChanged = changed;
        outcome.leftovers = leftovers;
        outcome.leftoverFolder = "/media/x/.blanq";
        const std::string line =
            blanq::FillOutcomeText(Survey("/media/x", 400 * kMiB), outcome, TFreeSpaceRun::kStoppedByUser);
        QCOMPARE(QString::fromStdString(line), text);
    }

    void onlyTheNoticesOfContentWrittenElsewhereOfferAFill_data() {
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("helps");
        using K = blanq::ContentKept;
        const auto row = [](const char* name, K kept, bool helps) {
            QTest::newRow(name) << static_cast<int>(kept) << helps;
        };
        // On such a file system an overwrite goes to new blocks and the old ones join the free
        // space, where a fill can reach them.
        row("copy-on-write", K::CopyOnWrite, true);
        row("log-structured", K::LogStructured, true);
        row("compressed", K::Compressed, true);
        row("overwritten", K::No, false);
        row("hard links", K::SharedByNames, false);
        row("held", K::Locked, false);
        row("shared blocks", K::SharedBlocks, false);
        row("remote", K::Remote, false);
        row("data journal", K::DataJournal, false);
        row("overlay", K::Overlay, false);
    }

    void onlyTheNoticesOfContentWrittenElsewhereOfferAFill() {
        QFETCH(int, kept);
        QFETCH(bool, helps);
        blanq::WipeReason reason;
        reason.contentKept = static_cast<blanq::ContentKept>(kept);
        QCOMPARE(blanq::FreeSpaceWipeHelps(reason), helps);
    }

    void aRealFillOfALoopImageLogsItsStartAndItsEnd() {
        blanq::test::LoopImage image("ext4", 48);
        // Without a mounted image there is nothing to fill, so the test is skipped and not failed.
        if (!image.Mounted()) QSKIP(image.Problem().c_str());
        int code = 0;
        const auto survey = blanq::SurveyFreeSpace(image.Root(), code);
        QVERIFY2(survey, qPrintable(QString::fromStdString(blanq::platform::SystemErrorText(code))));
        const std::uint64_t before = AvailableBytes(image.Root());
        // Both spies are attached before Start, so that the first report of 0 is caught.
        QSignalSpy progress(run_.get(), &TFreeSpaceRun::Progress);
        QSignalSpy finished(run_.get(), &TFreeSpaceRun::Finished);
        QVERIFY(run_->Start(*survey));
        QVERIFY(run_->Busy());
        QVERIFY(!run_->Start(*survey));  // one fill at a time
        QVERIFY(finished.wait(blanq::test::kPatienceMs));
        QVERIFY(!run_->Busy());
        const auto outcome = finished.at(0).at(0).value<FreeSpaceOutcome>();
        QCOMPARE(outcome.end, FreeSpaceOutcome::End::Filled);
        // A loose bound: part of the space is left out or goes to the file system's own records,
        // but more than half must have been written.
        QVERIFY2(outcome.written > before / 2, std::to_string(outcome.written).c_str());
        // One line at the start, one at the end, and the end's as the window shows it.
        const QStringList lines = LogTexts();
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(U("清除可用空间: ") + QString::fromStdString(image.Root()) + U(" (ext4 on ")),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], QString::fromStdString(blanq::FillOutcomeText(*survey, outcome, {})));
        QVERIFY(lines[1].startsWith(U("可用空间已清除: ")));
        QCOMPARE(finished.at(0).at(1).toString(), lines[1]);
        // The progress started at nothing; every share is on the bar's scale.
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.at(0).at(0).toInt(), 0);
        for (const auto& args : progress) QVERIFY(args.at(0).toInt() >= 0 && args.at(0).toInt() <= 1000);
        // The free space is back, give or take what the file system's own books took.
        QVERIFY2(AvailableBytes(image.Root()) + 2 * kMiB >= before,
                 std::to_string(AvailableBytes(image.Root())).c_str());
    }

    void theTimerReportsTheShareWrittenAgainstTheFreeSpaceAtTheStart() {
        HeldFill held;
        held.writes = 250 * kMiB;
        run_->SetWipe(held.Wipe());
        QSignalSpy progress(run_.get(), &TFreeSpaceRun::Progress);
        QVERIFY(run_->Start(Survey(dir_->path(), 1000 * kMiB)));
        QCOMPARE(run_->tmr->interval(), TFreeSpaceRun::kTimerInterval);
        QVERIFY(run_->tmr->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(held.entered.load(), blanq::test::kPatienceMs);
        // Start and the running timer may have reported already. From here to the count no event
        // loop runs, so the direct call of tmrTimer gives the only report.
        progress.clear();
        run_->tmrTimer();
        QCOMPARE(progress.size(), 1);
        // 250 of 1000 MiB on a scale of 0 to 1000 is 250.
        QCOMPARE(progress.at(0).at(0).toInt(), 250);
        QCOMPARE(progress.at(0).at(1).toULongLong(), 250ULL * kMiB);
        QCOMPARE(progress.at(0).at(2).toULongLong(), 1000ULL * kMiB);
        QSignalSpy finished(run_.get(), &TFreeSpaceRun::Finished);
        held.release = true;
        QVERIFY(finished.wait(blanq::test::kPatienceMs));
        QVERIFY(!held.sawStop);
        QVERIFY(!run_->tmr->isActive());
    }

    void aStopRequestEndsTheFillAndTheLogSaysWhy_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("停止") << U("request") << U(TFreeSpaceRun::kStoppedByUser);
        QTest::newRow("the session ends") << U("wait") << U(TFreeSpaceRun::kStoppedBySession);
    }

    void aStopRequestEndsTheFillAndTheLogSaysWhy() {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        HeldFill held;
        held.writes = 8 * kMiB;
        run_->SetWipe(held.Wipe());
        QSignalSpy finished(run_.get(), &TFreeSpaceRun::Finished);
        QVERIFY(run_->Start(Survey(dir_->path(), 100 * kMiB)));
        QTRY_VERIFY_WITH_TIMEOUT(held.entered.load(), blanq::test::kPatienceMs);
        if (how == U("request")) {
            // The request does not wait for the worker: the end arrives through the event loop, so
            // this branch has to wait for the signal.
            run_->RequestStop(TFreeSpaceRun::kStoppedByUser);
            // A second reason does not replace the first.
            run_->RequestStop(TFreeSpaceRun::kStoppedByClose);
            QVERIFY(finished.wait(blanq::test::kPatienceMs));
        } else {
            // The session's end waits: the outcome is handled before the call returns.
            run_->StopAndWait(TFreeSpaceRun::kStoppedBySession);
            QCOMPARE(finished.size(), 1);
            QVERIFY(!run_->Busy());
        }
        QVERIFY(held.sawStop);
        QCOMPARE(finished.at(0).at(0).value<FreeSpaceOutcome>().end, FreeSpaceOutcome::End::Stopped);
        const QString line = LogTexts().last();
        // The survey's ext4 and the 8 MiB set in held come back here; in the request row the
        // reason is still the first one given.
        QCOMPARE(line, U("可用空间清除已停止: ") + QString::fromStdString(dir_->path()) +
                           U(" (ext4, 8 MiB written and deleted again, ") + reason + U(")"));
        // The outcome of a worker waited for is handled once.
        QTest::qWait(2 * TFreeSpaceRun::kTimerInterval);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(LogTexts().size(), 2);
    }

    void theRunMayGoWhileItsFillWorks() {
        HeldFill held;
        run_->SetWipe(held.Wipe());
        QVERIFY(run_->Start(Survey(dir_->path(), 100 * kMiB)));
        QTRY_VERIFY_WITH_TIMEOUT(held.entered.load(), blanq::test::kPatienceMs);
        // Its destruction stops the fill and waits for it, so the fill's deletion is done before the program goes.
        run_.reset();
        // Can be read right after the reset, as the worker has returned by then. held is a local
        // that dies with this function, so the run has to go before it.
        QVERIFY(held.sawStop);
    }
};

// Creates the application object, which the spies' waiting and the run's timer need for their
// event loop.
QTEST_MAIN(FreeSpaceRunTest)
#include "U_FreeSpaceRun_qtest.moc"
