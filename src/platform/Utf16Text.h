// The program's 8-bit text (UTF-8) and UTF-16, as the file names and texts of both systems need them. Pure text
// rules; nothing here asks the system.
#pragma once

#include <string>
#include <string_view>

namespace blanq::platform {

// UTF-8 to UTF-16. A byte that starts no valid sequence becomes "?" in text (keepBytes false), or the lone surrogate
// U+DC00 + byte in a name (keepBytes true), so that a name the system gave comes back byte for byte: a valid
// sequence never decodes to a lone surrogate.
std::u16string DecodeUtf8(std::string_view text, bool keepBytes);
// UTF-16 to UTF-8. An unpaired surrogate becomes "?" in text; in a name, U+DC80..U+DCFF becomes the byte it stands
// for again and any other one "?".
std::string EncodeUtf8(std::u16string_view text, bool keepBytes);

}  // namespace blanq::platform
