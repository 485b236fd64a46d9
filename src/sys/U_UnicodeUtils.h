// File-system queries on UTF-16 paths, and the conversions between UTF-16 and the program's 8-bit text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace blanq {

// 8-bit text (UTF-8 on Linux) to UTF-16; an invalid sequence becomes "?".
std::u16string AnsiToWide(std::string_view text);
// UTF-16 to 8-bit text; an unpaired surrogate becomes "?".
std::string WideToAnsi(std::u16string_view text);
// File names: the system's bytes to UTF-16 and back without loss. A byte that is not part of valid UTF-8 becomes the
// unpaired surrogate U+DC00 + byte, and WideToPath turns exactly those back into the byte, so a name that is not
// valid UTF-8 still names the same file (and never another one) after the trip. The file functions below take
// their UTF-16 paths this way.
std::u16string PathToWide(std::string_view path);
std::string WideToPath(std::u16string_view path);

// Attribute bits of a directory-search record.
// Where windows.h is included first these names are its own macros, with the same values.
#ifndef FILE_ATTRIBUTE_READONLY
inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
#endif
#ifndef FILE_ATTRIBUTE_HIDDEN
inline constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
#endif
#ifndef FILE_ATTRIBUTE_SYSTEM
inline constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;
#endif
#ifndef FILE_ATTRIBUTE_DIRECTORY
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
#endif
#ifndef FILE_ATTRIBUTE_ARCHIVE
inline constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
#endif
#ifndef FILE_ATTRIBUTE_NORMAL
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
#endif
#ifndef FILE_ATTRIBUTE_REPARSE_POINT
inline constexpr std::uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
#endif
#ifndef INVALID_FILE_ATTRIBUTES
inline constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
#endif

// Attributes of an entry (not following a link): read-only when the owner may not write, the directory bit for a
// folder, normal otherwise. A symbolic link to a folder is a folder that is a link, as a directory link is on
// Windows: the directory and reparse-point bits. INVALID_FILE_ATTRIBUTES when the path names nothing.
std::uint32_t GetFileAttributesOf(const std::string& path);
// Writes the attribute set: clearing the read-only bit gives the owner write permission, setting it takes it away;
// every other permission bit stays. False when nothing could be changed.
bool SetFileAttributesOf(const std::string& path, std::uint32_t attributes);

// One entry of a directory search.
struct WideFindData {
    std::uint32_t dwFileAttributes = 0;
    std::int64_t ftCreationTime = 0;  // nanoseconds since 1970-01-01 UTC
    std::int64_t ftLastAccessTime = 0;
    std::int64_t ftLastWriteTime = 0;
    std::uint32_t nFileSizeHigh = 0;
    std::uint32_t nFileSizeLow = 0;
    std::u16string cFileName;           // the entry's name, without its folder
    std::u16string cAlternateFileName;  // always empty here: there are no short names
};

class FindSearch;

// A directory search in progress. Empty (invalid) when nothing matched. Closes itself when it goes.
class FindHandle {
public:
    FindHandle();
    ~FindHandle();
    FindHandle(FindHandle&&) noexcept;
    FindHandle& operator=(FindHandle&&) noexcept;

    bool IsValid() const { return search_ != nullptr; }
    explicit operator bool() const { return IsValid(); }
    // The next match; false when there is none.
    bool FindNext(WideFindData& data);
    void Close();

private:
    friend FindHandle WideFindFirstFile(const std::u16string& path, WideFindData& data);
    std::unique_ptr<FindSearch> search_;
};

// Starts a directory search. The last path component may hold the wildcards "*" and "?" ("*.*" matches every name);
// without wildcards it finds the entry itself. A path ending in the delimiter finds nothing.
FindHandle WideFindFirstFile(const std::u16string& path, WideFindData& data);
void FindClose(FindHandle& handle);

// A symbolic link to a folder counts as a folder in both tests; any other link counts as a file.
bool WideFileExists(const std::u16string& path);
bool WideDirectoryExists(const std::u16string& path);
// One folder level; the security attributes of the Windows form have no counterpart here.
bool WideCreateDirectory(const std::u16string& path);
std::uint32_t WideGetFileVersionInfoSize(const std::u16string& path, std::uint32_t& handle);
bool WideGetFileVersionInfo(const std::u16string& path, std::uint32_t handle, std::uint32_t size, void* buffer);

#ifdef _WIN32
// The names of a shell file drop (HDROP), as DragQueryFile answers: with index 0xFFFFFFFF the number of names; with
// no buffer or a size of 0 the length in characters of name index; else the name is copied (at most size - 1
// characters and a terminating zero) and the number of characters written is returned.
std::uint32_t WideDragQueryFile(void* drop, std::uint32_t index, char16_t* buffer, std::uint32_t size);
#endif

// The UTF-16 file functions always work here; on Windows 9x they did not.
extern const bool WideApiAvailable;

}  // namespace blanq
