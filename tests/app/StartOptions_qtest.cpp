// The command line as a Linux user writes it: --help, --version, "--" and unknown options, read as a table and
// tried on the real program, alone and beside a running copy.
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/StartOptions.h"
#include "support/DieWithTest.h"
#include "support/ProgramCopies.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/WindowSuite.h"

using blanq::StartOptions;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

using Strings = std::vector<std::string>;

// ReadStartOptions over a command line of owned strings.
StartOptions Read(Strings words) {
    // Each call replaces the words, so a result must not be read after the next call. argv is a
    // plain local that ends with this call; only the words outlive it.
    static Strings held;  // the result points into it
    held = std::move(words);
    std::vector<char*> argv;
    // The pointers are taken from the strings in their final place, after the move: a short string
    // keeps its characters inside the object, so an address taken from words could dangle.
    for (std::string& word : held) argv.push_back(word.data());
    return blanq::ReadStartOptions(static_cast<int>(argv.size()), argv.data());
}

// Starts at 1 to skip the program name and stops at the count, which keeps the closing null
// pointer from being made into a std::string. {"blanq", "/a", "-h"} gives {"/a", "-h"}.
Strings ToolkitWords(const StartOptions& options) {
    Strings words;
    for (int i = 1; i < options.ToolkitCount(); ++i) words.emplace_back(options.toolkitArguments[i]);
    return words;
}

// The defaults are what a program that never started reports, so tests check finished before they
// trust the rest.
struct Run {
    int exitCode = -1;
    bool finished = false;
    QByteArray out, err;
};

}  // namespace

// The data tables pass their cells through Qt's meta types, so the columns' own types are declared
// here. The macro has to stand outside every namespace, hence after the unnamed one has closed.
Q_DECLARE_METATYPE(StartOptions::Action)
Q_DECLARE_METATYPE(Strings)

class StartOptionsTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

private:
    // Where the test process stood before init(); cleanup() goes back there before the test's
    // folders are closed.
    std::string previousFolder_;

    std::string LogPath() const { return Home() + "/data/VO Zoreroriz/Blanq/Blanq.log"; }

    // The program's environment: the test's folders, and no display unless it asks for the offscreen one.
    QProcessEnvironment Environment(bool offscreen) const {
        // Starts from the test process's own environment, so variables set there reach the
        // program. The display variables are then taken out even if a test has set QT_QPA_PLATFORM
        // itself; only offscreen puts that one back.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(U(name));
        if (offscreen) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    // Runs the program to its end in the test's files folder, so relative names there mean the
    // files init() wrote. A program that does not start gives the defaults of Run; one that
    // outlasts a minute is killed and has finished false.
    Run RunProgram(const QStringList& arguments, bool offscreen = false) const {
        QProcess program;
        blanq::test::DieWithTest(program);
        program.setProcessEnvironment(Environment(offscreen));
        program.setWorkingDirectory(QString::fromStdString(Home() + "/files"));
        program.start(QString::fromUtf8(BLANQ_EXECUTABLE), arguments);
        Run run;
        if (!program.waitForStarted()) return run;
        run.finished = program.waitForFinished(60000);
        if (!run.finished) {
            program.kill();
            // Waits for the killed process to be gone, so that the QProcess is not destroyed while
            // it still runs.
            program.waitForFinished();
        }
        // QProcess gives no meaningful exit code for a crashed or killed program, so such an end
        // becomes -1, which no test here expects.
        run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        run.out = program.readAllStandardOutput();
        run.err = program.readAllStandardError();
        return run;
    }

    // Reads the whole log anew at each call, so it can be polled while another process is still
    // writing.
    bool Logged(const QString& text) const {
        return QString::fromStdString(blanq::test::ReadFile(LogPath())).contains(text);
    }

private slots:
    void init() {
        OpenWindowTest();
        // A private runtime folder: the single-instance lock and socket of these copies are theirs alone.
        UseOwnRuntimeFolder();
        // Qt takes its temporary folder from TMPDIR, so files placed by that path land in the
        // private folder as well.
        env_->Set("TMPDIR", Runtime());
        blanq::test::WriteFile(Home() + "/files/-existing", "x");
        // With this file present, the --help rows also show that a known option wins over an
        // existing file of the same name.
        blanq::test::WriteFile(Home() + "/files/--help", "a file named like an option");
        char folder[4096];
        previousFolder_ = ::getcwd(folder, sizeof folder) ? folder : "/";
        // The table tests call the reader inside this process, so "-existing" is looked up from
        // this folder. RunProgram sets the folder for its own child.
        QVERIFY(::chdir((Home() + "/files").c_str()) == 0);
    }

    void cleanup() {
        QVERIFY(::chdir(previousFolder_.c_str()) == 0);
        CloseWindowTest();
    }

    // toolkit holds the words passed on, without the program name; operands holds the words after
    // "--"; refused is the option that stopped the reading, empty if none did. File names before
    // "--" stay among the toolkit's words.
    void readsTheCommandLine_data() {
        QTest::addColumn<Strings>("words");
        QTest::addColumn<StartOptions::Action>("action");
        QTest::addColumn<Strings>("toolkit");
        QTest::addColumn<Strings>("operands");
        QTest::addColumn<QString>("refused");
        using A = StartOptions::Action;
        QTest::newRow("nothing") << Strings{"blanq"} << A::Run << Strings{} << Strings{} << QString();
        QTest::newRow("a file") << Strings{"blanq", "/a/b"} << A::Run << Strings{"/a/b"} << Strings{} << QString();
        QTest::newRow("--help") << Strings{"blanq", "--help"} << A::ShowHelp << Strings{"--help"} << Strings{}
                                << QString();
        QTest::newRow("-h after a file") << Strings{"blanq", "/a", "-h"} << A::ShowHelp << Strings{"/a", "-h"}
                                         << Strings{} << QString();
        QTest::newRow("--version") << Strings{"blanq", "--version"} << A::ShowVersion << Strings{"--version"}
                                   << Strings{} << QString();
        QTest::newRow("-V") << Strings{"blanq", "-V"} << A::ShowVersion << Strings{"-V"} << Strings{} << QString();
        // Only the first "--" is a marker and appears in neither list. The second one comes after
        // it and is therefore a name like the others.
        QTest::newRow("-- ends the options") << Strings{"blanq", "--", "--help", "-V", "--bogus", "--"} << A::Run
                                             << Strings{} << Strings{"--help", "-V", "--bogus", "--"} << QString();
        // 0xFF and 0xFE occur in no valid UTF-8, so a detour through QString would change this
        // name; the newline must survive too.
        QTest::newRow("bytes after -- kept as they are") << Strings{"blanq", "--", "\xff\xfe name\n"} << A::Run
                                                         << Strings{} << Strings{"\xff\xfe name\n"} << QString();
        QTest::newRow("unknown long option")
            << Strings{"blanq", "--bogus"} << A::Refuse << Strings{"--bogus"} << Strings{} << U("--bogus");
        // The first deciding word wins: "-x" is met before "--help", so the line is refused and no
        // help is shown.
        QTest::newRow("unknown short option") << Strings{"blanq", "/a", "-x", "--help"} << A::Refuse
                                              << Strings{"/a", "-x", "--help"} << Strings{} << U("-x");
        QTest::newRow("an option-like name of an existing file")
            << Strings{"blanq", "-existing"} << A::Run << Strings{"-existing"} << Strings{} << QString();
        QTest::newRow("a lone dash is a name")
            << Strings{"blanq", "-"} << A::Run << Strings{"-"} << Strings{} << QString();
        // "-style" consumes "--help" and "-title" consumes "--", so neither acts as an option.
        // "-reverse" takes no value: if it swallowed "-title", the "--" would end the options and
        // "/f" would move to the operands.
        QTest::newRow("the toolkit's options and their values")
            << Strings{"blanq", "-style", "--help", "--platform", "offscreen", "-reverse", "-title", "--", "/f"}
            << A::Run << Strings{"-style", "--help", "--platform", "offscreen", "-reverse", "-title", "--", "/f"}
            << Strings{} << QString();
        // If "-style=fusion" also took the next word, "-V" would be lost as its value and the
        // action would be Run.
        QTest::newRow("a joined value takes no next word") << Strings{"blanq", "-style=fusion", "-V"} << A::ShowVersion
                                                           << Strings{"-style=fusion", "-V"} << Strings{} << QString();
        QTest::newRow("a toolkit option written with = that takes none")
            << Strings{"blanq", "-title=x"} << A::Refuse << Strings{"-title=x"} << Strings{} << U("-title=x");
    }

    void readsTheCommandLine() {
        QFETCH(Strings, words);
        QFETCH(StartOptions::Action, action);
        QFETCH(Strings, toolkit);
        QFETCH(Strings, operands);
        QFETCH(QString, refused);
        const StartOptions options = Read(words);
        QCOMPARE(options.action, action);
        QCOMPARE(ToolkitWords(options), toolkit);
        QCOMPARE(std::string(options.toolkitArguments.front()), std::string("blanq"));
        // The list serves as an argv, which ends in a null pointer that ToolkitCount() does not
        // count.
        QVERIFY(options.toolkitArguments.back() == nullptr);
        QCOMPARE(options.operands, operands);
        QCOMPARE(QString::fromStdString(options.refused), refused);
    }

    // Names pass whether they are a lone dash, an existing file or a word without a dash. Of the
    // two unknown options the first is returned, "-style" and not "-x".
    void whatTheToolkitLeftIsCheckedToo() {
        // "-style" at the end has no value and is left by the toolkit: it is an unknown option then.
        QCOMPARE(blanq::FindUnknownOption({"/a", "-", "-existing", "-style", "-x"}),
                 std::optional<std::string>("-style"));
        QCOMPARE(blanq::FindUnknownOption({"/a", "register"}), std::nullopt);
    }

    void helpAndVersionNeedNoDisplayAndLeaveNoTrace_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("--help") << U("--help") << QByteArray::fromStdString(blanq::UsageText());
        QTest::newRow("-h") << U("-h") << QByteArray::fromStdString(blanq::UsageText());
        // The version is written out here and must change with the program's own, while the usage
        // rows follow UsageText().
        QTest::newRow("--version") << U("--version") << QByteArray("Blanq 0.15.0.17\n");
        QTest::newRow("-V") << U("-V") << QByteArray("Blanq 0.15.0.17\n");
    }

    void helpAndVersionNeedNoDisplayAndLeaveNoTrace() {
        QFETCH(QString, option);
        QFETCH(QByteArray, expected);
        // Without a display the toolkit could not start: an answer shows that it was never asked to.
        const Run run = RunProgram({option});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, expected);
        QCOMPARE(run.err, QByteArray());
        // Neither folder exists, so the program answered before it created a log or settings.
        QVERIFY(!blanq::test::Exists(Home() + "/data"));
        QVERIFY(!blanq::test::Exists(Home() + "/config"));
    }

    void theUsageNamesWhatAUserNeeds() {
        const QString usage = QString::fromStdString(blanq::UsageText());
        for (const char* part :
             {"Usage: blanq", "register", "unregister", "--help", "--version", "--", "BLANQ_UPDATE_URL", "Blanq.log"})
            QVERIFY2(usage.contains(U(part)), part);
    }

    void anUnknownOptionIsRefusedOnOneLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("option");
        QTest::newRow("--bogus") << QStringList{U("--bogus")} << U("--bogus");
        // The file does not exist either, yet the complaint has to be about the option.
        QTest::newRow("-x after a file") << QStringList{U("/no/such/file"), U("-x")} << U("-x");
        QTest::newRow("-style without its value") << QStringList{U("-style")} << U("-style");
    }

    void anUnknownOptionIsRefusedOnOneLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, option);
        // The toolkit's own options are only known once it runs, so this one gets a display of its own.
        const Run run = RunProgram(arguments, option == U("-style"));
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        // A newline at the end and only one in all means exactly one line; empty output fails as
        // well.
        QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, run.err.constData());
        QVERIFY(QString::fromUtf8(run.err).contains(U("'") + option + U("'")));
        QVERIFY(!blanq::test::Exists(Home() + "/data"));
    }

    void besideARunningCopyNothingIsHandedOver() {
        blanq::test::WriteFile(Home() + "/files/listed", "x");
        env_->Set("QT_QPA_PLATFORM", "offscreen");
        blanq::test::ProgramCopy running(BLANQ_EXECUTABLE, {Home() + "/files/listed"});
        QVERIFY(running.Started());
        // The first copy has to be up and have listed its own file before others start, or one of
        // them could become the running copy itself.
        QVERIFY(blanq::test::ServeEventsUntil([&] { return Logged(U("添加的文件 (命令行): ")); }, 60000));

        // These copies get a display, so a missing one cannot be the reason that nothing is handed
        // over.
        for (const QString& option : {U("--help"), U("-V"), U("--bogus")}) {
            const Run run = RunProgram({option}, true);
            QVERIFY(run.finished);
            QCOMPARE(run.exitCode, option == U("--bogus") ? 2 : 0);
        }
        // A file named like an option still gets there after "--"; the ones before it never did.
        const Run named = RunProgram({U("--"), U("--help")}, true);
        QVERIFY(named.finished);
        QCOMPARE(named.exitCode, 0);
        // The line is written by the running copy, perhaps after the sender has ended, so it is
        // waited for.
        QVERIFY(blanq::test::ServeEventsUntil([&] { return Logged(U("已接收文件: ")); }, 60000));
        const QStringList lines = QString::fromStdString(blanq::test::ReadFile(LogPath()))
                                      .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
                                      .filter(U("已接收文件: "));
        // One line for four started copies: had any of the three before handed something over,
        // there would be more.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.front().endsWith(U("--help")), qPrintable(lines.front()));
        QVERIFY(running.Running());
    }

    void aFileNamedLikeAnOptionAfterTheEndOfOptions() {
        env_->Set("QT_QPA_PLATFORM", "offscreen");
        blanq::test::ProgramCopy first(BLANQ_EXECUTABLE, {"--", "--help"});
        QVERIFY(first.Started());
        QVERIFY(blanq::test::ServeEventsUntil([&] { return Logged(U("添加的文件 (命令行): ")); }, 60000));
        // Had "--help" been read as an option, the program would have printed the usage and ended,
        // with no log line and nothing still running.
        QVERIFY(first.Running());
        QVERIFY(Logged(U("--help")));
    }
};

QTEST_MAIN(StartOptionsTest)
#include "StartOptions_qtest.moc"
