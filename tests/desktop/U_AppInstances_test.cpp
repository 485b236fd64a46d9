// The hand-over message and the meeting point of the program's copies, without processes.
#include "desktop/U_AppInstances.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace blanq {
namespace {

using Arguments = std::vector<std::string>;
using State = HandOverReader::State;

// The counter is an int because a char could not reach 256 and the loop would not end. The result
// has 256 bytes and starts with NUL, so code that handled an argument as a C string would lose the
// whole of it.
std::string EveryByte() {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    return all;
}

// Most significant byte first, whatever the byte order of the machine: 258 becomes the bytes 0, 0,
// 1, 2. The braces build the string from four characters, so zero bytes stay in it.
std::string Uint32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Message(const Arguments& arguments) {
    const auto message = EncodeHandOver(arguments);
    // A failed encoding is reported here and gives an empty message, so the caller goes on to its
    // own checks instead of reading an empty optional.
    EXPECT_TRUE(message);
    return message.value_or("");
}

TEST(HandOver, EveryArgumentArrivesAsItWasSentInOnePieceOrByteByByte) {
    struct Case {
        const char* name;
        Arguments arguments;
    };
    const Case cases[] = {
        {"no arguments", {}},
        {"an empty argument", {""}},
        {"a file name with line breaks", {"/home/u/a\nb", "/home/u/c\r\nd\n"}},
        {"every byte value", {EveryByte()}},
        {"Chinese, quotes and spaces", {"/home/u/文件 \"1\".txt", "register", "-x"}},
        {"many arguments in their order", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"a long argument", {std::string(200000, 'x')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = Message(c.arguments);

        HandOverReader whole;
        EXPECT_EQ(whole.Feed(message), State::Complete);
        EXPECT_EQ(whole.Arguments(), c.arguments);

        HandOverReader pieces;
        // The loop stops one byte short of the end, since the last byte alone may complete the
        // message. ASSERT ends the test at the first wrong state; the long argument would
        // otherwise report up to 200011 of them.
        for (std::size_t i = 0; i + 1 < message.size(); ++i)
            ASSERT_EQ(pieces.Feed(std::string_view(message).substr(i, 1)), State::Incomplete) << "at byte " << i;
        EXPECT_EQ(pieces.Feed(std::string_view(message).substr(message.size() - 1)), State::Complete);
        EXPECT_EQ(pieces.Arguments(), c.arguments);
    }
}

TEST(HandOver, TheLayoutIsMagicCountAndLengthPrefixedBytes) {
    // The message is 4 + 4 + 4 + 2 + 4 = 18 bytes: magic, count 2, length 2, the two letters, and
    // length 0 with nothing after it.
    EXPECT_EQ(Message({"ab", ""}), std::string("BLQ\x01", 4) + Uint32(2) + Uint32(2) + "ab" + Uint32(0));
}

TEST(HandOver, WhatIsNoMessageOfOursIsRefused) {
    const std::string magic(kHandOverMagic);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The two cases with a bad number end right after that number, so the refusal has to come from
    // the number itself and not from waiting for the bytes it announces.
    const Case cases[] = {
        {"another start, known at its first byte", "X"},
        {"a line of text", "GET / HTTP/1.0\r\n\r\n"},
        {"more arguments than a command line holds", magic + Uint32(kHandOverMaxArguments + 1)},
        {"an argument longer than the message may be", magic + Uint32(1) + Uint32(0xFFFFFFFFu)},
        {"bytes after the end", Message({"a"}) + "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandOverReader reader;
        EXPECT_EQ(reader.Feed(c.bytes), State::Invalid);
        // The second message is well formed: a reader that has refused once must not begin anew
        // with the bytes that follow.
        EXPECT_EQ(reader.Feed(Message({"a"})), State::Invalid) << "stays refused";
    }
}

TEST(HandOver, AFreeSpaceRequestIsKnownByItsOwnMagicAndNamesOneFolder) {
    const auto request = EncodeHandOver({"/media/x"}, HandOverKind::FreeSpace);
    ASSERT_TRUE(request);
    // The fourth byte of the magic, 2 instead of 1, is what sets this request apart from a message
    // of file names; the 8 is the length of the path.
    EXPECT_EQ(*request, std::string("BLQ\x02", 4) + Uint32(1) + Uint32(8) + "/media/x");
    HandOverReader reader;
    EXPECT_EQ(reader.Feed(*request), State::Complete);
    EXPECT_EQ(reader.Kind(), HandOverKind::FreeSpace);
    EXPECT_EQ(reader.Arguments(), Arguments{"/media/x"});
    // The same folder as a file name is a file name.
    HandOverReader files;
    EXPECT_EQ(files.Feed(Message({"/media/x"})), State::Complete);
    EXPECT_EQ(files.Kind(), HandOverKind::Files);
    // A request names one folder, no more and no less.
    EXPECT_FALSE(EncodeHandOver({}, HandOverKind::FreeSpace));
    EXPECT_FALSE(EncodeHandOver({"/a", "/b"}, HandOverKind::FreeSpace));
    for (const std::uint32_t count : {0u, 2u}) {
        HandOverReader wrong;
        // Put together by hand, because EncodeHandOver refuses these counts. For 2 the count is
        // followed by two complete folders, so nothing but the number of them is wrong.
        std::string bytes = std::string(kFreeSpaceMagic) + Uint32(count);
        for (std::uint32_t i = 0; i < count; ++i) bytes += Uint32(1) + "a";
        EXPECT_EQ(wrong.Feed(bytes), State::Invalid) << count << " folders";
    }
}

TEST(HandOver, AMessageCutShortIsNotTaken) {
    const std::string message = Message({"/a", "/b"});
    HandOverReader reader;
    EXPECT_EQ(reader.Feed(message.substr(0, message.size() - 1)), State::Incomplete);
    // Of the 20 bytes 19 were fed: the first argument may have been read in full, but the second
    // lacks its last byte and must not show.
    EXPECT_TRUE(reader.Arguments().size() < 2u);
}

TEST(HandOver, ArgumentsBeyondTheLimitsAreNotEncoded) {
    EXPECT_FALSE(EncodeHandOver(Arguments(kHandOverMaxArguments + 1)));
    // With the 12 bytes of magic, count and length the message is longer than kHandOverMaxBytes.
    EXPECT_FALSE(EncodeHandOver({std::string(kHandOverMaxBytes, 'x')}));
}

TEST(InstanceIdentity, IsThePathWithoutRegardToCase) {
    struct Case {
        const char* name;
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"the same path", "/opt/Blanq/blanq", "/opt/Blanq/blanq", true},
        {"ASCII letters of another case", "/opt/Blanq/blanq", "/OPT/blanq/BLANQ", true},
        {"letters beyond ASCII of another case", "/opt/Äpfel/blanq", "/opt/äPFEL/blanq", true},
        {"another folder", "/opt/Blanq/blanq", "/home/u/Blanq/blanq", false},
        {"another file name", "/opt/Blanq/blanq", "/opt/Blanq/blanq2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whether the two identities are equal is what counts here; their form is checked once,
        // below.
        EXPECT_EQ(InstanceIdentity(c.a) == InstanceIdentity(c.b), c.same);
    }
    const std::string identity = InstanceIdentity("/opt/Blanq/blanq");
    EXPECT_EQ(identity.size(), 32u);
    EXPECT_EQ(identity.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(InstanceChannelFor, MeetsWhereOnlyThisUserMay) {
#ifdef _WIN32
    // Pipes are the machine's: the name carries the user's SID; the private folder (tested with the platform layer)
    // holds the locks. The same program under another spelling meets at the same pipe.
    const auto channel = InstanceChannelFor("C:\\Tools\\Blanq\\blanq.exe");
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->socketPath.rfind("\\\\.\\pipe\\blanq-S-1-", 0), 0u) << channel->socketPath;
    EXPECT_TRUE(channel->socketPath.ends_with("-" + InstanceIdentity("C:\\Tools\\Blanq\\blanq.exe")));
    EXPECT_TRUE(channel->lockPath.ends_with(InstanceIdentity("C:\\Tools\\Blanq\\blanq.exe") + ".lock"));
    EXPECT_EQ(InstanceChannelFor("c:\\TOOLS\\blanq\\BLANQ.EXE")->socketPath, channel->socketPath);
#else
    // The part added below the temporary folder is 11 + 32 + 7 = 50 characters long, and on Linux
    // the path of a Unix socket has to fit into 108 bytes.
    test::TempDir dir(52);  // room for "/run/blanq/<identity>.socket"
    const std::string runtime = dir.file("run");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const test::ScopedEnvironmentVariable session("XDG_RUNTIME_DIR", runtime);

    const auto channel = InstanceChannelFor("/opt/Blanq/blanq");
    ASSERT_TRUE(channel);
    const std::string base = runtime + "/blanq/" + InstanceIdentity("/opt/Blanq/blanq");
    EXPECT_EQ(channel->socketPath, base + ".socket");
    EXPECT_EQ(channel->lockPath, base + ".lock");
    struct stat st {};
    // With lstat a symbolic link in the folder's place would be seen as the link it is, not as the
    // folder it points to.
    ASSERT_EQ(::lstat((runtime + "/blanq").c_str(), &st), 0);
    // The mask takes in the setuid, setgid and sticky bits, so the mode has to be 0700 exactly.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(InstanceChannelFor("/OPT/BLANQ/BLANQ")->socketPath, channel->socketPath);
#endif
}

}  // namespace
}  // namespace blanq
