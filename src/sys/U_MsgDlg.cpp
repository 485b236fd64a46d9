#include "sys/U_MsgDlg.h"

#include <array>
#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QString>
#include <QThread>

namespace blanq {
namespace {

// The captions are views of string literals, so a style copied out of the table stays valid for
// the program's whole run.
constexpr std::string_view kCaptionMessage = "消息";
constexpr std::string_view kCaptionWarning = "警告";
constexpr std::string_view kCaptionError = "错误";
constexpr std::string_view kCaptionQuestion = "问题";
constexpr std::string_view kCaptionInformation = "信息";

struct ButtonsRow {
    int buttons;
    unsigned flags;
};
// Abort/Retry/Ignore and Retry/Cancel have no button number; they are reached only by passing
// their flags to ShowMessageBox directly.
constexpr std::array<ButtonsRow, 4> kButtonsTable{{
    {kButtonsOk, MB_OK},
    {kButtonsYesNo, MB_YESNO},
    {kButtonsYesNoCancel, MB_YESNOCANCEL},
    {kButtonsOkCancel, MB_OKCANCEL},
}};

struct KindRow {
    int kind;
    MessageKindStyle style;
};
constexpr std::array<KindRow, 5> kKindTable{{
    {kKindMessage, {kCaptionMessage, 0}},
    {kKindWarning, {kCaptionWarning, MB_ICONWARNING}},
    {kKindError, {kCaptionError, MB_ICONERROR}},
    {kKindQuestion, {kCaptionQuestion, MB_ICONQUESTION}},
    {kKindInformation, {kCaptionInformation, MB_ICONINFORMATION}},
}};

// A set without Cancel or a lone OK has no answer for Escape and the close box: the user has to pick one.
struct AnswersRow {
    unsigned type;
    std::array<int, 3> answers;  // 0 ends a shorter list
    int escapeAnswer;
};
// The OK row has to stay first, as AnswersOf falls back to the front of the table. Within a row
// the first answer becomes the default button.
constexpr std::array<AnswersRow, 6> kAnswersTable{{
    {MB_OK, {IDOK, 0, 0}, IDOK},
    {MB_OKCANCEL, {IDOK, IDCANCEL, 0}, IDCANCEL},
    {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, 0},
    {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
    {MB_YESNO, {IDYES, IDNO, 0}, 0},
    {MB_RETRYCANCEL, {IDRETRY, IDCANCEL, 0}, IDCANCEL},
}};

struct IconRow {
    unsigned flag;
    QMessageBox::Icon icon;
};
constexpr std::array<IconRow, 4> kIconTable{{
    {MB_ICONERROR, QMessageBox::Critical},
    {MB_ICONQUESTION, QMessageBox::Question},
    {MB_ICONWARNING, QMessageBox::Warning},
    {MB_ICONINFORMATION, QMessageBox::Information},
}};

struct StandardButtonRow {
    int answer;
    QMessageBox::StandardButton button;
};
// Needs a row for every answer used in kAnswersTable; one without a row would be shown as an OK
// button.
constexpr std::array<StandardButtonRow, 7> kStandardButtonTable{{
    {IDOK, QMessageBox::Ok},
    {IDCANCEL, QMessageBox::Cancel},
    {IDABORT, QMessageBox::Abort},
    {IDRETRY, QMessageBox::Retry},
    {IDIGNORE, QMessageBox::Ignore},
    {IDYES, QMessageBox::Yes},
    {IDNO, QMessageBox::No},
}};

const AnswersRow& AnswersOf(unsigned flags) {
    // For example, 0x24 leaves 0x04, the Yes/No set; the icon bits play no part here.
    const unsigned type = flags & MB_TYPEMASK;
    for (const AnswersRow& row : kAnswersTable)
        if (row.type == type) return row;
    return kAnswersTable.front();  // a set this program does not know: OK only
}

QMessageBox::StandardButton StandardButtonOf(int answer) {
    for (const StandardButtonRow& row : kStandardButtonTable)
        if (row.answer == answer) return row.button;
    return QMessageBox::Ok;
}

// Qt lets Escape and the close box end any box by picking a "No"-like button; a question without Cancel must be
// answered instead.
class MessageBoxWindow : public QMessageBox {
public:
    MessageBoxWindow(QWidget* owner, bool dismissable) : QMessageBox(owner), dismissable_(dismissable) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!dismissable_ && event->matches(QKeySequence::Cancel)) {
            // Accepting the event marks it as handled, so it is not passed on to the parent
            // widget.
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        if (!dismissable_) {
            // An ignored close event leaves the window open, and the modal loop goes on.
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    const bool dismissable_;
};

}  // namespace

unsigned MessageButtonFlags(int buttons) {
    for (const ButtonsRow& row : kButtonsTable)
        if (row.buttons == buttons) return row.flags;
    return MB_OK;
}

MessageKindStyle MessageKindStyleOf(int kind) {
    for (const KindRow& row : kKindTable)
        if (row.kind == kind) return row.style;
    return {};
}

std::vector<int> MessageBoxAnswers(unsigned flags) {
    std::vector<int> answers;
    // AnswersOf refers into a constant table, so the list outlives the loop. Yes/No gives 6 and 7,
    // its closing 0 left out.
    for (const int answer : AnswersOf(flags).answers)
        if (answer != 0) answers.push_back(answer);
    return answers;
}

int MessageBoxEscapeAnswer(unsigned flags) { return AnswersOf(flags).escapeAnswer; }

QMessageBox::Icon MessageBoxIcon(unsigned flags) {
    // The icon bits are compared as one number, not tested singly: 0x30, the warning, contains the
    // bits of both error and question.
    const unsigned icon = flags & MB_ICONMASK;
    for (const IconRow& row : kIconTable)
        if (row.flag == icon) return row.icon;
    return QMessageBox::NoIcon;
}

int ShowMessageBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned flags) {
    // The cast gives null without an application object and also for a plain QCoreApplication,
    // which cannot show widgets. Both cases return before a widget is made.
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return 0;

    const int escapeAnswer = MessageBoxEscapeAnswer(flags);
    MessageBoxWindow box(owner, escapeAnswer != 0);
    box.setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    box.setTextFormat(Qt::PlainText);  // a file name or a server's text is shown as written, never as markup
    box.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    box.setIcon(MessageBoxIcon(flags));

    // Remembers which answer each button stands for. The box owns the buttons, so the pointers are
    // good until it goes out of scope.
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (const int answer : MessageBoxAnswers(flags)) {
        QPushButton* button = box.addButton(StandardButtonOf(answer));
        buttons.emplace_back(button, answer);
        if (buttons.size() == 1) box.setDefaultButton(button);
        // With an Escape answer of 0 this never holds, as the list contains no 0. In an OK-only
        // box the one button is both default and Escape button.
        if (answer == escapeAnswer) box.setEscapeButton(button);
    }

    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    // The answer is found by the button's address; if no button was clicked, nothing matches and
    // the result is 0.
    for (const auto& [button, answer] : buttons)
        if (button == clicked) return answer;
    return 0;
}

int MessageQuery(QWidget* owner, const std::string& text, int buttons, int kind) {
    const MessageKindStyle style = MessageKindStyleOf(kind);
    // The two flags use separate bits and can simply be joined: Yes/No 0x04 and question 0x20 give
    // 0x24.
    return ShowMessageBox(owner, text, std::string(style.caption), MessageButtonFlags(buttons) | style.iconFlag);
}

int AskYesNo(QWidget* owner, const std::string& text) {
    return MessageQuery(owner, text, kButtonsYesNo, kKindQuestion);
}

}  // namespace blanq
