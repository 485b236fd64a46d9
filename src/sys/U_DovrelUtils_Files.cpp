// The file utilities of the general unit: existence with content, sizes, the redirection switch, version text.
#include "sys/U_DovrelUtils_Files.h"

#include <vector>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "sys/U_UnicodeUtils.h"
#include "sys/U_VersionResource.h"

namespace blanq {

namespace {
constexpr char16_t kFileNotFound[] = u"File not found";
}

bool DisableWow64Redirection(bool /*disable*/) { return true; }

bool FileExistsNotEmpty(const std::u16string& path) {
    DisableWow64Redirection(true);
    const bool result = WideFileExists(path) && WideFileSize(path) > 0;
    DisableWow64Redirection(false);
    return result;
}

bool RegularFileExists(const std::u16string& path) {
    const std::string name = WideToPath(path);
    if (name.empty() || platform::EndsWithPathDelimiter(name)) return false;
    DisableWow64Redirection(true);
    const auto status = platform::QueryEntry(name);
    DisableWow64Redirection(false);
    return status && status->kind == platform::EntryKind::Regular;
}

std::int64_t WideFileSize(const std::u16string& path) {
    // Here the attribute query and the directory search ask the file system the same question, so a path the
    // first cannot find is not searched for again.
    const auto status = platform::QueryEntry(WideToPath(path));
    if (!status || status->kind != platform::EntryKind::Regular) return 0;
    return static_cast<std::int64_t>(status->size);
}

std::int64_t WideFileSizeByFind(const std::u16string& path) {
    WideFindData data;
    FindHandle h = WideFindFirstFile(path, data);
    if (!h) return 0;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

std::u16string GetFileVersionText(const std::u16string& path) {
    if (!WideFileExists(path)) return kFileNotFound;
    std::uint32_t handle = 0;
    const std::uint32_t size = WideGetFileVersionInfoSize(path, handle);
    if (size == 0) return {};
    std::vector<std::uint8_t> buffer(size);
    if (!WideGetFileVersionInfo(path, 0, size, buffer.data())) return {};
    const auto fixed = QueryFixedFileInfo(buffer);
    if (!fixed) return {};
    const auto words = {fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFFu, fixed->dwFileVersionLS >> 16,
                        fixed->dwFileVersionLS & 0xFFFFu};
    std::string text;
    for (const auto w : words) {
        if (!text.empty()) text += '.';
        text += std::to_string(w);
    }
    return AnsiToWide(text);
}

}  // namespace blanq
