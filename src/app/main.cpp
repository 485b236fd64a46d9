#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "about/U_about.h"
#include "app/Artwork.h"
#include "app/U_MainDlg.h"
#include "desktop/U_AppInstances.h"
#include "platform/Environment.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Blanq"));
    // The menu entry's name, so that desktops match the window to it and to its task button.
    QGuiApplication::setDesktopFileName(QStringLiteral("blanq"));

    // A copy started while another runs hands its files over and ends before it shows, logs or reads anything. The
    // arguments are taken as the system gave them (after the toolkit took its own options), byte for byte.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    blanq::TAppInstances JvAppInstances(blanq::platform::ExecutablePath());
    if (JvAppInstances.Start(arguments) == blanq::TAppInstances::StartResult::Forwarded) return 0;

    QApplication::setWindowIcon(blanq::artwork::ProgramIcon());
    blanq::TMainDlg mainDlg(blanq::StartupInfo{blanq::platform::ExecutablePath(), arguments});
    JvAppInstances.SetMainWindow(&mainDlg);
    JvAppInstances.OnCmdLineReceived = [&mainDlg](const std::vector<std::string>& received) {
        mainDlg.JvAppInstancesCmdLineReceived(received);
    };
    // The about box belongs to the window and goes before it.
    std::unique_ptr<blanq::TAboutDlg> aboutDlg;
    mainDlg.SetAboutDialogMaker([&aboutDlg, &mainDlg] {
        aboutDlg = std::make_unique<blanq::TAboutDlg>(&mainDlg);
        return aboutDlg.get();
    });
    mainDlg.show();
    return QApplication::exec();
}
