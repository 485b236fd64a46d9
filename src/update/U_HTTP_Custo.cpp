#include "update/U_HTTP_Custo.h"

#include <QSslSocket>

#include "platform/CodePage.h"
#include "update/HttpClient.h"
#include "update/U_VigilFct_Text.h"

namespace blanq {
namespace {

constexpr char kSecureScheme[] = "https";
constexpr char kPlainScheme[] = "http";

constexpr char kAgent[] = "Mozilla/5.0";
constexpr char kRequestVer[] = "1.1";
constexpr char kAccept[] = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr char kAcceptLanguage[] = "fr,fr-fr;q=0.8,en-us;q=0.5,en;q=0.3";

}  // namespace

bool IsSslAvailable() {
    // Qt loads its TLS backend and the OpenSSL 3 libraries on first use, once per process; older OpenSSL generations
    // are never taken.
    return QSslSocket::supportsSsl();
}

std::string AdjustUrlForSsl(const std::string& address) {
    if (!StartsText(address, kSecureScheme) || IsSslAvailable()) return address;
    return TrimText(std::string(kPlainScheme) + address.substr(5));
}

void CustomizeHttpClient(HttpClient& component) {
    component.Agent = kAgent;
    component.RequestVer = kRequestVer;
    component.Accept = kAccept;
    component.AcceptLanguage = kAcceptLanguage;
}

std::string UrlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Through unsigned char a byte above 0x7F shifts to an index from 8 to 15 instead of a
        // negative one: 0xC3 gives "%C3".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_';
        if (plain) {
            out += c;
        } else if (byte == ' ') {
            out += "%20";
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string RequestValue(std::string_view text, unsigned codePage) {
    return UrlEncode(platform::Utf8ToCodePage(text, codePage));
}

}  // namespace blanq
