// What the real window says of a file whose content it could not overwrite in place: a hard link, a symbolic link, a
// file another program holds, a file on btrfs, a reflinked copy on xfs, a file on an overlay; and of a pass stopped
// by closing the window. Each row whose name went ends "OK" with the notice icon in its outcome cell beside the word
// and the notice in its tooltip, the log holds an Info line naming the file and the reason, and "完成!" counts the row
// as one with a notice. A file another program holds, and a pass stopped, leave the file as it was (or partly
// overwritten) for a later run: the row ends "失败" with its reason.
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "core/U_Vidozad.h"
#include "log/U_Log.h"
#include "run/U_DeletionRun.h"
#include "support/DieWithTest.h"
#include "support/LoopImage.h"
#include "support/Patience.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "support/WindowSuite.h"
#include "sys/U_UnicodeUtils.h"

using blanq::FileListModel;
using blanq::TMainDlg;
using blanq::test::BoxAnswerer;
using blanq::test::LoopImage;

class NoticesTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

    TMainDlg& Window() {
        StartWindow();
        dlg_->show();
        dlg_->AppEvtActivate();
        return *dlg_;
    }

    // What the last "完成!" box counted.
    QString tally_;

    bool HasInfoLine(const std::string& text) const {
        for (const auto& line : LogLines())
            if (line.level == "Info" && line.text == text) return true;
        return false;
    }

    // Lists the path, runs, and checks the row and the log for the notice.
    void ExpectNotice(const std::string& path, const std::string& notice) {
        TMainDlg& dlg = Window();
        dlg.AddFile(blanq::PathToWide(path));
        QCOMPARE(dlg.Rows().Count(), 1);
        BLANQ_RUN_TO_THE_END(dlg, &tally_);
        QCOMPARE(dlg.Rows().At(0).outcome, std::string(blanq::TDeletionRun::kOutcomeOk));
        const QModelIndex cell = dlg.lst->model()->index(0, FileListModel::InfoColumn);
        QCOMPARE(cell.data(Qt::DisplayRole).toString(), QStringLiteral("OK"));
        QVERIFY(!cell.data(Qt::DecorationRole).value<QIcon>().isNull());
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), QString::fromStdString(notice));
        const QModelIndex file = dlg.lst->model()->index(0, FileListModel::FileColumn);
        QVERIFY(file.data(Qt::ToolTipRole).toString().contains(QString::fromStdString(notice)));
        QVERIFY2(HasInfoLine(path + ": " + notice), notice.c_str());
        QCOMPARE(tally_, QString::fromUtf8("OK: 0, OK (有提示): 1, 失败: 0, 未开始: 0"));
        ExpectWordAndIconShown(dlg, 0);
    }

    // Lays the outcome cell out as the list's delegate paints it.
    struct CellLayout : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    };

    // The row's outcome word and its notice icon both show in the real window: side by side, neither over the other,
    // the word whole, the cell inside the list's visible area.
    static void ExpectWordAndIconShown(TMainDlg& dlg, int row) {
        QTableView& list = *dlg.lst;
        const QModelIndex index = list.model()->index(row, FileListModel::InfoColumn);
        QStyleOptionViewItem option;
        option.initFrom(list.viewport());
        option.widget = &list;
        option.rect = list.visualRect(index);
        option.font = list.font();
        option.fontMetrics = list.fontMetrics();
        option.textElideMode = list.textElideMode();
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option.decorationPosition = QStyleOptionViewItem::Left;
        const int side = list.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &list);
        option.decorationSize = list.iconSize().isValid() ? list.iconSize() : QSize(side, side);
        CellLayout layout;
        layout.initStyleOption(&option, index);
        QVERIFY(option.features & QStyleOptionViewItem::HasDecoration);
        QVERIFY(!option.text.isEmpty());
        const QRect text = list.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &list);
        const QRect icon = list.style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, &list);
        QVERIFY(!icon.isEmpty());
        QVERIFY(option.rect.contains(icon));
        QVERIFY2(!text.intersects(icon), qPrintable(QStringLiteral("text %1,%2 %3 wide; icon %4,%5 %6 wide")
                                                        .arg(text.x())
                                                        .arg(text.y())
                                                        .arg(text.width())
                                                        .arg(icon.x())
                                                        .arg(icon.y())
                                                        .arg(icon.width())));
        // The style keeps a margin on either side of the text and elides what does not fit between them.
        const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
        QCOMPARE(option.fontMetrics.elidedText(option.text, option.textElideMode, text.width() - 2 * margin),
                 option.text);
        QVERIFY(list.viewport()->rect().contains(option.rect));
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Blanq")); }
    void init() { OpenWindowTest(); }
    void cleanup() { CloseWindowTest(); }

    void aDestroyedFileShowsNoNotice() {
        blanq::test::WriteFile(File("plain"), "plain content");
        TMainDlg& dlg = Window();
        dlg.AddFile(blanq::PathToWide(File("plain")));
        BLANQ_RUN_TO_THE_END(dlg);
        const QModelIndex cell = dlg.lst->model()->index(0, FileListModel::InfoColumn);
        QCOMPARE(cell.data(Qt::DisplayRole).toString(), QStringLiteral("OK"));
        QVERIFY(cell.data(Qt::DecorationRole).isNull());
        QVERIFY(cell.data(Qt::ToolTipRole).isNull());
    }

    void aHardLink() {
        blanq::test::WriteFile(File("listed"), "shared content");
        QCOMPARE(::link(File("listed").c_str(), File("other").c_str()), 0);
        ExpectNotice(File("listed"), "内容未被覆盖: 该内容由 2 个名称共用 (硬链接), 只删除了这一个名称");
        QCOMPARE(blanq::test::ReadFile(File("other")), std::string("shared content"));
    }

    void aSymbolicLink() {
        blanq::test::WriteFile(File("target"), "target content");
        QCOMPARE(::symlink(File("target").c_str(), File("link").c_str()), 0);
        ExpectNotice(File("link"), "内容未被覆盖: 这是一个符号链接, 只删除链接本身, 其目标未被触及");
        QCOMPARE(blanq::test::ReadFile(File("target")), std::string("target content"));
    }

    // Another program (a second process) holds the file under a lock: it is neither renamed, written nor cut, the row
    // says why, and once the lock is gone the file is destroyed by the next run.
    void aFileAnotherProgramHolds() {
        blanq::test::WriteFile(File("held"), "held content");
        QProcess holder;
        // The shell takes the lock on a descriptor of its own and becomes the sleeping program: the lock lives exactly
        // as long as the process that was started.
        blanq::test::DieWithTest(holder);
        holder.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"), QStringLiteral("exec 9<\"$0\" && flock 9 && exec sleep 1000"),
                      QString::fromStdString(File("held"))});
        QVERIFY(holder.waitForStarted());
        const auto ended = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished();
        });
        // Held once a lock of ours is refused; a lock that is granted is let go again at once.
        const auto heldElsewhere = [this] {
            const int probe = ::open(File("held").c_str(), O_RDONLY | O_CLOEXEC);
            const bool refused = probe >= 0 && ::flock(probe, LOCK_EX | LOCK_NB) != 0;
            if (probe >= 0) ::close(probe);
            return refused;
        };
        QTRY_VERIFY_WITH_TIMEOUT(heldElsewhere(), blanq::test::kPatienceMs);

        TMainDlg& dlg = Window();
        dlg.AddFile(blanq::PathToWide(File("held")));
        BLANQ_RUN_TO_THE_END(dlg, &tally_);
        QCOMPARE(dlg.Rows().At(0).outcome, std::string(blanq::TDeletionRun::kOutcomeFailed));
        const QModelIndex cell = dlg.lst->model()->index(0, FileListModel::InfoColumn);
        QVERIFY(cell.data(Qt::ToolTipRole).toString().contains(QStringLiteral("另一个程序")));
        QCOMPARE(blanq::test::ListNames(Home() + "/files"), std::vector<std::string>{"held"});
        QCOMPARE(blanq::test::ReadFile(File("held")), std::string("held content"));

        holder.kill();
        holder.waitForFinished();
        // As the row says: the other program closed, 删除 pressed again.
        BLANQ_RUN_TO_THE_END(dlg, &tally_);
        QCOMPARE(dlg.Rows().At(0).outcome, std::string(blanq::TDeletionRun::kOutcomeOk));
        QVERIFY(blanq::test::ListNames(Home() + "/files").empty());
    }

    void aFileOnBtrfs() {
        LoopImage image("btrfs", 128);
        if (!image.Mounted()) QSKIP(image.Problem().c_str());
        blanq::test::WriteFile(image.file("cow"), "copy-on-write content");
        ExpectNotice(image.file("cow"),
                     "内容未被覆盖: 文件位于写时复制文件系统 (btrfs) 上, 覆盖写入不会落在原来的数据块上, "
                     "只截断并删除了文件");
        CloseWindow();
    }

    void aReflinkedCopyOnXfs() {
        LoopImage image("xfs", 300);
        if (!image.Mounted()) QSKIP(image.Problem().c_str());
        blanq::test::WriteFile(image.file("original"), std::string(64 * 1024, 'r'));
        if (!blanq::test::RunQuietly({"cp", "--reflink=always", image.file("original"), image.file("copy")}))
            QSKIP("this xfs makes no reflinked copies");
        ExpectNotice(image.file("copy"),
                     "内容未被覆盖: 文件的数据块与另一个文件或快照共用 (写时复制), 只截断并删除了文件");
        QCOMPARE(blanq::test::ReadFile(image.file("original")), std::string(64 * 1024, 'r'));
        CloseWindow();
    }

    void aFileOnAnOverlay() {
        if (::geteuid() != 0) QSKIP("mounting an overlay needs root");
        blanq::test::TempDir layers;
        for (const char* folder : {"lower", "upper", "work", "merged"})
            QVERIFY(blanq::test::MakeFolder(layers.file(folder)));
        blanq::test::WriteFile(layers.file("lower/f"), "lower content");
        const std::string options = "lowerdir=" + layers.file("lower") + ",upperdir=" + layers.file("upper") +
                                    ",workdir=" + layers.file("work");
        if (::mount("overlay", layers.file("merged").c_str(), "overlay", 0, options.c_str()) != 0)
            QSKIP(("cannot mount an overlay here: " + std::string(std::strerror(errno))).c_str());
        ExpectNotice(layers.file("merged/f"),
                     "内容未被覆盖: 文件位于叠加文件系统 (overlay) 上, 无法判断下层是否保留内容");
        CloseWindow();
        ::umount2(layers.file("merged").c_str(), MNT_DETACH);
        QCOMPARE(blanq::test::ReadFile(layers.file("lower/f")), std::string("lower content"));
    }

    void theWordAndTheIconBothShow() {
        // At the window's designed size, and at 144 dots per inch (the suite runs again with QT_SCALE_FACTOR=1.5): a
        // row destroyed with a notice and one not destroyed with one.
        blanq::test::WriteFile(File("listed"), "shared content");
        QCOMPARE(::link(File("listed").c_str(), File("other").c_str()), 0);
        blanq::test::WriteFile(File("second"), "x");
        TMainDlg& dlg = Window();
        dlg.AddFile(blanq::PathToWide(File("listed")));
        dlg.AddFile(blanq::PathToWide(File("second")));
        BLANQ_RUN_TO_THE_END(dlg, &tally_);
        QCOMPARE(dlg.Rows().At(0).outcome, std::string(blanq::TDeletionRun::kOutcomeOk));
        ExpectWordAndIconShown(dlg, 0);
        // The second row's outcome as the run writes a failure that kept content.
        dlg.Rows().SetOutcome(1, blanq::TDeletionRun::kOutcomeFailed, "kept", true);
        ExpectWordAndIconShown(dlg, 1);
        if (const QByteArray shot = qgetenv("BLANQ_TEST_SCREENSHOT"); !shot.isEmpty())
            dlg.grab().save(QString::fromLocal8Bit(shot));
    }

    // Closing the window during a long pass and choosing to stop now: the pass stops between two pieces, the file is
    // neither cut nor deleted but back under its name with its length, the row and the log say the pass was stopped,
    // and the window closes once the worker has ended. A later run destroys the file.
    void closingDuringAPassStopsIt() {
        const std::string path = File("big");
        {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            const std::string piece(4 << 20, 'b');
            for (int i = 0; i < 64; ++i)
                QCOMPARE(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
            ::close(fd);
        }
        TMainDlg& dlg = Window();
        dlg.AddFile(blanq::PathToWide(path));
        QVERIFY(blanq::test::Press(dlg, QStringLiteral("delete_btn")).isEmpty());
        dlg.Run().tmr->stop();
        dlg.Run().tmrTimer();  // the worker starts
        QVERIFY(dlg.Run().Busy);
        BoxAnswerer stopNow(QMessageBox::No);
        QVERIFY(!dlg.close());  // at once: 256 MiB cannot have been written yet
        QCOMPARE(stopNow.Count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), blanq::test::kPatienceMs);
        bool stoppedLine = false;
        for (const auto& line : LogLines())
            stoppedLine |= line.level == "Info" && line.text.rfind(path + ": ", 0) == 0 &&
                           line.text.find("覆盖被中断") != std::string::npos;
        QVERIFY(stoppedLine);
        QCOMPARE(dlg.Rows().At(0).outcome, std::string(blanq::TDeletionRun::kOutcomeFailed));
        QCOMPARE(blanq::test::ListNames(Home() + "/files"), std::vector<std::string>{"big"});
        QCOMPARE(QFileInfo(QString::fromStdString(path)).size(), qint64{256} << 20);
        const QModelIndex cell = dlg.lst->model()->index(0, FileListModel::InfoColumn);
        QVERIFY(cell.data(Qt::ToolTipRole).toString().contains(QString::fromUtf8("覆盖被中断")));
        CloseWindow();

        TMainDlg& again = Window();
        again.AddFile(blanq::PathToWide(path));
        BLANQ_RUN_TO_THE_END(again);
        QCOMPARE(again.Rows().At(0).outcome, std::string(blanq::TDeletionRun::kOutcomeOk));
        QVERIFY(blanq::test::ListNames(Home() + "/files").empty());
    }
};

QTEST_MAIN(NoticesTest)
#include "Notices_qtest.moc"
