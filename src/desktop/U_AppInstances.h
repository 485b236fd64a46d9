// One running copy per program file: a copy started while another runs hands its arguments over and ends.
//
// The copies meet at a local socket in a folder private to the user (on Windows a named pipe whose name carries the
// user's security identifier, created first by its server), named after the program path folded to lower case, so
// the same file started under another spelling of its path counts as the same program. Copies that start
// together take turns through a lock file beside the socket: the first to find no answering copy listens, every
// later one hands over to it. The running copy holds a second lock for as long as it lives: while it is held, its
// socket is its own, even when the copy is too busy or frozen to answer.
#pragma once

#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RuntimeFolder.h"

class QLocalServer;
class QWidget;

namespace blanq {

// ---- the hand-over on the wire ----
// A copy sends the magic, the number of arguments and each argument as its length and its bytes (lengths and the
// count are 32-bit, most significant byte first), so every byte a file name may hold arrives, line breaks included.
// The running copy greets every connection with one byte from its event loop, and a copy sends its message only
// after the greeting, so a copy that could not answer never finds a message waiting for it later. It answers with
// one acknowledging byte once it has taken the arguments.
inline constexpr std::string_view kHandOverMagic{"BLQ\x01", 4};
// A request to wipe the free space of a folder's file system starts with its own magic, so that it can never be
// taken for a file name: its one argument is the folder.
inline constexpr std::string_view kFreeSpaceMagic{"BLQ\x02", 4};
enum class HandOverKind { Files, FreeSpace };
inline constexpr char kHandOverHello = '\x05';
inline constexpr char kHandOverAck = '\x06';
// Far above what a command line can hold; a message beyond it is no hand-over of ours.
inline constexpr std::size_t kHandOverMaxBytes = 64u << 20;
inline constexpr std::uint32_t kHandOverMaxArguments = 1u << 20;

// The message for these arguments; empty when they exceed the limits above.
std::optional<std::string> EncodeHandOver(const std::vector<std::string>& arguments,
                                          HandOverKind kind = HandOverKind::Files);

// Reads one message from the pieces in which a connection delivers it.
class HandOverReader {
public:
    enum class State { Incomplete, Complete, Invalid };

    // Takes the next piece. Anything that is no message of ours, or bytes after its end, make it Invalid for good.
    State Feed(std::string_view bytes);
    State state() const { return state_; }
    // The arguments, first to last, once Complete.
    const std::vector<std::string>& Arguments() const { return arguments_; }
    // What the message asks for, known once its magic is there.
    HandOverKind Kind() const { return kind_; }

private:
    void Parse();

    State state_ = State::Incomplete;
    std::string buffer_;
    std::size_t offset_ = 0;
    std::optional<std::uint32_t> count_;
    std::vector<std::string> arguments_;
    HandOverKind kind_ = HandOverKind::Files;
};

// ---- where the copies meet ----
// The identity of a program: a hash of its path folded to lower case, as hexadecimal text.
std::string InstanceIdentity(std::string_view programPath);

struct InstanceChannel {
    std::string socketPath;  // where the running copy listens
    std::string lockPath;    // what starting copies take turns on
    std::string alivePath;   // what the running copy holds for as long as it lives
};

// The channel of a program in this user's private runtime folder; empty when no private folder can be had.
std::optional<InstanceChannel> InstanceChannelFor(std::string_view programPath);

// ---- the component ----
// Lives on the user-interface thread for the life of the program.
class TAppInstances {
public:
    enum class StartResult {
        Forwarded,   // another copy runs and has taken the arguments: this one ends now
        Running,     // this is the running copy; later copies hand over to it
        Alone,       // no channel could be had: this copy runs without hand-overs
        Unanswered,  // a running copy lives but did not take the arguments in time: this one ends with an error
        OtherRuns,   // another copy runs and was handed nothing (StartWithoutHandOver)
        Taken,       // the channel's name is someone else's (Windows: another user's pipe): this one ends with an error
    };

    // How long a starting copy keeps trying a running copy that lives but does not answer; the environment
    // variable BLANQ_INSTANCE_WAIT_MS (milliseconds) sets another bound.
    static constexpr int kDefaultWaitMs = 90000;

    explicit TAppInstances(std::string programPath);
    ~TAppInstances();
    TAppInstances(const TAppInstances&) = delete;
    TAppInstances& operator=(const TAppInstances&) = delete;

    // Looks for a running copy of the same program and hands it the arguments, or becomes the running copy. Blocks
    // until it knows; needs the application object, and nothing else of the program. The arguments are made absolute
    // against this process's working folder first: the running copy works in another one.
    // With HandOverKind::FreeSpace the one argument is the folder whose free space the running copy is to wipe.
    StartResult Start(const std::vector<std::string>& arguments, HandOverKind kind = HandOverKind::Files);

    // Start for a copy whose arguments are for itself alone (the words that change the context-menu entry): it
    // becomes the running copy as Start does, or, when another copy lives, gives OtherRuns and hands nothing over.
    StartResult StartWithoutHandOver();

    // The bound of the wait for a running copy that does not answer (kDefaultWaitMs unless changed).
    void SetWaitLimit(int milliseconds) { waitLimitMs_ = milliseconds; }

    // The line for standard error when Start gave Unanswered.
    static std::string UnansweredText();
    // The line for standard error when Start gave Taken.
    static std::string TakenText();
    // The line for standard error when Start gave Alone.
    static std::string AloneText();

    // The window brought to the front by every hand-over.
    void SetMainWindow(QWidget* window);

    // Called on the user-interface thread with the arguments of each hand-over, first to last.
    std::function<void(const std::vector<std::string>&)> OnCmdLineReceived;
    // Called on the user-interface thread with the folder of each request to wipe free space.
    std::function<void(const std::string&)> OnFreeSpaceReceived;

    const std::string& ProgramPath() const { return programPath_; }

private:
    enum class ListenResult { Listening, Failed, Taken };
    ListenResult Listen(const std::string& socketPath);
    // Listens at the channel, holding the alive lock taken before; Taken when the channel's name is someone else's.
    StartResult BecomeTheRunningCopy(const std::string& socketPath);
    void AcceptHandOvers();
    void Deliver(HandOverKind kind, const std::vector<std::string>& arguments);
    void BringToFront();

    std::string programPath_;
    int waitLimitMs_ = kDefaultWaitMs;
    std::optional<platform::ExclusiveFileLock> alive_;
    std::unique_ptr<QLocalServer> server_;
    QPointer<QWidget> window_;
};

}  // namespace blanq
