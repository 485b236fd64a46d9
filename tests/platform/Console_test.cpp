// What reaches the person who started the program: a Windows console gets the characters themselves, a pipe or a
// file the bytes of the console's code page, or of the system's when the program has no console, and a stream that
// leads nowhere takes nothing. The system's functions are replaced through their seam, so every case runs on both
// systems; the conversion into a code page is the system's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Console.h"

namespace {

using blanq::platform::ConsoleFunctions;
using blanq::platform::StandardStream;
using blanq::platform::StreamLeads;

// What the program wrote, call by call.
struct Written {
    std::vector<std::u16string> wide;
    std::vector<std::string> bytes;
    std::vector<unsigned> codePages;  // of each conversion
    std::vector<StandardStream> streams;
};

// A console, pipe or nothing behind the stream, with the given code pages; the conversion tags its result with the
// code page, so a case shows which one was taken.
ConsoleFunctions Recording(Written& written, StreamLeads leads, unsigned consoleCodePage, unsigned ansiCodePage,
                           bool consoleTakesWide = true) {
    ConsoleFunctions functions;
    functions.leads = [leads](StandardStream) { return leads; };
    functions.consoleOutputCodePage = [consoleCodePage] { return consoleCodePage; };
    functions.ansiCodePage = [ansiCodePage] { return ansiCodePage; };
    functions.writeWide = [&written, consoleTakesWide](StandardStream stream, std::u16string_view text) {
        if (!consoleTakesWide) return false;
        written.wide.emplace_back(text);
        written.streams.push_back(stream);
        return true;
    };
    functions.writeBytes = [&written](StandardStream stream, std::string_view bytes) {
        written.bytes.emplace_back(bytes);
        written.streams.push_back(stream);
        return true;
    };
    functions.toCodePage = [&written](std::string_view text, unsigned codePage) {
        written.codePages.push_back(codePage);
        return std::to_string(codePage) + ":" + std::string(text);
    };
    return functions;
}

TEST(ConsoleOutput, EachReaderGetsItsOwnForm) {
    const std::string text = "删除 (Delete)\n";
    struct Case {
        const char* name;
        StreamLeads leads;
        unsigned consoleCodePage, ansiCodePage;
        bool consoleTakesWide;
        std::vector<std::u16string> wide;
        std::vector<std::string> bytes;
    };
    const Case cases[] = {
        {"a console: its own characters", StreamLeads::Console, 936, 936, true, {u"删除 (Delete)\n"}, {}},
        {"a console of another code page: still its characters",
         StreamLeads::Console,
         437,
         1252,
         true,
         {u"删除 (Delete)\n"},
         {}},
        {"a console that refuses them: its code page", StreamLeads::Console, 936, 1252, false, {}, {"936:" + text}},
        {"a pipe with a console: the console's code page", StreamLeads::Bytes, 936, 1252, true, {}, {"936:" + text}},
        {"a pipe of a UTF-8 console", StreamLeads::Bytes, 65001, 936, true, {}, {"65001:" + text}},
        {"a pipe without a console: the ANSI code page", StreamLeads::Bytes, 0, 936, true, {}, {"936:" + text}},
        {"a file on a Western system without a console", StreamLeads::Bytes, 0, 1252, true, {}, {"1252:" + text}},
        {"nowhere: nothing", StreamLeads::Nowhere, 0, 936, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Written written;
        const ConsoleFunctions functions =
            Recording(written, c.leads, c.consoleCodePage, c.ansiCodePage, c.consoleTakesWide);
        EXPECT_TRUE(blanq::platform::WriteThrough(functions, StandardStream::Error, text));
        EXPECT_EQ(written.wide, c.wide);
        EXPECT_EQ(written.bytes, c.bytes);
        for (const StandardStream stream : written.streams) EXPECT_EQ(stream, StandardStream::Error);
    }
}

TEST(ConsoleOutput, AFailedWriteIsSaid) {
    Written written;
    ConsoleFunctions functions = Recording(written, StreamLeads::Bytes, 0, 1252);
    functions.writeBytes = [](StandardStream, std::string_view) { return false; };
    EXPECT_FALSE(blanq::platform::WriteThrough(functions, StandardStream::Output, "x\n"));
}

#ifdef _WIN32
// The system's own conversion: a pipe read on a Chinese system gets GBK, so 删除 reads as itself and not as
// "鍒犻櫎", the GBK reading of its UTF-8 bytes.
TEST(ConsoleOutput, APipeOnAChineseSystemGetsGbk) {
    Written written;
    ConsoleFunctions functions = Recording(written, StreamLeads::Bytes, 0, 936);
    functions.toCodePage = blanq::platform::SystemConsoleFunctions().toCodePage;
    EXPECT_TRUE(blanq::platform::WriteThrough(functions, StandardStream::Output, "删除\n"));
    ASSERT_EQ(written.bytes.size(), 1u);
    EXPECT_EQ(written.bytes.front(), "\xC9\xBE\xB3\xFD\n");
}
#else
// A terminal reads the program's UTF-8 as it is, whatever it is.
TEST(ConsoleOutput, PosixStreamsTakeTheBytesAsTheyAre) {
    const ConsoleFunctions functions = blanq::platform::SystemConsoleFunctions();
    EXPECT_EQ(functions.leads(StandardStream::Output), StreamLeads::Bytes);
    EXPECT_EQ(functions.toCodePage("删除 \xff", functions.ansiCodePage()), "删除 \xff");
}
#endif

}  // namespace
