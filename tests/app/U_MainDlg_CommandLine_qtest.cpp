// The first command-line argument at the first activation: a file to list, the words that add and remove the
// context-menu entry, and everything else, which has no effect; and the real program run with "register".
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QtTest>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "desktop/U_ContextMenu.h"
#include "support/DieWithTest.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "support/WindowSuite.h"

using blanq::TMainDlg;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// One test requires this exact wording in the log and another requires that no line starts with
// it, so the second keeps its meaning only while the text matches what the window writes.
const QString kAddedPrefix = U("添加的文件 (命令行): ");

// The texts of the log's lines, oldest first (after the level word and the time stamp).
QStringList LogBodies(const std::string& home) {
    QStringList bodies;
    for (const QString& line : blanq::test::LogFileLines(home)) bodies << blanq::test::LogLineText(line);
    return bodies;
}

// The file of each file manager's entry, below the data and configuration folders of the test's home.
std::vector<std::string> EntryFiles(const std::string& home) {
    // The first entry must stay first: tests that need only one sign of registration look at the
    // front of this list.
    return {home + "/data/kio/servicemenus/delete-with-blanq.desktop",
            home + "/data/file-manager/actions/delete-with-blanq.desktop",
            home + "/data/nemo/actions/delete-with-blanq.nemo_action",
            home + "/data/nautilus/scripts/Delete with Blanq", home + "/config/caja/scripts/Delete with Blanq"};
}

bool Mentions(const std::string& file, const std::string& text) {
    return blanq::test::ReadFile(file).find(text) != std::string::npos;
}

}  // namespace

class CommandLineTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

private:
    // The window as the program shows it, through its first activation.
    TMainDlg& Started(std::vector<std::string> args) {
        StartWindow(std::move(args));
        dlg_->show();
        dlg_->AppEvtActivate();
        return *dlg_;
    }

    // No entry can be written: a file stands where each file manager's folder should be.
    void BlockEntryFolders() const {
        for (const char* base : {"data", "config"}) QDir().mkpath(QString::fromStdString(Home() + "/" + base));
        for (const char* folder : {"data/kio", "data/file-manager", "data/nemo", "data/nautilus", "config/caja"}) {
            QDir(QString::fromStdString(Home() + "/" + folder)).removeRecursively();
            blanq::test::WriteFile(Home() + "/" + folder, "not a folder");
        }
    }

    // The start-up sequence went on after the command line: the update check of the last steps was started.
    void VerifyStartupWentOn() const {
        // A failing QVERIFY returns only from this helper. The test is still marked as failed, but
        // the caller runs on.
        QVERIFY(dlg_->Updater != nullptr);
        QVERIFY(LogBodies(Home()).contains(U("自我更新检查...")));
    }

    // The start-up sequence went on after a command word up to its update check, which a word's run leaves out.
    void VerifyStartupWentOnWithoutACheck() const {
        QVERIFY(dlg_->Updater != nullptr);
        QVERIFY(!dlg_->Updater->Busy);
        QVERIFY(!LogBodies(Home()).contains(U("自我更新检查...")));
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Blanq")); }

    void init() { OpenWindowTest(); }

    void cleanup() { CloseWindowTest(); }

    void aFileIsListedAndLogged_data() {
        QTest::addColumn<QString>("content");
        QTest::newRow("with content") << U("content");
        // "Delete with Blanq" on an empty file lists it too, as a drop or the open dialog do.
        QTest::newRow("empty") << QString();
    }

    void aFileIsListedAndLogged() {
        QFETCH(QString, content);
        const std::string file = File("a \"b\" $c ü.txt");
        blanq::test::WriteFile(file, content.toStdString());
        Started({file});
        QCOMPARE(dlg_->Rows().Count(), 1);
        QCOMPARE(dlg_->Rows().At(0).text, file);
        const QStringList bodies = LogBodies(Home());
        // Once as the last start-up line, then as the file added.
        const int logged = bodies.indexOf(QString::fromStdString(file));
        QVERIFY(logged >= 0);
        QCOMPARE(bodies.value(logged + 1), kAddedPrefix + QString::fromStdString(file));
        QVERIFY(dlg_->isVisible());
        VerifyStartupWentOn();
    }

    void otherArgumentsHaveNoEffect_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("makeEmptyFile");
        QTest::addColumn<bool>("makeFolder");
        QTest::newRow("missing file") << U("files/missing") << false << false;
        QTest::newRow("folder") << U("files/folder") << false << true;
        QTest::newRow("a FIFO") << U("files/fifo") << false << false;
        QTest::newRow("other word") << U("delete") << false << false;
        QTest::newRow("Register with a capital R") << U("Register") << false << false;
        QTest::newRow("UNREGISTER") << U("UNREGISTER") << false << false;
        QTest::newRow("register with a blank") << U("register ") << false << false;
        QTest::newRow("empty argument") << QString() << false << false;
    }

    void otherArgumentsHaveNoEffect() {
        QFETCH(QString, argument);
        QFETCH(bool, makeEmptyFile);
        QFETCH(bool, makeFolder);
        std::string arg = argument.toStdString();
        if (arg.starts_with("files/")) arg = home_->file(arg);
        if (makeEmptyFile) blanq::test::WriteFile(arg, "");
        if (makeFolder) ::blanq::test::MakeFolder(arg);
        if (arg.ends_with("/fifo")) QCOMPARE(::mkfifo(arg.c_str(), 0600), 0);
        // Entries of an earlier "register" stay as they were: neither rewritten nor removed.
        blanq::RegisterContextMenu("/opt/earlier/blanq");

        Started({arg});
        QCOMPARE(dlg_->Rows().Count(), 0);
        QVERIFY(dlg_->isVisible());
        for (const auto& entry : EntryFiles(Home())) QVERIFY2(Mentions(entry, "/opt/earlier/blanq"), entry.c_str());
        for (const QString& body : LogBodies(Home())) QVERIFY(!body.startsWith(kAddedPrefix));
        VerifyStartupWentOn();
    }

    void noArgumentHasNoEffect() {
        Started({});
        QCOMPARE(dlg_->Rows().Count(), 0);
        QVERIFY(dlg_->isVisible());
        for (const auto& entry : EntryFiles(Home())) QVERIFY(!blanq::test::Exists(entry));
    }

    void registerWritesTheEntriesAndClosesTheWindow() {
        Started({"register"});
        for (const auto& entry : EntryFiles(Home())) QVERIFY2(Mentions(entry, BLANQ_EXECUTABLE), entry.c_str());
        QVERIFY(!dlg_->isVisible());
        QCOMPARE(dlg_->Rows().Count(), 0);
        VerifyStartupWentOnWithoutACheck();
    }

    void unregisterRemovesTheEntriesAndClosesTheWindow() {
        blanq::RegisterContextMenu(BLANQ_EXECUTABLE);
        const std::string older = Home() + "/data/nautilus/scripts/Delete with Blank";
        blanq::test::WriteFile(older, "#!/bin/sh\n");
        Started({"unregister"});
        for (const auto& entry : EntryFiles(Home())) QVERIFY2(!blanq::test::Exists(entry), entry.c_str());
        QVERIFY(!blanq::test::Exists(older));
        QVERIFY(!dlg_->isVisible());
        VerifyStartupWentOnWithoutACheck();
    }

    void aFileNamedAsAWordIsListed_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("content");
        QTest::newRow("register") << U("register") << U("content");
        QTest::newRow("unregister, empty") << U("unregister") << QString();
    }

    void aFileNamedAsAWordIsListed() {
        QFETCH(QString, word);
        QFETCH(QString, content);
        // The word names a file in the working folder: that file is meant, not the command.
        const QString kept = QDir::currentPath();
        const auto back = qScopeGuard([&] { QDir::setCurrent(kept); });
        QVERIFY(QDir::setCurrent(QString::fromStdString(Home() + "/files")));
        const std::string file = File(word.toStdString());
        blanq::test::WriteFile(file, content.toStdString());
        blanq::RegisterContextMenu("/opt/earlier/blanq");
        Started({word.toStdString()});
        QCOMPARE(dlg_->Rows().Count(), 1);
        QCOMPARE(dlg_->Rows().At(0).text, file);
        QVERIFY(LogBodies(Home()).contains(kAddedPrefix + QString::fromStdString(file)));
        QVERIFY(dlg_->isVisible());
        QCOMPARE(dlg_->CommandExitCode(), 0);
        for (const auto& entry : EntryFiles(Home())) QVERIFY2(Mentions(entry, "/opt/earlier/blanq"), entry.c_str());
    }

    void registerThatWritesNothingAsksForExitCode1() {
        BlockEntryFolders();
        Started({"register"});
        QVERIFY(!dlg_->isVisible());
        QCOMPARE(dlg_->CommandExitCode(), 1);
    }

    void theCloseGuardStillApplies() {
        // A window at work asks before it closes; kept open, it stays, and the entries are written all the same.
        dlg_ = std::make_unique<TMainDlg>(blanq::StartupInfo{BLANQ_EXECUTABLE, {"register"}});
        dlg_->show();
        dlg_->Run().Busy = true;
        blanq::test::BoxAnswerer stayOpen(QMessageBox::Cancel);
        dlg_->AppEvtActivate();
        QCOMPARE(stayOpen.Count(), 1);
        QVERIFY(dlg_->isVisible());
        QVERIFY(blanq::test::Exists(EntryFiles(Home()).front()));
        dlg_->Run().Busy = false;
    }

    void onlyTheFirstArgumentCounts() {
        const std::string file = File("kept.txt");
        blanq::test::WriteFile(file, "content");
        Started({file, "register", File("other.txt")});
        QCOMPARE(dlg_->Rows().Count(), 1);
        QVERIFY(dlg_->isVisible());
        QVERIFY(!blanq::test::Exists(EntryFiles(Home()).front()));

        // Assigning a new window would build it before the old one is destroyed, so the old one is
        // dropped first and two never exist together.
        dlg_.reset();
        // A first argument that names no file is not skipped in favour of the next one, although
        // that one is a real file.
        Started({"missing", file});
        QCOMPARE(dlg_->Rows().Count(), 0);

        dlg_.reset();
        Started({"delete", "register"});
        QVERIFY(dlg_->isVisible());
        QVERIFY(!blanq::test::Exists(EntryFiles(Home()).front()));
    }

    void theProgramTellsWhatItChangedAndEndsByItself() {
        // A private folder for the single-instance lock, so no other copy of the program can take the words.
        UseOwnRuntimeFolder();
        const std::string runtime = Runtime();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime));
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(runtime));
        struct Case {
            QString word;
            QString said;
            bool entries;
        };
        const QString all = U("Dolphin, PCManFM-Qt, Nemo, Nautilus, Caja\n");
        for (const Case& c :
             {Case{U("register"), U("blanq: \"Delete with Blanq\" written for ") + all, true},
              Case{U("unregister"), U("blanq: \"Delete with Blanq\" removed for ") + all, false},
              Case{U("unregister"), U("blanq: no \"Delete with Blanq\" entry was there to remove\n"), false}}) {
            QProcess program;
            blanq::test::DieWithTest(program);
            program.setProcessEnvironment(environment);
            program.start(QString::fromUtf8(BLANQ_EXECUTABLE), {c.word});
            QVERIFY(program.waitForStarted());
            QVERIFY2(program.waitForFinished(60000), qPrintable(c.word));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
            // One line on standard output; the toolkit may have its own words on standard error.
            QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), c.said);
            for (const auto& entry : EntryFiles(Home())) QCOMPARE(blanq::test::Exists(entry), c.entries);
        }
        // Nothing could be written: the line says so on standard error, and the exit code is 1.
        BlockEntryFolders();
        QProcess program;
        blanq::test::DieWithTest(program);
        program.setProcessEnvironment(environment);
        program.start(QString::fromUtf8(BLANQ_EXECUTABLE), {QStringLiteral("register")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        QVERIFY(QString::fromUtf8(program.readAllStandardError())
                    .contains(U("blanq: \"Delete with Blanq\" could not be written for ") + all));
    }
};

QTEST_MAIN(CommandLineTest)
#include "U_MainDlg_CommandLine_qtest.moc"
