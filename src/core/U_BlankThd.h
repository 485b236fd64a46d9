// The worker that wipes one file of a deletion run on a thread of its own.
#pragma once

#include <QThread>

#include <functional>
#include <memory>
#include <string>

#include "core/U_Vidozad.h"

namespace blanq {

class TBlankThd : public QThread {
    Q_OBJECT

public:
    // Created suspended: nothing runs until Start. The object belongs to the thread that creates it (the
    // user-interface thread), where its end handler runs.
    explicit TBlankThd(QObject* parent = nullptr);
    ~TBlankThd() override;

    std::unique_ptr<TVidozad> Engine;
    std::string FileName;
    std::int32_t ItemIndex = 0;
    bool Success = false;
    // Why the file was not destroyed when Success is false, and what a step left undone on the way.
    WipeReason Reason;
    // Read and set from the creating thread while the worker runs: the pass's share and the stop request.
    PassControl Control;

    // Asks a running pass to stop between two pieces; the file is then cut and deleted as far as it can be.
    void RequestStop() { Control.stop.store(true, std::memory_order_relaxed); }
    // How much of the current pass is written, 0 to PassControl::kPassScale.
    std::uint32_t PassShare() const { return Control.permille.load(std::memory_order_relaxed); }

    // Runs on the creating thread after Execute has ended (also by an exception), while the worker waits for it.
    std::function<void(TBlankThd* sender)> OnTerminate;
    // The worker deletes itself once its end handler has run.
    bool FreeOnTerminate = false;

    void Start() { start(); }

protected:
    void run() override;
    // The worker's body: random rename, one random pass where the content can be overwritten, truncation, delete.
    void Execute();

private:
    // Runs OnTerminate on the creating thread.
    Q_INVOKABLE void RunEndHandler();
};

}  // namespace blanq
