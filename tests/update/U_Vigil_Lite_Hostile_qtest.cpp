// The update check against servers on 127.0.0.1 that reset the connection, send a gigabyte, answer one byte a
// second, send bytes that are no UTF-8 or never answer. Each time the event loop keeps turning, memory stays
// small, the failure is in the log, and the next check against a good server works.
#include <QRegularExpression>
#include <QtTest>

#include <unistd.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "log/U_Log.h"
#include "support/EventLoopMeter.h"
#include "support/HostileHttpServer.h"
#include "support/Patience.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "update/LocalUpdateService.h"
#include "update/U_Vigil_Lite.h"

using blanq::TQLog;
using blanq::TVigilLite;
using blanq::test::EventLoopMeter;
using blanq::test::HostileHttpServer;
using blanq::test::LocalUpdateService;
using blanq::test::Misbehaviour;
using blanq::test::RunEventLoopUntil;
using blanq::test::ScopedEnvironmentVariable;

namespace {

using namespace std::chrono_literals;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QByteArray B(const std::string& text) { return QByteArray::fromStdString(text); }

// However much a server sends, the process grows by far less than this.
constexpr std::int64_t kMostGrowth = 64 << 20;
// Hostile servers are given this long before the request is ended as unanswered.
constexpr auto kTimeout = 1000ms;

// How a check against one server ends.
enum class Outcome {
    Failed,     // a transport error: the error line with its code
    TimedOut,   // no whole answer in time: the error line with the time-out code
    Cut,        // the body was cut at the cap: no version, the kept bytes in the raw line
    NoVersion,  // a whole body that is no version: the body in the raw line
    Newer,      // a good answer naming a newer version
};

// How the client reaches the server.
enum class Transport {
    Plain,
    Tls,
    TlsToPlain,  // an https address, a server that speaks no TLS
};

struct HostileCase {
    const char* name;
    Misbehaviour (*how)();
    Outcome outcome;
    int code = 0;  // the error code of a failed request
    Transport transport = Transport::Plain;
};

// A body of bytes that are no UTF-8: an overlong form, a lone continuation byte, bytes never used, a surrogate
// half and a five-byte form.
const QByteArray kBrokenBody = "\xC0\xAF\x80\xFF\xFE.\xED\xA0\x80\xF8\x88\x80\x80\x80";

constexpr int kClosed = QNetworkReply::RemoteHostClosedError;
constexpr int kBroken = blanq::kHttpProtocolError;

// Blanq's own version is 0.15.0.17; where a server gives a version, it is 0.15.0.18.
const HostileCase kCases[] = {
    {"reset as soon as accepted", &Misbehaviour::ResetOnAccept, Outcome::Failed, kClosed},
    {"reset after the request", &Misbehaviour::ResetAfterRequest, Outcome::Failed, kClosed},
    {"reset in the headers", &Misbehaviour::ResetInHeaders, Outcome::Failed, kClosed},
    {"reset in the body", &Misbehaviour::ResetInBody, Outcome::Failed, kClosed},
    {"a gigabyte body of announced length", [] { return Misbehaviour::Gigabyte(false); }, Outcome::Cut},
    {"a gigabyte body in chunks", [] { return Misbehaviour::Gigabyte(true); }, Outcome::Cut},
    {"a header line of a gigabyte", &Misbehaviour::GigabyteHeader, Outcome::Failed, kBroken},
    {"one byte a second", [] { return Misbehaviour::Trickle(Misbehaviour::Reply("0.15.0.18"), 1000ms); },
     Outcome::TimedOut},
    {"a body that is no UTF-8", [] { return Misbehaviour::Answer(Misbehaviour::Reply(kBrokenBody)); },
     Outcome::NoVersion},
    {"status line and headers that are no UTF-8",
     [] {
         return Misbehaviour::Answer(
             "HTTP/1.1 200 \xFF\xFE\x80\r\nX-\xC3\x28: \xF8\x88\x80\x80\x80\r\n"
             "Content-Type: text/plain; charset=\xFF\r\nContent-Length: 9\r\n"
             "Connection: close\r\n\r\n0.15.0.18");
     },
     Outcome::Newer},
    {"reads the request, never answers", &Misbehaviour::Silent, Outcome::TimedOut},
    {"never reads the request", &Misbehaviour::Mute, Outcome::TimedOut},
    {"never begins the secure handshake", &Misbehaviour::Mute, Outcome::TimedOut, 0, Transport::TlsToPlain},
    {"redirects to itself for ever",
     [] {
         return Misbehaviour::Answer("HTTP/1.1 302 Found\r\nLocation: /vigil/check.php\r\nContent-Length: 0\r\n\r\n");
     },
     Outcome::Failed, QNetworkReply::TooManyRedirectsError},
    {"a chunk size that is no number",
     [] { return Misbehaviour::Answer(Misbehaviour::Head("Transfer-Encoding: chunked\r\n") + "0x1g\r\n0.15.0.18"); },
     Outcome::Failed, kBroken},
    {"interim answers and nothing else",
     [] {
         Misbehaviour m = Misbehaviour::Answer("HTTP/1.1 100 Continue\r\n\r\n");
         m.stream = Misbehaviour::Stream::Repeat;
         m.streamBytes = Misbehaviour::kGigabyte;
         return m;
     },
     Outcome::Failed, kBroken},
    {"a status line that is no HTTP", [] { return Misbehaviour::Answer("SSH-2.0-OpenSSH\r\n\r\n0.15.0.18"); },
     Outcome::Failed, kBroken},
    {"over TLS: reset in the headers", &Misbehaviour::ResetInHeaders, Outcome::Failed, kClosed, Transport::Tls},
    {"over TLS: a gigabyte body", [] { return Misbehaviour::Gigabyte(false); }, Outcome::Cut, 0, Transport::Tls},
    {"over TLS: a header line of a gigabyte", &Misbehaviour::GigabyteHeader, Outcome::Failed, kBroken, Transport::Tls},
    {"over TLS: one byte a second", [] { return Misbehaviour::Trickle(Misbehaviour::Reply("0.15.0.18"), 1000ms); },
     Outcome::TimedOut, 0, Transport::Tls},
    {"over TLS: reads the request, never answers", &Misbehaviour::Silent, Outcome::TimedOut, 0, Transport::Tls},
    {"over TLS: a redirect to plain HTTP",
     [] {
         return Misbehaviour::Answer(
             "HTTP/1.1 301 Moved\r\nLocation: http://127.0.0.1:9/\r\nContent-Length: 0\r\n\r\n");
     },
     Outcome::Failed, QNetworkReply::InsecureRedirectError, Transport::Tls},
    // Replies of unusual but lawful form, which the client reads like any other.
    {"the answer after a redirect",
     [] {
         return Misbehaviour::Answer(
             "HTTP/1.1 307 Moved\r\nLocation: /vigil/moved?x=1\r\nContent-Length: 4\r\n\r\nnope",
             Misbehaviour::Reply("0.15.0.18"));
     },
     Outcome::Newer},
    {"an interim answer before the answer",
     [] { return Misbehaviour::Answer("HTTP/1.1 100 Continue\r\n\r\n" + Misbehaviour::Reply("0.15.0.18")); },
     Outcome::Newer},
    {"chunks with extensions and trailers",
     [] {
         return Misbehaviour::Answer(Misbehaviour::Head("Transfer-Encoding: chunked\r\n") +
                                     "4\r\n0.15\r\n5;name=value\r\n.0.18\r\n0\r\nX-Trailer: 1\r\n\r\n");
     },
     Outcome::Newer},
    {"a body that ends with the connection",
     [] { return Misbehaviour::Answer(Misbehaviour::Head(QByteArray()) + "0.15.0.18"); }, Outcome::Newer},
};

// The log's lines oldest first, as "level<TAB>text" without the time stamp, the time of a reply as N.
QList<QByteArray> Lines(const TQLog& log) {
    QList<QByteArray> out;
    static const QRegularExpression time(QStringLiteral(" 在 -?\\d+ms$"));
    for (auto it = log.Lines.rbegin(); it != log.Lines.rend(); ++it) {
        const QByteArray line = B(*it);
        const qsizetype first = line.indexOf('\t');
        const qsizetype second = line.indexOf('\t', first + 1);
        QByteArray text = line.mid(second + 1);
        if (text.contains(" 服务器回复 ")) text = QString::fromUtf8(text).replace(time, U(" 在 Nms")).toUtf8();
        out << line.left(first) + '\t' + text;
    }
    return out;
}

std::string FileImage(const TQLog& log) {
    std::string image;
    for (const std::string& line : log.Lines) image += line + "\r\n";
    return image;
}

// What the completion callback saw, call by call.
struct Completion {
    int calls = 0;
    bool busy = true;
    bool valid = false;
    bool newer = false;
};

TVigilLite::DoneHandler Recorder(Completion& seen) {
    return [&seen](TVigilLite* sender) {
        ++seen.calls;
        seen.busy = sender->Busy;
        seen.valid = sender->ReplyValid;
        seen.newer = sender->NewerAvailable;
    };
}

}  // namespace

class VigilLiteHostileTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<blanq::test::TempDir> folder_;
    std::unique_ptr<blanq::test::IsolatedHome> home_;
    std::unique_ptr<blanq::test::TestPki> pki_;
    std::unique_ptr<TQLog> log_;
    QStringList figures_;

private slots:
    void initTestCase() {
        folder_ = std::make_unique<blanq::test::TempDir>();
        // The identification reads the Windows programs' registry under the home folder: never the real one.
        home_ = std::make_unique<blanq::test::IsolatedHome>(folder_->file("home"));
        QVERIFY(QDir().mkpath(QString::fromStdString(folder_->file("home"))));
        QVERIFY(QDir().mkpath(QString::fromStdString(folder_->file("pki"))));
        pki_ = std::make_unique<blanq::test::TestPki>(folder_->file("pki"));
        QVERIFY2(pki_->Error().empty(), pki_->Error().c_str());
    }

    void init() {
        ::unlink(folder_->file("check.log").c_str());
        log_ = std::make_unique<TQLog>(folder_->file("check.log"), true, 10000);
    }

    void cleanup() { log_.reset(); }

    void cleanupTestCase() {
        for (const QString& line : figures_) qInfo("%s", qPrintable(line));
        home_.reset();
        folder_.reset();
    }

    void hostileServer_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kCases)); ++i) QTest::newRow(kCases[i].name) << i;
    }

    void hostileServer() {
        QFETCH(int, index);
        const HostileCase& c = kCases[index];

        std::optional<blanq::test::ServerIdentity> identity;
        if (c.transport == Transport::Tls) identity.emplace(pki_->localhost.certificate, pki_->localhost.key);
        HostileHttpServer server(c.how(), identity);
        QVERIFY(server.isListening());
        std::optional<ScopedEnvironmentVariable> base;
        base.emplace("BLANQ_UPDATE_URL", server.BaseUrl(c.transport == Transport::Plain ? "http" : "https"));
        TVigilLite client(log_.get(), "Blanq");
        // Only a server meant to run out the time gets the short limit; the others end the request of themselves,
        // however slow the machine.
        client.RequestTimeout = c.outcome == Outcome::TimedOut ? kTimeout : blanq::test::kPatience;
        client.TrustedAuthorities = {pki_->authority};
        Completion seen;

        // The watch covers the hostile check and the good one after it: freeing what the first left behind must
        // not stall the second.
        EventLoopMeter meter;
        client.Check(BLANQ_EXECUTABLE, nullptr, Recorder(seen));
        QVERIFY(RunEventLoopUntil([&] { return seen.calls > 0; }, blanq::test::kPatience));
        const Completion first = seen;
        const QList<QByteArray> lines = Lines(*log_);
        const QByteArray reply = B(client.Reply);
        const QByteArray file = B(blanq::test::ReadFile(log_->FileName));
        const QByteArray image = B(FileImage(*log_));
        // Whatever the server still does once the client has let go is watched too.
        const bool quiet = RunEventLoopUntil([&] { return server.Quiet(); }, blanq::test::kPatience);

        // The next check, against a good server, goes through.
        LocalUpdateService good;
        good.answer.body = "0.15.0.17";
        base.reset();
        base.emplace("BLANQ_UPDATE_URL", good.BaseUrl());
        client.Check(BLANQ_EXECUTABLE, nullptr, Recorder(seen));
        QVERIFY(RunEventLoopUntil([&] { return seen.calls > 1; }, blanq::test::kPatience));
        // The hostile request never reports again.
        QTest::qWait(50);
        meter.Stop();

        figures_ << QStringLiteral(
                        "%1: longest event-loop gap %2 ms over %3 ticks, resident %4 -> %5 KiB, "
                        "%6 bytes streamed%7")
                        .arg(U(c.name))
                        .arg(meter.LongestGapMs())
                        .arg(meter.Ticks())
                        .arg(meter.StartResident() / 1024)
                        .arg(meter.PeakResident() / 1024)
                        .arg(server.streamed)
                        .arg(quiet ? QString() : U(", the server still streams"));
        QVERIFY2(meter.LongestGapMs() < blanq::test::kStallThatIsAFaultMs, qPrintable(figures_.last()));
        if (!blanq::test::kFreedMemoryIsKeptBack)
            QVERIFY2(meter.ResidentGrowth() < kMostGrowth, qPrintable(figures_.last()));
        QVERIFY2(quiet, qPrintable(figures_.last()));

        // The hostile check.
        QCOMPARE(first.calls, 1);
        QVERIFY(!first.busy);
        QCOMPARE(first.valid, c.outcome == Outcome::Newer);
        QCOMPARE(first.newer, c.outcome == Outcome::Newer);
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines.first(), QByteArray("Info\tBlanq 更新自检: 初始化"));
        const QList<QByteArray> told = lines.mid(1);
        switch (c.outcome) {
            case Outcome::Failed:
                QCOMPARE(told,
                         QList<QByteArray>{"Error\tBlanq 更新自检: 服务器错误 (" + QByteArray::number(c.code) + ")"});
                break;
            case Outcome::TimedOut:
                QCOMPARE(told, QList<QByteArray>{"Error\tBlanq 更新自检: 服务器错误 (" +
                                                 QByteArray::number(blanq::kHttpTimeoutError) + ")"});
                break;
            case Outcome::Cut:
                QCOMPARE(reply, QByteArray(qsizetype(blanq::kMaxReplySize), '7'));
                QCOMPARE(told, (QList<QByteArray>{"Info\tBlanq 更新自检: 服务器回复 0.0.0.0 在 Nms",
                                                  "Verbose\tBlanq 更新自检: 服务器错误 (" + reply + ")"}));
                // The client hung up long before the gigabyte was through.
                QVERIFY(server.peersGone >= 1);
                QVERIFY(server.streamed < Misbehaviour::kGigabyte / 16);
                break;
            case Outcome::NoVersion:
                // The client keeps the reply byte for byte, as it came; the log shows each byte that is no UTF-8 by
                // its code, so the log stays text.
                QCOMPARE(reply, kBrokenBody);
                QCOMPARE(told,
                         (QList<QByteArray>{"Info\tBlanq 更新自检: 服务器回复 0.0.0.0 在 Nms",
                                            "Verbose\tBlanq 更新自检: 服务器错误 (<0xC0><0xAF><0x80><0xFF><0xFE>.<0xED>"
                                            "<0xA0><0x80><0xF8><0x88><0x80><0x80><0x80>)"}));
                break;
            case Outcome::Newer:
                QCOMPARE(told, QList<QByteArray>{"Info\tBlanq 更新自检: 服务器回复 0.15.0.18 在 Nms"});
                break;
        }
        // The file on the disk holds the same lines, bytes that are no UTF-8 included.
        QCOMPARE(file, image);

        // The good check after it.
        QCOMPARE(seen.calls, 2);
        QVERIFY(!seen.busy);
        QVERIFY(seen.valid);
        QVERIFY(!seen.newer);
        QCOMPARE(good.requests.size(), 1);
        QCOMPARE(Lines(*log_).last(), QByteArray("Info\tBlanq 更新自检: 服务器回复 0.15.0.17 在 Nms"));
    }
};

QTEST_GUILESS_MAIN(VigilLiteHostileTest)
#include "U_Vigil_Lite_Hostile_qtest.moc"
