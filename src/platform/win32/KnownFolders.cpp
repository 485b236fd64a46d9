#include <windows.h>
// After windows.h, which it needs.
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

}  // namespace

std::optional<std::string> SystemSpecialFolder(int csidl) {
    if (const char* variable = VariableOf(csidl)) {
        const auto value = EnvironmentValue(variable);
        if (value && IsAbsolutePath(*value)) return *value;
    }
    wchar_t buffer[MAX_PATH] = {};
    if (::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) return std::string();
    return win32::Narrow(buffer);
}

}  // namespace blanq::platform
