// A free-space wipe as the window runs it: one worker thread that fills and deletes, a 100 ms timer that reads how
// far it has come, the log's line at the start and at the end. Knows nothing of widgets: the window connects it to
// its progress displays and shows the outcome.
#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/FreeSpaceWipe.h"
#include "core/U_Vidozad.h"

class QThread;
class QTimer;

namespace blanq {

class TQLog;

// Whether a wipe of the free space reaches the content a file's wipe left on the disk for that reason: where the
// file system wrote the content elsewhere than over its old blocks, those blocks are free space now.
bool FreeSpaceWipeHelps(const WipeReason& reason);

// How fast a fill goes and how long it still takes, from what it wrote in the time it has run.
struct FreeSpaceEstimate {
    double bytesPerSecond = 0;
    // None until the fill has run long enough for its rate to mean something, or while it writes nothing.
    std::optional<std::chrono::seconds> timeLeft;
};

// The rate over the whole time the fill has run; the time left only after kEstimateAfter, since the first pieces
// land in the cache faster than the disk takes them.
inline constexpr std::chrono::milliseconds kEstimateAfter{3000};
FreeSpaceEstimate EstimateFill(std::uint64_t written, std::uint64_t total, std::chrono::milliseconds elapsed);

// A size as the free-space texts show it: bytes, KiB, MiB, GiB or TiB with one decimal above KiB.
std::string FillSizeText(std::uint64_t bytes);
// Whole MiB, as the log's lines count.
std::uint64_t WholeMiB(std::uint64_t bytes);

// The line the log gets at the end of a fill; for a stop, why it stopped.
std::string FillOutcomeText(const FreeSpaceSurvey& survey, const FreeSpaceOutcome& outcome,
                            const std::string& stopReason);

class TFreeSpaceRun : public QObject {
    Q_OBJECT

public:
    static constexpr int kTimerInterval = 100;
    // Why a fill was stopped, as the log's line says it.
    static constexpr char kStoppedByUser[] = "stopped with 停止";
    static constexpr char kStoppedByClose[] = "stopped as the window closed";
    static constexpr char kStoppedBySession[] = "stopped as the session ended";

    using Wipe = std::function<FreeSpaceOutcome(const FreeSpaceSurvey&, FreeSpaceControl&)>;

    explicit TFreeSpaceRun(QObject* parent = nullptr);
    // Asks a fill at work to stop and waits for it, so that what it wrote is deleted before the program goes.
    ~TFreeSpaceRun() override;

    void SetLog(TQLog* log) { log_ = log; }
    // What the worker calls; WipeFreeSpace unless a test puts another in front of it.
    void SetWipe(Wipe wipe) { wipe_ = std::move(wipe); }

    // Starts the fill of the surveyed file system on a thread of its own; false while one is at work.
    bool Start(const FreeSpaceSurvey& survey);
    // A fill is at work, or its outcome has not been handled yet.
    bool Busy() const { return static_cast<bool>(worker_); }
    // Asks the fill to stop between two pieces, for that reason; it then deletes what it wrote and ends as usual.
    void RequestStop(const char* reason);
    // The same, and waits until it has ended and its outcome has been handled.
    void StopAndWait(const char* reason);

    // Bytes of fill on the disk so far, and the free space measured at the start.
    std::uint64_t Written() const { return control_ ? control_->written.load(std::memory_order_relaxed) : 0; }
    std::uint64_t Total() const { return survey_.freeBytes; }
    const FreeSpaceSurvey& Survey() const { return survey_; }

    // One look at the worker's counts: sends Progress.
    void tmrTimer();

    QTimer* tmr = nullptr;

signals:
    // How far the fill has come; share is written against the free space at the start, 0 to 1000.
    void Progress(int share, std::uint64_t written, std::uint64_t total, const blanq::FreeSpaceEstimate& estimate);
    // The fill has ended and what it wrote is deleted as far as the file system let it; text is the log's line.
    void Finished(const blanq::FreeSpaceOutcome& outcome, const QString& text);

private:
    void OnWorkerEnded();

    Wipe wipe_;
    TQLog* log_ = nullptr;
    FreeSpaceSurvey survey_;
    // Shared with the worker while it runs; the outcome is its own until it has ended.
    std::unique_ptr<FreeSpaceControl> control_;
    FreeSpaceOutcome outcome_;
    std::unique_ptr<QThread> worker_;
    std::chrono::steady_clock::time_point started_;
    std::string stopReason_;
};

}  // namespace blanq

Q_DECLARE_METATYPE(blanq::FreeSpaceEstimate)
Q_DECLARE_METATYPE(blanq::FreeSpaceOutcome)
