/*
 * Shows progress on a window's taskbar button through the shell's ITaskbarList3 object. Connect
 * creates and initialises that object and gives its one reference to a ShellTaskbarList, which
 * forwards each call and releases the reference when destroyed. The result is null when the shell
 * object cannot be had.
 */
#include <windows.h>
#include <shobjidl.h>

#include "platform/TaskbarButton.h"

namespace blanq::platform {
namespace {

class ShellTaskbarList final : public TaskbarButtons {
public:
    explicit ShellTaskbarList(ITaskbarList3* list) : list_(list) {}
    ~ShellTaskbarList() override { list_->Release(); }

    void SetProgressValue(std::uintptr_t window, std::uint64_t completed, std::uint64_t total) override {
        list_->SetProgressValue(reinterpret_cast<HWND>(window), completed, total);
    }
    void SetProgressState(std::uintptr_t window, std::uint32_t flags) override {
        list_->SetProgressState(reinterpret_cast<HWND>(window), static_cast<TBPFLAG>(flags));
    }

private:
    ITaskbarList3* list_;
};

}  // namespace

// Called on the window's thread, where the window system has set up COM already.
std::unique_ptr<TaskbarButtons> TaskbarButtons::Connect() {
    ITaskbarList3* list = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                  reinterpret_cast<void**>(&list))) ||
        !list)
        return nullptr;
    // HrInit must succeed before any other method is called; on failure the reference is released
    // here, as no owner exists yet.
    if (FAILED(list->HrInit())) {
        list->Release();
        return nullptr;
    }
    return std::make_unique<ShellTaskbarList>(list);
}

}  // namespace blanq::platform
