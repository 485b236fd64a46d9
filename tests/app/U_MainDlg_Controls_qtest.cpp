// Every button and menu command of the main window and of the list's pop-up menu, used once the way a user uses it:
// the button clicked, the command chosen from its menu, the pop-up opened with a right click on the list. Each row
// checks the effect the caption promises, so a control wired to nothing or to another command fails its row.
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <BuildSettings.h>

#include "about/U_about.h"
#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "log/U_Log.h"
#include "support/Patience.h"
#include "support/RecordingProgram.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "support/WindowSuite.h"
#include "sys/U_PathNames.h"
#include "sys/U_UnicodeUtils.h"
#include "update/LocalUpdateService.h"

using blanq::TMainDlg;
using blanq::test::BoxAnswerer;
using blanq::test::LocalUpdateService;
using Texts = std::vector<std::string>;

namespace {

using namespace std::chrono_literals;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

class MainDlgControlsTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

private:
    std::unique_ptr<blanq::test::RecordingProgram> opener_;
    std::unique_ptr<LocalUpdateService> service_;

    // The window shown and through its first activation, with its silent update check over, and rows for the
    // files named, each written to disk.
    void Start(const Texts& files) {
        StartWindow();
        dlg_->show();
        dlg_->AppEvtActivate();
        QVERIFY(QTest::qWaitFor([this] { return dlg_->Checkforupdate1->isEnabled(); }, blanq::test::kPatienceMs));
        for (const auto& name : files) {
            blanq::test::WriteFile(File(name), "content");
            dlg_->AddFile(blanq::AnsiToWide(File(name)));
        }
    }

    Texts RowTexts() const {
        Texts out;
        for (int i = 0; i < dlg_->Rows().Count(); ++i) out.push_back(dlg_->Rows().At(i).text);
        return out;
    }
    std::vector<bool> Checks() const {
        std::vector<bool> out;
        for (int i = 0; i < dlg_->Rows().Count(); ++i) out.push_back(dlg_->Rows().At(i).checked);
        return out;
    }
    void SelectRows(std::initializer_list<int> rows) {
        dlg_->lst->selectionModel()->clearSelection();
        for (int row : rows)
            dlg_->lst->selectionModel()->select(dlg_->lst->model()->index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // What the desktop's opener was started with, or nothing when it was not started.
    // (Nothing on Windows, where no stand-in watches the opener.)
    std::vector<std::string> Opened(std::chrono::milliseconds wait = blanq::test::kPatience) const {
        if (!opener_) return {};
        const auto run = opener_->WaitForRun(wait);
        return run ? run->arguments : std::vector<std::string>{};
    }

    // Opens the list's pop-up menu as a right click on the list does: the window system hands the list a
    // context-menu event at the place of the click.
    void OpenPopup() {
        // The event goes to the viewport, not the table, because visualRect() gives its place in
        // viewport coordinates. Row 0 must exist, or the rectangle is empty.
        QWidget* viewport = dlg_->lst->viewport();
        const QPoint at = dlg_->lst->visualRect(dlg_->lst->model()->index(0, 0)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &click);
        QTRY_VERIFY_WITH_TIMEOUT(dlg_->PopupMenu1->isVisible(), blanq::test::kPatienceMs);
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Blanq")); }

    void init() {
        OpenWindowTest();
        opener_ = blanq::test::RecordOpenerOnPath(*env_, Home());
        service_ = std::make_unique<LocalUpdateService>();
        service_->answer.body = "0.15.0.17";
        env_->Set("BLANQ_UPDATE_URL", service_->BaseUrl());
    }

    void cleanup() {
        CloseWindow();
        service_.reset();
        opener_.reset();
        CloseWindowTest();
    }

    void eachControlDoesWhatItsCaptionSays_data() {
        QTest::addColumn<QString>("control");
        // Each name here needs a branch in the test below; one without a branch ends in the QFAIL
        // there.
        for (const char* control : {"delete_btn", "Addfiles1", "Close1", "Removefromlist1", "Remove1", "Emptylist1",
                                    "SelectAll1", "Selectnone1", "Openlogfile1", "Checkforupdate1", "ChangeLog1",
                                    "BugreportFeaturerequestKnownissues1", "About1"})
            QTest::newRow(control) << QString::fromLatin1(control);
    }

    void eachControlDoesWhatItsCaptionSays() {
        QFETCH(QString, control);
        BoxAnswerer boxes(QMessageBox::Ok);
        Start({"1", "2", "3", "4"});
        QCOMPARE(RowTexts(), (Texts{File("1"), File("2"), File("3"), File("4")}));
        const int requestsBefore = static_cast<int>(service_->requests.size());

        if (control == QLatin1String("delete_btn")) {
            BLANQ_PRESS(*dlg_, "delete_btn");
            QTRY_VERIFY_WITH_TIMEOUT(boxes.Count() == 1 && !dlg_->Run().Busy, blanq::test::kPatienceMs);
            QCOMPARE(boxes.seen[0].text, U("完成!"));
            for (int row = 0; row < 4; ++row) QCOMPARE(dlg_->Rows().At(row).outcome, std::string("OK"));
            QVERIFY(blanq::test::ListNames(Home() + "/files").empty());
        } else if (control == QLatin1String("Addfiles1")) {
            blanq::test::WriteFile(File("new a"), "a");
            blanq::test::WriteFile(File("new b"), "b");
            bool answered = false;
            // The user goes to the folder, types two names into the dialog and presses its open button.
            QTimer::singleShot(0, dlg_.get(), [&] {
                QVERIFY(QTest::qWaitFor([&] { return dlg_->JOD && dlg_->JOD->isVisible(); }, blanq::test::kPatienceMs));
                QFileDialog& dialog = *dlg_->JOD;
                dialog.setDirectory(QString::fromStdString(Home() + "/files"));
                auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                QVERIFY(name && buttons);
                name->setFocus();
                // Typed as a whole: the dialog completes a name while its first letters are typed.
                name->setText(QStringLiteral("\"new a\" \"new b\""));
                QPushButton* open = buttons->button(QDialogButtonBox::Open);
                QVERIFY(open && open->isVisible() && open->isEnabled());
                QTest::mouseClick(open, Qt::LeftButton);
                answered = !dialog.isVisible();
                if (!answered) {
                    qWarning() << "the open dialog stayed, with" << name->text() << dialog.directory().path();
                    dialog.reject();
                }
            });
            BLANQ_CHOOSE(*dlg_, "Addfiles1");
            QVERIFY(answered);
            // The chosen names are listed in the system's own spelling (on Windows with "\\", whatever the dialog
            // gave), as every other source lists them.
            const std::string newA = blanq::MakeAbsolutePath(File("new a"));
            const std::string newB = blanq::MakeAbsolutePath(File("new b"));
            QCOMPARE(RowTexts(), (Texts{File("1"), File("2"), File("3"), File("4"), newA, newB}));
            QVERIFY(LogTexts().contains(U("已选择文件: ") + QString::fromStdString(newA)));
            QVERIFY(LogTexts().contains(U("已选择文件: ") + QString::fromStdString(newB)));
        } else if (control == QLatin1String("Close1")) {
            BLANQ_CHOOSE(*dlg_, "Close1");
            QVERIFY(!dlg_->isVisible());
            QCOMPARE(blanq::test::ListNames(Home() + "/files").size(), std::size_t(4));
        } else if (control == QLatin1String("Removefromlist1")) {
            SelectRows({1, 2});
            BLANQ_CHOOSE(*dlg_, "Removefromlist1");
            QCOMPARE(RowTexts(), (Texts{File("1"), File("4")}));
            QCOMPARE(blanq::test::ListNames(Home() + "/files").size(), std::size_t(4));
        } else if (control == QLatin1String("Remove1")) {
            // With nothing selected the pop-up's command cannot be chosen.
            OpenPopup();
            QVERIFY(!blanq::test::Choose(*dlg_, QStringLiteral("Remove1")).isEmpty());
            dlg_->PopupMenu1->close();
            SelectRows({0, 3});
            OpenPopup();
            BLANQ_CHOOSE(*dlg_, "Remove1");
            dlg_->PopupMenu1->close();
            QCOMPARE(RowTexts(), (Texts{File("2"), File("3")}));
            QCOMPARE(blanq::test::ListNames(Home() + "/files").size(), std::size_t(4));
        } else if (control == QLatin1String("Emptylist1")) {
            BLANQ_CHOOSE(*dlg_, "Emptylist1");
            QCOMPARE(dlg_->Rows().Count(), 0);
            QCOMPARE(blanq::test::ListNames(Home() + "/files").size(), std::size_t(4));
        } else if (control == QLatin1String("SelectAll1")) {
            dlg_->Rows().SetChecked(1, true);
            BLANQ_CHOOSE(*dlg_, "SelectAll1");
            QCOMPARE(Checks(), (std::vector<bool>{true, true, true, true}));
        } else if (control == QLatin1String("Selectnone1")) {
            for (int row = 0; row < 3; ++row) dlg_->Rows().SetChecked(row, true);
            BLANQ_CHOOSE(*dlg_, "Selectnone1");
            QCOMPARE(Checks(), (std::vector<bool>{false, false, false, false}));
            QCOMPARE(dlg_->Rows().Count(), 4);
        } else if (control == QLatin1String("Openlogfile1")) {
#ifdef _WIN32
            QSKIP(blanq::test::kNoOpenerStandIn);
#endif
            BLANQ_CHOOSE(*dlg_, "Openlogfile1");
            QCOMPARE(Opened(), Texts{dlg_->Log->FileName});
            QVERIFY(dlg_->Log->FileName.find("Blanq.log") != std::string::npos);
        } else if (control == QLatin1String("Checkforupdate1")) {
            BLANQ_CHOOSE(*dlg_, "Checkforupdate1");
            QVERIFY(QTest::qWaitFor([this] { return dlg_->Checkforupdate1->isEnabled(); }, blanq::test::kPatienceMs));
            QCOMPARE(static_cast<int>(service_->requests.size()), requestsBefore + 1);
            QCOMPARE(boxes.Texts(), QStringList{U("Blanq 已经是最新的了.")});
        } else if (control == QLatin1String("ChangeLog1")) {
#ifdef _WIN32
            QSKIP(blanq::test::kNoOpenerStandIn);
#endif
            BLANQ_CHOOSE(*dlg_, "ChangeLog1");
            QCOMPARE(Opened(),
                     Texts{std::string(blanq::build::kChangeLogHost) + "/bugs/changelog_page.php?project_id=14"});
        } else if (control == QLatin1String("BugreportFeaturerequestKnownissues1")) {
#ifdef _WIN32
            QSKIP(blanq::test::kNoOpenerStandIn);
#endif
            BLANQ_CHOOSE(*dlg_, "BugreportFeaturerequestKnownissues1");
            QCOMPARE(Opened(), Texts{blanq::build::kBugReportUrl});
        } else if (control == QLatin1String("About1")) {
            std::unique_ptr<blanq::TAboutDlg> about;
            dlg_->SetAboutDialogMaker([&] {
                about = std::make_unique<blanq::TAboutDlg>(dlg_.get());
                return about.get();
            });
            bool shown = false;
            // The box is modal: it is seen and closed from inside its own loop.
            QTimer::singleShot(0, dlg_.get(), [&] {
                QVERIFY(QTest::qWaitFor([&] { return about && about->isVisible(); }, blanq::test::kPatienceMs));
                shown = QApplication::activeModalWidget() == about.get();
                about->reject();
            });
            BLANQ_CHOOSE(*dlg_, "About1");
            QVERIFY(shown);
        } else {
            QFAIL("a control without its check");
        }

        // No command but the one chosen touched the list's files, and none opened anything unasked.
        if (control != QLatin1String("Openlogfile1") && control != QLatin1String("ChangeLog1") &&
            control != QLatin1String("BugreportFeaturerequestKnownissues1"))
            QVERIFY(Opened(300ms).empty());
        if (control != QLatin1String("Checkforupdate1"))
            QCOMPARE(static_cast<int>(service_->requests.size()), requestsBefore);
        if (control != QLatin1String("delete_btn") && control != QLatin1String("Checkforupdate1"))
            QCOMPARE(boxes.Count(), 0);
    }
};

QTEST_MAIN(MainDlgControlsTest)
#include "U_MainDlg_Controls_qtest.moc"
