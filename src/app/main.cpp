#include <QApplication>
#include <QLocale>

#include <memory>
#include <string>
#include <vector>

#include "about/U_about.h"
#include "app/Artwork.h"
#include "app/StartOptions.h"
#include "app/Translations.h"
#include "app/U_MainDlg.h"
#include "desktop/U_AppInstances.h"
#include "platform/Console.h"
#include "platform/Environment.h"
#include "sys/U_PathNames.h"

int main(int argc, char* argv[]) {
    // The arguments as UTF-8 texts, the names in them whole on every system; they live as long as the program.
    std::vector<std::string> given = blanq::platform::ProgramArguments(argc, argv);
    std::vector<char*> givenPointers;
    for (std::string& argument : given) givenPointers.push_back(argument.data());
    givenPointers.push_back(nullptr);
    // Help, the version and an unknown option are answered before anything else: no window, no display needed, no
    // hand-over and no log line.
    blanq::StartOptions options = blanq::ReadStartOptions(static_cast<int>(given.size()), givenPointers.data());
    if (options.action != blanq::StartOptions::Action::Run) return blanq::AnswerStartOptions(options);
    int toolkitCount = options.ToolkitCount();
    QApplication app(toolkitCount, options.toolkitArguments.data());
    QApplication::setApplicationName(QStringLiteral("Blanq"));
    // The menu entry's name, so that desktops match the window to it and to its task button.
    QGuiApplication::setDesktopFileName(QStringLiteral("blanq"));

    // A copy started while another runs hands its files over and ends before it shows, logs or reads anything. The
    // arguments are taken as the system gave them (after the toolkit took its own options), byte for byte; those
    // after "--" never went through the toolkit.
    std::vector<std::string> arguments(options.toolkitArguments.begin() + (toolkitCount > 0 ? 1 : 0),
                                       options.toolkitArguments.begin() + toolkitCount);
    if (const auto unknown = blanq::FindUnknownOption(arguments)) {
        options.action = blanq::StartOptions::Action::Refuse;
        options.refused = *unknown;
        return blanq::AnswerStartOptions(options);
    }
    arguments.insert(arguments.end(), options.operands.begin(), options.operands.end());
    if (options.wipeFreeSpace && !arguments.empty()) {
        options.action = blanq::StartOptions::Action::Refuse;
        options.refused = blanq::kWipeFreeSpaceOption;
        options.misused = true;
        return blanq::AnswerStartOptions(options);
    }
    blanq::TAppInstances JvAppInstances(blanq::platform::ExecutablePath());
    // "register" and "unregister" are this copy's own work: while another copy runs, this one does it and ends.
    const auto word = blanq::CommandWordOf(arguments);
    // A request to wipe free space is handed over as that request, never as a file name.
    const auto started = word ? JvAppInstances.StartWithoutHandOver()
                         : options.wipeFreeSpace
                             ? JvAppInstances.Start({*options.wipeFreeSpace}, blanq::HandOverKind::FreeSpace)
                             : JvAppInstances.Start(arguments);
    switch (started) {
        case blanq::TAppInstances::StartResult::Forwarded: return 0;
        case blanq::TAppInstances::StartResult::OtherRuns:
            return blanq::DoCommandWord(*word, blanq::platform::ExecutablePath());
        case blanq::TAppInstances::StartResult::Alone:
            if (word) break;
            blanq::platform::ReachTheStartingConsole();
            blanq::platform::WriteToStandard(blanq::platform::StandardStream::Error, blanq::TAppInstances::AloneText());
            break;
        case blanq::TAppInstances::StartResult::Unanswered:
            blanq::platform::ReachTheStartingConsole();
            blanq::platform::WriteToStandard(blanq::platform::StandardStream::Error,
                                             blanq::TAppInstances::UnansweredText());
            return 1;
        case blanq::TAppInstances::StartResult::Taken:
            blanq::platform::ReachTheStartingConsole();
            blanq::platform::WriteToStandard(blanq::platform::StandardStream::Error, blanq::TAppInstances::TakenText());
            return 1;
        default: break;
    }
    // This copy goes on as the window: a script that waits for its copies to end or to let go of their output
    // starts the next one now. A command word's copy ends by itself, and says what it did on its output.
    if (!word) blanq::platform::LetGoOfStandardOutput();
    // The buttons of the boxes and the open dialog speak the user's language, as the system's own do.
    blanq::LoadToolkitTranslations(app, QLocale::system());

    QApplication::setWindowIcon(blanq::artwork::ProgramIcon());
    blanq::TMainDlg mainDlg(blanq::StartupInfo{blanq::platform::ExecutablePath(), arguments});
    if (options.wipeFreeSpace) mainDlg.SetWipeFreeSpaceAtStart(blanq::MakeAbsolutePath(*options.wipeFreeSpace));
    JvAppInstances.SetMainWindow(&mainDlg);
    JvAppInstances.OnCmdLineReceived = [&mainDlg](const std::vector<std::string>& received) {
        mainDlg.JvAppInstancesCmdLineReceived(received);
    };
    JvAppInstances.OnFreeSpaceReceived = [&mainDlg](const std::string& folder) {
        mainDlg.JvAppInstancesFreeSpaceReceived(folder);
    };
    // The about box belongs to the window and goes before it.
    std::unique_ptr<blanq::TAboutDlg> aboutDlg;
    mainDlg.SetAboutDialogMaker([&aboutDlg, &mainDlg] {
        aboutDlg = std::make_unique<blanq::TAboutDlg>(&mainDlg);
        return aboutDlg.get();
    });
    mainDlg.show();
    const int exitCode = QApplication::exec();
    return exitCode != 0 ? exitCode : mainDlg.CommandExitCode();
}
