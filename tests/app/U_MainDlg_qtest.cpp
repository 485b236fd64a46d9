// The main window under the offscreen platform: start-up, the file list and real deletion runs.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "about/U_about.h"
#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "log/U_Log.h"
#include "platform/FileSystem.h"
#include "support/Patience.h"
#include "support/Registry.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "support/WindowSuite.h"
#include "sys/U_PathNames.h"
#include "sys/U_UnicodeUtils.h"

using blanq::TMainDlg;
using blanq::test::BoxAnswerer;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The program's own path as the system reports it to a started program.
std::string ProgramPath() { return blanq::test::WindowProgramPath(); }

QString Body(const QString& line) { return blanq::test::LogLineText(line); }

QStringList Bodies(const QStringList& lines) {
    QStringList out;
    for (const auto& l : lines) out << Body(l);
    return out;
}

}  // namespace

class MainDlgTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

private:
    // The log file's lines, oldest first, without those of the update check, which runs on its own time.
    static QStringList LogLines(const std::string& home) {
        QStringList lines = blanq::test::LogFileLines(home);
        lines.removeIf([](const QString& line) {
            const QString body = Body(line);
            return body.contains(U("更新自检")) || body.startsWith(U("自我更新检查")) ||
                   body == U("Blanq 已经是最新的了.") || body == U("检测到新版本的 Blanq");
        });
        return lines;
    }

    // A file of the test's folder, spelled as the window lists it: with the system's own delimiter.
    std::string File(const std::string& name) const { return blanq::MakeAbsolutePath(home_->file("files/" + name)); }

    TMainDlg& Started(std::vector<std::string> args = {}) {
        StartWindow(std::move(args));
        dlg_->AppEvtActivate();
        return *dlg_;
    }

    void Add(const std::string& path) { dlg_->AddFile(blanq::AnsiToWide(path)); }

    std::string Outcome(int row) const { return dlg_->Rows().At(row).outcome; }

    // One tick of the run, by hand, so the test decides when a worker starts.
    void Tick() { dlg_->Run().tmrTimer(); }
    void WaitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!dlg_->Run().Busy, blanq::test::kPatienceMs); }

    // The selected rows taken off the list as a user does during a run, when the 选择 menu is off: a right click on
    // the list opens its pop-up menu, and its command is chosen there.
    void RemoveSelectedThroughThePopup() {
        QWidget* viewport = dlg_->lst->viewport();
        const QPoint at = dlg_->lst->visualRect(dlg_->lst->model()->index(0, 0)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &click);
        QTRY_VERIFY_WITH_TIMEOUT(dlg_->PopupMenu1->isVisible(), blanq::test::kPatienceMs);
        BLANQ_CHOOSE(*dlg_, "Remove1");
        dlg_->PopupMenu1->hide();
    }

    // Delete pressed, and the run seen through to its end: the answerer's boxes-th "完成!" box and no worker at work.
    void PressDeleteAndWaitForTheEnd(BoxAnswerer& box, int boxes) {
        BLANQ_PRESS(*dlg_, "delete_btn");
        QTRY_VERIFY_WITH_TIMEOUT(box.Count() == boxes && !dlg_->Run().Busy, blanq::test::kPatienceMs);
    }

    // A file whose pass takes far longer than a box takes to be answered: 256 MiB.
    static void WriteLargeFile(const std::string& path) {
        const std::string piece(4 << 20, 'b');
        std::string content;
        content.reserve(std::size_t(256) << 20);
        for (int i = 0; i < 64; ++i) content += piece;
        blanq::test::WriteFile(path, content);
    }

    // Delete pressed, then the run's timer held, so the test decides when each tick comes.
    void StartRunByHand() {
        dlg_->show();
        BLANQ_PRESS(*dlg_, "delete_btn");
        dlg_->Run().tmr->stop();
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Blanq")); }

    void init() { OpenWindowTest(); }
    void cleanup() { CloseWindowTest(); }

    void designStateUntilTheFirstActivation() {
        dlg_ = std::make_unique<TMainDlg>(blanq::StartupInfo{ProgramPath(), {}});
        QCOMPARE(dlg_->windowTitle(), U("MainDlg"));
        QVERIFY(!dlg_->delete_btn->isEnabled());
        QCOMPARE(dlg_->minimumSize(), dlg_->maximumSize());
        QVERIFY(LogLines(Home()).isEmpty());
        for (const char* name : {"top_pnl",
                                 "Label1",
                                 "Label2",
                                 "Image1",
                                 "lst",
                                 "delete_btn",
                                 "pb",
                                 "drivers_btn",
                                 "PopupMenu1",
                                 "MainMenu1",
                                 "Addfiles1",
                                 "Close1",
                                 "Selection1",
                                 "Removefromlist1",
                                 "Emptylist1",
                                 "SelectAll1",
                                 "Selectnone1",
                                 "Openlogfile1",
                                 "Checkforupdate1",
                                 "ChangeLog1",
                                 "BugreportFeaturerequestKnownissues1",
                                 "About1",
                                 "Remove1",
                                 "N1",
                                 "N2",
                                 "N3",
                                 "N4",
                                 "N5",
                                 "File1"}) {
            QVERIFY2(dlg_->findChild<QObject*>(QString::fromLatin1(name)) != nullptr, name);
        }
        QCOMPARE(
            dlg_->Label1->text(),
            U("将要删除的文件拖放到 Blanq 窗口中, 然后点击 \"删除\" 按钮删除文件. 警告! 安全删除后此操作无法撤消."));
        QCOMPARE(dlg_->Label2->text(), U("Blanq - 安全删除文件更轻松"));
        QCOMPARE(dlg_->delete_btn->text(), U("删除"));
        QCOMPARE(dlg_->Openlogfile1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
        QCOMPARE(dlg_->Checkforupdate1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
        QCOMPARE(dlg_->About1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
        QCOMPARE(dlg_->Run().tmr->objectName(), U("tmr"));
        QCOMPARE(dlg_->Run().tmr->interval(), 100);
        QVERIFY(!dlg_->Run().tmr->isActive());
        // The hidden button is out of sight but in the Tab order.
        QCOMPARE(dlg_->drivers_btn->width(), 0);
        QVERIFY(dlg_->drivers_btn->focusPolicy() & Qt::TabFocus);
        QWidget* next = dlg_->delete_btn->nextInFocusChain();
        while (next && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
        QCOMPARE(next, static_cast<QWidget*>(dlg_->drivers_btn));
        // The open dialog is not built until it is needed.
        QVERIFY(dlg_->findChild<QFileDialog*>() == nullptr);
    }

    void theOpenDialogIsMadeOnFirstUseWithItsDesignedSettings() {
        Started();
        QFileDialog& dialog = dlg_->OpenDialog();
        QCOMPARE(dlg_->findChild<QFileDialog*>(QStringLiteral("JOD")), &dialog);
        QCOMPARE(dialog.parentWidget(), static_cast<QWidget*>(dlg_.get()));
        QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog.nameFilters(), QStringList{U("所有文件 (*)")});
        QVERIFY(dialog.isSizeGripEnabled());
        QVERIFY(!dialog.isVisible());
        // One dialog for the window's life: it keeps the folder the user went to.
        QCOMPARE(&dlg_->OpenDialog(), &dialog);
        QCOMPARE(dlg_->findChildren<QFileDialog*>().size(), 1);
    }

    void theAboutBoxIsMadeWhenItIsFirstAskedFor() {
        Started();
        int made = 0;
        std::unique_ptr<blanq::TAboutDlg> about;
        dlg_->SetAboutDialogMaker([&] {
            ++made;
            about = std::make_unique<blanq::TAboutDlg>(dlg_.get());
            return about.get();
        });
        QVERIFY(!dlg_->findChild<blanq::TAboutDlg*>());
        dlg_->show();
        for (int i = 0; i < 2; ++i) {
            // The box is modal: it is closed from inside its own loop.
            QTimer::singleShot(0, dlg_.get(), [&] {
                if (about) about->reject();
            });
            BLANQ_CHOOSE(*dlg_, "About1");
        }
        QCOMPARE(made, 1);
        QCOMPARE(dlg_->findChildren<blanq::TAboutDlg*>().size(), 1);
    }

    void firstActivationRunsOnceAndWritesTheStartupLines() {
        dlg_ = std::make_unique<TMainDlg>(blanq::StartupInfo{ProgramPath(), {"first argument"}});
        QEvent activate(QEvent::ApplicationActivate);
        QCoreApplication::sendEvent(qApp, &activate);
        QCoreApplication::sendEvent(qApp, &activate);
        dlg_->AppEvtActivate();

        QCOMPARE(dlg_->windowTitle(), U("Blanq v0.15.0.17"));
        QVERIFY(dlg_->minimumSize() != dlg_->maximumSize());
        const QStringList bodies = Bodies(LogLines(Home()));
        QCOMPARE(bodies.size(), 8);
        QCOMPARE(bodies[0], U("正在启动"));
        QCOMPARE(bodies[1], QString::fromStdString(ProgramPath()));
        QCOMPARE(bodies[2], U("Blanq v0.15.0.17"));
        QVERIFY(bodies[3].startsWith(U("Windows : ")));
        // A 64-bit program runs on a 64-bit system only.
        if constexpr (sizeof(void*) == 8)
            QCOMPARE(bodies[4], U("64 位: Yes"));
        else
            QVERIFY(bodies[4] == U("64 位: No") || bodies[4] == U("64 位: Yes"));
        QVERIFY(bodies[5] == U("管理员: No") || bodies[5] == U("管理员: Yes"));
        QCOMPARE(bodies[6], U("便携式: Yes"));
        // A name relative to the working folder is logged as the full path it stands for.
        QCOMPARE(bodies[7], QDir::toNativeSeparators(QDir::currentPath() + U("/first argument")));
        for (const auto& line : LogLines(Home())) QVERIFY(line.startsWith(U("Info\t[")));
            // The program path was recorded for the maker's other programs.
#ifdef _WIN32
        const auto recorded = blanq::test::ReadRaw(blanq::test::kMakerKey, L"Blanq");
        QVERIFY(recorded);
        QCOMPARE(recorded->type, static_cast<DWORD>(REG_SZ));
        QCOMPARE(recorded->bytes, blanq::test::Utf16Bytes(QString::fromStdString(ProgramPath()).toStdWString()));
#else
        QVERIFY(blanq::test::ReadFile(Home() + "/config/VO Zoreroriz.conf").find(ProgramPath()) != std::string::npos);
#endif
    }

    void addFileKeepsEachPathOnceWithItsSize() {
        Started();
        blanq::test::WriteFile(File("a.txt"), std::string(1536, 'a'));
        Add(File("a.txt"));
        Add(File("a.txt"));
        Add(File("A.txt"));  // case matters: a second row (on Linux for a file that is not there)
        const std::u16string lone = blanq::AnsiToWide(File("x")) + char16_t(0xD800);
        dlg_->AddFile(lone);
        dlg_->AddFile(lone);  // held as "x?", which reads back differently: another row
        QCOMPARE(dlg_->Rows().Count(), 4);
        QCOMPARE(dlg_->Rows().At(0).sizeText, std::string("1.5 Kb."));
#ifdef _WIN32
        // Names that differ in case only name the same file here: the second row shows its size.
        QCOMPARE(dlg_->Rows().At(1).sizeText, std::string("1.5 Kb."));
#else
        QCOMPARE(dlg_->Rows().At(1).sizeText, std::string("0    b."));
#endif
        QCOMPARE(dlg_->Rows().At(2).text, File("x") + "?");
        QVERIFY(dlg_->delete_btn->isEnabled());
        QVERIFY(dlg_->Selection1->menuAction()->isEnabled());
        const QAbstractItemModel* model = dlg_->lst->model();
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), U("文件"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), U("大小"));
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), U("信息"));
        QCOMPARE(model->data(model->index(0, 0)).toString(), QString::fromStdString(File("a.txt")));
        // Adding writes no log line of its own.
        QCOMPARE(LogLines(Home()).size(), 7);
    }

    void removingEmptyingAndMarkingRows() {
        Started();
        dlg_->show();
        for (const char* n : {"1", "2", "3", "4"}) Add(File(n));
        dlg_->PopupMenu1Popup();
        QVERIFY(!dlg_->Remove1->isEnabled());
        dlg_->lst->selectionModel()->select(dlg_->lst->model()->index(1, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dlg_->lst->selectionModel()->select(dlg_->lst->model()->index(2, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dlg_->PopupMenu1Popup();
        QVERIFY(dlg_->Remove1->isEnabled());
        BLANQ_CHOOSE(*dlg_, "SelectAll1");
        QVERIFY(dlg_->Rows().At(3).checked);
        BLANQ_CHOOSE(*dlg_, "Removefromlist1");
        QCOMPARE(dlg_->Rows().Count(), 2);
        QCOMPARE(dlg_->Rows().At(0).text, File("1"));
        QCOMPARE(dlg_->Rows().At(1).text, File("4"));
        BLANQ_CHOOSE(*dlg_, "Selectnone1");
        QVERIFY(!dlg_->Rows().At(0).checked);
        Add(File("2"));  // removed rows free their path again
        QCOMPARE(dlg_->Rows().Count(), 3);
        BLANQ_CHOOSE(*dlg_, "Emptylist1");
        QCOMPARE(dlg_->Rows().Count(), 0);
        QVERIFY(dlg_->delete_btn->isEnabled());  // the button keeps its state
        QCOMPARE(LogLines(Home()).size(), 7);
    }

    void droppedNamesPurgeVanishedRowsFirst() {
        Started();
        blanq::test::WriteFile(File("kept"), "k");
        blanq::test::WriteFile(File("new"), "n");
        Add(File("kept"));
        Add(File("gone"));
        ::blanq::test::MakeFolder(File("folder"));
        // A Windows name may hold a surrogate without its partner, which no 8-bit text can hold: the log shows its
        // code.
        dlg_->DroppedFiles = {blanq::AnsiToWide(File("new")), blanq::AnsiToWide(File("missing")),
                              blanq::AnsiToWide(File("folder")), blanq::AnsiToWide(File("odd")) + u'\xD800'};
        dlg_->OnFilesDropped();
        QCOMPARE(dlg_->Rows().Count(), 2);
        QCOMPARE(dlg_->Rows().At(0).text, File("kept"));
        QCOMPARE(dlg_->Rows().At(1).text, File("new"));
        QVERIFY(dlg_->DroppedFiles.empty());
        const QStringList bodies = Bodies(LogLines(Home()));
        QCOMPARE(bodies.mid(7),
                 (QStringList{U("File dropped : ") + QString::fromStdString(File("new")),
                              U("File dropped : ") + QString::fromStdString(File("missing")),
                              U("File dropped : ") + QString::fromStdString(File("folder")),
                              U("File dropped : ") + QString::fromStdString(File("odd")) + U("<U+D800>")}));
    }

#ifdef _WIN32
    // The names Windows reads as another file or object than they spell, or resolves against something other than
    // the working folder: the first copy's command line and a drop list only the file meant, or nothing.
    void namesAreTheFilesWindowsMeansAtTheCommandLineAndTheDrop_data() {
        QTest::addColumn<QString>("given");  // "<files>" stands for the test's folder, "<drive>" for its drive
        QTest::addColumn<bool>("listed");
        QTest::newRow("relative") << "a.txt" << true;
        QTest::newRow("from the drive's root") << "<root>\\a.txt" << true;
        QTest::newRow("the working folder's drive") << "<drive>a.txt" << true;
        QTest::newRow("trailing dot") << "<files>\\a.txt." << false;
        QTest::newRow("trailing space") << "<files>\\a.txt " << false;
        QTest::newRow("a stream of the file") << "<files>\\a.txt:hidden" << false;
        QTest::newRow("its data stream") << "<files>\\a.txt::$DATA" << false;
        QTest::newRow("device namespace") << "\\\\.\\<files>\\a.txt" << false;
        QTest::newRow("device namespace, slashes") << "//./<files>/a.txt" << false;
        QTest::newRow("global root") << "\\\\?\\GLOBALROOT\\??\\<files>\\a.txt" << false;
        QTest::newRow("a device's name") << "<files>\\NUL" << false;
        QTest::newRow("a device with an extension") << "<files>\\con.txt" << false;
    }

    void namesAreTheFilesWindowsMeansAtTheCommandLineAndTheDrop() {
        QFETCH(QString, given);
        QFETCH(bool, listed);
        blanq::test::WriteFile(File("a.txt"), "the file");
        // Files named like the devices cannot be made; only a.txt is there.
        const std::string files = File("");
        const std::string folder = files.substr(0, files.size() - 1);
        const QDir saved = QDir::current();
        QVERIFY(QDir::setCurrent(QString::fromStdString(folder)));
        QString name = given;
        name.replace(QStringLiteral("<files>"), QString::fromStdString(folder))
            .replace(QStringLiteral("<root>"), QString::fromStdString(folder.substr(2)))
            .replace(QStringLiteral("<drive>"), QString::fromStdString(folder.substr(0, 2)));
        const std::string argument = name.toStdString();

        Started({argument});
        QDir::setCurrent(saved.path());
        QCOMPARE(dlg_->Rows().Count(), listed ? 1 : 0);
        if (listed) QCOMPARE(dlg_->Rows().At(0).text, File("a.txt"));

        // The same name dropped, made absolute as a drop's names are, onto a list the user has emptied.
        if (listed) {
            dlg_->show();
            BLANQ_CHOOSE(*dlg_, "Emptylist1");
        }
        QCOMPARE(dlg_->Rows().Count(), 0);
        if (blanq::IsAbsolutePath(argument)) {
            dlg_->DroppedFiles = {blanq::PathToWide(argument)};
            dlg_->OnFilesDropped();
            QCOMPARE(dlg_->Rows().Count(), listed ? 1 : 0);
        }
        QVERIFY(blanq::test::ReadFile(File("a.txt")) == "the file");
    }
#endif

    void aRunDestroysEveryListedFile() {
        Started();
        for (const char* n : {"one.txt", "two words.doc", "三.bin"}) {
            blanq::test::WriteFile(File(n), std::string(10000, 'x'));
            Add(File(n));
        }
        Add(File("missing.txt"));
        QString tally;
        bool outcomesInWhenShown = false;
        BoxAnswerer box(QMessageBox::Ok, [&](QMessageBox* shown) {
            tally = shown->informativeText();
            outcomesInWhenShown = !dlg_->Run().Busy && Outcome(3) == "失败";
        });
        dlg_->show();
        BLANQ_PRESS(*dlg_, "delete_btn");
        QVERIFY(dlg_->Run().tmr->isActive());
        QVERIFY(!dlg_->delete_btn->isEnabled());
        QVERIFY(!dlg_->Selection1->menuAction()->isEnabled());
        QCOMPARE(dlg_->ProgressMax(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(box.Count() > 0, blanq::test::kPatienceMs);
        WaitIdle();
        QVERIFY(!dlg_->Run().tmr->isActive());
        QCOMPARE(box.seen.value(0).title, U("Blanq"));
        QCOMPARE(box.seen.value(0).text, U("完成!"));
        QCOMPARE(box.seen.value(0).icon, QMessageBox::NoIcon);
        QCOMPARE(box.seen.value(0).buttons, 1);
        // The end comes with the last row's outcome, and says what became of the rows.
        QVERIFY(outcomesInWhenShown);
        QCOMPARE(tally, U("OK: 3, OK (有提示): 0, 失败: 1, 未开始: 0"));
        QCOMPARE(Outcome(0), std::string("OK"));
        QCOMPARE(Outcome(1), std::string("OK"));
        QCOMPARE(Outcome(2), std::string("OK"));
        QCOMPARE(Outcome(3), std::string("失败"));
        QVERIFY(blanq::test::ListNames(Home() + "/files").empty());
        const QStringList bodies = Bodies(LogLines(Home())).mid(7);
        QCOMPARE(bodies, (QStringList{U("正在处理: ") + QString::fromStdString(File("one.txt")) + U(" [OK]"),
                                      U("正在处理: ") + QString::fromStdString(File("two words.doc")) + U(" [OK]"),
                                      U("正在处理: ") + QString::fromStdString(File("三.bin")) + U(" [OK]"),
                                      U("正在处理: ") + QString::fromStdString(File("missing.txt")) + U(" [失败]"),
                                      QString::fromStdString(File("missing.txt")) + U(": 原因: 文件不存在")}));
        // The row that failed can be tried again once its cause is mended: 删除 comes back for it.
        QVERIFY(dlg_->delete_btn->isEnabled());
        QVERIFY(dlg_->Selection1->menuAction()->isEnabled());
    }

    void aDestroyedFileIsNeverHandedOutAgain() {
        // A second press after one more file was listed: the row that says "OK" keeps it, costs no tick and gets no
        // new log line, and the new document another program saved under the destroyed name is not touched.
        Started();
        blanq::test::WriteFile(File("first"), "x");
        Add(File("first"));
        BoxAnswerer box;
        dlg_->show();
        PressDeleteAndWaitForTheEnd(box, 1);
        QCOMPARE(Outcome(0), std::string("OK"));
        // Every row destroyed: nothing is left for 删除 until a file is added.
        QVERIFY(!dlg_->delete_btn->isEnabled());
        blanq::test::WriteFile(File("first"), "a new document");
        blanq::test::WriteFile(File("second"), "y");
        Add(File("second"));
        PressDeleteAndWaitForTheEnd(box, 2);
        QCOMPARE(dlg_->ProgressMax(), 1);  // the rows handed out
        QCOMPARE(Outcome(0), std::string("OK"));
        QCOMPARE(Outcome(1), std::string("OK"));
        QCOMPARE(blanq::test::ReadFile(File("first")), std::string("a new document"));
        QVERIFY(!blanq::test::Exists(File("second")));
        const QStringList bodies = Bodies(LogLines(Home())).mid(7);
        // Compared as one text, so a line too many shows itself.
        QCOMPARE(bodies.join(U("\n")),
                 (QStringList{U("正在处理: ") + QString::fromStdString(File("first")) + U(" [OK]"),
                              U("正在处理: ") + QString::fromStdString(File("second")) + U(" [OK]")})
                     .join(U("\n")));
    }

    void aRowThatFailedIsTriedAgain() {
        // "失败" is no verdict on the file: once the user has mended the cause and listed the file again, the next
        // press destroys it. A file made under the name without that is not the file listed.
        Started();
        Add(File("later"));
        BoxAnswerer box;
        dlg_->show();
        PressDeleteAndWaitForTheEnd(box, 1);
        QCOMPARE(Outcome(0), std::string("失败"));
        blanq::test::WriteFile(File("later"), "now it is there");
        Add(File("later"));
        QCOMPARE(dlg_->Rows().Count(), 1);
        blanq::test::WriteFile(File("more"), "y");
        Add(File("more"));
        PressDeleteAndWaitForTheEnd(box, 2);
        QCOMPARE(dlg_->ProgressMax(), 2);  // the rows handed out
        QCOMPARE(Outcome(0), std::string("OK"));
        QVERIFY(!blanq::test::Exists(File("later")));
    }

    void aFileThatCannotBeDeletedSaysFailedAndStays() {
#ifdef _WIN32
        QSKIP(
            "Linux only: an immutable folder (chattr +i) lets its file be written yet refuses its delete; under "
            "Wine another handle on the file refuses the wipe's exclusive open as well, and no access list is "
            "enforced");
#endif
        // A folder marked immutable refuses rename and delete, for the superuser too.
        const std::string folder = Home() + "/files/locked";
        ::blanq::test::MakeFolder(folder);
        blanq::test::WriteFile(folder + "/kept.txt", "still here");
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), QString::fromStdString(folder)}) != 0)
            QSKIP("this file system cannot mark a folder immutable");
        Started();
        Add(folder + "/kept.txt");
        StartRunByHand();
        Tick();
        WaitIdle();
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), QString::fromStdString(folder)});
        QCOMPARE(Outcome(0), std::string("失败"));
        // The name stays; its content was cut before the delete was refused.
        QVERIFY(blanq::test::Exists(folder + "/kept.txt"));
        QCOMPARE(blanq::test::ReadFile(folder + "/kept.txt"), std::string());
        const QStringList lines = LogLines(Home());
        QCOMPARE(Body(lines.value(lines.size() - 2)),
                 U("正在处理: ") + QString::fromStdString(folder + "/kept.txt") + U(" [失败]"));
        // Why, in an ordinary line, with the system's own words.
        QVERIFY(lines.last().startsWith(QStringLiteral("Info\t")));
        QVERIFY2(
            Body(lines.last()).startsWith(QString::fromStdString(folder + "/kept.txt") + U(": 原因: 系统拒绝删除 (")),
            qPrintable(lines.last()));
    }

    void aNameThatIsThereAgainAfterASuccessfulWipeSaysFailed() {
        // Another program makes a file of the same name while the worker finishes: the wipe succeeded, yet the
        // row's path names a file again, so the row cannot say "OK".
        Started();
        blanq::test::WriteFile(File("again"), "wiped");
        Add(File("again"));
        StartRunByHand();
        Tick();
        // The worker hands its outcome to this thread and waits there; no event is served here until the name is
        // free, so the outcome is read only after the file is back.
        const auto deadline = std::chrono::steady_clock::now() + blanq::test::kPatience;
        while (blanq::test::Exists(File("again")) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QVERIFY(!blanq::test::Exists(File("again")));
        QVERIFY(dlg_->Run().Busy);
        blanq::test::WriteFile(File("again"), "another program's");
        WaitIdle();
        QCOMPARE(Outcome(0), std::string("失败"));
        QCOMPARE(blanq::test::ReadFile(File("again")), std::string("another program's"));
        const QStringList lines = LogLines(Home());
        QCOMPARE(Body(lines.value(lines.size() - 2)),
                 U("正在处理: ") + QString::fromStdString(File("again")) + U(" [失败]"));
        QCOMPARE(Body(lines.last()), QString::fromStdString(File("again")) + U(": 原因: 删除后该名称仍指向一个文件"));
    }

    void theWindowCanGoWhileItsWorkerIsAtWork() {
        // The worker hands its outcome over without waiting for the window: a window destroyed mid-run goes at
        // once, its worker ends, and no further row is handed out.
        Started();
        for (const char* n : {"a", "b"}) {
            blanq::test::WriteFile(File(n), "x");
            Add(File(n));
        }
        StartRunByHand();
        Tick();
        dlg_->Run().tmr->start();  // the run as it goes on by itself
        QVERIFY(dlg_->Run().Busy);
        dlg_.reset();
        QTest::qWait(300);
        // The worker was asked to stop: its file is destroyed if its pass had ended, else left whole under its name.
        QVERIFY(!blanq::test::Exists(File("a")) || blanq::test::ReadFile(File("a")) == "x");
        QVERIFY(blanq::test::Exists(File("b")));
        QVERIFY(blanq::test::ListNames(Home() + "/files").size() <= 2);
    }

    void progressFollowsTheWorkersAndEndsAtZero() {
        Started();
        for (const char* n : {"a", "b"}) {
            blanq::test::WriteFile(File(n), "x");
            Add(File(n));
        }
        StartRunByHand();
        QCOMPARE(dlg_->ProgressPosition(), 0);
        Tick();
        QCOMPARE(dlg_->ProgressPosition(), 1);
        Tick();  // a worker is still busy: nothing happens
        QCOMPARE(dlg_->Run().NextIndex, 1);
        WaitIdle();
        QCOMPARE(dlg_->ProgressPosition(), 2);
        Tick();
        QCOMPARE(dlg_->ProgressPosition(), 2);
        WaitIdle();
        QCOMPARE(dlg_->ProgressPosition(), 2);  // 3 of 2 is capped
        BoxAnswerer box;
        Tick();
        QCOMPARE(box.Count(), 1);
        QCOMPARE(dlg_->ProgressPosition(), 0);
    }

    void theDoneBoxWaitsForTheLastWorker() {
        // A pass may run for minutes after the last row was handed out: "完成!" comes once its outcome is in the row,
        // and the bar stays where it is until then.
        Started();
        blanq::test::WriteFile(File("last"), "x");
        Add(File("last"));
        StartRunByHand();
        std::string outcomeWhenShown = "no box";
        BoxAnswerer box(QMessageBox::Ok, [&](QMessageBox*) { outcomeWhenShown = Outcome(0); });
        Tick();  // the last worker starts
        Tick();  // every row handed out, the worker at work: the run goes on
        QCOMPARE(box.Count(), 0);
        QVERIFY(dlg_->Run().Active());
        QCOMPARE(dlg_->ProgressPosition(), 1);
        WaitIdle();
        QCOMPARE(box.Count(), 0);
        Tick();
        QCOMPARE(box.Count(), 1);
        QCOMPARE(outcomeWhenShown, std::string("OK"));
        QCOMPARE(dlg_->ProgressPosition(), 0);
        QVERIFY(!dlg_->Run().Active());
    }

    void aRunOverAnEmptyListEndsAtOnce() {
        // The button waits for a first file; a list emptied after that can be run.
        Started();
        dlg_->show();
        QVERIFY(!dlg_->delete_btn->isEnabled());
        blanq::test::WriteFile(File("kept"), "x");
        Add(File("kept"));
        BLANQ_CHOOSE(*dlg_, "Emptylist1");
        QCOMPARE(dlg_->Rows().Count(), 0);
        BoxAnswerer box;
        BLANQ_PRESS(*dlg_, "delete_btn");
        QTRY_VERIFY_WITH_TIMEOUT(box.Count() > 0, blanq::test::kPatienceMs);
        QCOMPARE(box.seen.value(0).text, U("完成!"));
        QVERIFY(!dlg_->Run().tmr->isActive());
        QCOMPARE(dlg_->ProgressPosition(), 0);
        // An empty range is an empty bar, not a busy indicator.
        QVERIFY(dlg_->pb->maximum() > dlg_->pb->minimum());
        QVERIFY(blanq::test::Exists(File("kept")));
    }

    void closingDuringAPassAsksWhatToDo_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("cutShort");
        QTest::newRow("finish this file, then close") << int(QMessageBox::Yes) << true << false;
        QTest::newRow("stop now") << int(QMessageBox::No) << true << true;
        QTest::newRow("do not close") << int(QMessageBox::Cancel) << false << false;
    }

    void closingDuringAPassAsksWhatToDo() {
        // A pass over a large file takes a while; stopping it leaves part of the content, so the user decides.
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, cutShort);
        const std::string big = File("big");
        WriteLargeFile(big);
        blanq::test::WriteFile(File("next"), "x");
        Started();
        Add(big);
        Add(File("next"));
        StartRunByHand();
        Tick();
        QVERIFY(dlg_->Run().Busy);
        bool visibleAtItsEnd = false;
        connect(&dlg_->Run(), &blanq::TDeletionRun::RowEnded, this, [&] { visibleAtItsEnd = dlg_->isVisible(); });
        QString defaultCaption, escapeCaption;
        BoxAnswerer box(static_cast<QMessageBox::StandardButton>(answer), [&](QMessageBox* shown) {
            if (shown->defaultButton()) defaultCaption = shown->defaultButton()->text();
            if (shown->escapeButton()) escapeCaption = shown->escapeButton()->text();
        });
        QVERIFY(!dlg_->close());  // not at once in any case: the file at work is not done yet
        QCOMPARE(box.Count(), 1);
        const blanq::test::SeenBox& question = box.seen.value(0);
        QCOMPARE(question.title, U("Blanq"));
        QCOMPARE(question.icon, QMessageBox::Question);
        QCOMPARE(question.buttons, 3);
        // How far the pass is, which file, and what stopping leaves.
        QVERIFY2(question.text.startsWith(U("正在覆盖: ") + QString::fromStdString(big) + U("\n已完成 ")),
                 qPrintable(question.text));
        QVERIFY(question.text.contains(U("%. 现在停止会使该文件的部分内容留在磁盘上.")));
        QCOMPARE(defaultCaption, U("完成此文件后关闭"));
        QCOMPARE(escapeCaption, U("不关闭"));
        const QModelIndex cell = dlg_->lst->model()->index(0, blanq::FileListModel::InfoColumn);
        if (closes) {
            QTRY_VERIFY_WITH_TIMEOUT(!dlg_->isVisible(), blanq::test::kPatienceMs);
            // The window stayed, with its progress, until the file was done; the row not begun is left.
            QVERIFY(visibleAtItsEnd);
            QVERIFY(!dlg_->Run().Busy);
            QCOMPARE(Outcome(1), std::string(""));
            QVERIFY(blanq::test::Exists(File("next")));
            QVERIFY(Bodies(LogLines(Home())).contains(U("运行中止: 1 个文件未处理")));
        } else {
            QVERIFY(dlg_->isVisible());
            WaitIdle();
            Tick();  // the run goes on
            WaitIdle();
            QVERIFY(dlg_->isVisible());
            QCOMPARE(Outcome(1), std::string("OK"));
            QVERIFY(!Bodies(LogLines(Home())).join(QLatin1Char('\n')).contains(U("运行中止")));
        }
        QVERIFY(!Outcome(0).empty());
        QCOMPARE(cell.data(Qt::ToolTipRole).toString().contains(U("覆盖被中断")), cutShort);
        if (!cutShort) {
            QCOMPARE(Outcome(0), std::string("OK"));
            QVERIFY(!blanq::test::Exists(big));
        }
    }

    void aSecondCloseWhileTheFileIsFinishedOffersToStopNow() {
        const std::string big = File("big");
        WriteLargeFile(big);
        Started();
        Add(big);
        StartRunByHand();
        Tick();
        BoxAnswerer box(QMessageBox::Yes);  // finish this file; then: stop now
        QVERIFY(!dlg_->close());
        // No event was served since the question went: the result cannot have been handled.
        QVERIFY(dlg_->Run().Busy);
        QVERIFY(dlg_->isVisible());
        QVERIFY(!dlg_->close());
        QCOMPARE(box.Count(), 2);
        QCOMPARE(box.seen.value(1).buttons, 2);
        QVERIFY2(box.seen.value(1).text.startsWith(U("正在覆盖: ") + QString::fromStdString(big)),
                 qPrintable(box.seen.value(1).text));
        QVERIFY(box.seen.value(1).text.endsWith(U("此文件完成后 Blanq 将关闭. 要立即停止吗?")));
        QTRY_VERIFY_WITH_TIMEOUT(!dlg_->isVisible(), blanq::test::kPatienceMs);
        const QModelIndex cell = dlg_->lst->model()->index(0, blanq::FileListModel::InfoColumn);
        QVERIFY2(cell.data(Qt::ToolTipRole).toString().contains(U("覆盖被中断")),
                 qPrintable(cell.data(Qt::ToolTipRole).toString()));
        QCOMPARE(box.Count(), 2);
    }

    void theSessionsEndStopsThePassAndWaitsForIt() {
        // No question at the session's end: the pass stops between two pieces and its outcome is in the row and the
        // log before the handler returns.
        const std::string big = File("big");
        WriteLargeFile(big);
        blanq::test::WriteFile(File("next"), "x");
        Started();
        Add(big);
        Add(File("next"));
        BoxAnswerer box;
        StartRunByHand();
        Tick();
        QVERIFY(dlg_->Run().Busy);
        dlg_->OnSessionEnding();
        QVERIFY(!dlg_->Run().Busy);
        QVERIFY(!dlg_->Run().Active());
        QCOMPARE(box.Count(), 0);
        // A stopped pass gives nothing up: the file is back under its name, whole in length, for a later run.
        QCOMPARE(Outcome(0), std::string("失败"));
        QCOMPARE(QFileInfo(QString::fromStdString(big)).size(), qint64{256} << 20);
        const QModelIndex cell = dlg_->lst->model()->index(0, blanq::FileListModel::InfoColumn);
        QVERIFY(cell.data(Qt::ToolTipRole).toString().contains(U("覆盖被中断")));
        QVERIFY(Bodies(LogLines(Home()))
                    .contains(U("正在处理: ") + QString::fromStdString(big) + U(" [") +
                              QString::fromStdString(Outcome(0)) + U("]")));
        QVERIFY(Bodies(LogLines(Home())).contains(U("运行中止: 1 个文件未处理")));
        QVERIFY(blanq::test::Exists(File("next")));
    }

    void closingBetweenWorkersEndsTheRun() {
        Started();
        for (const char* n : {"a", "b", "c"}) {
            blanq::test::WriteFile(File(n), "x");
            Add(File(n));
        }
        dlg_->show();
        StartRunByHand();
        Tick();
        WaitIdle();
        dlg_->Run().tmr->start();
        QVERIFY(dlg_->close());
        QVERIFY(!dlg_->Run().tmr->isActive());
        QTest::qWait(300);
        QCOMPARE(Outcome(0), std::string("OK"));
        QCOMPARE(Outcome(1), std::string(""));
        QVERIFY(blanq::test::Exists(File("b")));
        QVERIFY(Bodies(LogLines(Home())).contains(U("运行中止: 2 个文件未处理")));
    }

    void rowsAddedDuringARunAreProcessedInIt() {
        Started();
        blanq::test::WriteFile(File("first"), "x");
        Add(File("first"));
        StartRunByHand();
        Tick();
        blanq::test::WriteFile(File("later"), "y");
        Add(File("later"));
        WaitIdle();
        Tick();
        WaitIdle();
        QCOMPARE(Outcome(1), std::string("OK"));
        QCOMPARE(dlg_->ProgressMax(), 1);  // the maximum is not raised
        QVERIFY(blanq::test::ListNames(Home() + "/files").empty());
    }

    void removalsDuringARunNeitherSkipNorRepeatNorMisplace() {
        Started();
        for (const char* n : {"A", "B", "C", "D"}) {
            blanq::test::WriteFile(File(n), "x");
            Add(File(n));
        }
        StartRunByHand();
        Tick();  // A
        WaitIdle();
        dlg_->Rows();
        dlg_->lst->selectionModel()->select(dlg_->lst->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        RemoveSelectedThroughThePopup();  // a row before the next one
        QCOMPARE(dlg_->Rows().At(0).text, File("B"));
        Tick();  // B
        // While B's worker runs, remove B itself and D, a row after the next one.
        dlg_->lst->selectionModel()->clearSelection();
        dlg_->lst->selectionModel()->select(dlg_->lst->model()->index(0, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dlg_->lst->selectionModel()->select(dlg_->lst->model()->index(2, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        RemoveSelectedThroughThePopup();
        QCOMPARE(dlg_->Rows().Count(), 1);
        WaitIdle();
        QCOMPARE(Outcome(0), std::string(""));  // C has not been touched by B's outcome
        Tick();                                 // C
        WaitIdle();
        QCOMPARE(Outcome(0), std::string("OK"));
        BoxAnswerer box;
        Tick();
        QCOMPARE(box.Count(), 1);
        QVERIFY(!blanq::test::Exists(File("A")));
        QVERIFY(!blanq::test::Exists(File("B")));
        QVERIFY(!blanq::test::Exists(File("C")));
        QVERIFY(blanq::test::Exists(File("D")));  // removed before its turn: left alone
        const QStringList bodies = Bodies(LogLines(Home())).mid(7);
        QCOMPARE(bodies, (QStringList{U("正在处理: ") + QString::fromStdString(File("A")) + U(" [OK]"),
                                      U("正在处理: ") + QString::fromStdString(File("B")) + U(" [OK]"),
                                      U("正在处理: ") + QString::fromStdString(File("C")) + U(" [OK]")}));
    }

    void removingTheNextRowGoesOnWithTheRowAfterIt() {
        Started();
        for (const char* n : {"A", "B", "C", "D", "E"}) {
            blanq::test::WriteFile(File(n), "x");
            Add(File(n));
        }
        const auto removeRow = [this](int row) {
            dlg_->lst->selectionModel()->select(dlg_->lst->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            RemoveSelectedThroughThePopup();
        };
        StartRunByHand();
        Tick();  // A
        WaitIdle();
        QCOMPARE(dlg_->Rows().At(dlg_->Run().NextIndex).text, File("B"));
        removeRow(1);  // B, the next one, between two workers
        Tick();        // C
        QCOMPARE(dlg_->Rows().At(dlg_->Run().NextIndex).text, File("D"));
        removeRow(2);  // D, the next one, while C's worker runs
        WaitIdle();
        QCOMPARE(Outcome(1), std::string("OK"));
        Tick();  // E
        WaitIdle();
        QCOMPARE(Outcome(2), std::string("OK"));
        BoxAnswerer box;
        Tick();
        QCOMPARE(box.Count(), 1);
        QCOMPARE(dlg_->Rows().Count(), 3);
        QVERIFY(blanq::test::Exists(File("B")));
        QVERIFY(blanq::test::Exists(File("D")));
        const QStringList bodies = Bodies(LogLines(Home())).mid(7);
        QCOMPARE(bodies, (QStringList{U("正在处理: ") + QString::fromStdString(File("A")) + U(" [OK]"),
                                      U("正在处理: ") + QString::fromStdString(File("C")) + U(" [OK]"),
                                      U("正在处理: ") + QString::fromStdString(File("E")) + U(" [OK]")}));
    }

    void theVirtualStoreLineOnlyInAVerboseLog() {
        // A verbose log and a VirtualStore copy of the program's folder.
#ifdef _WIN32
        QVERIFY(blanq::test::WriteRegistryValue(blanq::test::kProgramKey, L"LogMode",
                                                blanq::test::RawValue{REG_SZ, blanq::test::Utf16Bytes(L"1")}));
        // The program's folder below its drive, under the local data folder's VirtualStore.
        std::string folder = ProgramPath();
        folder = folder.substr(2, folder.rfind('\\') - 2);
        const std::string store = Home() + "\\state\\VirtualStore";
        const std::string expected = store + folder + "\\";
#else
        ::blanq::test::MakeFolder(Home() + "/config");
        ::blanq::test::MakeFolder(Home() + "/config/VO Zoreroriz");
        blanq::test::WriteFile(Home() + "/config/VO Zoreroriz/Blanq.conf", "[General]\nLogMode=1\n");
        std::string folder = ProgramPath();
        folder = folder.substr(0, folder.rfind('/'));
        const std::string store = Home() + "/state/VirtualStore";
        const std::string expected = store + folder + "/";
#endif
        QVERIFY(QDir().mkpath(QString::fromStdString(store + folder)));
        // A read-only .SPK file that nobody listed.
        const std::string spk = expected + "kept.SPK";
        blanq::test::WriteFile(spk, "kept");
        QVERIFY(blanq::platform::RemoveOwnerWritePermission(spk));
        Started();
        dlg_->show();
        QVERIFY(dlg_->close());
        const QStringList lines = LogLines(Home());
        QVERIFY(!lines.isEmpty());
        QVERIFY(lines.last().startsWith(U("Verbose\t")));
        QCOMPARE(Body(lines.last()), U("Cleaning VirtualStore : ") + QString::fromStdString(expected));
        // Only Windows keeps virtualised copies of a program's files there; elsewhere closing deletes nothing.
#ifdef _WIN32
        QVERIFY(!blanq::test::Exists(spk));
#else
        QVERIFY(blanq::test::Exists(spk));
        QCOMPARE(blanq::test::ReadFile(spk), std::string("kept"));
#endif
    }
};

QTEST_MAIN(MainDlgTest)
#include "U_MainDlg_qtest.moc"
