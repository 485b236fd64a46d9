// The main window's update-check commands: the silent check at start, the menu command and what a result shows.
#include <QAction>

#include <BuildSettings.h>

#include "app/StartOptions.h"
#include "app/U_MainDlg.h"
#include "log/U_Log.h"
#include "sys/U_MsgDlg.h"
#include "sys/U_Shell.h"
#include "update/U_Vigil_Lite.h"

namespace blanq {
namespace {

constexpr char kCheckingForUpdate[] = "自我更新检查...";
constexpr char kNewVersionFound[] = "检测到新版本的 Blanq";
constexpr char kDownloadQuestion[] = "一个新版本的 Blanq 可用. 你想下载吗?";
constexpr char kUpToDate[] = "Blanq 已经是最新的了.";

}  // namespace

void TMainDlg::StartUpdateCheck() {
    // 13. The client of the update service, writing to the program's log.
    Updater = std::make_unique<TVigilLite>(Log.get(), ApplicationTitle());
    // A run for "register" or "unregister" does that and ends: it asks nobody anything, so that an uninstall, which
    // runs "unregister", stays off the network.
    if (CommandWordOf(startup_.arguments)) return;
    // 14. This check is the silent one of the start: only a newer version is told.
    StartupCheck = true;
    // 15. It runs as the menu command does.
    Checkforupdate1Click();
}

void TMainDlg::Checkforupdate1Click() {
    if (!Updater || Updater->Busy) return;
    Checkforupdate1->setEnabled(false);
    TQLog::Add(Log.get(), kCheckingForUpdate, kLogInfo);
    Updater->Check(startup_.programPath, this, [this](TVigilLite* sender) { OnUpdateChecked(sender); });
}

void TMainDlg::OnUpdateChecked(TVigilLite* /*sender*/) {
    if (Updater->NewerAvailable) {
        TQLog::Add(Log.get(), kNewVersionFound, kLogInfo);
        // Asked after the silent check at start too: a newer version is worth the interruption.
        if (AskYesNo(this, kDownloadQuestion) == IDYES) ShellRun(build::kDownloadUrl, "", "", SW_SHOWNORMAL);
        GiveFocusToList();
    } else if (Updater->ReplyValid) {
        TQLog::Add(Log.get(), kUpToDate, kLogInfo);
        if (!StartupCheck) {
            ShowMessageBox(this, kUpToDate, ApplicationTitle(), MB_OK);
            GiveFocusToList();
        }
    }
    // A failed check shows nothing: the client has logged it.
    Checkforupdate1->setEnabled(true);
    StartupCheck = false;
}

}  // namespace blanq
