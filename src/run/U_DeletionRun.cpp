#include "run/U_DeletionRun.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <unordered_set>

#include "core/ThreadHandOff.h"
#include "log/U_Log.h"
#include "platform/FolderHandle.h"

namespace blanq {
namespace {

constexpr char kProcessingPrefix[] = "正在处理: ";
constexpr char kAbandonedPrefix[] = "运行中止: ";
constexpr char kAbandonedSuffix[] = " 个文件未处理";
// The tally's line: destroyed, destroyed with a notice, not destroyed, never begun.
constexpr char kTallyOk[] = "OK: ";
constexpr char kTallyOkWithNotice[] = ", OK (有提示): ";
constexpr char kTallyFailed[] = ", 失败: ";
constexpr char kTallyNotBegun[] = ", 未开始: ";

// The row's name names a file again in the folder it was listed in: a file some other program made there since.
bool NamesAFileAgain(const TRunRow& row) {
    platform::FolderHandle folder;
    if (!row.Folder || platform::FolderHandle::Open(platform::FolderPartOf(row.FileName), *row.Folder, folder) !=
                           platform::FolderOpenResult::Opened)
        return false;
    const auto entry = folder.QueryEntry(platform::NamePartOf(row.FileName));
    return entry && entry->kind != platform::EntryKind::Directory && !entry->linksToDirectory;
}

}  // namespace

std::string RunTallyText(const TRunTally& tally) {
    return kTallyOk + std::to_string(tally.Ok) + kTallyOkWithNotice + std::to_string(tally.OkWithNotice) +
           kTallyFailed + std::to_string(tally.Failed) + kTallyNotBegun + std::to_string(tally.NotBegun);
}

TDeletionRun::TDeletionRun(QObject* parent) : QObject(parent), tmr(new QTimer(this)) {
    tmr->setObjectName(QStringLiteral("tmr"));
    tmr->setInterval(kTimerInterval);
    connect(tmr, &QTimer::timeout, this, &TDeletionRun::tmrTimer);
    qRegisterMetaType<WipeReason>();
}

TDeletionRun::~TDeletionRun() {
    tmr->stop();
    // The worker's result is queued to this object; it is dropped with it, and the worker waits for nobody.
    if (worker_) worker_->RequestStop();
    worker_.reset();
}

bool TDeletionRun::Active() const { return handingOut_; }

void TDeletionRun::RequestStop() {
    if (Busy && worker_) worker_->RequestStop();
}

void TDeletionRun::StopAndWait() {
    if (!Busy || !worker_) return;
    worker_->RequestStop();
    worker_->wait();
    // The result was queued to this object before the thread ended.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

int TDeletionRun::RowsLeft() const { return Active() ? std::max(0, static_cast<int>(rows_.size()) - NextIndex) : 0; }

TRunTally TDeletionRun::Tally() const {
    TRunTally tally;
    for (const auto& [id, outcome] : outcomes_) {
        switch (outcome) {
            case Outcome::Ok: ++tally.Ok; break;
            case Outcome::OkWithNotice: ++tally.OkWithNotice; break;
            case Outcome::Failed: ++tally.Failed; break;
        }
    }
    tally.NotBegun = RowsLeft();
    return tally;
}

const std::string& TDeletionRun::WorkingFile() const {
    static const std::string none;
    return Busy ? working_.FileName : none;
}

void TDeletionRun::Start(std::vector<TRunRow> rows) {
    // The file of the row at work is being destroyed: handing it out again could only fail on its absence, or
    // destroy a file that appeared under its name since.
    if (Busy)
        rows.erase(std::remove_if(rows.begin(), rows.end(), [this](const TRunRow& r) { return r.Id == working_.Id; }),
                   rows.end());
    // A start during a run goes on counting: what the run has done so far is still the user's to know.
    if (!Active()) outcomes_.clear();
    rows_ = std::move(rows);
    NextIndex = 0;
    handingOut_ = true;
    SetProgressMax(static_cast<int>(rows_.size()));
    tmr->start();
}

void TDeletionRun::Append(TRunRow row) {
    if (Active()) rows_.push_back(std::move(row));
}

void TDeletionRun::Relist(const TRunRow& row) {
    for (std::size_t p = static_cast<std::size_t>(std::max(NextIndex, 0)); p < rows_.size(); ++p)
        if (rows_[p].Id == row.Id) rows_[p] = row;
}

void TDeletionRun::Forget(const std::vector<std::uint64_t>& ids) {
    if (rows_.empty() || ids.empty()) return;
    const std::unordered_set<std::uint64_t> gone(ids.begin(), ids.end());
    std::vector<TRunRow> kept;
    kept.reserve(rows_.size());
    std::int32_t next = NextIndex;
    for (std::size_t p = 0; p < rows_.size(); ++p) {
        if (!gone.count(rows_[p].Id)) {
            kept.push_back(std::move(rows_[p]));
        } else if (static_cast<std::int32_t>(p) < NextIndex) {
            // A row before the next one moves it forward: the run neither skips nor repeats a row.
            --next;
        }
    }
    rows_ = std::move(kept);
    NextIndex = next;
}

int TDeletionRun::Abandon() {
    if (!Active()) return 0;
    const int left = RowsLeft();
    EndHandingOut();
    if (left > 0) TQLog::Add(log_, std::string(kAbandonedPrefix) + std::to_string(left) + kAbandonedSuffix, kLogInfo);
    return left;
}

void TDeletionRun::SetProgressMax(int value) {
    max_ = value;
    position_ = std::clamp(position_, 0, std::max(max_, 0));
    emit ProgressMaxChanged(value);
}

void TDeletionRun::SetProgressPosition(int value) {
    // The bar never reports more than its maximum; the position read back is the capped one.
    position_ = std::clamp(value, 0, std::max(max_, 0));
    emit ProgressPositionChanged(value);
}

void TDeletionRun::tmrTimer() {
    // One worker at a time; and a run is over only once its last worker's result is in its row, since a pass may
    // take minutes after the last row was handed out. A run abandoned or over has nothing left to end.
    if (Busy || !Active()) return;
    // Rows listed during the run count too.
    if (NextIndex < static_cast<std::int32_t>(rows_.size())) {
        StartWorker(rows_[static_cast<std::size_t>(NextIndex)]);
        ++NextIndex;
        SetProgressPosition(NextIndex);
        return;
    }
    EndHandingOut();
    emit Done();
    SetProgressPosition(0);
}

void TDeletionRun::EndHandingOut() {
    tmr->stop();
    handingOut_ = false;
    rows_.clear();
    NextIndex = 0;
}

void TDeletionRun::StartWorker(const TRunRow& row) {
    // The worker before this one has sent its result; its thread has ended or is about to.
    worker_.reset();
    Busy = true;
    working_ = row;
    // A child of the run as long as it lives, so the run's object tree shows its worker.
    worker_ = std::make_unique<TBlankThd>(this);
    worker_->FileName = row.FileName;
    worker_->Folder = row.Folder;
    worker_->File = row.File;
    worker_->ItemIndex = NextIndex;
    worker_->RowId = row.Id;
    connect(worker_.get(), &TBlankThd::Ended, this, [this](const TWipeResult& result) {
        TakeOver(worker_.get());
        OnWipeDone(result);
    });
    emit RowHandedOut(row.Id);
    worker_->Start();
}

void TDeletionRun::OnWipeDone(const TWipeResult& result) {
    // The worker has looked, in the folder the row was listed in, whether the name still names a file; it is looked
    // at again now that the outcome is written, as another program may have put a new file there since.
    const bool done = result.Success && !NamesAFileAgain(working_);
    const std::string outcome = done ? kOutcomeOk : kOutcomeFailed;
    // What a step left undone travels with the outcome, destroyed or not.
    WipeReason reason = result.Reason;
    if (done) {
        reason.failure = WipeFailure::None;
        reason.systemCode = 0;
    } else if (result.Success) {
        reason.failure = WipeFailure::StillThere;
        reason.systemCode = 0;
    }
    // Counted with a notice exactly where the row shows the notice icon.
    outcomes_[result.RowId] = !done ? Outcome::Failed : WipeHasNotice(reason) ? Outcome::OkWithNotice : Outcome::Ok;
    emit RowEnded(result.RowId, done, reason);
    TQLog::Add(log_, std::string(kProcessingPrefix) + result.FileName + " [" + outcome + "]", kLogInfo);
    // Why a file was not destroyed is what the user must act on: it is logged as a notice is, whatever the log mode.
    if (!done) {
        const std::string why = WipeReasonText(reason);
        if (!why.empty()) TQLog::Add(log_, result.FileName + ": " + why, kLogInfo);
    }
    // Where the content was not overwritten, and where a file stays under its random name, the user is told.
    std::string told = WipeNoticeText(reason);
    if (!done && !reason.leftUnder.empty()) told += (told.empty() ? "" : "; ") + WipeLeftUnderText(reason);
    if (!told.empty()) TQLog::Add(log_, result.FileName + ": " + told, kLogInfo);
    SetProgressPosition(position_ + 1);
    Busy = false;
}

}  // namespace blanq
