// Deletion runs of the real main window over hostile entries: every case is listed through AddFile, the delete
// button starts the run, the test answers the "完成!" box, and the row's outcome, what is left on the disk and the
// state of every other entry of the folder tree are checked.
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "core/U_Random.h"
#include "core/U_Vidozad.h"
#include "log/U_Log.h"
#include "support/DieWithTest.h"
#include "support/HostileFixtures.h"
#include "support/Patience.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "support/WindowSuite.h"
#include "sys/U_PathNames.h"
#include "sys/U_UnicodeUtils.h"

using blanq::TMainDlg;
using blanq::test::BoxAnswerer;

namespace {

// Set in the environment of a copy of this program that is to run as that user (see initMain).
constexpr char kRunAsVariable[] = "BLANQ_HOSTILE_TEST_USER";
constexpr char kOutcomeOk[] = "OK";
constexpr char kOutcomeFailed[] = "失败";

class FixedSeed {
public:
    explicit FixedSeed(std::uint32_t seed) {
        blanq::random::SetSeedSourceForTesting([seed] { return seed; });
    }
    ~FixedSeed() { blanq::random::SetSeedSourceForTesting({}); }
    FixedSeed(const FixedSeed&) = delete;
    FixedSeed& operator=(const FixedSeed&) = delete;
};

// The text after the level word and the time stamp of a log line.
std::string Body(const std::string& line) {
    const auto first = line.find('\t');
    const auto second = first == std::string::npos ? first : line.find('\t', first + 1);
    return second == std::string::npos ? std::string() : line.substr(second + 1);
}

}  // namespace

class HostileFilesTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

public:
    // Runs before the application object exists. A copy started for a case that needs an ordinary user gives up
    // root here for good, before any thread is started.
    static void initMain() {
        const char* user = std::getenv(kRunAsVariable);
        if (!user) return;
        const auto id = static_cast<uid_t>(std::strtoul(user, nullptr, 10));
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 || ::setresuid(id, id, id) != 0)) {
            std::fprintf(stderr, "cannot become user %u\n", static_cast<unsigned>(id));
            std::_Exit(3);
        }
    }

private:
    // Root is refused by no permission: the case runs in a copy of this program that runs as an ordinary user.
    void RunInACopyAsOrdinaryUser(const QString& tag) {
        QProcess copy;
        blanq::test::DieWithTest(copy);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRunAsVariable), QString::number(blanq::test::kUnprivilegedUser));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));  // root's, which that user may not use
        // The temporary folder may be closed to that user (one in root's home); /tmp is open to every user.
        env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
        copy.setProcessEnvironment(env);
        copy.setProcessChannelMode(QProcess::MergedChannels);
        copy.start(QCoreApplication::applicationFilePath(), {QStringLiteral("run:") + tag});
        QVERIFY(copy.waitForFinished(90000));
        const QString output = QString::fromUtf8(copy.readAll());
        if (copy.exitCode() == 3 && output.contains(QStringLiteral("cannot become user")))
            QSKIP("root here cannot become an ordinary user to meet the refusal");
        const QString row = QStringLiteral("HostileFilesTest::run(") + tag + QStringLiteral(")");
        if (output.contains(QStringLiteral("SKIP   : ") + row)) QSKIP(qPrintable(output));
        QVERIFY2(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0 &&
                     output.contains(QStringLiteral("PASS   : ") + row),
                 qPrintable(output));
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Blanq")); }
    void init() { OpenWindowTest(); }
    void cleanup() { CloseWindowTest(); }

    void run_data() {
        QTest::addColumn<int>("index");
        const auto& cases = blanq::test::HostileCases();
        for (std::size_t i = 0; i < cases.size(); ++i) QTest::newRow(cases[i].name.c_str()) << static_cast<int>(i);
    }

    void run() {
        QFETCH(int, index);
        const blanq::test::HostileCase& c = blanq::test::HostileCases()[static_cast<std::size_t>(index)];
        if (c.unprivileged && ::geteuid() == 0) {
            RunInACopyAsOrdinaryUser(QString::fromStdString(c.name));
            return;
        }

        // Declared so that the window goes first, then what the case must undo; the folders go after the function.
        const std::string root = home_->file("files");
        QCOMPARE(::chmod(root.c_str(), 0700), 0);
        blanq::test::HostileContext context{root, {}};
        std::optional<FixedSeed> seed;
        if (c.collides) {
            seed.emplace(blanq::test::kCollisionSeed);
            context.nextRandomName = blanq::TVidozad().MakeRandomName();
        }
        blanq::test::HostileEntry entry;
        c.make(context, entry);
        QVERIFY2(entry.setupError.empty(), entry.setupError.c_str());
        if (!entry.skip.empty()) QSKIP(entry.skip.c_str());

        auto dlg = std::make_unique<TMainDlg>(blanq::StartupInfo{BLANQ_EXECUTABLE, {}});
        dlg->show();
        dlg->AppEvtActivate();
        dlg->AddFile(blanq::PathToWide(entry.listed));
        QCOMPARE(dlg->Rows().Count(), 1);
        QVERIFY(dlg->Rows().At(0).text == entry.listed);  // byte for byte, whatever the name holds

        if (entry.afterListing) entry.afterListing();
        QVERIFY2(entry.setupError.empty(), entry.setupError.c_str());
        if (c.heldContent) QVERIFY(entry.HoldOpen());
        const auto before = blanq::test::SnapshotTree(root, blanq::test::RelativeTo(root, entry.listed));

        BLANQ_RUN_TO_THE_END(*dlg);

        const std::string outcome = dlg->Rows().At(0).outcome;
        QVERIFY2(outcome == kOutcomeOk || outcome == kOutcomeFailed, outcome.c_str());
        auto problems = blanq::test::CheckWipe(blanq::test::AsListed(c), context, entry, before, outcome == kOutcomeOk);
        // One log line for the row, with the path as listed and the outcome the row shows.
        const std::string logged = "正在处理: " + blanq::NameForLog(entry.listed) + " [" + outcome + "]";
        int lines = 0;
        for (const auto& line : dlg->Log->Lines) lines += Body(line) == logged ? 1 : 0;
        if (lines != 1) problems.push_back("the log holds " + std::to_string(lines) + " lines for the row");

        QString report;
        for (const auto& p : problems) report += QString::fromStdString(p) + QLatin1Char('\n');
        QVERIFY2(problems.empty(), qPrintable(report));
    }
};

QTEST_MAIN(HostileFilesTest)
#include "HostileFiles_qtest.moc"
