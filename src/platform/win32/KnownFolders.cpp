#include <windows.h>
// After windows.h, which it needs.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/KnownFolders.h"

#include "platform/Environment.h"
#include "platform/Paths.h"
#include "platform/win32/WideText.h"

namespace blanq::platform {
namespace {

// The variable the session sets to the same folder, where there is one.
const char* VariableOf(int csidl) {
    switch (csidl) {
        case CSIDL_APPDATA: return "APPDATA";
        case CSIDL_LOCAL_APPDATA: return "LOCALAPPDATA";
        default: return nullptr;
    }
}

// The known folder of the numbers the program asks for.
const KNOWNFOLDERID* KnownFolderOf(int csidl) {
    switch (csidl) {
        case CSIDL_APPDATA: return &FOLDERID_RoamingAppData;
        case CSIDL_LOCAL_APPDATA: return &FOLDERID_LocalAppData;
        case CSIDL_DESKTOP: return &FOLDERID_Desktop;
        case CSIDL_SYSTEM: return &FOLDERID_System;
        default: return nullptr;
    }
}

// The folder's path as the shell keeps it now; empty when the shell has none.
std::string KnownFolderPath(const KNOWNFOLDERID& folder) {
    PWSTR path = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(folder, KF_FLAG_DEFAULT, nullptr, &path);
    std::string text = SUCCEEDED(result) && path ? win32::Narrow(path) : std::string();
    // The shell allocates the text also when it fails.
    ::CoTaskMemFree(path);
    return text;
}

}  // namespace

std::optional<std::string> SystemSpecialFolder(int csidl) {
    if (const char* variable = VariableOf(csidl)) {
        const auto value = EnvironmentValue(variable);
        if (value && IsAbsolutePath(*value)) return *value;
    }
    if (const KNOWNFOLDERID* folder = KnownFolderOf(csidl)) return KnownFolderPath(*folder);
    // Any other number through the shell's older table, which maps it onto the same known folders.
    wchar_t buffer[MAX_PATH] = {};
    if (::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) return std::string();
    return win32::Narrow(buffer);
}

}  // namespace blanq::platform
