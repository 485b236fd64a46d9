// The file the user meant, and nothing else: names that reach the real window from each of its sources, the rows
// they become, what a deletion run then does on the disk, and what the log says of a file that was not destroyed.
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHostInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "desktop/U_AppInstances.h"
#include "desktop/U_ContextMenu.h"
#include "log/U_Log.h"
#include "support/DieWithTest.h"
#include "support/HostileFixtures.h"
#include "support/ProgramCopies.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "support/WindowSuite.h"
#include "sys/U_UnicodeUtils.h"

using blanq::TMainDlg;
using blanq::test::LogLine;
using Texts = std::vector<std::string>;

namespace {

constexpr char kOk[] = "OK";
constexpr char kFailed[] = "失败";
constexpr char kProcessingPrefix[] = "正在处理: ";

using blanq::test::BoxAnswerer;

// Safety nets only: every wait ends as soon as its condition holds.
constexpr int kDeadlineMs = 60000;
constexpr char kSameName[] = "same.txt";
// A name that is not UTF-8, beside the names it would read as if its byte were taken for text.
constexpr char kBytesName[] = "bytes\xFF.txt";
constexpr const char* kBytesStrangers[] = {"bytes?.txt", "bytes\xEF\xBF\xBD.txt"};

// A word of the POSIX shell that stands for exactly text.
std::string ShellWord(const std::string& text) {
    std::string word = "'";
    for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The value of the last "Exec=" line of a desktop entry, its key-file escapes undone.
std::string ExecLine(const std::string& entry) {
    const std::string text = blanq::test::ReadFile(entry);
    std::string exec;
    for (std::size_t at = text.find("\nExec="); at != std::string::npos; at = text.find("\nExec=", at + 1)) {
        const std::size_t begin = at + 6;
        exec = text.substr(begin, text.find('\n', begin) - begin);
    }
    std::string value;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size())
            value += exec[++i];
        else
            value += exec[i];
    }
    return value;
}

// What a file manager runs for a desktop entry with one chosen path: the field code replaced by the quoted path,
// "%%" by "%", and the line split and run by the shell (for the names here the Desktop Entry rules and the shell's
// agree).
std::string ExpandedExec(const std::string& exec, const std::string& path) {
    std::string line;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '%' && i + 1 < exec.size()) {
            const char code = exec[++i];
            if (code == 'f' || code == 'F')
                line += ShellWord(path);
            else if (code == '%')
                line += '%';
            continue;
        }
        line += exec[i];
    }
    return line;
}

// Runs a program to its end in folder with extra environment variables; its exit code, or -1.
int RunToEnd(const QString& program, const QStringList& arguments, const std::string& folder,
             const QList<QPair<QString, QString>>& environment = {}) {
    QProcess process;
    blanq::test::DieWithTest(process);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment) env.insert(name, value);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(folder));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(kDeadlineMs)) return -1;
    // The running copy that receives what the program hands over lives in this process: its events go on.
    if (!blanq::test::ServeEventsUntil([&] { return process.state() == QProcess::NotRunning; }, kDeadlineMs)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// One drag of addresses onto the window, dropped as a copy.
void Drop(QWidget& window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QWindow* const handle = window.windowHandle();
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    if (!enter.isAccepted()) return;
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
}

// An address whose path is written exactly as given, percent signs included.
QUrl FileAddress(const std::string& host, const std::string& encodedPath) {
    return QUrl(QString::fromStdString("file://" + host + encodedPath), QUrl::StrictMode);
}

}  // namespace

class FileMeantTest;

// One way a name reaches the window.
struct Source {
    std::string name;
    Texts arguments;                              // the window's own command line
    std::function<void(FileMeantTest&)> deliver;  // what the user does
    std::string meant;                            // below the files folder; empty: nothing is to be listed
    bool folder = false;                          // what is meant is a folder
    std::string logged = {};                      // a log line the source must have written (its text)
};

class FileMeantTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

public:
    std::unique_ptr<blanq::TAppInstances> running_;
    QString previousFolder_;

    std::string Files() const { return Home() + "/files"; }
    std::string In(const std::string& relative) const { return Files() + "/" + relative; }
    static std::string Program() { return blanq::test::OwnProgram(); }

    void VerboseLog() {
        ::mkdir((Home() + "/config").c_str(), 0700);
        ::mkdir((Home() + "/config/VO Zoreroriz").c_str(), 0700);
        blanq::test::WriteFile(Home() + "/config/VO Zoreroriz/Blanq.conf", "[General]\nLogMode=1\n");
    }

    // The window as the running copy of the program: it lists what copies started elsewhere hand over.
    TMainDlg& Window(Texts arguments = {}) {
        running_ = std::make_unique<blanq::TAppInstances>(Program());
        if (running_->Start(arguments) != blanq::TAppInstances::StartResult::Running) running_.reset();
        StartWindow(std::move(arguments));
        if (running_) {
            running_->OnCmdLineReceived = [this](const Texts& received) {
                dlg_->JvAppInstancesCmdLineReceived(received);
            };
        }
        dlg_->show();
        dlg_->AppEvtActivate();
        return *dlg_;
    }

    Texts RowTexts() const {
        Texts out;
        for (int i = 0; i < dlg_->Rows().Count(); ++i) out.push_back(dlg_->Rows().At(i).text);
        return out;
    }

    // The log, oldest line first.

    bool Logged(const std::string& text) const {
        for (const LogLine& line : LogLines())
            if (line.text == text) return true;
        return false;
    }

    bool WaitForRows(int count) {
        return blanq::test::ServeEventsUntil([&] { return dlg_->Rows().Count() >= count; }, kDeadlineMs);
    }

    // A copy of the program started in folder; true once it handed over and ended.
    bool SecondCopy(const std::string& folder, const Texts& arguments) {
        blanq::test::ProgramCopy copy(Program(), arguments, blanq::test::ProgramCopy::Options{folder, {}});
        const bool ended = blanq::test::ServeEventsUntil([&] { return !copy.Running(); }, kDeadlineMs);
        return ended && copy.ExitCode() == std::optional<int>(0);
    }

    // The entries as "register" writes them, for the program under test.
    std::string Entry(const std::string& relative) const { return Home() + "/" + relative; }

    // A script entry run as its file manager runs it: in the folder on show, the chosen name relative to it.
    bool RunScript(const std::string& script, const std::string& prefix, const std::string& folder,
                   const std::string& name) {
        return RunToEnd(QString::fromStdString(script), {QString::fromStdString(name)}, folder,
                        {{QString::fromStdString(prefix + "_SCRIPT_CURRENT_URI"),
                          QUrl::fromLocalFile(QString::fromStdString(folder)).toString()},
                         {QString::fromStdString(prefix + "_SCRIPT_SELECTED_FILE_PATHS"),
                          QString::fromStdString(folder + "/" + name + "\n")}}) == 0;
    }

    // A desktop entry run with one chosen path.
    bool RunDesktopEntry(const std::string& entry, const std::string& path) {
        return RunToEnd(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QString::fromStdString(ExpandedExec(ExecLine(entry), path))},
                        Files()) == 0;
    }

    // Chooses path in the open dialog and presses its button, as a user would.
    void ChooseInTheDialog(const std::string& path) {
        QTimer::singleShot(0, dlg_.get(), [this, path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            dialog->selectFile(QString::fromStdString(path));
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
            if (open && open->isVisible() && open->isEnabled())
                open->click();
            else
                dialog->reject();
        });
        BLANQ_CHOOSE(*dlg_, "Addfiles1");
    }

    // Presses the delete button and waits until the run has ended and its last row has its outcome.
    void Run() { BLANQ_RUN_TO_THE_END(*dlg_); }

    // The line logged right after the row's outcome line; empty when there is none.
    LogLine LineAfterOutcome(const std::string& row, const std::string& outcome) const {
        const auto lines = LogLines();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].text == kProcessingPrefix + row + " [" + outcome + "]")
                return i + 1 < lines.size() ? lines[i + 1] : LogLine{};
        return {"(no outcome line)", row};
    }

    static const std::vector<Source>& Sources();

private slots:
    void initTestCase() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

    void init() {
        OpenWindowTest();
        UseOwnRuntimeFolder();
        // Two folders with files of the same names: only the one the user meant may go.
        for (const char* folder : {"A", "B"}) {
            const std::string f = In(folder);
            QCOMPARE(::mkdir(f.c_str(), 0755), 0);
            blanq::test::WriteFile(f + "/" + kSameName, std::string(folder) + "'s file");
            QCOMPARE(::mkdir((f + "/folder").c_str(), 0755), 0);
            blanq::test::WriteFile(f + "/folder/inside", std::string(folder) + "'s folder content");
            blanq::test::WriteFile(f + "/victim", "not the file dropped");
            blanq::test::WriteFile(f + "/" + kBytesName, std::string(folder) + "'s bytes");
            for (const char* stranger : kBytesStrangers)
                blanq::test::WriteFile(f + "/" + stranger, std::string(folder) + "'s stranger");
        }
        blanq::RegisterContextMenu(Program());
        previousFolder_ = QDir::currentPath();
        // The window runs in A; every other copy runs in B.
        QVERIFY(QDir::setCurrent(QString::fromStdString(In("A"))));
    }

    void cleanup() {
        QDir::setCurrent(previousFolder_);
        CloseWindow();
        running_.reset();
        CloseWindowTest();
    }

    void sources_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < Sources().size(); ++i)
            QTest::newRow(Sources()[i].name.c_str()) << static_cast<int>(i);
    }

    void sources() {
        QFETCH(int, index);
        const Source& source = Sources()[static_cast<std::size_t>(index)];
        Window(source.arguments);
        source.deliver(*this);
        if (!source.meant.empty()) QVERIFY(WaitForRows(1));
        const Texts expected = source.meant.empty() ? Texts{} : Texts{In(source.meant)};
        QVERIFY2(RowTexts() == expected, RowTexts().empty() ? "no row" : RowTexts().front().c_str());
        if (!source.logged.empty()) QVERIFY2(Logged(source.logged), source.logged.c_str());
        if (expected.empty()) return;

        const auto before = blanq::test::SnapshotTree(Files());
        Run();
        QCOMPARE(dlg_->Rows().At(0).outcome, std::string(source.folder ? kFailed : kOk));
        auto after = blanq::test::SnapshotTree(Files());
        auto left = before;
        if (!source.folder) left.erase(source.meant);
        QString report;
        for (const auto& [path, record] : left)
            if (!after.count(path) || !(after.at(path) == record))
                report += QString::fromStdString(path + " changed or went\n");
        for (const auto& [path, record] : after)
            if (!left.count(path)) report += QString::fromStdString(path + " is left or appeared\n");
        QVERIFY2(report.isEmpty(), qPrintable(report));
    }

    void aFailedRowIsFollowedByItsReason() {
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
        // An ordinary line, as a notice's: the log need not be verbose to say why.
        const LogLine afterFolder = LineAfterOutcome(folder, kFailed);
        QCOMPARE(afterFolder.level, std::string("Info"));
        QCOMPARE(afterFolder.text, folder + ": 原因: 这是一个文件夹, 文件夹不会被删除");
        const LogLine afterMissing = LineAfterOutcome(missing, kFailed);
        QCOMPARE(afterMissing.level, std::string("Info"));
        QCOMPARE(afterMissing.text, missing + ": 原因: 文件不存在");
        QVERIFY(LineAfterOutcome(good, kOk).text.find("原因: ") == std::string::npos);
        QCOMPARE(blanq::test::ReadFile(folder + "/inside"), std::string("kept"));
    }

    void aVerboseLogSaysWhyOnce() {
        VerboseLog();
        Window();
        const std::string missing = Files() + "/missing";
        dlg_->AddFile(blanq::PathToWide(missing));
        Run();
        QCOMPARE(dlg_->Rows().At(0).outcome, std::string(kFailed));
        int reasons = 0;
        for (const LogLine& line : LogLines()) reasons += line.text.find("原因: ") != std::string::npos ? 1 : 0;
        QCOMPARE(reasons, 1);
        QCOMPARE(LineAfterOutcome(missing, kFailed).text, missing + ": 原因: 文件不存在");
    }
};

const std::vector<Source>& FileMeantTest::Sources() {
    using T = FileMeantTest;
    static const std::vector<Source> sources = [] {
        std::vector<Source> list;
        const std::string same = kSameName;
        list.push_back({"first copy's command line, a name relative to its folder", {same}, [](T&) {}, "A/" + same});
        list.push_back(
            {"first copy's command line, with ./ and a doubled delimiter", {".//" + same}, [](T&) {}, "A/" + same});
        list.push_back({"first copy's command line, a folder", {"folder"}, [](T&) {}, ""});
        list.push_back({"second copy started in another folder",
                        {},
                        [same](T& t) { QVERIFY(t.SecondCopy(t.In("B"), {same})); },
                        "B/" + same});
        list.push_back({"second copy started in another folder, a ./ form",
                        {},
                        [same](T& t) { QVERIFY(t.SecondCopy(t.In("B"), {"./" + same})); },
                        "B/" + same});
        list.push_back({"second copy started in another folder, a name that is not UTF-8",
                        {},
                        [](T& t) { QVERIFY(t.SecondCopy(t.In("B"), {kBytesName})); },
                        std::string("B/") + kBytesName});
        list.push_back({"second copy started in another folder, a folder",
                        {},
                        [](T& t) { QVERIFY(t.SecondCopy(t.In("B"), {"folder"})); },
                        "B/folder",
                        true});
        struct Script {
            const char* name;
            const char* place;
            const char* prefix;
        };
        for (const Script& script : {Script{"Nautilus script", "data/nautilus/scripts/Delete with Blanq", "NAUTILUS"},
                                     Script{"Caja script", "config/caja/scripts/Delete with Blanq", "CAJA"}}) {
            list.push_back(
                {std::string(script.name) + " with a file chosen",
                 {},
                 [script, same](T& t) { QVERIFY(t.RunScript(t.Entry(script.place), script.prefix, t.In("B"), same)); },
                 "B/" + same});
            list.push_back(
                {std::string(script.name) + " with a folder chosen",
                 {},
                 [script](T& t) { QVERIFY(t.RunScript(t.Entry(script.place), script.prefix, t.In("B"), "folder")); },
                 ""});
        }
        for (const auto& [name, place] :
             {std::pair<const char*, const char*>{"Dolphin service menu",
                                                  "data/kio/servicemenus/delete-with-blanq.desktop"},
              {"file-manager action", "data/file-manager/actions/delete-with-blanq.desktop"},
              {"Nemo action", "data/nemo/actions/delete-with-blanq.nemo_action"}}) {
            const std::string entry = place;
            list.push_back({std::string(name) + " with a file chosen",
                            {},
                            [entry, same](T& t) { QVERIFY(t.RunDesktopEntry(t.Entry(entry), t.In("B/" + same))); },
                            "B/" + same});
            // Its file manager offers it for files only; a folder that still reaches the program keeps its name
            // and content.
            list.push_back({std::string(name) + " with a folder chosen",
                            {},
                            [entry](T& t) { QVERIFY(t.RunDesktopEntry(t.Entry(entry), t.In("B/folder"))); },
                            "B/folder",
                            true});
        }
        const auto drop = [](std::string host, std::string path) {
            return [host, path](T& t) { Drop(*t.dlg_, {FileAddress(host, t.Files() + path)}); };
        };
        list.push_back({"drop of file:///", {}, drop("", "/B/" + same), "B/" + same});
        list.push_back({"drop of file://localhost/", {}, drop("localhost", "/B/" + same), "B/" + same});
        list.push_back({"drop of file://<this host>/",
                        {},
                        drop(QHostInfo::localHostName().toStdString(), "/B/" + same),
                        "B/" + same});
        list.push_back({"drop of a foreign host's file", {}, drop("elsewhere.example", "/B/" + same), ""});
        list.push_back({"drop of a name decoding to a NUL",
                        {},
                        [](T& t) {
                            Drop(*t.dlg_, {FileAddress("", t.Files() + "/B/victim%00.txt")});
                            // Logged as it came, the NUL shown as its sign; the name it would be cut to is kept.
                            QVERIFY(t.Logged("File dropped : " + t.In("B/victim") + "\xE2\x90\x80.txt"));
                            QCOMPARE(blanq::test::ReadFile(t.In("B/victim")), std::string("not the file dropped"));
                        },
                        ""});
        list.push_back({"drop of a /./ form", {}, drop("", "/B/./" + same), "B/" + same});
        list.push_back({"drop of a /./ form and the plain form: one row",
                        {},
                        [same](T& t) {
                            Drop(*t.dlg_, {FileAddress("", t.Files() + "/B/./" + same),
                                           FileAddress("", t.Files() + "//B/" + same)});
                        },
                        "B/" + same});
        list.push_back({"drop of a folder", {}, drop("", "/B/folder"), ""});
        list.push_back({"open dialog", {}, [same](T& t) { t.ChooseInTheDialog(t.In("B/" + same)); }, "B/" + same});
        return list;
    }();
    return sources;
}

QTEST_MAIN(FileMeantTest)
#include "FileMeant_qtest.moc"
