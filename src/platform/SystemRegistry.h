// The system's own registry, where the system has one (Windows): read-only, but for the text values the program
// keeps of its own. POSIX has none: there the programs' registry is read from Wine's registry files above this layer,
// and the program's own values live in configuration files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace blanq::platform {

// True where the system keeps a registry of its own.
bool HasSystemRegistry();

enum class SystemRegistryRoot { CurrentUser, LocalMachine };
// Native: the keys as they are stored (the 64-bit view on 64-bit Windows, "Wow6432Node" included as a key);
// Only32: what a 32-bit program sees.
enum class SystemRegistryView { Native, Only32 };

struct SystemRegistryData {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;
};

// One key opened for reading; closed when the object goes.
class SystemRegistryKey {
public:
    virtual ~SystemRegistryKey() = default;
    // Null when the key does not exist or cannot be read. The path is made of names separated by backslashes.
    static std::unique_ptr<SystemRegistryKey> Open(SystemRegistryRoot root, const std::string& path,
                                                   SystemRegistryView view);

    virtual std::vector<std::string> SubkeyNames() const = 0;
    virtual std::vector<std::string> ValueNames() const = 0;
    virtual std::optional<SystemRegistryData> Value(const std::string& name) const = 0;
};

// Writes a text value (a plain string, REG_SZ) into the key, creating the key and any missing key above it. The
// Native view. False when the key cannot be opened for writing or the value not written, and always where the system
// has no registry. A text with a NUL is refused: the value would end there.
bool WriteSystemRegistryText(SystemRegistryRoot root, const std::string& path, const std::string& name,
                             const std::string& text);

}  // namespace blanq::platform
