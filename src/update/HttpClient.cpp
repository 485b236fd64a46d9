#include "update/HttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace blanq {
namespace {

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

// Errors that Qt Network reports for a reply whose status line said 4xx or 5xx. The server answered, so the body
// counts as its reply.
bool IsStatusError(QNetworkReply::NetworkError error) {
    const int code = error;
    return (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError &&
            error != QNetworkReply::ContentReSendError) ||
           (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError);
}

}  // namespace

HttpClient::HttpClient(QObject* owner)
    : QObject(owner),
      manager_(new QNetworkAccessManager(this)),
      deadline_(new QTimer(this)) {
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, &HttpClient::TimedOut);
}

HttpClient::~HttpClient() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void HttpClient::GetASync() {
    if (reply_) throw std::logic_error("a request is already running");
    if (!RcvdStream) throw std::logic_error("no receive stream");

    if (ProxyHost.empty()) {
        manager_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    } else {
        manager_->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, FromUtf8(ProxyHost),
                                         static_cast<quint16>(FromUtf8(ProxyPort).toUInt()), FromUtf8(ProxyUsername),
                                         FromUtf8(ProxyPassword)));
    }

    QNetworkRequest request(QUrl(FromUtf8(URL)));
    request.setHeader(QNetworkRequest::UserAgentHeader, FromUtf8(Agent));
    request.setRawHeader("Accept", Bytes(Accept));
    request.setRawHeader("Accept-Language", Bytes(AcceptLanguage));
    // An uncompressed body: its size on the wire is the size that is kept, so the cap holds against a compressed bomb.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, RequestVer.starts_with('2'));
    // Redirects are followed, but never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!TrustedAuthorities.isEmpty()) tls.setCaCertificates(TrustedAuthorities);
        request.setSslConfiguration(tls);
    }

    bodyCut_ = false;
    timedOut_ = false;
    statusCode_ = 0;
    reply_ = manager_->get(request);
    // Qt Network keeps no more than this of the body in its own buffer; the rest waits in the socket.
    reply_->setReadBufferSize(static_cast<qint64>(MaxBodySize) + 1);
    connect(reply_, &QNetworkReply::readyRead, this, &HttpClient::ReadBody);
    connect(reply_, &QNetworkReply::finished, this, &HttpClient::ReplyFinished);
    deadline_->start(Timeout);
}

void HttpClient::ReadBody() {
    QNetworkReply* const reply = reply_;
    // Once aborted, the reply has nothing more to read.
    if (!reply || bodyCut_ || !reply->isOpen()) return;
    const QByteArray chunk = reply->readAll();
    const std::size_t room = MaxBodySize - std::min(MaxBodySize, RcvdStream->size());
    const std::size_t size = static_cast<std::size_t>(chunk.size());
    RcvdStream->append(chunk.constData(), std::min(size, room));
    if (size > room) {
        bodyCut_ = true;
        reply->abort();   // finishes the reply at once
    }
}

void HttpClient::TimedOut() {
    if (!reply_) return;
    timedOut_ = true;
    reply_->abort();
}

void HttpClient::ReplyFinished() {
    QNetworkReply* const reply = reply_;
    if (!reply) return;
    ReadBody();
    deadline_->stop();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    statusCode_ = status.isValid() ? status.toInt() : 0;
    const QNetworkReply::NetworkError error = reply->error();
    std::uint16_t code = 0;
    if (bodyCut_)
        code = 0;
    else if (timedOut_)
        code = kHttpTimeoutError;
    else if (error == QNetworkReply::NoError || (statusCode_ > 0 && IsStatusError(error)))
        code = 0;
    else
        code = static_cast<std::uint16_t>(error);
    reply_ = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    // Reported from the event loop, not from inside the reply's own signal: the handler may free this client.
    QMetaObject::invokeMethod(
        this,
        [this, code] {
            const RequestDoneHandler handler = OnRequestDone;
            if (handler) handler(this, THttpRequest::httpGET, code);
        },
        Qt::QueuedConnection);
}

}  // namespace blanq
