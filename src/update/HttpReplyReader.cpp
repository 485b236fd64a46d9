#include "update/HttpReplyReader.h"

#include <algorithm>

namespace blanq {
namespace {

// Interim answers (1xx) taken before the real one; a server that sends nothing else breaks the protocol.
constexpr int kMostInterimAnswers = 16;
// The longest chunk-size line of a chunked body, without its line end.
constexpr std::size_t kMostChunkLine = 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A header value's decimal number; empty when it is none or out of range.
std::optional<std::int64_t> DecimalValue(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The size of a chunk-size line (hexadecimal digits, then optional extensions after ";").
std::optional<std::int64_t> ChunkSizeValue(std::string_view line) {
    const std::string_view digits = Trimmed(line.substr(0, line.find(';')));
    if (digits.empty() || digits.size() > 15) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        int digit = 0;
        if (IsDigit(c))
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

// "HTTP/1.x NNN reason" or "HTTP/1.x NNN"; the status code, or none.
std::optional<int> StatusOf(std::string_view line) {
    const bool ok = line.size() >= 12 && line.substr(0, 7) == "HTTP/1." && line[8] == ' ' &&
                    std::all_of(line.begin() + 9, line.begin() + 12, IsDigit) && (line.size() == 12 || line[12] == ' ');
    if (!ok) return std::nullopt;
    return (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
}

}  // namespace

HttpReplyReader::HttpReplyReader(std::size_t maxHeadSize) : maxHeadSize_(maxHeadSize) {}

void HttpReplyReader::Reset() { *this = HttpReplyReader(maxHeadSize_); }

void HttpReplyReader::Feed(std::string_view bytes) {
    if (phase_ == Phase::Done || closed_) return;
    in_.erase(0, used_);
    used_ = 0;
    in_.append(bytes);
}

void HttpReplyReader::Close() { closed_ = true; }

HttpReplyReader::Event HttpReplyReader::Next() {
    bodyPart_ = {};
    for (;;) {
        std::optional<Event> event;
        switch (phase_) {
            case Phase::Done: return end_;
            case Phase::Head:
            case Phase::Trailer: event = HeadLine(); break;
            case Phase::Body:
            case Phase::ChunkData: return BodyBytes();
            case Phase::ChunkSize:
            case Phase::ChunkEnd: event = ChunkLine(); break;
        }
        if (event) return *event;
    }
}

bool HttpReplyReader::TakeLine(std::string_view& line) {
    const std::string_view pending = Pending();
    const std::size_t end = pending.find('\n');
    if (end == std::string_view::npos) return false;
    line = pending.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    used_ += end + 1;
    return true;
}

HttpReplyReader::Event HttpReplyReader::Stop(Event end) {
    phase_ = Phase::Done;
    end_ = end;
    in_.clear();
    in_.shrink_to_fit();
    used_ = 0;
    headLines_.clear();
    return end;
}

// One line of the head or of the trailers.
std::optional<HttpReplyReader::Event> HttpReplyReader::HeadLine() {
    const std::string_view pending = Pending();
    const std::size_t end = pending.find('\n');
    const std::size_t lineBytes = end == std::string_view::npos ? pending.size() : end + 1;
    if (headBytes_ + lineBytes > maxHeadSize_) return Stop(Event::Broken);
    std::string_view line;
    if (!TakeLine(line)) return closed_ ? Stop(Event::Cut) : Event::More;
    headBytes_ += lineBytes;
    if (!line.empty()) {
        headLines_.emplace_back(line);
        return std::nullopt;
    }
    if (phase_ == Phase::Trailer) return Stop(Event::End);
    // Empty lines before the status line are no part of the reply.
    if (headLines_.empty()) return std::nullopt;
    return TakeHead();
}

std::optional<HttpReplyReader::Event> HttpReplyReader::TakeHead() {
    const std::vector<std::string> lines = std::move(headLines_);
    headLines_.clear();
    headBytes_ = 0;

    const std::optional<int> code = StatusOf(lines.front());
    if (!code) return Stop(Event::Broken);

    std::string location, transferEncoding;
    std::optional<std::int64_t> length;
    bool lengthBroken = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) continue;
        const std::string name = LowerAscii(Trimmed(line.substr(0, colon)));
        const std::string_view value = Trimmed(line.substr(colon + 1));
        if (name == "location") {
            location = value;
        } else if (name == "transfer-encoding") {
            transferEncoding = LowerAscii(value);
        } else if (name == "content-length") {
            const std::optional<std::int64_t> v = DecimalValue(value);
            if (!v || (length && *length != *v)) lengthBroken = true;
            length = v;
        }
    }

    // An interim answer: the real one follows.
    if (*code >= 100 && *code < 200) {
        if (++interimAnswers_ > kMostInterimAnswers) return Stop(Event::Broken);
        return std::nullopt;
    }
    status_ = *code;
    location_ = std::move(location);

    // What follows the head; the head itself is the event now.
    const auto after = [this](Event end) {
        phase_ = Phase::Done;
        end_ = end;
    };
    const std::string_view chunked = "chunked";
    if (*code == 204 || *code == 304) {
        after(Event::End);
    } else if (transferEncoding.size() >= chunked.size() &&
               std::string_view(transferEncoding).substr(transferEncoding.size() - chunked.size()) == chunked) {
        phase_ = Phase::ChunkSize;
    } else if (lengthBroken) {
        after(Event::Broken);
    } else if (length) {
        left_ = *length;
        phase_ = Phase::Body;
        if (left_ == 0) after(Event::End);
    } else {
        untilClose_ = true;
        phase_ = Phase::Body;
    }
    return Event::Head;
}

// A chunk-size line, or the line end after a chunk's data.
std::optional<HttpReplyReader::Event> HttpReplyReader::ChunkLine() {
    std::string_view line;
    if (!TakeLine(line)) {
        // The longest line still allowed, with the "\r" of its line end.
        if (Pending().size() > kMostChunkLine + 1) return Stop(Event::Broken);
        return closed_ ? Stop(Event::Cut) : Event::More;
    }
    if (phase_ == Phase::ChunkEnd) {
        if (!line.empty()) return Stop(Event::Broken);
        phase_ = Phase::ChunkSize;
        return std::nullopt;
    }
    const std::optional<std::int64_t> size = line.size() > kMostChunkLine ? std::nullopt : ChunkSizeValue(line);
    if (!size) return Stop(Event::Broken);
    left_ = *size;
    if (left_ == 0) {
        phase_ = Phase::Trailer;
        headLines_.clear();
        headBytes_ = 0;
    } else {
        phase_ = Phase::ChunkData;
    }
    return std::nullopt;
}

HttpReplyReader::Event HttpReplyReader::BodyBytes() {
    const std::string_view pending = Pending();
    if (pending.empty()) {
        if (!closed_) return Event::More;
        // Only a body that lasts until the input ends is whole now.
        return Stop(phase_ == Phase::Body && untilClose_ ? Event::End : Event::Cut);
    }
    const std::size_t size =
        untilClose_ ? pending.size() : static_cast<std::size_t>(std::min<std::int64_t>(left_, pending.size()));
    bodyPart_ = pending.substr(0, size);
    used_ += size;
    if (!untilClose_) {
        left_ -= static_cast<std::int64_t>(size);
        if (left_ == 0) {
            if (phase_ == Phase::Body) {
                phase_ = Phase::Done;
                end_ = Event::End;
            } else {
                phase_ = Phase::ChunkEnd;
            }
        }
    }
    return Event::Body;
}

}  // namespace blanq
