// The system's code page for 8-bit texts that leave the program in the system's own bytes (the update request's
// names), and the conversion into a code page.
#pragma once

#include <string>
#include <string_view>

namespace blanq::platform {

inline constexpr unsigned kUtf8CodePage = 65001;

// The system's active code page: GetACP() on Windows (936 on a Chinese system, 1252 on a Western one); POSIX texts
// are UTF-8.
unsigned ActiveCodePage();

// UTF-8 text in the bytes of codePage, converted as the system converts by default (best fit where the code page has
// a near character), "?" for a character it cannot hold. On POSIX, where the program's texts are UTF-8, the text comes
// back as it is, whatever the code page.
std::string Utf8ToCodePage(std::string_view text, unsigned codePage);

}  // namespace blanq::platform
