// Texts from outside (file names, the program's path, a server's reply, the system's words) made fit for one line of
// the log.
#pragma once

#include <string>
#include <string_view>

namespace blanq {

// The text as valid UTF-8 in which every character that could break a line, turn its reading around or hide in it
// is made visible:
// - the C0 controls as their signs U+2400 to U+241F (NUL as "␀", a line feed as "␊"), DEL as "␡";
// - the C1 controls, the line and paragraph separators (U+2028, U+2029) and every format character (Unicode's
//   category Cf: the soft hyphen, the zero-width characters, the bidirectional marks, embeddings, overrides and
//   isolates, the byte-order mark, the tag characters and the rest) as "<U+XXXX>";
// - every byte that is not part of valid UTF-8 as "<0xXX>": a stray continuation byte, a sequence cut short, an
//   overlong form, an encoded surrogate or a code above U+10FFFF shows each of its bytes so.
// Everything else stays as it is. What comes out holds none of these, so a second pass changes nothing, and a tool
// that reads UTF-8 (grep) reads every line.
std::string EscapeForLog(std::string_view text);

// A UTF-16 name as EscapeForLog shows its 8-bit form. A lone surrogate U+DC80 to U+DCFF stands for a byte of a name
// that is no UTF-8 (as the program spells such a byte) and shows as that byte ("<0xE9>"); any other lone surrogate,
// which an 8-bit text cannot hold, shows by its code ("<U+D800>").
std::string EscapeForLog(std::u16string_view text);

}  // namespace blanq
