// File names as they reach the program from the user's hand (command lines, hand-overs, drops, the open dialog),
// made into the full path of the file the user meant, the same way for every source.
#pragma once

#include <string>
#include <string_view>

namespace blanq {

// True for a name that begins at the file system's root.
bool IsAbsolutePath(std::string_view name);
bool IsAbsolutePath(std::u16string_view name);

// The name made absolute against folder when it is relative, then cleaned by its text alone: "." segments and
// repeated delimiters go. Nothing else changes: a link is never resolved and ".." never folded, as either could
// name another file than the one meant (a ".." after a link leads out of the link's target). A trailing delimiter
// stays, so a name that can only mean a folder never comes to mean a file. An empty name stays empty; a relative
// name stays relative when folder is empty or relative itself.
std::string MakeAbsolutePath(std::string_view name, std::string_view folder);
std::u16string MakeAbsolutePath(std::u16string_view name, std::u16string_view folder);

// The name made absolute against this process's working folder, the way the system resolves it (on Windows a name
// from the root, "\\x", lies on the working folder's drive and "D:x" in drive D:'s own current folder), then cleaned
// as above. A name the system would take for something else (see IsUnusableName) comes back as it was given.
std::string MakeAbsolutePath(std::string_view name);

// A name holding a NUL byte: the system would read it only up to there, and so act on another file.
bool HoldsNul(std::string_view name);
bool HoldsNul(std::u16string_view name);

// A name that is never listed, from whatever source: it holds a NUL, or the system would act on it as on another
// object than the file it spells (on Windows a device, a stream of a file, a name whose trailing dots or spaces the
// system strips).
bool IsUnusableName(std::string_view name);
bool IsUnusableName(std::u16string_view name);

// The name for a log line and for the row's tooltip: a NUL shows as the sign "␀", every other character that could
// break the line, turn it around or hide in it, and each byte that is no UTF-8, as EscapeForLog shows them, so the
// name is one line of text and reads as it is.
std::string NameForLog(std::string_view name);
// A UTF-16 name the same way; a lone surrogate of a Windows name shows by its code ("<U+D800>").
std::string NameForLog(std::u16string_view name);

}  // namespace blanq
