// The launcher's only network access: blocking GET requests over WinHTTP with
// byte caps, fixed time-outs, the "Lumaro/2.0" user agent and a process-wide
// cancel flag, plus the image download used for cover and banner art.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "library/slim_sync.h"

namespace ql {

constexpr uint64_t kJsonByteCap = 2097152;    // 2 MiB
constexpr uint64_t kImageByteCap = 16777216;  // 16 MiB
constexpr uint64_t kMinImageBytes = 2048;

// Overall limit of one call, redirects included, on top of the per-phase
// time-outs: every byte resets WinHTTP's receive time-out, so a server that
// trickles its reply would otherwise hold the caller for ever.
constexpr uint32_t kJsonDeadlineMs = 30000;
constexpr uint32_t kImageDeadlineMs = 60000;

// While set, no request starts and one in progress is abandoned at its next
// step. Set by MetadataManager::stop, cleared by MetadataManager::start.
// All three globals below live until the process ends (a detached worker may
// still use them during exit).
extern std::atomic<bool> g_httpCancel;

// The request registered last and not yet finished (one slot for the program).
struct ActiveHttpRequest {
    void* handle = nullptr;     // WinHTTP request handle
    bool takenByStop = false;   // abortActiveHttpRequest closed it: its owner must not
};
extern ActiveHttpRequest* g_activeHttpReq;
extern SlimMutex& g_activeHttpMtx;  // guards g_activeHttpReq only

// Takes the request in the slot and closes its handle, so the transfer fails
// where WinHTTP allows (under Wine a blocking call still runs to its time-out).
void abortActiveHttpRequest();

// What a request saw besides its body.
struct HttpReplyInfo {
    int status = 0;          // final status, 0 when no reply was read
    bool truncated = false;  // the body was cut at the byte cap
    bool timedOut = false;   // the call's deadline passed: a failed transfer
};

// A transfer runs on a helper thread; one that WinHTTP keeps blocked past its
// call's deadline is left to end by itself. At most this many helpers run at
// once: a call finding them all busy waits for one within its deadline, and
// fails as timed out if none ends.
// A call that finds every slot held by a helper already past its deadline
// fails within about a second instead.
constexpr int kMaxHttpHelperThreads = 4;
int runningHttpHelperThreads();
// After g_httpCancel was set: the calls waiting for a slot or for their
// transfer return at once (failed).
void wakeHttpWaiters();

// GET `url` (UTF-8). True only for a 2xx reply with a non-empty body and no
// cancellation; a body larger than `maxBytes` ends at exactly `maxBytes` (see
// `info->truncated`). `body` is always emptied first. `bearerToken` (empty for
// none) is sanitised and sent as "Authorization: Bearer"; `extraHeaders` are
// "\r\n"-separated UTF-16 lines without a final break.
// Redirects are followed by hand (at most 10): never from https to http, http
// only to loopback hosts while a test base is configured, and the token goes
// only to the scheme, host and port it was first sent to.
// The whole call ends within `deadlineMs` (failing, `info->timedOut` set).
bool winHttpGetBytes(const std::string& url, std::string& body, const std::string& bearerToken,
                     const std::wstring& extraHeaders, uint64_t maxBytes,
                     HttpReplyInfo* info = nullptr, uint32_t deadlineMs = kJsonDeadlineMs);

// winHttpGetBytes with no extra headers and the 2 MiB cap (JSON replies).
bool httpGetString(const std::string& url, std::string& body, const std::string& bearerToken,
                   HttpReplyInfo* info = nullptr);

// Downloads a JPEG or PNG of at least 2048 bytes to `destination` through
// destination + ".dl" and a rename; an image cut at the 16 MiB cap fails.
// An existing destination is replaced only by an image that passed every test;
// a download past `deadlineMs` fails and writes nothing. A link at the ".dl"
// name is removed itself; a link or folder at the destination fails the call.
// Neither is ever written through.
bool httpDownloadImageToFile(const std::string& url, const std::filesystem::path& destination,
                             uint32_t deadlineMs = kImageDeadlineMs);

// How a redirect from `fromUrl` to `toUrl` is handled (a pure rule, testable).
enum class RedirectStep { Refuse, FollowWithToken, FollowWithoutToken };
RedirectStep decideRedirect(const std::string& fromUrl, const std::string& toUrl, bool withToken,
                            const std::string& testBase);

// A Location header value made absolute against the address it came from;
// empty when it cannot be.
std::string resolveRedirectUrl(const std::string& fromUrl, const std::string& location);

// Only ASCII letters, digits, '-', '.' and '_' of `text`, in order.
std::string sanitizeToken(const std::string& text);
// UTF-8 to UTF-16 through the system conversion; bad bytes become U+FFFD.
std::wstring utf8ToWideMeta(const std::string& text);
// Query-string encoding: letters, digits, "-._~" kept, ' ' -> '+', others %XX.
std::string urlEncode(const std::string& text);

}  // namespace ql
