#include <windows.h>

#include "platform/Console.h"

#include <cstdio>

#include "platform/CodePage.h"

namespace blanq::platform {

namespace {

DWORD HandleNumber(StandardStream stream) {
    return stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

std::FILE* StreamOf(StandardStream stream) { return stream == StandardStream::Output ? stdout : stderr; }

bool LeadsSomewhere(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The console's own output: a windowed program that joined its parent's console (ReachTheStartingConsole) has its
// C streams on it, while its standard handles may still be empty.
HANDLE ConsoleOutput() {
    static const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    return console;
}

// The handle that the stream's text goes to; INVALID_HANDLE_VALUE when none.
HANDLE TargetOf(StandardStream stream) {
    const HANDLE handle = ::GetStdHandle(HandleNumber(stream));
    if (LeadsSomewhere(handle)) return handle;
    if (::GetConsoleOutputCP() == 0) return INVALID_HANDLE_VALUE;
    const HANDLE console = ConsoleOutput();
    return LeadsSomewhere(console) ? console : INVALID_HANDLE_VALUE;
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode);
}

StreamLeads Leads(StandardStream stream) {
    const HANDLE target = TargetOf(stream);
    if (target == INVALID_HANDLE_VALUE) return StreamLeads::Nowhere;
    return IsConsole(target) ? StreamLeads::Console : StreamLeads::Bytes;
}

// What the C stream holds goes first, so that the lines keep their order.
HANDLE Flushed(StandardStream stream) {
    std::fflush(StreamOf(stream));
    return TargetOf(stream);
}

bool WriteWide(StandardStream stream, std::u16string_view text) {
    const HANDLE target = Flushed(stream);
    if (target == INVALID_HANDLE_VALUE) return false;
    const auto* characters = reinterpret_cast<const wchar_t*>(text.data());
    std::size_t left = text.size();
    while (left > 0) {
        // The console takes a bounded piece at a time.
        DWORD piece = static_cast<DWORD>(left < 8192 ? left : 8192);
        // Never half of a pair of surrogates at the end of a piece.
        if (piece < left && characters[piece - 1] >= 0xD800 && characters[piece - 1] <= 0xDBFF) --piece;
        DWORD written = 0;
        if (!::WriteConsoleW(target, characters, piece, &written, nullptr) || written == 0) return false;
        characters += written;
        left -= written;
    }
    return true;
}

bool WriteBytes(StandardStream stream, std::string_view bytes) {
    const HANDLE target = Flushed(stream);
    if (target == INVALID_HANDLE_VALUE) return false;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD piece = static_cast<DWORD>(left < (1u << 20) ? left : (1u << 20));
        DWORD written = 0;
        if (!::WriteFile(target, data, piece, &written, nullptr) || written == 0) return false;
        data += written;
        left -= written;
    }
    return true;
}

}  // namespace

ConsoleFunctions SystemConsoleFunctions() {
    ConsoleFunctions functions;
    functions.leads = Leads;
    functions.consoleOutputCodePage = [] { return static_cast<unsigned>(::GetConsoleOutputCP()); };
    functions.ansiCodePage = [] { return ActiveCodePage(); };
    functions.writeWide = WriteWide;
    functions.writeBytes = WriteBytes;
    functions.toCodePage = [](std::string_view text, unsigned codePage) { return Utf8ToCodePage(text, codePage); };
    return functions;
}

}  // namespace blanq::platform
