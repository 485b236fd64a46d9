// The user's own file classes, read back through the registry's own calls. The keys are the test's own, so a run on
// a real Windows leaves the user's menus alone.
#include <windows.h>

#include "platform/UserClasses.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/win32/WideText.h"

namespace blanq::platform {
namespace {

// The process number gives each running copy of the test a key of its own.
const std::string kTestClass = "blanq-test-class-" + std::to_string(::GetCurrentProcessId());

// Reads a key's default value without the code under test. The result is empty when the read
// fails, be it for a missing key, a missing value or text too long for the buffer.
std::optional<std::string> DefaultValue(const std::string& key) {
    const std::wstring path = L"Software\\Classes\\" + win32::Widen(key);
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    // A null value name selects the default value. The size counts bytes, not characters, and
    // RegGetValueW ends the strings it returns with a null.
    if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), nullptr, RRF_RT_ANY, &type, buffer, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // A wrong type comes back as readable text, so a failed comparison shows it apart from a
    // missing value.
    if (type != REG_SZ) return "not text";
    return win32::Narrow(buffer);
}

bool KeyExists(const std::string& key) {
    HKEY handle = nullptr;
    const std::wstring path = L"Software\\Classes\\" + win32::Widen(key);
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    ::RegCloseKey(handle);
    return true;
}

TEST(UserClasses, WritesDefaultValuesCreatingTheKeysAbove) {
    const std::string entry = kTestClass + "\\shell\\Delete with Blanq";
    const std::string command = entry + "\\command";
    // Neither the test class nor "shell" exists yet, so this one write has to create three levels
    // of keys.
    ASSERT_TRUE(WriteUserClassDefaultValue(entry, "Delete with Blanq"));
    // The space, the quotes and the Chinese characters show that the text survives the conversion
    // to wide characters and back.
    ASSERT_TRUE(WriteUserClassDefaultValue(command, "\"C:\\Tools\\Blanq 工具.exe\" \"%1\""));
    EXPECT_EQ(DefaultValue(entry), "Delete with Blanq");
    EXPECT_EQ(DefaultValue(command), "\"C:\\Tools\\Blanq 工具.exe\" \"%1\"");
    // Written again, the value is replaced.
    ASSERT_TRUE(WriteUserClassDefaultValue(command, "\"D:\\Blanq.exe\" \"%1\""));
    EXPECT_EQ(DefaultValue(command), "\"D:\\Blanq.exe\" \"%1\"");
    EXPECT_FALSE(WriteUserClassDefaultValue("", "x"));
    // Deleting the topmost test key takes the whole tree with it, so the run leaves nothing
    // behind.
    EXPECT_TRUE(DeleteUserClassKey(kTestClass));
}

TEST(UserClasses, DeletesAKeyWithEverythingBelowItAndNothingBeside) {
    // The value sits one level below the key deleted next, so the deletion has to deal with a key
    // that still has a subkey.
    ASSERT_TRUE(WriteUserClassDefaultValue(kTestClass + "\\shell\\Delete with Blank\\command", "old"));
    ASSERT_TRUE(WriteUserClassDefaultValue(kTestClass + "\\shell\\Open", "beside"));
    EXPECT_TRUE(DeleteUserClassKey(kTestClass + "\\shell\\Delete with Blank"));
    EXPECT_FALSE(KeyExists(kTestClass + "\\shell\\Delete with Blank"));
    // The sibling under the same "shell" key must keep its value.
    EXPECT_EQ(DefaultValue(kTestClass + "\\shell\\Open"), "beside");
    // A key that is not there is no failure.
    EXPECT_TRUE(DeleteUserClassKey(kTestClass + "\\shell\\Delete with Blank"));
    EXPECT_TRUE(DeleteUserClassKey(kTestClass));
    EXPECT_FALSE(KeyExists(kTestClass));
}

}  // namespace
}  // namespace blanq::platform
