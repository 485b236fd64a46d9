// What the main window does with the files a second copy of the program handed over.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "log/U_Log.h"
#include "support/Patience.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "support/WindowSuite.h"
#include "sys/U_UnicodeUtils.h"

using blanq::TMainDlg;
using blanq::test::LogLine;
using Texts = std::vector<std::string>;

namespace {

constexpr char kReceivedPrefix[] = "已接收文件: ";

// Level word and text of a log line.
}  // namespace

class MainDlgOutsideTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

private:
    std::string NewFile(const std::string& name) const {
        const std::string path = home_->file("files/" + name);
        blanq::test::WriteFile(path, "content");
        return path;
    }

    TMainDlg& Window(Texts arguments = {}) {
        StartWindow(std::move(arguments));
        return *dlg_;
    }

    Texts RowTexts() const {
        Texts out;
        for (int i = 0; i < dlg_->Rows().Count(); ++i) out.push_back(dlg_->Rows().At(i).text);
        return out;
    }

    // The log, oldest line first.

    // The received texts in the order they were logged, and whether every one was logged at level Info.
    Texts ReceivedLines(bool* allInfo = nullptr) const {
        Texts out;
        bool info = true;
        for (const LogLine& line : LogLines()) {
            if (line.text.rfind(kReceivedPrefix, 0) != 0) continue;
            out.push_back(line.text.substr(std::string(kReceivedPrefix).size()));
            info = info && line.level == "Info";
        }
        if (allInfo) *allInfo = info;
        return out;
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Blanq")); }

    void init() { OpenWindowTest(); }

    void cleanup() { CloseWindowTest(); }

    void everyReceivedTextIsLoggedAndListedWithoutATest() {
        Window().AppEvtActivate();
        QCoreApplication::processEvents();
        const std::string file = NewFile("file");
        const std::string missing = Home() + "/files/missing";
        const std::string lineBreak = Home() + "/files/line\nbreak";
        const std::string word = Home() + "/files/register";  // as a second copy in that folder hands it over
        const Texts received{file, word, missing, file, lineBreak};
        dlg_->JvAppInstancesCmdLineReceived(received);

        bool allInfo = false;
        // Each on one line of the log: the line break shows as its sign.
        Texts logged = received;
        logged[4] = Home() +
                    "/files/line\xE2\x90\x8A"
                    "break";
        QVERIFY(ReceivedLines(&allInfo) == logged);
        QVERIFY(allInfo);
        // The word and a file that is gone become rows too; a path already listed stays one row.
        QVERIFY(RowTexts() == (Texts{file, word, missing, lineBreak}));
        QCOMPARE(dlg_->Rows().At(0).sizeText, std::string("7    b."));
        QCOMPARE(dlg_->Rows().At(2).sizeText, std::string("0    b."));
        QVERIFY(dlg_->delete_btn->isEnabled());
    }

    void namesNoSecondCopySendsAreLoggedAsTheyCameAndNotListed() {
        Window().AppEvtActivate();
        QCoreApplication::processEvents();
        const std::string victim = NewFile("victim");
        // A relative name could only be guessed at in this copy's folder; a NUL would cut the name to another file.
        const Texts received{"victim", "", victim + std::string(1, '\0') + ".txt", Home() + "/files/./x//y"};
        dlg_->JvAppInstancesCmdLineReceived(received);
        QVERIFY(ReceivedLines() == (Texts{"victim", "", victim + "\xE2\x90\x80.txt", Home() + "/files/x/y"}));
        QVERIFY(RowTexts() == (Texts{Home() + "/files/x/y"}));
    }

    void namesThatAreNotUtf8AreListedAndWipedByteForByte() {
        // From the command line and from a second copy, the system's bytes as they are; beside them live the
        // strangers those names would read as if the bytes were taken for text.
        const std::string own = NewFile("own\xFF.txt");
        const std::string handed = NewFile("handed\xE9\xE9.txt");
        const Texts strangers{NewFile("own?.txt"), NewFile("own\xEF\xBF\xBD.txt"), NewFile("handed??.txt")};
        Window({own}).AppEvtActivate();
        QTRY_COMPARE_WITH_TIMEOUT(dlg_->Rows().Count(), 1, blanq::test::kPatienceMs);
        dlg_->JvAppInstancesCmdLineReceived({handed});
        QVERIFY(RowTexts() == (Texts{own, handed}));
        QCOMPARE(dlg_->Rows().At(0).sizeText, std::string("7    b."));

        // Delete pressed and the "完成!" box at the end answered as a user would.
        blanq::test::BoxAnswerer answerer;
        dlg_->show();
        BLANQ_PRESS(*dlg_, "delete_btn");
        QTRY_COMPARE_WITH_TIMEOUT(dlg_->Rows().At(0).outcome, std::string("OK"), blanq::test::kPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(dlg_->Rows().At(1).outcome, std::string("OK"), blanq::test::kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!dlg_->Run().Busy && answerer.Count() == 1, blanq::test::kPatienceMs);
        QVERIFY(!blanq::test::Exists(own));
        QVERIFY(!blanq::test::Exists(handed));
        for (const auto& stranger : strangers)
            QVERIFY(blanq::test::Exists(stranger) && blanq::test::ReadFile(stranger).size() == 7);
    }

    void handOversBeforeTheFirstActivationWaitForTheLogAndFollowTheOwnFile() {
        const std::string own = NewFile("own");
        Window({own});
        const std::string a = NewFile("a"), b = NewFile("b"), c = NewFile("c");
        dlg_->JvAppInstancesCmdLineReceived({a});
        dlg_->JvAppInstancesCmdLineReceived({b});
        QCOMPARE(dlg_->Rows().Count(), 0);
        QVERIFY(!dlg_->Log);

        dlg_->AppEvtActivate();
        // One more arrives before the waiting ones are through: it keeps its place behind them.
        dlg_->JvAppInstancesCmdLineReceived({c});
        QTRY_COMPARE_WITH_TIMEOUT(dlg_->Rows().Count(), 4, blanq::test::kPatienceMs);
        // The program was started first, so its own file comes first.
        QVERIFY(RowTexts() == (Texts{own, a, b, c}));
        QVERIFY(ReceivedLines() == (Texts{a, b, c}));
        QCOMPARE(LogLines().front().text, std::string("正在启动"));

        const std::string d = NewFile("d");
        dlg_->JvAppInstancesCmdLineReceived({d});
        QCOMPARE(dlg_->Rows().Count(), 5);
    }

    void aLargeHandOverIsListedInPiecesAndWhatFollowsComesAfterIt() {
        // A crowd of names fills the list a piece per turn of the event loop, so the window answers meanwhile; a
        // hand-over that arrives in the middle keeps its place behind the crowd, and every name is logged once, in
        // order.
        Window().AppEvtActivate();
        QCoreApplication::processEvents();
        Texts crowd;
        for (int i = 0; i < 1200; ++i) crowd.push_back(Home() + "/files/crowd" + std::to_string(i));
        dlg_->JvAppInstancesCmdLineReceived(crowd);
        const int first = dlg_->Rows().Count();
        QVERIFY(first > 0 && first < 1200);
        const std::string later = NewFile("later");
        dlg_->JvAppInstancesCmdLineReceived({later});
        QCOMPARE(dlg_->Rows().Count(), first);
        QTRY_COMPARE_WITH_TIMEOUT(dlg_->Rows().Count(), 1201, blanq::test::kPatienceMs);
        Texts all = crowd;
        all.push_back(later);
        QVERIFY(RowTexts() == all);
        QVERIFY(ReceivedLines() == all);
        // Once the crowd is through, a hand-over is listed at once again, as before it.
        const std::string after = NewFile("after");
        dlg_->JvAppInstancesCmdLineReceived({after});
        QCOMPARE(dlg_->Rows().Count(), 1202);
        all.push_back(after);
        QVERIFY(RowTexts() == all);
        QVERIFY(ReceivedLines() == all);
    }
};

QTEST_MAIN(MainDlgOutsideTest)
#include "U_MainDlg_Outside_qtest.moc"
