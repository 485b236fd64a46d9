// A server on 127.0.0.1 that answers HTTP requests the way a broken or hostile server does: it resets the
// connection, streams a body or a header of a gigabyte, answers one byte a second, sends bytes that are no UTF-8, or
// takes the connection and never says a word. What it streams is made as it goes, never held whole.
// Header-only for the Qt Test programs, which link Qt Network.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace blanq::test {

// One way of misbehaving, from the moment the connection is taken.
struct Misbehaviour {
    // What is streamed after head, until streamBytes have gone or the peer has gone.
    enum class Stream {
        None,
        Body,    // filler bytes
        Chunks,  // filler bytes in chunked transfer coding
        Repeat,  // head again and again
    };
    // What happens when everything has been written.
    enum class End { Close, Reset, Hang };

    bool readRequest = true;  // false: the request is never read
    QByteArray head;          // written once the request has arrived
    QByteArray laterHead;     // when not empty: written instead of head on every later connection
    Stream stream = Stream::None;
    std::int64_t streamBytes = 0;
    End end = End::Close;
    std::chrono::milliseconds endDelay{0};   // between the last byte and the end
    std::chrono::milliseconds byteEvery{0};  // 0: all at once; else head is written one byte per period

    static constexpr std::int64_t kGigabyte = std::int64_t{1} << 30;

    // The status line and headers of a reply with these extra header lines.
    static QByteArray Head(const QByteArray& extra) {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + extra + "Connection: close\r\n\r\n";
    }
    static QByteArray Reply(const QByteArray& body) {
        return Head("Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body;
    }

    static Misbehaviour ResetOnAccept() {
        Misbehaviour m;
        m.readRequest = false;
        m.end = End::Reset;
        return m;
    }
    static Misbehaviour ResetAfterRequest() {
        Misbehaviour m;
        m.end = End::Reset;
        return m;
    }
    // After the status line and half a header line.
    static Misbehaviour ResetInHeaders() {
        Misbehaviour m;
        m.head = "HTTP/1.1 200 OK\r\nContent-Ty";
        m.end = End::Reset;
        m.endDelay = std::chrono::milliseconds(50);
        return m;
    }
    // After the first bytes of a body whose length was announced.
    static Misbehaviour ResetInBody() {
        Misbehaviour m;
        m.head = Head("Content-Length: 100\r\n") + "1.2";
        m.end = End::Reset;
        m.endDelay = std::chrono::milliseconds(50);
        return m;
    }
    // A body of a gigabyte, announced by its length, or in chunks without one.
    static Misbehaviour Gigabyte(bool chunked) {
        Misbehaviour m;
        m.head = chunked ? Head("Transfer-Encoding: chunked\r\n")
                         : Head("Content-Length: " + QByteArray::number(qint64{kGigabyte}) + "\r\n");
        m.stream = chunked ? Stream::Chunks : Stream::Body;
        m.streamBytes = kGigabyte;
        return m;
    }
    // One header line that goes on for a gigabyte.
    static Misbehaviour GigabyteHeader() {
        Misbehaviour m;
        m.head = "HTTP/1.1 200 OK\r\nX-Filler: ";
        m.stream = Stream::Body;
        m.streamBytes = kGigabyte;
        return m;
    }
    // A whole, good reply, one byte per period.
    static Misbehaviour Trickle(const QByteArray& body, std::chrono::milliseconds every) {
        Misbehaviour m;
        m.head = Reply(body);
        m.byteEvery = every;
        return m;
    }
    // The same whole answer to every request, or another one from the second connection on.
    static Misbehaviour Answer(const QByteArray& whole, const QByteArray& later = QByteArray()) {
        Misbehaviour m;
        m.head = whole;
        m.laterHead = later;
        return m;
    }
    // Reads the request and keeps the connection open without a word.
    static Misbehaviour Silent() {
        Misbehaviour m;
        m.end = End::Hang;
        return m;
    }
    // Takes the connection and never even reads from it.
    static Misbehaviour Mute() {
        Misbehaviour m;
        m.readRequest = false;
        m.end = End::Hang;
        return m;
    }
};

// A certificate and its key, for a server that speaks TLS.
using ServerIdentity = std::pair<QSslCertificate, QSslKey>;

class HostileHttpServer : public QTcpServer {
public:
    // Plain HTTP, or HTTP over TLS with the identity given.
    explicit HostileHttpServer(Misbehaviour how, std::optional<ServerIdentity> tls = std::nullopt)
        : how_(std::move(how)), tls_(std::move(tls)) {
        listen(QHostAddress::LocalHost, 0);
        filler_ = QByteArray(kPiece, '7');
    }
    ~HostileHttpServer() override {
        // The sockets are children of the server; nothing may be written once it goes.
        for (const QPointer<QTcpSocket>& socket : sockets_)
            if (socket) socket->disconnect();
    }

    // Scheme, host and port. A plain server may be named with "https" too: it then never begins the handshake.
    std::string BaseUrl(const char* scheme = nullptr) const {
        return std::string(scheme ? scheme : tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(serverPort());
    }

    // What happened so far.
    int connections = 0;
    int requests = 0;           // request heads received
    std::int64_t streamed = 0;  // bytes handed to the system after the head (filler and chunk framing)
    int peersGone = 0;          // connections the client closed or reset before the server ended them

    // No connection is being written to any more.
    bool Quiet() const {
        for (const QPointer<QTcpSocket>& socket : sockets_)
            if (socket && socket->state() == QAbstractSocket::ConnectedState && Queued(socket) > 0) return false;
        return !pumping_;
    }

protected:
    void incomingConnection(qintptr descriptor) override {
        QTcpSocket* socket = tls_ ? new QSslSocket(this) : new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (tls_) {
            auto* secure = static_cast<QSslSocket*>(socket);
            secure->setLocalCertificate(tls_->first);
            secure->setPrivateKey(tls_->second);
            secure->setPeerVerifyMode(QSslSocket::VerifyNone);
            secure->startServerEncryption();
        }
        ++connections;
        sockets_.append(socket);
        connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            if (!closing_) ++peersGone;
            pumping_ = false;
            socket->deleteLater();
        });
        connect(socket, &QAbstractSocket::errorOccurred, socket,
                [this](QAbstractSocket::SocketError) { pumping_ = false; });
        if (!how_.readRequest) {
            Respond(socket);
            return;
        }
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            if (head->endsWith("\r\n\r\n")) {
                socket->readAll();
                return;
            }
            *head += socket->readAll();
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0) return;
            head->truncate(end + 4);
            ++requests;
            Respond(socket);
        });
    }

private:
    static constexpr qsizetype kPiece = 64 * 1024;
    static constexpr qint64 kMostQueued = 256 * 1024;

    // What the socket still holds to send, encrypted bytes included.
    static qint64 Queued(const QTcpSocket* socket) {
        const auto* secure = qobject_cast<const QSslSocket*>(socket);
        return socket->bytesToWrite() + (secure ? secure->encryptedBytesToWrite() : 0);
    }

    void Respond(QTcpSocket* socket) {
        sent_ = 0;
        const QByteArray& head = connections > 1 && !how_.laterHead.isEmpty() ? how_.laterHead : how_.head;
        if (how_.byteEvery.count() > 0) {
            Trickle(socket, 0);
            return;
        }
        socket->write(head);
        if (how_.stream == Misbehaviour::Stream::None) {
            Finish(socket);
            return;
        }
        pumping_ = true;
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { Pump(socket); });
        if (auto* secure = qobject_cast<QSslSocket*>(socket))
            connect(secure, &QSslSocket::encryptedBytesWritten, socket, [this, socket] { Pump(socket); });
        Pump(socket);
    }

    void Trickle(QTcpSocket* socket, qsizetype at) {
        if (at >= how_.head.size()) {
            Finish(socket);
            return;
        }
        socket->write(how_.head.mid(at, 1));
        socket->flush();
        QTimer::singleShot(how_.byteEvery, socket, [this, socket, at] { Trickle(socket, at + 1); });
    }

    // Keeps a little queued in the socket until everything has gone: the stream is made piece by piece.
    void Pump(QTcpSocket* socket) {
        if (!pumping_ || socket->state() != QAbstractSocket::ConnectedState) return;
        while (Queued(socket) < kMostQueued && sent_ < how_.streamBytes) {
            const qint64 size = std::min<qint64>(kPiece, how_.streamBytes - sent_);
            QByteArray piece = filler_.left(size);
            if (how_.stream == Misbehaviour::Stream::Chunks)
                piece = QByteArray::number(size, 16) + "\r\n" + piece + "\r\n";
            else if (how_.stream == Misbehaviour::Stream::Repeat)
                piece = how_.head.repeated(std::max<qsizetype>(1, size / how_.head.size()));
            if (socket->write(piece) < 0) return;
            sent_ += size;
            streamed += piece.size();
        }
        if (sent_ >= how_.streamBytes) {
            pumping_ = false;
            if (how_.stream == Misbehaviour::Stream::Chunks) socket->write("0\r\n\r\n");
            Finish(socket);
        }
    }

    void Finish(QTcpSocket* socket) {
        if (how_.end == Misbehaviour::End::Hang) return;
        socket->flush();
        QTimer::singleShot(how_.endDelay, socket, [this, socket] {
            closing_ = true;
            if (how_.end == Misbehaviour::End::Reset) {
                // No lingering: closing sends a reset instead of the orderly end.
                const struct linger reset { 1, 0 };
                ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                socket->abort();
            } else {
                socket->disconnectFromHost();
            }
            closing_ = false;
        });
    }

    Misbehaviour how_;
    std::optional<ServerIdentity> tls_;
    QByteArray filler_;
    QList<QPointer<QTcpSocket>> sockets_;
    std::int64_t sent_ = 0;
    bool pumping_ = false;
    bool closing_ = false;
};

}  // namespace blanq::test
