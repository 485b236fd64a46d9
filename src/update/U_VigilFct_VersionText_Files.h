// The files of other programs that the version rules read: text files, INI values and UTF-16 logs. Each is read
// with a limit on its size, and whatever cannot be read counts as nothing found.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace blanq::versiontext {

// The lines of a text file, split at CR LF, LF or CR as a string list loads them; a byte-order mark of UTF-8 is
// dropped and a UTF-16LE file (with its mark) is converted. Empty optional when the file cannot be read or is larger
// than the limit.
std::optional<std::vector<std::string>> ReadTextLines(const std::string& path);
// The first line of a text file, read from its beginning only, so a long change log costs no more than its head.
// Empty optional when the file cannot be read or has no line.
std::optional<std::string> ReadFirstLine(const std::string& path);
// The value of key in section of an INI file, as the profile functions read it: names compared without ASCII case,
// the first section of the name counts, the value trimmed and freed of one pair of enclosing quotes. Empty optional
// when the file, the section or the key is missing.
std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section, std::string_view key);
// A whole file read as UTF-16LE text (a leading byte-order mark dropped, an odd last byte ignored) in the program's
// 8-bit text. Empty optional when it cannot be read or is larger than the limit.
std::optional<std::string> ReadUtf16LeFile(const std::string& path);

// The lines of a text held in memory, decoded and split as ReadTextLines does.
std::vector<std::string> SplitTextLines(std::string_view bytes);
// The INI lookup of ReadIniValue on text held in memory.
std::optional<std::string> FindIniValue(std::string_view text, std::string_view section, std::string_view key);

}  // namespace blanq::versiontext
