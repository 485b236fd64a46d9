// Opening documents, addresses and programs the way the desktop shell does, without any error box of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace blanq {

// Show commands of a started program. The desktop's window manager decides how a new window appears, so they are
// accepted and passed nowhere.
// Where windows.h is included first these names are its own macros, with the same values.
#ifndef SW_HIDE
inline constexpr int SW_HIDE = 0;
#endif
#ifndef SW_SHOWNORMAL
inline constexpr int SW_SHOWNORMAL = 1;
#endif
#ifndef SW_NORMAL
inline constexpr int SW_NORMAL = 1;
#endif
#ifndef SW_SHOWMINIMIZED
inline constexpr int SW_SHOWMINIMIZED = 2;
#endif
#ifndef SW_SHOWMAXIMIZED
inline constexpr int SW_SHOWMAXIMIZED = 3;
#endif
#ifndef SW_MAXIMIZE
inline constexpr int SW_MAXIMIZE = 3;
#endif
#ifndef SW_SHOWNOACTIVATE
inline constexpr int SW_SHOWNOACTIVATE = 4;
#endif
#ifndef SW_SHOW
inline constexpr int SW_SHOW = 5;
#endif
#ifndef SW_MINIMIZE
inline constexpr int SW_MINIMIZE = 6;
#endif
#ifndef SW_SHOWMINNOACTIVE
inline constexpr int SW_SHOWMINNOACTIVE = 7;
#endif
#ifndef SW_SHOWNA
inline constexpr int SW_SHOWNA = 8;
#endif
#ifndef SW_RESTORE
inline constexpr int SW_RESTORE = 9;
#endif
#ifndef SW_SHOWDEFAULT
inline constexpr int SW_SHOWDEFAULT = 10;
#endif

// The window a launch is made for. Launch failures show nothing, so nothing is ever shown over it.
using ShellOwnerWindow = void*;

// Opens file: its %NAME% references are expanded from the environment first. An executable file is started as a
// program with parameters split into its argument list; an address (http:, https:, mailto:, file: ...) or an existing
// document or folder goes to the desktop's opener, and parameters do not apply to it. The verb may be empty or "open";
// any other verb has no counterpart here and fails. False when nothing was started; no message is ever shown.
bool ShellRun(const std::string& file, const std::string& parameters, const std::string& verb, int showCommand);

// As ShellRun without the expansion of %NAME% references; a relative file is looked up in directory when one is
// given, and a program is started with directory as its working folder.
bool ShellOpen(ShellOwnerWindow owner, const std::string& operation, const std::string& file,
               const std::string& parameters, const std::string& directory, int showCommand);

// Replaces every %NAME% whose variable is set by its value; an unknown or empty name stays as written, and its
// closing "%" may open the next reference.
std::string ExpandEnvironmentReferences(std::string_view text);

// Splits a parameter text into arguments as a started program's runtime splits its command line: blanks separate,
// double quotes group (a doubled quote inside a group is one quote), backslashes are literal except before a quote,
// where each pair gives one backslash and an odd one makes the quote literal.
std::vector<std::string> SplitParameters(std::string_view parameters);

// True when text begins with an address scheme: a letter, then letters, digits, "+", "-" or ".", then ":", at least
// two characters before the colon.
bool HasAddressScheme(std::string_view text);

}  // namespace blanq
