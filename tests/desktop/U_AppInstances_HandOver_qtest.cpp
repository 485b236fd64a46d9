// The hand-over between copies of the real program, on every system: a running copy in this process, and blanq
// itself started as the second copy, which hands its names over and ends before it shows anything.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include <string>
#include <vector>

#include "desktop/U_AppInstances.h"
#include "support/DieWithTest.h"
#include "support/Patience.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/WindowSuite.h"
#include "sys/U_PathNames.h"

using blanq::TAppInstances;
using Arguments = std::vector<std::string>;

namespace {

// The program's file as the program names itself: links resolved, in the system's own delimiters.
std::string Program() {
    return QDir::toNativeSeparators(QFileInfo(QString::fromUtf8(BLANQ_EXECUTABLE)).canonicalFilePath()).toStdString();
}

}  // namespace

class AppInstancesHandOverTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

    // Starts blanq with the arguments in folder and serves this process's event loop until it ends; its exit code,
    // or -1 when it did not end in time.
    int RunCopy(const QStringList& arguments, const QString& folder, QString* said = nullptr,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        QProcess copy;
        blanq::test::DieWithTest(copy);
        copy.setWorkingDirectory(folder);
        copy.setProcessEnvironment(environment);
        copy.setProcessChannelMode(said ? QProcess::ForwardedErrorChannel : QProcess::ForwardedChannels);
        copy.start(QString::fromStdString(Program()), arguments);
        if (!copy.waitForStarted(blanq::test::kPatienceMs)) return -1;
        if (!QTest::qWaitFor([&] { return copy.state() == QProcess::NotRunning; }, blanq::test::kPatienceMs)) {
            copy.kill();
            copy.waitForFinished();
            return -1;
        }
        if (said) *said = QString::fromUtf8(copy.readAllStandardOutput()).remove(QLatin1Char('\r'));
        return copy.exitStatus() == QProcess::NormalExit ? copy.exitCode() : -1;
    }

private slots:
    void init() {
        OpenWindowTest();
        UseOwnRuntimeFolder();
        // The copies find no display; they never need one.
        env_->Set("QT_QPA_PLATFORM", "offscreen");
    }

    void cleanup() { CloseWindowTest(); }

    void aSecondCopyHandsItsNamesOverAndEnds() {
        TAppInstances running(Program());
        std::vector<Arguments> received;
        running.OnCmdLineReceived = [&received](const Arguments& a) { received.push_back(a); };
        QCOMPARE(running.Start({}), TAppInstances::StartResult::Running);

        const std::string files = Home() + "/files";
        const std::string absolute = Home() + "/elsewhere.txt";
        QCOMPARE(RunCopy({QStringLiteral("a file.txt"), QString::fromStdString(absolute), QStringLiteral("文件")},
                         QString::fromStdString(files)),
                 0);
        QCOMPARE(received.size(), std::size_t{1});
        // Names relative to the copy's folder arrive as the full paths they stand for; a full path as it was.
        QCOMPARE(received[0].size(), std::size_t{3});
        QCOMPARE(QDir::cleanPath(QString::fromStdString(received[0][0])),
                 QDir::cleanPath(QString::fromStdString(files + "/a file.txt")));
        QCOMPARE(QDir::cleanPath(QString::fromStdString(received[0][1])),
                 QDir::cleanPath(QString::fromStdString(absolute)));
        QCOMPARE(QDir::cleanPath(QString::fromStdString(received[0][2])),
                 QDir::cleanPath(QString::fromStdString(files) + QStringLiteral("/文件")));
        // Nothing else of the copy ran: no window's log, no settings.
        QVERIFY(blanq::test::ListNames(Home()) == std::vector<std::string>{"files"});
    }

    void aSecondCopyRegistersAndUnregistersByItself() {
        TAppInstances running(Program());
        std::vector<Arguments> received;
        running.OnCmdLineReceived = [&received](const Arguments& a) { received.push_back(a); };
        QCOMPARE(running.Start({}), TAppInstances::StartResult::Running);
        const QString files = QString::fromStdString(Home() + "/files");
#ifdef _WIN32
        const QString programs = QStringLiteral("Explorer");
#else
        const QString programs = QStringLiteral("Dolphin, PCManFM-Qt, Nemo, Nautilus, Caja");
        const std::string entry = Home() + "/data/nautilus/scripts/Delete with Blanq";
#endif
        QString said;
        QCOMPARE(RunCopy({QStringLiteral("register")}, files, &said), 0);
        QCOMPARE(said, QStringLiteral("blanq: \"Delete with Blanq\" written for ") + programs + QLatin1Char('\n'));
#ifndef _WIN32
        QVERIFY(blanq::test::ReadFile(entry).find(Program()) != std::string::npos);
#endif
        QCOMPARE(RunCopy({QStringLiteral("unregister")}, files, &said), 0);
        QCOMPARE(said, QStringLiteral("blanq: \"Delete with Blanq\" removed for ") + programs + QLatin1Char('\n'));
#ifndef _WIN32
        QVERIFY(!blanq::test::Exists(entry));
#endif
        // The running copy was handed nothing.
        QVERIFY(received.empty());

        // A file of that name in the copy's folder is a file like any other: it is handed over, and the entries
        // stay as they are.
        blanq::test::WriteFile(Home() + "/files/register", "");
        QCOMPARE(RunCopy({QStringLiteral("register")}, files, &said), 0);
        QCOMPARE(said, QString());
        QCOMPARE(received.size(), std::size_t{1});
        QCOMPARE(received[0].size(), std::size_t{1});
        QCOMPARE(QDir::cleanPath(QString::fromStdString(received[0][0])), QDir::cleanPath(files + "/register"));
#ifndef _WIN32
        QVERIFY(!blanq::test::Exists(entry));
#endif
    }

#ifdef _WIN32
    // A second copy resolves its names as Windows does, in its own folder and drive, before it hands them over; the
    // names Windows would read as another object arrive as they were given, for the running copy to refuse.
    void aSecondCopyResolvesItsNamesAsWindowsDoes_data() {
        QTest::addColumn<bool>("otherDrive");  // the copy works on another drive than the files
        QTest::newRow("from another folder") << false;
        QTest::newRow("from another drive") << true;
    }

    void aSecondCopyResolvesItsNamesAsWindowsDoes() {
        QFETCH(bool, otherDrive);
        TAppInstances running(Program());
        std::vector<Arguments> received;
        running.OnCmdLineReceived = [&received](const Arguments& a) { received.push_back(a); };
        QCOMPARE(running.Start({}), TAppInstances::StartResult::Running);

        const QString files = QDir::toNativeSeparators(QString::fromStdString(Home() + "/files"));
        const QString filesDrive = files.left(2);
        // Drive Z: shows the host's root; the copy only works there, it finds no file of the test on it.
        const QString folder = otherDrive ? QStringLiteral("Z:\\") : files;
        const QString folderDrive = folder.left(2);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The files' drive's current folder, as a shell keeps it for each drive it has visited.
        if (otherDrive) environment.insert(QStringLiteral("=") + filesDrive, files);
        const QStringList given{QStringLiteral("\\from the root\\a.txt"),
                                filesDrive + QStringLiteral("b.txt"),
                                QStringLiteral("c.txt"),
                                files + QStringLiteral("\\d.txt:hidden"),
                                QStringLiteral("e.txt."),
                                QStringLiteral("NUL"),
                                QStringLiteral("\\\\.\\") + files + QStringLiteral("\\f.txt")};
        QCOMPARE(RunCopy(given, folder, nullptr, environment), 0);
        QCOMPARE(received.size(), std::size_t{1});
        QCOMPARE(received[0].size(), std::size_t(given.size()));
        const QStringList expected{folderDrive + QStringLiteral("\\from the root\\a.txt"),
                                   files + QStringLiteral("\\b.txt"),
                                   folder + (folder.endsWith(QLatin1Char('\\')) ? "" : "\\") + QStringLiteral("c.txt"),
                                   given[3],
                                   given[4],
                                   given[5],
                                   given[6]};
        for (qsizetype i = 0; i < given.size(); ++i) {
            QCOMPARE(QString::fromStdString(received[0][std::size_t(i)]), expected[i]);
            // What stays as given is never listed.
            QCOMPARE(blanq::IsUnusableName(received[0][std::size_t(i)]), i >= 3);
        }
    }
#endif
};

QTEST_MAIN(AppInstancesHandOverTest)
#include "U_AppInstances_HandOver_qtest.moc"
