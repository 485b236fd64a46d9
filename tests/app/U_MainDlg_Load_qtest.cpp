// A long deletion run through the main window while files keep coming and going: thousands of real files listed,
// Delete pressed, and during the run more files dropped on the window and handed over by real second copies of the
// program, rows removed from the list, and files taken away behind the program's back before their turn.
//
// BLANQ_LOAD_FILES sets the number of files listed at the start (default 2000). Each file costs one tick of the
// run's 100 ms timer, so 2000 files take a little over 200 s.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "desktop/U_AppInstances.h"
#include "log/U_Log.h"
#include "support/EventLoopMeter.h"
#include "support/ProgramCopies.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "support/WindowSuite.h"
#include "sys/U_UnicodeUtils.h"

using blanq::TAppInstances;
using blanq::TMainDlg;
using blanq::test::BoxAnswerer;
using blanq::test::kFreedMemoryIsKeptBack;
using blanq::test::kStallThatIsAFaultMs;
using blanq::test::ProgramCopy;
using Arguments = std::vector<std::string>;

namespace {

constexpr int kDefaultFiles = 2000;
// A twentieth of them must leave room for the rows a round of changes reaches ahead of the run.
constexpr int kFewestFiles = 200;
// The log keeps its newest 10,000 lines, and every outcome of the run is read back from it.
constexpr int kMostFiles = 9000;
constexpr int kUnlistedFiles = 50;
// How the run is disturbed: one round of changes each time another twentieth of the files is done, until four
// fifths are, so that every file handed over is in the list well before the run reaches its end.
constexpr int kDisturbances = 16;
constexpr int kDroppedPerRound = 3;
constexpr int kHandedPerRound = 2;
// Rows taken off the list and files taken away, counted from the next row of the run. The row before that one may
// be at work; a file taken away is done long before the next round, so no drop purges its row first.
constexpr int kRemovedRows[] = {2, 3};
constexpr int kVanishedRows[] = {5, 7};

constexpr char kProcessingPrefix[] = "正在处理: ";
constexpr char kOk[] = "OK";
constexpr char kFailed[] = "失败";

// Memory may move by what the allocator keeps, but never grow with the files: this is far above what a sound run
// shows between a quarter of the run and its end, and far below what keeping something per file would cost.
constexpr std::int64_t kMostGrowthBytes = 16 << 20;

std::string Program() { return blanq::test::OwnProgram(); }

int FilesToList() {
    const char* text = std::getenv("BLANQ_LOAD_FILES");
    const int wanted = text && *text ? std::atoi(text) : kDefaultFiles;
    return std::clamp(wanted, kFewestFiles, kMostFiles);
}

// Files of many sizes, from a few bytes to some kilobytes, each with a text of its own.
std::string Content(int i) {
    return "file " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 3000), 'x');
}

// One drag from the moment it reaches the window until it is dropped, as the platform's drag manager delivers it.
bool DropOnto(QWidget& window, QPoint at, const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const auto& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    QMimeData data;
    data.setUrls(urls);
    QWindow* const handle = window.windowHandle();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    return drop.isAccepted();
}

// Path and outcome of a "正在处理" line, whose text ends in " [outcome]".
bool ParseProcessed(const std::string& line, std::string& path, std::string& outcome) {
    const auto second = line.find('\t', line.find('\t') + 1);
    if (second == std::string::npos) return false;
    const std::string body = line.substr(second + 1);
    if (body.rfind(kProcessingPrefix, 0) != 0 || body.empty() || body.back() != ']') return false;
    const auto open = body.rfind(" [");
    if (open == std::string::npos) return false;
    const std::size_t start = std::string(kProcessingPrefix).size();
    path = body.substr(start, open - start);
    outcome = body.substr(open + 2, body.size() - open - 3);
    return true;
}

}  // namespace

class MainDlgLoadTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

private:
    std::string Folder(const std::string& name) const { return Home() + "/" + name; }

private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("Blanq"));
        // The second copies find no display; they never need one.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    void init() {
        OpenWindowTest();
        UseOwnRuntimeFolder();
        for (const char* folder : {"run", "listed", "unlisted", "dropped", "handed"})
            ::mkdir(Folder(folder).c_str(), 0700);
    }

    void cleanup() { CloseWindowTest(); }

    void aLongRunKeepsEveryFileAndTheWindowSound() {
        const int fileCount = FilesToList();
        QElapsedTimer clock;
        clock.start();

        // The running copy as the program's entry builds it, so real second copies hand over to this window.
        TAppInstances instances(Program());
        QCOMPARE(instances.Start({}), TAppInstances::StartResult::Running);
        TMainDlg dlg(blanq::StartupInfo{Program(), {}});
        instances.SetMainWindow(&dlg);
        instances.OnCmdLineReceived = [&dlg](const Arguments& received) {
            dlg.JvAppInstancesCmdLineReceived(received);
        };
        dlg.show();
        dlg.AppEvtActivate();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QPoint dropPoint = dlg.lst->mapTo(&dlg, dlg.lst->rect().center());

        std::vector<std::string> listed;
        std::map<std::string, std::string> unlisted;  // path -> content
        for (int i = 0; i < fileCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/f%05d", i);
            listed.push_back(Folder("listed") + name);
            blanq::test::WriteFile(listed.back(), Content(i));
            dlg.AddFile(blanq::PathToWide(listed.back()));
        }
        for (int i = 0; i < kUnlistedFiles; ++i) {
            const std::string path = Folder("unlisted") + "/u" + std::to_string(i);
            unlisted[path] = Content(i);
            blanq::test::WriteFile(path, unlisted[path]);
        }
        const std::string droppedFolder = Folder("dropped") + "/a folder";
        ::mkdir(droppedFolder.c_str(), 0700);
        blanq::test::WriteFile(droppedFolder + "/inside", "inside");
        QCOMPARE(dlg.Rows().Count(), fileCount);
        const double listingSeconds = clock.elapsed() / 1000.0;

        // What the test did to the run, and what it saw.
        std::set<std::string> removedByUser, vanished;
        std::vector<std::string> addedDuringRun;
        std::vector<std::unique_ptr<ProgramCopy>> copies;
        std::size_t logLinesSeen = dlg.Log->Lines.size();
        int processed = 0, rounds = 0, fileSerial = 0, refusedDrops = 0;
        std::int64_t residentAtQuarter = 0, residentAtEnd = 0;
        bool copiesDoneBeforeTheEnd = true;
        int worstRowsAtOnce = dlg.Rows().Count();

        const auto newFile = [&](const char* folder) {
            const std::string path = Folder(folder) + "/n" + std::to_string(fileSerial++);
            blanq::test::WriteFile(path, Content(fileSerial));
            addedDuringRun.push_back(path);
            return path;
        };
        const auto selectRows = [&dlg](const std::vector<int>& positions) {
            dlg.lst->selectionModel()->clearSelection();
            for (const int p : positions)
                dlg.lst->selectionModel()->select(dlg.lst->model()->index(p, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        };
        const auto disturb = [&] {
            // Dropped: new files, a name that is no file, and a folder. The drop first purges the rows whose files
            // are gone, the finished rows of this run among them.
            std::vector<std::string> names;
            for (int i = 0; i < kDroppedPerRound; ++i) names.push_back(newFile("dropped"));
            names.push_back(Folder("dropped") + "/no such file " + std::to_string(rounds));
            names.push_back(droppedFolder);
            if (!DropOnto(dlg, dropPoint, names)) ++refusedDrops;
            // Handed over by a second copy of the program, which ends once this window has them.
            Arguments handed;
            for (int i = 0; i < kHandedPerRound; ++i) handed.push_back(newFile("handed"));
            copies.push_back(std::make_unique<ProgramCopy>(Program(), handed));
            // Rows the run has not reached yet, taken off the list by the user.
            std::vector<int> remove;
            for (const int ahead : kRemovedRows)
                if (dlg.Run().NextIndex + ahead < dlg.Rows().Count()) remove.push_back(dlg.Run().NextIndex + ahead);
            for (const int p : remove) removedByUser.insert(dlg.Rows().At(p).text);
            selectRows(remove);
            dlg.Removefromlist1Click();
            selectRows({});
            // Files taken away by another program before their turn.
            for (const int ahead : kVanishedRows) {
                if (dlg.Run().NextIndex + ahead >= dlg.Rows().Count()) continue;
                const std::string path = dlg.Rows().At(dlg.Run().NextIndex + ahead).text;
                if (::unlink(path.c_str()) == 0) vanished.insert(path);
            }
            ++rounds;
        };

        BoxAnswerer boxes;
        blanq::test::EventLoopMeter meter;
        BLANQ_PRESS(dlg, "delete_btn");
        QVERIFY(dlg.Run().tmr->isActive());

        const int step = fileCount / 20;
        QEventLoop loop;
        QTimer watch;
        QDeadlineTimer deadline(static_cast<qint64>(fileCount) * 1000 + 120000);
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            // The run's progress as the log tells it: the newest lines stand at the front.
            const std::size_t total = dlg.Log->Lines.size();
            for (std::size_t i = 0; i < total - logLinesSeen; ++i)
                if (dlg.Log->Lines[i].find(kProcessingPrefix) != std::string::npos) ++processed;
            logLinesSeen = total;
            worstRowsAtOnce = std::max(worstRowsAtOnce, dlg.Rows().Count());
            if (!residentAtQuarter && processed >= fileCount / 4) residentAtQuarter = blanq::test::ResidentBytes();
            if (rounds < kDisturbances && processed >= (rounds + 1) * step) disturb();
            if (boxes.Count() > 0 && copiesDoneBeforeTheEnd)
                copiesDoneBeforeTheEnd =
                    std::none_of(copies.begin(), copies.end(), [](auto& c) { return c->Running(); });
            if ((boxes.Count() > 0 && !dlg.Run().Busy) || deadline.hasExpired()) loop.quit();
        });
        watch.start(20);
        loop.exec();
        watch.stop();
        meter.Stop();
        residentAtEnd = blanq::test::ResidentBytes();
        const double runSeconds = clock.elapsed() / 1000.0 - listingSeconds;

        QVERIFY2(!deadline.hasExpired(), "the run did not end");
        QCOMPARE(boxes.Count(), 1);
        QCOMPARE(rounds, kDisturbances);
        QCOMPARE(refusedDrops, 0);
        QVERIFY2(copiesDoneBeforeTheEnd, "a second copy was still handing over when the run ended");
        for (auto& copy : copies) QCOMPARE(copy->ExitCode(), std::optional<int>(0));
        QVERIFY(!dlg.Run().tmr->isActive());
        QCOMPARE(dlg.ProgressPosition(), 0);

        // Every outcome of the run, from its log lines.
        QVERIFY(static_cast<int>(dlg.Log->Lines.size()) < dlg.Log->MaxLines);
        std::map<std::string, std::vector<std::string>> outcomes;
        for (const std::string& line : dlg.Log->Lines) {
            std::string path, outcome;
            if (ParseProcessed(line, path, outcome)) outcomes[path].push_back(outcome);
        }

        // Each file that was listed and stayed listed was processed once and is gone; a file taken away before its
        // turn failed; a row taken off the list kept its file; nothing else was touched.
        std::vector<std::string> everListed = listed;
        everListed.insert(everListed.end(), addedDuringRun.begin(), addedDuringRun.end());
        int expectedOk = 0;
        for (const auto& path : everListed) {
            const auto found = outcomes.find(path);
            const std::vector<std::string> seen = found == outcomes.end() ? std::vector<std::string>{} : found->second;
            if (removedByUser.count(path)) {
                QVERIFY2(seen.empty(), ("processed after it was taken off the list: " + path).c_str());
                QVERIFY2(blanq::test::Exists(path), ("a file taken off the list is gone: " + path).c_str());
            } else if (vanished.count(path)) {
                QVERIFY2(seen == std::vector<std::string>{kFailed},
                         ("a vanished file did not fail once: " + path).c_str());
            } else {
                QVERIFY2(seen == std::vector<std::string>{kOk}, ("not processed once with OK: " + path).c_str());
                QVERIFY2(!blanq::test::Exists(path), ("still there after OK: " + path).c_str());
                ++expectedOk;
            }
        }
        int processedTotal = 0;
        for (const auto& [path, seen] : outcomes) processedTotal += static_cast<int>(seen.size());
        QCOMPARE(processedTotal, expectedOk + static_cast<int>(vanished.size()));
        QCOMPARE(processed, processedTotal);
        // The rows still listed carry the outcome their log line gave.
        for (int p = 0; p < dlg.Rows().Count(); ++p) {
            const auto& row = dlg.Rows().At(p);
            QVERIFY2(outcomes.count(row.text) && outcomes[row.text].size() == 1 && outcomes[row.text][0] == row.outcome,
                     ("row without its outcome: " + row.text).c_str());
        }
        // Nothing is left under another name: the folders hold exactly what the user kept.
        const auto keptIn = [&](const std::string& folder, std::vector<std::string> names) {
            for (const auto& path : removedByUser)
                if (path.rfind(folder + "/", 0) == 0) names.push_back(path.substr(folder.size() + 1));
            std::sort(names.begin(), names.end());
            return names;
        };
        QVERIFY(blanq::test::ListNames(Folder("listed")) == keptIn(Folder("listed"), {}));
        QVERIFY(blanq::test::ListNames(Folder("handed")) == keptIn(Folder("handed"), {}));
        QVERIFY(blanq::test::ListNames(Folder("dropped")) == keptIn(Folder("dropped"), {"a folder"}));
        QCOMPARE(blanq::test::ReadFile(droppedFolder + "/inside"), std::string("inside"));
        for (const auto& [path, content] : unlisted) QCOMPARE(blanq::test::ReadFile(path), content);

        const double mib = 1024.0 * 1024.0;
        std::printf(
            "long run: %d files listed at the start (%.1f s), %zu added during the run (%d rounds of drops, "
            "hand-overs and removals), %zu taken off the list, %zu taken away before their turn\n",
            fileCount, listingSeconds, addedDuringRun.size(), rounds, removedByUser.size(), vanished.size());
        std::printf("long run: %d files processed (%d OK, %zu failed) in %.1f s, most rows at once %d\n",
                    processedTotal, expectedOk, vanished.size(), runSeconds, worstRowsAtOnce);
        std::printf(
            "long run: longest stall of the user-interface thread %lld ms (a fault from %lld), %d ticks of "
            "10 ms\n",
            static_cast<long long>(meter.LongestGapMs()), static_cast<long long>(kStallThatIsAFaultMs), meter.Ticks());
        std::printf(
            "long run: resident memory %.1f MiB after a quarter, %.1f MiB at the end (growth %+.2f MiB, "
            "bound %.0f MiB%s)\n",
            residentAtQuarter / mib, residentAtEnd / mib, (residentAtEnd - residentAtQuarter) / mib,
            kMostGrowthBytes / mib, kFreedMemoryIsKeptBack ? ", not applied under a sanitizer" : "");
        std::fflush(stdout);

        QVERIFY(residentAtQuarter > 0);
        QVERIFY2(meter.LongestGapMs() < kStallThatIsAFaultMs, "the user-interface thread stalled");
        if (!kFreedMemoryIsKeptBack)
            QVERIFY2(residentAtEnd - residentAtQuarter <= kMostGrowthBytes, "memory grew with the files processed");
    }
};

QTEST_MAIN(MainDlgLoadTest)
#include "U_MainDlg_Load_qtest.moc"
