#include "core/U_BlankThd.h"

#include <QMetaObject>

#include "core/ThreadHandOff.h"

namespace blanq {

TBlankThd::TBlankThd(QObject* parent) : QThread(parent) {
    connect(this, &QThread::finished, this, [this] {
        if (FreeOnTerminate) deleteLater();
    });
    // The worker's last access to this object, made on its own thread once the handler above has been queued; the
    // destructor waits for the thread and so comes after it.
    connect(
        this, &QThread::finished, this, [this] { HandOver(this); }, Qt::DirectConnection);
}

TBlankThd::~TBlankThd() {
    wait();
    TakeOver(this);
}

void TBlankThd::Execute() {
    Engine = std::make_unique<TVidozad>();
    Engine->RandomRename = true;
    Engine->Control = &Control;
    Success = Engine->WipeFile(FileName, TVidozad::kModeRandomPass, true, Reason);
}

void TBlankThd::run() {
    try {
        Execute();
    } catch (...) {
        // A failed wipe keeps Success false; the row then says so. A fault the engine did not name is the
        // worker's own.
        if (Reason.failure == WipeFailure::None) Reason = {WipeFailure::Unexpected, 0};
    }
    if (OnTerminate) {
        // The handler reads this object's fields; the worker holds still until it has returned.
        HandOver(this);
        // Invoked by name, so the call that crosses the threads is made wholly by Qt.
        QMetaObject::invokeMethod(this, "RunEndHandler", Qt::BlockingQueuedConnection);
    }
}

void TBlankThd::RunEndHandler() {
    TakeOver(this);
    OnTerminate(this);
}

}  // namespace blanq
