// Programs and documents go to the shell, as Explorer would start them.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/Launcher.h"

#include "platform/win32/WideText.h"

namespace blanq::platform {
namespace {

// One argument quoted so that the C runtime's command-line parser hands it to the program unchanged.
std::wstring QuotedArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped; elsewhere they stand as they are.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

bool ShellExecuteDetached(const std::wstring& file, const std::wstring& parameters, const std::wstring& folder) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No error box of the shell: failures are the caller's to report or ignore.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ::ShellExecuteExW(&info) != 0;
}

}  // namespace

bool StartDetachedProgramIn(const std::string& folder, const std::string& program,
                            const std::vector<std::string>& arguments) {
    if (program.empty()) return false;
    std::wstring parameters;
    for (const auto& a : arguments) {
        if (!parameters.empty()) parameters += L' ';
        parameters += QuotedArgument(win32::Widen(a));
    }
    return ShellExecuteDetached(win32::Widen(program), parameters, win32::Widen(folder));
}

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments) {
    return StartDetachedProgramIn({}, program, arguments);
}

bool OpenWithDesktop(const std::string& target) {
    if (target.empty()) return false;
    return ShellExecuteDetached(win32::Widen(target), {}, {});
}

}  // namespace blanq::platform
