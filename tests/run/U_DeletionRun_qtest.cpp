// The deletion run on its own, without a window: real files in a temporary folder, the run's own timer or ticks by
// hand, its signals recorded.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "log/U_Log.h"
#include "run/U_DeletionRun.h"
#include "support/Patience.h"
#include "support/TempDir.h"

using blanq::TDeletionRun;
using blanq::TRunRow;
using blanq::TRunTally;

class DeletionRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<blanq::test::TempDir> dir_;
    std::unique_ptr<blanq::TQLog> log_;
    std::unique_ptr<TDeletionRun> run_;

    std::string File(const std::string& name) const { return dir_->path() + "/" + name; }
    // The row of that file as the list makes it, with its folder's identity.
    TRunRow Row(std::uint64_t id, const std::string& name) const {
        return {id, File(name), blanq::platform::IdentifyFolder(dir_->path()),
                blanq::platform::IdentifyFile(File(name))};
    }

    // Rows with identities 1, 2, … for files of these names, each made with some content.
    std::vector<TRunRow> Rows(std::initializer_list<const char*> names, bool make = true) {
        std::vector<TRunRow> rows;
        std::uint64_t id = 1;
        for (const char* n : names) {
            if (make) blanq::test::WriteFile(File(n), std::string(4096, 'm'));
            rows.push_back(Row(id++, n));
        }
        return rows;
    }

    // The log's texts, oldest first, without level and time.
    QStringList LogTexts() const {
        QStringList texts;
        for (auto it = log_->Lines.rbegin(); it != log_->Lines.rend(); ++it) {
            const QString line = QString::fromStdString(*it);
            texts << line.section(QLatin1Char('\t'), 2);
        }
        return texts;
    }

    static QString U(const char* utf8) { return QString::fromUtf8(utf8); }

    void WaitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!run_->Busy, blanq::test::kPatienceMs); }

    // Every position the progress displays were given, in order.
    static std::vector<int> Positions(const QSignalSpy& spy) {
        std::vector<int> values;
        for (const auto& args : spy) values.push_back(args.at(0).toInt());
        return values;
    }

private slots:
    void init() {
        dir_ = std::make_unique<blanq::test::TempDir>();
        log_ = std::make_unique<blanq::TQLog>(File("run.log"), false, 10000);
        run_ = std::make_unique<TDeletionRun>();
        run_->SetLog(log_.get());
    }

    void cleanup() {
        run_.reset();
        log_.reset();
        dir_.reset();
    }

    void aRunHandsOutEveryRowOneAtATimeAndSaysWhatBecameOfIt() {
        auto rows = Rows({"one", "two"});
        rows.push_back(Row(3, "missing"));
        QSignalSpy handedOut(run_.get(), &TDeletionRun::RowHandedOut);
        QSignalSpy ended(run_.get(), &TDeletionRun::RowEnded);
        QSignalSpy done(run_.get(), &TDeletionRun::Done);
        QSignalSpy max(run_.get(), &TDeletionRun::ProgressMaxChanged);
        int mostAtWork = 0;
        connect(run_.get(), &TDeletionRun::RowHandedOut, this, [&] {
            // A worker is handed a row only when no other is at work.
            mostAtWork = std::max(mostAtWork, static_cast<int>(handedOut.count() - ended.count()));
        });
        // The end comes once every result is in its row, and tells what became of them.
        int endedAtDone = -1;
        bool busyAtDone = true;
        TRunTally tallyAtDone;
        connect(run_.get(), &TDeletionRun::Done, this, [&] {
            endedAtDone = static_cast<int>(ended.count());
            busyAtDone = run_->Busy;
            tallyAtDone = run_->Tally();
        });
        run_->Start(rows);
        QVERIFY(run_->Active());
        QCOMPARE(run_->tmr->interval(), 100);
        QCOMPARE(max.value(0).value(0).toInt(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1 && !run_->Busy, blanq::test::kPatienceMs);
        QVERIFY(!run_->Active());
        QVERIFY(!run_->tmr->isActive());
        QCOMPARE(mostAtWork, 1);
        QCOMPARE(endedAtDone, 3);
        QVERIFY(!busyAtDone);
        QCOMPARE(tallyAtDone, (TRunTally{2, 0, 1, 0}));
        QCOMPARE(QString::fromStdString(blanq::RunTallyText(tallyAtDone)),
                 U("OK: 2, OK (有提示): 0, 失败: 1, 未开始: 0"));
        QCOMPARE(handedOut.count(), 3);
        QCOMPARE(ended.count(), 3);
        for (int i = 0; i < 3; ++i) QCOMPARE(ended.at(i).at(0).value<std::uint64_t>(), std::uint64_t(i + 1));
        QCOMPARE(ended.at(0).at(1).toBool(), true);
        QCOMPARE(ended.at(1).at(1).toBool(), true);
        QCOMPARE(ended.at(2).at(1).toBool(), false);
        QVERIFY(!blanq::test::Exists(File("one")));
        QVERIFY(!blanq::test::Exists(File("two")));
        QCOMPARE(LogTexts(), (QStringList{U("正在处理: ") + QString::fromStdString(File("one")) + U(" [OK]"),
                                          U("正在处理: ") + QString::fromStdString(File("two")) + U(" [OK]"),
                                          U("正在处理: ") + QString::fromStdString(File("missing")) + U(" [失败]"),
                                          QString::fromStdString(File("missing")) + U(": 原因: 文件不存在")}));
        // The reason is an ordinary line: a log that is not verbose holds it.
        QCOMPARE(log_->Lines.front().substr(0, 5), std::string("Info\t"));
    }

    void progressFollowsTheWorkersAndReturnsToZero() {
        QSignalSpy position(run_.get(), &TDeletionRun::ProgressPositionChanged);
        run_->Start(Rows({"a", "b"}));
        run_->tmr->stop();  // ticks by hand from here
        run_->tmrTimer();
        run_->tmrTimer();  // a worker is at work: nothing happens
        QCOMPARE(run_->NextIndex, 1);
        WaitIdle();
        QSignalSpy done(run_.get(), &TDeletionRun::Done);
        run_->tmrTimer();
        // Every row is handed out while the last worker runs: the run is not over, and the bar stays.
        run_->tmrTimer();
        QCOMPARE(done.count(), 0);
        QVERIFY(run_->Active());
        QCOMPARE(run_->ProgressPosition(), 2);
        WaitIdle();
        QCOMPARE(run_->ProgressPosition(), 2);  // 3 of 2 is capped
        run_->tmrTimer();
        QCOMPARE(done.count(), 1);
        QCOMPARE(Positions(position), (std::vector<int>{1, 2, 2, 3, 0}));
        QCOMPARE(run_->ProgressPosition(), 0);
    }

    void theNameIsLookedAtAgainOnceTheWorkerHasEnded() {
        // The worker found the name free; another program puts a file under it before the result is handled. The
        // row cannot say "OK", and the new file is not touched.
        QSignalSpy ended(run_.get(), &TDeletionRun::RowEnded);
        run_->Start(Rows({"again"}));
        run_->tmr->stop();
        run_->tmrTimer();
        auto* worker = run_->findChild<blanq::TBlankThd*>();
        QVERIFY(worker);
        // No event is served here, so the result waits in the queue until the file is back.
        QVERIFY(worker->wait(blanq::test::kPatienceMs));
        QVERIFY(run_->Busy);
        blanq::test::WriteFile(File("again"), "another program's");
        WaitIdle();
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(1).toBool(), false);
        // The worker destroyed the file; the name's new file is what fails the row.
        QCOMPARE(ended.at(0).at(2).value<blanq::WipeReason>().failure, blanq::WipeFailure::StillThere);
        QCOMPARE(run_->Tally(), (TRunTally{0, 0, 1, 0}));
        QCOMPARE(blanq::test::ReadFile(File("again")), std::string("another program's"));
        QCOMPARE(LogTexts().mid(LogTexts().size() - 2),
                 (QStringList{U("正在处理: ") + QString::fromStdString(File("again")) + U(" [失败]"),
                              QString::fromStdString(File("again")) + U(": 原因: 删除后该名称仍指向一个文件")}));
    }

    void aStartDuringARunBeginsAtTheFirstRowAndPassesOverTheRowAtWork() {
        auto rows = Rows({"a", "b", "c"});
        QSignalSpy handedOut(run_.get(), &TDeletionRun::RowHandedOut);
        QSignalSpy max(run_.get(), &TDeletionRun::ProgressMaxChanged);
        run_->Start(rows);
        run_->tmr->stop();
        run_->tmrTimer();  // a
        WaitIdle();
        run_->tmrTimer();  // b, at work while the run starts again
        QCOMPARE(run_->WorkingRow(), std::uint64_t(2));
        // What the window hands over again: the rows that are not destroyed, b among them.
        run_->Start({rows[1], rows[2]});
        run_->tmr->stop();
        QCOMPARE(run_->NextIndex, 0);
        QCOMPARE(max.last().at(0).toInt(), 1);  // only c is still to come
        WaitIdle();
        run_->tmrTimer();  // c
        WaitIdle();
        QSignalSpy done(run_.get(), &TDeletionRun::Done);
        run_->tmrTimer();
        QCOMPARE(done.count(), 1);
        std::vector<std::uint64_t> ids;
        for (const auto& args : handedOut) ids.push_back(args.at(0).value<std::uint64_t>());
        QCOMPARE(ids, (std::vector<std::uint64_t>{1, 2, 3}));
        // The start during the run went on counting: a, done before it, and b, at work across it, count once each.
        QCOMPARE(run_->Tally(), (TRunTally{3, 0, 0, 0}));
    }

    void forgottenRowsAreNeverHandedOutAndTheOthersKeepTheirTurn() {
        auto rows = Rows({"A", "B", "C", "D", "E"});
        QSignalSpy handedOut(run_.get(), &TDeletionRun::RowHandedOut);
        QSignalSpy ended(run_.get(), &TDeletionRun::RowEnded);
        run_->Start(rows);
        run_->tmr->stop();
        run_->tmrTimer();  // A
        WaitIdle();
        run_->Forget({1, 2});  // A, already done, and B, the next one
        QCOMPARE(run_->NextIndex, 0);
        run_->tmrTimer();      // C
        run_->Forget({3, 4});  // C while its worker runs, and D, after it
        WaitIdle();
        run_->tmrTimer();  // E
        WaitIdle();
        std::vector<std::uint64_t> ids;
        for (const auto& args : handedOut) ids.push_back(args.at(0).value<std::uint64_t>());
        QCOMPARE(ids, (std::vector<std::uint64_t>{1, 3, 5}));
        // C was taken off the list while it was destroyed: its outcome is still told, for the log.
        std::vector<std::uint64_t> endedIds;
        for (const auto& args : ended) endedIds.push_back(args.at(0).value<std::uint64_t>());
        QCOMPARE(endedIds, (std::vector<std::uint64_t>{1, 3, 5}));
        QVERIFY(!blanq::test::Exists(File("C")));
        QVERIFY(blanq::test::Exists(File("B")));
        QVERIFY(blanq::test::Exists(File("D")));
    }

    void rowsAppendedDuringARunJoinItAndAfterItDoNot() {
        QSignalSpy handedOut(run_.get(), &TDeletionRun::RowHandedOut);
        run_->Start(Rows({"first"}));
        run_->tmr->stop();
        run_->tmrTimer();
        blanq::test::WriteFile(File("later"), "x");
        run_->Append(Row(2, "later"));
        WaitIdle();
        run_->tmrTimer();
        WaitIdle();
        QCOMPARE(run_->ProgressMax(), 1);  // the maximum is not raised
        QSignalSpy done(run_.get(), &TDeletionRun::Done);
        run_->tmrTimer();
        QCOMPARE(done.count(), 1);
        blanq::test::WriteFile(File("after"), "x");
        run_->Append(Row(3, "after"));
        QCOMPARE(run_->RowsLeft(), 0);
        QCOMPARE(handedOut.count(), 2);
        QVERIFY(blanq::test::Exists(File("after")));
    }

    void anAbandonedRunSaysHowManyRowsWereLeft_data() {
        QTest::addColumn<int>("handedOut");
        QTest::addColumn<bool>("lastAtWork");
        QTest::addColumn<int>("left");
        QTest::newRow("before the first row") << 0 << false << 3;
        QTest::newRow("two rows left") << 1 << false << 2;
        QTest::newRow("one row left") << 2 << false << 1;
        QTest::newRow("none left, the last one at work") << 3 << true << 0;
    }

    void anAbandonedRunSaysHowManyRowsWereLeft() {
        QFETCH(int, handedOut);
        QFETCH(bool, lastAtWork);
        QFETCH(int, left);
        QSignalSpy done(run_.get(), &TDeletionRun::Done);
        QSignalSpy ended(run_.get(), &TDeletionRun::RowEnded);
        run_->Start(Rows({"a", "b", "c"}));
        run_->tmr->stop();
        for (int i = 0; i < handedOut; ++i) {
            run_->tmrTimer();
            if (i + 1 < handedOut || !lastAtWork) WaitIdle();
        }
        QCOMPARE(run_->Busy, lastAtWork);
        const QStringList before = LogTexts();
        QCOMPARE(run_->Abandon(), left);
        QVERIFY(!run_->Active());
        QVERIFY(!run_->tmr->isActive());
        const QStringList added = LogTexts().mid(before.size());
        if (left > 0) {
            QCOMPARE(added, QStringList{U("运行中止: ") + QString::number(left) + U(" 个文件未处理")});
            QCOMPARE(log_->Lines.front().substr(0, 5), std::string("Info\t"));
        } else {
            QCOMPARE(added, QStringList());
        }
        // The worker at work ends as any other; nothing more is handed out, and an abandoned run has no end box.
        WaitIdle();
        run_->tmrTimer();
        QVERIFY(!run_->Busy);
        QCOMPARE(ended.count(), handedOut);
        QCOMPARE(done.count(), 0);
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) QCOMPARE(blanq::test::Exists(File(names[i])), i >= handedOut);
        // A run that is over leaves no such line.
        const auto lines = log_->Lines.size();
        QCOMPARE(run_->Abandon(), 0);
        QCOMPARE(log_->Lines.size(), lines);
    }

    void theRunCanGoWhileItsWorkerIsAtWork() {
        // The worker sends its result without waiting for anybody: a run destroyed meanwhile ends, and no result
        // reaches anything afterwards.
        QSignalSpy ended(run_.get(), &TDeletionRun::RowEnded);
        run_->Start(Rows({"a", "b"}));
        run_->tmr->stop();
        run_->tmrTimer();
        QVERIFY(run_->Busy);
        run_.reset();
        QTest::qWait(50);
        QCOMPARE(ended.count(), 0);
        QVERIFY(blanq::test::Exists(File("b")));
    }
};

QTEST_GUILESS_MAIN(DeletionRunTest)
#include "U_DeletionRun_qtest.moc"
