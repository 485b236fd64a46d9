// Texts from outside (file names, the program's path, a server's reply) made fit for one line of the log.
#pragma once

#include <string>
#include <string_view>

namespace blanq {

// The UTF-8 text with every character that could break a line or turn its reading around made visible: the C0
// controls as their signs U+2400 to U+241F (NUL as "␀", a line feed as "␊"), DEL as "␡", and the C1 controls, the
// bidirectional marks, embeddings, overrides and isolates (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and
// the line and paragraph separators (U+2028, U+2029) as "<U+XXXX>". Everything else, bytes that are no UTF-8
// included, stays as it is. What comes out holds none of these characters, so a second pass changes nothing.
std::string EscapeForLog(std::string_view text);

}  // namespace blanq
