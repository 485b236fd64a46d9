// Windows keeps the program's settings and the maker's product paths in the registry under HKEY_CURRENT_USER: raw
// reads and writes of its values for the tests, and a guard that puts back what a test touched.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace blanq::test {

// The keys another copy of the program and the maker's other products read.
inline constexpr wchar_t kMakerKey[] = L"SOFTWARE\\VO Zoreroriz";
inline constexpr wchar_t kProgramKey[] = L"SOFTWARE\\VO Zoreroriz\\Blanq";

struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

// A text as the registry stores it: UTF-16 with its terminator, a list with the second one too.
std::vector<BYTE> Utf16Bytes(const std::wstring& text, bool multi = false);

bool KeyExists(const wchar_t* key);
std::optional<RawValue> ReadRaw(const wchar_t* key, const wchar_t* name);
// Writes the value (none: removes it), creating the key; false when the registry refused.
bool WriteRegistryValue(const wchar_t* key, const wchar_t* name, const std::optional<RawValue>& value);

// Keeps the values a test touches and puts them back as they were, also the keys' absence, so that a run on a
// developer's own account leaves its settings alone.
class RegistryValuesKept {
public:
    RegistryValuesKept(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values);
    ~RegistryValuesKept();
    RegistryValuesKept(const RegistryValuesKept&) = delete;
    RegistryValuesKept& operator=(const RegistryValuesKept&) = delete;

private:
    struct Entry {
        const wchar_t* key;
        const wchar_t* name;
        std::optional<RawValue> value;
    };
    bool makerExisted_;
    bool programExisted_;
    std::vector<Entry> kept_;
};

}  // namespace blanq::test
#endif
