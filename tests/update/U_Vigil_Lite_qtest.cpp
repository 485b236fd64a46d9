// The update check against a real local update service, plain and over TLS: the request it sends, the replies it
// takes, the failures it reports and what happens to a check that is dropped.
#include <QRegularExpression>
#include <QSslSocket>
#include <QtTest>

#include <chrono>
#include <memory>
#include <string>

#include <BuildSettings.h>

#include "log/U_Log.h"
#include "support/ElfImageBuilder.h"
#include "support/Patience.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "update/HttpClient.h"
#include "update/LocalUpdateService.h"
#include "update/U_HTTP_Custo.h"
#include "update/U_VigilFct_Identity.h"
#include "update/U_Vigil_Lite.h"
#include "versioninfo/VersionInfoWriter.h"

using blanq::TQLog;
using blanq::TVigilLite;
using blanq::test::LocalUpdateService;
using blanq::test::ScopedEnvironmentVariable;
using blanq::test::ServiceAnswer;

namespace {

using namespace std::chrono_literals;

// Texts in this file are UTF-8 literals with Chinese words in them, so they go through fromUtf8
// rather than a Latin-1 conversion, which would turn each byte into a character of its own.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Turns the version content into a resource block, wraps that in an ELF image and writes it to
// path. A failed QVERIFY in here marks the test as failed but returns from this helper alone, so
// the caller still runs on without the file.
void WriteVersionedElf(const std::string& path, const blanq::versioninfo::VersionInfoContent& content) {
    const auto block = blanq::versioninfo::WriteVersionInfo(content);
    QVERIFY(block.has_value());
    const auto image = blanq::test::BuildElfImage(*block);
    // The iterator range copies the image at its full length. A construction from a plain char
    // pointer would stop at the first zero byte.
    blanq::test::WriteFile(path, std::string(image.bytes.begin(), image.bytes.end()));
}

// An executable whose version resource names Blanq by its maker at version, as Blanq's own does.
void WriteProgram(const std::string& path, blanq::versioninfo::FourPartVersion version, const std::string& text) {
    blanq::versioninfo::VersionInfoContent content;
    content.fileVersion = version;
    content.productVersion = {1, 0, 0, 0};
    content.language = 0x0804;
    content.codePage = 0x03A8;
    const std::u16string version16 = *blanq::versioninfo::Utf8ToUtf16(text);
    content.strings = {{u"CompanyName", u"VO 软件"}, {u"FileDescription", u"Blanq - 安全删除文件更轻松"},
                       {u"FileVersion", version16},  {u"InternalName", u""},
                       {u"ProductName", u"Blanq"},   {u"ProductVersion", u"1.0.0.0"}};
    WriteVersionedElf(path, content);
}

// An executable at version 1.0.0.0 that names only its product and its maker.
void WriteNamedProgram(const std::string& path, const std::string& product, const std::string& company) {
    blanq::versioninfo::VersionInfoContent content;
    content.fileVersion = {1, 0, 0, 0};
    content.productVersion = {1, 0, 0, 0};
    content.language = 0x0409;
    content.codePage = 0x04B0;
    content.strings = {{u"CompanyName", *blanq::versioninfo::Utf8ToUtf16(company)},
                       {u"FileVersion", u"1.0.0.0"},
                       {u"ProductName", *blanq::versioninfo::Utf8ToUtf16(product)},
                       {u"ProductVersion", u"1.0.0.0"}};
    WriteVersionedElf(path, content);
}

// The log's lines oldest first, as "level<TAB>text" without the time stamp, the time of a reply as N.
QStringList Lines(const TQLog& log) {
    // The log keeps its newest line first, hence the walk from the back. Two things that differ
    // from run to run, the time stamp and the measured time of a reply, are taken out so that
    // tests can compare whole lines.
    QStringList out;
    for (auto it = log.Lines.rbegin(); it != log.Lines.rend(); ++it) {
        const QString line = QString::fromStdString(*it);
        // A line is level, stamp and text with tabs between them. Taking everything from field 2
        // on keeps a tab that belongs to the text itself.
        QString text = line.section(QLatin1Char('\t'), 2);
        // The pattern is tied to the end of the text, so a similar passage in the middle stays as
        // it is. It also takes a negative number of milliseconds.
        text.replace(QRegularExpression(QStringLiteral(" 在 -?\\d+ms$")), U(" 在 Nms"));
        out << line.section(QLatin1Char('\t'), 0, 0) + QLatin1Char('\t') + text;
    }
    return out;
}

// A plain literal picks this overload, which decodes it as UTF-8. Texts put together from parts
// are QString already and take the overload below.
QString Info(const char* text) { return U("Info\t") + U(text); }
QString Info(const QString& text) { return U("Info\t") + text; }
QString Verbose(const QString& text) { return U("Verbose\t") + text; }
QString Error(const QString& text) { return U("Error\t") + text; }

// The head of a request taken apart: its first line and its headers by lower-case name.
struct RequestHead {
    QByteArray line;
    QMap<QByteArray, QByteArray> headers;
    // Splits at the line feed; the carriage return left at each end goes with trimmed(). Names are
    // stored in lower case, so lookups have to use lower case too.
    explicit RequestHead(const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        line = lines.value(0).trimmed();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // A position above 0 passes over the blank line that ends the head and any line with
            // an empty name. If a header comes twice, the later value replaces the earlier one.
            if (colon > 0) headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
    }
};

// What the completion callback saw.
struct Completion {
    // Counts calls rather than noting that one came, so a test can tell a missing completion from
    // a repeated one. The flags below hold the values of the latest call.
    int calls = 0;
    // Starts as true, so a check of !busy cannot pass unless the callback has run and seen the
    // client idle.
    bool busy = true;
    bool valid = false;
    bool newer = false;
    TVigilLite* sender = nullptr;
};

// The flags are copied while the callback runs, because a later Check resets them on the client.
// The handler holds seen by reference, so seen has to live as long as the event loop can still
// deliver this completion.
TVigilLite::DoneHandler Recorder(Completion& seen) {
    return [&seen](TVigilLite* sender) {
        ++seen.calls;
        seen.sender = sender;
        seen.busy = sender->Busy;
        seen.valid = sender->ReplyValid;
        seen.newer = sender->NewerAvailable;
    };
}

}  // namespace

class VigilLiteTest : public QObject {
    Q_OBJECT

private:
    // Holds the home folder, the certificates, the test program and the logs, so it is made first
    // and released last.
    std::unique_ptr<blanq::test::TempDir> folder_;
    std::unique_ptr<blanq::test::IsolatedHome> home_;
    std::unique_ptr<blanq::test::TestPki> pki_;
    std::string own1234_;  // a Blanq at version 1.2.3.4
    std::unique_ptr<TQLog> log_;
    // Keeps BLANQ_UPDATE_URL set for as long as the object lives. As a member it outlasts PointAt
    // and is released by cleanup(), even when a test ends early on a failed check.
    std::unique_ptr<ScopedEnvironmentVariable> base_;

    void PointAt(const std::string& base) {
        // The old guard has to go before the new one is built. With a plain assignment the new
        // object would set the variable first, and the old one's destructor would run after it and
        // could undo the new value.
        base_.reset();
        base_ = std::make_unique<ScopedEnvironmentVariable>("BLANQ_UPDATE_URL", base);
    }

    // Runs one check of program and waits for its completion.
    bool Run(TVigilLite& client, const std::string& program, Completion& seen) {
        // Waits for a call beyond those already counted, so one Completion can serve several
        // checks in a row. freeingTheOwnerDropsTheRequestToo relies on this when it reuses its
        // record.
        const int before = seen.calls;
        client.Check(program, nullptr, Recorder(seen));
        // qWaitFor keeps the event loop turning, without which the request would make no progress.
        // It gives false when the patience runs out, so callers wrap Run in QVERIFY.
        return QTest::qWaitFor([&] { return seen.calls > before; }, blanq::test::kPatienceMs);
    }

private slots:
    void initTestCase() {
        folder_ = std::make_unique<blanq::test::TempDir>();
        // The identification reads the Windows programs' registry under the home folder: never the real one.
        home_ = std::make_unique<blanq::test::IsolatedHome>(folder_->file("home"));
        QVERIFY(QDir().mkpath(QString::fromStdString(folder_->file("home"))));
        // The folder has to be there before TestPki is handed its path in the next step.
        QVERIFY(QDir().mkpath(QString::fromStdString(folder_->file("pki"))));
        pki_ = std::make_unique<blanq::test::TestPki>(folder_->file("pki"));
        QVERIFY2(pki_->Error().empty(), pki_->Error().c_str());
        QVERIFY(QDir().mkpath(QString::fromStdString(folder_->file("program"))));
        own1234_ = folder_->file("program/blanq");
        // Most reply tests compare against this program. Its version has four different parts, so
        // a mix-up of parts or halves shows in the numbers.
        WriteProgram(own1234_, {1, 2, 3, 4}, "1.2.3.4");
        // A failure in initTestCase makes Qt Test skip all the tests, so a Qt without TLS is
        // reported once here instead of as a row of failed handshakes.
        QVERIFY(QSslSocket::supportsSsl());
    }

    // Runs before each test and each data row, so expected lines can be compared as the complete
    // log. The true asks for a verbose log, which the raw reply line needs;
    // theRawReplyLineNeedsAVerboseLog passes false instead.
    void init() { log_ = std::make_unique<TQLog>(folder_->file("check.log"), true, 10000); }

    // Clients hold a bare pointer to the log. They are locals of the test function and thus gone
    // by the time this runs, so the log can be released here.
    void cleanup() {
        base_.reset();
        log_.reset();
    }

    void cleanupTestCase() {
        // The home lies inside the folder, so it is let go before the folder is.
        home_.reset();
        folder_.reset();
    }

    // ---- pieces of the request ----

    void urlEncodeFollowsItsRulesForEveryByte() {
        // Each byte alone, against the percent-encoding of RFC 3986 with "~" encoded as well.
        for (int b = 0; b < 256; ++b) {
            // The count and character form makes a one-byte string even for byte 0, which a C
            // string could not carry.
            const std::string one(1, static_cast<char>(b));
            // Qt leaves letters, digits and "-", ".", "_" and "~" as they are; the second argument
            // adds "~" to what gets encoded, so byte 0x7E is expected as "%7E".
            const QByteArray expected = QByteArray(one.data(), 1).toPercentEncoding(QByteArray(), "~");
            QCOMPARE(QByteArray::fromStdString(blanq::UrlEncode(one)), expected);
        }
        QCOMPARE(blanq::UrlEncode(""), std::string());
        QCOMPARE(blanq::UrlEncode("a-b.c_d ~"), std::string("a-b.c_d%20%7E"));
        // Traced byte by byte: line feed gives %0A, 0xB8 gives %B8, then + & = % give %2B %26 %3D
        // %25. A lone 0xB8 is no valid UTF-8, which shows that the encoder works on bytes and not
        // on characters.
        QCOMPARE(blanq::UrlEncode("\n\xB8+&=%"), std::string("%0A%B8%2B%26%3D%25"));
        // One character, three UTF-8 bytes E8 BD AF, and so three escapes.
        QCOMPARE(blanq::UrlEncode("软"), std::string("%E8%BD%AF"));
    }

    void httpsStaysWhenTlsCanBeHad() {
        // The premise of the loop below: with TLS at hand, each address has to come back byte for
        // byte, including the upper-case scheme, the trailing space and a scheme that is not HTTP.
        QVERIFY(blanq::IsSslAvailable());
        for (const char* address : {"https://update.example.com", "HTTPS://h/x ", "http://h", "ftp://h", ""})
            QCOMPARE(blanq::AdjustUrlForSsl(address), std::string(address));
    }

    void browserSettings() {
        blanq::HttpClient http;
        // Checks the values on the client object; theRequestNamesBlanqByItsOwnExecutable checks
        // that they reach the wire.
        blanq::CustomizeHttpClient(http);
        QCOMPARE(http.Agent, std::string("Mozilla/5.0"));
        QCOMPARE(http.RequestVer, std::string("1.1"));
        QCOMPARE(http.Accept, std::string("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
        QCOMPARE(http.AcceptLanguage, std::string("fr,fr-fr;q=0.8,en-us;q=0.5,en;q=0.3"));
    }

    void baseAddressFromTheEnvironmentElseTheBuild() {
        PointAt("http://127.0.0.1:8080/");
        // The closing slash is dropped, so a path that begins with a slash can follow without
        // doubling it.
        QCOMPARE(blanq::UpdateServiceBaseUrl(), std::string("http://127.0.0.1:8080"));
        PointAt("");
        QCOMPARE(blanq::UpdateServiceBaseUrl(), std::string(blanq::build::kUpdateUrl));
        // The member guard is released before the local one is made, so that the two never
        // overlap. The local guard ends with this function, before cleanup() runs, and would
        // otherwise be undone inside the life of the other.
        base_.reset();
        const ScopedEnvironmentVariable unset("BLANQ_UPDATE_URL", std::nullopt);
        QCOMPARE(blanq::UpdateServiceBaseUrl(), std::string(blanq::build::kUpdateUrl));
        // Without an override the check has to go over TLS, so a build address with plain HTTP
        // fails here.
        QVERIFY(QByteArray(blanq::build::kUpdateUrl).startsWith("https://"));
    }

    // ---- the request on the wire ----

    void theRequestNamesBlanqByItsOwnExecutable() {
        LocalUpdateService service;
        service.answer.body = "0.15.0.17";
        PointAt(service.BaseUrl());
        TVigilLite client(log_.get(), "Blanq");
        Completion seen;
        QVERIFY(Run(client, BLANQ_EXECUTABLE, seen));

        QCOMPARE(service.requests.size(), 1);
        const RequestHead head(service.requests.first());
        const QByteArray company = QByteArray("VO 软件").toPercentEncoding(QByteArray(), "~");
        QCOMPARE(head.line,
                 "GET /vigil/check.php?uid=0&ProductName=Blanq&Company=" + company + "&VH=15&VL=17 HTTP/1.1");
        QCOMPARE(head.headers.value("user-agent"), QByteArray("Mozilla/5.0"));
        QCOMPARE(head.headers.value("accept"),
                 QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
        QCOMPARE(head.headers.value("accept-language"), QByteArray("fr,fr-fr;q=0.8,en-us;q=0.5,en;q=0.3"));
        QCOMPARE(head.headers.value("host"), "127.0.0.1:" + QByteArray::number(service.serverPort()));
        // Asks for a body without compression, so the bytes that arrive are the bytes of the
        // version text.
        QCOMPARE(head.headers.value("accept-encoding"), QByteArray("identity"));
        for (const QByteArray& name : head.headers.keys()) QVERIFY2(!name.startsWith("proxy"), name.constData());

        QCOMPARE(client.OwnHigh, 15u);
        QCOMPARE(client.OwnLow, 17u);
        // The service names the version Blanq already has: a valid reply, but not a newer one.
        QVERIFY(seen.valid);
        QVERIFY(!seen.newer);
        QCOMPARE(Lines(*log_),
                 (QStringList{Info("Blanq 更新自检: 初始化"), Info("Blanq 更新自检: 服务器回复 0.15.0.17 在 Nms")}));
    }

    void theHalvesOfTheOwnVersionAreSentAsDecimals() {
        LocalUpdateService service;
        PointAt(service.BaseUrl());
        TVigilLite client(log_.get(), "Blanq");
        Completion seen;
        QVERIFY(Run(client, own1234_, seen));
        QCOMPARE(service.requests.size(), 1);
        const QByteArray line = RequestHead(service.requests.first()).line;
        QVERIFY2(line.endsWith("&VH=" + QByteArray::number(1 * 65536 + 2) + "&VL=" + QByteArray::number(3 * 65536 + 4) +
                               " HTTP/1.1"),
                 line.constData());
        QCOMPARE(client.OwnHigh, 65538u);
        QCOMPARE(client.OwnLow, 196612u);
    }

    // The query leaves as it was encoded: no byte of it is decoded again on the way ("~" stays "%7E").
    void everyPunctuationMarkArrivesAsEncoded() {
        const std::string punctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
        // ASCII has 32 punctuation marks; the count catches one lost among the escapes of the
        // literal above.
        QCOMPARE(punctuation.size(), std::size_t{32});
        const std::string program = folder_->file("program/marks");
        WriteNamedProgram(program, punctuation, "VO Zoreroriz");
        // Proves that the marks survive the trip through the version resource, so that a mismatch
        // further down points to the encoding or the sending.
        QCOMPARE(blanq::GetDisplayedFileInfo(program).ProductName, punctuation);

        LocalUpdateService service;
        PointAt(service.BaseUrl());
        TVigilLite client(log_.get(), "Blanq");
        Completion seen;
        QVERIFY(Run(client, program, seen));
        QCOMPARE(service.requests.size(), 1);
        const QByteArray encoded = QByteArray::fromStdString(blanq::UrlEncode(punctuation));
        // Of the 32 marks, "-", "." and "_" stay plain and the other 29 become escapes.
        QCOMPARE(encoded, QByteArray("%21%22%23%24%25%26%27%28%29%2A%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60"
                                     "%7B%7C%7D%7E"));
        QCOMPARE(RequestHead(service.requests.first()).line, "GET /vigil/check.php?uid=0&ProductName=" + encoded +
                                                                 "&Company=VO%20Zoreroriz&VH=65536&VL=0 HTTP/1.1");
    }

    // The client's own encoding of an address is kept; only what cannot stand in a request line is encoded, so an
    // address cannot add a line to the request.
    void theAddressIsSentAsWritten_data() {
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<QByteArray>("target");
        // A request line needs a target, so an address that ends after the port is sent as "/".
        QTest::newRow("no path") << QByteArray() << QByteArray("/");
        QTest::newRow("a query without a path") << QByteArray("?q=%7E") << QByteArray("/?q=%7E");
        // Nothing is tidied: the "." segment, the needless escape %41, the lower-case %2f and the
        // malformed %zz all arrive as written. The fragment after "#" is not sent.
        QTest::newRow("encoded and plain marks")
            << QByteArray("/a/./b?q=%7E~%41%2f&r=%zz#part") << QByteArray("/a/./b?q=%7E~%41%2f&r=%zz");
        // CR and LF become %0D%0A, so the text after them stays inside the target instead of
        // opening a header line. The colon is allowed there and stays.
        QTest::newRow("controls, spaces and high bytes")
            << QByteArray("/a b\r\nX-Injected: 1?\xB8\x7F") << QByteArray("/a%20b%0D%0AX-Injected:%201?%B8%7F");
    }

    void theAddressIsSentAsWritten() {
        QFETCH(QByteArray, rest);
        QFETCH(QByteArray, target);
        LocalUpdateService service;
        // The client writes the body through a pointer to this string, so it is declared before
        // the client and outlives it.
        std::string body;
        int done = 0;
        blanq::HttpClient http;
        http.RcvdStream = &body;
        // Any end of the request will do, as this test looks at what was sent and not at the
        // answer.
        http.OnRequestDone = [&done](blanq::HttpClient*, blanq::THttpRequest, std::uint16_t) { ++done; };
        http.URL = service.BaseUrl() + rest.toStdString();
        http.GetASync();
        QVERIFY(QTest::qWaitFor([&] { return done > 0; }, blanq::test::kPatienceMs));
        QCOMPARE(service.requests.size(), 1);
        const RequestHead head(service.requests.first());
        QCOMPARE(head.line, "GET " + target + " HTTP/1.1");
        // RequestHead lowers header names, so this lookup would find an injected header in
        // whatever case it was written.
        QVERIFY(!head.headers.contains("x-injected"));
    }

    // ---- replies, against the own version 1.2.3.4 ----

    void replies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QString>("read");  // the version as the reply line shows it

        QTest::newRow("newer") << 200 << QByteArray("1.2.3.5") << true << true << U("1.2.3.5");
        QTest::newRow("equal") << 200 << QByteArray("1.2.3.4") << true << false << U("1.2.3.4");
        QTest::newRow("older") << 200 << QByteArray("1.2.3.3") << true << false << U("1.2.3.3");
        QTest::newRow("line end after the version")
            << 200 << QByteArray("1.2.3.5\r\n") << true << false << U("1.2.3.0");
        // The high half of -1.5 is a number above four thousand million, compared unsigned.
        QTest::newRow("-1.5") << 200 << QByteArray("-1.5") << true << true << U("-1.5.0.0");
        // The high half is -1 * 65536 = -65536, which as an unsigned 32-bit number is 4294901760
        // and so above 65538. The reply is newer yet not valid: the two flags are set apart from
        // each other, and a caller has to look at both.
        QTest::newRow("-1") << 200 << QByteArray("-1") << false << true << U("-1.0.0.0");
        QTest::newRow("empty") << 200 << QByteArray() << false << false << U("0.0.0.0");
        // Every status of the 2xx class is an answer.
        QTest::newRow("no content, 204") << 204 << QByteArray() << false << false << U("0.0.0.0");
        // The upper edge of the accepted range; its neighbour 300 is a row of
        // aReplyOutsideTheAnswersIsAFailedCheck.
        QTest::newRow("the last of the answers, 299") << 299 << QByteArray("1.2.3.5") << true << true << U("1.2.3.5");
        const qsizetype cap = static_cast<qsizetype>(blanq::kMaxReplySize);
        // Six characters of "1.2.3.", cap - 7 zeros and the "5" make exactly cap bytes. The
        // leading zeros do not change the last part, so it reads as 5.
        const QByteArray atTheCap = "1.2.3." + QByteArray(cap - 7, '0') + "5";
        QTest::newRow("a version as long as the cap") << 200 << atTheCap << true << true << U("1.2.3.5");
        QTest::newRow("one byte more than the cap")
            << 200 << QByteArray("1.2.3." + QByteArray(cap - 6, '0') + "5") << false << false << U("0.0.0.0");
        QTest::newRow("a megabyte") << 200 << QByteArray(1 << 20, '7') << false << false << U("0.0.0.0");
    }

    void replies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        QFETCH(bool, newer);
        QFETCH(QString, read);

        LocalUpdateService service;
        service.answer.status = status;
        service.answer.body = body;
        PointAt(service.BaseUrl());
        TVigilLite client(log_.get(), "Blanq");
        Completion seen;
        QVERIFY(Run(client, own1234_, seen));

        QCOMPARE(seen.calls, 1);
        QCOMPARE(seen.sender, &client);
        QVERIFY(!seen.busy);
        QCOMPARE(seen.valid, valid);
        QCOMPARE(seen.newer, newer);
        // left() gives the whole body when it is shorter than the cap, so one expectation covers
        // both cut and uncut replies.
        const QByteArray kept = body.left(static_cast<qsizetype>(blanq::kMaxReplySize));
        QCOMPARE(QByteArray::fromStdString(client.Reply), kept);
        QStringList expected{Info("Blanq 更新自检: 初始化"),
                             Info(U("Blanq 更新自检: 服务器回复 ") + read + U(" 在 Nms"))};
        // The raw line hangs on valid alone: the "-1" row gets it although its newer flag is set.
        if (!valid) expected << Verbose(U("Blanq 更新自检: 服务器错误 (") + QString::fromUtf8(kept) + U(")"));
        QCOMPARE(Lines(*log_), expected);
    }

    // Any other status is a failed check, whatever the body reads: an error page that says "99.0.0.0" is no newer
    // version.
    void aReplyOutsideTheAnswersIsAFailedCheck_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("tls");

        QTest::newRow("404 reading a newer version") << 404 << QByteArray("99.0.0.0") << false;
        QTest::newRow("500 reading a newer version") << 500 << QByteArray("99.0.0.0") << false;
        QTest::newRow("an error page, 500")
            << 500 << QByteArray("<html><body>Internal Server Error</body></html>") << false;
        QTest::newRow("404 over TLS") << 404 << QByteArray("99.0.0.0") << true;
        // First status past the 2xx class, the counterpart of the 299 row in replies_data.
        QTest::newRow("300, the first after the answers") << 300 << QByteArray("99.0.0.0") << false;
        QTest::newRow("a redirect that leads nowhere, 302") << 302 << QByteArray("99.0.0.0") << false;
        QTest::newRow("500 over TLS") << 500 << QByteArray("99.0.0.0") << true;
    }

    void aReplyOutsideTheAnswersIsAFailedCheck() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, tls);

        // Handing over an identity makes the service speak TLS. The service is declared before the
        // client, so the client is destroyed first.
        std::unique_ptr<LocalUpdateService> service =
            tls ? std::make_unique<LocalUpdateService>(pki_->localhost) : std::make_unique<LocalUpdateService>();
        service->answer.status = status;
        service->answer.body = body;
        PointAt(service->BaseUrl());
        TVigilLite client(log_.get(), "Blanq");
        client.TrustedAuthorities = {pki_->authority};
        Completion seen;
        QVERIFY(Run(client, own1234_, seen));

        // A single request means that the client neither tried again after the error status nor
        // went anywhere on the 302.
        QCOMPARE(service->requests.size(), 1);
        QCOMPARE(seen.calls, 1);
        QVERIFY(!seen.busy);
        QVERIFY(!seen.valid);
        QVERIFY(!seen.newer);
        // "HTTP " in front of the number sets a status apart from the transport codes in
        // failures(), which stand bare. No reply line is logged, since the body was not read as a
        // version.
        QCOMPARE(Lines(*log_),
                 (QStringList{Info("Blanq 更新自检: 初始化"),
                              Error(U("Blanq 更新自检: 服务器错误 (HTTP ") + QString::number(status) + U(")"))}));
    }

    void theRawReplyLineNeedsAVerboseLog() {
        LocalUpdateService service;
        service.answer.body = "no version";
        PointAt(service.BaseUrl());
        // A log of its own, made with false for the verbose setting. The raw line that replies()
        // expects for an invalid reply must then be absent, while the two Info lines remain.
        TQLog quiet(folder_->file("quiet.log"), false, 10000);
        TVigilLite client(&quiet, "Blanq");
        Completion seen;
        QVERIFY(Run(client, own1234_, seen));
        QCOMPARE(Lines(quiet),
                 (QStringList{Info("Blanq 更新自检: 初始化"), Info("Blanq 更新自检: 服务器回复 0.0.0.0 在 Nms")}));
    }

    // ---- over TLS ----

    void aTrustedServerAnswersOverTls() {
        LocalUpdateService service(pki_->localhost);
        service.answer.body = "1.2.3.5";
        PointAt(service.BaseUrl());
        TVigilLite client(log_.get(), "Blanq");
        // The test certificate is signed by an authority of the test's own, so the client has to
        // be told of it before the check starts.
        client.TrustedAuthorities = {pki_->authority};
        Completion seen;
        QVERIFY(Run(client, BLANQ_EXECUTABLE, seen));
        QVERIFY(seen.valid);
        QVERIFY(seen.newer);
        QCOMPARE(service.requests.size(), 1);
        QVERIFY(RequestHead(service.requests.first()).line.startsWith("GET /vigil/check.php?uid=0&ProductName=Blanq&"));
        QVERIFY(QByteArray::fromStdString(client.Http->URL).startsWith("https://127.0.0.1:"));
        QCOMPARE(Lines(*log_),
                 (QStringList{Info("Blanq 更新自检: 初始化"), Info("Blanq 更新自检: 服务器回复 1.2.3.5 在 Nms")}));
    }

    // ---- failed requests ----

    void failures_data() {
        QTest::addColumn<QString>("server");  // which server answers
        QTest::addColumn<int>("code");

        QTest::newRow("refused connection") << U("closed port") << int(QNetworkReply::ConnectionRefusedError);
        // This row and the next share one code, so the log does not tell an unknown signer from a
        // wrong host name.
        QTest::newRow("untrusted certificate") << U("untrusted") << int(QNetworkReply::SslHandshakeFailedError);
        QTest::newRow("certificate of another host") << U("elsewhere") << int(QNetworkReply::SslHandshakeFailedError);
        QTest::newRow("no answer") << U("silent") << int(blanq::kHttpTimeoutError);
    }

    void failures() {
        QFETCH(QString, server);
        QFETCH(int, code);

        std::unique_ptr<LocalUpdateService> service;
        std::string base;
        if (server == U("closed port")) {
            base = "http://127.0.0.1:" + std::to_string(blanq::test::ClosedLocalPort());
        } else {
            // The silent server gets the good certificate: its handshake goes through, and the
            // missing answer is then the sole cause of the failure.
            service = std::make_unique<LocalUpdateService>(server == U("untrusted")   ? pki_->untrusted
                                                           : server == U("elsewhere") ? pki_->elsewhere
                                                                                      : pki_->localhost);
            base = service->BaseUrl();
        }
        if (service) {
            // This body would count as a newer version if it were ever read, so a failure that let
            // it through would show in the flags.
            service->answer.body = "1.2.3.5";
            service->answer.silent = server == U("silent");
        }
        PointAt(base);
        TVigilLite client(log_.get(), "Blanq");
        client.TrustedAuthorities = {pki_->authority};
        // Only the silent server is meant to run out the time; the others fail of themselves, however slowly the
        // machine makes their handshakes.
        client.RequestTimeout = server == U("silent") ? std::chrono::milliseconds(300) : blanq::test::kPatience;
        Completion seen;
        QVERIFY(Run(client, own1234_, seen));

        QCOMPARE(seen.calls, 1);
        QVERIFY(!seen.busy);
        QVERIFY(!seen.valid);
        QVERIFY(!seen.newer);
        QCOMPARE(Lines(*log_), (QStringList{Info("Blanq 更新自检: 初始化"), Error(U("Blanq 更新自检: 服务器错误 (") +
                                                                                  QString::number(code) + U(")"))}));
        // A failed verification never falls back to plain HTTP: the address kept its scheme, and no request got
        // through to a server that was not trusted.
        QCOMPARE(QByteArray::fromStdString(client.Http->URL).left(5), QByteArray::fromStdString(base).left(5));
        // The silent server is left out because it does receive the request and merely withholds
        // its answer; for the closed port there is no service to ask.
        if (service && server != U("silent")) QCOMPARE(service->requests.size(), 0);
        // Leaves time for a second report of the same failure, which the next line would catch.
        QTest::qWait(50);
        QCOMPARE(seen.calls, 1);
    }

    void aDoneReportOfAnotherRequestKindIsAFailure() {
        TVigilLite client(log_.get(), "Blanq");
        Completion seen;
        client.OnDone = Recorder(seen);
        // A reply that would count as valid and newer if it were read. The flags staying false
        // shows that the kind of request is judged before the text.
        client.Reply = "1.2.3.5";
        client.HttpRequestDone(nullptr, blanq::THttpRequest::httpHEAD, 0);
        QCOMPARE(seen.calls, 1);
        QVERIFY(!seen.valid);
        QVERIFY(!seen.newer);
        // The report is handed in directly and Check never runs, so the log lacks the usual first
        // line.
        QCOMPARE(Lines(*log_), QStringList{Error(U("Blanq 更新自检: 服务器错误 (0)"))});
    }

    // ---- one check after another ----

    void theCallbackMayStartTheNextCheck() {
        LocalUpdateService service;
        service.answer.body = "1.2.3.5";
        PointAt(service.BaseUrl());
        TVigilLite client(log_.get(), "Blanq");
        Completion first, second;
        client.Check(own1234_, nullptr, [&](TVigilLite* sender) {
            // Recording has to come before the nested Check, which resets the flags that the
            // record copies.
            Recorder(first)(sender);
            // Changed before the second request goes out, so the two checks get different answers
            // and their records can be told apart.
            service.answer.body = "1.2.3.4";
            sender->Check(own1234_, nullptr, Recorder(second));
            // The new check runs: its flags are reset until it ends.
            QVERIFY(sender->Busy);
            QVERIFY(!sender->ReplyValid);
        });
        // Waiting for the second completion is enough, as the second check is started from within
        // the first one's callback.
        QVERIFY(QTest::qWaitFor([&] { return second.calls > 0; }, blanq::test::kPatienceMs));
        QCOMPARE(first.calls, 1);
        QVERIFY(first.newer);
        QCOMPARE(second.calls, 1);
        QVERIFY(second.valid);
        QVERIFY(!second.newer);
        QVERIFY(!client.Busy);
        QCOMPARE(service.requests.size(), 2);
        QTest::qWait(50);
        QCOMPARE(first.calls, 1);
        QCOMPARE(second.calls, 1);
    }

    void aSecondCheckDropsTheFirst() {
        LocalUpdateService service;
        service.answer.body = "1.2.3.5";
        service.answer.delay = 200ms;
        PointAt(service.BaseUrl());
        TVigilLite client(log_.get(), "Blanq");
        Completion first, second;
        client.Check(own1234_, nullptr, Recorder(first));
        // The second check starts once the first request has reached the service, so a request
        // truly on its way is dropped and not one that was still to be sent.
        QVERIFY(QTest::qWaitFor([&] { return service.requests.size() == 1; }, blanq::test::kPatienceMs));
        client.Check(own1234_, nullptr, Recorder(second));
        QVERIFY(QTest::qWaitFor([&] { return second.calls > 0; }, blanq::test::kPatienceMs));
        // Longer than the 200 ms delay, so a late answer to the first request would have come in
        // by now.
        QTest::qWait(300);
        QCOMPARE(first.calls, 0);
        QCOMPARE(second.calls, 1);
        QVERIFY(second.newer);
    }

    void freeingTheClientDropsItsRequest() {
        LocalUpdateService service;
        service.answer.body = "1.2.3.5";
        service.answer.delay = 100ms;
        PointAt(service.BaseUrl());
        Completion seen;
        // On the heap, so that the test can destroy the client while its request is still waiting
        // for the answer.
        auto client = std::make_unique<TVigilLite>(log_.get(), "Blanq");
        client->Check(own1234_, nullptr, Recorder(seen));
        QVERIFY(QTest::qWaitFor([&] { return service.requests.size() == 1; }, blanq::test::kPatienceMs));
        client.reset();
        QTest::qWait(400);
        QCOMPARE(seen.calls, 0);
        // The log outlives the client, so a completion or an error reported after the release
        // would show up as a further line.
        QCOMPARE(Lines(*log_), QStringList{Info("Blanq 更新自检: 初始化")});
    }

    void freeingTheOwnerDropsTheRequestToo() {
        LocalUpdateService service;
        service.answer.body = "1.2.3.5";
        service.answer.delay = 100ms;
        PointAt(service.BaseUrl());
        Completion seen;
        TVigilLite client(log_.get(), "Blanq");
        auto owner = std::make_unique<QObject>();
        client.Check(own1234_, owner.get(), Recorder(seen));
        QVERIFY(QTest::qWaitFor([&] { return service.requests.size() == 1; }, blanq::test::kPatienceMs));
        owner.reset();
        // The request object belongs to the owner handed to Check and dies with it; the client's
        // pointer turns null by itself instead of dangling.
        QVERIFY(client.Http.isNull());
        QTest::qWait(400);
        QCOMPARE(seen.calls, 0);
        // No completion ran, so nothing cleared the flag. Busy therefore does not prove that a
        // request is alive, and Check has to start even while it is set.
        QVERIFY(client.Busy);
        // The next check starts afresh.
        QVERIFY(Run(client, own1234_, seen));
        // One call in total: the dropped check stayed silent and the new one reported once.
        QCOMPARE(seen.calls, 1);
        QVERIFY(seen.newer);
    }
};

// Runs the tests under a QCoreApplication, which gives the network code its event loop without
// needing a display.
QTEST_GUILESS_MAIN(VigilLiteTest)
#include "U_Vigil_Lite_qtest.moc"
