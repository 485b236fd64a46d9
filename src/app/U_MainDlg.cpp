#include "app/U_MainDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSessionManager>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <BuildSettings.h>

#include <algorithm>

#include "about/U_about.h"
#include "app/Artwork.h"
#include "app/FileListModel.h"
#include "desktop/U_TaskBarProgressUnit.h"
#include "log/U_Log.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandle.h"
#include "platform/Paths.h"
#include "run/U_DeletionRun.h"
#include "sys/U_DovrelUtils.h"
#include "sys/U_PathNames.h"
#include "sys/U_Shell.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {
namespace {

// The window's own texts.
constexpr char kDesignCaption[] = "MainDlg";
constexpr char kLabel2Text[] = "Blanq - 安全删除文件更轻松";
constexpr char kLabel1Text[] =
    "将要删除的文件拖放到 Blanq 窗口中, 然后点击 \"删除\" 按钮删除文件. 警告! 安全删除后此操作无法撤消.";
constexpr char kDeleteCaption[] = "删除";
constexpr char kFileMenu[] = "文件(&F)";
constexpr char kAddFiles[] = "添加文件(&A)";
constexpr char kClose[] = "关闭(&C)";
constexpr char kSelectionMenu[] = "选择(&S)";
constexpr char kRemoveFromList[] = "从列表中移除(&R)";
constexpr char kRemovePopup[] = "从列表中移除";
constexpr char kEmptyList[] = "清空列表";
constexpr char kSelectAll[] = "全选";
constexpr char kSelectNone[] = "全不选";
constexpr char kHelpMenu[] = "&?";
constexpr char kOpenLogFile[] = "打开日志文件(&O)";
constexpr char kCheckForUpdate[] = "检查更新";
constexpr char kChangeLog[] = "更改日志";
constexpr char kBugReport[] = "错误报告";
constexpr char kAbout[] = "关于(&A)";
constexpr char kAllFilesFilter[] = "所有文件 (*)";
constexpr char kDone[] = "完成!";
// Closing while a file is being overwritten.
constexpr char kClosePassAtWork[] = "正在覆盖: ";
constexpr char kClosePassShare[] = "\n已完成 ";
constexpr char kClosePassStopLeaves[] = "%. 现在停止会使该文件的部分内容留在磁盘上.";
constexpr char kCloseQuestion[] = "\n\n要关闭 Blanq 吗?";
constexpr char kCloseFinishThenClose[] = "完成此文件后关闭";
constexpr char kCloseStopNow[] = "立即停止";
constexpr char kCloseStayOpen[] = "不关闭";
constexpr char kStopQuestion[] = "\n\n此文件完成后 Blanq 将关闭. 要立即停止吗?";
constexpr char kStopKeepFinishing[] = "继续完成";
constexpr char kDriversButtonName[] = "Tidyra";

// Log lines.
constexpr char kStarting[] = "正在启动";
constexpr char kWindowsPrefix[] = "Windows : ";
constexpr char k64BitPrefix[] = "64 位: ";
constexpr char kAdministratorPrefix[] = "管理员: ";
constexpr char kPortablePrefix[] = "便携式: ";
constexpr char kSelectedFilePrefix[] = "已选择文件: ";
constexpr char kDroppedFilePrefix[] = "File dropped : ";
constexpr char kCleaningVirtualStore[] = "Cleaning VirtualStore : ";

constexpr char kApplicationTitle[] = "Blanq";
constexpr char kLogModeSetting[] = "LogMode";
constexpr char kInstalledProductPrefix[] = "VO Zoreroriz Blanq";
constexpr char kTidyra[] = "Tidyra";
constexpr char kChangeLogPath[] = "/bugs/changelog_page.php?project_id=14";
constexpr int kLogLineCap = 10000;

// The designed client area, below the menu bar, and the window's designed place.
constexpr QSize kDesignClientSize(578, 379);
constexpr QPoint kDesignPosition(198, 179);

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// One answer of a question: the box's own button under the program's caption, so a box answers as any other.
struct Choice {
    QMessageBox::StandardButton button;
    const char* caption;
};

// Asks a question over owner with these answers, the first the default, and returns the one chosen; Escape and the
// close box give escape. While the box is shown, open points to it.
QMessageBox::StandardButton Ask(QWidget* owner, const std::string& text, std::initializer_list<Choice> choices,
                                QMessageBox::StandardButton escape, QPointer<QMessageBox>* open = nullptr) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(ApplicationTitle()), QString::fromStdString(text),
                    QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);  // a file's name is shown as it is written, never as markup
    for (const Choice& choice : choices) {
        QPushButton* button = box.addButton(choice.button);
        button->setText(Text(choice.caption));
        if (!box.defaultButton()) box.setDefaultButton(button);
        if (choice.button == escape) box.setEscapeButton(button);
    }
    if (open) *open = &box;
    box.exec();
    if (open) *open = nullptr;
    const QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
    return chosen == QMessageBox::NoButton ? escape : chosen;
}

}  // namespace

std::string ApplicationTitle() { return QCoreApplication::applicationName().toStdString(); }

StartupInfo StartupInfo::FromProcess() {
    StartupInfo info;
    info.programPath = platform::ExecutablePath();
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) info.arguments.push_back(args[i].toStdString());
    return info;
}

TMainDlg::TMainDlg(StartupInfo startup, QWidget* parent)
    : QMainWindow(parent), startup_(std::move(startup)), run_(std::make_unique<TDeletionRun>()) {
    setObjectName(QStringLiteral("MainDlg"));
    BuildMenus();
    BuildWindow();
    BuildFreeSpace();
    setWindowTitle(Text(kDesignCaption));
    setWindowIcon(artwork::ProgramIcon());
    // The designed fixed border until the first activation.
    move(kDesignPosition);
    designSize_ = QSize(kDesignClientSize.width(), kDesignClientSize.height() + menuBar()->sizeHint().height());
    FitIntoScreen();
    qApp->installEventFilter(this);
}

TMainDlg::~TMainDlg() {
    qApp->removeEventFilter(this);
    // A worker at work is asked to stop and waited for before the log and the displays it reports to go.
    run_.reset();
    fill_.reset();
    TaskProgress.reset();
    Updater.reset();
    Log.reset();
}

QPoint PlaceInside(const QRect& frame, const QRect& area) {
    const auto along = [](int start, int length, int areaStart, int areaLength) {
        if (length >= areaLength) return areaStart;
        return std::clamp(start, areaStart, areaStart + areaLength - length);
    };
    return {along(frame.x(), frame.width(), area.x(), area.width()),
            along(frame.y(), frame.height(), area.y(), area.height())};
}

QSize FitSize(const QSize& wanted, const QSize& frame, const QRect& area) {
    return {std::max(1, std::min(wanted.width(), area.width() - frame.width())),
            std::max(1, std::min(wanted.height(), area.height() - frame.height()))};
}

void TMainDlg::FitIntoScreen() {
    // The screen the designed place lies on; before the window is shown its frame is not known, so the frame of a
    // shown window is checked again at the first activation.
    QScreen* screen = QGuiApplication::screenAt(kDesignPosition);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) {
        if (!activated_) setFixedSize(designSize_);
        return;
    }
    const QRect area = screen->availableGeometry();
    // A small screen or a large scale factor leaves less room than the design needs: the window, and the smallest
    // size it may be given, shrink to what the screen holds, so 删除 and the window's own buttons stay on it.
    const QSize margins = frameGeometry().size() - geometry().size();
    const QSize fitted = FitSize(designSize_, margins, area);
    if (activated_) {
        setMinimumSize(fitted);
        resize(FitSize(size(), margins, area).expandedTo(fitted));
        fittedMargins_ = margins;
    } else {
        setFixedSize(fitted);
    }
    const QRect frame = frameGeometry();
    const QPoint place = PlaceInside(frame, area);
    if (place != frame.topLeft()) move(place);
}

void TMainDlg::BuildMenus() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    auto action = [this](QMenu* menu, const char* name, const char* caption, auto handler, QKeySequence shortcut = {}) {
        QAction* a = menu->addAction(Text(caption));
        a->setObjectName(QString::fromLatin1(name));
        if (!shortcut.isEmpty()) a->setShortcut(shortcut);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    auto separator = [](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };

    File1 = MainMenu1->addMenu(Text(kFileMenu));
    File1->setObjectName(QStringLiteral("File1"));
    // The menu title carries Ctrl+Q; no command is bound to it.
    File1->menuAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    Addfiles1 = action(File1, "Addfiles1", kAddFiles, &TMainDlg::Addfiles1Click);
    separator(File1, "N2");
    Close1 = action(File1, "Close1", kClose, &TMainDlg::Close1Click);

    Selection1 = MainMenu1->addMenu(Text(kSelectionMenu));
    Selection1->setObjectName(QStringLiteral("Selection1"));
    Removefromlist1 = action(Selection1, "Removefromlist1", kRemoveFromList, &TMainDlg::Removefromlist1Click);
    Emptylist1 = action(Selection1, "Emptylist1", kEmptyList, &TMainDlg::Emptylist1Click);
    separator(Selection1, "N3");
    SelectAll1 = action(Selection1, "SelectAll1", kSelectAll, &TMainDlg::SelectAll1Click);
    Selectnone1 = action(Selection1, "Selectnone1", kSelectNone, &TMainDlg::Selectnone1Click);

    N1 = MainMenu1->addMenu(Text(kHelpMenu));
    N1->setObjectName(QStringLiteral("N1"));
    Openlogfile1 =
        action(N1, "Openlogfile1", kOpenLogFile, &TMainDlg::Openlogfile1Click, QKeySequence(Qt::CTRL | Qt::Key_L));
    Checkforupdate1 = action(N1, "Checkforupdate1", kCheckForUpdate, &TMainDlg::Checkforupdate1Click,
                             QKeySequence(Qt::CTRL | Qt::Key_G));
    separator(N1, "N4");
    ChangeLog1 = action(N1, "ChangeLog1", kChangeLog, &TMainDlg::ChangeLog1Click);
    BugreportFeaturerequestKnownissues1 = action(N1, "BugreportFeaturerequestKnownissues1", kBugReport,
                                                 &TMainDlg::BugreportFeaturerequestKnownissues1Click);
    separator(N1, "N5");
    About1 = action(N1, "About1", kAbout, &TMainDlg::About1Click, QKeySequence(Qt::CTRL | Qt::Key_B));
}

void TMainDlg::BuildWindow() {
    QVBoxLayout* column = BuildClientArea();
    BuildBanner(column);
    BuildList(column);
    BuildListPopup();
    BuildBottomRow(column);
    BuildHiddenButton(column->parentWidget());
    ConnectRun();
    // The open dialog JOD is made when it is first needed (OpenDialog): building it, with its file-system model
    // and icons, would take a good part of the start-up.
}

QVBoxLayout* TMainDlg::BuildClientArea() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    return column;
}

void TMainDlg::BuildBanner(QVBoxLayout* column) {
    // The white banner across the top, its emblem anchored to the right.
    top_pnl = new QFrame(column->parentWidget());
    top_pnl->setObjectName(QStringLiteral("top_pnl"));
    top_pnl->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    top_pnl->setLineWidth(1);
    top_pnl->setAutoFillBackground(true);
    // The panel is white in every theme, so its texts keep the dark ink they were designed with: a dark theme's
    // light text would vanish on it.
    QPalette white = top_pnl->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    white.setColor(QPalette::Text, Qt::black);
    top_pnl->setPalette(white);
    top_pnl->setFixedHeight(70);
    auto* banner = new QGridLayout(top_pnl);
    banner->setContentsMargins(11, 6, 2, 3);
    banner->setHorizontalSpacing(8);
    banner->setVerticalSpacing(2);
    Label2 = new QLabel(Text(kLabel2Text), top_pnl);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    Label1 = new QLabel(Text(kLabel1Text), top_pnl);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setContentsMargins(9, 0, 0, 0);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Image1 = new QLabel(top_pnl);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(64, 64);
    Image1->setScaledContents(true);
    Image1->setPixmap(artwork::Emblem(64 * 2));
    banner->addWidget(Label2, 0, 0);
    banner->addWidget(Label1, 1, 0);
    banner->addWidget(Image1, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignTop);
    banner->setColumnStretch(0, 1);
    banner->setRowStretch(1, 1);
    column->addWidget(top_pnl);
}

void TMainDlg::BuildList(QVBoxLayout* column) {
    model_ = new FileListModel(this);
    lst = new QTableView(column->parentWidget());
    lst->setObjectName(QStringLiteral("lst"));
    lst->setModel(model_);
    lst->setShowGrid(true);
    lst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lst->setSelectionBehavior(QAbstractItemView::SelectRows);
    lst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lst->setWordWrap(false);
    // Tab moves on to the next control, as in every list of the desktop, instead of from cell to cell.
    lst->setTabKeyNavigation(false);
    // Paths of one folder differ at their end: the middle gives way, so each row still shows its file's name.
    lst->setTextElideMode(Qt::ElideMiddle);
    lst->verticalHeader()->hide();
    lst->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lst->verticalHeader()->setDefaultSectionSize(lst->fontMetrics().height() + 6);
    lst->horizontalHeader()->setHighlightSections(false);
    // The path takes the room the other two leave. Those grow with the widest text they hold, measured once per
    // row as it is written: asking the view to measure every row would make long lists slow.
    lst->horizontalHeader()->setSectionResizeMode(FileListModel::FileColumn, QHeaderView::Stretch);
    lst->horizontalHeader()->setSectionResizeMode(FileListModel::SizeColumn, QHeaderView::Interactive);
    lst->horizontalHeader()->setSectionResizeMode(FileListModel::InfoColumn, QHeaderView::Interactive);
    for (const int fitted : {FileListModel::SizeColumn, FileListModel::InfoColumn}) lst->setColumnWidth(fitted, 0);
    FitColumn(FileListModel::SizeColumn,
              model_->headerData(FileListModel::SizeColumn, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    FitColumn(FileListModel::InfoColumn,
              model_->headerData(FileListModel::InfoColumn, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    // Either word beside the notice icon: a row whose content was kept shows the icon and still says what became of
    // the file.
    FitColumn(FileListModel::InfoColumn, TDeletionRun::kOutcomeOk, true);
    FitColumn(FileListModel::InfoColumn, TDeletionRun::kOutcomeFailed, true);
    model_->SetNoticeIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    lst->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(lst, 1);
}

void TMainDlg::BuildListPopup() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Remove1 = PopupMenu1->addAction(Text(kRemovePopup));
    Remove1->setObjectName(QStringLiteral("Remove1"));
    connect(Remove1, &QAction::triggered, this, &TMainDlg::Removefromlist1Click);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TMainDlg::PopupMenu1Popup);
    connect(lst, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        popupRow_ = lst->indexAt(at).row();
        PopupMenu1->popup(lst->viewport()->mapToGlobal(at));
    });
    // The Delete key in the list removes the selected rows, as the pop-up's command does.
    auto* removeKey = new QAction(lst);
    removeKey->setObjectName(QStringLiteral("lstDeleteKey"));
    removeKey->setShortcut(QKeySequence(Qt::Key_Delete));
    removeKey->setShortcutContext(Qt::WidgetShortcut);
    connect(removeKey, &QAction::triggered, this, &TMainDlg::Removefromlist1Click);
    lst->addAction(removeKey);
}

void TMainDlg::BuildBottomRow(QVBoxLayout* column) {
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(10, 3, 10, 7);
    bottom->setSpacing(9);
    delete_btn = new QPushButton(Text(kDeleteCaption), column->parentWidget());
    delete_btn->setObjectName(QStringLiteral("delete_btn"));
    delete_btn->setIcon(QIcon(artwork::DeleteButtonImage(48)));
    delete_btn->setIconSize(QSize(24, 24));
    delete_btn->setFixedSize(93, 38);
    delete_btn->setEnabled(false);
    // The run disables the button it was started with; the focus would then move on to the hidden button, where the
    // next Space would start another program. It goes to the list first, where the rows show the run, and the list
    // follows the new run. Connected before the run's own handler, so it comes first.
    connect(delete_btn, &QPushButton::clicked, this, [this] {
        GiveFocusToList();
        followRun_ = true;
    });
    connect(delete_btn, &QPushButton::clicked, this, &TMainDlg::delete_btnClick);
    pb = new QProgressBar(column->parentWidget());
    pb->setObjectName(QStringLiteral("pb"));
    pb->setTextVisible(false);
    pb->setFixedHeight(16);
    pb->setRange(0, 1);
    pb->setValue(0);
    bottom->addWidget(delete_btn, 0, Qt::AlignVCenter);
    bottom->addWidget(pb, 1, Qt::AlignVCenter);
    column->addLayout(bottom);
}

void TMainDlg::BuildHiddenButton(QWidget* client) {
    // Outside the client area and of no width: never seen, yet part of the Tab order.
    drivers_btn = new QPushButton(QStringLiteral(" "), client);
    drivers_btn->setObjectName(QStringLiteral("drivers_btn"));
    drivers_btn->setIcon(QIcon(artwork::TidyraButtonImage(32)));
    drivers_btn->setIconSize(QSize(32, 32));
    drivers_btn->setGeometry(928, 72, 0, 49);
    // A screen reader still reaches it by Tab: it names what the button starts.
    drivers_btn->setAccessibleName(Text(kDriversButtonName));
    connect(drivers_btn, &QPushButton::clicked, this, &TMainDlg::drivers_btnClick);
    setTabOrder(lst, delete_btn);
    setTabOrder(delete_btn, drivers_btn);
}

void TMainDlg::ConnectRun() {
    connect(run_.get(), &TDeletionRun::ProgressMaxChanged, this, &TMainDlg::SetProgressMax);
    connect(run_.get(), &TDeletionRun::ProgressPositionChanged, this, &TMainDlg::SetProgressPosition);
    connect(run_.get(), &TDeletionRun::RowEnded, this, &TMainDlg::OnRowEnded);
    connect(run_.get(), &TDeletionRun::Done, this, &TMainDlg::ShowDoneMessage);
    // The list shows the row being processed, so a "失败" below the fold is seen, until the user scrolls it: a
    // scroll-bar action is the user's (wheel, bar or arrows), a value change may be the list's own. The next run
    // follows again.
    connect(run_.get(), &TDeletionRun::RowHandedOut, this, &TMainDlg::FollowRun);
    connect(lst->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { followRun_ = false; });
    passTimer_ = new QTimer(this);
    passTimer_->setInterval(TDeletionRun::kTimerInterval);
    connect(passTimer_, &QTimer::timeout, this, &TMainDlg::ShowProgress);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { OnSessionEnding(); });
}

QFileDialog& TMainDlg::OpenDialog() {
    if (!JOD) {
        JOD = new QFileDialog(this);
        JOD->setObjectName(QStringLiteral("JOD"));
        JOD->setFileMode(QFileDialog::ExistingFiles);
        JOD->setNameFilter(Text(kAllFilesFilter));
        JOD->setSizeGripEnabled(true);
    }
    return *JOD;
}

bool TMainDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationActivate && !activated_) AppEvtActivate();
    // A window manager may change the frame after the window became sizeable (a resize handle at its bottom): the
    // new frame is known by the next exposure, and the window is fitted to it once more.
    if (activated_ && event->type() == QEvent::Expose && watched == static_cast<QObject*>(windowHandle()) &&
        frameGeometry().size() - geometry().size() != fittedMargins_)
        FitIntoScreen();
    return QMainWindow::eventFilter(watched, event);
}

void TMainDlg::AppEvtActivate() {
    if (activated_) return;
    // 1. Once per process.
    activated_ = true;
    qApp->removeEventFilter(this);
    // 2. From now on the user may resize the window, down to the minimum size.
    // The designed minimum outer size leaves exactly the designed client area inside a Windows frame; frames differ
    // between desktops, so the client area is what is kept.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The frame is known once the window is shown: it may now reach beyond the screen where the window alone did not.
    // The designed size stays the smallest where the screen holds it.
    FitIntoScreen();
    if (QWindow* window = windowHandle()) window->installEventFilter(this);
    // 3. The maker's products find this program where it was started from.
    WriteProductPath(ApplicationTitle(), startup_.programPath);
    // 4. The caption with the version.
    UpdateCaption();
    // 5. No drop seen yet.
    DroppedFiles.clear();
    // 6. Progress on the taskbar button, now that the window has its handle.
    TaskProgress = std::make_unique<TTaskProgressBar>(winId());
    // 7. The banner paints its own white background again.
    top_pnl->update();
    // 8. Whether the log takes the verbose lines too.
    const bool verbose = ReadSetting(kLogModeSetting) == "1";
    // 9. The log, in the user's data folder.
    Log = std::make_unique<TQLog>(
        GetUserDataFolder(startup_.programPath, ApplicationTitle()) + ApplicationTitle() + ".log", verbose,
        kLogLineCap);
    run_->SetLog(Log.get());
    fill_->SetLog(Log.get());
    // 10. Who and where the program is, in the log.
    WriteStartupLines();
    // What a fill of an earlier run left when its process ended before it could delete it.
    RemoveFillLeftoversAtStart();
    // 11. Files may be dropped from now on.
    RegisterDropTarget();
    // 12. The files and words of the command line. May close the window; the sequence goes on all the same.
    ProcessCommandLine();
    // 13 to 15. The silent update check of every start.
    StartUpdateCheck();
}

void TMainDlg::WriteStartupLines() {
    TQLog::Add(Log.get(), kStarting, kLogInfo);
    TQLog::Add(Log.get(), startup_.programPath, kLogInfo);
    TQLog::Add(Log.get(), windowTitle().toStdString(), kLogInfo);
    TQLog::Add(Log.get(), std::string(kWindowsPrefix) + GetWindowsVersionText(), kLogInfo);
    TQLog::Add(Log.get(), std::string(k64BitPrefix) + YesNoText(Is64BitSystem()), kLogInfo);
    TQLog::Add(Log.get(), std::string(kAdministratorPrefix) + YesNoText(IsAdministrator()), kLogInfo);
    TQLog::Add(Log.get(), std::string(kPortablePrefix) + YesNoText(!IsProductInstalled(kInstalledProductPrefix)),
               kLogInfo);
    if (!startup_.arguments.empty()) TQLog::Add(Log.get(), NameForLog(FirstArgumentName()), kLogInfo);
}

void TMainDlg::UpdateCaption() {
    setWindowTitle(QString::fromStdString(ApplicationTitle()) + QStringLiteral(" v") +
                   QString::fromStdU16String(GetFileVersionText(PathToWide(startup_.programPath))));
}

// ---- file list ----

void TMainDlg::FitColumn(int column, const std::string& text, bool withIcon) {
    // Most rows repeat a text already measured ("0    b.", "OK"); measuring is the costly part.
    auto& measured = measuredTexts_[column == FileListModel::SizeColumn ? 0 : withIcon ? 2 : 1];
    if (!measured.insert(text).second) return;
    const QString shown = QString::fromStdString(text);
    const int needed = std::max(lst->fontMetrics().horizontalAdvance(shown) +
                                    2 * lst->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lst) + 8,
                                CellWidth(shown, withIcon) + 4);
    if (needed > lst->columnWidth(column)) lst->setColumnWidth(column, needed);
}

int TMainDlg::CellWidth(const QString& text, bool withIcon) const {
    // Measured as the list's style lays the cell out, icon, its spacing and the text's margins included.
    QStyleOptionViewItem option;
    option.initFrom(lst);
    option.font = lst->font();
    option.fontMetrics = lst->fontMetrics();
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = lst->textElideMode();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = text;
    if (withIcon) {
        const int side = lst->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, lst);
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = lst->iconSize().isValid() ? lst->iconSize() : QSize(side, side);
        option.decorationPosition = QStyleOptionViewItem::Left;
    }
    return lst->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), lst).width();
}

void TMainDlg::AddFile(const std::u16string& fileName) {
    // A destroyed file's row stays as it is. Any other row listed again means the file under its name now (one an
    // editor saved anew, one put back after a swap): the row takes that file's identity.
    const int listed = model_->PositionOfWide(fileName);
    if (listed >= 0 && model_->At(listed).outcome == TDeletionRun::kOutcomeOk) return;
    std::string sizeText = FormatSizeText(WideFileSize(fileName));
    FitColumn(FileListModel::SizeColumn, sizeText);
    // The folder and the file are identified now: at the row's turn the run works on this file in this folder, or
    // does nothing.
    const std::string path = WideToPath(fileName);
    auto folder = platform::IdentifyFolder(platform::FolderPartOf(path));
    auto file = platform::IdentifyFile(path);
    if (listed >= 0) {
        model_->Relist(listed, std::move(sizeText), folder, file);
        const FileListModel::Row& row = model_->At(listed);
        run_->Relist({row.id, row.text, row.folder, row.file});
    } else {
        const std::uint64_t id = model_->Append(fileName, std::move(sizeText), folder, file);
        // A row listed during a run is processed in it.
        const FileListModel::Row& row = model_->At(model_->Count() - 1);
        run_->Append({id, row.text, row.folder, row.file});
    }
    // During a fill 删除 waits for its end.
    if (fill_->Busy())
        deleteWanted_ = true;
    else
        delete_btn->setEnabled(true);
    Selection1->menuAction()->setEnabled(true);
}

void TMainDlg::Addfiles1Click() {
    QFileDialog& dialog = OpenDialog();
    if (dialog.exec() != QDialog::Accepted) return;
    for (const QString& file : dialog.selectedFiles()) {
        const std::u16string name = MakeAbsolutePath(file.toStdU16String(), std::u16string_view());
        TQLog::Add(Log.get(), std::string(kSelectedFilePrefix) + NameForLog(name), kLogInfo);
        if (!IsUnusableName(name)) AddFile(name);
    }
}

void TMainDlg::OnFilesDropped() {
    if (DroppedFiles.empty()) return;
    std::vector<int> gone;
    for (int p = 0; p < model_->Count(); ++p)
        if (!WideFileExists(PathToWide(model_->At(p).text))) gone.push_back(p);
    RemoveRows(std::move(gone));
    for (const auto& name : DroppedFiles) {
        TQLog::Add(Log.get(), std::string(kDroppedFilePrefix) + NameForLog(name), kLogInfo);
        // A name with a NUL would be tested and wiped only up to there, a device's or a stream's name as something
        // else: as another file.
        if (!IsUnusableName(name) && WideFileExists(name)) AddFile(name);
    }
    DroppedFiles.clear();
}

void TMainDlg::RemoveRows(std::vector<int> positions) {
    if (positions.empty()) return;
    // The run forgets them too: it neither skips nor repeats a row, nor hands out one that is gone.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::vector<std::uint64_t> ids;
    ids.reserve(positions.size());
    for (const int p : positions) ids.push_back(model_->At(p).id);
    run_->Forget(ids);
    model_->RemovePositions(std::move(positions));
}

void TMainDlg::Removefromlist1Click() {
    std::vector<int> selected;
    for (const QModelIndex& index : lst->selectionModel()->selectedRows()) selected.push_back(index.row());
    RemoveRows(std::move(selected));
}

void TMainDlg::Emptylist1Click() {
    std::vector<int> all(static_cast<std::size_t>(model_->Count()));
    for (int p = 0; p < model_->Count(); ++p) all[static_cast<std::size_t>(p)] = p;
    RemoveRows(std::move(all));
}

void TMainDlg::SelectAll1Click() {
    for (int p = 0; p < model_->Count(); ++p) model_->SetChecked(p, true);
}

void TMainDlg::Selectnone1Click() {
    for (int p = 0; p < model_->Count(); ++p) model_->SetChecked(p, false);
}

void TMainDlg::PopupMenu1Popup() { Remove1->setEnabled(lst->selectionModel()->hasSelection()); }

// ---- deletion run ----

void TMainDlg::SetProgressMax(int value) {
    pbMax_ = value;
    pbPosition_ = std::clamp(pbPosition_, 0, std::max(pbMax_, 0));
    // A bar whose range is empty would turn into a busy indicator; it shows an empty bar instead.
    pb->setRange(0, std::max(value, 1) * kProgressScale);
    pb->setValue(pbPosition_ * kProgressScale);
    if (TaskProgress) TaskProgress->SetMax(value * kProgressScale);
}

void TMainDlg::SetProgressPosition(int value) {
    // The bar never reports more than its maximum.
    pbPosition_ = std::clamp(value, 0, std::max(pbMax_, 0));
    pb->setValue(pbPosition_ * kProgressScale);
    if (TaskProgress) TaskProgress->SetPosition(value * kProgressScale);
}

void TMainDlg::ShowProgress() {
    if (!run_->Busy && !run_->Active()) {
        passTimer_->stop();
        UpdateRunControls();
        return;
    }
    const auto share = static_cast<int>(run_->PassShare());
    // While a pass runs the bar stands at the rows ended and the pass's share of the working row; otherwise at the
    // positions the run gives.
    if (share <= 0 || share >= kProgressScale || pbPosition_ < 1) return;
    const int value = std::min((pbPosition_ - 1) * kProgressScale + share, std::max(pbMax_, 1) * kProgressScale);
    pb->setValue(value);
    if (TaskProgress) TaskProgress->SetPosition(value);
}

void TMainDlg::delete_btnClick() {
    if (fill_->Busy()) return;
    // A file destroyed is gone: a row that says so is never handed out again, so it can neither turn into "失败"
    // nor take a new file of its name with it. Rows without an outcome or with "失败" are tried (again).
    std::vector<TRunRow> rows;
    rows.reserve(static_cast<std::size_t>(model_->Count()));
    for (int p = 0; p < model_->Count(); ++p) {
        const FileListModel::Row& row = model_->At(p);
        if (row.outcome != TDeletionRun::kOutcomeOk) rows.push_back({row.id, row.text, row.folder, row.file});
    }
    run_->Start(std::move(rows));
    passTimer_->start();
    delete_btn->setEnabled(false);
    Selection1->menuAction()->setEnabled(false);
    UpdateRunControls();
}

void TMainDlg::ShowDoneMessage() {
    // A row that did not end "OK" says what to mend and to press 删除 again (a file another program held, a stopped
    // pass): the button comes back for it, as it does when a file is added. After a run that destroyed every row it
    // stays off.
    if (HasRowToTry() && !fill_->Busy()) {
        delete_btn->setEnabled(true);
        Selection1->menuAction()->setEnabled(true);
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(ApplicationTitle()), Text(kDone), QMessageBox::Ok,
                    this);
    // What became of the rows this run handed out, so a "失败" among many rows is not missed.
    box.setInformativeText(QString::fromStdString(RunTallyText(run_->Tally())));
    box.exec();
    GiveFocusToList();
}

bool TMainDlg::HasRowToTry() const {
    for (int p = 0; p < model_->Count(); ++p)
        if (model_->At(p).outcome != TDeletionRun::kOutcomeOk) return true;
    return false;
}

void TMainDlg::GiveFocusToList() { lst->setFocus(Qt::OtherFocusReason); }

void TMainDlg::FollowRun(std::uint64_t id) {
    const int position = model_->PositionOf(id);
    if (followRun_ && position >= 0) lst->scrollTo(model_->index(position, FileListModel::FileColumn));
}

void TMainDlg::OnRowEnded(std::uint64_t id, bool destroyed, const WipeReason& reason) {
    // The row is found by its identity: rows removed meanwhile do not move the outcome to another row.
    const int position = model_->PositionOf(id);
    if (position >= 0) {
        model_->SetOutcome(position, destroyed ? TDeletionRun::kOutcomeOk : TDeletionRun::kOutcomeFailed,
                           WipeSummaryText(reason, destroyed), WipeHasNotice(reason));
        model_->SetFreeSpaceHelps(position, FreeSpaceWipeHelps(reason));
    }
    // The file being finished for a close is done: the offer to stop it is moot, and the close goes ahead once the
    // run has cleared its state.
    if (closePending_) {
        if (stopQuestion_) stopQuestion_->reject();
        // Only while it is still due: a close that went through meanwhile is not repeated.
        QTimer::singleShot(0, this, [this] {
            if (closePending_) close();
        });
    }
}

bool TMainDlg::FormCloseQuery() { return !run_->Busy; }

void TMainDlg::closeEvent(QCloseEvent* event) {
    if (fill_->Busy()) {
        // The fill stops between two pieces and deletes what it wrote; the window closes once it has.
        closePending_ = true;
        fill_->RequestStop(TFreeSpaceRun::kStoppedByClose);
        event->ignore();
        return;
    }
    if (!FormCloseQuery()) {
        if (closePending_) {
            // Already finishing the file for a close: the user may stop it now. The close itself follows the
            // worker's end.
            if (AskToStopNow()) run_->RequestStop();
            event->ignore();
            return;
        }
        // A pass can take minutes, and a stopped pass leaves part of the content: the user decides. No further
        // row starts while the question is shown.
        const bool handingOut = run_->tmr->isActive();
        run_->tmr->stop();
        const CloseChoice choice = AskHowToClose();
        if (choice == CloseChoice::StayOpen) {
            if (handingOut && run_->Active()) run_->tmr->start();
            event->ignore();
            return;
        }
        // The rows not yet begun are left, and the log says how many.
        run_->Abandon();
        if (run_->Busy) {
            if (choice == CloseChoice::StopNow) run_->RequestStop();
            // The window stays with its progress until the worker has ended.
            closePending_ = true;
            event->ignore();
            return;
        }
        // The worker ended while the question was shown.
    }
    closePending_ = false;
    // Closing between two workers ends the run; no further worker may start.
    run_->Abandon();
    FormClose();
    event->accept();
}

std::string TMainDlg::WorkingFileProgressText() const {
    const auto percent = run_->PassShare() * 100 / PassControl::kPassScale;
    return kClosePassAtWork + NameForLog(run_->WorkingFile()) + kClosePassShare + std::to_string(percent) +
           kClosePassStopLeaves;
}

TMainDlg::CloseChoice TMainDlg::AskHowToClose() {
    const auto chosen = Ask(this, WorkingFileProgressText() + kCloseQuestion,
                            {{QMessageBox::Yes, kCloseFinishThenClose},
                             {QMessageBox::No, kCloseStopNow},
                             {QMessageBox::Cancel, kCloseStayOpen}},
                            QMessageBox::Cancel);
    GiveFocusToList();
    return chosen == QMessageBox::Yes  ? CloseChoice::FinishThenClose
           : chosen == QMessageBox::No ? CloseChoice::StopNow
                                       : CloseChoice::StayOpen;
}

bool TMainDlg::AskToStopNow() {
    const auto chosen = Ask(this, WorkingFileProgressText() + kStopQuestion,
                            {{QMessageBox::No, kStopKeepFinishing}, {QMessageBox::Yes, kCloseStopNow}}, QMessageBox::No,
                            &stopQuestion_);
    return chosen == QMessageBox::Yes && run_->Busy;
}

void TMainDlg::OnSessionEnding() {
    // No question now: the session will not wait for an answer. The pass and a fill stop between two pieces.
    sessionEnding_ = true;
    fill_->StopAndWait(TFreeSpaceRun::kStoppedBySession);
    run_->Abandon();
    run_->StopAndWait();
}

void TMainDlg::FormClose() {
    const std::string cleaned = CleanVirtualStore(platform::FolderOfPath(startup_.programPath));
    if (!cleaned.empty()) TQLog::Add(Log.get(), std::string(kCleaningVirtualStore) + cleaned, kLogVerbose);
}

// ---- commands ----

void TMainDlg::Close1Click() { close(); }

void TMainDlg::Openlogfile1Click() {
    if (Log) Log->Open();
}

void TMainDlg::ChangeLog1Click() {
    ShellOpen(reinterpret_cast<ShellOwnerWindow>(winId()), "", std::string(build::kChangeLogHost) + kChangeLogPath, "",
              "", SW_SHOWNORMAL);
}

void TMainDlg::BugreportFeaturerequestKnownissues1Click() {
    ShellOpen(reinterpret_cast<ShellOwnerWindow>(winId()), "", build::kBugReportUrl, "", "", SW_SHOWNORMAL);
}

void TMainDlg::About1Click() {
    if (!AboutDlg && aboutMaker_) AboutDlg = aboutMaker_();
    if (AboutDlg) AboutDlg->Execute();
}

void TMainDlg::drivers_btnClick() {
    const std::string path = ReadProductPath(kTidyra);
    if (FileExistsNotEmpty(PathToWide(path)))
        ShellRun(path, "", "", SW_SHOWNORMAL);
    else
        ShellRun(build::kTidyraFallbackUrl, "", "", SW_SHOWNORMAL);
}

}  // namespace blanq
