#include "platform/Console.h"

#include <cstdio>

#include "platform/CodePage.h"

namespace blanq::platform {

namespace {

std::FILE* StreamOf(StandardStream stream) { return stream == StandardStream::Output ? stdout : stderr; }

}  // namespace

// A terminal, a pipe and a file all take the program's UTF-8 bytes: the terminal's locale reads them.
ConsoleFunctions SystemConsoleFunctions() {
    ConsoleFunctions functions;
    functions.leads = [](StandardStream) { return StreamLeads::Bytes; };
    functions.consoleOutputCodePage = [] { return kUtf8CodePage; };
    functions.ansiCodePage = [] { return kUtf8CodePage; };
    functions.writeWide = [](StandardStream, std::u16string_view) { return false; };
    functions.writeBytes = [](StandardStream stream, std::string_view bytes) {
        std::FILE* file = StreamOf(stream);
        const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fflush(file) == 0 && whole;
    };
    functions.toCodePage = [](std::string_view text, unsigned codePage) { return Utf8ToCodePage(text, codePage); };
    return functions;
}

}  // namespace blanq::platform
