#include "desktop/U_AppInstances.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/Environment.h"
#include "platform/PeerCredentials.h"
#include "platform/RuntimeFolder.h"
#include "sys/U_PathNames.h"

namespace blanq {
namespace {

constexpr char kRuntimeFolderName[] = "blanq";
constexpr char kLockSuffix[] = ".lock";
constexpr char kAliveSuffix[] = ".alive";
constexpr char kWaitVariable[] = "BLANQ_INSTANCE_WAIT_MS";
// 128 bits of the hash keep the socket path well inside the system's limit for local socket names.
constexpr int kIdentityHexDigits = 32;

// A running copy answers at once from its event loop; the margins cover a copy still building its window and a
// machine busy starting many copies together.
constexpr int kConnectTimeoutMs = 5000;
constexpr int kAnswerTimeoutMs = 30000;
// Between two attempts at a living copy that did not take the connection.
constexpr int kRetryPauseMs = 200;
// A connection that has not delivered its message by then is dropped.
constexpr int kConnectionDeadlineMs = 30000;

void AppendUint32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

std::uint32_t ReadUint32(const std::string& in, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(in[at + i]);
    return value;
}

// Only a peer known to run as this user counts as one of ours.
bool IsOwnUser(std::optional<bool> thisUser) { return thisUser.value_or(false); }

enum class HandOverOutcome {
    Delivered,    // the running copy acknowledged the arguments
    NoServer,     // nobody of ours listens: no socket, a stale one, or one of another user
    Unanswered,   // a listener took the connection but not the arguments: they may be sent again
    Unconfirmed,  // the arguments went out but no acknowledgement came: sending them again could list them twice
};

int Remaining(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(1, deadline.remainingTime()));
}

// Waits for one byte from the socket; empty when none came in time.
std::optional<char> ReadByte(QLocalSocket& socket, int timeoutMs) {
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMs)) return std::nullopt;
    char byte = 0;
    if (socket.read(&byte, 1) != 1) return std::nullopt;
    return byte;
}

// deadline bounds the wait for the acknowledgement once the arguments are out: a running copy acknowledges as soon
// as it has read them, and however long it then takes to list them, they are not sent again.
HandOverOutcome HandOver(const std::string& socketPath, const std::string& message, const QDeadlineTimer& deadline) {
    const int timeoutMs = Remaining(deadline);
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    if (!socket.waitForConnected(std::min(kConnectTimeoutMs, timeoutMs))) {
        switch (socket.error()) {
            case QLocalSocket::ServerNotFoundError:
            case QLocalSocket::ConnectionRefusedError:  // the socket a crashed copy left behind
            case QLocalSocket::SocketAccessError: return HandOverOutcome::NoServer;
            default: return HandOverOutcome::Unanswered;
        }
    }
    // Files go to a copy of the same user only, as they come from one.
    if (!IsOwnUser(platform::PeerIsThisUser(socket.socketDescriptor()))) return HandOverOutcome::NoServer;
    const int answerMs = std::min(kAnswerTimeoutMs, timeoutMs);
    // Nothing is sent before the running copy shows that it handles connections: a copy that cannot must not find
    // the files waiting when it comes back, after this one has reported them not handed over.
    if (ReadByte(socket, answerMs) != kHandOverHello) return HandOverOutcome::Unanswered;
    if (socket.write(message.data(), static_cast<qint64>(message.size())) != static_cast<qint64>(message.size()))
        return HandOverOutcome::Unconfirmed;
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(Remaining(deadline))) return HandOverOutcome::Unconfirmed;
    if (ReadByte(socket, Remaining(deadline)) != kHandOverAck) return HandOverOutcome::Unconfirmed;
    return HandOverOutcome::Delivered;
}

// Whether a copy of ours takes connections at the socket; nothing is sent to it.
bool AnswersAsOurs(const std::string& socketPath) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    const bool ours = IsOwnUser(platform::PeerIsThisUser(socket.socketDescriptor()));
    socket.abort();
    return ours;
}

// One incoming hand-over: reads the message, passes it on, acknowledges it and goes.
class HandOverConnection : public QObject {
public:
    using Receiver = std::function<void(HandOverKind, const std::vector<std::string>&)>;

    HandOverConnection(QLocalSocket* socket, Receiver receiver, QObject* parent)
        : QObject(parent), socket_(socket), receiver_(std::move(receiver)) {
        socket_->setParent(this);
        connect(socket_, &QLocalSocket::readyRead, this, &HandOverConnection::Read);
        connect(socket_, &QLocalSocket::disconnected, this, &QObject::deleteLater);
        connect(&deadline_, &QTimer::timeout, this, &HandOverConnection::Drop);
        deadline_.setSingleShot(true);
        deadline_.start(kConnectionDeadlineMs);
        socket_->write(&kHandOverHello, 1);
        // The message may have arrived with the connection.
        if (socket_->bytesAvailable() > 0) QTimer::singleShot(0, this, &HandOverConnection::Read);
    }

private:
    void Read() {
        if (reader_.state() != HandOverReader::State::Incomplete) return;
        const QByteArray piece = socket_->readAll();
        switch (reader_.Feed(std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())))) {
            case HandOverReader::State::Incomplete: return;
            case HandOverReader::State::Invalid: Drop(); return;
            case HandOverReader::State::Complete:
                deadline_.stop();
                // The sender learns that its files are taken before they are listed, however many they are.
                socket_->write(&kHandOverAck, 1);
                socket_->flush();
                receiver_(reader_.Kind(), reader_.Arguments());
                // Leaves once the answer is out.
                socket_->disconnectFromServer();
                return;
        }
    }

    void Drop() {
        socket_->abort();
        deleteLater();
    }

    QLocalSocket* socket_;
    Receiver receiver_;
    HandOverReader reader_;
    QTimer deadline_;
};

}  // namespace

// ---- wire format ----

std::optional<std::string> EncodeHandOver(const std::vector<std::string>& arguments, HandOverKind kind) {
    if (arguments.size() > kHandOverMaxArguments) return std::nullopt;
    if (kind == HandOverKind::FreeSpace && arguments.size() != 1) return std::nullopt;
    std::size_t total = kHandOverMagic.size() + 4;
    for (const auto& argument : arguments) {
        total += 4 + argument.size();
        if (total > kHandOverMaxBytes) return std::nullopt;
    }
    std::string message;
    message.reserve(total);
    message.append(kind == HandOverKind::FreeSpace ? kFreeSpaceMagic : kHandOverMagic);
    AppendUint32(message, static_cast<std::uint32_t>(arguments.size()));
    for (const auto& argument : arguments) {
        AppendUint32(message, static_cast<std::uint32_t>(argument.size()));
        message.append(argument);
    }
    return message;
}

HandOverReader::State HandOverReader::Feed(std::string_view bytes) {
    if (state_ == State::Complete && !bytes.empty()) state_ = State::Invalid;
    if (state_ != State::Incomplete) return state_;
    if (bytes.size() > kHandOverMaxBytes - buffer_.size()) return state_ = State::Invalid;
    buffer_.append(bytes);
    Parse();
    return state_;
}

void HandOverReader::Parse() {
    if (!count_) {
        const std::size_t header = kHandOverMagic.size() + 4;
        // A wrong start is known as soon as its bytes are there.
        const std::size_t seen = std::min(buffer_.size(), kHandOverMagic.size());
        const std::string_view start = std::string_view(buffer_).substr(0, seen);
        if (start != kHandOverMagic.substr(0, seen) && start != kFreeSpaceMagic.substr(0, seen)) {
            state_ = State::Invalid;
            return;
        }
        if (buffer_.size() < header) return;
        kind_ = start == kFreeSpaceMagic ? HandOverKind::FreeSpace : HandOverKind::Files;
        count_ = ReadUint32(buffer_, kHandOverMagic.size());
        // A request names one folder, no more and no less.
        if (*count_ > kHandOverMaxArguments || (kind_ == HandOverKind::FreeSpace && *count_ != 1)) {
            state_ = State::Invalid;
            return;
        }
        offset_ = header;
    }
    while (arguments_.size() < *count_) {
        if (buffer_.size() - offset_ < 4) return;
        const std::uint32_t length = ReadUint32(buffer_, offset_);
        if (length > kHandOverMaxBytes) {
            state_ = State::Invalid;
            return;
        }
        if (buffer_.size() - offset_ - 4 < length) return;
        arguments_.emplace_back(buffer_, offset_ + 4, length);
        offset_ += 4 + length;
    }
    state_ = offset_ == buffer_.size() ? State::Complete : State::Invalid;
    buffer_.clear();
    buffer_.shrink_to_fit();
}

// ---- channel ----

std::string InstanceIdentity(std::string_view programPath) {
    const QByteArray folded =
        QString::fromUtf8(programPath.data(), static_cast<qsizetype>(programPath.size())).toLower().toUtf8();
    return QCryptographicHash::hash(folded, QCryptographicHash::Sha256).toHex().left(kIdentityHexDigits).toStdString();
}

std::optional<InstanceChannel> InstanceChannelFor(std::string_view programPath) {
    // Every entry is the identity and a suffix; the POSIX socket's (".socket") is the longest, and its path must fit
    // the system's limit.
    const std::size_t longest =
        kIdentityHexDigits + std::max({std::strlen(".socket"), std::strlen(kLockSuffix), std::strlen(kAliveSuffix)});
    const auto folder = platform::PrivateRuntimeFolder(kRuntimeFolderName, longest);
    if (!folder) return std::nullopt;
    const std::string identity = InstanceIdentity(programPath);
    const auto socket = platform::InstanceChannelName(*folder, identity);
    if (!socket) return std::nullopt;
    const std::string base = *folder + "/" + identity;
    return InstanceChannel{*socket, base + kLockSuffix, base + kAliveSuffix};
}

// ---- component ----

TAppInstances::TAppInstances(std::string programPath) : programPath_(std::move(programPath)) {
    // A machine that is slow to start copies, or a test that freezes one, may set its own bound.
    if (const auto wait = platform::EnvironmentValue(kWaitVariable)) {
        bool ok = false;
        const int ms = QString::fromStdString(*wait).toInt(&ok);
        if (ok && ms > 0) waitLimitMs_ = ms;
    }
}

// Closing the server takes its socket away, so the next copy to start finds none and listens itself.
TAppInstances::~TAppInstances() = default;

TAppInstances::StartResult TAppInstances::Start(const std::vector<std::string>& arguments, HandOverKind kind) {
    const auto channel = InstanceChannelFor(programPath_);
    std::vector<std::string> names;
    names.reserve(arguments.size());
    for (const std::string& argument : arguments) names.push_back(MakeAbsolutePath(argument));
    const auto message = EncodeHandOver(names, kind);
    if (!channel || !message) return StartResult::Alone;
    // Copies started together take turns from here until one of them listens; the later ones then find it. A lock
    // that cannot be had does not stop the start: the copy then merely competes without turns.
    const auto turn = platform::ExclusiveFileLock::Acquire(channel->lockPath);
    const QDeadlineTimer deadline(waitLimitMs_);
    for (;;) {
        const HandOverOutcome outcome = HandOver(channel->socketPath, *message, deadline);
        if (outcome == HandOverOutcome::Delivered) return StartResult::Forwarded;
        if (outcome == HandOverOutcome::Unconfirmed) return StartResult::Unanswered;
        // Nobody took the files. Only a copy that no longer lives leaves its lock: then its socket is a leftover.
        bool held = false;
        if (auto alive = platform::ExclusiveFileLock::TryAcquire(channel->alivePath, &held)) {
            alive_ = std::move(alive);
            break;
        }
        // Without a lock to tell, the copy goes on as before there were any.
        if (!held) break;
        if (deadline.hasExpired()) return StartResult::Unanswered;
        QThread::msleep(kRetryPauseMs);
    }
    return BecomeTheRunningCopy(channel->socketPath);
}

TAppInstances::StartResult TAppInstances::StartWithoutHandOver() {
    const auto channel = InstanceChannelFor(programPath_);
    if (!channel) return StartResult::Alone;
    // The same turns as Start: a copy that starts beside this one either finds it listening or is found by it.
    const auto turn = platform::ExclusiveFileLock::Acquire(channel->lockPath);
    bool held = false;
    if (auto alive = platform::ExclusiveFileLock::TryAcquire(channel->alivePath, &held))
        alive_ = std::move(alive);
    else if (held || AnswersAsOurs(channel->socketPath))  // without a lock to tell, only the socket can
        return StartResult::OtherRuns;
    return BecomeTheRunningCopy(channel->socketPath);
}

TAppInstances::StartResult TAppInstances::BecomeTheRunningCopy(const std::string& socketPath) {
    switch (Listen(socketPath)) {
        case ListenResult::Listening: return StartResult::Running;
        case ListenResult::Taken: alive_.reset(); return StartResult::Taken;
        case ListenResult::Failed: break;
    }
    alive_.reset();
    return StartResult::Alone;
}

std::string TAppInstances::AloneText() {
    return "blanq: no private folder for Blanq's copies to meet in; this copy runs on its own and takes no files from "
           "others\n";
}

std::string TAppInstances::UnansweredText() {
    return "blanq: the running copy of Blanq does not answer; the files were not handed over to it\n";
}

std::string TAppInstances::TakenText() {
    return "blanq: the channel between copies of Blanq is held by another user or cannot be verified; this copy does "
           "not start\n";
}

TAppInstances::ListenResult TAppInstances::Listen(const std::string& socketPath) {
    const QString name = QString::fromStdString(socketPath);
    // Held until the server's own instances keep the name (Windows), so nobody else's can come between.
    const auto claim = platform::ChannelClaim::Claim(socketPath);
    if (!claim) return ListenResult::Taken;
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever is left at the name belongs to no living copy of ours: the starting copy holds the turn, and the
    // lock of the living copy.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) return ListenResult::Failed;
    server_ = std::move(server);
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] { AcceptHandOvers(); });
    return ListenResult::Listening;
}

void TAppInstances::AcceptHandOvers() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The socket's folder admits only this user; the check holds even where file permissions are not kept.
        if (!IsOwnUser(platform::PeerIsThisUser(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new HandOverConnection(
            socket, [this](HandOverKind kind, const std::vector<std::string>& arguments) { Deliver(kind, arguments); },
            server_.get());
    }
}

void TAppInstances::SetMainWindow(QWidget* window) { window_ = window; }

void TAppInstances::Deliver(HandOverKind kind, const std::vector<std::string>& arguments) {
    BringToFront();
    if (kind == HandOverKind::FreeSpace) {
        if (OnFreeSpaceReceived) OnFreeSpaceReceived(arguments.front());
        return;
    }
    if (OnCmdLineReceived) OnCmdLineReceived(arguments);
}

void TAppInstances::BringToFront() {
    if (!window_) return;
    // A window manager may keep the focus where the user is; the window then only asks for attention.
    if (window_->isMinimized()) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace blanq
