#include "desktop/U_TaskBarProgressUnit.h"

#if defined(_WIN32)
#include "desktop/win32/ShellTaskbar.h"
#else
#include "desktop/linux/UnityLauncherTaskbar.h"
#endif

namespace blanq {

namespace {

// The taskbar of the desktop this program was built for.
std::unique_ptr<TaskbarBackend> DesktopTaskbar() {
#if defined(_WIN32)
    return CreateShellTaskbar();
#else
    return CreateUnityLauncherTaskbar();
#endif
}

// The taskbar takes unsigned 64-bit values; a negative one is sign-extended and so reads as a very large one.
std::uint64_t Widened(std::int32_t value) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(value)); }

}  // namespace

TTaskProgressBar::TTaskProgressBar(WId window) : TTaskProgressBar(window, DesktopTaskbar) {}

TTaskProgressBar::TTaskProgressBar(WId window, const TaskbarBackendFactory& makeBackend) {
    Create(window, makeBackend);
}

void TTaskProgressBar::Create(WId window, const TaskbarBackendFactory& makeBackend) {
    if (window == 0) return;
    // Only Windows needs to know its version first: its buttons show progress from Windows 7 on. A desktop here
    // whose dock does not listen for the progress just ignores it.
    Window = window;
    try {
        if (makeBackend) TaskbarList = makeBackend();
        if (TaskbarList) TaskbarList->SetProgressState(Window, TaskbarProgressFlag::TBPF_NOPROGRESS);
        Max = 100;
        Position = 10;
        State = kTaskStateNormal;
        SetState(kTaskStateNormal);
        SetVisible(Visible);
    } catch (...) {
        // A taskbar that fails while being set up is not trusted with the run's progress.
        TaskbarList.reset();
    }
}

TTaskProgressBar::~TTaskProgressBar() {
    if (!TaskbarList) return;
    try {
        TaskbarList->SetProgressState(Window, TaskbarProgressFlag::TBPF_NOPROGRESS);
    } catch (...) {
        // The window goes away either way; a button left showing progress is all that is lost.
    }
}

void TTaskProgressBar::SetMax(std::int32_t value) {
    Max = value;
    SetPosition(Position);
}

void TTaskProgressBar::SetPosition(std::int32_t value) {
    if (!Reachable()) return;
    Position = value;
    TaskbarList->SetProgressValue(Window, Widened(value), Widened(Max));
}

void TTaskProgressBar::SetState(std::uint8_t index) {
    if (Reachable() && index < kTaskStateFlags.size()) TaskbarList->SetProgressState(Window, kTaskStateFlags[index]);
    State = index;
}

void TTaskProgressBar::SetVisible(bool flag) {
    if (!flag)
        SetState(kTaskStateNoProgress);
    else if (State != kTaskStateNormal)
        SetState(kTaskStateNormal);
    Visible = flag;
}

}  // namespace blanq
