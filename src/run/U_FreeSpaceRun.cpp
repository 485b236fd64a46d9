#include "run/U_FreeSpaceRun.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "core/ThreadHandOff.h"
#include "log/U_Log.h"
#include "platform/FileSystem.h"
#include "sys/U_PathNames.h"

namespace blanq {
namespace {

// The log's lines.
constexpr char kStartPrefix[] = "清除可用空间: ";
constexpr char kFilledPrefix[] = "可用空间已清除: ";
constexpr char kStoppedPrefix[] = "可用空间清除已停止: ";
constexpr char kFailedPrefix[] = "可用空间清除失败: ";
constexpr char kUnexpectedText[] = "an unexpected failure";
constexpr char kChangedText[] = "; the free space changed by much meanwhile: another program wrote or freed space";
constexpr char kLeftoversText[] = "; fill files are left in ";
constexpr char kLeftoversEnd[] = ", the next start deletes them";

constexpr std::uint64_t kMiB = 1024 * 1024;

std::string Count(std::uint64_t value) { return std::to_string(value); }

std::string StartText(const FreeSpaceSurvey& survey) {
    std::string text = kStartPrefix + NameForLog(survey.folder) + " (" + survey.fileSystem + " on " +
                       NameForLog(survey.mountPoint) + ", " + Count(WholeMiB(survey.freeBytes)) + " MiB free";
    if (survey.withheldBytes > 0) text += ", " + Count(WholeMiB(survey.withheldBytes)) + " MiB withheld";
    return text + ")";
}

}  // namespace

bool FreeSpaceWipeHelps(const WipeReason& reason) {
    // Where the file system put the content elsewhere than its blocks of old, the old blocks are free space now.
    switch (reason.contentKept) {
        case ContentKept::CopyOnWrite:
        case ContentKept::LogStructured:
        case ContentKept::Compressed: return true;
        default: return false;
    }
}

FreeSpaceEstimate EstimateFill(std::uint64_t written, std::uint64_t total, std::chrono::milliseconds elapsed) {
    FreeSpaceEstimate estimate;
    if (elapsed.count() <= 0) return estimate;
    estimate.bytesPerSecond = static_cast<double>(written) * 1000.0 / static_cast<double>(elapsed.count());
    if (elapsed < kEstimateAfter || written == 0) return estimate;
    const std::uint64_t left = total > written ? total - written : 0;
    // Rounded up: a fill that has a moment left does not say 0.
    estimate.timeLeft =
        std::chrono::seconds(static_cast<std::int64_t>((static_cast<double>(left) / estimate.bytesPerSecond) + 0.999));
    return estimate;
}

std::uint64_t WholeMiB(std::uint64_t bytes) { return bytes / kMiB; }

std::string FillSizeText(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return Count(bytes) + " B";
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string FillOutcomeText(const FreeSpaceSurvey& survey, const FreeSpaceOutcome& outcome,
                            const std::string& stopReason) {
    const std::string folder = NameForLog(survey.folder);
    const std::string written = Count(WholeMiB(outcome.written)) + " MiB written";
    std::string text;
    switch (outcome.end) {
        case FreeSpaceOutcome::End::Filled:
            text = kFilledPrefix + folder + " (" + survey.fileSystem + ", " + written + ", " +
                   Count(WholeMiB(outcome.leftOut)) + " MiB left out, " + Count(outcome.smallFiles) + " small files)";
            break;
        case FreeSpaceOutcome::End::Stopped:
            text = kStoppedPrefix + folder + " (" + survey.fileSystem + ", " + written + " and deleted again, " +
                   (stopReason.empty() ? std::string("stopped") : stopReason) + ")";
            break;
        case FreeSpaceOutcome::End::Failed:
            text = kFailedPrefix + folder + " (" + survey.fileSystem + ", " + written + " and deleted again): " +
                   (outcome.systemCode != 0 ? platform::SystemErrorText(outcome.systemCode) : kUnexpectedText);
            break;
    }
    if (outcome.freeSpaceChanged) text += kChangedText;
    if (outcome.leftovers) text += kLeftoversText + NameForLog(outcome.leftoverFolder) + kLeftoversEnd;
    return text;
}

TFreeSpaceRun::TFreeSpaceRun(QObject* parent) : QObject(parent), wipe_(&WipeFreeSpace) {
    qRegisterMetaType<FreeSpaceEstimate>();
    qRegisterMetaType<FreeSpaceOutcome>();
    tmr = new QTimer(this);
    tmr->setInterval(kTimerInterval);
    connect(tmr, &QTimer::timeout, this, &TFreeSpaceRun::tmrTimer);
}

TFreeSpaceRun::~TFreeSpaceRun() {
    if (!worker_) return;
    control_->stop.store(true, std::memory_order_relaxed);
    worker_->wait();
    // What the worker wrote goes with the run.
    TakeOver(&outcome_);
}

bool TFreeSpaceRun::Start(const FreeSpaceSurvey& survey) {
    if (worker_) return false;
    survey_ = survey;
    outcome_ = {};
    stopReason_.clear();
    control_ = std::make_unique<FreeSpaceControl>();
    TQLog::Add(log_, StartText(survey_), kLogInfo);
    // The worker has the survey, the control and the outcome to itself but for the atomic counts, until it ends.
    worker_.reset(QThread::create([this, wipe = wipe_, survey = survey_, control = control_.get()] {
        FreeSpaceOutcome outcome;
        try {
            outcome = wipe(survey, *control);
        } catch (const std::exception&) {
            outcome.end = FreeSpaceOutcome::End::Failed;
            outcome.written = control->written.load(std::memory_order_relaxed);
        }
        outcome_ = outcome;
        HandOver(&outcome_);
    }));
    QThread* worker = worker_.get();
    connect(
        worker, &QThread::finished, this,
        [this, worker] {
            if (worker_.get() == worker) OnWorkerEnded();
        },
        Qt::QueuedConnection);
    started_ = std::chrono::steady_clock::now();
    worker_->start();
    tmr->start();
    emit Progress(0, 0, survey_.freeBytes, {});
    return true;
}

void TFreeSpaceRun::RequestStop(const char* reason) {
    if (!worker_) return;
    if (stopReason_.empty()) stopReason_ = reason;
    control_->stop.store(true, std::memory_order_relaxed);
}

void TFreeSpaceRun::StopAndWait(const char* reason) {
    if (!worker_) return;
    RequestStop(reason);
    worker_->wait();
    OnWorkerEnded();
}

void TFreeSpaceRun::tmrTimer() {
    if (!worker_) {
        tmr->stop();
        return;
    }
    const std::uint64_t written = Written();
    const std::uint64_t total = survey_.freeBytes;
    const int share =
        total == 0
            ? 0
            : static_cast<int>(std::min(1000.0, static_cast<double>(written) * 1000.0 / static_cast<double>(total)));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    emit Progress(share, written, total, EstimateFill(written, total, elapsed));
}

void TFreeSpaceRun::OnWorkerEnded() {
    if (!worker_) return;
    // finished is sent on the way out of the thread: wait returns once it is gone.
    worker_->wait();
    TakeOver(&outcome_);
    tmr->stop();
    worker_.reset();
    const FreeSpaceOutcome outcome = outcome_;
    const std::string text = FillOutcomeText(survey_, outcome, stopReason_);
    TQLog::Add(log_, text, kLogInfo);
    control_.reset();
    emit Finished(outcome, QString::fromStdString(text));
}

}  // namespace blanq
