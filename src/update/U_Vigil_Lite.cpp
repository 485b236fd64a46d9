#include "update/U_Vigil_Lite.h"

#include <BuildSettings.h>

#include "log/U_Log.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "update/U_HTTP_Custo.h"
#include "update/U_Version.h"
#include "update/U_VigilFct_Identity.h"
#include "update/U_VigilFct_Text.h"
#include "update/U_VigilFct_VersionText.h"

namespace blanq {
namespace {

// Log texts.
constexpr char kInitialising[] = " 更新自检: 初始化";
constexpr char kServerError[] = " 更新自检: 服务器错误 (";
constexpr char kServerReply[] = " 更新自检: 服务器回复 ";
constexpr char kReplyTimeIn[] = " 在 ";
constexpr char kReplyTimeUnit[] = "ms";
constexpr char kClosing[] = ")";
// Before the status of a reply that is no answer, so that it reads apart from the client's own error numbers.
constexpr char kHttpStatus[] = "HTTP ";
constexpr char kNoSsl[] = "VigilLite : No SSL / Back to HTTP";

// The request.
constexpr char kBaseUrlVariable[] = "BLANQ_UPDATE_URL";
constexpr char kCheckPath[] = "/vigil/check.php";
constexpr char kQueryStart[] = "?uid=0";
constexpr char kProductNameKey[] = "&ProductName=";
constexpr char kCompanyKey[] = "&Company=";
constexpr char kHighKey[] = "&VH=";
constexpr char kLowKey[] = "&VL=";

}  // namespace

std::string UpdateServiceBaseUrl() {
    std::string base = platform::EnvironmentValue(kBaseUrlVariable).value_or(std::string());
    if (base.empty()) base = build::kUpdateUrl;
    if (base.ends_with('/')) base.pop_back();
    return base;
}

TVigilLite::TVigilLite(TQLog* log, std::string logPrefix) : Log(log), LogPrefix(std::move(logPrefix)) {}

TVigilLite::~TVigilLite() {
    OnDone = nullptr;
    FreeHttp();
}

void TVigilLite::FreeHttp() {
    delete Http.data();
    Http = nullptr;
}

void TVigilLite::Check(const std::string& path, QObject* owner, DoneHandler onDone) {
    // 1. A check still under way is dropped with its client.
    FreeHttp();
    // 2. Busy until the answer; the flags of the last check are reset.
    Busy = true;
    NewerAvailable = false;
    ReplyValid = false;
    // 3. The log says a check begins.
    TQLog::Add(Log, LogPrefix + kInitialising, kLogInfo);
    // 4. Who hears of the end.
    OnDone = std::move(onDone);
    // 5. The program's product and company names, as the service knows them.
    const TDisplayedFileInfo identity = GetDisplayedFileInfo(path);
    // 6. Its version, split in the two halves the request carries.
    const TVigilVersion own(GetDisplayedVersion(path));
    OwnHigh = own.High();
    OwnLow = own.Low();
    // 7. The request address, every value encoded, the names in the bytes of the system's code page.
    const std::string address = UpdateServiceBaseUrl() + kCheckPath + kQueryStart + kProductNameKey +
                                RequestValue(identity.ProductName, RequestCodePage) + kCompanyKey +
                                RequestValue(identity.CompanyName, RequestCodePage) + kHighKey + own.HighText() +
                                kLowKey + own.LowText();
    // 8. No reply yet.
    Reply.clear();
    // 9. A new client, with the limits of this check.
    Http = new HttpClient(owner);
    Http->TrustedAuthorities = TrustedAuthorities;
    Http->MaxBodySize = kMaxReplySize;
    Http->Timeout = RequestTimeout;
    // 10. The request settings of a browser (agent, HTTP version, languages).
    CustomizeHttpClient(*Http);
    // 11. The end of the request comes back here.
    Http->OnRequestDone = [this](HttpClient* sender, THttpRequest request, std::uint16_t error) {
        HttpRequestDone(sender, request, error);
    };
    // 12. No proxy of an earlier use.
    Http->ProxyHost.clear();
    Http->ProxyPort.clear();
    Http->ProxyUsername.clear();
    Http->ProxyPassword.clear();
    // 13. Plain HTTP where TLS cannot be had, which the verbose log tells.
    Http->URL = AdjustUrlForSsl(address);
    if (!SameTextAscii(Http->URL, address)) TQLog::Add(Log, kNoSsl, kLogVerbose);
    // 14. The body goes to Reply.
    Http->RcvdStream = &Reply;
    // 15. The time of the round trip counts from here; the request leaves.
    StartTick = platform::TickCount();
    try {
        Http->GetASync();
    } catch (...) {
        // The check stays busy; nothing more is said about it.
    }
}

void TVigilLite::HttpRequestDone(HttpClient* sender, THttpRequest request, std::uint16_t error) {
    const bool arrived = error == 0 && request == THttpRequest::httpGET;
    // Only a reply of the 2xx class is the service's answer: an error page ("404 Not Found", "500") says nothing of a
    // version, whatever its body reads.
    const int status = sender ? sender->StatusCode() : 0;
    if (arrived && (status < 200 || status > 299)) {
        TQLog::Add(Log, LogPrefix + kServerError + kHttpStatus + std::to_string(status) + kClosing, kLogError);
    } else if (arrived) {
        const std::string text = Reply;
        // A body cut at the cap is no version, whatever its first bytes say.
        const bool cut = sender && sender->BodyCut();
        const TVigilVersion version(cut ? std::string_view() : std::string_view(text));
        const auto elapsed = static_cast<std::int32_t>(platform::TickCount() - StartTick);
        TQLog::Add(Log,
                   LogPrefix + kServerReply + version.Text() + kReplyTimeIn + std::to_string(elapsed) + kReplyTimeUnit,
                   kLogInfo);
        if (!version.IsValid()) TQLog::Add(Log, LogPrefix + kServerError + text + kClosing, kLogVerbose);
        ReplyValid = version.IsValid();
        NewerAvailable = version.IsNewerThanParts(OwnHigh, OwnLow);
    } else {
        TQLog::Add(Log, LogPrefix + kServerError + std::to_string(error) + kClosing, kLogError);
    }
    Busy = false;
    // A copy: the handler may start the next check, which replaces OnDone.
    const DoneHandler done = OnDone;
    if (done) done(this);
}

}  // namespace blanq
