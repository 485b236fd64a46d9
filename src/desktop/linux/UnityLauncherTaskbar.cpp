#include "desktop/linux/UnityLauncherTaskbar.h"

#include <algorithm>
#include <utility>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>

namespace blanq {

namespace {

// A launcher entry belongs to the desktop file, not to a window: every window of the program shares one button
// there, so the window handle has no part in the message.
class UnityLauncherTaskbar final : public TaskbarBackend {
public:
    explicit UnityLauncherTaskbar(QDBusConnection bus) : bus_(std::move(bus)) {}

    void SetProgressValue(WId /*window*/, std::uint64_t completed, std::uint64_t total) override {
        Send({{QString::fromLatin1(kLauncherProgress), LauncherProgressFraction(completed, total)},
              {QString::fromLatin1(kLauncherProgressVisible), true}});
    }

    // The launcher has one look for the bar: indeterminate, error and paused show it as it is. "urgent" is left
    // alone, because it asks for the user's attention until someone takes it back, which an error state does not.
    void SetProgressState(WId /*window*/, TaskbarProgressFlag flag) override {
        Send({{QString::fromLatin1(kLauncherProgressVisible), flag != TaskbarProgressFlag::TBPF_NOPROGRESS}});
    }

private:
    void Send(const QVariantMap& properties) {
        QDBusMessage update = QDBusMessage::createSignal(QString::fromLatin1(kLauncherEntryPath),
                                                         QString::fromLatin1(kLauncherEntryInterface),
                                                         QString::fromLatin1(kLauncherEntryUpdate));
        update << QString::fromLatin1(kLauncherApplicationUri) << properties;
        bus_.send(update);
    }

    QDBusConnection bus_;
};

}  // namespace

double LauncherProgressFraction(std::uint64_t completed, std::uint64_t total) {
    if (total == 0) return 0.0;
    return std::min(1.0, static_cast<double>(completed) / static_cast<double>(total));
}

std::unique_ptr<TaskbarBackend> CreateUnityLauncherTaskbar(const QDBusConnection& bus) {
    if (!bus.isConnected()) return nullptr;
    return std::make_unique<UnityLauncherTaskbar>(bus);
}

std::unique_ptr<TaskbarBackend> CreateUnityLauncherTaskbar() {
    return CreateUnityLauncherTaskbar(QDBusConnection::sessionBus());
}

}  // namespace blanq
