#include <windows.h>

#include "platform/UserClasses.h"

#include "platform/win32/WideText.h"

namespace blanq::platform {
namespace {

std::wstring ClassesPath(const std::string& key) { return L"Software\\Classes\\" + win32::Widen(key); }

}  // namespace

bool WriteUserClassDefaultValue(const std::string& key, const std::string& text) {
    // An empty key would address Software\Classes itself. DeleteUserClassKey refuses it too, where
    // it would remove all of the user's classes.
    if (key.empty()) return false;
    HKEY handle = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, ClassesPath(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring data = win32::Widen(text);
    // RegSetValueExW counts bytes with the terminator: "ab" gives 6.
    const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    const LSTATUS status =
        ::RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes);
    ::RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

bool UserClassKeyExists(const std::string& key) {
    if (key.empty()) return false;
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, ClassesPath(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(handle);
    return true;
}

namespace {

bool DeleteClassKey(HKEY root, const std::string& key) {
    if (key.empty()) return false;
    const LSTATUS status = ::RegDeleteTreeW(root, ClassesPath(key).c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace

bool DeleteUserClassKey(const std::string& key) { return DeleteClassKey(HKEY_CURRENT_USER, key); }

bool DeleteMachineClassKey(const std::string& key) { return DeleteClassKey(HKEY_LOCAL_MACHINE, key); }

}  // namespace blanq::platform
