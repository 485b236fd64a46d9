// Drags onto a window under the offscreen platform, delivered to the window as the platform's drag manager delivers
// them: enter, move, then drop or leave.
#include <QLabel>
#include <QMimeData>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/FileListModel.h"
#include "app/U_MainDlg.h"
#include "desktop/U_DragDrop.h"
#include "log/U_Log.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/WindowSuite.h"
#include "sys/U_UnicodeUtils.h"

using blanq::TMainDlg;
using blanq::TMyWideDropTarget;

namespace {

// The defaults describe a drag refused at once. DragAndDrop fills in the stages the drag reaches,
// so after a refusal on entry overAction and dropAction are still IgnoreAction and dropped is
// still false.
struct DragOutcome {
    bool entered = false;
    Qt::DropAction overAction = Qt::IgnoreAction;
    bool dropped = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;
};

// One drag from the moment it reaches the window until it is dropped there, or leaves when the window refuses it.
DragOutcome DragAndDrop(QWidget& window, QPoint at, const QMimeData& data, Qt::DropActions actions) {
    // The events go to the native window, not the widget, so that Qt itself finds the widget under
    // the point and passes them on. The handle exists once the window has been created, which is
    // why the tests wait for exposure before they drag.
    QWindow* const handle = window.windowHandle();
    DragOutcome outcome;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    outcome.entered = enter.isAccepted();
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    if (outcome.entered) {
        QCoreApplication::sendEvent(handle, &move);
        // An event that was not accepted can still carry a proposed action, so a refused move is
        // recorded as IgnoreAction whatever its dropAction says.
        outcome.overAction = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    }
    // This one test covers both refusals: when the enter was refused no move was sent and
    // overAction kept its default, and when the move was refused it was set to IgnoreAction above.
    // Either way the drag ends with a leave and no drop.
    if (outcome.overAction == Qt::IgnoreAction) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(handle, &leave);
        return outcome;
    }
    // The drop is a new event offering the full set of actions again. What the target chose during
    // the move is not carried over, so dropAction shows what it chose for the drop itself.
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    outcome.dropped = drop.isAccepted();
    outcome.dropAction = drop.dropAction();
    return outcome;
}

// The drag events keep a plain pointer to the data, so the caller must hold the returned object
// until DragAndDrop has returned.
std::unique_ptr<QMimeData> Urls(const QList<QUrl>& urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

QUrl Local(const char* utf8) { return QUrl::fromLocalFile(QString::fromUtf8(utf8)); }

std::u16string W(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

// A window with a part that takes no drops of its own, as the main window's list and labels.
struct TargetWindow {
    QWidget window;
    QLabel* part = nullptr;
    // One entry is there from the start, so a target that replaced the list instead of appending
    // to it would be noticed, and a refused drag must leave exactly this one.
    std::vector<std::u16string> list{W("/earlier")};
    int drops = 0;
    std::vector<QPoint> dragOverPoints;
    // Declared last and therefore destroyed first, while the window and the list it was registered
    // with still exist.
    std::unique_ptr<TMyWideDropTarget> target;

    // Both callbacks capture this, so the object must stay where it was built; its QWidget member
    // rules out copying and moving it.
    TargetWindow() {
        auto* layout = new QVBoxLayout(&window);
        part = new QLabel(QStringLiteral("part"), &window);
        layout->addWidget(part);
        window.resize(300, 200);
        target = blanq::RegisterDropTarget(
            &window, &list, [this](TMyWideDropTarget*, QPoint p) { dragOverPoints.push_back(p); },
            [this](TMyWideDropTarget* sender) {
                // On a mismatch QCOMPARE records the failure and returns from the lambda alone, so
                // the drop also goes uncounted.
                QCOMPARE(sender, target.get());
                ++drops;
            });
        window.show();
    }
};

}  // namespace

// The first group of tests drives a bare TargetWindow to pin down what the drop target itself
// does; the second drops onto the real main window and checks its rows and its log.
class DragDropTest : public QObject, private blanq::test::WindowSuite {
    Q_OBJECT

private:
    // The file must really exist, because the main window drops rows whose files have vanished.
    // The path is returned as raw bytes, the form in which rows are compared.
    std::string NewFile(const std::string& name) const {
        const std::string path = home_->file("files/" + name);
        blanq::test::WriteFile(path, "content");
        return path;
    }

    // Callers still have to wait for exposure before they send a drag.
    TMainDlg& Window() {
        StartWindow();
        dlg_->AppEvtActivate();
        dlg_->show();
        return *dlg_;
    }

    // A drop onto the middle of the file list, which hands its drops to the window.
    DragOutcome DropOnList(const std::vector<std::string>& paths) {
        // fromStdString reads the bytes as UTF-8, so this helper suits valid UTF-8 paths; the test
        // with an odd byte builds its own URL.
        QList<QUrl> urls;
        for (const auto& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
        const auto data = Urls(urls);
        // DragAndDrop expects window coordinates, so the centre of the list is mapped from the
        // list's own.
        const QPoint at = dlg_->lst->mapTo(dlg_.get(), dlg_->lst->rect().center());
        return DragAndDrop(*dlg_, at, *data, Qt::CopyAction | Qt::MoveAction);
    }

    std::vector<std::string> RowTexts() const {
        std::vector<std::string> out;
        for (int i = 0; i < dlg_->Rows().Count(); ++i) out.push_back(dlg_->Rows().At(i).text);
        return out;
    }

    // The texts of the log's "File dropped" lines, oldest first.
    std::vector<std::string> DroppedLines() const {
        std::vector<std::string> out;
        const std::string prefix = "File dropped : ";
        // The log keeps its newest line first, hence the walk from the back. The prefix is
        // searched for anywhere in the line, and what follows it is kept: "File dropped : /d/a"
        // gives "/d/a".
        for (auto it = dlg_->Log->Lines.rbegin(); it != dlg_->Log->Lines.rend(); ++it) {
            const auto at = it->find(prefix);
            if (at != std::string::npos) out.push_back(it->substr(at + prefix.size()));
        }
        return out;
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Blanq")); }

    // Runs before each test and each data row, so no row sees the window, files or log of another.
    void init() { OpenWindowTest(); }

    void cleanup() { CloseWindowTest(); }

    // ---- the target's contract ----

    void dragsOfLocalFilesAreTakenAsCopies_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("actions");
        QTest::addColumn<bool>("taken");
        // The names expected after the "/earlier" entry that TargetWindow starts with.
        QTest::addColumn<QStringList>("appended");

        const int copyOrMove = Qt::CopyAction | Qt::MoveAction;
        QTest::newRow("three files, in drag order")
            << QList<QUrl>{Local("/d/c.txt"), Local("/d/a.txt"), Local("/d/b.txt")} << QString() << copyOrMove << true
            << QStringList{"/d/c.txt", "/d/a.txt", "/d/b.txt"};
        // The trailing slash is expected to survive: the target passes on the path without tidying
        // it.
        QTest::newRow("a folder, as the drag gives it")
            << QList<QUrl>{Local("/d/folder/")} << QString() << copyOrMove << true << QStringList{"/d/folder/"};
        QTest::newRow("names beyond ASCII") << QList<QUrl>{Local("/d/文件 1.txt")} << QString() << copyOrMove << true
                                            << QStringList{QString::fromUtf8("/d/文件 1.txt")};
        QTest::newRow("a web link beside a file keeps only the file")
            << QList<QUrl>{QUrl("https://example.com/page"), Local("/d/a.txt")} << QString() << copyOrMove << true
            << QStringList{"/d/a.txt"};
        // "file:" counts as a local URL but its path is empty, so it would add an empty name if it
        // were not left out.
        QTest::newRow("a name of length 0 is skipped") << QList<QUrl>{QUrl("file:"), Local("/d/a.txt")} << QString()
                                                       << copyOrMove << true << QStringList{"/d/a.txt"};
        QTest::newRow("a source that allows copying only")
            << QList<QUrl>{Local("/d/a.txt")} << QString() << int(Qt::CopyAction) << true << QStringList{"/d/a.txt"};
        QTest::newRow("text from an editor is refused")
            << QList<QUrl>{} << QStringLiteral("some text") << copyOrMove << false << QStringList{};
        QTest::newRow("a web link is refused")
            << QList<QUrl>{QUrl("https://example.com/file.txt")} << QString() << copyOrMove << false << QStringList{};
        // Files alone are not enough: copying is not among the offered actions, so the refusal is
        // expected on entry already.
        QTest::newRow("a source that allows moving only is refused")
            << QList<QUrl>{Local("/d/a.txt")} << QString() << int(Qt::MoveAction) << false << QStringList{};
        QTest::newRow("a source that allows linking only is refused")
            << QList<QUrl>{Local("/d/a.txt")} << QString() << int(Qt::LinkAction) << false << QStringList{};
    }

    void dragsOfLocalFilesAreTakenAsCopies() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QFETCH(int, actions);
        QFETCH(bool, taken);
        QFETCH(QStringList, appended);

        TargetWindow t;
        QVERIFY(QTest::qWaitForWindowExposed(&t.window));
        QMimeData data;
        // Each format is set just when the row has a value for it, so the text row carries no URL
        // list at all, not even an empty one.
        if (!urls.isEmpty()) data.setUrls(urls);
        if (!text.isEmpty()) data.setText(text);
        const QPoint at(20, 20);
        const DragOutcome outcome = DragAndDrop(t.window, at, data, Qt::DropActions(actions));

        QCOMPARE(outcome.entered, taken);
        QCOMPARE(outcome.dropped, taken);
        // Only ever a copy: a source told "moved" would remove the originals.
        QCOMPARE(outcome.overAction, taken ? Qt::CopyAction : Qt::IgnoreAction);
        QCOMPARE(outcome.dropAction, taken ? Qt::CopyAction : Qt::IgnoreAction);
        // The callback runs once per drop, not once per file: the row with three files also
        // expects 1.
        QCOMPARE(t.drops, taken ? 1 : 0);
        // The list is only appended to; emptying it is the receiver's business.
        std::vector<std::u16string> expected{W("/earlier")};
        // Order counts in the comparison: the first row expects /earlier, /d/c.txt, /d/a.txt,
        // /d/b.txt, so sorting the names would fail.
        for (const QString& name : appended) expected.push_back(name.toStdU16String());
        QVERIFY(t.list == expected);
    }

    void aDragOverAPartOfTheWindowReachesTheTarget() {
        TargetWindow t;
        QVERIFY(QTest::qWaitForWindowExposed(&t.window));
        const QPoint at = t.part->mapTo(&t.window, t.part->rect().center());
        // Makes sure the point really lies on the label; otherwise the drag could hit bare window
        // and the test would prove nothing.
        QCOMPARE(t.window.childAt(at), t.part);
        const auto data = Urls({Local("/d/a.txt")});
        const DragOutcome outcome = DragAndDrop(t.window, at, *data, Qt::CopyAction | Qt::MoveAction);
        QVERIFY(outcome.dropped);
        QCOMPARE(t.drops, 1);
        QVERIFY(!t.dragOverPoints.empty());
        // The callback gets the point in window coordinates, even though the cursor is over a
        // child.
        QCOMPARE(t.dragOverPoints.back(), at);
    }

    void aDropThatCannotBeACopyTakesNothing() {
        TargetWindow t;
        QVERIFY(QTest::qWaitForWindowExposed(&t.window));
        const auto data = Urls({Local("/d/a.txt")});
        // Straight to the window, as a source that ignored the refusal would drop anyway.
        QDropEvent drop(QPointF(20, 20), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        // No enter or move comes first, so the drop handler has to check the offered actions
        // itself.
        QCoreApplication::sendEvent(&t.window, &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(t.drops, 0);
        QCOMPARE(t.list.size(), std::size_t{1});
    }

    void theTargetWorksWhileItLives() {
        TargetWindow t;
        QVERIFY(QTest::qWaitForWindowExposed(&t.window));
        // Destroying the target is what ends the registration; the window stays open and must then
        // refuse the same kind of drag.
        t.target.reset();
        const auto data = Urls({Local("/d/a.txt")});
        QVERIFY(!DragAndDrop(t.window, QPoint(20, 20), *data, Qt::CopyAction).entered);
        QCOMPARE(t.list.size(), std::size_t{1});

        std::vector<std::u16string> list;
        // Without a window, or without a list to append to, no target is made and the result is
        // null.
        QVERIFY(!blanq::RegisterDropTarget(nullptr, &list, nullptr, nullptr));
        QVERIFY(!blanq::RegisterDropTarget(&t.window, nullptr, nullptr, nullptr));
    }

    // ---- the main window as the receiver ----

    void threeFilesDroppedOnTheListBecomeRowsInDragOrder() {
        Window();
        QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
        // Created and dropped out of alphabetical order, so rows that were sorted would not match.
        const std::vector<std::string> files{NewFile("c"), NewFile("a"), NewFile("b")};
        const DragOutcome outcome = DropOnList(files);
        QVERIFY(outcome.dropped);
        QCOMPARE(outcome.dropAction, Qt::CopyAction);
        QVERIFY(RowTexts() == files);
        QVERIFY(DroppedLines() == files);
        // The target just appends, so the window has to empty this list after each drop, or the
        // same names would come again with the next one.
        QVERIFY(dlg_->DroppedFiles.empty());
    }

    void aDroppedNameThatIsNotUtf8IsListedByteForByte() {
        Window();
        QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
        // The byte FF never occurs in valid UTF-8, so any detour through decoded text would lose
        // it.
        const std::string odd = NewFile("photo\xFF.jpg");
        // This file and the next bear the names a lossy conversion would produce. Since they
        // exist, such a mistake would list the wrong file instead of passing for a missing one.
        NewFile("photo?.jpg");
        NewFile("photo\xEF\xBF\xBD.jpg");
        // A file manager sends the name percent-encoded, byte by byte.
        const QUrl url(QStringLiteral("file://") +
                       QString::fromLatin1(QByteArray::fromStdString(odd).toPercentEncoding("/")));
        const auto data = Urls({url});
        const QPoint at = dlg_->lst->mapTo(dlg_.get(), dlg_->lst->rect().center());
        QVERIFY(DragAndDrop(*dlg_, at, *data, Qt::CopyAction).dropped);
        QVERIFY(RowTexts() == std::vector<std::string>{odd});
        // The log reads as UTF-8: the byte shows by its code.
        QVERIFY(DroppedLines() == std::vector<std::string>{home_->file("files/photo<0xFF>.jpg")});
    }

    void aDroppedFolderIsListedThenDiscarded() {
        Window();
        QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
        const std::string folder = Home() + "/files/folder";
        QVERIFY(::blanq::test::MakeFolder(folder));
        const std::string file = NewFile("f");
        QVERIFY(DropOnList({folder, file}).dropped);
        // The log names both, while the rows below hold the file alone: names are logged before
        // folders are sorted out.
        QVERIFY(DroppedLines() == (std::vector<std::string>{folder, file}));
        QVERIFY(RowTexts() == std::vector<std::string>{file});
    }

    void aDropPurgesTheRowsOfVanishedFiles() {
        Window();
        QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
        const std::string gone = NewFile("gone");
        const std::string kept = NewFile("kept");
        dlg_->AddFile(blanq::AnsiToWide(gone));
        dlg_->AddFile(blanq::AnsiToWide(kept));
        // Deleted after it was added, so its row is out of date when the drop arrives.
        QVERIFY(::unlink(gone.c_str()) == 0);
        const std::string dropped = NewFile("dropped");
        QVERIFY(DropOnList({dropped}).dropped);
        // The surviving row keeps its place and the new file comes after it.
        QVERIFY(RowTexts() == (std::vector<std::string>{kept, dropped}));
    }

    void aDragWithoutFilesIsRefusedByTheWindow() {
        Window();
        QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
        QMimeData text;
        // The text looks like a path on purpose: plain text must not be taken for a file name.
        text.setText(QStringLiteral("/not/a/drag/of/files"));
        const QPoint at = dlg_->lst->mapTo(dlg_.get(), dlg_->lst->rect().center());
        QVERIFY(!DragAndDrop(*dlg_, at, text, Qt::CopyAction | Qt::MoveAction).entered);
        QCOMPARE(dlg_->Rows().Count(), 0);
        QVERIFY(DroppedLines().empty());
    }
};

QTEST_MAIN(DragDropTest)
#include "U_DragDrop_qtest.moc"
