#include "platform/Console.h"

#include "platform/Utf16Text.h"

namespace blanq::platform {

bool WriteThrough(const ConsoleFunctions& functions, StandardStream stream, std::string_view text) {
    if (text.empty()) return true;
    switch (functions.leads(stream)) {
        case StreamLeads::Nowhere: return true;
        case StreamLeads::Console:
            if (functions.writeWide(stream, DecodeUtf8(text, false))) return true;
            // A console whose output cannot take wide characters still shows its own code page.
            return functions.writeBytes(stream, functions.toCodePage(text, functions.consoleOutputCodePage()));
        case StreamLeads::Bytes: break;
    }
    // A pipe or a file is read by a program that reads what the console would show; without a console, by one that
    // reads the system's own 8-bit texts.
    unsigned codePage = functions.consoleOutputCodePage();
    if (codePage == 0) codePage = functions.ansiCodePage();
    return functions.writeBytes(stream, functions.toCodePage(text, codePage));
}

bool WriteToStandard(StandardStream stream, std::string_view text) {
    return WriteThrough(SystemConsoleFunctions(), stream, text);
}

}  // namespace blanq::platform
