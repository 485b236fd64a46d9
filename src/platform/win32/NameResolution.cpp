#include <windows.h>

#include "platform/NameResolution.h"

#include <vector>

#include "platform/Paths.h"
#include "platform/win32/WideText.h"

namespace blanq::platform {
namespace {

constexpr std::string_view kLongPrefix = "\\\\?\\";
constexpr std::string_view kLongUncPrefix = "\\\\?\\UNC\\";

// The names the system gives its devices in every folder, as the last part of a name, in upper case. COM and LPT
// with the superscript digits ¹ ² ³ are devices too.
constexpr std::string_view kDeviceNames[] = {
    "CON",  "PRN",  "AUX",         "NUL",         "CONIN$",      "CONOUT$",     "COM0",        "COM1",
    "COM2", "COM3", "COM4",        "COM5",        "COM6",        "COM7",        "COM8",        "COM9",
    "LPT0", "LPT1", "LPT2",        "LPT3",        "LPT4",        "LPT5",        "LPT6",        "LPT7",
    "LPT8", "LPT9", "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3"};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && Upper(text.substr(0, prefix.size())) == Upper(prefix);
}

// "\\?\X:\" and "\\?\UNC\" name files without the system's rewriting; every other "\\.\", "\\?\" or "\??\" name, in
// whatever delimiters, reaches into the namespace of devices.
bool IsDeviceNamespace(std::string_view name) {
    if (name.starts_with("\\??\\")) return true;
    if (name.size() < 3 || !IsPathDelimiter(name[0]) || !IsPathDelimiter(name[1]) || (name[2] != '.' && name[2] != '?'))
        return false;
    // "\\.host\share" names a server.
    if (name.size() > 3 && !IsPathDelimiter(name[3])) return false;
    if (!name.starts_with(kLongPrefix)) return true;
    const std::string_view rest = name.substr(kLongPrefix.size());
    if (rest.size() >= 3 && IsLetter(rest[0]) && rest[1] == ':' && rest[2] == '\\') return false;
    return !StartsWithNoCase(name, kLongUncPrefix);
}

// The name without the prefix and the drive that may open it, so that what is left are its parts.
std::string_view PartsOf(std::string_view name) {
    if (StartsWithNoCase(name, kLongUncPrefix)) return name.substr(kLongUncPrefix.size());
    if (name.starts_with(kLongPrefix)) name.remove_prefix(kLongPrefix.size());
    if (name.size() >= 2 && IsLetter(name[0]) && name[1] == ':') name.remove_prefix(2);
    return name;
}

bool IsDeviceName(std::string_view part) {
    // The device is the part before its first dot, trailing spaces aside: "nul.txt" and "COM1 .log" are devices.
    std::string_view base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    const std::string upper = Upper(base);
    for (std::string_view device : kDeviceNames)
        if (upper == device) return true;
    return false;
}

}  // namespace

std::string FullPathName(std::string_view name) {
    if (name.empty() || IsAbsolutePath(name)) return std::string(name);
    const std::wstring wide = win32::Widen(name);
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) return {};
        if (n < buffer.size()) return win32::Narrow(std::wstring_view(buffer.data(), n));
        buffer.resize(n + 1);
    }
    return {};
}

bool SystemWouldAlterName(std::string_view name) {
    if (name.empty()) return false;
    if (IsDeviceNamespace(name)) return true;
    const std::string_view parts = PartsOf(name);
    // A colon left after the drive opens a stream of the file, or names a device ("NUL:").
    if (parts.find(':') != std::string_view::npos) return true;
    std::string_view last;
    std::size_t at = 0;
    while (at <= parts.size()) {
        std::size_t end = at;
        while (end < parts.size() && !IsPathDelimiter(parts[end])) ++end;
        const std::string_view part = parts.substr(at, end - at);
        if (!part.empty() && part != "." && part != ".." && (part.back() == '.' || part.back() == ' ')) return true;
        if (!part.empty()) last = part;
        at = end + 1;
    }
    return IsDeviceName(last);
}

}  // namespace blanq::platform
