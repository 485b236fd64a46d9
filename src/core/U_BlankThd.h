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
    // Why the file was not destroyed when Success is false.
    WipeReason Reason;

    // Runs on the creating thread after Execute has ended (also by an exception), while the worker waits for it.
    std::function<void(TBlankThd* sender)> OnTerminate;
    // The worker deletes itself once its end handler has run.
    bool FreeOnTerminate = false;

    void Start() { start(); }

protected:
    void run() override;
    // The worker's body: random rename, no fill pass, truncation, delete.
    void Execute();

private:
    // Runs OnTerminate on the creating thread.
    Q_INVOKABLE void RunEndHandler();
};

}  // namespace blanq
