// The main window's update-check commands against a real local update service: the silent check at start, the menu
// command, the question, the notice and the download.
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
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
        QTest::addColumn<bool>("refused");
        QTest::newRow("error page") << false;
        QTest::newRow("refused connection") << true;
    }

    void aFailedCheckShowsNothing() {
        QFETCH(bool, refused);
        service_->answer.status = 500;
        service_->answer.body = "<html>Internal Server Error</html>";
        if (refused)
            env_->Set("BLANQ_UPDATE_URL", "http://127.0.0.1:" + std::to_string(blanq::test::ClosedLocalPort()));
        BoxAnswerer answerer(QMessageBox::Ok);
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
        // Only the client's own lines tell what happened.
        const QString told =
            refused ? U("Blanq 更新自检: 服务器错误 (1)") : U("Blanq 更新自检: 服务器回复 0.0.0.0 在 ");
        QCOMPARE(LogTexts().filter(told).size(), 2);
    }

    void closingTheWindowDuringTheCheckEndsIt() {
        service_->answer.body = "0.15.0.18";
        service_->answer.delay = 100ms;
        BoxAnswerer answerer(QMessageBox::No);
        Start();
        QVERIFY(QTest::qWaitFor([this] { return service_->requests.size() == 1; }, blanq::test::kPatienceMs));
        dlg_.reset();
        QTest::qWait(400);
        QCOMPARE(answerer.seen.size(), 0);
    }
};

QTEST_MAIN(MainDlgUpdateTest)
#include "U_MainDlg_Update_qtest.moc"
