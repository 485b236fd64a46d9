// Taskbar progress on Linux desktops: the Unity launcher entry signal on the session bus, which KDE Plasma, Dash to
// Dock, Plank and other docks show on the program's task button.
#pragma once

#include <memory>

#include "desktop/TaskbarBackend.h"

class QDBusConnection;

namespace blanq {

// The desktop file the launcher entry names; it must match the name of the installed desktop file.
inline constexpr char kLauncherApplicationUri[] = "application://blanq.desktop";
// Where our updates come from; docks listen to every path, the path only has to be ours.
inline constexpr char kLauncherEntryPath[] = "/org/vozoreroriz/blanq/LauncherEntry";
inline constexpr char kLauncherEntryInterface[] = "com.canonical.Unity.LauncherEntry";
inline constexpr char kLauncherEntryUpdate[] = "Update";
inline constexpr char kLauncherProgress[] = "progress";
inline constexpr char kLauncherProgressVisible[] = "progress-visible";

// The fraction of the bar that completed of total fills: 0 when there is no total, at most the whole bar.
double LauncherProgressFraction(std::uint64_t completed, std::uint64_t total);

// A backend that sends over bus; null when bus is not connected, as the taskbar is then out of reach.
std::unique_ptr<TaskbarBackend> CreateUnityLauncherTaskbar(const QDBusConnection& bus);
// The same over the session bus.
std::unique_ptr<TaskbarBackend> CreateUnityLauncherTaskbar();

}  // namespace blanq
