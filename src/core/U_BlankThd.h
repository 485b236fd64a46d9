// The worker that wipes one file of a deletion run on a thread of its own.
#pragma once

#include <QMetaType>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/U_Vidozad.h"
#include "platform/FolderHandle.h"

namespace blanq {

// What a worker learnt of its file, handed back to the thread that started it.
struct TWipeResult {
    std::uint64_t RowId = 0;  // the identity of the list row the file came from
    std::string FileName;     // the name the worker was given
    bool Success = false;     // the engine's final delete succeeded
    WipeReason Reason;        // why the file was not destroyed when Success is false
};

class TBlankThd : public QThread {
    Q_OBJECT

public:
    // Created suspended: nothing runs until Start. The object belongs to the thread that creates it (the
    // user-interface thread), where Ended is delivered.
    explicit TBlankThd(QObject* parent = nullptr);
    // Asks the engine to stop and waits for the thread: a worker may be destroyed at any moment.
    ~TBlankThd() override;

    std::unique_ptr<TVidozad> Engine;
    std::string FileName;
    // Who the file's folder was when its row was listed; none when there was no such folder.
    std::optional<platform::FolderIdentity> Folder;
    // Who the file was when its row was listed; none when nothing of its name was there.
    std::optional<platform::EntryIdentity> File;
    // The row's position when it was handed out. Nothing reads it: rows come and go during a run, so the result
    // finds its row by RowId. Kept as the worker's record of where it started.
    std::int32_t ItemIndex = 0;
    std::uint64_t RowId = 0;
    bool Success = false;
    // Why the file was not destroyed when Success is false, and what a step left undone on the way.
    WipeReason Reason;
    // Read and set from the creating thread while the worker runs: the pass's share and the stop request.
    PassControl Control;

    // Asks a running pass to stop between two pieces; the file then keeps what the pass has not reached, neither cut
    // nor deleted, under its listed name where it can have it back.
    void RequestStop() { Control.stop.store(true, std::memory_order_relaxed); }
    // How much of the current pass is written, 0 to PassControl::kPassScale.
    std::uint32_t PassShare() const { return Control.permille.load(std::memory_order_relaxed); }

    void Start() { start(); }

signals:
    // Sent once Execute has ended (also by an exception), queued to the worker's owner: the worker does not wait for
    // it to be handled, so its owner may go at any time.
    void Ended(blanq::TWipeResult result);

protected:
    void run() override;
    // The worker's body: random rename, one random pass where the content can be overwritten, truncation, delete.
    void Execute();
};

}  // namespace blanq

Q_DECLARE_METATYPE(blanq::TWipeResult)
Q_DECLARE_METATYPE(blanq::WipeReason)
