// The main window: the file list, the deletion run, the menus and the start-up sequence.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "run/U_DeletionRun.h"
#include "run/U_FreeSpaceRun.h"
#include "update/U_Vigil_Lite.h"

class QAction;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace blanq {

class FileListModel;
class TQLog;
class TTaskProgressBar;
class TAboutDlg;

// Where the program runs from and what it was started with.
struct StartupInfo {
    std::string programPath;             // the running executable
    std::vector<std::string> arguments;  // without the program itself
    static StartupInfo FromProcess();
};

// The program's name as its window, its boxes, its log file and its settings show it.
std::string ApplicationTitle();

// Where a window whose frame is frame goes so that it lies inside area: where it is when it fits there, else moved
// in just far enough; a window larger than the area keeps its top left corner inside it.
QPoint PlaceInside(const QRect& frame, const QRect& area);

// The size a window whose frame adds frame to it may have inside area: wanted, made smaller along each side the area
// cannot hold it on with its frame.
QSize FitSize(const QSize& wanted, const QSize& frame, const QRect& area);

class TMainDlg : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainDlg(StartupInfo startup = StartupInfo::FromProcess(), QWidget* parent = nullptr);
    ~TMainDlg() override;  // FormDestroy

    // Makes the about box the first time it is asked for: building it at start would only delay the window.
    void SetAboutDialogMaker(std::function<TAboutDlg*()> maker) { aboutMaker_ = std::move(maker); }
    // The open dialog of "添加文件(&A)", JOD; made the first time it is asked for.
    QFileDialog& OpenDialog();

    // Every source of files ends here; a path already listed is left alone.
    void AddFile(const std::u16string& fileName);
    // Called once the drop target has put the dropped names into DroppedFiles.
    void OnFilesDropped();
    // The arguments a second copy of the program handed over, first to last.
    void JvAppInstancesCmdLineReceived(const std::vector<std::string>& arguments);
    // A second copy's --wipe-free-space: the folder, made absolute by that copy.
    void JvAppInstancesFreeSpaceReceived(const std::string& folder);

    // The folder of --wipe-free-space, absolute: the first activation asks about its file system.
    void SetWipeFreeSpaceAtStart(std::string folder) { wipeFreeSpaceAtStart_ = std::move(folder); }
    // The free-space wipe: asks about the file system that holds folder, and fills it when the user says so.
    void WipeFreeSpaceOf(const std::string& folder);
    TFreeSpaceRun& FreeSpace() { return *fill_; }
    // The folder dialog of "清除可用空间…", made the first time it is asked for.
    QFileDialog& FolderDialog();

    // Deletion run: the run itself lives in Run(); the window shows its progress and its outcomes. Positions count
    // rows; the bar and the task button show them on a scale 1000 times finer, so a long pass moves them.
    static constexpr int kProgressScale = 1000;
    void SetProgressMax(int value);
    void SetProgressPosition(int value);
    // The bar's value for the positions and the current pass's share.
    void ShowProgress();
    TDeletionRun& Run() { return *run_; }

    // The end of an update check: a question, a notice or nothing, and the command is available again.
    void OnUpdateChecked(TVigilLite* sender);

    // The session ends: a pass at work is stopped and waited for, so the file is left as the stop leaves it, not cut
    // off mid-write.
    void OnSessionEnding();

    // The one-shot start-up sequence of the first activation.
    void AppEvtActivate();
    void UpdateCaption();

    FileListModel& Rows() { return *model_; }
    int ProgressPosition() const { return pbPosition_; }
    int ProgressMax() const { return pbMax_; }
    const StartupInfo& Startup() const { return startup_; }
    // The exit code the command line's "register" or "unregister" asks for: 1 when no entry could be changed.
    int CommandExitCode() const { return commandExitCode_; }

    // Owned state.
    std::vector<std::u16string> DroppedFiles;
    std::unique_ptr<TQLog> Log;
    std::unique_ptr<TTaskProgressBar> TaskProgress;
    std::unique_ptr<TVigilLite> Updater;
    bool StartupCheck = false;  // the check in progress is the silent one of the start
    std::unique_ptr<QObject> DropTarget;
    TAboutDlg* AboutDlg = nullptr;

public slots:
    void Addfiles1Click();
    void Close1Click();
    void Removefromlist1Click();
    void Emptylist1Click();
    void SelectAll1Click();
    void Selectnone1Click();
    void Openlogfile1Click();
    void Checkforupdate1Click();
    void ChangeLog1Click();
    void BugreportFeaturerequestKnownissues1Click();
    void About1Click();
    void drivers_btnClick();
    void delete_btnClick();
    void PopupMenu1Popup();
    void Wipefreespace1Click();
    void Wipefreespace2Click();
    void stop_btnClick();

protected:
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery, then FormClose
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    // The window below the menu bar, built from the top down, and its wiring to the run.
    void BuildWindow();
    QVBoxLayout* BuildClientArea();  // the central widget and its column of parts
    void BuildBanner(QVBoxLayout* column);
    void BuildList(QVBoxLayout* column);
    void BuildListPopup();
    void BuildBottomRow(QVBoxLayout* column);  // 删除 and the progress bar
    void BuildHiddenButton(QWidget* client);
    void ConnectRun();
    // Moves the window inside the free area of its screen when it does not fit there.
    void FitIntoScreen();
    bool FormCloseQuery();
    void FormClose();
    // What a close during a pass does: the user's choice, asked while no further row starts.
    enum class CloseChoice { FinishThenClose, StopNow, StayOpen };
    CloseChoice AskHowToClose();
    // A second close while the file at work is finished: true when the user stops it now.
    bool AskToStopNow();
    // How far the file at work is, in the user's words, for the close questions.
    std::string WorkingFileProgressText() const;
    void WriteStartupLines();
    // Rows leave the list only through here, so the position of the next row of a run follows them.
    void RemoveRows(std::vector<int> positions);
    // A row is listed that did not end "OK": 删除 would try it.
    bool HasRowToTry() const;
    void ShowDoneMessage();
    // The outcome of a row the run has processed, written into its row when the row is still listed.
    void OnRowEnded(std::uint64_t id, bool destroyed, const WipeReason& reason);
    // Where the focus goes when the control that had it is taken away or a box closes: the list, which a keyboard
    // user sees and works in.
    void GiveFocusToList();
    // Brings the row just handed out into view while the list follows the run.
    void FollowRun(std::uint64_t id);
    // Widens a column of the list so that text fits, beside the notice icon where withIcon.
    void FitColumn(int column, const std::string& text, bool withIcon = false);
    // The width a cell of the list needs for text, beside the notice icon where withIcon.
    int CellWidth(const QString& text, bool withIcon) const;

    // Outside entries and the update check join the start-up sequence here.
    void RegisterDropTarget();
    void ProcessCommandLine();
    // The first argument as it is logged and listed: a name made absolute against the working folder, or one of
    // the command words as it stands; empty without arguments.
    std::string FirstArgumentName() const;
    void RegisterContextMenu();
    void UnregisterContextMenu();
    void StartUpdateCheck();
    // Hand-overs that came before the log existed, delivered once the first activation is through.
    void DeliverEarlyHandOvers();
    // The free-space wipe's part of the window (U_MainDlg_FreeSpace.cpp).
    void BuildFreeSpace();
    void RemoveFillLeftoversAtStart();
    // Asks later, from the event loop: a box must not open inside a hand-over's or the start-up's handler.
    void AskForFreeSpaceLater(const std::string& folder);
    // What may start now: a fill and a deletion run never run at the same time.
    void UpdateRunControls();
    bool DeletionRunGoing() const;
    void OnFillProgress(int share, std::uint64_t written, std::uint64_t total, const FreeSpaceEstimate& estimate);
    void OnFillFinished(const FreeSpaceOutcome& outcome, const QString& text);
    std::unique_ptr<TFreeSpaceRun> fill_;
    int popupRow_ = -1;        // the row the pop-up menu was opened on; -1 for none
    std::string popupFolder_;  // the folder of that row's file, when a fill helps it
    std::string wipeFreeSpaceAtStart_;
    std::string earlyFreeSpace_;  // a request that came before the first activation was through
    bool deleteWanted_ = false;   // 删除 comes back once the fill has ended
    bool sessionEnding_ = false;
    std::vector<std::string> earlyHandOvers_;
    // Handed-over names not yet listed: a large hand-over is listed a piece per turn of the event loop, so the
    // window stays responsive while it fills, and later hand-overs come after it.
    void ListReceivedPiece();
    std::deque<std::string> receivedToList_;
    bool receivedPieceDue_ = false;
    int commandExitCode_ = 0;
    bool followRun_ = true;  // the list shows the row being processed; off once the user scrolls

    StartupInfo startup_;
    bool activated_ = false;
    QSize designSize_;     // the designed client area with the menu bar: the window's size and smallest size
    QSize fittedMargins_;  // what the frame added to the window when it was last fitted into the screen
    std::function<TAboutDlg*()> aboutMaker_;
    FileListModel* model_ = nullptr;
    int pbMax_ = 0;
    int pbPosition_ = 0;
    std::unique_ptr<TDeletionRun> run_;
    // Follows the share of a pass while a worker is at work.
    QTimer* passTimer_ = nullptr;
    // The window was closed during a pass: it closes once the worker has ended.
    bool closePending_ = false;
    // The question that offers to stop the file being finished, while it is shown: it goes once the file is done.
    QPointer<QMessageBox> stopQuestion_;
    // Texts whose width the size and outcome columns already make room for.
    std::array<std::unordered_set<std::string>, 3> measuredTexts_;

public:
    // The form's components, under their designed names.
    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* Addfiles1 = nullptr;
    QAction* Close1 = nullptr;
    QMenu* Selection1 = nullptr;
    QAction* Removefromlist1 = nullptr;
    QAction* Emptylist1 = nullptr;
    QAction* SelectAll1 = nullptr;
    QAction* Selectnone1 = nullptr;
    QMenu* N1 = nullptr;
    QAction* Openlogfile1 = nullptr;
    QAction* Checkforupdate1 = nullptr;
    QAction* ChangeLog1 = nullptr;
    QAction* BugreportFeaturerequestKnownissues1 = nullptr;
    QAction* About1 = nullptr;
    QFrame* top_pnl = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Image1 = nullptr;
    QTableView* lst = nullptr;
    QPushButton* delete_btn = nullptr;
    QProgressBar* pb = nullptr;
    QPushButton* drivers_btn = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Remove1 = nullptr;
    QFileDialog* JOD = nullptr;         // none until OpenDialog is first called
    QAction* Wipefreespace1 = nullptr;  // 文件 → 清除可用空间…
    QAction* Wipefreespace2 = nullptr;  // the same on the pop-up menu of a row a fill helps
    QPushButton* stop_btn = nullptr;    // shown while a fill runs
    QLabel* fill_lbl = nullptr;         // its rate and the time left
    QFileDialog* FolderDlg = nullptr;   // none until FolderDialog is first called
};

}  // namespace blanq
