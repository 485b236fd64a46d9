// The program's persistent values: its settings and the maker's record of its products' executable paths, kept in
// the user's XDG configuration folder under the names that map onto the maker's registry keys on Windows.
#include "sys/U_DovrelUtils_Settings.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include "platform/Environment.h"
#include "platform/FileSystem.h"

namespace blanq {

namespace {

constexpr char kConfigHomeVariable[] = "XDG_CONFIG_HOME";
constexpr char kHomeVariable[] = "HOME";
constexpr char kDefaultConfigFolder[] = ".config";
constexpr char kMakerName[] = "VO Zoreroriz";
constexpr char kProgramName[] = "Blanq";
constexpr char kSettingsSuffix[] = ".conf";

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

}  // namespace

std::string ReadSetting(const std::string& name) { return ReadText(ProgramSettingsFile(), name); }

std::string ReadProductPath(const std::string& name) { return ReadText(MakerSettingsFile(), name); }

void WriteProductPath(const std::string& name, const std::string& path) {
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
