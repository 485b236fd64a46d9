// Files that reach the main window from outside: dropped on it, or handed over by a second copy.
#include "app/U_MainDlg.h"

#include <QTimer>

#include <algorithm>
#include <utility>

#include "desktop/U_DragDrop.h"
#include "log/U_Log.h"
#include "sys/U_PathNames.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {
namespace {

constexpr char kReceivedFilePrefix[] = "已接收文件: ";

// So many names of a hand-over are listed in one turn of the event loop; the rest follow in the next turns.
constexpr std::size_t kReceivedPiece = 500;

}  // namespace

// A second copy's files are listed without a test of the file: the copy was started for them, so even a file that
// is gone becomes a row. The copy made every name absolute in its own folder; a name that is still relative could
// only be guessed at here, in another folder, and one with a NUL or one the system reads as another object would
// name another file: both are logged as they came and not listed.
// A piece of a hand-over is one event however many names it brings: its lines are saved to the log once.
void TMainDlg::ListReceivedPiece() {
    receivedPieceDue_ = false;
    const std::size_t count = std::min(kReceivedPiece, receivedToList_.size());
    std::vector<std::string> lines;
    std::vector<std::string> names;
    lines.reserve(count);
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string entry = std::move(receivedToList_.front());
        receivedToList_.pop_front();
        const bool usable = IsAbsolutePath(entry) && !IsUnusableName(entry);
        std::string name = usable ? MakeAbsolutePath(entry, std::string_view()) : entry;
        lines.push_back(std::string(kReceivedFilePrefix) + NameForLog(name));
        if (usable) names.push_back(std::move(name));
    }
    TQLog::Add(Log.get(), lines, kLogInfo);
    for (const std::string& name : names) AddFile(PathToWide(name));
    if (!receivedToList_.empty()) {
        receivedPieceDue_ = true;
        QTimer::singleShot(0, this, [this] { ListReceivedPiece(); });
    }
}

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
    receivedToList_.insert(receivedToList_.end(), arguments.begin(), arguments.end());
    // A small hand-over is listed at once; one that comes while a larger one is still being listed waits its turn.
    if (!receivedPieceDue_) ListReceivedPiece();
}

void TMainDlg::DeliverEarlyHandOvers() {
    const std::vector<std::string> early = std::exchange(earlyHandOvers_, {});
    JvAppInstancesCmdLineReceived(early);
    if (!earlyFreeSpace_.empty()) JvAppInstancesFreeSpaceReceived(std::exchange(earlyFreeSpace_, {}));
}

}  // namespace blanq
