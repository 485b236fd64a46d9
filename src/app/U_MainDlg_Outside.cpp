// Files that reach the main window from outside: dropped on it, or handed over by a second copy.
#include "app/U_MainDlg.h"

#include <QTimer>

#include <utility>

#include "desktop/U_DragDrop.h"
#include "log/U_Log.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {
namespace {

constexpr char kReceivedFilePrefix[] = "已接收文件: ";

// A second copy's files are listed without any test: the copy was started for them, so even a word such as
// "register" or a file that is gone becomes a row.
void ListReceived(TMainDlg& dlg, const std::vector<std::string>& entries) {
    for (const auto& entry : entries) {
        TQLog::Add(dlg.Log.get(), std::string(kReceivedFilePrefix) + entry, kLogInfo);
        dlg.AddFile(PathToWide(entry));
    }
}

}  // namespace

void TMainDlg::RegisterDropTarget() {
    DropTarget = blanq::RegisterDropTarget(this, &DroppedFiles, nullptr,
                                           [this](TMyWideDropTarget* /*sender*/) { OnFilesDropped(); });
    // The program's own file is listed in the next step; files handed over before the log existed follow it once
    // the first activation is through.
    QTimer::singleShot(0, this, [this] { DeliverEarlyHandOvers(); });
}

void TMainDlg::JvAppInstancesCmdLineReceived(const std::vector<std::string>& arguments) {
    // Copies started together with this one may hand over before its first activation. Their files wait for the
    // log, so that each is recorded, and come after the program's own file, in the order the copies handed over.
    if (!Log || !earlyHandOvers_.empty()) {
        earlyHandOvers_.insert(earlyHandOvers_.end(), arguments.begin(), arguments.end());
        return;
    }
    ListReceived(*this, arguments);
}

void TMainDlg::DeliverEarlyHandOvers() {
    const std::vector<std::string> early = std::exchange(earlyHandOvers_, {});
    ListReceived(*this, early);
}

}  // namespace blanq
