// WinHTTP client: one session per call, redirects followed by hand so the
// bearer token and the https rule can be enforced on every hop.
#include "metadata/http_client.h"

#include "library/slim_sync.h"
#include "metadata/search_text.h"
#include "metadata/service_hosts.h"
#include "platform/fs_nofollow.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace ql {

std::atomic<bool> g_httpCancel{false};
ActiveHttpRequest* g_activeHttpReq = nullptr;
// Allocated once and never destroyed, so a detached worker can still lock it
// while the process runs its exit handlers.
SlimMutex& g_activeHttpMtx = *new SlimMutex;

namespace {

constexpr DWORD kHostChars = 512;
constexpr DWORD kPathChars = 2048;
constexpr int kMaxRedirects = 10;
constexpr DWORD kResolveTimeoutMs = 5000;
constexpr DWORD kConnectTimeoutMs = 5000;
constexpr DWORD kSendTimeoutMs = 8000;
constexpr DWORD kReceiveTimeoutMs = 10000;

// Milliseconds left before `deadline` (a GetTickCount64 value); 0 once passed.
DWORD msLeft(uint64_t deadline) {
    uint64_t now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(std::min<uint64_t>(deadline - now, 0x7FFFFFFF));
}

// Shortens the per-phase time-outs of `request` so that no single wait runs
// past the deadline. False once the deadline has passed.
bool boundTimeouts(HINTERNET request, uint64_t deadline) {
    DWORD left = msLeft(deadline);
    if (left == 0) return false;
    WinHttpSetTimeouts(request, static_cast<int>(std::min(kResolveTimeoutMs, left)),
                       static_cast<int>(std::min(kConnectTimeoutMs, left)),
                       static_cast<int>(std::min(kSendTimeoutMs, left)),
                       static_cast<int>(std::min(kReceiveTimeoutMs, left)));
    // The wait for the reply's headers has its own time-out (unbounded by
    // default under Wine): it gets the receive limit as well.
    DWORD response = std::min(kReceiveTimeoutMs, left);
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response, sizeof(response));
    return true;
}

std::string wideToUtf8Meta(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Header text of a request; empty when it has none.
bool queryHeaderText(HINTERNET request, DWORD which, std::wstring& out) {
    out.clear();
    DWORD size = 0;
    WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return false;
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
        return false;
    buffer.resize(size / sizeof(wchar_t));
    out = buffer;
    return true;
}

// Content-Length of the reply, when it sent one.
bool queryContentLength(HINTERNET request, uint64_t& length) {
    std::wstring text;
    if (!queryHeaderText(request, WINHTTP_QUERY_CONTENT_LENGTH, text) || text.empty()) return false;
    uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        if (value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
    }
    length = value;
    return true;
}

struct HopOutcome {
    int status = 0;
    bool redirect = false;
    std::string location;
    bool truncated = false;
    bool timedOut = false;
};

// One GET without following redirects. False when the transfer failed; a
// redirect reply is a success with `redirect` set.
bool requestOnce(HINTERNET session, const std::string& url, const std::wstring& headers, uint64_t maxBytes,
                 uint64_t deadline, std::string& body, HopOutcome& out) {
    std::wstring wurl = utf8ToWideMeta(url);
    wchar_t host[kHostChars];
    wchar_t path[kPathChars];
    wchar_t extra[kPathChars];
    URL_COMPONENTS uc{};
    uc.dwStructSize = sizeof(uc);
    uc.lpszHostName = host;
    uc.dwHostNameLength = kHostChars;
    uc.lpszUrlPath = path;
    uc.dwUrlPathLength = kPathChars;
    uc.lpszExtraInfo = extra;
    uc.dwExtraInfoLength = kPathChars;
    if (wurl.empty() || !WinHttpCrackUrl(wurl.c_str(), static_cast<DWORD>(wurl.size()), 0, &uc)) return false;
    if (uc.nScheme != INTERNET_SCHEME_HTTP && uc.nScheme != INTERNET_SCHEME_HTTPS) return false;
    std::wstring hostName(host, uc.dwHostNameLength);
    std::wstring query(extra, uc.dwExtraInfoLength);
    size_t hash = query.find(L'#');
    if (hash != std::wstring::npos) query.resize(hash);
    std::wstring pathQuery = std::wstring(path, uc.dwUrlPathLength) + query;
    if (pathQuery.empty()) pathQuery = L"/";
    if (hostName.empty() || pathQuery.size() >= kPathChars) return false;

    HINTERNET connection = WinHttpConnect(session, hostName.c_str(), uc.nPort, 0);
    if (!connection) return false;
    DWORD flags = uc.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    HINTERNET request = WinHttpOpenRequest(connection, L"GET", pathQuery.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (!request) {
        WinHttpCloseHandle(connection);
        return false;
    }
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
    if (g_httpCancel.load()) {
        WinHttpCloseHandle(request);
        WinHttpCloseHandle(connection);
        return false;
    }

    ActiveHttpRequest slot;
    slot.handle = request;
    {
        std::lock_guard<SlimMutex> lock(g_activeHttpMtx);
        g_activeHttpReq = &slot;
    }

    // Every wait below is bounded by the deadline; once it has passed, the
    // transfer fails at the next step however steadily bytes still arrive.
    auto pastDeadline = [&]() {
        if (!boundTimeouts(request, deadline)) out.timedOut = true;
        return out.timedOut;
    };
    // A wait that ran out of time within this much of the deadline had its
    // time-out cut to it (the tick count moves in steps of about 16 ms).
    constexpr DWORD kDeadlineSlackMs = 250;
    bool waitTimedOut = false;
    auto waitFailed = [&]() {
        waitTimedOut = GetLastError() == ERROR_WINHTTP_TIMEOUT && msLeft(deadline) <= kDeadlineSlackMs;
        return true;
    };
    bool failed = pastDeadline();
    if (!failed && !WinHttpSendRequest(request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                       headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0,
                                       0))
        failed = waitFailed();
    if (!failed && (g_httpCancel.load() || pastDeadline())) failed = true;
    if (!failed && !WinHttpReceiveResponse(request, nullptr)) failed = waitFailed();
    if (!failed && !g_httpCancel.load()) {
        DWORD status = 0;
        DWORD size = sizeof(status);
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            status = 0;
        out.status = static_cast<int>(status);
    }
    if (!failed && !g_httpCancel.load() && isRedirectStatus(out.status)) {
        std::wstring location;
        if (queryHeaderText(request, WINHTTP_QUERY_LOCATION, location) && !location.empty()) {
            out.redirect = true;
            out.location = wideToUtf8Meta(location);
        } else {
            failed = true;
        }
    } else if (g_httpCancel.load() || out.status < 200 || out.status > 299) {
        failed = true;
    }

    if (!failed && !out.redirect) {
        uint64_t contentLength = 0;
        bool haveLength = queryContentLength(request, contentLength);
        for (;;) {
            if (g_httpCancel.load()) break;
            if (pastDeadline()) {
                failed = true;
                break;
            }
            if (body.size() >= maxBytes && haveLength) {
                out.truncated = contentLength > maxBytes;
                break;
            }
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(request, &available)) {
                failed = waitFailed();
                break;
            }
            if (available == 0) break;
            if (body.size() >= maxBytes) {
                out.truncated = true;
                break;
            }
            uint64_t room = std::min<uint64_t>(available, maxBytes - body.size());
            size_t old = body.size();
            body.resize(old + static_cast<size_t>(room));
            DWORD got = 0;
            if (!WinHttpReadData(request, body.data() + old, static_cast<DWORD>(room), &got)) {
                failed = waitFailed();
                body.resize(old);
                break;
            }
            body.resize(old + got);
            if (got == 0) break;
        }
        // A connection that closed before the announced length is a failed transfer.
        if (!failed && !out.truncated && haveLength && body.size() < contentLength && !g_httpCancel.load())
            failed = true;
    }

    bool takenByStop = false;
    {
        std::lock_guard<SlimMutex> lock(g_activeHttpMtx);
        takenByStop = slot.takenByStop;
        if (g_activeHttpReq == &slot) g_activeHttpReq = nullptr;
    }
    if (!takenByStop) WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    if (failed && (waitTimedOut || msLeft(deadline) == 0)) out.timedOut = true;
    return !failed && !g_httpCancel.load();
}

std::wstring buildHeaderBlock(const std::string& token, const std::wstring& extraHeaders) {
    std::wstring headers;
    if (!token.empty()) headers += L"Authorization: Bearer " + utf8ToWideMeta(token) + L"\r\n";
    if (!extraHeaders.empty()) headers += extraHeaders + L"\r\n";
    return headers;
}

}  // namespace

void abortActiveHttpRequest() {
    void* handle = nullptr;
    {
        std::lock_guard<SlimMutex> lock(g_activeHttpMtx);
        if (g_activeHttpReq) {
            handle = g_activeHttpReq->handle;
            g_activeHttpReq->takenByStop = true;
            g_activeHttpReq = nullptr;
        }
    }
    if (handle) WinHttpCloseHandle(static_cast<HINTERNET>(handle));
}

std::string resolveRedirectUrl(const std::string& fromUrl, const std::string& rawLocation) {
    std::string location = rawLocation;
    while (!location.empty() && (location.back() == ' ' || location.back() == '\t')) location.pop_back();
    size_t lead = location.find_first_not_of(" \t");
    if (lead == std::string::npos) return {};
    location = location.substr(lead);
    size_t hash = location.find('#');
    if (hash != std::string::npos) location.resize(hash);
    if (location.empty()) return {};

    size_t sep = location.find("://");
    if (sep != std::string::npos && location.find_first_of("/?") > sep) return location;

    size_t schemeEnd = fromUrl.find("://");
    if (schemeEnd == std::string::npos) return {};
    if (location.compare(0, 2, "//") == 0) return fromUrl.substr(0, schemeEnd + 1) + location;
    size_t pathStart = fromUrl.find_first_of("/?#", schemeEnd + 3);
    std::string origin = fromUrl.substr(0, pathStart);
    if (location[0] == '/') return origin + location;
    std::string path = pathStart == std::string::npos ? std::string("/") : fromUrl.substr(pathStart);
    size_t cut = path.find_first_of("?#");
    if (cut != std::string::npos) path.resize(cut);
    if (path.empty() || path[0] != '/') path = "/" + path;
    if (location[0] == '?') return origin + path + location;  // same path, new query
    path.resize(path.rfind('/') + 1);
    return origin + path + location;
}

RedirectStep decideRedirect(const std::string& fromUrl, const std::string& toUrl, bool withToken,
                            const std::string& testBase) {
    UrlOrigin from, to;
    if (!parseUrlOrigin(fromUrl, from) || !parseUrlOrigin(toUrl, to)) return RedirectStep::Refuse;
    if (to.scheme == "http") {
        if (from.scheme == "https") return RedirectStep::Refuse;
        if (testBase.empty() || !isLoopbackHost(to.host)) return RedirectStep::Refuse;
    }
    bool sameOrigin = from.scheme == to.scheme && from.host == to.host && from.port == to.port;
    return withToken && sameOrigin ? RedirectStep::FollowWithToken : RedirectStep::FollowWithoutToken;
}

namespace {

// One call with its redirects, on the calling thread; `info` is filled.
bool getBytesUntil(const std::string& url, const ServiceHosts& hosts, std::string& body,
                   const std::string& bearerToken, const std::wstring& extraHeaders, uint64_t maxBytes,
                   uint64_t deadline, HttpReplyInfo& info) {
    HINTERNET session = WinHttpOpen(L"Lumaro/2.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session) return false;
    if (!WinHttpSetTimeouts(session, kResolveTimeoutMs, kConnectTimeoutMs, kSendTimeoutMs, kReceiveTimeoutMs)) {
        WinHttpCloseHandle(session);
        return false;
    }
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!WinHttpSetOption(session, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy))) {
        WinHttpCloseHandle(session);
        return false;
    }

    std::string token = sanitizeToken(bearerToken);
    std::string current = url;
    bool ok = false;
    for (int hop = 0;; ++hop) {
        HopOutcome outcome;
        body.clear();
        bool hopOk = requestOnce(session, current, buildHeaderBlock(token, extraHeaders), maxBytes, deadline, body,
                                 outcome);
        info.status = outcome.status;
        info.truncated = outcome.truncated;
        info.timedOut = outcome.timedOut;
        if (!hopOk) break;
        if (!outcome.redirect) {
            ok = true;
            break;
        }
        body.clear();
        if (hop >= kMaxRedirects) break;
        std::string next = resolveRedirectUrl(current, outcome.location);
        RedirectStep step = decideRedirect(current, next, !token.empty(), hosts.testBase);
        if (step == RedirectStep::Refuse) break;
        if (step == RedirectStep::FollowWithoutToken) token.clear();
        current = next;
    }
    WinHttpCloseHandle(session);
    return ok && !g_httpCancel.load() && !body.empty();
}

// A transfer handed to a helper thread; shared, since the caller may stop
// waiting for it before it ends.
struct HelperTransfer {
    SlimMutex mutex;
    SlimCondition ended;
    bool done = false;
    bool ok = false;
    std::string body;
    HttpReplyInfo info;
};

// How long past the deadline the caller still waits: the helper's own checks
// normally end the transfer at the deadline itself.
constexpr uint64_t kDeadlineGraceMs = 500;

// Helper threads still running, abandoned ones included, by the deadline of
// their call; and the calls waiting for their transfer. Never destroyed, as
// detached helpers may still end during exit.
struct HelperSlots {
    SlimMutex mutex;
    SlimCondition freed;  // a slot came free, or the cancel was set
    std::multiset<uint64_t> deadlines;
    std::set<std::shared_ptr<HelperTransfer>> waited;
};

// A call that finds every slot held by a helper already past its deadline
// waits this long for one to end, not its own whole deadline.
constexpr uint64_t kStuckSlotsWaitMs = 1000;
HelperSlots& helperSlots() {
    static HelperSlots* slots = new HelperSlots;
    return *slots;
}

}  // namespace

bool winHttpGetBytes(const std::string& url, std::string& body, const std::string& bearerToken,
                     const std::wstring& extraHeaders, uint64_t maxBytes, HttpReplyInfo* info,
                     uint32_t deadlineMs) {
    const uint64_t deadline = GetTickCount64() + deadlineMs;
    body.clear();
    if (info) *info = HttpReplyInfo{};
    if (g_httpCancel.load()) return false;
    ServiceHosts hosts = currentServiceHosts();
    // Every request goes over https, or to the configured test base.
    if (!isFetchableReplyUrl(url, hosts)) return false;

    // The transfer runs on a helper thread, waited for until the deadline: a
    // WinHTTP call that keeps receiving (a server trickling its headers)
    // cannot be cut short, and under Wine closing its handle does not end it
    // either. A helper still blocked then is left to end by itself; it owns
    // everything it touches.
    // Helpers stuck past their deadline are bounded: a new call waits for one
    // to end, within its own deadline.
    HelperSlots& slots = helperSlots();
    auto transfer = std::make_shared<HelperTransfer>();
    {
        std::unique_lock<SlimMutex> lock(slots.mutex);
        uint64_t stuckSince = 0;  // when every slot was first seen held past its deadline
        while (slots.deadlines.size() >= size_t(kMaxHttpHelperThreads)) {
            if (g_httpCancel.load()) return false;
            const uint64_t now = GetTickCount64();
            const uint64_t lastHelperEnd = *slots.deadlines.rbegin() + kDeadlineGraceMs;
            uint64_t until = deadline;
            if (lastHelperEnd <= now) {
                if (stuckSince == 0) stuckSince = now;
                until = std::min(until, stuckSince + kStuckSlotsWaitMs);
            } else {
                until = std::min(until, lastHelperEnd);  // look again once they are all stuck
            }
            if (now >= until) {
                if (info) info->timedOut = true;
                return false;
            }
            slots.freed.wait_for(lock, std::chrono::milliseconds(until - now));
        }
        if (g_httpCancel.load()) return false;
        slots.deadlines.insert(deadline);
        slots.waited.insert(transfer);
    }
    auto run = [transfer, url, hosts, bearerToken, extraHeaders, maxBytes, deadline]() {
        std::string got;
        HttpReplyInfo gotInfo;
        bool ok = getBytesUntil(url, hosts, got, bearerToken, extraHeaders, maxBytes, deadline, gotInfo);
        {
            std::lock_guard<SlimMutex> lock(transfer->mutex);
            transfer->ok = ok;
            transfer->body = std::move(got);
            transfer->info = gotInfo;
            transfer->done = true;
            transfer->ended.notify_all();
        }
        HelperSlots& slots = helperSlots();
        std::lock_guard<SlimMutex> lock(slots.mutex);
        slots.deadlines.erase(slots.deadlines.find(deadline));
        slots.freed.notify_all();
    };
    try {
        std::thread(run).detach();
    } catch (const std::system_error&) {
        run();  // no thread to be had: the per-step checks still end it near the deadline
    }
    bool ended = false;
    {
        std::unique_lock<SlimMutex> lock(transfer->mutex);
        uint64_t now = GetTickCount64();
        uint64_t waitMs = deadline + kDeadlineGraceMs > now ? deadline + kDeadlineGraceMs - now : 0;
        ended = transfer->ended.wait_for(lock, std::chrono::milliseconds(waitMs),
                                         [&] { return transfer->done || g_httpCancel.load(); }) &&
                transfer->done;
        if (ended) {
            body = std::move(transfer->body);
            if (info) *info = transfer->info;
        }
    }
    {
        std::lock_guard<SlimMutex> lock(slots.mutex);
        slots.waited.erase(transfer);
    }
    if (!ended) {
        if (info && !g_httpCancel.load()) info->timedOut = true;
        return false;
    }
    return transfer->ok && !g_httpCancel.load();
}

int runningHttpHelperThreads() {
    HelperSlots& slots = helperSlots();
    std::lock_guard<SlimMutex> lock(slots.mutex);
    return int(slots.deadlines.size());
}

void wakeHttpWaiters() {
    HelperSlots& slots = helperSlots();
    std::vector<std::shared_ptr<HelperTransfer>> waited;
    {
        std::lock_guard<SlimMutex> lock(slots.mutex);
        waited.assign(slots.waited.begin(), slots.waited.end());
        slots.freed.notify_all();
    }
    for (const auto& t : waited) {
        std::lock_guard<SlimMutex> lock(t->mutex);
        t->ended.notify_all();
    }
}

bool httpGetString(const std::string& url, std::string& body, const std::string& bearerToken, HttpReplyInfo* info) {
    return winHttpGetBytes(url, body, bearerToken, std::wstring(), kJsonByteCap, info);
}

bool httpDownloadImageToFile(const std::string& url, const std::filesystem::path& destination,
                             uint32_t deadlineMs) {
    if (url.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(destination.parent_path(), ec);
    std::filesystem::path temp = destination;
    temp += L".dl";
    const std::string tempUtf8 = wideToUtf8Meta(temp.wstring());
    // A link at the temporary name goes itself; what it points to stays.
    removeFileNoFollow(tempUtf8);

    auto fail = [&tempUtf8]() {
        removeFileNoFollow(tempUtf8);
        return false;
    };

    std::string body;
    HttpReplyInfo info;
    if (!winHttpGetBytes(url, body, std::string(), L"Accept: image/jpeg,image/png,*/*", kImageByteCap, &info,
                         deadlineMs))
        return fail();
    // A body cut at the cap is a broken image, however it begins.
    if (info.truncated || body.size() < kMinImageBytes) return fail();
    const auto* head = reinterpret_cast<const unsigned char*>(body.data());
    bool jpeg = head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    bool png = head[0] == 0x89 && head[1] == 0x50 && head[2] == 0x4E && head[3] == 0x47;
    if (!jpeg && !png) return fail();

    {
        // CREATE_NEW never opens what is already there, so a link that took
        // the temporary name since is not written through.
        HANDLE out = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) return fail();
        DWORD put = 0;
        bool written = WriteFile(out, body.data(), static_cast<DWORD>(body.size()), &put, nullptr) &&
                       put == body.size();
        if (!CloseHandle(out)) written = false;
        if (!written) return fail();
    }

    uintmax_t size = std::filesystem::file_size(temp, ec);
    if (ec || size < kMinImageBytes) return fail();

    // A link or folder standing at the destination is refused, not replaced:
    // the move would take the link's place, and it may be the user's own.
    const FsEntryKind existing = fsEntryKindNoFollow(wideToUtf8Meta(destination.wstring()));
    if (existing == FsEntryKind::Link || existing == FsEntryKind::Dir) return fail();
    return MoveFileExW(temp.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::string sanitizeToken(const std::string& text) {
    std::string out;
    for (char c : text) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
        if (keep) out.push_back(c);
    }
    return out;
}

std::wstring utf8ToWideMeta(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string urlEncode(const std::string& text) { return percentEncode(text, '+'); }

}  // namespace ql
