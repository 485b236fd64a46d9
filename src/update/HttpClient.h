// The HTTP client of the update check: one asynchronous GET at a time on the calling thread's event loop, with the
// request settings as properties, a stream that receives the body and one notification when the request is done.
// It speaks HTTP/1.1 itself over a TCP or TLS socket of that thread, so everything it reads is bounded: the reply's
// head, its body and its time, and stopping a request ends its connection at once. HttpReplyReader reads the replies.
#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "update/HttpReplyReader.h"

class QTcpSocket;
class QTimer;

namespace blanq {

// The kind of request a done notification is about.
enum class THttpRequest { httpGET, httpHEAD, httpPOST };

// The error codes of a done notification are Qt Network's numbers (QNetworkReply::NetworkError).
// A request that got no whole answer within its time limit.
inline constexpr std::uint16_t kHttpTimeoutError = QNetworkReply::TimeoutError;
// A reply that breaks the protocol, or whose head is longer than MaxHeadSize.
inline constexpr std::uint16_t kHttpProtocolError = QNetworkReply::ProtocolFailure;

class HttpClient : public QObject {
    Q_OBJECT

public:
    // sender, request kind, error code: 0 when a reply arrived, whatever its status, else the Qt Network error number.
    using RequestDoneHandler = std::function<void(HttpClient* sender, THttpRequest request, std::uint16_t error)>;

    explicit HttpClient(QObject* owner = nullptr);
    // A request in flight is dropped; its done notification never comes.
    ~HttpClient() override;

    // Starts a GET of URL and returns at once. Throws std::logic_error when a request is already running or no
    // receive stream is set.
    void GetASync();

    // Request settings.
    std::string URL;
    std::string Agent;               // sent as User-Agent
    std::string RequestVer = "1.1";  // kept for the callers; the request always goes out as HTTP/1.1
    std::string Accept;
    std::string AcceptLanguage;  // sent as Accept-Language
    // Empty host: a direct connection, whatever the system's proxy settings say. Otherwise an HTTP proxy that is
    // asked to open a tunnel to the server (CONNECT).
    std::string ProxyHost;
    std::string ProxyPort;
    std::string ProxyUsername;
    std::string ProxyPassword;
    // The TLS context of https requests: the certificate chain and the host name are always verified, against
    // these authorities, or the system's when there are none.
    QList<QSslCertificate> TrustedAuthorities;

    // Receives the body. A body longer than MaxBodySize is cut to that size, the transfer is stopped, and the request
    // counts as answered (BodyCut tells).
    std::string* RcvdStream = nullptr;
    std::size_t MaxBodySize = 64 * 1024;
    // The status line and headers of a reply (each redirect's, and the chunk trailers) may take this many bytes; a
    // longer head ends the request with kHttpProtocolError.
    std::size_t MaxHeadSize = 64 * 1024;
    // A request not done within this time, redirects included, is ended with kHttpTimeoutError.
    std::chrono::milliseconds Timeout{std::chrono::seconds(60)};

    RequestDoneHandler OnRequestDone;

    // About the last request.
    bool BodyCut() const { return bodyCut_; }
    int StatusCode() const { return statusCode_; }  // 0 when no status line arrived
    bool Running() const { return running_; }

private:
    void Connect(const QUrl& url, const QByteArray& target);
    void SendRequest();
    void ReadSome();
    void Consume();
    void Redirect(const std::string& location);
    void Deliver(std::string_view bytes);
    void PeerClosed();
    void SocketFailed(QAbstractSocket::SocketError error);
    void DropSocket();
    void Finish(std::uint16_t code);

    QTcpSocket* socket_ = nullptr;
    QTimer* deadline_ = nullptr;
    QUrl url_;
    QByteArray target_;  // of the request line
    int redirects_ = 0;
    bool running_ = false;
    bool bodyCut_ = false;
    int statusCode_ = 0;
    HttpReplyReader reply_;  // of the connection open now
};

}  // namespace blanq
