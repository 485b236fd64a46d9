// A read-only view of a Windows-style registry: the uninstall lists and the other keys that Windows programs leave.
// On Linux those programs live in a Wine prefix, so the registry is read from the prefix's registry files; tests fill
// one in memory. Key and value names compare without regard to case, as in the Windows registry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace blanq {

enum class RegistryRoot { CurrentUser, LocalMachine };  // HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE

// Which half of a 64-bit registry a key path is read from.
//  Default, Registry64: the keys as they are stored, "Software\Wow6432Node\..." being the 32-bit programs' keys;
//  Registry32: what a 32-bit program sees on a 64-bit system, "Software\X" of HKEY_LOCAL_MACHINE read from
//  "Software\Wow6432Node\X". On a 32-bit registry all three are the same.
// Blanq itself is no Windows process here; it reads the prefix as stored, as the 32-bit original did with the 64-bit
// view whenever it ran on 64-bit Windows.
enum class RegistryView { Default, Registry64, Registry32 };

// Value types, numbered as the registry numbers them.
// Where windows.h is included first these names are its own macros, with the same values.
#ifndef REG_NONE
inline constexpr std::uint32_t REG_NONE = 0;
#endif
#ifndef REG_SZ
inline constexpr std::uint32_t REG_SZ = 1;
#endif
#ifndef REG_EXPAND_SZ
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
#endif
#ifndef REG_BINARY
inline constexpr std::uint32_t REG_BINARY = 3;
#endif
#ifndef REG_DWORD
inline constexpr std::uint32_t REG_DWORD = 4;
#endif
#ifndef REG_DWORD_BIG_ENDIAN
inline constexpr std::uint32_t REG_DWORD_BIG_ENDIAN = 5;
#endif
#ifndef REG_LINK
inline constexpr std::uint32_t REG_LINK = 6;
#endif
#ifndef REG_MULTI_SZ
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
#endif
#ifndef REG_QWORD
inline constexpr std::uint32_t REG_QWORD = 11;
#endif

// A value as the registry holds it: its type and its bytes (UTF-16LE with a terminating NUL for the string types,
// little-endian for the numbers).
struct RegistryValue {
    std::uint32_t type = REG_NONE;
    std::vector<std::uint8_t> data;

    static RegistryValue String(std::string_view text);        // REG_SZ from 8-bit text
    static RegistryValue ExpandString(std::string_view text);  // REG_EXPAND_SZ
    static RegistryValue DWord(std::uint32_t number);          // REG_DWORD
    static RegistryValue Raw(std::uint32_t type, std::vector<std::uint8_t> bytes);

    // The text of a REG_SZ or REG_EXPAND_SZ value up to its first NUL, as 8-bit text; empty optional for other types.
    std::optional<std::string> AsString() const;
    // The number of a REG_DWORD value of four bytes; empty optional otherwise.
    std::optional<std::uint32_t> AsDWord() const;
};

// One open key. It stays valid after the registry object that opened it is gone.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;

    // Names of the subkeys in the order the registry keeps them.
    virtual std::vector<std::string> SubkeyNames() const = 0;
    // Names of the values in the order the registry keeps them; "" is the key's default value.
    virtual std::vector<std::string> ValueNames() const = 0;
    // The value of that name; empty optional when there is none.
    virtual std::optional<RegistryValue> GetValue(std::string_view name) const = 0;

    bool ValueExists(std::string_view name) const { return GetValue(name).has_value(); }
    // The type of the value; empty optional when there is none.
    std::optional<std::uint32_t> GetValueType(std::string_view name) const;
    // The text of a string value (REG_SZ or REG_EXPAND_SZ, as the registry class reads both); empty optional when the
    // value is missing or of another type.
    std::optional<std::string> ReadString(std::string_view name) const;
    // A REG_DWORD value; empty optional when the value is missing or of another type.
    std::optional<std::uint32_t> ReadInteger(std::string_view name) const;
};

// The read-only registry interface.
class RegistryReader {
public:
    virtual ~RegistryReader() = default;

    // Opens an existing key; never creates one. The path is made of names separated by backslashes, e.g.
    // "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\"; leading, trailing and doubled backslashes are passed
    // over, and the empty path is the root itself. Null when the key does not exist.
    virtual std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, std::string_view path,
                                                 RegistryView view = RegistryView::Default) const = 0;

    bool KeyExists(RegistryRoot root, std::string_view path, RegistryView view = RegistryView::Default) const {
        return OpenKey(root, path, view) != nullptr;
    }
};

struct RegistryHive;

// A registry held in memory: filled by tests, or from registry files. Names keep the case they were first given in
// and are found in any case; keys and values keep the order in which they were first added.
class MemoryRegistry : public RegistryReader {
public:
    MemoryRegistry();
    ~MemoryRegistry() override;
    MemoryRegistry(const MemoryRegistry&) = delete;
    MemoryRegistry& operator=(const MemoryRegistry&) = delete;

    std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, std::string_view path,
                                         RegistryView view = RegistryView::Default) const override;

    // Creates the key and every missing key above it, as stored (no view applies). False when the path is deeper
    // than the registry allows.
    bool CreateKey(RegistryRoot root, std::string_view path);
    // Creates the key when needed and sets the value, replacing one of the same name in its place.
    bool SetValue(RegistryRoot root, std::string_view path, std::string_view name, RegistryValue value);
    // Whether HKEY_LOCAL_MACHINE has the 64-bit layout with the 32-bit programs' keys under "Software\Wow6432Node".
    void SetWow64Layout(bool wow64) { wow64Layout_ = wow64; }
    bool Wow64Layout() const { return wow64Layout_; }

private:
    friend bool LoadWineRegistryText(MemoryRegistry& registry, RegistryRoot root, std::string_view text);
    RegistryHive& Hive(RegistryRoot root);

    std::shared_ptr<RegistryHive> hives_[2];
    bool wow64Layout_ = false;
};

// Adds the content of a Wine registry file (the text format of user.reg and system.reg) to one root of the registry.
// What can be read is kept; a line that cannot be understood is passed over. False when the text does not begin with
// Wine's registry header, in which case nothing is added.
bool LoadWineRegistryText(MemoryRegistry& registry, RegistryRoot root, std::string_view text);

// The registry of a Wine prefix: user.reg is HKEY_CURRENT_USER, system.reg HKEY_LOCAL_MACHINE. Each file is read
// when its root is first opened; a missing or unreadable file leaves its root empty.
class WinePrefixRegistry : public RegistryReader {
public:
    // An empty folder stands for no prefix: every key is missing.
    explicit WinePrefixRegistry(std::string prefixFolder);

    std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, std::string_view path,
                                         RegistryView view = RegistryView::Default) const override;

    const std::string& PrefixFolder() const { return prefix_; }

private:
    void Load(RegistryRoot root) const;

    std::string prefix_;
    mutable MemoryRegistry registry_;
    mutable bool loaded_[2] = {false, false};
};

// The system's own registry (Windows), read-only; both views.
class SystemRegistry : public RegistryReader {
public:
    std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, std::string_view path,
                                         RegistryView view = RegistryView::Default) const override;
};

// The user's Wine prefix: $WINEPREFIX, else ".wine" in the home folder; empty when neither is set.
std::string DefaultWinePrefix();

// The registry of the user's Windows programs, read anew: the system's own on Windows, else that of the default
// Wine prefix.
std::unique_ptr<RegistryReader> OpenProgramsRegistry();

}  // namespace blanq
