// The WinHTTP client against the local fake service: statuses, caps, headers,
// the bearer token and redirect rules, cancellation and the image download.
#include "fake_service.h"
#include "metadata/http_client.h"
#include "metadata/metadata.h"
#include "platform/fs_nofollow.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include <windows.h>

namespace ql {
namespace {

using test::FakeService;
using test::Routes;

// Each test begins with no routes, an empty log and the cancel flag down. All of them use the same
// server, so a count taken from the log is only right if no request of an earlier test is still on
// its way.
class HttpClient : public ::testing::Test {
protected:
    void SetUp() override { test::resetSharedService(); }
    FakeService& svc() { return test::sharedService(); }
    std::string url(const std::string& path) { return svc().base() + path; }
};

// Success needs both a 2xx status and at least one body byte, so 204 and an empty 200 fail. The
// status is reported even when the call fails, which lets a caller tell a 404 from a 500.
// "/unknown" has no route and gets the server's own 404.
TEST_F(HttpClient, OnlyA2xxReplyWithABodyCounts) {
    svc().setRoutes(Routes()
                        .text("/ok", "hello")
                        .status("/no-content", 204)
                        .text("/empty", "")
                        .text("/not-found", "{\"error\":1}", 404)
                        .text("/server-error", "oops", 500)
                        .text("/created", "made", 201));
    struct Case {
        const char* path;
        bool ok;
        int status;
    } cases[] = {
        {"/ok", true, 200},         {"/no-content", false, 204},   {"/empty", false, 200},
        {"/not-found", false, 404}, {"/server-error", false, 500}, {"/created", true, 201},
        {"/unknown", false, 404},
    };
    for (const auto& c : cases) {
        std::string body = "stale";
        HttpReplyInfo info;
        EXPECT_EQ(winHttpGetBytes(url(c.path), body, "", L"", kJsonByteCap, &info), c.ok) << c.path;
        EXPECT_EQ(info.status, c.status) << c.path;
        if (c.ok) {
            EXPECT_FALSE(body.empty());
        }
    }
    // The table only checks that a body arrived; this checks its exact content.
    std::string body;
    ASSERT_TRUE(httpGetString(url("/ok"), body, ""));
    EXPECT_EQ(body, "hello");
}

// The same client serves both helpers, but only the image download adds an Accept header. Each
// path is requested once, so the single log entry belongs to the call being checked.
TEST_F(HttpClient, SendsTheUserAgentAndNoAcceptOrTokenUnlessAsked) {
    svc().setRoutes(Routes().text("/plain", "x").image("/pic.png", "png"));
    std::string body;
    ASSERT_TRUE(httpGetString(url("/plain"), body, ""));
    test::TempDir dir;
    ASSERT_TRUE(httpDownloadImageToFile(url("/pic.png"), dir.path() / L"pic.png"));

    auto plain = svc().requestsTo("/plain");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].headers["user-agent"], "Lumaro/2.0");
    // Absence is tested with count(), because operator[] would insert an empty value and could not
    // tell a missing header from an empty one.
    EXPECT_EQ(plain[0].headers.count("accept"), 0u);
    EXPECT_EQ(plain[0].headers.count("authorization"), 0u);
    auto image = svc().requestsTo("/pic.png");
    ASSERT_EQ(image.size(), 1u);
    EXPECT_EQ(image[0].headers["accept"], "image/jpeg,image/png,*/*");
    EXPECT_EQ(image[0].headers["user-agent"], "Lumaro/2.0");
}

TEST_F(HttpClient, RedirectsAreFollowedToTheFinalReply) {
    // "final?x=1" is relative, so it is resolved against "/hop2" and becomes "/final?x=1". The log
    // keeps path and query apart, which is why the query is checked separately below.
    svc().setRoutes(Routes()
                        .redirect("/hop1", "/hop2", 301)
                        .redirect("/hop2", "final?x=1", 307)
                        .text("/final", "done")
                        .redirect("/loop", "/loop")
                        .redirect("/dead-end", "/gone"));
    std::string body;
    ASSERT_TRUE(httpGetString(url("/hop1"), body, ""));
    EXPECT_EQ(body, "done");
    auto finals = svc().requestsTo("/final");
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].query, "x=1");

    // A redirect that ends in a 404 fails like a direct 404: the final reply decides.
    EXPECT_FALSE(httpGetString(url("/dead-end"), body, ""));
    svc().clearLog();
    EXPECT_FALSE(httpGetString(url("/loop"), body, ""));
    EXPECT_EQ(svc().requestsTo("/loop").size(), 11u);  // the first request and ten redirects, then it gives up
}

// Reaching the cap is not a failure: the call succeeds with the first bytes and sets `truncated`.
// A body of exactly 1000 bytes must not be flagged, so being full is not enough to call it cut;
// there has to be more data. Without a length header the client can only learn that by reading on,
// hence the "no-length" twins.
TEST_F(HttpClient, BodiesStopAtTheCap) {
    svc().setRoutes(Routes()
                        .raw("/over", R"({"size": 1500})")
                        .raw("/over-no-length", R"({"size": 1500, "no_length": true})")
                        .raw("/exact", R"({"size": 1000})")
                        .raw("/exact-no-length", R"({"size": 1000, "no_length": true})")
                        .raw("/json-over", R"({"size": 2097252})"));
    struct Case {
        const char* path;
        bool truncated;
    } cases[] = {{"/over", true}, {"/over-no-length", true}, {"/exact", false}, {"/exact-no-length", false}};
    for (const auto& c : cases) {
        std::string body;
        HttpReplyInfo info;
        ASSERT_TRUE(winHttpGetBytes(url(c.path), body, "", L"", 1000, &info)) << c.path;
        EXPECT_EQ(body.size(), 1000u) << c.path;
        EXPECT_EQ(info.truncated, c.truncated) << c.path;
    }
    // httpGetString passes no cap here, so its built-in one applies. The reply of 2097252 bytes is
    // 100 more than 2 MiB.
    std::string body;
    ASSERT_TRUE(httpGetString(url("/json-over"), body, ""));
    EXPECT_EQ(body.size(), kJsonByteCap);
}

// The server announces 5000 bytes and sends 100. A connection that ends early must give a failure,
// not a partial body that looks complete, unlike the cut at the cap, which still counts as
// success.
TEST_F(HttpClient, AReplyShorterThanItsLengthFails) {
    svc().setRoutes(Routes().raw("/short", R"({"size": 100, "announce": 5000})"));
    std::string body;
    EXPECT_FALSE(httpGetString(url("/short"), body, ""));
}

// Each byte resets WinHTTP's receive time-out, so only the call's own
// deadline ends a reply that trickles in, its body or its headers; a silent
// server ends there too. Nothing is written and the next call works as before.
TEST_F(HttpClient, TheDeadlineEndsATricklingOrSilentReply) {
    // The delays are chosen to lie far from the deadline: 400 bytes at 0.05 s each take about 20 s
    // against 1.5 s, and the silent route waits 30 s. "/slow-but-done" needs only about 0.5 s and
    // is given 5 s, so it has to succeed.
    svc().setRoutes(Routes()
                        .raw("/trickle", R"({"size": 400, "trickle": 0.05})")
                        .raw("/silent", R"({"delay": 30, "body": "late"})")
                        .raw("/trickle-headers", R"({"trickle_headers": 0.05, "size": 300})")
                        .raw("/trickle.png", R"({"image": "png", "size": 4096, "trickle": 0.05})")
                        .raw("/slow-but-done", R"({"size": 10, "trickle": 0.05})")
                        .redirect("/hop-to-trickle", "/trickle")
                        .text("/ok", "hello"));
    constexpr uint32_t kDeadlineMs = 1500;
    auto elapsedMs = [](ULONGLONG since) { return GetTickCount64() - since; };

    // Covers a slow body, no reply at all, a slow body behind a redirect, and slow headers.
    for (const char* path : {"/trickle", "/silent", "/hop-to-trickle", "/trickle-headers"}) {
        SCOPED_TRACE(path);
        std::string body;
        HttpReplyInfo info;
        ULONGLONG start = GetTickCount64();
        EXPECT_FALSE(winHttpGetBytes(url(path), body, "", L"", kJsonByteCap, &info, kDeadlineMs));
        ULONGLONG took = elapsedMs(start);
        EXPECT_TRUE(info.timedOut);
        // GetTickCount64 advances in steps of some 10 to 16 ms, so a correct wait can measure
        // slightly short; 50 ms of slack absorbs that. The upper limit of 4000 ms leaves room for
        // a busy machine yet stays well below the 20 s of the full transfer.
        EXPECT_GE(took + 50, kDeadlineMs);
        EXPECT_LT(took, kDeadlineMs + 2500u);
    }

    test::TempDir dir;
    // An existing cover makes the failure visible: after the timed-out download it must still read
    // "OLD", and the temporary "cover.png.dl" must be gone.
    ASSERT_TRUE(test::writeFile(dir.sub("cover.png"), "OLD"));
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(httpDownloadImageToFile(url("/trickle.png"), dir.path() / L"cover.png", kDeadlineMs));
    EXPECT_LT(elapsedMs(start), kDeadlineMs + 2500u);
    EXPECT_EQ(test::readFile(dir.sub("cover.png")), "OLD");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / L"cover.png.dl"));

    // A slow reply that ends in time still counts, and the caller goes on.
    std::string body;
    HttpReplyInfo info;
    EXPECT_TRUE(winHttpGetBytes(url("/slow-but-done"), body, "", L"", kJsonByteCap, &info, 5000));
    EXPECT_EQ(body, std::string(10, 'x'));
    EXPECT_FALSE(info.timedOut);
    // Reuses `info` and `body`, so both must be filled afresh by each call.
    ASSERT_TRUE(httpGetString(url("/ok"), body, "", &info));
    EXPECT_EQ(body, "hello");
    EXPECT_FALSE(info.timedOut);
}

TEST_F(HttpClient, HelpersStuckPastTheirDeadlineAreBounded) {
    // A header trickled for about 6 s keeps WinHTTP's helper blocked long
    // after its caller gave up.
    svc().setRoutes(Routes().raw("/stuck", R"({"trickle_headers": 0.05, "size": 120})").text("/ok", "hello"));
    constexpr uint32_t kShortMs = 300;
    std::vector<std::thread> callers;
    // Two more callers than helper slots, so at least two find no slot free. Those must report a
    // time-out as well, just like the callers whose transfer is stuck.
    for (int i = 0; i < kMaxHttpHelperThreads + 2; ++i) {
        callers.emplace_back([this] {
            // These locals die when the call returns, while the helper thread may still be blocked
            // in WinHTTP for seconds. A helper must therefore not write to its caller's `body` or
            // `info` after the deadline.
            std::string body;
            HttpReplyInfo info;
            EXPECT_FALSE(winHttpGetBytes(url("/stuck"), body, "", L"", kJsonByteCap, &info, kShortMs));
            EXPECT_TRUE(info.timedOut);
        });
    }
    for (std::thread& t : callers) t.join();
    // The first check is the rule itself: the number of helpers stays within its limit. The second
    // is a precondition for the rest of the test, which needs every slot still taken.
    EXPECT_LE(runningHttpHelperThreads(), kMaxHttpHelperThreads);
    ASSERT_EQ(runningHttpHelperThreads(), kMaxHttpHelperThreads) << "the stuck transfers ended early";

    // While all are stuck a new call waits, then fails as timed out; one
    // with a long deadline fails as soon, not after waiting it out (the
    // stuck helpers are all still there when it gives up).
    std::string body;
    HttpReplyInfo info;
    for (uint32_t deadlineMs : {kShortMs, kJsonDeadlineMs}) {
        SCOPED_TRACE(deadlineMs);
        EXPECT_FALSE(winHttpGetBytes(url("/ok"), body, "", L"", kJsonByteCap, &info, deadlineMs));
        EXPECT_TRUE(info.timedOut);
        EXPECT_EQ(runningHttpHelperThreads(), kMaxHttpHelperThreads);
    }

    // Once one ends, calls go through again.
    for (int i = 0; i < 400 && runningHttpHelperThreads() >= kMaxHttpHelperThreads; ++i) Sleep(50);
    EXPECT_TRUE(winHttpGetBytes(url("/ok"), body, "", L"", kJsonByteCap, &info, 20000));
    EXPECT_EQ(body, "hello");
    // Helpers outlive their callers, so the test waits for the last one; otherwise the next test
    // would start with some slots still in use.
    for (int i = 0; i < 400 && runningHttpHelperThreads() > 0; ++i) Sleep(50);
    EXPECT_EQ(runningHttpHelperThreads(), 0);
}

// MetadataManager::stop wakes the calls waiting for a helper slot or for
// their transfer: they all fail at once, long before the helpers holding
// the slots (blocked for about 10 s) end.
TEST_F(HttpClient, StopWakesTheCallsWaitingForAHelper) {
    // 200 steps of 0.05 s hold each helper for about 10 s, the time against which the 5-second
    // limit below is measured.
    svc().setRoutes(Routes().raw("/stuck", R"({"trickle_headers": 0.05, "size": 200})"));
    MetadataManager manager;
    manager.start();
    std::vector<std::thread> callers;
    for (int i = 0; i < kMaxHttpHelperThreads + 2; ++i) {
        callers.emplace_back([this] {
            std::string body;
            EXPECT_FALSE(winHttpGetBytes(url("/stuck"), body, "", L"", kJsonByteCap, nullptr, kJsonDeadlineMs));
        });
    }
    // stop() must come when every slot is taken, so that the callers include some waiting for a
    // transfer and some waiting for a slot. Up to 5 s are allowed for getting there.
    for (int i = 0; i < 500 && runningHttpHelperThreads() < kMaxHttpHelperThreads; ++i) Sleep(10);
    ASSERT_EQ(runningHttpHelperThreads(), kMaxHttpHelperThreads);
    const ULONGLONG stopped = GetTickCount64();
    manager.stop();
    // join() returns only when the call in each thread has failed, so the time measured next is
    // that of the slowest caller.
    for (std::thread& t : callers) t.join();
    EXPECT_LT(GetTickCount64() - stopped, 5000u) << "the callers waited for the helpers to end";
    // Helpers still running show that the callers were woken and did not simply outlast them.
    EXPECT_GT(runningHttpHelperThreads(), 0);
    // The flag is global and makes calls fail while it is up, so it is lowered here before the
    // test waits for the helpers to drain.
    g_httpCancel.store(false);
    for (int i = 0; i < 400 && runningHttpHelperThreads() > 0; ++i) Sleep(50);
    EXPECT_EQ(runningHttpHelperThreads(), 0);
}

// Letters, digits and '-', '.', '_' survive; blanks, line breaks and ':' are removed wherever they
// stand. "x\r\nX-Evil: 1" thus shrinks to "xX-Evil1" and stays inside one header value instead of
// starting a second header. A token with nothing left, such as three blanks, sends no
// Authorization header, and the request itself still goes out.
TEST_F(HttpClient, BearerTokenIsSanitisedBeforeItIsSent) {
    svc().setRoutes(Routes().text("/api", "{}"));
    struct Case {
        const char* token;
        const char* header;  // nullptr: no Authorization header at all
    } cases[] = {
        {"abc-123._X", "Bearer abc-123._X"},
        {"   ", nullptr},
        {" ab\r\nc d ", "Bearer abcd"},
        {"x\r\nX-Evil: 1", "Bearer xX-Evil1"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that exactly one entry is expected and got[0] belongs to the
        // current token.
        svc().clearLog();
        std::string body;
        ASSERT_TRUE(httpGetString(url("/api"), body, c.token));
        auto got = svc().requestsTo("/api");
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].headers.count("x-evil"), 0u);
        if (c.header) {
            EXPECT_EQ(got[0].headers["authorization"], c.header);
        } else {
            EXPECT_EQ(got[0].headers.count("authorization"), 0u);
        }
    }
}

// With the flag up, both helpers fail before anything reaches the server, as the empty log shows.
// The output string starts as "stale" because a cancelled call must also clear it, so a caller
// that ignores the result does not use old data.
TEST_F(HttpClient, CancelledBeforeTheCallSendsNothing) {
    svc().setRoutes(Routes().text("/ok", "hello"));
    g_httpCancel.store(true);
    std::string body = "stale";
    EXPECT_FALSE(httpGetString(url("/ok"), body, ""));
    EXPECT_TRUE(body.empty());
    test::TempDir dir;
    EXPECT_FALSE(httpDownloadImageToFile(url("/ok"), dir.path() / L"x.png"));
    // Lowered again at once, so that the flag does not stay up for code that runs after this test.
    g_httpCancel.store(false);
    EXPECT_TRUE(svc().requests().empty());
}

// "localhost" with the same port reaches the very same server, so a request sent by mistake would
// appear in the log. The exception for plain HTTP thus goes by the host as written, not by the
// address it resolves to. Other schemes, such as ftp, are refused too.
TEST_F(HttpClient, PlainHttpOutsideTheTestBaseIsNeverRequested) {
    std::string body;
    std::string other = "http://localhost:" + std::to_string(svc().port()) + "/ok";
    EXPECT_FALSE(httpGetString(other, body, ""));
    EXPECT_FALSE(httpGetString("ftp://127.0.0.1/x", body, ""));
    EXPECT_TRUE(svc().requests().empty());
}

// An origin here includes host and port, and each is changed on its own: "localhost" names the
// first server by another host, and `second` has the same host on another port. In both cases the
// redirect is followed and only the token is left out.
TEST_F(HttpClient, TokenFollowsRedirectsOnlyWithinItsOrigin) {
    FakeService second;
    ASSERT_TRUE(second.ok());
    const std::string key = "SECRETKEY123";
    const std::string otherHost = "http://localhost:" + std::to_string(svc().port());
    svc().setRoutes(Routes()
                        .redirect("/same", "/same-final")
                        .text("/same-final", "ok")
                        .redirect("/to-other-host", otherHost + "/host-final")
                        .text("/host-final", "ok")
                        .redirect("/to-other-port", second.base() + "/port-final")
                        .text("/back-final", "ok")
                        .redirect("/to-remote-http", "http://evil.invalid/steal"));
    // Closes the chain /to-other-port, then /port-final on the second server, then /back-final on
    // the first, to see whether the token comes back with the original origin.
    second.setRoutes(Routes().redirect("/port-final", svc().base() + "/back-final"));

    std::string body;
    ASSERT_TRUE(httpGetString(url("/same"), body, key));
    ASSERT_TRUE(httpGetString(url("/to-other-host"), body, key));
    ASSERT_TRUE(httpGetString(url("/to-other-port"), body, key));
    EXPECT_FALSE(httpGetString(url("/to-remote-http"), body, key));

    // at(0) throws when the request never arrived, which fails the test instead of reading past
    // the end of an empty vector.
    EXPECT_EQ(svc().requestsTo("/same-final").at(0).headers["authorization"], "Bearer " + key);
    auto hostFinal = svc().requestsTo("/host-final");
    ASSERT_EQ(hostFinal.size(), 1u);
    // rfind with position 0 is a prefix test. It confirms that the request really went out under
    // the other host name, without which the missing token would prove nothing.
    EXPECT_EQ(hostFinal[0].headers["host"].rfind("localhost:", 0), 0u);
    EXPECT_EQ(hostFinal[0].headers.count("authorization"), 0u);
    auto portFinal = second.requestsTo("/port-final");
    ASSERT_EQ(portFinal.size(), 1u);
    EXPECT_EQ(portFinal[0].headers.count("authorization"), 0u);
    // Once dropped, the token stays dropped, even back at the first origin.
    auto back = svc().requestsTo("/back-final");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].headers.count("authorization"), 0u);
}

struct ImageCase {
    const char* name;
    // A std::string rather than a literal, because two of the replies are built at run time from
    // kImageByteCap.
    std::string reply;
    bool ok;
};

// The sizes sit right at the limits: 2048 bytes pass and 2047 do not, and kImageByteCap + 1 is one
// byte too many. A body cut at the cap counts as success for winHttpGetBytes, so the download has
// to reject it itself; otherwise a broken picture would replace a good one.
TEST_F(HttpClient, ImageDownloadKeepsOnlyWholeJpegOrPngFiles) {
    const std::string overCap = std::to_string(kImageByteCap + 1);
    const ImageCase cases[] = {
        {"png-2048", R"({"image": "png", "size": 2048})", true},
        {"jpeg-4096", R"({"image": "jpeg", "size": 4096})", true},
        {"png-2047", R"({"image": "png", "size": 2047})", false},
        {"jpeg-bad-third-byte", R"({"image": "jpeg-bad3", "size": 4096})", false},
        {"gif", R"({"image": "gif", "size": 4096})", false},
        {"webp", R"({"image": "webp", "size": 4096})", false},
        {"not-found", R"({"status": 404, "body": "nope"})", false},
        {"cut-at-cap", R"({"image": "jpeg", "size": )" + overCap + "}", false},
        {"cut-at-cap-no-length", R"({"image": "jpeg", "no_length": true, "size": )" + overCap + "}", false},
        {"short-body", R"({"image": "jpeg", "size": 4096, "announce": 9000})", false},
    };
    Routes routes;
    for (const auto& c : cases) routes.raw(std::string("/") + c.name, c.reply);
    svc().setRoutes(routes);

    test::TempDir dir;
    for (const auto& c : cases) {
        std::filesystem::path dest = dir.path() / (std::string(c.name) + ".img");
        // The client's temporary name is the full destination name plus ".dl", so "gif.img" is
        // downloaded to "gif.img.dl".
        std::filesystem::path temp = dest;
        temp += L".dl";
        // The old content is three bytes long, so a size of at least kMinImageBytes afterwards can
        // only mean that it was replaced.
        ASSERT_TRUE(test::writeFile(dir.sub(std::string(c.name) + ".img"), "OLD"));
        EXPECT_EQ(httpDownloadImageToFile(url(std::string("/") + c.name), dest), c.ok) << c.name;
        std::string now = test::readFile(dir.sub(std::string(c.name) + ".img"));
        if (c.ok) {
            EXPECT_GE(now.size(), kMinImageBytes) << c.name;
        } else {
            // A plain comparison inside EXPECT_TRUE reports the size on failure instead of
            // printing the image bytes.
            EXPECT_TRUE(now == "OLD") << c.name << ": destination changed to " << now.size() << " bytes";
        }
        EXPECT_FALSE(std::filesystem::exists(temp)) << c.name;
    }
}

// A link at the temporary ".dl" name or at the cover's own name: nothing is
// written through it and what it points to is never deleted. The one at the
// temporary name goes (the link itself); the one at the cover is kept and the
// download fails.
TEST_F(HttpClient, ImageDownloadNeverWritesThroughOrDeletesALink) {
    svc().setRoutes(Routes().image("/p.png", "png"));
    struct Case {
        const char* linkName;
        bool dirLink;
        bool ok;
    } cases[] = {
        {"g.png.dl", false, true},
        {"g.png.dl", true, true},
        {"g.png", false, false},
        {"g.png", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.linkName) + (c.dirLink ? " (folder link)" : " (file link)"));
        // A fresh folder for each case, since a link or cover left by one would change the next.
        test::TempDir dir;
        const std::string precious = dir.sub("outside\\precious.txt");
        ASSERT_TRUE(test::writeFile(precious, "keep me"));
        ASSERT_TRUE(test::makeDirs(dir.sub("Covers")));
        const std::string link = dir.sub(std::string("Covers\\") + c.linkName);
        ASSERT_TRUE(test::makeSymlink(c.dirLink ? dir.sub("outside") : precious, link, c.dirLink));
        // Makes sure that the link really exists; with an ordinary file or nothing in its place,
        // the case would pass without testing links.
        ASSERT_EQ(fsEntryKindNoFollow(link), FsEntryKind::Link);

        EXPECT_EQ(httpDownloadImageToFile(url("/p.png"), dir.path() / L"Covers" / L"g.png"), c.ok);
        EXPECT_EQ(test::readFile(precious), "keep me");
        // Reading the target back shows it was not overwritten or deleted; listing its folder also
        // shows that no new file was created there through the folder link.
        std::vector<FsEntry> outside;
        ASSERT_TRUE(listDirNoFollow(dir.sub("outside"), outside));
        ASSERT_EQ(outside.size(), 1u);
        EXPECT_EQ(outside[0].name, "precious.txt");
        EXPECT_EQ(fsEntryKindNoFollow(dir.sub("Covers\\g.png.dl")), FsEntryKind::None);
        if (c.ok) {
            EXPECT_EQ(fsEntryKindNoFollow(dir.sub("Covers\\g.png")), FsEntryKind::File);
            // 4096 is the default size in Routes::image, so the whole image arrived.
            EXPECT_EQ(test::readFile(dir.sub("Covers\\g.png")).size(), 4096u);
        } else {
            EXPECT_EQ(fsEntryKindNoFollow(link), FsEntryKind::Link);
        }
    }
}

// Neither "Covers" nor "Heroes" exists, so the download has to create both levels. The last call
// shows that an empty URL is reported as a failure even when the destination is usable.
TEST_F(HttpClient, ImageDownloadCreatesMissingFolders) {
    svc().setRoutes(Routes().image("/p.png", "png"));
    test::TempDir dir;
    std::filesystem::path dest = dir.path() / L"Covers" / L"Heroes" / L"g.png";
    ASSERT_TRUE(httpDownloadImageToFile(url("/p.png"), dest));
    EXPECT_EQ(std::filesystem::file_size(dest), 4096u);
    EXPECT_FALSE(httpDownloadImageToFile("", dest));
}

}  // namespace
}  // namespace ql
