// Text for the person who started the program from a terminal or a console window: help, the version, a refusal,
// what a command word changed. The program's texts are UTF-8; a Windows console shows its own characters and a
// program reading a pipe expects the console's code page, so each reader gets the text in the form it can read.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace blanq::platform {

enum class StandardStream { Output, Error };

// Writes the UTF-8 text to the standard output or error and flushes it. POSIX streams take the bytes as they are.
// On Windows a console gets the characters through its wide-character output (WriteConsoleW); a pipe or a file gets
// the bytes of the console's output code page (GetConsoleOutputCP) when the program has a console, else those of the
// system's ANSI code page (GetACP). Whether all of it was written.
bool WriteToStandard(StandardStream stream, std::string_view text);

// Where a standard stream leads.
enum class StreamLeads { Console, Bytes, Nowhere };

// The system's functions that WriteToStandard uses, as one seam: the system's own (SystemConsoleFunctions) or a
// test's.
struct ConsoleFunctions {
    std::function<StreamLeads(StandardStream)> leads;
    // 0 when the program has no console.
    std::function<unsigned()> consoleOutputCodePage;
    std::function<unsigned()> ansiCodePage;
    std::function<bool(StandardStream, std::u16string_view)> writeWide;
    std::function<bool(StandardStream, std::string_view)> writeBytes;
    std::function<std::string(std::string_view, unsigned)> toCodePage;
};

ConsoleFunctions SystemConsoleFunctions();

// WriteToStandard through these functions. A console that refuses the wide characters gets the bytes of its code
// page instead; a stream that leads nowhere takes nothing (and that is no failure: nobody is there to read it).
bool WriteThrough(const ConsoleFunctions& functions, StandardStream stream, std::string_view text);

}  // namespace blanq::platform
