#include "update/HttpClient.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace blanq {
namespace {

// No more than this waits in the socket's own buffer; the rest stays with the system until it is read.
constexpr qint64 kSocketBufferSize = 64 * 1024;
// Redirects followed for one request before it counts as failed (as many as Qt Network allows).
constexpr int kMostRedirects = 50;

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
    deadline_->start(Timeout);
    Connect(QUrl(FromUtf8(URL)), AddressTarget(URL));
}

void HttpClient::Connect(const QUrl& url, const QByteArray& target) {
    url_ = url;
    target_ = target;
    reply_ = HttpReplyReader(MaxHeadSize);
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
    // The socket holds at most its buffer size; what the reader keeps of it is a part of a line or of the head, which
    // it bounds.
    const QByteArray bytes = socket_->readAll();
    reply_.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    Consume();
}

void HttpClient::Consume() {
    while (running_ && socket_) {
        switch (reply_.Next()) {
            case HttpReplyReader::Event::More: return;
            case HttpReplyReader::Event::Head: {
                statusCode_ = reply_.Status();
                // Redirects are followed, but never from https to http.
                const int code = statusCode_;
                const bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
                if (redirect && !reply_.Location().empty()) {
                    Redirect(reply_.Location());
                    return;
                }
                break;
            }
            case HttpReplyReader::Event::Body: Deliver(reply_.BodyPart()); break;
            case HttpReplyReader::Event::End: Finish(0); return;
            case HttpReplyReader::Event::Broken: Finish(kHttpProtocolError); return;
            case HttpReplyReader::Event::Cut: Finish(QNetworkReply::RemoteHostClosedError); return;
        }
    }
}

void HttpClient::Redirect(const std::string& location) {
    const QUrl target = url_.resolved(QUrl(FromUtf8(location)));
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

void HttpClient::Deliver(std::string_view bytes) {
    const std::size_t room = MaxBodySize - std::min(MaxBodySize, RcvdStream->size());
    RcvdStream->append(bytes.data(), std::min(bytes.size(), room));
    if (bytes.size() > room) {
        bodyCut_ = true;
        Finish(0);
    }
}

void HttpClient::PeerClosed() {
    if (!running_ || !socket_) return;
    // What arrived before the end is read first; then only a body that lasts until the connection ends is whole.
    const QByteArray bytes = socket_->readAll();
    reply_.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    reply_.Close();
    Consume();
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
    reply_ = HttpReplyReader(MaxHeadSize);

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
