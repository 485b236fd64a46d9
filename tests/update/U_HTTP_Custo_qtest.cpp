// The update check on a machine without a usable TLS library: this program keeps Qt to its certificate-only
// backend, which cannot make secure connections, so https addresses fall back to plain HTTP.
#include <QSslSocket>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <string>

#include "log/U_Log.h"
#include "support/Patience.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "update/LocalUpdateService.h"
#include "update/U_HTTP_Custo.h"
#include "update/U_Vigil_Lite.h"

using blanq::TQLog;
using blanq::TVigilLite;

namespace {

// The Chinese log texts are UTF-8 in the source.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The log's lines oldest first as "level<TAB>text", without the time stamp and the time of a reply.
QStringList Lines(const TQLog& log) {
    QStringList out;
    // The log keeps its newest line first, hence the reverse walk.
    for (auto it = log.Lines.rbegin(); it != log.Lines.rend(); ++it) {
        const QString line = QString::fromStdString(*it);
        // Takes everything from the third field on, so tabs within the text survive. "Info", a
        // time stamp and "text" become "Info" and "text".
        QString text = line.section(QLatin1Char('\t'), 2);
        // The duration differs from run to run; only one at the very end of the line is removed.
        text.remove(QRegularExpression(QStringLiteral(" 在 -?\\d+ms$")));
        out << line.section(QLatin1Char('\t'), 0, 0) + QLatin1Char('\t') + text;
    }
    return out;
}

}  // namespace

class NoTlsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<blanq::test::TempDir> folder_;
    std::unique_ptr<blanq::test::IsolatedHome> home_;

private slots:
    // The home lies within the temporary folder, so the folder is made first.
    void initTestCase() {
        folder_ = std::make_unique<blanq::test::TempDir>();
        home_ = std::make_unique<blanq::test::IsolatedHome>(folder_->file("home"));
    }

    void cleanupTestCase() {
        // Released before the folder that contains it.
        home_.reset();
        folder_.reset();
    }

    // The premise of the other tests: without it the fallback would not take place.
    void tlsCannotBeHad() { QVERIFY(!blanq::IsSslAvailable()); }

    // Only the first five letters are compared, in either case, which is why "httpsx" becomes
    // "httpx". Blanks are removed at the end but not in front, where one keeps the scheme from
    // being recognised.
    void httpsFallsBackToHttp_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("adjusted");
        QTest::newRow("https") << U("https://update.example.com") << U("http://update.example.com");
        QTest::newRow("upper case") << U("HTTPS://Host/x") << U("http://Host/x");
        QTest::newRow("blanks and line end at the end") << U("https://h/x \t\r\n") << U("http://h/x");
        QTest::newRow("a blank in front") << U(" https://h") << U(" https://h");
        QTest::newRow("http") << U("http://h") << U("http://h");
        QTest::newRow("the scheme alone") << U("https") << U("http");
        QTest::newRow("five letters and more") << U("httpsx://h") << U("httpx://h");
        QTest::newRow("empty") << QString() << QString();
    }

    void httpsFallsBackToHttp() {
        QFETCH(QString, address);
        QFETCH(QString, adjusted);
        QCOMPARE(QString::fromStdString(blanq::AdjustUrlForSsl(address.toStdString())), adjusted);
    }

    void theCheckGoesOutOverHttpAndSaysSoOncePerCheck() {
        blanq::test::LocalUpdateService plain;
        plain.answer.body = "0.15.0.18";
        const blanq::test::ScopedEnvironmentVariable base("BLANQ_UPDATE_URL", "https" + plain.BaseUrl().substr(4));
        TQLog log(folder_->file("check.log"), true, 10000);
        TVigilLite client(&log, "Blanq");
        int calls = 0;
        for (int check = 1; check <= 2; ++check) {
            client.Check(BLANQ_EXECUTABLE, nullptr, [&calls](TVigilLite*) { ++calls; });
            // Waiting runs the event loop that the client and the service share. Comparing with
            // the round's number also shows that no callback came twice before.
            QVERIFY(QTest::qWaitFor([&] { return calls == check; }, blanq::test::kPatienceMs));
            QVERIFY(client.NewerAvailable);
        }
        QCOMPARE(plain.requests.size(), 2);
        QVERIFY(QByteArray::fromStdString(client.Http->URL).startsWith("http://127.0.0.1:"));
        const QStringList once{U("Info\tBlanq 更新自检: 初始化"), U("Verbose\tVigilLite : No SSL / Back to HTTP"),
                               U("Info\tBlanq 更新自检: 服务器回复 0.15.0.18")};
        // The same three lines twice: the notice about the fallback returns with the second check
        // and appears once in each.
        QCOMPARE(Lines(log), once + once);
    }

    // The service reads the names in the bytes of the system's code page, which cannot always hold them: here a
    // Chinese and a Western one stand for the system's. The program's company name is "VO 软件".
    void theRequestSpellsTheNamesInTheSystemsCodePage_data() {
        QTest::addColumn<unsigned>("codePage");
        QTest::addColumn<QByteArray>("company");
#ifdef _WIN32
        QTest::newRow("Chinese (936)") << 936u << QByteArray("&Company=VO%20%C8%ED%BC%FE&");
        QTest::newRow("Western (1252)") << 1252u << QByteArray("&Company=VO%20%3F%3F&");
#else
        // Linux texts are UTF-8, whatever a code page would say.
        QTest::newRow("Chinese (936)") << 936u << QByteArray("&Company=VO%20%E8%BD%AF%E4%BB%B6&");
        QTest::newRow("Western (1252)") << 1252u << QByteArray("&Company=VO%20%E8%BD%AF%E4%BB%B6&");
#endif
    }

    void theRequestSpellsTheNamesInTheSystemsCodePage() {
        QFETCH(unsigned, codePage);
        QFETCH(QByteArray, company);
        blanq::test::LocalUpdateService plain;
        plain.answer.body = "0.15.0.17";
        const blanq::test::ScopedEnvironmentVariable base("BLANQ_UPDATE_URL", plain.BaseUrl());
        TQLog log(folder_->file("check.log"), true, 10000);
        TVigilLite client(&log, "Blanq");
        client.RequestCodePage = codePage;
        bool done = false;
        client.Check(BLANQ_EXECUTABLE, nullptr, [&done](TVigilLite*) { done = true; });
        QVERIFY(QTest::qWaitFor([&] { return done; }, blanq::test::kPatienceMs));
        QCOMPARE(plain.requests.size(), 1);
        const QByteArray line = plain.requests[0].left(plain.requests[0].indexOf("\r\n"));
        QVERIFY2(line.contains("?uid=0&ProductName=Blanq") && line.contains(company), line.constData());
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Chosen before anything asks for TLS; the choice holds for the whole process.
    if (!QSslSocket::setActiveBackend(QStringLiteral("cert-only"))) {
        std::fprintf(stderr, "Qt's certificate-only TLS backend is missing\n");
        return 1;
    }
    // The number of failed tests becomes the exit code, so 0 means success.
    NoTlsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "U_HTTP_Custo_qtest.moc"
