// The program's persistent values: its settings and the maker's record of its products' executable paths. Windows
// keeps them in the maker's registry keys under HKEY_CURRENT_USER; elsewhere they live in the user's XDG
// configuration folder, in files named after those keys.
#include "sys/U_DovrelUtils_Settings.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/SystemRegistry.h"
#include "sys/U_Registry.h"

namespace blanq {

namespace {

constexpr char kConfigHomeVariable[] = "XDG_CONFIG_HOME";
constexpr char kHomeVariable[] = "HOME";
constexpr char kDefaultConfigFolder[] = ".config";
constexpr char kMakerName[] = "VO Zoreroriz";
constexpr char kProgramName[] = "Blanq";
constexpr char kSettingsSuffix[] = ".conf";
// The maker's key and the program's key below it, under HKEY_CURRENT_USER.
constexpr char kMakerKey[] = "SOFTWARE\\VO Zoreroriz";
constexpr char kProgramKey[] = "SOFTWARE\\VO Zoreroriz\\Blanq";

// The configuration folder, worked out at every call so that a changed environment counts at once. A relative
// XDG_CONFIG_HOME is invalid and passed over, as the XDG rules say.
std::string ConfigHome() {
    const auto configured = platform::EnvironmentValue(kConfigHomeVariable);
    if (configured && !configured->empty() && configured->front() == platform::kPathDelimiter) return *configured;
    const auto home = platform::EnvironmentValue(kHomeVariable);
    if (!home || home->empty()) return {};
    std::string folder = *home;
    if (folder.back() != platform::kPathDelimiter) folder += platform::kPathDelimiter;
    return folder + kDefaultConfigFolder;
}

std::string InConfigHome(const std::string& relative) {
    std::string folder = ConfigHome();
    if (folder.empty()) return {};
    if (folder.back() != platform::kPathDelimiter) folder += platform::kPathDelimiter;
    return folder + relative;
}

// The file of the program's own key and that of the maker's key.
std::string ProgramSettingsFile() {
    return InConfigHome(std::string(kMakerName) + platform::kPathDelimiter + kProgramName + kSettingsSuffix);
}

std::string MakerSettingsFile() { return InConfigHome(std::string(kMakerName) + kSettingsSuffix); }

// A value that is not a text (a list, a byte array, any other stored type) counts as absent.
std::string ReadText(const std::string& file, const std::string& name) {
    if (file.empty() || name.empty() || !platform::QueryEntry(file)) return {};
    // An explicit path in INI form: what the native form is here, without the paths cached by Qt at first use.
    const QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
    const QVariant value = settings.value(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (value.typeId() != QMetaType::QString) return {};
    return value.toString().toStdString();
}

// A text value of a registry key (a plain or an expandable string, taken as it stands); any other type, like a
// missing key or value, gives the empty text. Reading creates nothing.
std::string ReadRegistryText(const char* key, const std::string& name) {
    if (name.empty()) return {};
    const auto opened = SystemRegistry().OpenKey(RegistryRoot::CurrentUser, key);
    if (!opened) return {};
    return opened->ReadString(name).value_or(std::string());
}

}  // namespace

std::string ReadSetting(const std::string& name) {
    if (platform::HasSystemRegistry()) return ReadRegistryText(kProgramKey, name);
    return ReadText(ProgramSettingsFile(), name);
}

std::string ReadProductPath(const std::string& name) {
    if (platform::HasSystemRegistry()) return ReadRegistryText(kMakerKey, name);
    return ReadText(MakerSettingsFile(), name);
}

void WriteProductPath(const std::string& name, const std::string& path) {
    if (platform::HasSystemRegistry()) {
        if (name.empty() || (!path.empty() && ReadRegistryText(kMakerKey, name) == path)) return;
        platform::WriteSystemRegistryText(platform::SystemRegistryRoot::CurrentUser, kMakerKey, name, path);
        return;
    }
    const std::string file = MakerSettingsFile();
    if (file.empty() || name.empty()) return;
    // Recording the path again every start would rewrite the file (and flush it to disk) for nothing.
    if (!path.empty() && ReadText(file, name) == path) return;
    QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
    settings.setValue(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                      QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    settings.sync();
}

}  // namespace blanq
