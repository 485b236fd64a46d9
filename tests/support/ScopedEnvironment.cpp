#include "support/ScopedEnvironment.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cstdlib>

#ifdef QT_CORE_LIB
#include <QByteArray>
#include <QtGlobal>
#endif

#include "platform/Environment.h"
#include "support/RecordingProgram.h"

namespace blanq::test {

namespace {

#ifdef _WIN32
std::wstring Wide(const std::string& utf8) {
    std::wstring out(utf8.size(), L'\0');
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                        static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}
#endif

// The process environment, where the program reads it (on Windows: the system's, not the C runtime's copy).
void Apply(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    ::SetEnvironmentVariableW(Wide(name).c_str(), value ? Wide(*value).c_str() : nullptr);
#elif defined(QT_CORE_LIB)
    // Qt Test's watchdog thread reads the environment whenever a test function begins; Qt's own calls take the lock
    // it reads under, where a bare setenv beside its getenv can crash it.
    if (value)
        qputenv(name.c_str(), QByteArray::fromStdString(*value));
    else
        qunsetenv(name.c_str());
#else
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
#endif
}

}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), previous_(platform::EnvironmentValue(name_)) {
    Apply(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { Apply(name_, previous_); }

IsolatedHome::IsolatedHome(const std::string& home) {
    Set("HOME", home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "WINEPREFIX"})
        Set(name, std::nullopt);
}

IsolatedHome::~IsolatedHome() {
    while (!variables_.empty()) variables_.pop_back();
}

void IsolatedHome::Set(const std::string& name, const std::optional<std::string>& value) {
    variables_.push_back(std::make_unique<ScopedEnvironmentVariable>(name, value));
}

void UseWindowTestFolders(IsolatedHome& env, const std::string& home) {
    env.Set("XDG_DATA_HOME", home + "/data");
    env.Set("XDG_CONFIG_HOME", home + "/config");
    env.Set("XDG_STATE_HOME", home + "/state");
    env.Set("WINEPREFIX", home + "/wine");
#ifdef _WIN32
    // Windows takes the program's folders from the shell's known folders; the session's variables for them come
    // first, so the same folders below home hold the log (roaming data) and the VirtualStore (local data).
    env.Set("APPDATA", home + "\\data");
    env.Set("LOCALAPPDATA", home + "\\state");
#endif
    // A closed local port refuses the start-up update check at once.
    env.Set("BLANQ_UPDATE_URL", "http://127.0.0.1:9");
}

#ifdef _WIN32
std::unique_ptr<RecordingProgram> RecordOpenerOnPath(IsolatedHome&, const std::string&) { return nullptr; }
#else
std::unique_ptr<RecordingProgram> RecordOpenerOnPath(IsolatedHome& env, const std::string& home) {
    ::mkdir((home + "/bin").c_str(), 0700);
    auto opener = std::make_unique<RecordingProgram>(home + "/bin/xdg-open");
    const char* path = std::getenv("PATH");
    env.Set("PATH", home + "/bin:" + (path ? path : "/usr/bin:/bin"));
    return opener;
}

#endif

}  // namespace blanq::test
