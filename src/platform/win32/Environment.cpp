#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/Environment.h"

#include <vector>

#include "platform/win32/WideText.h"

namespace blanq::platform {

std::optional<std::string> EnvironmentValue(const std::string& name) {
    if (name.empty()) return std::nullopt;
    const std::wstring wideName = win32::Widen(name);
    std::vector<wchar_t> buffer(256);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            // 0 is also the length of a variable that is set to nothing.
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < buffer.size()) return win32::Narrow(std::wstring_view(buffer.data(), n));
        buffer.resize(n);
    }
    return std::nullopt;
}

std::string ExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 6; ++attempt) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A full buffer means the name was cut.
        if (n < buffer.size()) return win32::Narrow(std::wstring_view(buffer.data(), n));
        buffer.resize(buffer.size() * 4);
    }
    return {};
}

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide && count > 0) {
        for (int i = 0; i < count; ++i) arguments.push_back(win32::Narrow(wide[i]));
    } else {
        for (int i = 0; i < argc && argv[i]; ++i) arguments.emplace_back(argv[i]);
    }
    ::LocalFree(wide);
    return arguments;
}

}  // namespace blanq::platform
