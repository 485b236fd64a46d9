#include "desktop/win32/ShellTaskbar.h"

#include "platform/TaskbarButton.h"

namespace blanq {
namespace {

class ShellTaskbar final : public TaskbarBackend {
public:
    explicit ShellTaskbar(std::unique_ptr<platform::TaskbarButtons> buttons) : buttons_(std::move(buttons)) {}

    void SetProgressValue(WId window, std::uint64_t completed, std::uint64_t total) override {
        buttons_->SetProgressValue(static_cast<std::uintptr_t>(window), completed, total);
    }
    void SetProgressState(WId window, TaskbarProgressFlag flag) override {
        buttons_->SetProgressState(static_cast<std::uintptr_t>(window), static_cast<std::uint32_t>(flag));
    }

private:
    std::unique_ptr<platform::TaskbarButtons> buttons_;
};

}  // namespace

std::unique_ptr<TaskbarBackend> CreateShellTaskbar() {
    auto buttons = platform::TaskbarButtons::Connect();
    if (!buttons) return nullptr;
    return std::make_unique<ShellTaskbar>(std::move(buttons));
}

}  // namespace blanq
