// A real update service on 127.0.0.1 for the tests, plain or over TLS: it records every request it receives and
// answers with a chosen status, body and delay, or not at all. The certificates it needs are made for the test run
// with the openssl tool, by an authority that only the tests trust and by one that nobody trusts.
#pragma once

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "support/DieWithTest.h"
#include "support/Patience.h"

namespace blanq::test {

// A server's certificate with its key.
struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

// Builds two authorities and three server certificates by running openssl in one folder, then
// loads the files into the public members. The constructor does all the work, so Error() has to be
// checked before the members are used: a failed openssl run leaves them null.
class TestPki {
public:
    // Makes every key and certificate in folder; Error() is empty when all went well.
    explicit TestPki(const std::string& folder) : folder_(QString::fromStdString(folder)) {
        // Has to come first, because the openssl runs below read pki.cnf.
        WriteConfig();
        // The authorities come before the servers, whose certificates are signed with an
        // authority's .pem and .key files. The first failure skips the rest, so error_ keeps the
        // message of the step that failed.
        if (!MakeAuthority("authority") || !MakeAuthority("other-authority") ||
            !MakeServer("localhost", "authority", "server_local") ||
            !MakeServer("untrusted", "other-authority", "server_local") ||
            !MakeServer("elsewhere", "authority", "server_elsewhere"))
            return;
        authority = Certificate("authority");
        otherAuthority = Certificate("other-authority");
        localhost = Identity("localhost");
        untrusted = Identity("untrusted");
        elsewhere = Identity("elsewhere");
        // Unreadable files show up here: Read gives no bytes for them, and Qt makes a null
        // certificate or key from that.
        if (authority.isNull() || otherAuthority.isNull() || localhost.key.isNull() || untrusted.key.isNull() ||
            elsewhere.key.isNull())
            error_ = "the certificates made by openssl cannot be read";
    }

    const std::string& Error() const { return error_; }

    QSslCertificate authority;       // trusted by the tests that say so
    QSslCertificate otherAuthority;  // trusted by nobody
    TlsIdentity localhost;           // IP 127.0.0.1, by authority
    TlsIdentity untrusted;           // IP 127.0.0.1, by otherAuthority
    TlsIdentity elsewhere;           // DNS elsewhere.example, by authority

private:
    QString Path(const QString& name) const { return folder_ + QLatin1Char('/') + name; }

    void WriteConfig() {
        QFile config(Path(QStringLiteral("pki.cnf")));
        if (!config.open(QIODevice::WriteOnly)) return;
        // The authority section allows signing other certificates, the server ones do not.
        // server_local names the IP address because BaseUrl uses it as the host; server_elsewhere
        // names another host, so a client that checks names refuses it even when it trusts the
        // authority.
        config.write(
            "[req]\n"
            "distinguished_name = dn\n"
            "prompt = no\n"
            "[dn]\n"
            "CN = Blanq test\n"
            "[authority]\n"
            "basicConstraints = critical,CA:TRUE\n"
            "keyUsage = critical,keyCertSign,cRLSign\n"
            "subjectKeyIdentifier = hash\n"
            "[server_local]\n"
            "basicConstraints = critical,CA:FALSE\n"
            "keyUsage = critical,digitalSignature\n"
            "extendedKeyUsage = serverAuth\n"
            "subjectAltName = IP:127.0.0.1\n"
            "authorityKeyIdentifier = keyid\n"
            "[server_elsewhere]\n"
            "basicConstraints = critical,CA:FALSE\n"
            "keyUsage = critical,digitalSignature\n"
            "extendedKeyUsage = serverAuth\n"
            "subjectAltName = DNS:elsewhere.example\n"
            "authorityKeyIdentifier = keyid\n");
    }

    bool Openssl(const QStringList& arguments) {
        QProcess openssl;
        blanq::test::DieWithTest(openssl);
        // Lets the arguments use bare file names, such as localhost.key, which Read finds again
        // through Path.
        openssl.setWorkingDirectory(folder_);
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), arguments);
        if (!openssl.waitForStarted(kPatienceMs)) {
            error_ = "the openssl tool cannot be started (package openssl)";
            return false;
        }
        // A run that outlasts kPatienceMs counts as failed, like a crash or a nonzero exit code.
        // The exit code means something only after a normal exit, hence the order.
        if (!openssl.waitForFinished(kPatienceMs) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0) {
            error_ =
                "openssl " + arguments.join(QLatin1Char(' ')).toStdString() + ": " + openssl.readAll().toStdString();
            return false;
        }
        return true;
    }

    // Arguments for a new P-256 key written to name.key. -nodes leaves it unencrypted, so Identity
    // can load it without a passphrase, and the key type is why Identity reads it as QSsl::Ec.
    static QStringList NewKey(const QString& name) {
        return {QStringLiteral("-newkey"),    QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"),   QStringLiteral("ec_paramgen_curve:prime256v1"),
                QStringLiteral("-nodes"),     QStringLiteral("-keyout"),
                name + QStringLiteral(".key")};
    }

    bool MakeAuthority(const QString& name) {
        return Openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-config"),
                                   QStringLiteral("pki.cnf"), QStringLiteral("-extensions"),
                                   QStringLiteral("authority"), QStringLiteral("-subj"),
                                   QStringLiteral("/CN=Blanq test ") + name, QStringLiteral("-days"),
                                   QStringLiteral("2"), QStringLiteral("-out"), name + QStringLiteral(".pem")} +
                       NewKey(name));
    }

    // The first run makes a key and a signing request, the second has the authority sign it and
    // adds the extensions from pki.cnf. serial_ is raised before use, so the three servers get 2,
    // 3 and 4, distinct even under a shared authority.
    bool MakeServer(const QString& name, const QString& by, const QString& extensions) {
        return Openssl(QStringList{QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-config"),
                                   QStringLiteral("pki.cnf"), QStringLiteral("-subj"),
                                   QStringLiteral("/CN=Blanq test ") + name, QStringLiteral("-out"),
                                   name + QStringLiteral(".csr")} +
                       NewKey(name)) &&
               Openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        name + QStringLiteral(".csr"), QStringLiteral("-CA"), by + QStringLiteral(".pem"),
                        QStringLiteral("-CAkey"), by + QStringLiteral(".key"), QStringLiteral("-set_serial"),
                        QString::number(++serial_), QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-extfile"), QStringLiteral("pki.cnf"), QStringLiteral("-extensions"),
                        extensions, QStringLiteral("-out"), name + QStringLiteral(".pem")});
    }

    QByteArray Read(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QSslCertificate Certificate(const QString& name) const {
        return QSslCertificate(Read(name + QStringLiteral(".pem")), QSsl::Pem);
    }

    TlsIdentity Identity(const QString& name) const {
        return {Certificate(name), QSslKey(Read(name + QStringLiteral(".key")), QSsl::Ec, QSsl::Pem)};
    }

    QString folder_;
    std::string error_;
    int serial_ = 1;
};

// How the service answers the next requests.
struct ServiceAnswer {
    int status = 200;
    QByteArray body;
    std::chrono::milliseconds delay{0};
    bool silent = false;  // reads the request and never answers
};

// Works through Qt events, so the thread that owns it must run an event loop for requests to be
// answered. Each connection serves one request: its head is gathered and recorded, answer is
// copied, and after the delay the reply is written and the connection closed.
class LocalUpdateService : public QTcpServer {
public:
    // Plain HTTP, or TLS with the identity given.
    explicit LocalUpdateService(std::optional<TlsIdentity> tls = std::nullopt) : tls_(std::move(tls)) {
        // Port 0 lets the system choose a free port, which BaseUrl then reads from serverPort.
        listen(QHostAddress::LocalHost, 0);
    }

    // Scheme, host and port, as the update client's base address.
    std::string BaseUrl() const {
        return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(serverPort());
    }

    // Copied when a request's head is complete, so a change made during a delay affects later
    // requests only.
    ServiceAnswer answer;
    QList<QByteArray> requests;  // the head of every request received: request line and headers
    int answered = 0;            // answers written completely
    int connections = 0;         // every connection taken, whether a request came through it or not

protected:
    // Overridden so that the socket can be a QSslSocket. The sockets are not queued as pending
    // connections, so nextPendingConnection has nothing to give.
    void incomingConnection(qintptr descriptor) override {
        // Counted before the handshake, so a client that rejects the certificate shows up here
        // though not in requests.
        ++connections;
        QTcpSocket* socket = nullptr;
        if (tls_) {
            auto* secure = new QSslSocket(this);
            socket = secure;
            if (!secure->setSocketDescriptor(descriptor)) {
                delete secure;
                return;
            }
            secure->setLocalCertificate(tls_->certificate);
            secure->setPrivateKey(tls_->key);
            secure->setPeerVerifyMode(QSslSocket::VerifyNone);
            secure->startServerEncryption();
        } else {
            socket = new QTcpSocket(this);
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
        }
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            // A complete head marks the request as taken; later bytes are read and dropped, so
            // they cannot trigger a second answer.
            if (head->endsWith("\r\n\r\n")) {
                socket->readAll();
                return;
            }
            *head += socket->readAll();
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0) return;
            // Cuts off what follows the blank line, which also makes the endsWith test above hold:
            // for "GET / HTTP/1.1" and its two line ends, end is 14 and 18 bytes remain.
            head->truncate(end + 4);
            requests.append(*head);
            const ServiceAnswer now = answer;
            if (now.silent) return;
            // With socket as the context, the timer's call is dropped if the client left and the
            // socket was deleted during the delay.
            QTimer::singleShot(now.delay, socket, [this, socket, now] { Answer(socket, now); });
        });
    }

private:
    void Answer(QTcpSocket* socket, const ServiceAnswer& now) {
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(now.status) + " Test\r\n";
        reply += "Content-Type: text/plain\r\n";
        reply += "Content-Length: " + QByteArray::number(now.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        reply += now.body;
        socket->write(reply);
        ++answered;
        // Closes only after the buffered reply has been sent; the disconnected signal then frees
        // the socket through deleteLater.
        socket->disconnectFromHost();
    }

    std::optional<TlsIdentity> tls_;
};

// A local port on which nothing listens: a connection to it is refused at once.
inline quint16 ClosedLocalPort() {
    // The probe listens just long enough to be given a free port; closing it ends the listening
    // while the number is kept.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace blanq::test
