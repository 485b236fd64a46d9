// What every request of the update check shares: whether TLS can be had, the fall-back to plain HTTP when it cannot,
// the request settings of a browser, and the encoding of query values.
#pragma once

#include <string>
#include <string_view>

namespace blanq {

class HttpClient;

// Loads the TLS library once (it stays loaded for the process) and tells whether secure connections can be made.
bool IsSslAvailable();

// The address as it is; an address beginning with "https" (ASCII case ignored) becomes "http" plus the rest after
// its first five characters, without leading and trailing blanks and control characters, when TLS cannot be had.
// TLS is asked about only for such an address.
std::string AdjustUrlForSsl(const std::string& address);

// The User-Agent, HTTP version, Accept and Accept-Language of a browser.
void CustomizeHttpClient(HttpClient& component);

// A query value in percent-encoded form, byte by byte over the UTF-8 text: ASCII letters, digits, "-", "." and "_"
// as they are, a space as %20, every other byte as "%" and two upper-case hexadecimal digits ("~" gives %7E).
std::string UrlEncode(std::string_view text);

// A name for the request's query: its bytes in codePage (on Windows the system's, as the service expects them; "?"
// for a character the code page cannot hold), percent-encoded. POSIX sends the UTF-8 bytes.
std::string RequestValue(std::string_view text, unsigned codePage);

}  // namespace blanq
