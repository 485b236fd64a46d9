// (d) Filling the main window's file list and (f) a deletion run through the window, both in this process with the
// window on the offscreen platform.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Benches.h"
#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "sys/U_UnicodeUtils.h"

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

}  // namespace blanq::bench
