#include "support/WindowSuite.h"

#include <QSettings>
#include <QtTest>

#include <algorithm>

#include "log/U_Log.h"
#include "support/Patience.h"
#include "support/UserInput.h"
#include "sys/U_PathNames.h"

namespace blanq::test {

std::string WindowProgramPath() { return MakeAbsolutePath(BLANQ_EXECUTABLE); }

std::vector<LogLine> LogLinesOf(const TQLog& log) {
    std::vector<LogLine> out;
    for (auto it = log.Lines.rbegin(); it != log.Lines.rend(); ++it) {
        const auto first = it->find('\t');
        const auto second = it->find('\t', first + 1);
        out.push_back({it->substr(0, first), it->substr(second + 1)});
    }
    return out;
}

QStringList LogFileLines(const std::string& home) {
    // The window writes its log anew after every line, and on Windows a read that meets the file being replaced
    // finds nothing for that moment; a log that is there is never empty.
    const std::string path = home + "/data/VO Zoreroriz/Blanq/Blanq.log";
    std::string text = ReadFile(path);
    for (int attempt = 0; attempt < 200 && text.empty() && Exists(path); ++attempt) {
        QTest::qSleep(5);
        text = ReadFile(path);
    }
    QStringList lines = QString::fromStdString(text).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    std::reverse(lines.begin(), lines.end());  // the newest line comes first in the file
    return lines;
}

QString LogLineText(const QString& line) { return line.section(QLatin1Char('\t'), 2); }

void CloseWindowEndingItsRun(std::unique_ptr<TMainDlg>& window) {
    // A check that failed while a worker ran leaves the run behind: the window's run asks its worker to stop and
    // waits for it as the window goes, so the next test starts with no worker about.
    window.reset();
}

QString RunToTheEnd(TMainDlg& window, QString* tally) {
    BoxAnswerer answerer(QMessageBox::Ok, [tally](QMessageBox* box) {
        if (tally) *tally = box->informativeText();
    });
    const QString why = Press(window, QStringLiteral("delete_btn"));
    if (!why.isEmpty()) return why;
    if (!QTest::qWaitFor([&] { return answerer.Count() > 0 && !window.Run().Busy; }, kPatienceMs))
        return QStringLiteral("the run did not end");
    if (answerer.Texts() != QStringList{QString::fromUtf8("完成!")})
        return QStringLiteral("the boxes at the end: ") + answerer.Texts().join(QStringLiteral(" | "));
    return {};
}

void WindowSuite::OpenWindowTest() {
    home_ = std::make_unique<TempDir>();
#ifdef _WIN32
    registry_ = std::make_unique<RegistryValuesKept>(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>>{
        {kMakerKey, L"Blanq"}, {kProgramKey, L"LogMode"}});
    // Each case starts without a setting, as on a fresh account, whatever the account had.
    WriteRegistryValue(kProgramKey, L"LogMode", std::nullopt);
#endif
    env_ = std::make_unique<IsolatedHome>(Home());
    UseWindowTestFolders(*env_, Home());
    // The toolkit looks the settings folder up once a process, and its file dialog writes its state there when it
    // goes: each test's own, or the first test's folder would be made anew after it was removed.
    const QString config = QString::fromStdString(Home() + "/config");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    QVERIFY(MakeFolder(Home() + "/files"));
}

void WindowSuite::CloseWindowTest() {
    CloseWindow();
    env_.reset();
#ifdef _WIN32
    registry_.reset();
#endif
    runtime_.reset();
    home_.reset();
}

void WindowSuite::UseOwnRuntimeFolder() {
    // Room for the copies' folder and their socket, named by 32 hexadecimal digits: "/blanq/<identity>.socket";
    // some tests open it to another user, who must reach it.
    constexpr std::size_t kRoom = 48;
    runtime_ = std::make_unique<TempDir>(kRoom, true);
    env_->Set("XDG_RUNTIME_DIR", Runtime());
}

TMainDlg& WindowSuite::StartWindow(std::vector<std::string> arguments) {
    dlg_ = std::make_unique<TMainDlg>(StartupInfo{WindowProgramPath(), std::move(arguments)});
    return *dlg_;
}

QStringList WindowSuite::LogTexts() const {
    QStringList out;
    for (const LogLine& line : LogLines()) out << QString::fromStdString(line.text);
    return out;
}

}  // namespace blanq::test
