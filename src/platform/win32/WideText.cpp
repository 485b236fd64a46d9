#include "platform/win32/WideText.h"

#include <windows.h>

#include <vector>

#include "platform/Utf16Text.h"
#include "platform/shared/FileSystemBackend.h"

namespace blanq::platform::win32 {
namespace {

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// wchar_t is a UTF-16 unit on Windows.
std::wstring Widen(std::string_view text) {
    const std::u16string wide = DecodeUtf8(text, true);
    return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(std::wstring_view text) {
    const std::u16string wide(text.begin(), text.end());
    return EncodeUtf8(wide, true);
}

std::wstring SystemPath(std::string_view path) {
    if (backend::Unusable(path)) return {};
    const std::wstring wide = Widen(path);
    if (StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\")) return wide;
    std::vector<wchar_t> buffer(wide.size() + MAX_PATH);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) return wide;
        if (n < buffer.size()) {
            const std::wstring full(buffer.data(), n);
            // A reserved device name ("NUL", "COM1") comes back as a device path: it stays one.
            if (StartsWith(full, L"\\\\.\\") || StartsWith(full, L"\\\\?\\")) return full;
            if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
            return L"\\\\?\\" + full;
        }
        buffer.resize(n + 1);
    }
    return wide;
}

}  // namespace blanq::platform::win32
