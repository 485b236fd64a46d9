#include "core/U_BlankThd.h"

#include <QMetaObject>

#include "core/ThreadHandOff.h"

namespace blanq {

TBlankThd::TBlankThd(QObject* parent) : QThread(parent) {
    // The worker's last word, made on its own thread before the queued handler below can run.
    connect(this, &QThread::finished, this, [this] { HandOver(this); }, Qt::DirectConnection);
    connect(this, &QThread::finished, this, [this] {
        TakeOver(this);
        if (FreeOnTerminate) deleteLater();
    });
}

TBlankThd::~TBlankThd() {
    wait();
    TakeOver(this);
}

void TBlankThd::Execute() {
    Engine = std::make_unique<TVidozad>();
    Engine->RandomRename = true;
    Success = Engine->WipeFile(FileName, TVidozad::kModeNoPass, true);
}

void TBlankThd::run() {
    try {
        Execute();
    } catch (...) {
        // A failed wipe keeps Success false; the row then says so.
    }
    if (OnTerminate) {
        // The handler reads this object's fields; the worker holds still until it has returned.
        HandOver(this);
        QMetaObject::invokeMethod(
            this,
            [this] {
                TakeOver(this);
                OnTerminate(this);
            },
            Qt::BlockingQueuedConnection);
    }
}

}  // namespace blanq
