// The metadata worker (queue, results, update checks, stop) and the update
// feed, against the fake service.
#include "fake_service.h"
#include "metadata/http_client.h"
#include "metadata/metadata.h"
#include "metadata/service_hosts.h"
#include "platform/host.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace ql {
namespace {

using test::Routes;
using Clock = std::chrono::steady_clock;

const std::string kSearch = "/steamstore/api/storesearch/";
// The parent test sets both variables before starting the child, and the child test reads them.
// The marker variable also acts as the switch that lets the child test run at all.
const char* const kChildMarkerVar = "LUMARO_TEST_CHILD_MARKER";
const char* const kParentBaseVar = "LUMARO_TEST_PARENT_BASE";

// Polls every 10 ms on the calling thread. The condition is checked once more after the deadline,
// so one that turns true during the last sleep still counts. It may run many times, so its side
// effects must be repeatable.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The body is JSON held as a string inside JSON, hence the escaped quotes. The service waits the
// given time and then sends an empty search result.
std::string delayedSearch(double seconds) {
    return R"({"delay": )" + std::to_string(seconds) + R"(, "body": "{\"total\":0,\"items\":[]}"})";
}

// Each test creates its own MetadataManager and watches it from outside by polling, since the jobs
// run on a worker. Delayed replies hold that worker in a known place while the test queues, polls
// or stops.
class MetadataWorker : public ::testing::Test {
protected:
    void SetUp() override { test::resetSharedService(); }
    test::FakeService& svc() { return test::sharedService(); }
    MetadataRequest job(const std::string& id, const std::string& title, const std::string& override = "") {
        MetadataRequest r;
        r.gameId = id;
        r.title = title;
        r.searchOverride = override;
        r.rootDir = root.str();
        // Cover, hero and ProtonDB work are ruled out, so a job consists of text lookups only and
        // its timing depends on the search reply.
        r.hasCover = true;
        r.wantHero = false;
        r.fetchProtonDb = false;
        return r;
    }
    std::vector<std::string> searchTerms() {
        std::vector<std::string> out;
        // Cuts the query at its first ampersand: "term=Beta&l=english&cc=US" becomes "term=Beta".
        for (const auto& r : svc().requestsTo(kSearch)) out.push_back(r.query.substr(0, r.query.find('&')));
        return out;
    }

    test::TempDir root;
};

TEST_F(MetadataWorker, EnqueueReplacesAQueuedJobInPlace) {
    // The one-second delay keeps the worker on the first job while the next three are queued
    // behind it.
    svc().setRoutes(Routes().raw(kSearch + "?term=Busy+Game&l=english&cc=US", delayedSearch(1.0)));
    MetadataManager m;
    EXPECT_EQ(m.pendingCount(), 0);
    EXPECT_FALSE(m.isBusy());
    m.start();
    m.enqueue(job("busy", "Busy Game"));
    // The first job must be running before more are added; while still queued it would not prove
    // that a running job counts as pending.
    ASSERT_TRUE(waitFor([&] { return m.currentJobTitle() == "Busy Game"; }, 3000));
    EXPECT_EQ(m.pendingCount(), 1);
    EXPECT_TRUE(m.isBusy());

    m.enqueue(job("a", "Alpha", "Alpha One"));
    m.enqueue(job("b", "Beta"));
    // Same game id as the first Alpha job, so it takes over that job's place ahead of Beta instead
    // of joining the end.
    m.enqueue(job("a", "Alpha", "Alpha Two"));
    // One running job plus a and b makes 3; a fourth would mean that the repeated id was queued
    // twice.
    EXPECT_EQ(m.pendingCount(), 3);

    std::vector<MetadataResult> results;
    // Results may arrive over several polls. Each poll adds to the vector, so the size builds up
    // to 3.
    ASSERT_TRUE(waitFor([&] {
        m.pollCompleted(results);
        return results.size() >= 3;
    }, 10000));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].gameId, "busy");
    EXPECT_EQ(results[1].gameId, "a");
    EXPECT_EQ(results[2].gameId, "b");
    for (const auto& r : results) EXPECT_FALSE(r.success);
    EXPECT_EQ(results[1].error, "No online metadata match found for \"Alpha Two\"");
    std::vector<std::string> terms = searchTerms();
    // "Alpha One" is missing from the terms, so the replaced job never reached the service.
    EXPECT_EQ(terms, (std::vector<std::string>{"term=Busy+Game", "term=Alpha+Two", "term=Beta"}));
    EXPECT_EQ(m.pendingCount(), 0);
    EXPECT_TRUE(m.currentJobTitle().empty());

    // Polling empties the finished list.
    std::vector<MetadataResult> again;
    m.pollCompleted(again);
    EXPECT_TRUE(again.empty());
    m.stop();
}

TEST_F(MetadataWorker, UpdateChecksRunOnceAndAreCollectedOnce) {
    // The 0.8-second delay leaves time to ask for a second check while the first is still running.
    svc().setRoutes(Routes().raw("/update/version.json", R"({"delay": 0.8, "body": "{\"version\":\"2.1.0\"}"})"));
    MetadataManager m;
    m.start();
    m.requestUpdateCheck();
    EXPECT_TRUE(m.isUpdateChecking());
    ASSERT_TRUE(waitFor([&] { return !svc().requestsTo("/update/version.json").empty(); }, 3000));
    m.requestUpdateCheck();  // one is running: ignored

    UpdateCheckResult result;
    // The poll returns true once per finished check; the next call returns false because the
    // result has been taken.
    ASSERT_TRUE(waitFor([&] { return m.pollUpdateResult(result); }, 5000));
    EXPECT_TRUE(result.completed);
    EXPECT_TRUE(result.updateAvailable);
    EXPECT_EQ(result.latestVersion, "2.1.0");
    EXPECT_FALSE(m.pollUpdateResult(result));
    EXPECT_FALSE(m.isUpdateChecking());
    EXPECT_EQ(svc().requestsTo("/update/version.json").size(), 1u);

    // Two checks without a poll in between: the newer result replaces the older.
    svc().setRoutes(Routes().json("/update/version.json", R"({"version":"2.2"})"));
    m.requestUpdateCheck();
    // Waits for the check to finish but leaves its result uncollected, so that the next check has
    // something to replace.
    ASSERT_TRUE(waitFor([&] { return !m.isUpdateChecking(); }, 3000));
    svc().setRoutes(Routes().json("/update/version.json", R"({"version":"v3"})"));
    m.requestUpdateCheck();
    ASSERT_TRUE(waitFor([&] { return !m.isUpdateChecking(); }, 3000));
    ASSERT_TRUE(m.pollUpdateResult(result));
    // The version is reported as published, with its "v" prefix kept.
    EXPECT_EQ(result.latestVersion, "v3");
    EXPECT_FALSE(m.pollUpdateResult(result));
    m.stop();
}

TEST_F(MetadataWorker, StopWhileIdleJoinsQuickly) {
    MetadataManager m;
    m.stop();  // never started: nothing to do
    m.start();
    m.start();  // a second start does nothing
    auto t0 = Clock::now();
    m.stop();
    EXPECT_LT(msSince(t0), 150);
    m.stop();
    // The cancel flag is still set after stop, so the request below fails before it reaches the
    // service and the log stays empty.
    EXPECT_TRUE(g_httpCancel.load());
    std::string body;
    EXPECT_FALSE(httpGetString(svc().base() + "/anything", body, ""));
    EXPECT_TRUE(svc().requests().empty());
}

TEST_F(MetadataWorker, StopDuringAHangingRequestReturnsInBoundAndDropsTheLateResult) {
    // The 2.5-second reply is well beyond the one-second limit on stop, so stop cannot pass by
    // waiting for it.
    svc().setRoutes(Routes().raw(kSearch + "?term=Slow+Game&l=english&cc=US", delayedSearch(2.5)));
    MetadataManager m;
    m.start();
    m.enqueue(job("slow", "Slow Game"));
    m.enqueue(job("queued", "Queued Game"));
    // Once the search is in the log the worker is inside the request, which is the moment at which
    // stop has to be tested.
    ASSERT_TRUE(waitFor([&] { return !svc().requestsTo(kSearch).empty(); }, 3000));

    auto t0 = Clock::now();
    m.stop();
    EXPECT_LT(msSince(t0), 1000);
    // The hanging job may still be counted, so 1 is accepted; 2 would mean that the queued job
    // survived.
    EXPECT_LE(m.pendingCount(), 1);  // the queue was dropped

    // A new worker gets going at once, whatever the old one is still doing.
    svc().setRoutes(Routes().raw(kSearch + "?term=Slow+Game&l=english&cc=US", delayedSearch(2.5)));
    m.start();
    // This title has no delayed route, so its result arrives quickly unless the new worker is held
    // up by the old one.
    m.enqueue(job("fresh", "Fresh Game"));
    std::vector<MetadataResult> results;
    ASSERT_TRUE(waitFor([&] {
        m.pollCompleted(results);
        return !results.empty();
    }, 2000));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].gameId, "fresh");

    // Once the slow reply has come and gone, its job's result is still dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    m.pollCompleted(results);
    EXPECT_EQ(results.size(), 1u);
    std::vector<std::string> terms = searchTerms();
    EXPECT_EQ(std::count(terms.begin(), terms.end(), "term=Queued+Game"), 0);
    m.stop();
}

TEST_F(MetadataWorker, TheProcessExitsCleanlyWithADetachedWorker) {
    // The delay is longer than the 5500 ms allowed for the child below, so a child that waited for
    // the reply would fail the time check.
    svc().setRoutes(Routes().raw(kSearch + "?term=Exit+Game&l=english&cc=US", delayedSearch(6.0)));
    test::TempDir dir;
    std::string marker = dir.sub("marker.txt");
    // CreateProcessW is given no environment of its own, so the child inherits these variables
    // from this process.
    SetEnvironmentVariableW(utf8ToWide(kChildMarkerVar).c_str(), utf8ToWide(marker).c_str());
    SetEnvironmentVariableW(utf8ToWide(kParentBaseVar).c_str(), utf8ToWide(svc().base()).c_str());

    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // CreateProcessW may write to the command line, so it is kept in a modifiable string. The
    // child test carries the DISABLED_ prefix, which is why the second switch is needed for the
    // filter to run it.
    std::wstring command = L"\"" + std::wstring(exe) +
                           L"\" --gtest_filter=MetadataWorkerChild.DISABLED_StopsAndReturns "
                           L"--gtest_also_run_disabled_tests";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    auto t0 = Clock::now();
    ASSERT_TRUE(CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    DWORD wait = WaitForSingleObject(pi.hProcess, 20000);
    long long elapsed = msSince(t0);
    // Starts as a failure code, so an exit code that cannot be read does not pass for success.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    // A child that is still running after 20 seconds is ended here so that it does not outlive the
    // test.
    if (wait != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 3);
    // The handles are closed and the marker variable cleared before the assertions, because a
    // failed ASSERT leaves the function at once.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    SetEnvironmentVariableW(utf8ToWide(kChildMarkerVar).c_str(), nullptr);

    ASSERT_EQ(wait, WAIT_OBJECT_0);
    EXPECT_EQ(code, 0u);
    EXPECT_LT(elapsed, 5500);  // did not wait for the hanging reply
    std::string text = test::readFile(marker);
    ASSERT_EQ(text.rfind("stopped ", 0), 0u) << text;
    // Skips the 8 characters of "stopped " to read the milliseconds the child measured for its own
    // stop call.
    EXPECT_LT(std::atoi(text.c_str() + 8), 1000);
}

// Runs only inside the child process started above.
TEST(MetadataWorkerChild, DISABLED_StopsAndReturns) {
    wchar_t buffer[1024];
    // The call returns 0 when the variable is not set, so a normal run that includes disabled
    // tests skips this one.
    if (!GetEnvironmentVariableW(utf8ToWide(kChildMarkerVar).c_str(), buffer, 1024)) GTEST_SKIP();
    std::string marker = wideToUtf8(buffer);
    ASSERT_TRUE(GetEnvironmentVariableW(utf8ToWide(kParentBaseVar).c_str(), buffer, 1024));
    // Must be set before the worker sends its first request, so that the child talks to the
    // parent's fake service.
    SetEnvironmentVariableW(utf8ToWide(kServiceBaseEnvVar).c_str(), buffer);
    test::TempDir root;

    auto* m = new MetadataManager();
    m->start();
    MetadataRequest r;
    r.gameId = "exit";
    r.title = "Exit Game";
    r.rootDir = root.str();
    m->enqueue(r);
    // A job counts as pending both while queued and while running, so this alone does not show
    // that the request has gone out; the sleep below gives it time.
    ASSERT_TRUE(waitFor([&] { return m->isBusy() && m->pendingCount() == 1; }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside the hanging request by now
    auto t0 = Clock::now();
    m->stop();
    // Written before the delete, so the recorded time covers stop alone and is on disk even if
    // destroying the manager goes wrong.
    test::writeFile(marker, "stopped " + std::to_string(msSince(t0)));
    delete m;
}

// Calls the check directly, without a manager. Surrounding spaces are trimmed and unknown fields
// ignored, and a reply without a version counts as failed but still delivers its advert.
TEST_F(MetadataWorker, UpdateFeedReading) {
    const std::string base = svc().base();
    // Expected whenever the feed gives no usable download address, including when the feed cannot
    // be read at all.
    const std::string def = base + "/update/#download";
    // Error texts name the service by host, port and path without the scheme, so the expected text
    // is built from the port in use.
    const std::string domain = "127.0.0.1:" + std::to_string(svc().port()) + "/update";
    struct Case {
        const char* name;
        std::string reply;
        bool failed;
        bool available;
        std::string error;
        std::string downloadUrl;
        std::string adText;
        std::string adUrl;
    } cases[] = {
        {"newer",
         R"({"body": "{\"version\":\" 2.1.0 \",\"downloadUrl\":\" )" + base +
             R"(/dl \",\"notes\":\" n \",\"adText\":\" Ad \",\"adUrl\":\")" + base + R"(/ad\",\"extra\":1}"})",
         false, true, "", base + "/dl", "Ad", base + "/ad"},
        {"same", R"({"body": "{\"version\":\"2.0.0\"}"})", false, false, "", def, "", ""},
        {"no-version", R"({"body": "{\"adText\":\"Buy\",\"adUrl\":\"https://ads.example/x\"}"})", true, false,
         "No 'version' field in version.json.", def, "Buy", "https://ads.example/x"},
        {"array", R"({"body": "[{\"version\":\"9\"}]"})", true, false,
         domain + "/version.json is not published yet or returned invalid JSON.", def, "", ""},
        {"html", R"({"body": "<html>soon</html>"})", true, false,
         domain + "/version.json is not published yet or returned invalid JSON.", def, "", ""},
        {"missing", R"({"status": 404, "body": "nope"})", true, false,
         "Could not reach " + domain + "/version.json (check internet connection).", def, "", ""},
        // Addresses the application would open must be web addresses.
        {"unsafe-addresses",
         R"({"body": "{\"version\":\"3\",\"downloadUrl\":\"file:///C:/evil.exe\",\"adUrl\":\"C:\\\\evil.exe\"}"})", false,
         true, "", def, "", ""},
    };
    for (const auto& c : cases) {
        svc().setRoutes(Routes().raw("/update/version.json", c.reply));
        UpdateCheckResult r = checkLumaroUpdateSync();
        // Completed means that the check has ended, not that it worked: it is true even for the
        // 404 reply, where failed is true as well.
        EXPECT_TRUE(r.completed) << c.name;
        EXPECT_EQ(r.failed, c.failed) << c.name;
        EXPECT_EQ(r.updateAvailable, c.available) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        // A file: address is replaced by the default download page.
        EXPECT_EQ(r.downloadUrl, c.downloadUrl) << c.name;
        EXPECT_EQ(r.adText, c.adText) << c.name;
        // Unlike the download address, a rejected advert address has no default and becomes empty.
        EXPECT_EQ(r.adUrl, c.adUrl) << c.name;
    }
}

}  // namespace
}  // namespace ql
