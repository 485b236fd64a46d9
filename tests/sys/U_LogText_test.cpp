/*
 * Tests the escaping that keeps a logged name on one line and in its reading order. Tables pair an
 * input with its expected form, and ExpectShown runs each pair through EscapeForLog twice, the
 * second time to show that an escaped text is stable. Four forms are expected: control pictures
 * for C0 controls and DEL, a code in angle brackets for other hidden characters and lone
 * surrogates, a byte value for what is not UTF-8, and everything else unchanged. Utf8 and CodeName
 * build inputs and expected texts from code points, both for the table of range ends and for the
 * sweep over all of Unicode.
 */
#include "sys/U_LogText.h"

#include <gtest/gtest.h>

#if __has_include(<QtCore/QChar>)
#include <QtCore/QChar>
// Set when the Qt header can be found. Without it the sweep at the end is left out of the build,
// and the tables alone guard the ranges.
#define BLANQ_HAVE_QT_CHARACTER_DATA 1
#endif

#include <cstdint>
#include <cstdio>
#include <string>

namespace blanq {
namespace {

struct Case {
    const char* name;
    // A std::string rather than a pointer, so that a case can hold a NUL; such a case has to give
    // its length, as a literal alone would end there.
    std::string text;
    std::string shown;
};

// Every form shown must itself be shown unchanged: the result is valid UTF-8 with nothing more to show.
void ExpectShown(const Case& c) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeForLog(c.text), c.shown);
    // Feeds in the expected form, not the result of the line above, so the two checks fail
    // independently. It holds because the marks are plain ASCII and the control pictures, such as
    // U+240A, are not themselves hidden.
    EXPECT_EQ(EscapeForLog(c.shown), c.shown);
}

// Encodes one code point in the shortest UTF-8 form. U+202E takes the three-byte branch: 0xE0 | 2
// is E2, the middle six bits are 0 and give 80, and the low six bits 0x2E give AE. Nothing is
// checked here, so a surrogate would come out as three bytes that are not valid UTF-8, and callers
// must keep those out.
std::string Utf8(std::uint32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // U+E0001 gives F3 A0 80 81: the top bits are 3, the next six 0x20, then 0 and 1. The
        // first table spells the same bytes by hand.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(EscapeForLog, EveryCharacterThatCouldBreakOrTurnALineIsShown) {
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows: \x80 with a b behind it would be read as one number, 0x80b. A picture is the
    // control's code added to U+2400, so a tab, 0x09, becomes U+2409, the bytes E2 90 89.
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
        {"zero-width characters hide nothing",
         "con\xE2\x80\x8Btract\xE2\x80\x8C\xE2\x80\x8D\xE2\x81\xA0\xEF\xBB\xBF"
         ".pdf",
         "con<U+200B>tract<U+200C><U+200D><U+2060><U+FEFF>.pdf"},
        {"the Arabic letter mark and the soft hyphen", "\xD8\x9C\xC2\xAD", "<U+061C><U+00AD>"},
        {"tag characters, beyond the first plane", "\xF3\xA0\x80\x81\xF3\xA0\x81\xBF", "<U+E0001><U+E007F>"},
        {"neighbours of the marks stay", "\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xB0",
         "\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xB0"},
        {"an old Latin-1 name", "/home/u/caf\xE9 r\xE9sum\xE9.txt", "/home/u/caf<0xE9> r<0xE9>sum<0xE9>.txt"},
        {"bytes that are no UTF-8 show by their code", "\xFF\xC2", "<0xFF><0xC2>"},
        {"an override cut at the end shows its bytes", "\xE2\x80", "<0xE2><0x80>"},
        {"a forged line", "a [失败]\nInfo\t[24-05-03 14:07:09]\t正在处理: /home/v/contract.pdf [OK]",
         "a [失败]\xE2\x90\x8AInfo\xE2\x90\x89[24-05-03 14:07:09]\xE2\x90\x89正在处理: /home/v/contract.pdf [OK]"},
    };
    for (const Case& c : cases) ExpectShown(c);
}

// The first and last code of every range shown by its sign or its code, and the codes right beside them, which stay.
TEST(EscapeForLog, EachRangeEndsWhereItShould) {
    const Case cases[] = {
        {"U+0000, first C0 control", Utf8(0x00), "\xE2\x90\x80"},
        {"U+001F, last C0 control", Utf8(0x1F), "\xE2\x90\x9F"},
        {"U+0020 after C0 stays", Utf8(0x20), " "},
        {"U+007E before DEL stays", Utf8(0x7E), "~"},
        {"U+007F, DEL", Utf8(0x7F), "\xE2\x90\xA1"},
        {"U+0080, first C1 control", Utf8(0x80), "<U+0080>"},
        {"U+009F, last C1 control", Utf8(0x9F), "<U+009F>"},
        {"U+00A0 after C1 stays", Utf8(0xA0), Utf8(0xA0)},
        {"U+00AC before the soft hyphen stays", Utf8(0xAC), Utf8(0xAC)},
        {"U+00AD, soft hyphen", Utf8(0xAD), "<U+00AD>"},
        {"U+00AE after the soft hyphen stays", Utf8(0xAE), Utf8(0xAE)},
        {"U+05FF before the Arabic number signs stays", Utf8(0x5FF), Utf8(0x5FF)},
        {"U+0600, first Arabic number sign", Utf8(0x600), "<U+0600>"},
        {"U+0605, last Arabic number sign", Utf8(0x605), "<U+0605>"},
        {"U+0606 after them stays", Utf8(0x606), Utf8(0x606)},
        {"U+061B before the Arabic letter mark stays", Utf8(0x61B), Utf8(0x61B)},
        {"U+061C, Arabic letter mark", Utf8(0x61C), "<U+061C>"},
        {"U+061D after it stays", Utf8(0x61D), Utf8(0x61D)},
        {"U+180E, Mongolian vowel separator", Utf8(0x180E), "<U+180E>"},
        {"U+180F after it stays", Utf8(0x180F), Utf8(0x180F)},
        {"U+200A before the zero-width space stays", Utf8(0x200A), Utf8(0x200A)},
        {"U+200B, zero-width space", Utf8(0x200B), "<U+200B>"},
        {"U+200F, right-to-left mark", Utf8(0x200F), "<U+200F>"},
        {"U+2010 after the marks stays", Utf8(0x2010), Utf8(0x2010)},
        {"U+2027 before the separators stays", Utf8(0x2027), Utf8(0x2027)},
        {"U+2028, line separator", Utf8(0x2028), "<U+2028>"},
        {"U+2029, paragraph separator", Utf8(0x2029), "<U+2029>"},
        {"U+202A, first embedding", Utf8(0x202A), "<U+202A>"},
        {"U+202E, right-to-left override", Utf8(0x202E), "<U+202E>"},
        {"U+202F after the overrides stays", Utf8(0x202F), Utf8(0x202F)},
        {"U+205F before the word joiner stays", Utf8(0x205F), Utf8(0x205F)},
        {"U+2060, word joiner", Utf8(0x2060), "<U+2060>"},
        {"U+2064, invisible plus", Utf8(0x2064), "<U+2064>"},
        {"U+2065 between the ranges stays", Utf8(0x2065), Utf8(0x2065)},
        {"U+2066, first isolate", Utf8(0x2066), "<U+2066>"},
        {"U+206F, nominal digit shapes", Utf8(0x206F), "<U+206F>"},
        {"U+2070 after them stays", Utf8(0x2070), Utf8(0x2070)},
        {"U+FEFE before the byte-order mark stays", Utf8(0xFEFE), Utf8(0xFEFE)},
        {"U+FEFF, byte-order mark", Utf8(0xFEFF), "<U+FEFF>"},
        {"U+FF00 after it stays", Utf8(0xFF00), Utf8(0xFF00)},
        {"U+FFF8 before the annotation marks stays", Utf8(0xFFF8), Utf8(0xFFF8)},
        {"U+FFF9, first annotation mark", Utf8(0xFFF9), "<U+FFF9>"},
        {"U+FFFB, last annotation mark", Utf8(0xFFFB), "<U+FFFB>"},
        {"U+FFFC after them stays", Utf8(0xFFFC), Utf8(0xFFFC)},
        {"U+1D173, first musical format sign", Utf8(0x1D173), "<U+1D173>"},
        {"U+1D17A, last musical format sign", Utf8(0x1D17A), "<U+1D17A>"},
        {"U+1D17B after them stays", Utf8(0x1D17B), Utf8(0x1D17B)},
        {"U+E0000 before the language tag stays", Utf8(0xE0000), Utf8(0xE0000)},
        {"U+E0001, language tag", Utf8(0xE0001), "<U+E0001>"},
        {"U+E0020, first tag character", Utf8(0xE0020), "<U+E0020>"},
        {"U+E007F, cancel tag", Utf8(0xE007F), "<U+E007F>"},
        {"U+E0080 after the tags stays", Utf8(0xE0080), Utf8(0xE0080)},
    };
    for (const Case& c : cases) ExpectShown(c);
}

// Where valid UTF-8 begins and ends: each byte outside it shows alone, and the sequence beside it stays.
TEST(EscapeForLog, EveryByteOutsideUtf8ShowsByItsCode) {
    // Written as raw bytes, since Utf8 makes no overlong forms. E0 9F BF would decode to U+07FF,
    // which two bytes can hold, and F4 90 80 80 to 0x110000, one past the last code point. A
    // refused sequence is not dropped as a whole: each of its bytes gets its own mark, and reading
    // goes on at the next byte, so the A after E5 90 survives.
    const Case cases[] = {
        {"0x80, a continuation byte alone", "a\x80", "a<0x80>"},
        {"0xBF, the last continuation byte alone", "\xBF", "<0xBF>"},
        {"C0 80, overlong NUL", "\xC0\x80", "<0xC0><0x80>"},
        {"C1 BF, overlong DEL's neighbour", "\xC1\xBF", "<0xC1><0xBF>"},
        {"DF BF, U+07FF, stays", "\xDF\xBF", "\xDF\xBF"},
        {"E0 9F BF, overlong U+07FF", "\xE0\x9F\xBF", "<0xE0><0x9F><0xBF>"},
        {"E0 A0 80, U+0800, stays", "\xE0\xA0\x80", "\xE0\xA0\x80"},
        {"ED 9F BF, U+D7FF, stays", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        {"ED A0 80, encoded surrogate U+D800", "\xED\xA0\x80", "<0xED><0xA0><0x80>"},
        {"ED BF BF, encoded surrogate U+DFFF", "\xED\xBF\xBF", "<0xED><0xBF><0xBF>"},
        {"EE 80 80, U+E000, stays", "\xEE\x80\x80", "\xEE\x80\x80"},
        {"EF BF BF, U+FFFF, stays", "\xEF\xBF\xBF", "\xEF\xBF\xBF"},
        {"F0 8F BF BF, overlong U+FFFF", "\xF0\x8F\xBF\xBF", "<0xF0><0x8F><0xBF><0xBF>"},
        {"F0 90 80 80, U+10000, stays", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
        {"F4 8F BF BF, U+10FFFF, stays", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"F4 90 80 80, beyond U+10FFFF", "\xF4\x90\x80\x80", "<0xF4><0x90><0x80><0x80>"},
        {"F5 and FF never start a character", "\xF5\xFF", "<0xF5><0xFF>"},
        {"a sequence cut short by a letter",
         "\xE5\x90"
         "A",
         "<0xE5><0x90>A"},
        {"a character cut at the end", "\xF0\x9F\x98", "<0xF0><0x9F><0x98>"},
        {"the character after a broken one is read afresh", "\xE5\xE5\x90\x88", "<0xE5>合"},
    };
    for (const Case& c : cases) ExpectShown(c);
}

// A Windows name in UTF-16: a surrogate without its partner cannot stand in UTF-8 and shows by its code, while those
// that stand for a byte of a name that is no UTF-8 show as that byte, as the name's 8-bit form does.
TEST(EscapeForLog, AWideNameShowsItsLoneSurrogates) {
    struct WideCase {
        const char* name;
        std::u16string text;
        std::string shown;
    };
    const WideCase cases[] = {
        {"a name without surrogates", u"C:\\合同\r.pdf", "C:\\合同\xE2\x90\x8D.pdf"},
        {"a pair is one character", u"a\U0001F600b",
         "a\xF0\x9F\x98\x80"
         "b"},
        {"U+D800, the first high surrogate",
         u"a\xD800"
         u"b",
         "a<U+D800>b"},
        {"U+DBFF at the end", u"a\xDBFF", "a<U+DBFF>"},
        {"U+DC00, the first low surrogate", u"\xDC00", "<U+DC00>"},
        {"U+DC7F before the bytes", u"\xDC7F", "<U+DC7F>"},
        {"U+DC80 stands for the byte 0x80", u"\xDC80", "<0x80>"},
        {"U+DCFF stands for the byte 0xFF", u"\xDCFF", "<0xFF>"},
        {"U+DD00 after the bytes", u"\xDD00", "<U+DD00>"},
        {"U+DFFF, the last low surrogate", u"\xDFFF", "<U+DFFF>"},
        {"low before high is no pair", u"\xDC00\xD800", "<U+DC00><U+D800>"},
        {"two bytes never join into a character", u"\xDCC3\xDCA9", "<0xC3><0xA9>"},
        {"a format character",
         u"a\x202E"
         u"fdp.exe",
         "a<U+202E>fdp.exe"},
    };
    for (const WideCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The input is UTF-16 and the result UTF-8, so the stability check on the next line goes
        // through the 8-bit form.
        EXPECT_EQ(EscapeForLog(std::u16string_view(c.text)), c.shown);
        EXPECT_EQ(EscapeForLog(c.shown), c.shown);
    }
}

#ifdef BLANQ_HAVE_QT_CHARACTER_DATA
std::string CodeName(std::uint32_t c) {
    // The longest name needed, <U+10FFFF>, takes 11 bytes with its terminator. Codes below 0x1000
    // are padded to four digits, as in <U+00AD>.
    char name[16];
    std::snprintf(name, sizeof name, "<U+%04X>", static_cast<unsigned>(c));
    return name;
}

// Over every code point, against the toolkit's character data: the controls (Cc), the format characters (Cf) and the
// two separators are shown, each in its one form, and every other character stays as it is.
TEST(EscapeForLog, EveryFormatCharacterAndNothingElseIsShownByItsCode) {
    int shown = 0;
    for (std::uint32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are no characters, and Utf8 would turn them into bytes that are shown one by
        // one instead of by a code.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const QChar::Category category = QChar::category(static_cast<char32_t>(c));
        const bool hidden = category == QChar::Other_Control || category == QChar::Other_Format ||
                            category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        const std::string text = Utf8(c);
        std::string expected = text;
        if (hidden) {
            ++shown;
            // A line feed, 0x0A, is expected as the picture U+240A. DEL lies outside that row of
            // codes and has its own picture, U+2421; all other hidden characters go by their code.
            expected = c < 0x20 ? Utf8(0x2400 + c) : c == 0x7F ? Utf8(0x2421) : CodeName(c);
        }
        const std::string got = EscapeForLog(text);
        // Reports mismatches only, as over a million code points pass through here, and does not
        // stop at the first, so one run lists every character that differs.
        if (got != expected) ADD_FAILURE() << CodeName(c) << " category " << category << " shown as " << got;
    }
    // The Cc and Cf characters of the character data, and the two separators: not one range left out.
    EXPECT_GT(shown, 65 + 150);
}
#endif

}  // namespace
}  // namespace blanq
