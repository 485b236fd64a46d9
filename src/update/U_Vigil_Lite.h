// The update check: one request to the maker's update service that names a program by product name, company name
// and version, answered with the newest version as plain text and compared with the program's own.
#pragma once

#include <QList>
#include <QPointer>
#include <QSslCertificate>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/CodePage.h"
#include "update/HttpClient.h"

class QObject;

namespace blanq {

class TQLog;

// The longest reply body taken; a version text needs a few dozen bytes. A longer body is cut and is no version.
inline constexpr std::size_t kMaxReplySize = 4096;
// A request without an answer for this long ends as a failed one.
inline constexpr std::chrono::milliseconds kDefaultRequestTimeout = std::chrono::seconds(60);

// The update service's base address (scheme, host, optional port): the environment variable BLANQ_UPDATE_URL when it
// is set and not empty, else the build setting. A trailing "/" is dropped.
std::string UpdateServiceBaseUrl();

// Everything runs on the user-interface thread; the request runs through its event loop.
class TVigilLite {
public:
    // Called when a check ends, with Busy already false and both result flags set; may start the next check.
    using DoneHandler = std::function<void(TVigilLite* sender)>;

    // The log is shared, not owned; it may be null.
    TVigilLite(TQLog* log, std::string logPrefix);
    // A request in flight is dropped and its completion never runs.
    ~TVigilLite();
    TVigilLite(const TVigilLite&) = delete;
    TVigilLite& operator=(const TVigilLite&) = delete;

    // Starts one check of the program at path and returns at once. owner is the parent of the request's HTTP
    // component (the main window); a check still running is dropped without its completion. Callers test Busy
    // first.
    void Check(const std::string& path, QObject* owner, DoneHandler onDone);

    // The HTTP component's done notification.
    void HttpRequestDone(HttpClient* sender, THttpRequest request, std::uint16_t error);

    std::uint32_t StartTick = 0;
    TQLog* Log = nullptr;
    bool Busy = false;
    DoneHandler OnDone;
    std::uint32_t OwnHigh = 0;
    std::uint32_t OwnLow = 0;
    std::string LogPrefix;
    std::string Reply;
    QPointer<HttpClient> Http;  // also goes when its owner goes
    bool NewerAvailable = false;
    bool ReplyValid = false;

    // How long a request may go without an answer.
    std::chrono::milliseconds RequestTimeout = kDefaultRequestTimeout;
    // The authorities a secure connection is verified against; empty: the system's.
    QList<QSslCertificate> TrustedAuthorities;
    // The code page the request spells the product and company names in: the system's.
    unsigned RequestCodePage = platform::ActiveCodePage();

private:
    void FreeHttp();
};

}  // namespace blanq
