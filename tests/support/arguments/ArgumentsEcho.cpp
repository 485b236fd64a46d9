// Stands for Blanq's own start on Windows: records the arguments as the program takes them (after its program
// name), in a file beside itself (its own path + ".record"), UTF-8, each ended by a NUL.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/Environment.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments = blanq::platform::ProgramArguments(argc, argv);
    std::string record;
    for (std::size_t i = 1; i < arguments.size(); ++i) record += arguments[i] + '\0';

    wchar_t self[32768];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, 32768);
    if (length == 0 || length >= 32768) return 1;
    const std::wstring target = std::wstring(self) + L".record";
    HANDLE file =
        ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == record.size() ? 0 : 1;
}
