#include "core/U_BlankThd.h"

#include "core/ThreadHandOff.h"

namespace blanq {

TBlankThd::TBlankThd(QObject* parent) : QThread(parent) {
    qRegisterMetaType<TWipeResult>();
    qRegisterMetaType<WipeReason>();
}

TBlankThd::~TBlankThd() {
    RequestStop();
    wait();
    TakeOver(this);
}

void TBlankThd::Execute() {
    Engine = std::make_unique<TVidozad>();
    Engine->RandomRename = true;
    Engine->Control = &Control;
    Success = Engine->WipeListedFile(FileName, Folder, File, TVidozad::kModeRandomPass, true, Reason);
}

void TBlankThd::run() {
    try {
        Execute();
    } catch (...) {
        // A failed wipe keeps Success false; the row then says so. A fault the engine did not name is the
        // worker's own.
        if (Reason.failure == WipeFailure::None) Reason = {WipeFailure::Unexpected, 0};
    }
    TWipeResult result{RowId, FileName, Success, Reason};
    // The receiver reads the copy in the queued call, which Qt hands over with a lock of its own.
    HandOver(this);
    emit Ended(std::move(result));
    // The last access to this object on the worker's thread; the destructor waits for the thread and so comes after.
    HandOver(this);
}

}  // namespace blanq
