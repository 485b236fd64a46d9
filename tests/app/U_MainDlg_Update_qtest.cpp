// The main window's update-check commands against a real local update service: the silent check at start, the menu
// command, the question, the notice and the download.
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <BuildSettings.h>

#include "app/U_MainDlg.h"
#include "log/U_Log.h"
#include "support/DieWithTest.h"
#include "support/Patience.h"
#include "support/RecordingProgram.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "support/WindowSuite.h"
#include "update/LocalUpdateService.h"
#include "update/U_Vigil_Lite.h"

using blanq::TMainDlg;
using blanq::test::BoxAnswerer;
using blanq::test::LocalUpdateService;

namespace {

using namespace std::chrono_literals;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

class MainDlgUpdateTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

private:
    std::unique_ptr<blanq::test::RecordingProgram> opener_;
    std::unique_ptr<LocalUpdateService> service_;

    void Start() {
        StartWindow();
        dlg_->show();
        dlg_->AppEvtActivate();
    }

    // The menu action is disabled while a check runs, so its being enabled again marks the end.
    // The wait keeps the event loop turning, which lets replies and boxes through, and gives false
    // on time-out. Called before a check has begun, it would return true at once.
    bool CheckEnded() {
        return QTest::qWaitFor([this] { return dlg_->Checkforupdate1->isEnabled(); }, blanq::test::kPatienceMs);
    }

    // The texts of the log's lines, oldest first.

    // The lines this window writes about update checks, as "level<TAB>text".
    QStringList WindowLines() const {
        QStringList out;
        for (auto it = dlg_->Log->Lines.rbegin(); it != dlg_->Log->Lines.rend(); ++it) {
            const QString line = QString::fromStdString(*it);
            const QString text = line.section(QLatin1Char('\t'), 2);
            // Whole texts are compared, so the update client's own lines, which begin with "Blanq
            // 更新自检", stay out of the result.
            if (text == U("自我更新检查...") || text == U("检测到新版本的 Blanq") || text == U("Blanq 已经是最新的了."))
                out << line.section(QLatin1Char('\t'), 0, 0) + QLatin1Char('\t') + text;
        }
        return out;
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Blanq")); }

    void init() {
        OpenWindowTest();
        // Whatever the window opens goes to a stand-in for the desktop's opener.
        opener_ = blanq::test::RecordOpenerOnPath(*env_, Home());
        service_ = std::make_unique<LocalUpdateService>();
        env_->Set("BLANQ_UPDATE_URL", service_->BaseUrl());
    }

    void cleanup() {
        CloseWindow();
        service_.reset();
        opener_.reset();
        CloseWindowTest();
    }

    void aNewerVersionAtStartIsOfferedUnasked_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("answered Yes") << true;
        QTest::newRow("answered No") << false;
    }

    void aNewerVersionAtStartIsOfferedUnasked() {
        QFETCH(bool, yes);
#ifdef _WIN32
        if (yes) QSKIP(blanq::test::kNoOpenerStandIn);
#endif
        service_->answer.body = "0.15.0.18";
        service_->answer.delay = 100ms;
        BoxAnswerer answerer(yes ? QMessageBox::Yes : QMessageBox::No);
        Start();
        // The focus is on the hidden button when the question comes; once answered, it is in the list.
        dlg_->drivers_btn->setFocus();
        QVERIFY(dlg_->StartupCheck);
        QVERIFY(!dlg_->Checkforupdate1->isEnabled());
        QVERIFY(dlg_->Updater->Busy);
        // The command while the start-up check runs does nothing.
        dlg_->Checkforupdate1Click();
        QVERIFY(CheckEnded());

        QCOMPARE(service_->requests.size(), 1);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].title, U("问题"));
        QCOMPARE(answerer.seen[0].text, U("一个新版本的 Blanq 可用. 你想下载吗?"));
        QCOMPARE(answerer.seen[0].icon, QMessageBox::Question);
        QCOMPARE(answerer.seen[0].buttons, 2);
        QCOMPARE(WindowLines(), (QStringList{U("Info\t自我更新检查..."), U("Info\t检测到新版本的 Blanq")}));
        QVERIFY(!dlg_->StartupCheck);
        QCOMPARE(dlg_->focusWidget(), static_cast<QWidget*>(dlg_->lst));
        if (!opener_) return;  // Windows: nothing watches the opener
        const auto run = opener_->WaitForRun(yes ? blanq::test::kPatience : 300ms);
        if (yes) {
            QVERIFY(run.has_value());
            QCOMPARE(run->arguments, std::vector<std::string>{blanq::build::kDownloadUrl});
        } else {
            QVERIFY(!run.has_value());
        }
    }

    void upToDateIsShownOnlyForTheMenuCommand() {
        service_->answer.body = "0.15.0.17";
        BoxAnswerer answerer(QMessageBox::Ok);
        Start();
        QVERIFY(CheckEnded());
        QVERIFY(!dlg_->StartupCheck);
        QCOMPARE(answerer.seen.size(), 0);
        QCOMPARE(WindowLines(), (QStringList{U("Info\t自我更新检查..."), U("Info\tBlanq 已经是最新的了.")}));

        BLANQ_CHOOSE(*dlg_, "Checkforupdate1");
        QVERIFY(!dlg_->Checkforupdate1->isEnabled());
        QVERIFY(CheckEnded());
        QCOMPARE(service_->requests.size(), 2);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].title, U("Blanq"));
        QCOMPARE(answerer.seen[0].text, U("Blanq 已经是最新的了."));
        QCOMPARE(answerer.seen[0].icon, QMessageBox::NoIcon);
        QCOMPARE(answerer.seen[0].buttons, 1);
        QCOMPARE(WindowLines(), (QStringList{U("Info\t自我更新检查..."), U("Info\tBlanq 已经是最新的了."),
                                             U("Info\t自我更新检查..."), U("Info\tBlanq 已经是最新的了.")}));
        if (opener_) QVERIFY(!opener_->WaitForRun(300ms).has_value());  // Windows: nothing watches it
    }

    void aFailedCheckShowsNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("told");  // by the client, in the log
        QTest::newRow("error page") << 500 << QByteArray("<html>Internal Server Error</html>") << false
                                    << U("服务器错误 (HTTP 500)");
        // An error page is no version, however new the version it reads: no download question comes.
        QTest::newRow("404 reading a newer version")
            << 404 << QByteArray("99.0.0.0") << false << U("服务器错误 (HTTP 404)");
        QTest::newRow("refused connection") << 200 << QByteArray("99.0.0.0") << true << U("服务器错误 (1)");
    }

    void aFailedCheckShowsNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        QFETCH(QString, told);
        service_->answer.status = status;
        service_->answer.body = body;
        if (refused)
            env_->Set("BLANQ_UPDATE_URL", "http://127.0.0.1:" + std::to_string(blanq::test::ClosedLocalPort()));
        BoxAnswerer answerer(QMessageBox::Yes);
        Start();
        QVERIFY(CheckEnded());
        QVERIFY(!dlg_->StartupCheck);
        QCOMPARE(WindowLines(), QStringList{U("Info\t自我更新检查...")});
        // The menu command is available again and shows nothing either.
        BLANQ_CHOOSE(*dlg_, "Checkforupdate1");
        QVERIFY(CheckEnded());
        QCOMPARE(answerer.seen.size(), 0);
        QCOMPARE(WindowLines(), (QStringList{U("Info\t自我更新检查..."), U("Info\t自我更新检查...")}));
        QCOMPARE(service_->requests.size(), refused ? 0 : 2);
        // Only the client's own lines tell what happened, as errors.
        const QString line = U("Error\tBlanq 更新自检: ") + told;
        int lines = 0;
        for (const auto& logged : LogLines())
            lines += QString::fromStdString(logged.level + "\t" + logged.text) == line ? 1 : 0;
        QCOMPARE(lines, 2);
        QCOMPARE(LogTexts().filter(U("服务器回复")).size(), 0);
        if (opener_) QVERIFY(!opener_->WaitForRun(300ms).has_value());  // Windows: nothing watches it
    }

    // The same over TLS, through the menu command: the window's client trusts the test's authority from then on.
    void anErrorPageOverTlsIsNoVersionEither() {
#ifdef _WIN32
        QSKIP("the test's certificates are made with the openssl tool, which Wine has not");
#else
        const blanq::test::TempDir pkiFolder;
        const blanq::test::TestPki pki(pkiFolder.path());
        QVERIFY2(pki.Error().empty(), pki.Error().c_str());
        LocalUpdateService secure(pki.localhost);
        secure.answer.status = 404;
        secure.answer.body = "99.0.0.0";
        env_->Set("BLANQ_UPDATE_URL", secure.BaseUrl());
        BoxAnswerer answerer(QMessageBox::Yes);
        Start();
        // The start-up check meets an authority it does not know: the handshake fails (6), no request gets through.
        QVERIFY(CheckEnded());
        QCOMPARE(secure.requests.size(), 0);
        dlg_->Updater->TrustedAuthorities = {pki.authority};
        BLANQ_CHOOSE(*dlg_, "Checkforupdate1");
        QVERIFY(CheckEnded());
        QCOMPARE(secure.requests.size(), 1);
        QCOMPARE(answerer.seen.size(), 0);
        QCOMPARE(WindowLines(), (QStringList{U("Info\t自我更新检查..."), U("Info\t自我更新检查...")}));
        const QStringList texts = LogTexts();
        QCOMPARE(texts.filter(U("Blanq 更新自检: 服务器错误 (6)")).size(), 1);
        QCOMPARE(texts.filter(U("Blanq 更新自检: 服务器错误 (HTTP 404)")).size(), 1);
        if (opener_) QVERIFY(!opener_->WaitForRun(300ms).has_value());
#endif
    }

    // "register" and "unregister" do their work and end: the uninstaller runs "unregister", and uninstalling must
    // not go online.
    void aCommandWordAsksNothing_data() {
        QTest::addColumn<QString>("word");
        QTest::newRow("register") << U("register");
        QTest::newRow("unregister") << U("unregister");
    }

    void aCommandWordAsksNothing() {
        QFETCH(QString, word);
        service_->answer.body = "99.0.0.0";
        BoxAnswerer answerer(QMessageBox::No);
        StartWindow({word.toStdString()});
        dlg_->show();
        dlg_->AppEvtActivate();
        QVERIFY(!dlg_->isVisible());
        QVERIFY(!dlg_->Updater || !dlg_->Updater->Busy);
        QCOMPARE(WindowLines(), QStringList());
        // Time for a request that was sent after all to arrive.
        QTest::qWait(300);
        QCOMPARE(service_->connections, 0);
        QCOMPARE(answerer.seen.size(), 0);
    }

    // The program itself, started with each word as a user or the uninstaller starts it.
    void aCommandWordRunEndsWithoutARequest() {
        UseOwnRuntimeFolder();  // no other copy can take the word
        service_->answer.body = "99.0.0.0";
        for (const char* word : {"register", "unregister"}) {
            QProcess program;
            program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            const auto ended = qScopeGuard([&program] {
                program.kill();
                program.waitForFinished();
            });
            blanq::test::DieWithTest(program);
            program.start(QString::fromStdString(blanq::test::WindowProgramPath()), {QString::fromUtf8(word)});
            QVERIFY2(program.waitForStarted(blanq::test::kPatienceMs), word);
            QVERIFY2(program.waitForFinished(blanq::test::kPatienceMs), word);
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
            QVERIFY2(program.readAllStandardOutput().contains("Delete with Blanq"), word);
            // A connection the program opened waits for this event loop; give it the time to be taken.
            QTest::qWait(300);
            QVERIFY2(service_->connections == 0, word);
        }
        // The same service is asked by a run without a word.
        QProcess program;
        const auto ended = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        blanq::test::DieWithTest(program);
        program.start(QString::fromStdString(blanq::test::WindowProgramPath()), {});
        QVERIFY(program.waitForStarted(blanq::test::kPatienceMs));
        QVERIFY(QTest::qWaitFor([this] { return service_->connections > 0; }, blanq::test::kPatienceMs));
    }

    void closingTheWindowDuringTheCheckEndsIt() {
        service_->answer.body = "0.15.0.18";
        service_->answer.delay = 100ms;
        BoxAnswerer answerer(QMessageBox::No);
        Start();
        // Waits until the request has arrived, so that the window closes between the request and
        // its delayed reply.
        QVERIFY(QTest::qWaitFor([this] { return service_->requests.size() == 1; }, blanq::test::kPatienceMs));
        dlg_.reset();
        // 400 ms outlasts the 100 ms delay. Had the check survived the window, the newer version
        // would have brought up the question by now, and the answerer would have counted it.
        QTest::qWait(400);
        QCOMPARE(answerer.seen.size(), 0);
    }
};

QTEST_MAIN(MainDlgUpdateTest)
#include "U_MainDlg_Update_qtest.moc"
