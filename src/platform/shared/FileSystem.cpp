// The file-system services that are the same on every system, written once over the calls each backend gives.
#include "platform/FileSystem.h"

#include <algorithm>
#include <utility>

#include "platform/shared/FileSystemBackend.h"

namespace blanq::platform {

// ---- ExclusiveWritableFile ----

ExclusiveWritableFile::~ExclusiveWritableFile() { Close(); }

ExclusiveWritableFile::ExclusiveWritableFile(ExclusiveWritableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, kNoNativeHandle)) {}

ExclusiveWritableFile& ExclusiveWritableFile::operator=(ExclusiveWritableFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, kNoNativeHandle);
    }
    return *this;
}

// ---- ReadableFile ----

ReadableFile::~ReadableFile() { Close(); }

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, kNoNativeHandle)), size_(std::exchange(other.size_, 0)) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, kNoNativeHandle);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

FileResult<std::string> ReadWholeFile(const std::string& path, std::size_t maxSize) {
    ReadableFile file;
    if (auto opened = file.Open(path); !opened) return opened.failure();
    if (file.Size() > maxSize) return FileFailure{FileError::TooLarge, 0};
    std::string data(static_cast<std::size_t>(file.Size()), '\0');
    const FileResult<std::size_t> read = file.ReadAt(0, data.data(), data.size());
    if (!read) return read.failure();
    data.resize(*read);
    return data;
}

// ---- Replacements left behind ----

void RemoveReplacementLeftovers(const std::string& path) {
    const std::size_t slash = LastPathDelimiter(path);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) return;
    const std::string prefix = backend::ReplacementPrefix(base);
    const auto names = ListDirectory(folder.empty() ? std::string(".") : folder);
    if (!names) return;
    for (const std::string& name : *names) {
        if (name.size() != prefix.size() + backend::kReplacementRandomLength ||
            name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const bool generated =
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                        [](char c) { return backend::kReplacementAlphabet.find(c) != std::string_view::npos; });
        if (!generated) continue;
        const std::string leftover = JoinPath(folder, name);
        const auto status = QueryEntry(leftover);
        if (status && status->kind == EntryKind::Regular) RemoveFile(leftover);
    }
}

}  // namespace blanq::platform
