/*
 * Reads and writes raw values below HKEY_CURRENT_USER and restores them after a test.
 * RegistryValuesKept takes its snapshot through KeyExists and ReadRaw on construction, so it must
 * exist before the test's first write; its destructor writes the values back, then deletes the
 * keys that were absent.
 */
#include "support/Registry.h"

#ifdef _WIN32
namespace blanq::test {

// L"ab" becomes 6 bytes, or 8 with multi; a list's text must already hold the NULs between its
// entries.
std::vector<BYTE> Utf16Bytes(const std::wstring& text, bool multi) {
    std::wstring stored = text;
    stored.push_back(L'\0');
    if (multi) stored.push_back(L'\0');
    const auto* begin = reinterpret_cast<const BYTE*>(stored.data());
    return std::vector<BYTE>(begin, begin + stored.size() * sizeof(wchar_t));
}

bool KeyExists(const wchar_t* key) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    ::RegCloseKey(opened);
    return true;
}

std::optional<RawValue> ReadRaw(const wchar_t* key, const wchar_t* name) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return std::nullopt;
    RawValue value;
    DWORD size = 0;
    std::optional<RawValue> result;
    // Without a buffer the call reports only type and size; a value that grows before the second
    // call fails there and reads as none.
    if (::RegQueryValueExW(opened, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.bytes.resize(size);
        if (::RegQueryValueExW(opened, name, nullptr, &value.type, value.bytes.data(), &size) == ERROR_SUCCESS) {
            value.bytes.resize(size);
            result = value;
        }
    }
    ::RegCloseKey(opened);
    return result;
}

bool WriteRegistryValue(const wchar_t* key, const wchar_t* name, const std::optional<RawValue>& value) {
    HKEY opened = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool written = true;
    if (value) {
        written = ::RegSetValueExW(opened, name, 0, value->type, value->bytes.data(),
                                   static_cast<DWORD>(value->bytes.size())) == ERROR_SUCCESS;
    } else {
        ::RegDeleteValueW(opened, name);
    }
    ::RegCloseKey(opened);
    return written;
}

RegistryValuesKept::RegistryValuesKept(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values)
    : makerExisted_(KeyExists(kMakerKey)), programExisted_(KeyExists(kProgramKey)) {
    // Only the pointers are kept, so the key and name strings must outlive the guard.
    for (const auto& [key, name] : values) kept_.push_back({key, name, ReadRaw(key, name)});
}

RegistryValuesKept::~RegistryValuesKept() {
    for (const auto& entry : kept_) {
        // WriteRegistryValue creates a missing key even to remove a value, so an absent key is
        // skipped.
        if (KeyExists(entry.key)) WriteRegistryValue(entry.key, entry.name, entry.value);
    }
    // The program's key lies below the maker's, so it goes first; a maker's key that existed
    // before stays.
    if (!programExisted_) ::RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey);
    if (!makerExisted_) ::RegDeleteTreeW(HKEY_CURRENT_USER, kMakerKey);
}

}  // namespace blanq::test
#endif
