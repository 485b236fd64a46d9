// A deletion run: hands the rows of the file list to one worker at a time, paced by a 100 ms timer, and says what
// became of each. Knows nothing of widgets: the window connects it to the list, the progress displays and the
// "完成!" box.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/U_BlankThd.h"
#include "platform/FolderHandle.h"

class QTimer;

namespace blanq {

class TQLog;

// One row to hand out, as it was listed.
struct TRunRow {
    std::uint64_t Id = 0;  // the row's identity in the list
    std::string FileName;  // the row's text, the path as the user listed it
    // Who the folder holding the file was when the row was listed; none when there was no such folder.
    std::optional<platform::FolderIdentity> Folder;
    // Who the file itself was when the row was listed; none when nothing of its name was there.
    std::optional<platform::EntryIdentity> File;
};

// What became of the rows a run handed out, each row counted once with its last outcome, and the rows it had not yet
// begun.
struct TRunTally {
    int Ok = 0;            // destroyed
    int OkWithNotice = 0;  // destroyed, with a notice: the content was not overwritten in place
    int Failed = 0;        // not destroyed
    int NotBegun = 0;      // never handed to a worker
    bool operator==(const TRunTally&) const = default;
};

// The tally in one line of the program's words, as the "完成!" box shows it.
std::string RunTallyText(const TRunTally& tally);

class TDeletionRun : public QObject {
    Q_OBJECT

public:
    static constexpr char kOutcomeOk[] = "OK";
    static constexpr char kOutcomeFailed[] = "失败";
    static constexpr int kTimerInterval = 100;

    explicit TDeletionRun(QObject* parent = nullptr);
    // Stops handing out rows, asks a worker at work to stop and waits for it: the run may go mid-run.
    ~TDeletionRun() override;

    // The log that receives a line per processed row; none until the window has made it.
    void SetLog(TQLog* log) { log_ = log; }

    // Starts a run over these rows, from the first, also while a run is in progress. A row whose worker is at work
    // is not handed out again: it is being destroyed now.
    void Start(std::vector<TRunRow> rows);
    // A row listed while rows are being handed out joins the run at its end; otherwise nothing happens.
    void Append(TRunRow row);
    // A row listed again, with the identities of what its name names now: a row of this run not yet handed out takes
    // them.
    void Relist(const TRunRow& row);
    // Rows taken off the list: never handed out, and the rows after them keep their turn.
    void Forget(const std::vector<std::uint64_t>& ids);
    // Closing between two workers: no further row is handed out, and the log says how many were left. The number of
    // rows left.
    int Abandon();

    // The run is on: from a start until the step that finds no row left and no worker at work, or until the run is
    // abandoned.
    bool Active() const;
    // Rows of this run not yet handed out.
    int RowsLeft() const;
    // What became of the rows of the run so far (of the last one once it has ended).
    TRunTally Tally() const;
    // How much of the working file's pass is written, 0 to PassControl::kPassScale; 0 while no pass runs.
    std::uint32_t PassShare() const { return Busy && worker_ ? worker_->PassShare() : 0; }
    // Asks the worker at work to stop its pass between two pieces; its result comes as any other.
    void RequestStop();
    // The same, and waits until the worker has ended and its result has been handled (the session is ending).
    void StopAndWait();
    // The name of the file at work; empty when none is.
    const std::string& WorkingFile() const;
    // The row whose worker is at work; 0 when none is.
    std::uint64_t WorkingRow() const { return Busy ? working_.Id : 0; }
    int ProgressPosition() const { return position_; }
    int ProgressMax() const { return max_; }

    // One step of the run: starts the next worker, or ends the run once every row has been handed out and the last
    // worker's result is in.
    void tmrTimer();
    // A worker's result, on the run's thread.
    void OnWipeDone(const TWipeResult& result);

    // A worker has been started and its result has not yet been handled.
    bool Busy = false;
    // Position of the next row to hand out among the run's rows.
    std::int32_t NextIndex = 0;
    QTimer* tmr = nullptr;

signals:
    void ProgressMaxChanged(int max);
    void ProgressPositionChanged(int position);
    // A worker has been started for this row.
    void RowHandedOut(std::uint64_t id);
    // The row's outcome: destroyed ("OK") or not ("失败"), and why not.
    void RowEnded(std::uint64_t id, bool destroyed, const blanq::WipeReason& reason);
    // Every row has been handed out and every worker's result handled; the connected handler shows "完成!" with the
    // tally and returns when it is dismissed.
    void Done();

private:
    void SetProgressMax(int value);
    void SetProgressPosition(int value);
    void StartWorker(const TRunRow& row);
    void EndHandingOut();

    std::vector<TRunRow> rows_;
    std::unique_ptr<TBlankThd> worker_;
    TRunRow working_;  // the row handed to the worker last
    TQLog* log_ = nullptr;
    bool handingOut_ = false;
    // The outcome of each row of the run whose result came, by identity: a row handed out twice (a start during
    // the run) counts once.
    enum class Outcome { Ok, OkWithNotice, Failed };
    std::unordered_map<std::uint64_t, Outcome> outcomes_;
    int max_ = 0;
    int position_ = 0;
};

}  // namespace blanq
