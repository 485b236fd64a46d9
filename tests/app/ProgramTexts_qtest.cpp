// What the program says outside its window, tried on the real program: the help through a pipe in the reader's
// code page, the arguments after the first named on standard error and in the log, and the help, the manual page
// and the README telling the same options, menu commands and facts of a run.
#include <QDeadlineTimer>
#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <string>
#include <vector>

#include "app/StartOptions.h"
#include "app/U_MainDlg.h"
#include "platform/CodePage.h"
#include "support/DieWithTest.h"
#include "support/Patience.h"
#include "support/TempDir.h"
#include "support/WindowSuite.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QString ReadSource(const char* relative) {
    QFile file(QStringLiteral(BLANQ_SOURCE_DIR "/") + QString::fromLatin1(relative));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The manual page's words as a reader sees them: the macros' names gone, their arguments and the text kept, the
// escapes of roff turned into the characters they stand for, every run of blanks one space.
QString ManualAsRead(QString roff) {
    roff.replace(QRegularExpression(QStringLiteral("^\\.[A-Z]+ ?"), QRegularExpression::MultilineOption), QString());
    roff.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    roff.replace(QStringLiteral("\\(lq"), QStringLiteral("\""));
    roff.replace(QStringLiteral("\\(rq"), QStringLiteral("\""));
    for (const char* escape : {"\\fB", "\\fI", "\\fR", "\\&"}) roff.remove(QString::fromLatin1(escape));
    roff.remove(QLatin1Char('"'));
    return roff.simplified();
}

// The README's words: code marks gone, every run of blanks one space.
QString ReadmeAsRead(QString markdown) { return markdown.remove(QLatin1Char('`')).simplified(); }

// The options and words the help lists: the first word of each line of its list, and the words after a comma.
QStringList HelpOptions(const QString& usage) {
    QStringList options;
    const QRegularExpression entry(QStringLiteral("^  ((?:[-/][^ ,]*|[A-Za-z]+)(?:, [-/][^ ,]+)*)(?: |$)"),
                                   QRegularExpression::MultilineOption);
    for (auto match = entry.globalMatch(usage); match.hasNext();)
        for (const QString& option : match.next().captured(1).split(QStringLiteral(", ")))
            if (option != QStringLiteral("/?")) options << option;  // Windows' own form, said in its help alone
    return options;
}

// A menu's or a command's caption as the README writes it: without its accelerator mark, "(&F)" read as "(F)".
QString AsWritten(const QString& caption) { return QString(caption).remove(QLatin1Char('&')); }

// A caption as the README may shorten it: without the accelerator in parentheses.
QString Bare(const QString& caption) {
    return AsWritten(caption).remove(QRegularExpression(QStringLiteral("\\([A-Z]\\)$")));
}

}  // namespace

class ProgramTextsTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

private:
    // A file of the folder "files" as a shell of this system names it (on Windows with its own delimiters), so that
    // the name is already the full path the log shows.
    std::string SystemName(const std::string& name) const {
        std::string path = File(name);
#ifdef _WIN32
        std::replace(path.begin(), path.end(), '/', '\\');
#endif
        return path;
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Blanq")); }

    void init() {
        OpenWindowTest();
        UseOwnRuntimeFolder();
    }

    void cleanup() { CloseWindowTest(); }

    // A windowed program started with a pipe has no console: the pipe gets the system's own 8-bit text, which is
    // UTF-8 on Linux and the ANSI code page on Windows (GBK on a Chinese system, not "鍒犻櫎" for 删除).
    void theHelpReachesAPipeInTheReadersCodePage() {
        QProcess program;
        program.setProcessEnvironment(Environment());
        blanq::test::DieWithTest(program);
        program.start(QString::fromUtf8(BLANQ_EXECUTABLE), {QStringLiteral("--help")});
        const auto ended = qScopeGuard([&] {
            program.kill();
            program.waitForFinished();
        });
        QVERIFY(program.waitForFinished(blanq::test::kPatienceMs));
        QCOMPARE(program.exitCode(), 0);
        const std::string usage = blanq::UsageText();
        const QByteArray expected =
            QByteArray::fromStdString(blanq::platform::Utf8ToCodePage(usage, blanq::platform::ActiveCodePage()));
        QCOMPARE(program.readAllStandardOutput(), expected);
#ifdef _WIN32
        // The Windows places, not the XDG ones.
        QVERIFY(usage.find("%APPDATA%\\VO Zoreroriz\\Blanq\\Blanq.log") != std::string::npos);
        QVERIFY(usage.find("HKEY_CURRENT_USER\\SOFTWARE\\VO Zoreroriz\\Blanq") != std::string::npos);
        QVERIFY(usage.find("XDG_") == std::string::npos);
        if (blanq::platform::ActiveCodePage() == 936) QVERIFY(expected.contains("\xC9\xBE\xB3\xFD"));
#endif
    }

    // Only the first argument is listed, as a shell that passes one name per start expects; the user who typed
    // more learns which were not, on one line of standard error and one Info line of the log.
    void theArgumentsAfterTheFirstAreNamed() {
        const std::string first = SystemName("first.txt");
        const std::string second = SystemName("second.txt");
        blanq::test::WriteFile(first, "1");
        blanq::test::WriteFile(second, "2");
#ifdef _WIN32
        const std::string odd = SystemName("missing 删除.txt");
        const std::string oddInLog = odd;
#else
        // A name that would break the line shows its line break as the log shows it.
        const std::string odd = File("missing\nline.txt");
        const std::string oddInLog = File("missing\u240Aline.txt");
#endif
        QProcess program;
        program.setProcessEnvironment(Environment());
        blanq::test::DieWithTest(program);
        program.start(QString::fromUtf8(BLANQ_EXECUTABLE),
                      {QString::fromStdString(first), QString::fromStdString(second), QString::fromStdString(odd)});
        const auto ended = qScopeGuard([&] {
            program.kill();
            program.waitForFinished();
        });
        const QString expectedLine = U("未列出的参数 (命令行只取第一个): \"") + QString::fromStdString(second) +
                                     U("\", \"") + QString::fromStdString(oddInLog) + U("\"");
        auto logged = [&] {
            for (const QString& line : blanq::test::LogFileLines(Home()))
                if (line.startsWith(QStringLiteral("Info\t")) && blanq::test::LogLineText(line) == expectedLine)
                    return true;
            return false;
        };
        QVERIFY(program.waitForStarted());
        // The program's own lines begin with its name; the toolkit may add its own.
        QByteArray error;
        auto said = [&] {
            QList<QByteArray> ours;
            QList<QByteArray> pieces = error.split('\n');
            pieces.removeLast();  // what follows the last line break is not a whole line yet
            for (const QByteArray& line : pieces)
                if (line.startsWith("blanq:")) ours << line;
            return ours;
        };
        const QDeadlineTimer patience(blanq::test::kPatience);
        // Looked at once a turn: the window goes on writing its log (the update check's line) meanwhile.
        bool seen = false;
        while (!(seen = logged() && !said().isEmpty()) && !patience.hasExpired() &&
               program.state() == QProcess::Running) {
            program.waitForReadyRead(20);
            error += program.readAllStandardError();
        }
        QVERIFY2(seen, qPrintable(blanq::test::LogFileLines(Home()).join(QLatin1Char('\n')) + U("\n") + error));
        QCOMPARE(said().size(), 1);
        // In the reader's code page, as the help.
        const auto inCodePage = [](const std::string& text) {
            return QByteArray::fromStdString(blanq::platform::Utf8ToCodePage(text, blanq::platform::ActiveCodePage()));
        };
        const QByteArray line = said().front();
        QVERIFY2(line.contains(inCodePage(second)), line.constData());
        QVERIFY2(!line.contains(inCodePage(first)), line.constData());
        // The name that would break the line is shown as the log shows it, on the same line.
        QVERIFY2(line.endsWith(inCodePage(oddInLog) + '"'), line.constData());
        const QStringList lines = blanq::test::LogFileLines(Home());
        QCOMPARE(lines.filter(U("添加的文件 (命令行): ")).size(), 1);
        QVERIFY(lines.filter(U("添加的文件 (命令行): ")).front().endsWith(QString::fromStdString(first)));
    }

    // What can be checked by reading: every option of the help is in the manual page and the README, every menu
    // command the README names is in the window, and the facts of a run stand in all three, none of the old
    // contradictions in any.
    void theHelpTheManualAndTheReadmeAgree() {
        const QString usage = QString::fromStdString(blanq::UsageText());
        const QString manual = ManualAsRead(ReadSource("packaging/blanq.1.in"));
        const QString readme = ReadmeAsRead(ReadSource("README.md"));
        QVERIFY(!manual.isEmpty() && !readme.isEmpty());

        const QStringList options = HelpOptions(usage);
        for (const char* expected : {"FILE", "register", "unregister", "-h", "--help", "-V", "--version", "--"})
            QVERIFY2(options.contains(QString::fromLatin1(expected)), expected);
        for (const QString& option : options) {
            if (option == QStringLiteral("FILE")) continue;
            QVERIFY2(manual.contains(option), qPrintable(option + U(" is not in the manual page")));
            QVERIFY2(readme.contains(option), qPrintable(option + U(" is not in the README")));
        }

        // Each "menu → command" of the README against the window's menus, as their captions read.
        blanq::TMainDlg& window = StartWindow();
        QMap<QString, QStringList> menus;
        for (QAction* menu : window.menuBar()->actions()) {
            QStringList commands;
            if (menu->menu())
                for (QAction* command : menu->menu()->actions())
                    if (!command->isSeparator()) commands << AsWritten(command->text());
            menus[AsWritten(menu->text())] = commands;
            menus[Bare(menu->text())] = commands;
        }
        const QRegularExpression path(QStringLiteral("(\\S+) → (\\S+(?: \\S+)?)"));
        int paths = 0;
        for (auto match = path.globalMatch(readme); match.hasNext();) {
            const auto found = match.next();
            const QString menu = found.captured(1);
            QVERIFY2(menus.contains(menu), qPrintable(U("the README names a menu ") + menu));
            bool known = false;
            for (const QString& command : menus[menu])
                known = known || found.captured(2).startsWith(command) || found.captured(2).startsWith(Bare(command));
            QVERIFY2(known, qPrintable(U("the README names a command ") + found.captured(0)));
            ++paths;
        }
        QVERIFY(paths >= 2);

        struct Fact {
            const char* words;
            bool inHelp;
        };
        const Fact facts[] = {
            {"pseudo-random", true},
            {"100 ms", true},
            {"失败", true},
            {"OK", true},
            {"saved anew", true},
            {"listed again", true},
            {"finish this file", true},
            {"stop now", true},
            {"data=journal", true},
            {"UBIFS", true},
            {"JFFS2", true},
            {"Blanq.log", true},
            {"BLANQ_UPDATE_URL", true},
            {"覆盖被中断", false},
            {"完成!", false},
        };
        for (const Fact& fact : facts) {
            const QString words = U(fact.words);
#ifndef _WIN32
            if (fact.inHelp) QVERIFY2(usage.simplified().contains(words), fact.words);
#endif
            QVERIFY2(manual.contains(words), qPrintable(words + U(" is not in the manual page")));
            QVERIFY2(readme.contains(words), qPrintable(words + U(" is not in the README")));
        }
        for (const char* stale : {"uses no fill pass", "cannot be closed", "文件 → the log",
                                  "Closing the window during a long pass stops the pass"}) {
            QVERIFY2(!manual.contains(U(stale)), stale);
            QVERIFY2(!readme.contains(U(stale)), stale);
            QVERIFY2(!usage.contains(U(stale)), stale);
        }
    }
};

QTEST_MAIN(ProgramTextsTest)
#include "ProgramTexts_qtest.moc"
