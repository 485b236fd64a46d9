// The program's arguments on Windows: names the system's ANSI code page cannot hold (Chinese on a Western system,
// and the other way round) reach the program whole, as UTF-8, split by the usual rules for quotes and backslashes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Starts the echo program with the command line after its name and gives back what it recorded.
Strings ArgumentsTaken(const std::wstring& rest) {
    const std::wstring program = L"" BLANQ_ARGUMENTS_ECHO;
    const std::wstring record = program + L".record";
    ::DeleteFileW(record.c_str());
    std::wstring line = L"\"" + program + L"\" " + rest;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        ADD_FAILURE() << "the echo program did not start: " << ::GetLastError();
        return {};
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    EXPECT_EQ(code, 0u);
    std::string bytes;
    HANDLE file = ::CreateFileW(record.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << "the echo program recorded nothing";
    if (file == INVALID_HANDLE_VALUE) return {};
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    ::CloseHandle(file);
    Strings taken;
    std::string current;
    for (const char c : bytes) {
        if (c == '\0') {
            taken.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return taken;
}

TEST(ProgramArguments, NamesOutsideTheCodePageArriveWhole) {
    struct Case {
        const char* name;
        std::wstring line;
        Strings expected;
    };
    const Case cases[] = {
        {"a Chinese folder and file", L"\"C:\\\u6f14\u793a\\\u6587\u4ef6.txt\"", {"C:\\演示\\文件.txt"}},
        {"Greek, Cyrillic and Japanese beside each other",
         L"C:\\\u03b1.txt \"D:\\\u0444\u0430\u0439\u043b \u65e5\u672c.doc\"",
         {"C:\\α.txt", "D:\\файл 日本.doc"}},
        {"a letter beyond the basic plane", L"C:\\\U0001F600.png", {"C:\\\xF0\x9F\x98\x80.png"}},
        {"quotes and backslashes by the usual rules", L"\"a b\" c\\\\\\\"d \"e\\\\\"", {"a b", "c\\\"d", "e\\"}},
        {"an empty argument", L"\"\" x", {"", "x"}},
        {"the program's words", L"register", {"register"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArgumentsTaken(c.line), c.expected);
    }
}

}  // namespace
