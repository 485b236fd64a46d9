// Deletion runs of the real main window over a group folder that another member of the group rearranges between the
// listing and 删除: a second real user of the machine swaps the listed folder for a link to the user's own folder,
// as `mv share/reports share/.old; ln -s ~victim/Documents share/reports` does, or swaps the listed file for
// another (`mv share/secret.txt mal/stash; mv share/unlisted.txt share/secret.txt`). The run must not follow it:
// every file but the one listed stays byte for byte and the row says "失败". A file an editor saved anew under the
// listed name is no longer the file listed either, until the user lists it again.
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "core/U_Vidozad.h"
#include "log/U_Log.h"
#include "platform/FileSystem.h"
#include "run/U_DeletionRun.h"
#include "support/LoopImage.h"
#include "support/Patience.h"
#include "support/ScopedEnvironment.h"
#include "support/SharedFolder.h"
#include "support/TempDir.h"
#include "support/ThrowawayUser.h"
#include "support/UserInput.h"
#include "support/WindowSuite.h"
#include "sys/U_UnicodeUtils.h"

using blanq::TMainDlg;
using blanq::test::BoxAnswerer;
using blanq::test::ReadFile;

namespace {

constexpr char kOutcomeFailed[] = "失败";

// The text after the level word and the time stamp of a log line.
std::string Body(const std::string& line) {
    const auto first = line.find('\t');
    const auto second = first == std::string::npos ? first : line.find('\t', first + 1);
    return second == std::string::npos ? std::string() : line.substr(second + 1);
}

int Lines(const TMainDlg& dlg, const std::string& body) {
    int n = 0;
    for (const auto& line : dlg.Log->Lines) n += Body(line) == body ? 1 : 0;
    return n;
}

}  // namespace

class SwappedFolderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<blanq::test::TempDir> home_;
    std::unique_ptr<blanq::test::IsolatedHome> env_;
    std::unique_ptr<TMainDlg> dlg_;

    std::string World() const { return home_->file("world"); }

    // The window with a verbose log, so the reasons are logged too.
    TMainDlg& Window() {
        const std::string config = home_->file("config");
        ::mkdir(config.c_str(), 0700);
        ::mkdir((config + "/VO Zoreroriz").c_str(), 0700);
        blanq::test::WriteFile(config + "/VO Zoreroriz/Blanq.conf", "[General]\nLogMode=1\n");
        dlg_ = std::make_unique<TMainDlg>(blanq::StartupInfo{BLANQ_EXECUTABLE, {}});
        dlg_->show();
        dlg_->AppEvtActivate();
        return *dlg_;
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Blanq")); }

    void init() {
        home_ = std::make_unique<blanq::test::TempDir>();
        env_ = std::make_unique<blanq::test::IsolatedHome>(home_->path());
        blanq::test::UseWindowTestFolders(*env_, home_->path());
        // The other user walks through to the group folder.
        QCOMPARE(::chmod(home_->path().c_str(), 0711), 0);
        QCOMPARE(::mkdir(World().c_str(), 0711), 0);
    }

    void cleanup() {
        dlg_.reset();
        env_.reset();
        home_.reset();
    }

    void aFolderSwappedForALinkToTheUsersOwnFolderIsRefused() {
        blanq::test::ThrowawayUser mate;
        if (!mate.Made()) QSKIP(mate.Why().c_str());

        // The group folder: setgid, writable by the group, not sticky, so any member may rename what is in it.
        const std::string share = World() + "/share";
        QCOMPARE(::mkdir(share.c_str(), 0700), 0);
        QCOMPARE(::chown(share.c_str(), 0, mate.Gid()), 0);
        QCOMPARE(::chmod(share.c_str(), 02775), 0);
        // The user's own folder, closed to everyone else, with a read-only file of the same name.
        const std::string own = World() + "/victim";
        QCOMPARE(::mkdir(own.c_str(), 0700), 0);
        const blanq::test::SharedFolder folders(share, own + "/Documents");
        QVERIFY(folders.made);
        const std::string& reports = folders.reports;
        const std::string& listed = folders.listed;
        const std::string& documents = folders.documents;
        const std::string& privateFile = folders.privateFile;
        QCOMPARE(::chmod(reports.c_str(), 02755), 0);
        QCOMPARE(::chmod(documents.c_str(), 0700), 0);
        QCOMPARE(::chmod(privateFile.c_str(), 0400), 0);

        TMainDlg& dlg = Window();
        dlg.AddFile(blanq::PathToWide(listed));
        QCOMPARE(dlg.Rows().Count(), 1);

        // The other member, in a process of their own.
        const int status =
            mate.Run(share, "mv reports .old && ln -s " + blanq::test::ShellQuoted(documents) + " reports");
        QCOMPARE(status, 0);
        const auto swapped = blanq::platform::QueryEntry(reports);
        QVERIFY(swapped && swapped->kind == blanq::platform::EntryKind::Symlink);

        BLANQ_RUN_TO_THE_END(dlg);
        QCOMPARE(dlg.Rows().At(0).outcome, std::string(kOutcomeFailed));
        QCOMPARE(ReadFile(privateFile), std::string(blanq::test::kPrivateThesis));
        const auto kept = blanq::platform::QueryEntry(privateFile);
        QVERIFY(kept);
        QCOMPARE(kept->permissions, 0400u);
        QCOMPARE(blanq::test::ListNames(documents), std::vector<std::string>{"q3.txt"});
        // The refused row touched nothing: the listed file is whole where the other member moved it.
        QCOMPARE(ReadFile(share + "/.old/q3.txt"), std::string(blanq::test::kSharedFigures));
        QCOMPARE(Lines(dlg, "正在处理: " + listed + " [" + kOutcomeFailed + "]"), 1);
        QCOMPARE(Lines(dlg, listed + ": " + blanq::WipeReasonText({blanq::WipeFailure::FolderChanged, 0})), 1);
    }

    // On a file system of its own, as a shared disk is: the other member swaps the listed file for another file of the
    // same folder after the listing.
    void aFileSwappedForAnotherByAnotherUserIsRefused() {
        blanq::test::LoopImage image("ext4", 64);
        if (!image.Mounted()) QSKIP(image.Problem().c_str());
        blanq::test::ThrowawayUser mate;
        if (!mate.Made()) QSKIP(mate.Why().c_str());
        // The other member walks through to the disk.
        const std::string above = image.Root().substr(0, image.Root().rfind('/'));
        QCOMPARE(::chmod(above.c_str(), 0711), 0);
        QCOMPARE(::chmod(image.Root().c_str(), 0711), 0);
        const std::string share = image.file("share");
        const std::string mal = image.file("mal");
        QCOMPARE(::mkdir(share.c_str(), 0700), 0);
        QCOMPARE(::chown(share.c_str(), 0, mate.Gid()), 0);
        QCOMPARE(::chmod(share.c_str(), 02775), 0);
        QCOMPARE(::mkdir(mal.c_str(), 0700), 0);
        QCOMPARE(::chown(mal.c_str(), mate.Uid(), mate.Gid()), 0);
        const std::string secret = share + "/secret.txt";
        const std::string unlisted = share + "/unlisted.txt";
        blanq::test::WriteFile(secret, blanq::test::kPrivateThesis);
        blanq::test::WriteFile(unlisted, blanq::test::kSharedFigures);

        TMainDlg& dlg = Window();
        dlg.AddFile(blanq::PathToWide(secret));
        QCOMPARE(dlg.Rows().Count(), 1);
        QCOMPARE(mate.Run(image.Root(), "mv share/secret.txt mal/stash && mv share/unlisted.txt share/secret.txt"), 0);

        BLANQ_RUN_TO_THE_END(dlg);
        QCOMPARE(dlg.Rows().At(0).outcome, std::string(kOutcomeFailed));
        // Nothing was renamed, written or cut: the unlisted file is whole under the listed name, the listed one whole
        // where the other member put it.
        QCOMPARE(blanq::test::ListNames(share), std::vector<std::string>{"secret.txt"});
        QCOMPARE(ReadFile(secret), std::string(blanq::test::kSharedFigures));
        QCOMPARE(ReadFile(mal + "/stash"), std::string(blanq::test::kPrivateThesis));
        QCOMPARE(Lines(dlg, "正在处理: " + secret + " [" + kOutcomeFailed + "]"), 1);
        QCOMPARE(Lines(dlg, secret + ": " + blanq::WipeReasonText({blanq::WipeFailure::FileChanged, 0})), 1);
        dlg_.reset();
    }

    // An editor saves a document by writing a new file and renaming it over the old one: the name then names a new
    // file. The run leaves it and says to list it again; listed again, it is destroyed.
    void aFileSavedAnewIsDestroyedOnlyOnceListedAgain() {
        blanq::test::LoopImage image("ext4", 64);
        if (!image.Mounted()) QSKIP(image.Problem().c_str());
        const std::string listed = image.file("draft.txt");
        blanq::test::WriteFile(listed, blanq::test::kSharedFigures);
        TMainDlg& dlg = Window();
        dlg.AddFile(blanq::PathToWide(listed));
        blanq::test::WriteFile(image.file(".draft.txt.swp"), blanq::test::kPrivateThesis);
        QVERIFY(blanq::platform::RenameReplacing(image.file(".draft.txt.swp"), listed));

        BLANQ_RUN_TO_THE_END(dlg);
        QCOMPARE(dlg.Rows().At(0).outcome, std::string(kOutcomeFailed));
        QCOMPARE(ReadFile(listed), std::string(blanq::test::kPrivateThesis));
        const QString why = dlg.Rows().At(0).detail.c_str();
        QVERIFY2(why.contains(QStringLiteral("重新添加到列表")), qPrintable(why));

        dlg.AddFile(blanq::PathToWide(listed));
        QCOMPARE(dlg.Rows().Count(), 1);
        BLANQ_RUN_TO_THE_END(dlg);
        QCOMPARE(dlg.Rows().At(0).outcome, std::string(blanq::TDeletionRun::kOutcomeOk));
        QCOMPARE(blanq::test::ListNames(image.Root()), std::vector<std::string>{"lost+found"});
        dlg_.reset();
    }

    void aFolderThatDidNotExistWhenListedIsRefused() {
        // A second copy hands over names it does not test; the folder comes later, with a file of that name.
        const std::string later = World() + "/later";
        const std::string listed = later + "/q3.txt";
        TMainDlg& dlg = Window();
        dlg.JvAppInstancesCmdLineReceived({listed});
        QCOMPARE(dlg.Rows().Count(), 1);
        QCOMPARE(::mkdir(later.c_str(), 0700), 0);
        blanq::test::WriteFile(listed, blanq::test::kPrivateThesis);

        BLANQ_RUN_TO_THE_END(dlg);
        QCOMPARE(dlg.Rows().At(0).outcome, std::string(kOutcomeFailed));
        QCOMPARE(ReadFile(listed), std::string(blanq::test::kPrivateThesis));
        QCOMPARE(Lines(dlg, "正在处理: " + listed + " [" + kOutcomeFailed + "]"), 1);
        QCOMPARE(Lines(dlg, listed + ": " + blanq::WipeReasonText({blanq::WipeFailure::FolderUnknown, 0})), 1);
    }
};

QTEST_MAIN(SwappedFolderTest)
#include "SwappedFolder_qtest.moc"
