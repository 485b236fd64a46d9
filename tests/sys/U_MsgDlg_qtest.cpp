/*
 * Checks the mapping of button and kind numbers to message box flags, icons and answers, then the
 * boxes that really come up. The table tests pair a _data slot, which fills rows, with the slot of
 * the same name, which Qt Test runs once per row. The box tests call a function that blocks in its
 * own modal event loop, so a BoxWatcher must be set up before the call: its timer fires inside
 * that loop, finds the box, records what it shows and ends it. The recorded values are compared
 * only after the call has returned.
 */
#include "sys/U_MsgDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <thread>

using namespace blanq;

namespace {

// Runs inspect on the box that the next modal call shows, from inside its own event loop. A box that the inspection
// did not end is ended after a while, so a fault shows as a failed check and not as a hanging test.
class BoxWatcher {
public:
    // A zero timer does not run here but at the next turn of an event loop, which is the one the
    // modal call starts. The callback holds this, so the watcher has to live on while it polls.
    explicit BoxWatcher(std::function<void(QMessageBox*)> inspect) : inspect_(std::move(inspect)) {
        QTimer::singleShot(0, [this] { Poll(); });
    }
    bool sawBox() const { return sawBox_; }

private:
    // Looks for the box up to 500 times, 10 ms apart, so it gives up after about five seconds and
    // sawBox() stays false.
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (++polls_ < 500) QTimer::singleShot(10, [this] { Poll(); });
            return;
        }
        sawBox_ = true;
        // The box may be gone by the time the timer below fires, perhaps during a later test.
        // QPointer turns null when its object is destroyed, so done() is then not called on a dead
        // box.
        QPointer<QMessageBox> guard(box);
        inspect_(box);
        QTimer::singleShot(5000, [guard] {
            if (guard) guard->done(0);
        });
    }

    std::function<void(QMessageBox*)> inspect_;
    bool sawBox_ = false;
    int polls_ = 0;
};

// Joins the box's buttons into one flag set, so that their order does not matter in a comparison.
// A button that is not a standard one yields NoButton, which is 0 and adds nothing.
QMessageBox::StandardButtons ButtonsOf(const QMessageBox* box) {
    QMessageBox::StandardButtons buttons;
    for (QAbstractButton* b : box->buttons()) buttons |= box->standardButton(b);
    return buttons;
}

}  // namespace

class MsgDlgTest : public QObject {
    Q_OBJECT

private slots:
    void buttonFlags_data();
    void buttonFlags();
    void kindStyle_data();
    void kindStyle();
    void answersOfFlags_data();
    void answersOfFlags();
    void askYesNoMustBeAnswered();
    void unknownKindAndButtonsGiveAPlainOkBox();
    void yesNoCancelEndsWithCancelOnEscape();
    void noBoxOffTheUserInterfaceThread();
};

void MsgDlgTest::buttonFlags_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<unsigned>("flags");
    QTest::newRow("0 OK") << 0 << MB_OK;
    QTest::newRow("1 Yes/No") << 1 << MB_YESNO;
    QTest::newRow("2 Yes/No/Cancel") << 2 << MB_YESNOCANCEL;
    QTest::newRow("3 OK/Cancel") << 3 << MB_OKCANCEL;
    QTest::newRow("4 unknown") << 4 << MB_OK;
    QTest::newRow("9 unknown") << 9 << MB_OK;
    QTest::newRow("-1 unknown") << -1 << MB_OK;
}

void MsgDlgTest::buttonFlags() {
    QFETCH(int, buttons);
    QFETCH(unsigned, flags);
    QCOMPARE(MessageButtonFlags(buttons), flags);
}

// Qt Test checks the type of each streamed cell against its column, hence 0u for the unsigned
// column and QString() for an empty caption.
void MsgDlgTest::kindStyle_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<unsigned>("iconFlag");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::newRow("0 message") << 0 << QStringLiteral("消息") << 0u << QMessageBox::NoIcon;
    QTest::newRow("1 warning") << 1 << QStringLiteral("警告") << MB_ICONWARNING << QMessageBox::Warning;
    QTest::newRow("2 error") << 2 << QStringLiteral("错误") << MB_ICONERROR << QMessageBox::Critical;
    QTest::newRow("3 question") << 3 << QStringLiteral("问题") << MB_ICONQUESTION << QMessageBox::Question;
    QTest::newRow("4 information") << 4 << QStringLiteral("信息") << MB_ICONINFORMATION << QMessageBox::Information;
    QTest::newRow("5 unknown") << 5 << QString() << 0u << QMessageBox::NoIcon;
    QTest::newRow("7 unknown") << 7 << QString() << 0u << QMessageBox::NoIcon;
    QTest::newRow("-1 unknown") << -1 << QString() << 0u << QMessageBox::NoIcon;
}

void MsgDlgTest::kindStyle() {
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(unsigned, iconFlag);
    QFETCH(QMessageBox::Icon, icon);
    const MessageKindStyle style = MessageKindStyleOf(kind);
    // The caption is UTF-8 and is converted by its stated length, not up to a terminating NUL.
    QCOMPARE(QString::fromUtf8(style.caption.data(), static_cast<qsizetype>(style.caption.size())), caption);
    QCOMPARE(style.iconFlag, iconFlag);
    QCOMPARE(MessageBoxIcon(style.iconFlag), icon);
}

// An escape value of 0 means that Escape gives no answer, as for Yes/No and Abort/Retry/Ignore,
// which have no Cancel. OK alone answers IDOK. The row with an icon shows that icon bits must not
// disturb the choice of buttons.
void MsgDlgTest::answersOfFlags_data() {
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("escape");
    QTest::newRow("OK") << MB_OK << QList<int>{IDOK} << IDOK;
    QTest::newRow("OK/Cancel") << MB_OKCANCEL << QList<int>{IDOK, IDCANCEL} << IDCANCEL;
    QTest::newRow("Abort/Retry/Ignore") << MB_ABORTRETRYIGNORE << QList<int>{IDABORT, IDRETRY, IDIGNORE} << 0;
    QTest::newRow("Yes/No/Cancel") << MB_YESNOCANCEL << QList<int>{IDYES, IDNO, IDCANCEL} << IDCANCEL;
    QTest::newRow("Yes/No") << MB_YESNO << QList<int>{IDYES, IDNO} << 0;
    QTest::newRow("Yes/No with icon") << (MB_YESNO | MB_ICONQUESTION) << QList<int>{IDYES, IDNO} << 0;
    QTest::newRow("Retry/Cancel") << MB_RETRYCANCEL << QList<int>{IDRETRY, IDCANCEL} << IDCANCEL;
    QTest::newRow("unknown set") << 0x0Eu << QList<int>{IDOK} << IDOK;
}

void MsgDlgTest::answersOfFlags() {
    QFETCH(unsigned, flags);
    QFETCH(QList<int>, answers);
    QFETCH(int, escape);
    const std::vector<int> got = MessageBoxAnswers(flags);
    QCOMPARE(QList<int>(got.begin(), got.end()), answers);
    QCOMPARE(MessageBoxEscapeAnswer(flags), escape);
}

// Shows that a Yes/No box can be left by its buttons alone. The lambda only records: a QCOMPARE
// that failed inside it would return from the lambda, before the click that ends the box.
void MsgDlgTest::askYesNoMustBeAnswered() {
    QWidget owner;
    owner.show();
    bool stillOpenAfterEscape = false;
    bool stillOpenAfterClose = false;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString text;
    bool yesIsDefault = false;
    bool ownedByWindow = false;

    BoxWatcher watcher([&](QMessageBox* box) {
        title = box->windowTitle();
        icon = box->icon();
        buttons = ButtonsOf(box);
        text = box->text();
        yesIsDefault = box->defaultButton() == box->button(QMessageBox::Yes);
        ownedByWindow = box->parentWidget() == &owner;

        // Escape goes first to the box and then to the focused child, where a user's key press
        // would arrive. Pending events are handled before the box's visibility is read.
        QTest::keyClick(box, Qt::Key_Escape);
        if (QWidget* focus = box->focusWidget()) QTest::keyClick(focus, Qt::Key_Escape);
        QCoreApplication::processEvents();
        stillOpenAfterEscape = box->isVisible();

        // Tries both ways of closing: an event sent straight to the handler, and close(). A new
        // QCloseEvent starts out accepted, so isAccepted() turns false only if the handler refuses
        // it.
        QCloseEvent close;
        QCoreApplication::sendEvent(box, &close);
        const bool closedByClose = box->close();
        stillOpenAfterClose = !close.isAccepted() && !closedByClose && box->isVisible();

        // Ends the modal loop. No is clicked because Yes is the default, so IDNO can't come from
        // the default button.
        box->button(QMessageBox::No)->click();
    });
    const int answer = AskYesNo(&owner, "一个新版本的 Blanq 可用. 你想下载吗? <b>not markup</b>");

    QVERIFY(watcher.sawBox());
    QCOMPARE(title, QStringLiteral("问题"));
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    QCOMPARE(text, QStringLiteral("一个新版本的 Blanq 可用. 你想下载吗? <b>not markup</b>"));
    QVERIFY(yesIsDefault);
    QVERIFY(ownedByWindow);
    QVERIFY(stillOpenAfterEscape);
    QVERIFY(stillOpenAfterClose);
    QCOMPARE(answer, IDNO);
}

// The third argument picks the buttons and the fourth the kind, so 9 and 7 are both unknown. Title
// and icon start with values that differ from the expected ones, so a box that was never inspected
// can't pass.
void MsgDlgTest::unknownKindAndButtonsGiveAPlainOkBox() {
    QString title = QStringLiteral("unset");
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons;
    BoxWatcher watcher([&](QMessageBox* box) {
        title = box->windowTitle();
        icon = box->icon();
        buttons = ButtonsOf(box);
        // A box with OK alone may be dismissed: Escape answers OK.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    const int answer = MessageQuery(nullptr, "plain", 9, 7);

    QVERIFY(watcher.sawBox());
    QCOMPARE(title, QString());
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(answer, IDOK);
}

void MsgDlgTest::yesNoCancelEndsWithCancelOnEscape() {
    QString title;
    BoxWatcher watcher([&](QMessageBox* box) {
        title = box->windowTitle();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    const int answer = MessageQuery(nullptr, "choose", 2, 0);
    QVERIFY(watcher.sawBox());
    QCOMPARE(title, QStringLiteral("消息"));
    QCOMPARE(answer, IDCANCEL);
}

// The main thread waits in join() and runs no event loop, so a call that waited for it would hang
// here. The answer must become 0, which the starting value of -1 tells apart from a call that
// never returned a result.
void MsgDlgTest::noBoxOffTheUserInterfaceThread() {
    int answer = -1;
    std::thread worker([&] { answer = AskYesNo(nullptr, "from a worker"); });
    worker.join();
    QCOMPARE(answer, 0);
}

// Creates the QApplication that widgets need and runs the slots. The .moc file has to be included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(MsgDlgTest)
#include "U_MsgDlg_qtest.moc"
