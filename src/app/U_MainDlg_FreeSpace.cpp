// Where the user meets the free-space wipe: the entry of the 文件 menu and of a row's pop-up menu, the question
// before anything is written, the progress with its 停止 button, the requests of the command line and of a second
// copy, and the clean-up of what an earlier fill left.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "desktop/U_TaskBarProgressUnit.h"
#include "log/U_Log.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandle.h"
#include "sys/U_PathNames.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {
namespace {

// The window's texts.
constexpr char kEntry[] = "清除可用空间…";
constexpr char kFolderDialogTitle[] = "选择要清除其可用空间的文件夹";
constexpr char kStop[] = "停止";
constexpr char kStart[] = "开始";
constexpr char kCancel[] = "取消";
constexpr char kAskFileSystem[] = "清除 %1 (%2) 上的可用空间: 现有 %3 可用空间。";
// ext4 keeps blocks for the administrator, btrfs room for its metadata, a quota stops this user: all beyond reach.
constexpr char kAskWithheld[] = "另有 %1 不供此用户写入 (保留给管理员或文件系统自用, 或受配额限制), 无法清除。";
constexpr char kAskTrash[] = "此文件系统的回收站 %1 中有 %2: 回收站中的内容不是可用空间, 请先清空回收站。";
constexpr char kAskNoTrash[] = "此文件系统没有回收站。";
constexpr char kAskFull[] =
    "清除结束前磁盘会暂时写满: 请先保存您的工作, 期间保存文件的程序可能会失败或丢失所保存的内容。";
#ifdef _WIN32
constexpr char kAskRestorePoints[] = "系统还原点可能会被删除。";
#endif
constexpr char kAskSlow[] = "大磁盘上需要很长时间。在支持 TRIM 的闪存上清除作用很小, 并且会磨损驱动器。";
constexpr char kAskFlash[] = "此驱动器是支持 TRIM 的闪存。";
constexpr char kAskStart[] = "现在开始吗?";
constexpr char kSurveyFailed[] = "无法检查此文件夹: %1\n%2";
constexpr char kRefusedRun[] = "正在删除文件: 删除结束后才能清除可用空间。";
constexpr char kRefusedFill[] = "正在清除可用空间: 请等它结束。";
constexpr char kProgress[] = "已写入 %1 / %2, %3/s, 剩余约 %4";
constexpr char kProgressEstimating[] = "已写入 %1 / %2, %3/s, 正在估算剩余时间";

// The log's lines.
constexpr char kReceivedPrefix[] = "已接收清除可用空间: ";
constexpr char kRefusedPrefix[] = "清除可用空间被拒绝: ";
constexpr char kRefusedRunReason[] = " (a deletion run is going)";
constexpr char kRefusedFillReason[] = " (a fill is going)";
constexpr char kSurveyFailedPrefix[] = "清除可用空间: cannot look at ";
constexpr char kLeftoversDeleted[] = "已删除上次清除可用空间留下的文件: ";

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }
QString Size(std::uint64_t bytes) { return QString::fromStdString(FillSizeText(bytes)); }
QString Name(const std::string& name) { return QString::fromStdString(NameForLog(name)); }

QString Duration(std::chrono::seconds left) {
    const auto total = left.count();
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg((total / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

// What the user should know before the first byte is written.
QString QuestionText(const FreeSpaceSurvey& survey) {
    QStringList lines;
    lines << Text(kAskFileSystem)
                 .arg(Name(survey.mountPoint), QString::fromStdString(survey.fileSystem), Size(survey.freeBytes));
    if (survey.withheldBytes > 0) lines << Text(kAskWithheld).arg(Size(survey.withheldBytes));
    lines << (survey.trashFolder.empty() ? Text(kAskNoTrash)
                                         : Text(kAskTrash).arg(Name(survey.trashFolder), Size(survey.trashBytes)));
    lines << Text(kAskFull);
#ifdef _WIN32
    lines << Text(kAskRestorePoints);
#endif
    lines << Text(kAskSlow);
    if (survey.flash) lines << Text(kAskFlash);
    lines << QString() << Text(kAskStart);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

void TMainDlg::BuildFreeSpace() {
    fill_ = std::make_unique<TFreeSpaceRun>();
    Wipefreespace1 = new QAction(Text(kEntry), File1);
    Wipefreespace1->setObjectName(QStringLiteral("Wipefreespace1"));
    // After 添加文件, before the separator above 关闭.
    QAction* before = nullptr;
    for (QAction* action : File1->actions())
        if (action->isSeparator()) {
            before = action;
            break;
        }
    File1->insertAction(before, Wipefreespace1);
    connect(Wipefreespace1, &QAction::triggered, this, &TMainDlg::Wipefreespace1Click);

    Wipefreespace2 = PopupMenu1->addAction(Text(kEntry));
    Wipefreespace2->setObjectName(QStringLiteral("Wipefreespace2"));
    Wipefreespace2->setVisible(false);
    connect(Wipefreespace2, &QAction::triggered, this, &TMainDlg::Wipefreespace2Click);
    // Only a row whose content a fill reaches offers it, for the file system that held the file.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        const bool helps = popupRow_ >= 0 && popupRow_ < model_->Count() && model_->At(popupRow_).freeSpaceHelps;
        popupFolder_ = helps ? platform::FolderPartOf(model_->At(popupRow_).text) : std::string();
        Wipefreespace2->setVisible(helps);
        UpdateRunControls();
    });

    auto* bottom = qobject_cast<QHBoxLayout*>(pb->parentWidget()->layout()->itemAt(2)->layout());
    stop_btn = new QPushButton(Text(kStop), pb->parentWidget());
    stop_btn->setObjectName(QStringLiteral("stop_btn"));
    stop_btn->setFixedHeight(38);
    stop_btn->hide();
    connect(stop_btn, &QPushButton::clicked, this, &TMainDlg::stop_btnClick);
    fill_lbl = new QLabel(pb->parentWidget());
    fill_lbl->setObjectName(QStringLiteral("fill_lbl"));
    fill_lbl->hide();
    if (bottom) {
        bottom->insertWidget(1, stop_btn, 0, Qt::AlignVCenter);
        bottom->addWidget(fill_lbl, 0, Qt::AlignVCenter);
    }
    // Shown only while a fill runs; the Tab order of the designed controls stays as it was.
    setTabOrder(drivers_btn, stop_btn);

    connect(fill_.get(), &TFreeSpaceRun::Progress, this, &TMainDlg::OnFillProgress);
    connect(fill_.get(), &TFreeSpaceRun::Finished, this, &TMainDlg::OnFillFinished);
}

QFileDialog& TMainDlg::FolderDialog() {
    if (!FolderDlg) {
        FolderDlg = new QFileDialog(this, Text(kFolderDialogTitle));
        FolderDlg->setObjectName(QStringLiteral("FolderDlg"));
        FolderDlg->setFileMode(QFileDialog::Directory);
        FolderDlg->setOption(QFileDialog::ShowDirsOnly, true);
        FolderDlg->setSizeGripEnabled(true);
    }
    return *FolderDlg;
}

void TMainDlg::RemoveFillLeftoversAtStart() {
    const std::uint32_t removed = RemoveFillLeftovers();
    if (removed > 0) TQLog::Add(Log.get(), kLeftoversDeleted + std::to_string(removed), kLogInfo);
}

bool TMainDlg::DeletionRunGoing() const { return run_->Busy || run_->Active(); }

void TMainDlg::UpdateRunControls() {
    const bool free = !fill_->Busy() && !DeletionRunGoing();
    Wipefreespace1->setEnabled(free);
    Wipefreespace2->setEnabled(free);
    stop_btn->setVisible(fill_->Busy());
    fill_lbl->setVisible(fill_->Busy());
}

void TMainDlg::Wipefreespace1Click() {
    // The folder of the selected row, else the home folder.
    QString start = QDir::homePath();
    const QModelIndex current = lst->currentIndex();
    if (current.isValid() && lst->selectionModel()->isRowSelected(current.row())) {
        const std::string folder = platform::FolderPartOf(model_->At(current.row()).text);
        if (QDir(QString::fromStdString(folder)).exists()) start = QString::fromStdString(folder);
    }
    QFileDialog& dialog = FolderDialog();
    dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // In the system's own spelling, whatever the dialog gave, as the open dialog's names are.
    WipeFreeSpaceOf(
        WideToPath(MakeAbsolutePath(dialog.selectedFiles().front().toStdU16String(), std::u16string_view())));
}

void TMainDlg::Wipefreespace2Click() {
    if (!popupFolder_.empty()) WipeFreeSpaceOf(popupFolder_);
}

void TMainDlg::stop_btnClick() {
    // The fill still deletes what it wrote; the button has done its part.
    stop_btn->setEnabled(false);
    fill_->RequestStop(TFreeSpaceRun::kStoppedByUser);
}

void TMainDlg::AskForFreeSpaceLater(const std::string& folder) {
    QTimer::singleShot(0, this, [this, folder] {
        if (isVisible()) WipeFreeSpaceOf(folder);
    });
}

void TMainDlg::JvAppInstancesFreeSpaceReceived(const std::string& folder) {
    // Before the log exists the request waits, as early files do.
    if (!Log || !earlyHandOvers_.empty()) {
        earlyFreeSpace_ = folder;
        return;
    }
    TQLog::Add(Log.get(), kReceivedPrefix + NameForLog(folder), kLogInfo);
    // A name still relative could only be guessed at in this copy's folder.
    if (!IsAbsolutePath(folder) || IsUnusableName(folder)) return;
    AskForFreeSpaceLater(folder);
}

void TMainDlg::WipeFreeSpaceOf(const std::string& folder) {
    const QString title = QString::fromStdString(ApplicationTitle());
    if (fill_->Busy() || DeletionRunGoing()) {
        const bool fill = fill_->Busy();
        TQLog::Add(Log.get(), kRefusedPrefix + NameForLog(folder) + (fill ? kRefusedFillReason : kRefusedRunReason),
                   kLogInfo);
        QMessageBox::information(this, title, Text(fill ? kRefusedFill : kRefusedRun));
        return;
    }
    int code = 0;
    const auto survey = SurveyFreeSpace(folder, code);
    if (!survey) {
        const std::string why = platform::SystemErrorText(code);
        TQLog::Add(Log.get(), kSurveyFailedPrefix + NameForLog(folder) + ": " + why, kLogInfo);
        QMessageBox::warning(this, title, Text(kSurveyFailed).arg(Name(folder), QString::fromStdString(why)));
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, QuestionText(*survey), QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("FreeSpaceQuestion"));
    box.button(QMessageBox::Ok)->setText(Text(kStart));
    box.button(QMessageBox::Cancel)->setText(Text(kCancel));
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    const bool start = box.exec() == QMessageBox::Ok;
    GiveFocusToList();
    // A run may have begun while the box was open (a hand-over's rows do not start one, 删除 does).
    if (!start || fill_->Busy() || DeletionRunGoing()) return;
    deleteWanted_ = delete_btn->isEnabled();
    delete_btn->setEnabled(false);
    SetProgressMax(1);
    SetProgressPosition(0);
    fill_->Start(*survey);
    stop_btn->setEnabled(true);
    UpdateRunControls();
}

void TMainDlg::OnFillProgress(int share, std::uint64_t written, std::uint64_t total,
                              const FreeSpaceEstimate& estimate) {
    pb->setValue(share);
    if (TaskProgress) TaskProgress->SetPosition(share);
    const QString rate = Size(static_cast<std::uint64_t>(estimate.bytesPerSecond));
    fill_lbl->setText(estimate.timeLeft
                          ? Text(kProgress).arg(Size(written), Size(total), rate, Duration(*estimate.timeLeft))
                          : Text(kProgressEstimating).arg(Size(written), Size(total), rate));
}

void TMainDlg::OnFillFinished(const FreeSpaceOutcome& /*outcome*/, const QString& text) {
    SetProgressPosition(0);
    delete_btn->setEnabled(deleteWanted_);
    deleteWanted_ = false;
    UpdateRunControls();
    // The window was closed during the fill: it closes now that the fill is deleted.
    if (closePending_) {
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    if (sessionEnding_) return;
    QMessageBox box(QMessageBox::Information, QString::fromStdString(ApplicationTitle()), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("FreeSpaceDone"));
    box.exec();
    GiveFocusToList();
}

}  // namespace blanq
