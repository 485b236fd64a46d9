// The file the user meant, and nothing else: names that reach the real window from each of its sources, the rows
// they become, what a deletion run then does on the disk, and what the log says of a file that was not destroyed.
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "log/U_Log.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "sys/U_UnicodeUtils.h"

using blanq::TMainDlg;
using Texts = std::vector<std::string>;

namespace {

constexpr char kOk[] = "OK";
constexpr char kFailed[] = "失败";
constexpr char kProcessingPrefix[] = "正在处理: ";

// Presses OK in every message box as it comes up, as a user would.
class BoxAnswerer : public QObject {
public:
    BoxAnswerer() { qApp->installEventFilter(this); }
    ~BoxAnswerer() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                ++shown;
                QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
            }
        }
        return false;
    }
};

struct LogLine {
    std::string level, text;
};

}  // namespace

class FileMeantTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<blanq::test::TempDir> home_;
    std::unique_ptr<blanq::test::IsolatedHome> env_;
    std::unique_ptr<TMainDlg> dlg_;

    std::string Home() const { return home_->path(); }
    std::string Files() const { return Home() + "/files"; }

    void VerboseLog() {
        ::mkdir((Home() + "/config").c_str(), 0700);
        ::mkdir((Home() + "/config/VO Zoreroriz").c_str(), 0700);
        blanq::test::WriteFile(Home() + "/config/VO Zoreroriz/Blanq.conf", "[General]\nLogMode=1\n");
    }

    TMainDlg& Window(Texts arguments = {}) {
        dlg_ = std::make_unique<TMainDlg>(blanq::StartupInfo{BLANQ_EXECUTABLE, std::move(arguments)});
        dlg_->AppEvtActivate();
        return *dlg_;
    }

    Texts RowTexts() const {
        Texts out;
        for (int i = 0; i < dlg_->Rows().Count(); ++i) out.push_back(dlg_->Rows().At(i).text);
        return out;
    }

    // The log, oldest line first.
    std::vector<LogLine> LogLines() const {
        std::vector<LogLine> out;
        for (auto it = dlg_->Log->Lines.rbegin(); it != dlg_->Log->Lines.rend(); ++it) {
            const auto first = it->find('\t');
            const auto second = it->find('\t', first + 1);
            out.push_back({it->substr(0, first), it->substr(second + 1)});
        }
        return out;
    }

    // Presses the delete button and waits until the run has ended and its last row has its outcome.
    void Run() {
        BoxAnswerer answerer;
        QPushButton* button = dlg_->findChild<QPushButton*>(QStringLiteral("delete_btn"));
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        if (!dlg_->isVisible()) dlg_->show();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(answerer.shown > 0 && !dlg_->Busy, 30000);
    }

    // The line logged right after the row's outcome line; empty when there is none.
    LogLine LineAfterOutcome(const std::string& row, const std::string& outcome) const {
        const auto lines = LogLines();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].text == kProcessingPrefix + row + " [" + outcome + "]")
                return i + 1 < lines.size() ? lines[i + 1] : LogLine{};
        return {"(no outcome line)", row};
    }

private slots:
    void init() {
        home_ = std::make_unique<blanq::test::TempDir>();
        env_ = std::make_unique<blanq::test::IsolatedHome>(Home());
        blanq::test::UseWindowTestFolders(*env_, Home());
        QCOMPARE(::mkdir(Files().c_str(), 0755), 0);
    }

    void cleanup() {
        dlg_.reset();
        env_.reset();
        home_.reset();
    }

    void aFailedRowIsFollowedByItsReasonInAVerboseLog() {
        VerboseLog();
        Window();
        const std::string good = Files() + "/good";
        const std::string folder = Files() + "/folder";
        const std::string missing = Files() + "/missing";
        blanq::test::WriteFile(good, "x");
        QCOMPARE(::mkdir(folder.c_str(), 0755), 0);
        blanq::test::WriteFile(folder + "/inside", "kept");
        for (const std::string& path : {good, folder, missing}) dlg_->AddFile(blanq::PathToWide(path));
        Run();
        QVERIFY(RowTexts() == (Texts{good, folder, missing}));
        QCOMPARE(dlg_->Rows().At(0).outcome, std::string(kOk));
        QCOMPARE(dlg_->Rows().At(1).outcome, std::string(kFailed));
        QCOMPARE(dlg_->Rows().At(2).outcome, std::string(kFailed));
        const LogLine afterFolder = LineAfterOutcome(folder, kFailed);
        QCOMPARE(afterFolder.level, std::string("Verbose"));
        QCOMPARE(afterFolder.text, std::string("原因: 这是一个文件夹, 文件夹不会被删除"));
        const LogLine afterMissing = LineAfterOutcome(missing, kFailed);
        QCOMPARE(afterMissing.level, std::string("Verbose"));
        QCOMPARE(afterMissing.text, std::string("原因: 文件不存在"));
        QVERIFY(LineAfterOutcome(good, kOk).text.rfind("原因: ", 0) != 0);
        QCOMPARE(blanq::test::ReadFile(folder + "/inside"), std::string("kept"));
    }

    void withoutTheVerboseLogTheReasonIsNotWritten() {
        Window();
        dlg_->AddFile(blanq::PathToWide(Files() + "/missing"));
        Run();
        QCOMPARE(dlg_->Rows().At(0).outcome, std::string(kFailed));
        for (const LogLine& line : LogLines()) QVERIFY2(line.text.rfind("原因: ", 0) != 0, line.text.c_str());
    }
};

QTEST_MAIN(FileMeantTest)
#include "FileMeant_qtest.moc"
