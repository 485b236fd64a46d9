// The program's message box: a question or a notice with fixed captions and icons, answered by one button.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QMessageBox>

class QWidget;

namespace blanq {

// Answers: the button that ended the box. 0 means no box was shown.
// Where windows.h is included first these names are its own macros, with the same values.
#ifndef IDOK
inline constexpr int IDOK = 1;
#endif
#ifndef IDCANCEL
inline constexpr int IDCANCEL = 2;
#endif
#ifndef IDABORT
inline constexpr int IDABORT = 3;
#endif
#ifndef IDRETRY
inline constexpr int IDRETRY = 4;
#endif
#ifndef IDIGNORE
inline constexpr int IDIGNORE = 5;
#endif
#ifndef IDYES
inline constexpr int IDYES = 6;
#endif
#ifndef IDNO
inline constexpr int IDNO = 7;
#endif

// Button sets (the low four bits of the flags).
#ifndef MB_OK
inline constexpr unsigned MB_OK = 0x00;
#endif
#ifndef MB_OKCANCEL
inline constexpr unsigned MB_OKCANCEL = 0x01;
#endif
#ifndef MB_ABORTRETRYIGNORE
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x02;
#endif
#ifndef MB_YESNOCANCEL
inline constexpr unsigned MB_YESNOCANCEL = 0x03;
#endif
#ifndef MB_YESNO
inline constexpr unsigned MB_YESNO = 0x04;
#endif
#ifndef MB_RETRYCANCEL
inline constexpr unsigned MB_RETRYCANCEL = 0x05;
#endif
#ifndef MB_TYPEMASK
inline constexpr unsigned MB_TYPEMASK = 0x0F;
#endif

// Icons (the next four bits).
#ifndef MB_ICONERROR
inline constexpr unsigned MB_ICONERROR = 0x10;
#endif
#ifndef MB_ICONHAND
inline constexpr unsigned MB_ICONHAND = MB_ICONERROR;
#endif
#ifndef MB_ICONSTOP
inline constexpr unsigned MB_ICONSTOP = MB_ICONERROR;
#endif
#ifndef MB_ICONQUESTION
inline constexpr unsigned MB_ICONQUESTION = 0x20;
#endif
#ifndef MB_ICONWARNING
inline constexpr unsigned MB_ICONWARNING = 0x30;
#endif
#ifndef MB_ICONEXCLAMATION
inline constexpr unsigned MB_ICONEXCLAMATION = MB_ICONWARNING;
#endif
#ifndef MB_ICONINFORMATION
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
#endif
#ifndef MB_ICONASTERISK
inline constexpr unsigned MB_ICONASTERISK = MB_ICONINFORMATION;
#endif
#ifndef MB_ICONMASK
inline constexpr unsigned MB_ICONMASK = 0xF0;
#endif

// Button numbers of MessageQuery.
inline constexpr int kButtonsOk = 0;
inline constexpr int kButtonsYesNo = 1;
inline constexpr int kButtonsYesNoCancel = 2;
inline constexpr int kButtonsOkCancel = 3;

// Kind numbers of MessageQuery.
inline constexpr int kKindMessage = 0;
inline constexpr int kKindWarning = 1;
inline constexpr int kKindError = 2;
inline constexpr int kKindQuestion = 3;
inline constexpr int kKindInformation = 4;

// What a kind looks like: the caption (UTF-8) and the icon flag.
struct MessageKindStyle {
    std::string_view caption;
    unsigned iconFlag = 0;
};

// The button flags of a button number; an unknown number gives OK only.
unsigned MessageButtonFlags(int buttons);
// The caption and icon of a kind; an unknown kind has an empty caption and no icon.
MessageKindStyle MessageKindStyleOf(int kind);

// The answers a box of these flags offers, in their order; the first is the default.
std::vector<int> MessageBoxAnswers(unsigned flags);
// The answer that Escape and the close box give, or 0 when they must not end the box (a Yes/No question has to be
// answered).
int MessageBoxEscapeAnswer(unsigned flags);
// The icon the flags ask for.
QMessageBox::Icon MessageBoxIcon(unsigned flags);

// Shows a modal box over owner (which may be null) and returns the answer; 0 when no box could be shown (no
// application object, or not called on the user-interface thread). Texts are UTF-8.
int ShowMessageBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned flags);

// A box with the button set and the caption and icon of kind.
int MessageQuery(QWidget* owner, const std::string& text, int buttons, int kind);
// A question with Yes and No only: compare the answer with IDYES.
int AskYesNo(QWidget* owner, const std::string& text);

}  // namespace blanq
