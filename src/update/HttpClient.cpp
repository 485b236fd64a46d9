#include "update/HttpClient.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace blanq {
namespace {

// No more than this waits in the socket's own buffer; the rest stays with the system until it is read.
constexpr qint64 kSocketBufferSize = 64 * 1024;
// Redirects followed for one request before it counts as failed (as many as Qt Network allows).
constexpr int kMostRedirects = 50;
// Interim answers (1xx) taken before the real one; a server that sends nothing else breaks the protocol.
constexpr int kMostInterimAnswers = 16;
// The longest chunk-size line of a chunked body.
constexpr qsizetype kMostChunkLine = 1024;

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

bool IsSecure(const QUrl& url) { return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; }

bool IsHttp(const QUrl& url) {
    return IsSecure(url) || url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

int DefaultPort(const QUrl& url) { return IsSecure(url) ? 443 : 80; }

// The target of the first request line: the path and query of the address exactly as the caller wrote them, so its
// percent-encoding reaches the server unchanged ("%7E" stays "%7E", where a parsed address would give "~"); "/" when
// it has no path. Only bytes that cannot stand in a request line (controls, spaces, bytes above 0x7E) are
// percent-encoded, so no address can split the request.
QByteArray AddressTarget(std::string_view address) {
    const std::size_t schemeEnd = address.find("://");
    std::string_view rest = schemeEnd == std::string_view::npos ? std::string_view() : address.substr(schemeEnd + 3);
    const std::size_t pathStart = rest.find_first_of("/?#");
    rest = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
    rest = rest.substr(0, rest.find('#'));
    QByteArray target;
    if (rest.empty() || rest.front() != '/') target += '/';
    for (const char c : rest) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F) {
            target += c;
        } else {
            constexpr char kHex[] = "0123456789ABCDEF";
            target += '%';
            target += kHex[byte >> 4];
            target += kHex[byte & 0x0F];
        }
    }
    return target;
}

// The target of the request line of a redirect, as Qt Network writes it.
QByteArray RequestTarget(const QUrl& url) {
    QUrl copy = url;
    QUrl::FormattingOptions format(QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded |
                                   QUrl::RemoveScheme | QUrl::RemoveAuthority);
    if (copy.path().isEmpty())
        copy.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    return copy.toEncoded(format);
}

// The Host header: the host in ASCII form, an IPv6 address in brackets, the port unless it is the scheme's own.
QByteArray HostHeader(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    const int port = url.port();
    if (port != -1 && port != DefaultPort(url)) host += ':' + QByteArray::number(port);
    return host;
}

// A socket's failure as Qt Network's error number.
std::uint16_t NetworkErrorOf(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
        case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
        case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
        case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError: return QNetworkReply::SslHandshakeFailedError;
        case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
        case QAbstractSocket::ProxyConnectionClosedError: return QNetworkReply::ProxyConnectionClosedError;
        case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
        case QAbstractSocket::ProxyConnectionTimeoutError: return QNetworkReply::ProxyTimeoutError;
        case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::ProxyAuthenticationRequiredError;
        case QAbstractSocket::ProxyProtocolError: return QNetworkReply::UnknownProxyError;
        default: return QNetworkReply::UnknownNetworkError;
    }
}

// A header value's decimal number; empty when it is none or out of range.
std::optional<std::int64_t> DecimalValue(const QByteArray& text) {
    if (text.isEmpty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The size of a chunk-size line (hexadecimal digits, then optional extensions after ";").
std::optional<std::int64_t> ChunkSizeValue(const QByteArray& line) {
    const qsizetype end = line.indexOf(';');
    const QByteArray digits = (end < 0 ? line : line.left(end)).trimmed();
    if (digits.isEmpty() || digits.size() > 15) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9')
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

}  // namespace

HttpClient::HttpClient(QObject* owner) : QObject(owner), deadline_(new QTimer(this)) {
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] { Finish(kHttpTimeoutError); });
}

HttpClient::~HttpClient() { DropSocket(); }

void HttpClient::GetASync() {
    if (running_) throw std::logic_error("a request is already running");
    if (!RcvdStream) throw std::logic_error("no receive stream");

    running_ = true;
    bodyCut_ = false;
    statusCode_ = 0;
    redirects_ = 0;
    interimAnswers_ = 0;
    deadline_->start(Timeout);
    Connect(QUrl(FromUtf8(URL)), AddressTarget(URL));
}

void HttpClient::Connect(const QUrl& url, const QByteArray& target) {
    url_ = url;
    target_ = target;
    in_.clear();
    phase_ = Phase::Head;
    headLines_.clear();
    headBytes_ = 0;
    left_ = 0;
    untilClose_ = false;
    if (!url.isValid() || !IsHttp(url) || url.host().isEmpty()) {
        // Reported from the event loop like every other end.
        QMetaObject::invokeMethod(
            this, [this] { Finish(QNetworkReply::ProtocolUnknownError); }, Qt::QueuedConnection);
        return;
    }

    const bool secure = IsSecure(url);
    QSslSocket* tls = secure ? new QSslSocket(this) : nullptr;
    socket_ = tls ? tls : new QTcpSocket(this);
    socket_->setReadBufferSize(kSocketBufferSize);
    if (ProxyHost.empty()) {
        socket_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    } else {
        socket_->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, FromUtf8(ProxyHost),
                                        static_cast<quint16>(FromUtf8(ProxyPort).toUInt()), FromUtf8(ProxyUsername),
                                        FromUtf8(ProxyPassword)));
    }
    connect(socket_, &QAbstractSocket::readyRead, this, &HttpClient::ReadSome);
    connect(socket_, &QAbstractSocket::disconnected, this, &HttpClient::PeerClosed);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &HttpClient::SocketFailed);
    const auto port = static_cast<quint16>(url.port(DefaultPort(url)));
    if (tls) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!TrustedAuthorities.isEmpty()) config.setCaCertificates(TrustedAuthorities);
        config.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        tls->setSslConfiguration(config);
        connect(tls, &QSslSocket::encrypted, this, &HttpClient::SendRequest);
        // The name the certificate must carry is the host of the address.
        tls->connectToHostEncrypted(url.host(), port);
    } else {
        connect(socket_, &QAbstractSocket::connected, this, &HttpClient::SendRequest);
        socket_->connectToHost(url.host(), port);
    }
}

void HttpClient::SendRequest() {
    if (!socket_) return;
    QByteArray request = "GET " + target_ + " HTTP/1.1\r\n";
    request += "Host: " + HostHeader(url_) + "\r\n";
    if (!Agent.empty()) request += "User-Agent: " + Bytes(Agent) + "\r\n";
    if (!Accept.empty()) request += "Accept: " + Bytes(Accept) + "\r\n";
    if (!AcceptLanguage.empty()) request += "Accept-Language: " + Bytes(AcceptLanguage) + "\r\n";
    // An uncompressed body: its size on the wire is the size that is kept, so the cap holds against a compressed bomb.
    request += "Accept-Encoding: identity\r\n";
    request += "Connection: close\r\n\r\n";
    socket_->write(request);
}

void HttpClient::ReadSome() {
    if (!socket_) return;
    // The socket holds at most its buffer size; what is not used at once is a part of a line or of the head, which
    // Consume bounds.
    in_ += socket_->readAll();
    Consume();
}

bool HttpClient::TakeLine(QByteArray& line) {
    const qsizetype end = in_.indexOf('\n');
    if (end < 0) return false;
    line = in_.left(end);
    if (line.endsWith('\r')) line.chop(1);
    in_.remove(0, end + 1);
    return true;
}

void HttpClient::Consume() {
    while (running_ && socket_) {
        switch (phase_) {
            case Phase::Head:
            case Phase::Trailer:
                if (!TakeHeadLine()) return;
                break;
            case Phase::Body:
            case Phase::ChunkData: {
                if (in_.isEmpty()) return;
                const qsizetype size =
                    untilClose_ ? in_.size() : static_cast<qsizetype>(std::min<std::int64_t>(left_, in_.size()));
                Deliver(size);
                if (!running_) return;
                if (!untilClose_ && left_ == 0) {
                    if (phase_ == Phase::Body) {
                        Finish(0);
                        return;
                    }
                    phase_ = Phase::ChunkEnd;
                }
                break;
            }
            case Phase::ChunkSize:
            case Phase::ChunkEnd: {
                QByteArray line;
                if (!TakeLine(line)) {
                    if (in_.size() > kMostChunkLine) Finish(kHttpProtocolError);
                    return;
                }
                if (phase_ == Phase::ChunkEnd) {
                    if (!line.isEmpty()) {
                        Finish(kHttpProtocolError);
                        return;
                    }
                    phase_ = Phase::ChunkSize;
                    break;
                }
                const std::optional<std::int64_t> size =
                    line.size() > kMostChunkLine ? std::nullopt : ChunkSizeValue(line);
                if (!size) {
                    Finish(kHttpProtocolError);
                    return;
                }
                left_ = *size;
                if (left_ == 0) {
                    phase_ = Phase::Trailer;
                    headLines_.clear();
                    headBytes_ = 0;
                } else {
                    phase_ = Phase::ChunkData;
                }
                break;
            }
        }
    }
}

// One line of the head or of the trailers; false when the line is not whole yet.
bool HttpClient::TakeHeadLine() {
    const qsizetype end = in_.indexOf('\n');
    const std::size_t lineBytes = static_cast<std::size_t>(end < 0 ? in_.size() : end + 1);
    if (headBytes_ + lineBytes > MaxHeadSize) {
        Finish(kHttpProtocolError);
        return false;
    }
    QByteArray line;
    if (!TakeLine(line)) return false;
    headBytes_ += lineBytes;
    if (!line.isEmpty()) {
        headLines_.append(line);
        return true;
    }
    if (phase_ == Phase::Trailer) {
        Finish(0);
        return false;
    }
    // Empty lines before the status line are no part of the reply.
    if (headLines_.isEmpty()) return true;
    TakeHead();
    return running_;
}

void HttpClient::TakeHead() {
    const QList<QByteArray> lines = std::move(headLines_);
    headLines_.clear();
    headBytes_ = 0;

    // "HTTP/1.x NNN reason"
    const QByteArray& status = lines.first();
    const bool statusLineOk =
        status.size() >= 12 && status.startsWith("HTTP/1.") && status[8] == ' ' &&
        std::all_of(status.begin() + 9, status.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }) &&
        (status.size() == 12 || status[12] == ' ');
    if (!statusLineOk) {
        Finish(kHttpProtocolError);
        return;
    }
    const int code = status.mid(9, 3).toInt();

    QByteArray location, transferEncoding;
    std::optional<std::int64_t> length;
    bool lengthBroken = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "location") {
            location = value;
        } else if (name == "transfer-encoding") {
            transferEncoding = value.toLower();
        } else if (name == "content-length") {
            const std::optional<std::int64_t> v = DecimalValue(value);
            if (!v || (length && *length != *v)) lengthBroken = true;
            length = v;
        }
    }

    // An interim answer: the real one follows.
    if (code >= 100 && code < 200) {
        if (++interimAnswers_ > kMostInterimAnswers) Finish(kHttpProtocolError);
        return;
    }
    statusCode_ = code;

    // Redirects are followed, but never from https to http.
    const bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    if (redirect && !location.isEmpty()) {
        Redirect(location);
        return;
    }

    if (code == 204 || code == 304) {
        Finish(0);
    } else if (transferEncoding.endsWith("chunked")) {
        phase_ = Phase::ChunkSize;
    } else if (lengthBroken) {
        Finish(kHttpProtocolError);
    } else if (length) {
        left_ = *length;
        phase_ = Phase::Body;
        if (left_ == 0) Finish(0);
    } else {
        untilClose_ = true;
        phase_ = Phase::Body;
    }
}

void HttpClient::Redirect(const QByteArray& location) {
    const QUrl target = url_.resolved(QUrl(QString::fromUtf8(location)));
    if (++redirects_ > kMostRedirects) {
        Finish(QNetworkReply::TooManyRedirectsError);
        return;
    }
    if (!target.isValid() || !IsHttp(target)) {
        Finish(QNetworkReply::ProtocolUnknownError);
        return;
    }
    if (IsSecure(url_) && !IsSecure(target)) {
        Finish(QNetworkReply::InsecureRedirectError);
        return;
    }
    statusCode_ = 0;
    DropSocket();
    Connect(target, RequestTarget(target));
}

void HttpClient::Deliver(qsizetype size) {
    const std::size_t room = MaxBodySize - std::min(MaxBodySize, RcvdStream->size());
    const auto take = static_cast<std::size_t>(size);
    RcvdStream->append(in_.constData(), std::min(take, room));
    in_.remove(0, size);
    if (!untilClose_) left_ -= size;
    if (take > room) {
        bodyCut_ = true;
        Finish(0);
    }
}

void HttpClient::PeerClosed() {
    if (!running_ || !socket_) return;
    // What arrived before the end is read first.
    in_ += socket_->readAll();
    Consume();
    if (!running_) return;
    // Only a body that lasts until the connection ends is complete now.
    Finish(phase_ == Phase::Body && untilClose_ ? 0 : QNetworkReply::RemoteHostClosedError);
}

void HttpClient::SocketFailed(QAbstractSocket::SocketError error) {
    if (!running_) return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        PeerClosed();
        return;
    }
    Finish(NetworkErrorOf(error));
}

void HttpClient::DropSocket() {
    if (!socket_) return;
    QTcpSocket* const socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HttpClient::Finish(std::uint16_t code) {
    if (!running_) return;
    running_ = false;
    deadline_->stop();
    DropSocket();
    in_.clear();
    in_.squeeze();
    headLines_.clear();

    // Reported from the event loop, not from inside a socket's signal: the handler may free this client.
    QMetaObject::invokeMethod(
        this,
        [this, code] {
            const RequestDoneHandler handler = OnRequestDone;
            if (handler) handler(this, THttpRequest::httpGET, code);
        },
        Qt::QueuedConnection);
}

}  // namespace blanq
