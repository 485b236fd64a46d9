#include "sys/U_LogText.h"

#include <gtest/gtest.h>

#include <string>

namespace blanq {
namespace {

TEST(EscapeForLog, EveryCharacterThatCouldBreakOrTurnALineIsShown) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain text and Chinese stay", "/home/u/合同 (1).pdf", "/home/u/合同 (1).pdf"},
        {"NUL", std::string("a\0b", 3),
         "a\xE2\x90\x80"
         "b"},
        {"line feed and carriage return", "a\r\nb",
         "a\xE2\x90\x8D\xE2\x90\x8A"
         "b"},
        {"tab", "a\tb",
         "a\xE2\x90\x89"
         "b"},
        {"escape, the last C0 control", "\x1B[31m\x1F", "\xE2\x90\x9B[31m\xE2\x90\x9F"},
        {"DEL", "a\x7F", "a\xE2\x90\xA1"},
        {"C1 controls: NEL and CSI",
         "a\xC2\x85"
         "b\xC2\x9B",
         "a<U+0085>b<U+009B>"},
        {"the first character after C1 stays", "\xC2\xA0", "\xC2\xA0"},
        {"left-to-right and right-to-left marks", "\xE2\x80\x8E\xE2\x80\x8F", "<U+200E><U+200F>"},
        {"line and paragraph separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         "a<U+2028>b<U+2029>"},
        {"embeddings and overrides", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE",
         "<U+202A><U+202B><U+202C><U+202D><U+202E>"},
        {"isolates", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "<U+2066><U+2067><U+2068><U+2069>"},
        {"neighbours of the marks stay", "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
         "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        {"bytes that are no UTF-8 stay", "\xFF\xC2", "\xFF\xC2"},
        {"an override cut at the end stays as it came", "\xE2\x80", "\xE2\x80"},
        {"a forged line", "a [失败]\nInfo\t[24-05-03 14:07:09]\t正在处理: /home/v/contract.pdf [OK]",
         "a [失败]\xE2\x90\x8AInfo\xE2\x90\x89[24-05-03 14:07:09]\xE2\x90\x89正在处理: /home/v/contract.pdf [OK]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeForLog(c.text), c.shown);
        // What is shown holds nothing more to show.
        EXPECT_EQ(EscapeForLog(c.shown), c.shown);
    }
}

}  // namespace
}  // namespace blanq
