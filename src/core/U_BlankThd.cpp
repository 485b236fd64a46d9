#include "core/U_BlankThd.h"

#include <QMetaObject>

namespace blanq {

TBlankThd::TBlankThd(QObject* parent) : QThread(parent) {
    connect(this, &QThread::finished, this, [this] {
        if (FreeOnTerminate) deleteLater();
    });
}

TBlankThd::~TBlankThd() { wait(); }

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
        QMetaObject::invokeMethod(
            this, [this] { OnTerminate(this); }, Qt::BlockingQueuedConnection);
    }
}

}  // namespace blanq
