/*
 * Reads keys and values of the Windows registry and writes single text values. Open picks the root
 * and the 32-bit or 64-bit view and wraps the opened key in an object, through which names are
 * listed and values read as raw bytes with their type. Writing stands apart: it opens its own key,
 * stores one string and closes the key again. Text crosses between UTF-8 and UTF-16 at each of
 * these calls.
 */
#include <windows.h>

#include "platform/SystemRegistry.h"

#include "platform/win32/WideText.h"

namespace blanq::platform {
namespace {

// Longest key name (255) and value name (16383) the registry allows, plus the terminator.
constexpr DWORD kMaxKeyName = 256;
constexpr DWORD kMaxValueName = 16384;
// Far above any value these lists hold; a larger one is not read.
constexpr DWORD kMaxValueSize = 1u << 20;

// Owns the open key and closes it when destroyed; it cannot be copied, as two objects would then
// close the same handle.
class Win32RegistryKey : public SystemRegistryKey {
public:
    explicit Win32RegistryKey(HKEY key) : key_(key) {}
    ~Win32RegistryKey() override { ::RegCloseKey(key_); }
    Win32RegistryKey(const Win32RegistryKey&) = delete;
    Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;

    std::vector<std::string> SubkeyNames() const override {
        std::vector<std::string> names;
        for (DWORD i = 0;; ++i) {
            wchar_t name[kMaxKeyName];
            // The call replaces the capacity with the length of the name found, without its
            // terminator, so it is set anew on each pass.
            DWORD length = kMaxKeyName;
            const LONG status = ::RegEnumKeyExW(key_, i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS) break;
            if (status != ERROR_SUCCESS) break;
            names.push_back(win32::Narrow(std::wstring_view(name, length)));
        }
        return names;
    }

    std::vector<std::string> ValueNames() const override {
        std::vector<std::string> names;
        // This buffer takes 32768 bytes, so it lives on the heap and is reused for every name.
        std::wstring name(kMaxValueName, L'\0');
        for (DWORD i = 0;; ++i) {
            DWORD length = kMaxValueName;
            const LONG status = ::RegEnumValueW(key_, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
            // The end of the list and a real error both stop the loop, and the names gathered so
            // far are returned.
            if (status != ERROR_SUCCESS) break;
            names.push_back(win32::Narrow(std::wstring_view(name.data(), length)));
        }
        return names;
    }

    std::optional<SystemRegistryData> Value(const std::string& name) const override {
        const std::wstring wide = win32::Widen(name);
        DWORD type = 0;
        DWORD size = 0;
        // With no buffer given, this call reports only the type and the size in bytes. An empty
        // name asks for the key's default value.
        if (::RegQueryValueExW(key_, wide.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        if (size > kMaxValueSize) return std::nullopt;
        SystemRegistryData data;
        data.type = type;
        // The value may grow between the two calls; the second call then fails and the value counts as absent.
        data.bytes.resize(size);
        if (::RegQueryValueExW(key_, wide.c_str(), nullptr, &type, data.bytes.data(), &size) != ERROR_SUCCESS)
            return std::nullopt;
        data.type = type;
        // The value may also have shrunk between the calls, so the bytes are cut to the size the
        // second call reported.
        data.bytes.resize(size);
        return data;
    }

private:
    HKEY key_;
};

}  // namespace

bool HasSystemRegistry() { return true; }

std::unique_ptr<SystemRegistryKey> SystemRegistryKey::Open(SystemRegistryRoot root, const std::string& path,
                                                           SystemRegistryView view) {
    const HKEY base = root == SystemRegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    // Naming the view makes the result independent of whether this process is 32-bit or 64-bit.
    const REGSAM access = KEY_READ | (view == SystemRegistryView::Only32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
    HKEY key = nullptr;
    if (::RegOpenKeyExW(base, win32::Widen(path).c_str(), 0, access, &key) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<Win32RegistryKey>(key);
}

bool WriteSystemRegistryText(SystemRegistryRoot root, const std::string& path, const std::string& name,
                             const std::string& text) {
    // The name is passed on as a NUL-terminated string, so a NUL inside it would end it early and
    // address another value.
    if (path.empty() || text.find('\0') != std::string::npos || name.find('\0') != std::string::npos) return false;
    const HKEY base = root == SystemRegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    HKEY key = nullptr;
    // Missing keys along the path are created, and an existing key is simply opened. The 64-bit
    // view is used here for either root.
    if (::RegCreateKeyExW(base, win32::Widen(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // For example, "abc" is stored as 8 bytes: three units and the terminator, two bytes each.
    const std::wstring value = win32::Widen(text);
    // The stored size counts the terminating NUL, as the string types ask.
    const DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    const LONG status = ::RegSetValueExW(key, win32::Widen(name).c_str(), 0, REG_SZ,
                                         reinterpret_cast<const BYTE*>(value.c_str()), size);
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

}  // namespace blanq::platform
