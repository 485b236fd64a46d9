// The HTTP client of the update check: one asynchronous GET at a time on the calling thread's event loop, with the
// request settings as properties, a stream that receives the body and one notification when the request is done.
#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QList>
#include <QSslCertificate>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class QNetworkAccessManager;
class QTimer;

namespace blanq {

// The kind of request a done notification is about.
enum class THttpRequest { httpGET, httpHEAD, httpPOST };

// The error code of a request that got no answer within its time limit (Qt Network's own number for it).
inline constexpr std::uint16_t kHttpTimeoutError = QNetworkReply::TimeoutError;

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
    std::string RequestVer = "1.1";  // "1.1"; "2" also allows HTTP/2
    std::string Accept;
    std::string AcceptLanguage;      // sent as Accept-Language
    // Empty host: a direct connection, whatever the system's proxy settings say.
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
    // A request not done within this time is ended with kHttpTimeoutError.
    std::chrono::milliseconds Timeout{std::chrono::seconds(60)};

    RequestDoneHandler OnRequestDone;

    // About the last request.
    bool BodyCut() const { return bodyCut_; }
    int StatusCode() const { return statusCode_; }   // 0 when no status line arrived
    bool Running() const { return reply_ != nullptr; }

private:
    void ReadBody();
    void ReplyFinished();
    void TimedOut();

    QNetworkAccessManager* manager_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QTimer* deadline_ = nullptr;
    bool bodyCut_ = false;
    bool timedOut_ = false;
    int statusCode_ = 0;
};

}  // namespace blanq
