/*
 * Runs a Python web server as a separate process and talks to it through files in a temporary
 * folder. The server's port comes back in port.txt, canned replies go out in routes.json, and
 * received requests are read from requests.log, one JSON object per line. A global test
 * environment starts one shared server before the tests and puts its address in an environment
 * variable. Because that server outlives single tests, resetSharedService() has to run between
 * them, or routes, log entries and a raised cancel flag carry over.
 */
#include "fake_service.h"

#include "library/json.h"
#include "metadata/http_client.h"
#include "metadata/service_hosts.h"
#include "platform/host.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winhttp.h>

#include <sstream>

namespace ql::test {
namespace {

// Linux path of a folder of the Wine drive, for the Linux-side server.
std::string unixPathOf(const std::filesystem::path& path) {
    using Fn = char*(CDECL*)(const wchar_t*);
    // Wine's kernel32 exports this function and Windows' own does not, so it is looked up at run
    // time; without it the result is empty and the FakeService constructor stops early. The step
    // through void* avoids a compiler warning about casting between function types.
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return {};
    char* unixPath = fn(path.c_str());
    if (!unixPath) return {};
    std::string out = unixPath;
    // Wine allocates the string on the process heap and leaves it to the caller to free, hence the
    // copy into `out` first.
    HeapFree(GetProcessHeap(), 0, unixPath);
    return out;
}

// A bare GET outside the code under test (its cancel flag must not stop this).
void plainGet(int port, const wchar_t* path) {
    // Best effort: every failure is ignored, and the 2-second limits on resolving, connecting,
    // sending and receiving keep the FakeService destructor from hanging on a dead server.
    HINTERNET session = WinHttpOpen(L"fake-service-control", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session) return;
    WinHttpSetTimeouts(session, 2000, 2000, 2000, 2000);
    HINTERNET connection = WinHttpConnect(session, L"127.0.0.1", static_cast<INTERNET_PORT>(port), 0);
    HINTERNET request = connection ? WinHttpOpenRequest(connection, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                                        WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                                   : nullptr;
    if (request && WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        WinHttpReceiveResponse(request, nullptr);
    // Handles are closed from child to parent, and those never opened are skipped.
    if (request) WinHttpCloseHandle(request);
    if (connection) WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
}

// jsonEscape() supplies the quotes around the body as well. `contentType` is pasted in as it is,
// so it must hold no quote or backslash.
std::string replyWithBody(const std::string& body, int status, const char* contentType) {
    return "{\"status\":" + std::to_string(status) + ",\"body\":" + jsonEscape(body) +
           ",\"headers\":{\"Content-Type\":\"" + contentType + "\"}}";
}

// Set only between SetUp() and TearDown(). sharedService() and resetSharedService() dereference it
// unchecked, so they must not be used from static initialisers.
FakeService* g_shared = nullptr;

class SharedServiceEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The 600-second lifetime ends the server even if this process dies without asking it to
        // quit.
        g_shared = new FakeService(600);
        ASSERT_TRUE(g_shared->ok()) << "the fake web service (python3) did not start";
        SetEnvironmentVariableW(utf8ToWide(kServiceBaseEnvVar).c_str(), utf8ToWide(g_shared->base()).c_str());
    }
    void TearDown() override {
        delete g_shared;
        g_shared = nullptr;
    }
};

// Registered during static initialisation, ahead of RUN_ALL_TESTS(). GoogleTest takes ownership of
// the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new SharedServiceEnvironment);

}  // namespace

// The last reply set for a key wins. The text is not checked, and toJson() copies it verbatim, so
// it must be valid JSON.
Routes& Routes::raw(const std::string& key, const std::string& replyJson) {
    replies_[key] = replyJson;
    return *this;
}

Routes& Routes::json(const std::string& key, const std::string& body, int status) {
    return raw(key, replyWithBody(body, status, "application/json"));
}

Routes& Routes::text(const std::string& key, const std::string& body, int status) {
    return raw(key, replyWithBody(body, status, "text/plain"));
}

// Only the kind and size are sent; the server makes the image bytes itself.
Routes& Routes::image(const std::string& key, const std::string& kind, size_t size) {
    return raw(key, "{\"image\":" + jsonEscape(kind) + ",\"size\":" + std::to_string(size) + "}");
}

Routes& Routes::status(const std::string& key, int status) {
    return raw(key, "{\"status\":" + std::to_string(status) + ",\"body\":\"\"}");
}

Routes& Routes::redirect(const std::string& key, const std::string& location, int status) {
    return raw(key, "{\"status\":" + std::to_string(status) + ",\"redirect\":" + jsonEscape(location) + "}");
}

std::string Routes::toJson() const {
    std::string out = "{";
    for (const auto& [key, reply] : replies_) {
        // `out` starts as the single character "{", so a longer string means an entry is already
        // there and a comma is due.
        if (out.size() > 1) out += ",\n";
        out += jsonEscape(key) + ":" + reply;
    }
    return out + "}";
}

// Any step that fails returns with port_ still 0, which ok() reports; nothing is thrown for it.
FakeService::FakeService(int lifetimeSeconds) {
    std::string unixDir = unixPathOf(dir_.path());
    if (unixDir.empty()) return;
    // Written before the process starts, so the server has a valid, empty table from the
    // beginning.
    writeFile(dir_.sub("routes.json"), "{}");
    std::wstring python = L"Z:\\usr\\bin\\python3";
    if (GetFileAttributesW(python.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    std::string script = std::string(LUMARO_TEST_SOURCE_DIR) + "/fake_service.py";
    std::wstring command = L"\"" + python + L"\" \"" + utf8ToWide(script) + L"\" \"" + utf8ToWide(unixDir) + L"\" " +
                           std::to_wstring(lifetimeSeconds);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may modify the command line, so it needs the writable buffer of `command`.
    if (!CreateProcessW(python.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return;
    // Closing the handles does not end the process; it stops on /__quit or when its lifetime is
    // over.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Polls for up to about 10 s (200 rounds of 50 ms). Missing or non-numeric text leaves the
    // port at 0 and the loop goes on.
    for (int i = 0; i < 200 && port_ == 0; ++i) {
        std::string text = readFile(dir_.sub("port.txt"));
        if (!text.empty()) port_ = std::atoi(text.c_str());
        if (port_ == 0) Sleep(50);
    }
}

FakeService::~FakeService() {
    if (port_ > 0) plainGet(port_, L"/__quit");
}

void FakeService::setRoutes(const Routes& routes) {
    // Written beside the real file and renamed over it, so the server reads either the old table
    // or the new one, not half of one. If the rename fails, the file is written directly.
    writeFile(dir_.sub("routes.json.tmp"), routes.toJson());
    std::error_code ec;
    std::filesystem::rename(dir_.path() / L"routes.json.tmp", dir_.path() / L"routes.json", ec);
    if (ec) writeFile(dir_.sub("routes.json"), routes.toJson());
}

void FakeService::clearLog() { writeFile(dir_.sub("requests.log"), ""); }

std::vector<LoggedRequest> FakeService::requests() const {
    std::vector<LoggedRequest> out;
    std::istringstream lines(readFile(dir_.sub("requests.log")));
    std::string line;
    while (std::getline(lines, line)) {
        JsonValue v;
        JsonParser parser{&line, 0};
        // Lines that are not a whole JSON object are skipped, such as one still being written.
        if (!parser.parseVal(v) || v.type != JsonType::Object) continue;
        LoggedRequest r;
        r.path = v.getStr("path", "");
        r.query = v.getStr("query", "");
        auto it = v.objectMembers.find("headers");
        if (it != v.objectMembers.end())
            for (const auto& [name, value] : it->second.objectMembers) r.headers[name] = value.stringValue;
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<LoggedRequest> FakeService::requestsTo(const std::string& path) const {
    std::vector<LoggedRequest> out;
    // The temporary vector lives until the loop ends, so its elements can be moved out.
    for (LoggedRequest& r : requests())
        if (r.path == path) out.push_back(std::move(r));
    return out;
}

FakeService& sharedService() { return *g_shared; }

void resetSharedService() {
    g_httpCancel.store(false);
    g_shared->setRoutes(Routes());
    g_shared->clearLog();
}

// For example, base 1, app 620 and "header.jpg" give
// "/img1/store_item_assets/steam/apps/620/header.jpg", while base 3 gives
// "/img3/steam/apps/620/header.jpg".
std::string steamImagePath(int base, int appId, const std::string& file) {
    std::string folder = base <= 2 ? "/store_item_assets/steam/apps/" : "/steam/apps/";
    return "/img" + std::to_string(base) + folder + std::to_string(appId) + "/" + file;
}

}  // namespace ql::test
