// File queries of the general utilities: existence with content, sizes, the redirection switch, version text.
#pragma once

#include <cstdint>
#include <string>

namespace blanq {

// True when the file exists, is not a directory and is larger than 0 bytes.
bool FileExistsNotEmpty(const std::u16string& path);
// True when the path names a regular file, empty or not: a folder, a link or a device is none.
bool RegularFileExists(const std::u16string& path);
// Switches the 64-bit file-system redirection off (true) or on (false). There is none on this platform: always true.
bool DisableWow64Redirection(bool disable);
// The 64-bit size of a file; 0 when it cannot be found.
std::int64_t WideFileSize(const std::u16string& path);
std::int64_t WideFileSizeByFind(const std::u16string& path);
// The fixed file version of an executable as "a.b.c.d", "File not found", or empty without a version resource.
std::u16string GetFileVersionText(const std::u16string& path);

}  // namespace blanq
