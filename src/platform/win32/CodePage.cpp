#include <windows.h>

#include "platform/CodePage.h"

#include "platform/Utf16Text.h"

namespace blanq::platform {

unsigned ActiveCodePage() { return ::GetACP(); }

// No flags: the system's best fit, and its default character "?" for the rest.
std::string Utf8ToCodePage(std::string_view text, unsigned codePage) {
    if (text.empty()) return {};
    const std::u16string wide = DecodeUtf8(text, false);
    const auto* source = reinterpret_cast<const wchar_t*>(wide.data());
    const int length = static_cast<int>(wide.size());
    const int size = ::WideCharToMultiByte(codePage, 0, source, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string(text.size(), '?');
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, source, length, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace blanq::platform
