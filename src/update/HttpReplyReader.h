// Reads one HTTP/1.1 reply from its bytes as they arrive, with no socket: the caller feeds what it received and
// takes the reply's events one at a time. What the reader keeps is bounded: the head (and the chunk trailers) by
// MaxHeadSize, a chunk-size line by 1 KiB; body bytes are handed on as they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace blanq {

class HttpReplyReader {
public:
    enum class Event {
        More,    // every byte fed so far is used: feed more, or Close
        Head,    // a final status line and its headers were read: Status(), Location()
        Body,    // body bytes: BodyPart()
        End,     // the reply is whole
        Broken,  // the reply breaks the protocol, or its head is longer than the bound
        Cut,     // the input ended before the reply was whole
    };

    // The status line and headers of a reply (and the chunk trailers) may take this many bytes.
    explicit HttpReplyReader(std::size_t maxHeadSize = 64 * 1024);

    // Back to the start of a reply, every byte fed so far dropped.
    void Reset();
    // Bytes of the reply, after those fed before.
    void Feed(std::string_view bytes);
    // No byte follows: a body that lasts until the end of the input is whole now, any other reply is cut.
    void Close();

    // The next event of what was fed. After End, Broken or Cut every call gives that event again.
    Event Next();

    // Of the last Head: the status code and the last Location header ("" without one).
    int Status() const { return status_; }
    const std::string& Location() const { return location_; }
    // The bytes of the last Body event; valid until the next Feed or Reset.
    std::string_view BodyPart() const { return bodyPart_; }

private:
    // Where the reader is in the reply.
    enum class Phase { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

    std::string_view Pending() const { return std::string_view(in_).substr(used_); }
    bool TakeLine(std::string_view& line);
    Event Stop(Event end);
    // Each gives no event when reading goes on.
    std::optional<Event> HeadLine();
    std::optional<Event> TakeHead();
    std::optional<Event> ChunkLine();
    Event BodyBytes();

    std::size_t maxHeadSize_;
    std::string in_;  // bytes fed; those before used_ are read
    std::size_t used_ = 0;
    bool closed_ = false;
    Phase phase_ = Phase::Head;
    Event end_ = Event::More;             // the event of a reader that is done
    std::vector<std::string> headLines_;  // status line and header lines, without their line ends
    std::size_t headBytes_ = 0;           // bytes of the head (or trailers) on the wire so far
    int interimAnswers_ = 0;              // 1xx heads skipped
    std::int64_t left_ = 0;               // bytes of the body or of the chunk still to come
    bool untilClose_ = false;             // the body ends with the input
    int status_ = 0;
    std::string location_;
    std::string_view bodyPart_;
};

}  // namespace blanq
