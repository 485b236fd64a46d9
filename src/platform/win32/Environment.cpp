#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/Environment.h"

#include <cstdio>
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

namespace {

// A handle that leads somewhere: a console, a pipe or a file.
bool Leads(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void ReachTheStartingConsole() {
    const bool output = Leads(STD_OUTPUT_HANDLE);
    const bool error = Leads(STD_ERROR_HANDLE);
    if (output && error) return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // The C streams are opened anew on the console; one that was given a pipe or a file keeps it.
    if (!output) std::freopen("CONOUT$", "w", stdout);
    if (!error) std::freopen("CONOUT$", "w", stderr);
}

// Nothing on Windows waits for a copy's output to end: Explorer starts one copy per file and goes on.
void LetGoOfStandardOutput() {}

}  // namespace blanq::platform
