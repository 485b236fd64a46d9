// The free-space wipe where the user meets it, through the real window: 文件 → 清除可用空间… with its folder dialog
// and its question, 开始 on a small loop-mounted image, 停止 and closing during a fill, a row's pop-up entry, the
// refusal while a deletion run goes, and --wipe-free-space read, started in a real copy and handed to a running one.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/FileListModel.h"
#include "app/StartOptions.h"
#include "app/U_MainDlg.h"
#include "core/FreeSpaceWipe.h"
#include "platform/FileSystem.h"
#include "platform/FreeSpace.h"
#include "run/U_FreeSpaceRun.h"
#include "support/DieWithTest.h"
#include "support/LoopImage.h"
#include "support/Patience.h"
#include "support/ProgramCopies.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "support/WindowSuite.h"
#include "sys/U_UnicodeUtils.h"

using blanq::FreeSpaceControl;
using blanq::FreeSpaceOutcome;
using blanq::FreeSpaceSurvey;
using blanq::StartOptions;
using blanq::TFreeSpaceRun;
using blanq::TMainDlg;
using blanq::test::BoxAnswerer;
using blanq::test::LoopImage;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

using Strings = std::vector<std::string>;

StartOptions Read(Strings words) {
    static Strings held;  // the result points into it
    held = std::move(words);
    std::vector<char*> argv;
    for (std::string& word : held) argv.push_back(word.data());
    return blanq::ReadStartOptions(static_cast<int>(argv.size()), argv.data());
}

std::uint64_t AvailableBytes(const std::string& path) {
    struct statvfs about {};
    if (::statvfs(path.c_str(), &about) != 0) return 0;
    return static_cast<std::uint64_t>(about.f_bavail) * about.f_frsize;
}

// A stopped fill's last line without the notice that the free space changed meanwhile: a fill held in the test's
// own folder shares its file system with the tests beside it, which write and free space while it waits.
QString WithoutAChangeNotice(QString line) {
    const QString notice = U("; the free space changed by much meanwhile: another program wrote or freed space");
    if (line.endsWith(notice)) line.chop(notice.size());
    return line;
}

// The question box as it came up: its text, its buttons' texts and the default one.
struct Question {
    QString text;
    QStringList buttons;
    QString defaultButton;
};

// The real fill, held at its start until a stop request comes or the test lets it go: the fill is at work for as long
// as the test needs it, and what it then does is the real fill's.
struct HeldFill {
    std::atomic<bool> release{false};
    std::atomic<bool> entered{false};

    TFreeSpaceRun::Wipe Wipe() {
        return [this](const FreeSpaceSurvey& survey, FreeSpaceControl& control) {
            entered = true;
            while (!release && !control.stop) QThread::msleep(1);
            return blanq::WipeFreeSpace(survey, control);
        };
    }
};

struct Run {
    int exitCode = -1;
    bool finished = false;
    QByteArray err;
};

}  // namespace

class FreeSpaceTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

    std::string previousFolder_;

    TMainDlg& Window() {
        StartWindow();
        dlg_->show();
        dlg_->AppEvtActivate();
        return *dlg_;
    }

    std::string LogPath() const { return Home() + "/data/VO Zoreroriz/Blanq/Blanq.log"; }
    bool Logged(const QString& text) const { return Q(blanq::test::ReadFile(LogPath())).contains(text); }
    QStringList LogStartingWith(const QString& prefix) const {
        return LogTexts().filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix)));
    }

    // Answers the folder dialog once it shows: the folder it opened in is kept, then folder is chosen, or the
    // dialog is cancelled when folder is empty.
    void AnswerFolderDialog(const std::string& folder, QString* openedIn) {
        QTimer::singleShot(0, dlg_.get(), [this, folder, openedIn] {
            QVERIFY(QTest::qWaitFor([&] { return dlg_->FolderDlg && dlg_->FolderDlg->isVisible(); },
                                    blanq::test::kPatienceMs));
            QFileDialog& dialog = *dlg_->FolderDlg;
            if (openedIn) *openedIn = dialog.directory().absolutePath();
            auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            QVERIFY(buttons);
            if (folder.empty()) {
                QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
                QVERIFY(cancel && cancel->isVisible());
                QTest::mouseClick(cancel, Qt::LeftButton);
                return;
            }
            dialog.setDirectory(Q(folder));
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(Q(folder));
            QPushButton* choose = buttons->button(QDialogButtonBox::Open);
            QVERIFY(choose && choose->isVisible() && choose->isEnabled());
            QTest::mouseClick(choose, Qt::LeftButton);
            if (dialog.isVisible()) {
                qWarning() << "the folder dialog stayed at" << dialog.directory().path();
                dialog.reject();
            }
        });
    }

    // Chooses 文件 → 清除可用空间…, picks folder in the dialog and answers the question with answer (and any box
    // after it with OK). The question as it came up, if it did.
    std::optional<Question> WipeThroughTheEntry(const std::string& folder, QMessageBox::StandardButton answer,
                                                BoxAnswerer** keep = nullptr) {
        std::optional<Question> question;
        auto onShow = [&question](QMessageBox* box) {
            if (box->objectName() != QStringLiteral("FreeSpaceQuestion") || question) return;
            Question seen{box->text(), {}, box->defaultButton() ? box->defaultButton()->text() : QString()};
            for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
            seen.buttons.sort();
            question = seen;
        };
        answerer_ = std::make_unique<BoxAnswerer>(answer, onShow);
        if (keep) *keep = answerer_.get();
        AnswerFolderDialog(folder, nullptr);
        const QString why = blanq::test::Choose(*dlg_, QStringLiteral("Wipefreespace1"));
        if (!why.isEmpty()) qWarning("%s", qPrintable(why));
        return question;
    }

    std::unique_ptr<BoxAnswerer> answerer_;

    void SelectRow(int row) {
        const QModelIndex index = dlg_->lst->model()->index(row, 0);
        dlg_->lst->selectionModel()->setCurrentIndex(index,
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // A right click on the row, as the user opens its pop-up menu.
    void OpenPopupOn(int row) {
        QWidget* viewport = dlg_->lst->viewport();
        const QPoint at = dlg_->lst->visualRect(dlg_->lst->model()->index(row, 0)).center();
        QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, at);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &click);
        QTRY_VERIFY_WITH_TIMEOUT(dlg_->PopupMenu1->isVisible(), blanq::test::kPatienceMs);
    }

    // The program's environment: the test's folders and the offscreen display.
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) environment.remove(U(name));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    Run RunProgram(const QStringList& arguments) const {
        QProcess program;
        program.setProcessEnvironment(Environment());
        program.setWorkingDirectory(Q(Home() + "/files"));
        program.setStandardOutputFile(QProcess::nullDevice());
        blanq::test::DieWithTest(program);
        program.start(QString::fromUtf8(BLANQ_EXECUTABLE), arguments);
        Run run;
        if (!program.waitForStarted()) return run;
        run.finished = program.waitForFinished(blanq::test::kPatienceMs);
        if (!run.finished) {
            program.kill();
            program.waitForFinished();
        }
        run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        run.err = program.readAllStandardError();
        return run;
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Blanq")); }

    void init() {
        OpenWindowTest();
        // A private runtime folder: the single-instance lock and socket of the copies started here are theirs alone.
        ::mkdir((Home() + "/runtime").c_str(), 0700);
        env_->Set("XDG_RUNTIME_DIR", Home() + "/runtime");
        env_->Set("TMPDIR", Home() + "/runtime");
        ::mkdir(File("sub").c_str(), 0700);
        char folder[4096];
        previousFolder_ = ::getcwd(folder, sizeof folder) ? folder : "/";
        QVERIFY(::chdir((Home() + "/files").c_str()) == 0);
    }

    void cleanup() {
        answerer_.reset();
        QVERIFY(::chdir(previousFolder_.c_str()) == 0);
        CloseWindowTest();
    }

    void theOptionIsReadAsARequestOfItsOwn_data() {
        QTest::addColumn<Strings>("words");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("folder");   // empty: none
        QTest::addColumn<Strings>("toolkit");  // what reaches the toolkit and the names
        QTest::newRow("the option and its folder")
            << Strings{"blanq", "--wipe-free-space", "/media/x"} << false << U("/media/x") << Strings{};
        QTest::newRow("joined") << Strings{"blanq", "--wipe-free-space=/media/x"} << false << U("/media/x")
                                << Strings{};
        QTest::newRow("a folder that looks like an option")
            << Strings{"blanq", "--wipe-free-space", "-x"} << false << U("-x") << Strings{};
        QTest::newRow("beside a toolkit option") << Strings{"blanq", "-style", "fusion", "--wipe-free-space", "/m"}
                                                 << false << U("/m") << Strings{"-style", "fusion"};
        QTest::newRow("without its folder") << Strings{"blanq", "--wipe-free-space"} << true << QString() << Strings{};
        QTest::newRow("with an empty folder") << Strings{"blanq", "--wipe-free-space="} << true << U("") << Strings{};
        QTest::newRow("with a file beside it")
            << Strings{"blanq", "--wipe-free-space", "/m", "--", "file"} << true << U("/m") << Strings{};
        QTest::newRow("a file of that name after --")
            << Strings{"blanq", "--", "--wipe-free-space"} << false << QString() << Strings{};
    }

    void theOptionIsReadAsARequestOfItsOwn() {
        QFETCH(Strings, words);
        QFETCH(bool, refused);
        QFETCH(QString, folder);
        QFETCH(Strings, toolkit);
        const StartOptions options = Read(words);
        QCOMPARE(options.action, refused ? StartOptions::Action::Refuse : StartOptions::Action::Run);
        QCOMPARE(options.misused, refused);
        QCOMPARE(options.wipeFreeSpace.has_value(), !folder.isNull());
        if (options.wipeFreeSpace) QCOMPARE(Q(*options.wipeFreeSpace), folder);
        Strings passed;
        for (int i = 1; i < options.ToolkitCount(); ++i) passed.emplace_back(options.toolkitArguments[i]);
        QCOMPARE(passed, toolkit);
        if (words.back() == "--wipe-free-space" && words[1] == "--")
            QCOMPARE(options.operands, Strings{"--wipe-free-space"});
    }

    void theEntryAsksForAFolderAndTheQuestionComesFirst_data() {
        QTest::addColumn<bool>("selected");
        QTest::newRow("the selected row's folder") << true;
        QTest::newRow("the home folder") << false;
    }

    void theEntryAsksForAFolderAndTheQuestionComesFirst() {
        QFETCH(bool, selected);
        blanq::test::WriteFile(File("sub/listed"), "listed");
        TMainDlg& dlg = Window();
        dlg.AddFile(blanq::PathToWide(File("sub/listed")));
        if (selected) SelectRow(0);
        QCOMPARE(dlg.Wipefreespace1->text(), U("清除可用空间…"));
        // The dialog opens where the user most likely means; cancelling it asks nothing.
        QString openedIn;
        BoxAnswerer none(QMessageBox::Cancel);
        AnswerFolderDialog({}, &openedIn);
        BLANQ_CHOOSE(dlg, "Wipefreespace1");
        QCOMPARE(openedIn, selected ? Q(File("sub")) : QDir::homePath());
        QCOMPARE(none.Count(), 0);

        // Chosen, the box names the file system, its Trash with what lies there, and says what the user should know;
        // 取消 writes nothing.
        QVERIFY(QDir().mkpath(Q(Home() + "/data/Trash/files")));
        blanq::test::WriteFile(Home() + "/data/Trash/files/thrown away", std::string(5000, 't'));
        int code = 0;
        const auto survey = blanq::SurveyFreeSpace(File("sub"), code);
        QVERIFY(survey);
        const auto question = WipeThroughTheEntry(File("sub"), QMessageBox::Cancel);
        QVERIFY(question);
        QCOMPARE(question->buttons, (QStringList{U("取消"), U("开始")}));
        QCOMPARE(question->defaultButton, U("取消"));
        QVERIFY2(question->text.contains(Q(survey->mountPoint) + U(" (") + Q(survey->fileSystem) + U(")")),
                 qPrintable(question->text));
        QVERIFY2(survey->trashBytes >= 5000, std::to_string(survey->trashBytes).c_str());
        QVERIFY2(question->text.contains(U("此文件系统的回收站 ") + Q(survey->trashFolder) + U(" 中有 ") +
                                         Q(blanq::FillSizeText(survey->trashBytes))),
                 qPrintable(question->text));
        for (const char* said :
             {"回收站", "请先清空回收站", "磁盘会暂时写满", "请先保存您的工作", "很长时间", "TRIM", "磨损驱动器"})
            QVERIFY2(question->text.contains(U(said)), said);
        QCOMPARE(answerer_->Count(), 1);
        QVERIFY(!dlg.FreeSpace().Busy());
        QVERIFY(LogStartingWith(U("清除可用空间: ")).isEmpty());
        QVERIFY(!dlg.stop_btn->isVisible());
        QCOMPARE(blanq::test::ListNames(File("sub")), std::vector<std::string>{"listed"});
    }

    void startFillsALoopImageAndGivesItsSpaceBack_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mebibytes");
        QTest::newRow("ext4") << U("ext4") << 320;
        QTest::newRow("btrfs") << U("btrfs") << 128;
    }

    void startFillsALoopImageAndGivesItsSpaceBack() {
        QFETCH(QString, kind);
        QFETCH(int, mebibytes);
        LoopImage image(kind.toStdString(), static_cast<std::uint64_t>(mebibytes));
        if (!image.Mounted()) QSKIP(image.Problem().c_str());
        const auto names = blanq::test::ListNames(image.Root());
        // Files deleted as rm deletes them, whose blocks still hold their bytes: one in data blocks, small ones
        // that btrfs keeps inline in its metadata.
        const std::string trace = "BLANQ-WINDOW-DELETED-";
        const std::size_t sizes[] = {1u << 20, 1536, 1536, 1536};
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            const std::string path = image.file("deleted-" + std::to_string(i));
            blanq::test::WriteDurably(path, blanq::test::TracedContent(trace, sizes[i]));
            QCOMPARE(::unlink(path.c_str()), 0);
        }
        ::sync();
        TMainDlg& dlg = Window();
        const std::uint64_t before = AvailableBytes(image.Root());
        BoxAnswerer* boxes = nullptr;
        const auto question = WipeThroughTheEntry(image.Root(), QMessageBox::Ok, &boxes);
        QVERIFY(question);
        QVERIFY(question->text.contains(Q(image.Root()) + U(" (") + kind + U(")")));
        // The fill ends with a box that says what the log's last line says.
        QTRY_VERIFY_WITH_TIMEOUT(boxes->Count() == 2 && !dlg.FreeSpace().Busy(), blanq::test::kPatienceMs);
        const QStringList ends = LogStartingWith(U("可用空间已清除: "));
        QCOMPARE(ends.size(), 1);
        QVERIFY2(ends[0].startsWith(U("可用空间已清除: ") + Q(image.Root()) + U(" (") + kind + U(", ")),
                 qPrintable(ends[0]));
        QVERIFY(ends[0].contains(U(" MiB left out, ")) && ends[0].contains(U(" small files)")));
        QCOMPARE(boxes->seen[1].text, ends[0]);
        QCOMPARE(LogStartingWith(U("清除可用空间: ") + Q(image.Root())).size(), 1);
        // Back as before: the bar, the controls, the disk.
        QCOMPARE(dlg.pb->value(), 0);
        QVERIFY(!dlg.stop_btn->isVisible());
        QVERIFY(dlg.Wipefreespace1->isEnabled());
        QCOMPARE(blanq::test::ListNames(image.Root()), names);
        QVERIFY2(AvailableBytes(image.Root()) + 2 * (1u << 20) >= before, "the free space came back");
        // Nothing of the deleted files is left on the disk.
        QVERIFY(image.Unmount());
        QCOMPARE(image.Count(trace), std::size_t{0});
    }

    void stopEndsAFillAndTheRestWaitsForIt() {
        blanq::test::WriteFile(File("listed"), "listed");
        TMainDlg& dlg = Window();
        dlg.AddFile(blanq::PathToWide(File("listed")));
        QVERIFY(dlg.delete_btn->isEnabled());
        HeldFill held;
        dlg.FreeSpace().SetWipe(held.Wipe());
        BoxAnswerer* boxes = nullptr;
        QVERIFY(WipeThroughTheEntry(File("sub"), QMessageBox::Ok, &boxes));
        QVERIFY(dlg.FreeSpace().Busy());
        QTRY_VERIFY_WITH_TIMEOUT(held.entered.load(), blanq::test::kPatienceMs);
        // During the fill: 停止 and the rate are shown, 删除 and the entry are not to be had, and a file listed
        // meanwhile does not bring 删除 back.
        QVERIFY(dlg.stop_btn->isVisible() && dlg.stop_btn->isEnabled());
        QCOMPARE(dlg.stop_btn->text(), U("停止"));
        QTRY_VERIFY_WITH_TIMEOUT(dlg.fill_lbl->isVisible() && dlg.fill_lbl->text().contains(U("/s")),
                                 blanq::test::kPatienceMs);
        QVERIFY(!blanq::test::Press(dlg, QStringLiteral("delete_btn")).isEmpty());
        // (Checked first: an entry wrongly on would open its dialog and wait for an answer.)
        QVERIFY(!dlg.Wipefreespace1->isEnabled());
        QVERIFY(!blanq::test::Choose(dlg, QStringLiteral("Wipefreespace1")).isEmpty());
        blanq::test::WriteFile(File("later"), "later");
        dlg.AddFile(blanq::PathToWide(File("later")));
        QVERIFY(!dlg.delete_btn->isEnabled());
        BLANQ_PRESS(dlg, "stop_btn");
        QVERIFY(!dlg.stop_btn->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(boxes->Count() == 2 && !dlg.FreeSpace().Busy(), blanq::test::kPatienceMs);
        const QStringList ends = LogStartingWith(U("可用空间清除已停止: "));
        QCOMPARE(ends.size(), 1);
        QVERIFY2(ends[0].startsWith(U("可用空间清除已停止: ") + Q(File("sub")) + U(" (")), qPrintable(ends[0]));
        QVERIFY2(WithoutAChangeNotice(ends[0]).endsWith(U(" and deleted again, stopped with 停止)")),
                 qPrintable(ends[0]));
        QVERIFY(dlg.delete_btn->isEnabled());
        QVERIFY(!dlg.stop_btn->isVisible());
        QVERIFY(dlg.Wipefreespace1->isEnabled());
        QCOMPARE(blanq::test::ListNames(File("sub")), std::vector<std::string>{});
    }

    void closingTheWindowStopsTheFillAndClosesOnceItIsDeleted() {
        TMainDlg& dlg = Window();
        HeldFill held;
        dlg.FreeSpace().SetWipe(held.Wipe());
        BoxAnswerer* boxes = nullptr;
        QVERIFY(WipeThroughTheEntry(File("sub"), QMessageBox::Ok, &boxes));
        QTRY_VERIFY_WITH_TIMEOUT(held.entered.load(), blanq::test::kPatienceMs);
        dlg.close();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), blanq::test::kPatienceMs);
        QVERIFY(!dlg.FreeSpace().Busy());
        QCOMPARE(boxes->Count(), 1);  // no box after the question: the user is leaving
        const QStringList ends = LogStartingWith(U("可用空间清除已停止: "));
        QCOMPARE(ends.size(), 1);
        QVERIFY2(WithoutAChangeNotice(ends[0]).endsWith(U("stopped as the window closed)")), qPrintable(ends[0]));
    }

    void aRowWhoseContentAFillReachesOffersItInItsPopup() {
        LoopImage image("btrfs", 128);
        if (!image.Mounted()) QSKIP(image.Problem().c_str());
        blanq::test::WriteFile(image.file("kept"), std::string(65536, 'k'));
        blanq::test::WriteFile(File("plain"), "plain");
        TMainDlg& dlg = Window();
        dlg.AddFile(blanq::PathToWide(image.file("kept")));
        dlg.AddFile(blanq::PathToWide(File("plain")));
        {
            BoxAnswerer done;
            BLANQ_PRESS(dlg, "delete_btn");
            QTRY_VERIFY_WITH_TIMEOUT(done.Count() == 1 && !dlg.Run().Busy && !dlg.Run().Active(),
                                     blanq::test::kPatienceMs);
        }
        QVERIFY(dlg.Rows().At(0).notice);
        QVERIFY(!dlg.Rows().At(1).notice);
        // The plain file's row has no such entry.
        OpenPopupOn(1);
        QVERIFY(!dlg.Wipefreespace2->isVisible());
        dlg.PopupMenu1->close();
        OpenPopupOn(0);
        QCOMPARE(dlg.Wipefreespace2->text(), U("清除可用空间…"));
        std::optional<Question> question;
        BoxAnswerer boxes(QMessageBox::Cancel, [&question](QMessageBox* box) {
            if (!question) question = Question{box->text(), {}, {}};
        });
        BLANQ_CHOOSE(dlg, "Wipefreespace2");
        dlg.PopupMenu1->close();
        QVERIFY(question);
        QVERIFY2(question->text.contains(Q(image.Root()) + U(" (btrfs)")), qPrintable(question->text));
        QVERIFY(!dlg.FreeSpace().Busy());
    }

    void aRequestWhileADeletionRunGoesIsRefused() {
        for (const char* name : {"1", "2", "3", "4", "5", "6"}) blanq::test::WriteFile(File(name), name);
        TMainDlg& dlg = Window();
        for (const char* name : {"1", "2", "3", "4", "5", "6"}) dlg.AddFile(blanq::PathToWide(File(name)));
        BoxAnswerer boxes(QMessageBox::Ok);
        BLANQ_PRESS(dlg, "delete_btn");
        // The run hands out one row per tick: the entry is off from the press on, and a second copy's request that
        // comes meanwhile is refused with a box that says why.
        // (Checked first: an entry wrongly on would open its dialog and wait for an answer.)
        QVERIFY(!dlg.Wipefreespace1->isEnabled());
        QVERIFY(!blanq::test::Choose(dlg, QStringLiteral("Wipefreespace1")).isEmpty());
        dlg.JvAppInstancesFreeSpaceReceived(File("sub"));
        QTRY_VERIFY_WITH_TIMEOUT(boxes.Count() >= 1, blanq::test::kPatienceMs);
        QCOMPARE(boxes.seen[0].text, U("正在删除文件: 删除结束后才能清除可用空间。"));
        QVERIFY(LogTexts().contains(U("已接收清除可用空间: ") + Q(File("sub"))));
        QVERIFY(LogTexts().contains(U("清除可用空间被拒绝: ") + Q(File("sub")) + U(" (a deletion run is going)")));
        QVERIFY(!dlg.FreeSpace().Busy());
        // Once the run is through, the entry is there again.
        QTRY_VERIFY_WITH_TIMEOUT(boxes.Texts().contains(U("完成!")) && !dlg.Run().Busy, blanq::test::kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Wipefreespace1->isEnabled(), blanq::test::kPatienceMs);
    }

    void aFolderThatCannotBeLookedAtIsSaidSoAndNothingStarts() {
        TMainDlg& dlg = Window();
        BoxAnswerer boxes(QMessageBox::Ok);
        const std::string missing = File("no such folder");
        dlg.JvAppInstancesFreeSpaceReceived(missing);
        QTRY_VERIFY_WITH_TIMEOUT(boxes.Count() == 1, blanq::test::kPatienceMs);
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
        QVERIFY2(boxes.seen[0].text.startsWith(U("无法检查此文件夹: ") + Q(missing) + U("\n")),
                 qPrintable(boxes.seen[0].text));
        QVERIFY(LogTexts().contains(U("清除可用空间: cannot look at ") + Q(missing) + U(": ") +
                                    Q(blanq::platform::SystemErrorText(ENOENT))));
        QVERIFY(!dlg.FreeSpace().Busy());
        // A name still relative could only be guessed at here: it is logged and nothing is asked.
        // ("sub" does lie in this process's folder.) The next box is the next request's.
        dlg.JvAppInstancesFreeSpaceReceived("sub");
        dlg.JvAppInstancesFreeSpaceReceived(missing);
        QTRY_VERIFY_WITH_TIMEOUT(boxes.Count() == 2, blanq::test::kPatienceMs);
        QCOMPARE(boxes.seen[1].text, boxes.seen[0].text);
        QVERIFY(LogTexts().contains(U("已接收清除可用空间: sub")));
    }

    void theFirstActivationDeletesWhatAnEarlierFillLeftAndSaysSo() {
        // What a power loss leaves: named fill files in the fill folder of the user's cache.
        const std::string cache = Home() + "/cache";
        env_->Set("XDG_CACHE_HOME", cache);
        QVERIFY(QDir().mkpath(Q(cache)));
        const std::string folder = cache + "/Blanq-fill";
        QVERIFY(blanq::platform::MakeFillFolder(folder));
        for (const char* name : {"fill-0123456789abcdef-1", "fill-0123456789abcdef-2"})
            blanq::test::WriteFile(folder + "/" + name, std::string(4096, 'f'));
        Window();
        QVERIFY2(LogTexts().contains(U("已删除上次清除可用空间留下的文件: 2")), qPrintable(LogTexts().join('\n')));
        QVERIFY(!blanq::test::Exists(folder + "/fill-0123456789abcdef-1"));
        QVERIFY(!blanq::test::Exists(folder + "/fill-0123456789abcdef-2"));
        // With nothing left, the next start says nothing of it.
        CloseWindow();
        Window();
        QVERIFY(LogTexts().filter(U("已删除上次清除可用空间留下的文件")).isEmpty());
    }

    void theCommandLinesFolderIsAskedAboutAtTheFirstActivation() {
        StartWindow();
        dlg_->SetWipeFreeSpaceAtStart(File("sub"));
        std::optional<Question> question;
        BoxAnswerer boxes(QMessageBox::Cancel, [&question](QMessageBox* box) {
            if (!question) question = Question{box->text(), {}, {}};
        });
        dlg_->show();
        dlg_->AppEvtActivate();
        QTRY_VERIFY_WITH_TIMEOUT(question.has_value(), blanq::test::kPatienceMs);
        QVERIFY(question->text.contains(U("清除")) && question->text.contains(U("可用空间")));
        QVERIFY(LogTexts().contains(U("清除可用空间 (命令行): ") + Q(File("sub"))));
        QCOMPARE(dlg_->Rows().Count(), 0);
        QVERIFY(!dlg_->FreeSpace().Busy());
        QVERIFY(LogStartingWith(U("清除可用空间: ")).isEmpty());
    }

    void aRealCopyWithTheOptionAsksAndListsNothing() {
        // Made absolute in the folder the copy was started in.
        blanq::test::ProgramCopy copy(BLANQ_EXECUTABLE, {"--wipe-free-space", "sub"},
                                      blanq::test::ProgramCopy::Options{Home() + "/files", {}});
        QVERIFY(copy.Started());
        QVERIFY(blanq::test::ServeEventsUntil([&] { return Logged(U("清除可用空间 (命令行): ") + Q(File("sub"))); },
                                              blanq::test::kPatienceMs));
        // The question waits for the user: nothing is written, no file is listed, the copy runs.
        QVERIFY(copy.Running());
        QVERIFY(!Logged(U("添加的文件 (命令行): ")));
        QVERIFY(!Logged(U("]\t清除可用空间: ")));
        copy.Kill();
    }

    void theOptionUsedWronglyIsRefusedOnOneLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("without its folder") << QStringList{U("--wipe-free-space")};
        QTest::newRow("with a file beside it") << QStringList{U("--wipe-free-space"), U("sub"), U("listed")};
    }

    void theOptionUsedWronglyIsRefusedOnOneLine() {
        QFETCH(QStringList, arguments);
        blanq::test::WriteFile(File("listed"), "listed");
        const Run run = RunProgram(arguments);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, QByteArray("blanq: --wipe-free-space takes one folder and no file names (blanq "
                                     "--wipe-free-space FOLDER)\n"));
        QVERIFY(!blanq::test::Exists(Home() + "/data/VO Zoreroriz"));
    }

    void theHelpDescribesTheOption() {
        const QString usage = Q(blanq::UsageText());
        QVERIFY(usage.contains(U("blanq --wipe-free-space FOLDER\n")));
        QVERIFY(usage.contains(U("  --wipe-free-space FOLDER\n")));
    }

    void handedToARunningCopyItArrivesAsTheRequest() {
        blanq::test::ProgramCopy running(BLANQ_EXECUTABLE, {}, blanq::test::ProgramCopy::Options{Home(), {}});
        QVERIFY(running.Started());
        QVERIFY(blanq::test::ServeEventsUntil([&] { return Logged(U("正在启动")); }, blanq::test::kPatienceMs));
        // A file named like the option lies in the second copy's folder: the option is still the option.
        blanq::test::WriteFile(File("--wipe-free-space"), "a file named like the option");
        const Run second = RunProgram({U("--wipe-free-space"), U("sub")});
        QVERIFY(second.finished);
        QCOMPARE(second.exitCode, 0);
        QVERIFY(blanq::test::ServeEventsUntil([&] { return Logged(U("已接收清除可用空间: ") + Q(File("sub"))); },
                                              blanq::test::kPatienceMs));
        QVERIFY(!Logged(U("已接收文件: ")));
        QVERIFY(!Logged(U("]\t清除可用空间: ")));
        QVERIFY(running.Running());
        running.Kill();
    }
};

QTEST_MAIN(FreeSpaceTest)
#include "FreeSpace_qtest.moc"
