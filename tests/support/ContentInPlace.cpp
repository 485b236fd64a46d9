/*
 * Looks up the temporary folder's device number once and installs a function that compares each
 * file's device with it, answering with a default placement on a match and with nothing otherwise.
 */
#include "support/ContentInPlace.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/ContentPlacement.h"

namespace blanq::test {

void PinTemporaryFolderInPlace() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    struct stat st {};
    // Without a known device nothing is installed, and the answer in force stays.
    if (ec || ::stat(folder.c_str(), &st) != 0) return;
    const dev_t temporary = st.st_dev;
    platform::SetContentPlacementForTesting(
        [temporary](platform::NativeHandle file) -> std::optional<platform::ContentPlacement> {
            struct stat of {};
            if (::fstat(file, &of) != 0 || of.st_dev != temporary) return std::nullopt;
            return platform::ContentPlacement{};
        });
}

}  // namespace blanq::test
