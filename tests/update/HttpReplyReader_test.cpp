/*
 * Feeds raw reply bytes to HttpReplyReader and compares the events it hands back with an expected
 * text. Transcript drives the exchange: it calls Next until the reader asks for more, feeds the
 * next piece, closes the input once if told to, and writes down what came. The table of cases runs
 * through it at three piece sizes, so a result that depended on where the input was split would
 * show as a differing transcript. The tests after the table probe exact byte bounds, and how the
 * reader behaves after its end and after Reset.
 */
#include "update/HttpReplyReader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace blanq {
namespace {

using Event = HttpReplyReader::Event;

// What the reader made of the input: "head 200 [location]", the body bytes as one "body ..." (however many events
// brought them), then the end: "end", "broken", "cut", or "more" when it waits for bytes.
std::string Transcript(HttpReplyReader& reader, std::string_view input, std::size_t pieceSize, bool close) {
    // Body bytes gather apart from the transcript because the number of Body events may vary with
    // the piece size: hello may come in one event or in several and still has to read "body hello;
    // ".
    std::string out, body;
    const auto flushBody = [&] {
        if (body.empty()) return;
        out += "body " + body + "; ";
        body.clear();
    };
    // Next is asked before anything is fed, so a fresh reader has to answer More; the empty input
    // reaches Close this way without a single Feed.
    std::size_t fed = 0;
    for (;;) {
        const Event event = reader.Next();
        if (event == Event::Body) {
            body += reader.BodyPart();
            continue;
        }
        if (event == Event::Head) {
            flushBody();
            out += "head " + std::to_string(reader.Status());
            if (!reader.Location().empty()) out += " " + reader.Location();
            out += "; ";
            continue;
        }
        if (event == Event::More) {
            // substr stops at the end of the input, so the last piece may be short: five bytes in
            // pieces of three go in as three and two. pieceSize must not be zero, or fed would
            // never grow and the loop would not end.
            if (fed < input.size()) {
                const std::string_view piece = input.substr(fed, pieceSize);
                fed += piece.size();
                reader.Feed(piece);
                continue;
            }
            // Close comes after the last byte and only once: with the flag cleared, a second More
            // ends the transcript instead of looping.
            if (close) {
                reader.Close();
                close = false;
                continue;
            }
        }
        flushBody();
        switch (event) {
            case Event::End: return out + "end";
            case Event::Broken: return out + "broken";
            case Event::Cut: return out + "cut";
            default: return out + "more";
        }
    }
}

struct Case {
    const char* name;
    std::string input;
    bool close;  // the input ends (the peer closed) after the bytes
    const char* events;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Ends after the status line, so each case adds its own headers and blank line. It has to stand
// before kCases, which is built from it: objects like these are initialized in the order they are
// defined.
const std::string kOk = "HTTP/1.1 200 OK\r\n";

// Valid replies come first, then malformed ones, then inputs that end too early. A fault found
// after the head still leaves the head in the transcript, as with two lengths that differ, while a
// fault in the status line gives "broken" alone.
const Case kCases[] = {
    {"a body of its stated length", kOk + "Content-Length: 5\r\n\r\nhello", false, "head 200; body hello; end"},
    {"bytes after the stated length are no part of it", kOk + "Content-Length: 2\r\n\r\nhello", false,
     "head 200; body he; end"},
    {"an empty body by its length", kOk + "Content-Length: 0\r\n\r\n", false, "head 200; end"},
    {"a body that lasts until the end", kOk + "\r\nall of it", true, "head 200; body all of it; end"},
    {"a body until the end, not ended yet", kOk + "\r\nsome", false, "head 200; body some; more"},
    {"lines ended by a bare line feed", "HTTP/1.0 200 OK\nContent-Length: 2\n\nok", false, "head 200; body ok; end"},
    {"a status line without a reason", "HTTP/1.1 404\r\nContent-Length: 1\r\n\r\nx", false, "head 404; body x; end"},
    {"empty lines before the status line", "\r\n\r\n" + kOk + "Content-Length: 1\r\n\r\nx", false,
     "head 200; body x; end"},
    {"header names in any case, values trimmed", kOk + "cONTENT-lENGTH:   3  \r\n\r\nabcdef", false,
     "head 200; body abc; end"},
    {"lines without a colon are passed over", kOk + "no colon here\r\n: no name\r\nContent-Length: 1\r\n\r\nx", false,
     "head 200; body x; end"},
    {"no body after 204", "HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n", false, "head 204; end"},
    {"no body after 304", "HTTP/1.1 304 Not Modified\r\n\r\n", false, "head 304; end"},
    {"interim answers are passed over",
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early\r\nLink: x\r\n\r\n" + kOk + "Content-Length: 1\r\n\r\nx", false,
     "head 200; body x; end"},
    {"the last Location counts", "HTTP/1.1 302 Found\r\nLocation: /a\r\nLocation:  /b \r\nContent-Length: 0\r\n\r\n",
     false, "head 302 /b; end"},
    {"chunks", kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;name=value\r\n world\r\n0\r\n\r\n", false,
     "head 200; body hello world; end"},
    {"chunk sizes in hexadecimal of any case",
     kOk + "Transfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\nB\r\n"
           "abcdefghijk\r\n0\r\n\r\n",
     false, "head 200; body 0123456789abcdefghijk; end"},
    {"chunk trailers", kOk + "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\nX-Sum: 1\r\nX-Other: 2\r\n\r\n", false,
     "head 200; body x; end"},
    {"chunked wins over a length",
     kOk + "Content-Length: 1\r\nTransfer-Encoding: gzip, CHUNKED\r\n\r\n2\r\nab\r\n0\r\n\r\n", false,
     "head 200; body ab; end"},
    {"an encoding that is not chunked reads until the end", kOk + "Transfer-Encoding: chunked, gzip\r\n\r\nzz", true,
     "head 200; body zz; end"},
    {"equal lengths twice", kOk + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nab", false, "head 200; body ab; end"},

    {"a status line that is not HTTP/1", "HTTP/2 200 OK\r\n\r\n", false, "broken"},
    {"a status code of two digits", "HTTP/1.1 20 OK\r\n\r\n", false, "broken"},
    {"a status code with a letter", "HTTP/1.1 2x0 OK\r\n\r\n", false, "broken"},
    {"a status code of four digits", "HTTP/1.1 2000 OK\r\n\r\n", false, "broken"},
    {"no space after the version", "HTTP/1.1-200 OK\r\n\r\n", false, "broken"},
    {"two lengths that differ", kOk + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc", false, "head 200; broken"},
    {"a length that is no number", kOk + "Content-Length: -1\r\n\r\n", false, "head 200; broken"},
    {"a length too long to be a number", kOk + "Content-Length: 1234567890123456789\r\n\r\n", false,
     "head 200; broken"},
    {"a chunk size that is no number", kOk + "Transfer-Encoding: chunked\r\n\r\n0x1g\r\n", false, "head 200; broken"},
    {"an empty chunk size", kOk + "Transfer-Encoding: chunked\r\n\r\n\r\n", false, "head 200; broken"},
    {"a chunk size too long to be a number", kOk + "Transfer-Encoding: chunked\r\n\r\n1000000000000000\r\n", false,
     "head 200; broken"},
    {"a chunk longer than it said", kOk + "Transfer-Encoding: chunked\r\n\r\n1\r\nxy\r\n0\r\n\r\n", false,
     "head 200; body x; broken"},
    {"a chunk-size line longer than 1 KiB", kOk + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(1100, 'e'),
     false, "head 200; broken"},
    {"seventeen interim answers",
     [] {
         // The good 200 reply at the end shows that the interim answers alone cause the failure:
         // were all seventeen passed over, the transcript would begin with "head 200".
         std::string input;
         for (int i = 0; i < 17; ++i) input += "HTTP/1.1 100 Continue\r\n\r\n";
         return input + kOk + "\r\n";
     }(),
     false, "broken"},

    {"the end within the head", "HTTP/1.1 200 OK\r\nContent-Le", true, "cut"},
    {"the end before the stated length", kOk + "Content-Length: 5\r\n\r\nhel", true, "head 200; body hel; cut"},
    {"the end within a chunk", kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel", true, "head 200; body hel; cut"},
    {"the end before the last chunk", kOk + "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n", true,
     "head 200; body x; cut"},
    {"the end within the trailers", kOk + "Transfer-Encoding: chunked\r\n\r\n0\r\nX: 1\r\n", true, "head 200; cut"},
    {"the end before any byte", "", true, "cut"},
};

class HttpReplyReaderCases : public testing::TestWithParam<Case> {};

// Every case gives the same events whether its bytes come at once, one at a time or in pieces of three.
TEST_P(HttpReplyReaderCases, GivesTheRepliesEvents) {
    const Case& c = GetParam();
    // One more than the input's size hands it over whole in a single piece.
    for (const std::size_t piece : {c.input.size() + 1, std::size_t{1}, std::size_t{3}}) {
        HttpReplyReader reader;
        EXPECT_EQ(Transcript(reader, c.input, piece, c.close), c.events) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, HttpReplyReaderCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                             // GoogleTest takes only letters, digits and underscores here and
                             // needs unique names, so two cases must not differ in punctuation
                             // alone: "chunk trailers" becomes chunk_trailers.
                             std::string name;
                             for (const char* p = param.param.name; *p; ++p)
                                 name +=
                                     (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')
                                         ? *p
                                         : '_';
                             return name;
                         });

// The head, and the trailers on their own, may take the bound and no byte more, counted with their line ends.
TEST(HttpReplyReader, BoundsTheHeadAndTheTrailers) {
    const std::string head = kOk + "Transfer-Encoding: chunked\r\n\r\n";
    // The three bytes of "X: " and the four of the two line ends make up the 7, so the text is
    // exactly size bytes long. size must be at least 7, as the subtraction is unsigned.
    const auto trailers = [](std::size_t size) { return "X: " + std::string(size - 7, 'a') + "\r\n\r\n"; };
    for (const std::size_t piece : {std::size_t{4096}, std::size_t{1}}) {
        // head is 47 bytes and the trailers are made just as long, so both meet the bound exactly.
        // The chunk line "0\r\n" between them counts toward neither.
        HttpReplyReader fits(head.size());
        EXPECT_EQ(Transcript(fits, head + "0\r\n" + trailers(head.size()), piece, false), "head 200; end");
        // With the bound at 46, the last line feed of the head is one byte too many, so no Head
        // event may come out even when the whole reply arrives at once.
        HttpReplyReader headTooLong(head.size() - 1);
        EXPECT_EQ(Transcript(headTooLong, head + "0\r\n\r\n", piece, false), "broken");
        HttpReplyReader trailersTooLong(head.size());
        EXPECT_EQ(Transcript(trailersTooLong, head + "0\r\n" + trailers(head.size() + 1), piece, false),
                  "head 200; broken");
    }
    // A head that never ends is refused once it passes the bound, before any line end comes.
    HttpReplyReader reader(100);
    reader.Feed(std::string(101, 'H'));
    EXPECT_EQ(reader.Next(), Event::Broken);
}

// A chunk-size line may be 1 KiB long without its line end.
TEST(HttpReplyReader, TakesAChunkSizeLineOfOneKibibyte) {
    // Two bytes and 1022 make 1024. The chunk size is the 1 before the semicolon, so a single body
    // byte, x, follows.
    const std::string line = "1;" + std::string(1022, 'e');
    const std::string input = kOk + "Transfer-Encoding: chunked\r\n\r\n" + line + "\r\nx\r\n0\r\n\r\n";
    for (const std::size_t piece : {input.size(), std::size_t{1}}) {
        HttpReplyReader reader;
        EXPECT_EQ(Transcript(reader, input, piece, false), "head 200; body x; end");
    }
}

// A finished reader gives its end again and takes no more bytes; Reset starts a new reply.
TEST(HttpReplyReader, StaysAtItsEndUntilReset) {
    HttpReplyReader reader;
    reader.Feed(kOk + "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(reader.Next(), Event::Head);
    EXPECT_EQ(reader.Next(), Event::End);
    // This reply states no length, unlike the one fed after Reset. Were its bytes kept, the later
    // reply would be read as its body and the last Next would give Body rather than End.
    reader.Feed("HTTP/1.1 500 Error\r\n\r\n");
    EXPECT_EQ(reader.Next(), Event::End);
    reader.Reset();
    reader.Feed("HTTP/1.1 500 Error\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(reader.Next(), Event::Head);
    EXPECT_EQ(reader.Status(), 500);
    EXPECT_EQ(reader.Next(), Event::End);
}

}  // namespace
}  // namespace blanq
