// SteamGridDB: choosing art from grid and hero replies, the lookup sequences
// and the key test, against the fake service.
#include "fake_service.h"
#include "support/capability.h"
#include "metadata/steamgriddb.h"
#include "platform/fs_nofollow.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

using test::Routes;

// Builds canned JSON replies, hands them to the art and key functions, and judges the outcome by
// the returned values, the files on disk and the log of requests the service received. artItem and
// artReply turn Art records into a grid or hero reply, and searchReply does the same for a name
// search. The service is shared between tests and reset before each one, while the temporary root
// and the request are new per test. Routes are set before a call, and loops over cases clear the
// log so that earlier requests are not counted.
const char* const kKey = "abcDEF123secret";
const char* const kQuery = "types=static&nsfw=false&mimes=image/png,image/jpeg";
// Same filters as kQuery plus the exact cover size. The cover lookup by game id asks with this one
// first and repeats with kQuery when nothing comes back.
const char* const kGridQuery = "dimensions=600x900&types=static&nsfw=false&mimes=image/png,image/jpeg";

// Filled by position, so score comes before upvotes; swapping them changes the ranking the tests
// expect. The style and thumb defaults let most rows stop after upvotes.
struct Art {
    std::string url;
    std::string mime;
    int width;
    int height;
    int score;
    int upvotes;
    std::string style = "official";
    std::string thumb = "";
};

// Strings are pasted in without JSON escaping, so a quote or backslash in url, mime, style or
// thumb would break the reply.
std::string artItem(const Art& a) {
    return R"({"id":4821,"score":)" + std::to_string(a.score) + R"(,"style":")" + a.style + R"(","width":)" +
           std::to_string(a.width) + R"(,"height":)" + std::to_string(a.height) +
           R"(,"nsfw":false,"humor":false,"notes":null,"mime":")" + a.mime + R"(","language":"en","url":")" + a.url +
           R"(","thumb":")" + a.thumb +
           R"(","lock":false,"epilepsy":false,"upvotes":)" + std::to_string(a.upvotes) +
           R"(,"downvotes":0,"author":{"name":"artist","steam64":"76561198000000000","avatar":"https://example.invalid/a.jpg"}})";
}

std::string artReply(const std::vector<Art>& items) {
    std::string out = R"({"success":true,"page":0,"total":)" + std::to_string(items.size()) + R"(,"limit":50,"data":[)";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + artItem(items[i]);
    return out + "]}";
}

std::string searchReply(const std::vector<std::pair<int, std::string>>& games) {
    std::string out = R"({"success":true,"data":[)";
    // The separator is wrapped in std::string because the next operand is a plain literal, and two
    // char pointers cannot be added.
    for (size_t i = 0; i < games.size(); ++i)
        out += std::string(i ? "," : "") + R"({"id":)" + std::to_string(games[i].first) + R"(,"name":")" +
               games[i].second + R"(","release_date":1487721600,"types":["steam"],"verified":true})";
    return out + "]}";
}

class SteamGridDb : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because routes and logged requests from an earlier test would otherwise
        // spill into this one.
        test::resetSharedService();
        // The game id becomes the file name, which is why the expected paths read Covers/g.png or
        // Covers/Heroes/g.jpg.
        request.gameId = "g";
        request.rootDir = root.str();
        request.steamGridDbApiKey = kKey;
    }
    test::FakeService& svc() { return test::sharedService(); }
    std::string img(const std::string& name) { return svc().base() + "/sgimg/" + name; }
    // Paths of the art requests, in order.
    std::vector<std::string> artRequests() {
        std::vector<std::string> out;
        // rfind with position 0 is a starts-with test; the 7 cut off afterwards is the length of
        // "/sgimg/", leaving just the image name.
        for (const auto& r : svc().requests())
            if (r.path.rfind("/sgimg/", 0) == 0) out.push_back(r.path.substr(7));
        return out;
    }

    test::TempDir root;
    MetadataRequest request;
};

// Each case lists the images that must be requested, not just the saved path. One entry in tried
// means the best candidate was fetched first and the download stopped there. In mime-and-thumb,
// e.webp would win with score 90 if its type were accepted; f.png then beats g.png by 50 to 0.
TEST_F(SteamGridDb, GridChoiceFollowsTheScores) {
    struct Case {
        const char* name;
        std::vector<Art> items;
        std::vector<std::string> tried;
        const char* coverRel;
    } cases[] = {
        // 600 x 900 of score 0 (500) loses to 1000 x 1500 of score 30 (250 + 300).
        {"size-vs-score",
         {{img("a.png"), "image/png", 600, 900, 0, 0}, {img("b.jpg"), "image/jpeg", 1000, 1500, 30, 0}},
         {"b.jpg"},
         "Covers/g.jpg"},
        // "Alternate" with a capital A gets no style bonus: 539 against 540.
        {"style",
         {{img("c.png"), "image/png", 600, 900, 0, 39, "Alternate"}, {img("d.png"), "image/png", 600, 900, 0, 0, "alternate"}},
         {"d.png"},
         "Covers/g.png"},
        // WebP is never a candidate unless the address says png; an empty url falls back to the thumb.
        {"mime-and-thumb",
         {{img("e.webp"), "image/webp", 600, 900, 90, 0},
          {"", "image/png", 600, 900, 50, 0, "official", img("f.png")},
          {img("g.png"), "image/webp", 600, 900, 0, 0}},
         {"f.png"},
         "Covers/g.png"},
        // An address outside https and the test base is skipped.
        {"outside-address",
         {{"http://localhost:" + std::to_string(svc().port()) + "/sgimg/h.png", "image/png", 600, 900, 99, 0},
          {img("i.png"), "image/png", 100, 100, 0, 0}},
         {"i.png"},
         "Covers/g.png"},
    };
    for (const auto& c : cases) {
        // Losing images such as c.png and h.png are served too, so a wrong choice would succeed
        // and show up in the request list instead of being hidden by a failed download.
        svc().setRoutes(Routes()
                            .image("/sgimg/b.jpg", "jpeg")
                            .image("/sgimg/d.png", "png")
                            .image("/sgimg/c.png", "png")
                            .image("/sgimg/f.png", "png")
                            .image("/sgimg/g.png", "png")
                            .image("/sgimg/h.png", "png")
                            .image("/sgimg/i.png", "png"));
        svc().clearLog();
        std::string rel;
        EXPECT_TRUE(downloadBestSteamGridFromJson(artReply(c.items), request, rel)) << c.name;
        EXPECT_EQ(rel, c.coverRel) << c.name;
        EXPECT_EQ(artRequests(), c.tried) << c.name;
    }
}

TEST_F(SteamGridDb, AtMostFourGridsAreTried) {
    std::vector<Art> six;
    // Scores run from 6 down to 1 with equal size and style, so the ranking is n0 to n5.
    for (int i = 0; i < 6; ++i) six.push_back({img("n" + std::to_string(i) + ".png"), "image/png", 600, 900, 6 - i, 0});
    // Just the fifth and sixth choices exist. The call must fail after n3 although n4 could have
    // been downloaded, which proves the limit and not merely a lack of images.
    svc().setRoutes(Routes().image("/sgimg/n4.png", "png").image("/sgimg/n5.png", "png"));
    std::string rel;
    EXPECT_FALSE(downloadBestSteamGridFromJson(artReply(six), request, rel));
    EXPECT_EQ(artRequests(), (std::vector<std::string>{"n0.png", "n1.png", "n2.png", "n3.png"}));
    EXPECT_TRUE(rel.empty());

    // The success field must be the JSON boolean true: the string "true" is refused, and so is a
    // reply without data or one that does not parse.
    for (const char* bad : {R"({"success":false,"data":[]})", R"({"success":"true","data":[]})", R"({"success":true})",
                            "not json"})
        EXPECT_FALSE(downloadBestSteamGridFromJson(bad, request, rel)) << bad;
}

TEST_F(SteamGridDb, AGridReplacesOtherCoverExtensionsButAHeroLeavesOthers) {
    // Old files under the same game id, one for another game, and one in the Heroes folder, so
    // that both the deletions and their limits can be seen.
    for (const char* f : {"Covers/g.jpg", "Covers/g.jpeg", "Covers/g.bmp", "Covers/other.jpg", "Covers/Heroes/g.jpg"})
        ASSERT_TRUE(test::writeFile(root.sub(f), "old"));
    svc().setRoutes(Routes().image("/sgimg/p.png", "png").image("/sgimg/hero.png", "png"));

    std::string rel;
    ASSERT_TRUE(downloadBestSteamGridFromJson(artReply({{img("p.png"), "image/png", 600, 900, 0, 0}}), request, rel));
    EXPECT_EQ(rel, "Covers/g.png");
    EXPECT_TRUE(std::filesystem::exists(root.path() / L"Covers" / L"g.png"));
    // The new cover is a png, so leftovers with other extensions must go, or one game would have
    // several covers. Matching is by the full name: other.jpg stays.
    for (const wchar_t* gone : {L"g.jpg", L"g.jpeg", L"g.bmp"})
        EXPECT_FALSE(std::filesystem::exists(root.path() / L"Covers" / gone));
    EXPECT_TRUE(std::filesystem::exists(root.path() / L"Covers" / L"other.jpg"));

    ASSERT_TRUE(
        downloadBestSteamGridHeroFromJson(artReply({{img("hero.png"), "image/png", 1920, 620, 0, 0}}), request, rel));
    EXPECT_EQ(rel, "Covers/Heroes/g.png");
    // The old hero remains beside the new g.png. It also shows that the earlier grid download did
    // not reach into Covers/Heroes.
    EXPECT_EQ(test::readFile(root.sub("Covers/Heroes/g.jpg")), "old");
}

// The old g.jpg is a link to a file outside the root. Saving g.png clears the stale name, and that
// deletion must act on the link; following it would destroy a file the program does not own.
TEST_F(SteamGridDb, ACoverNameThatIsALinkIsRemovedItselfNotItsTarget) {
    test::TempDir outside;
    ASSERT_TRUE(test::writeFile(outside.sub("mine.jpg"), "the user's own picture"));
    ASSERT_TRUE(test::makeDirs(root.sub("Covers")));
    // Creating symbolic links needs a special right on Windows unless developer mode is on, so
    // this step can be refused on a healthy machine.
    if (!test::makeSymlink(outside.sub("mine.jpg"), root.sub("Covers/g.jpg"), false))
        LUMARO_SKIP_WITHOUT("cannot create symbolic links here");
    svc().setRoutes(Routes().image("/sgimg/p.png", "png"));

    std::string rel;
    ASSERT_TRUE(downloadBestSteamGridFromJson(artReply({{img("p.png"), "image/png", 600, 900, 0, 0}}), request, rel));
    EXPECT_EQ(rel, "Covers/g.png");
    // Looks at the name itself. A check that follows links would report on the target instead.
    EXPECT_EQ(fsEntryKindNoFollow(root.sub("Covers/g.jpg")), FsEntryKind::None);
    EXPECT_EQ(test::readFile(outside.sub("mine.jpg")), "the user's own picture");
}

TEST_F(SteamGridDb, HeroChoiceAndLimit) {
    // 3840 x 1240 gets +300, 1600 x 620 +150, 600 x 900 nothing; three tries at most.
    std::vector<Art> heroes = {
        {img("tall.png"), "image/png", 600, 900, 0, 290},
        {img("wide.png"), "image/png", 1600, 620, 0, 145},
        {img("huge.png"), "image/png", 3840, 1240, 0, 0},
        {img("last.png"), "image/png", 100, 50, 0, 0},
    };
    // Upvotes are set so that the size bonus decides narrowly: huge.png has 300, wide.png 150 +
    // 145 = 295, tall.png 290. No image is served, so each try fails and the whole order becomes
    // visible; last.png is fourth and is not requested.
    std::string rel;
    EXPECT_FALSE(downloadBestSteamGridHeroFromJson(artReply(heroes), request, rel));
    EXPECT_EQ(artRequests(), (std::vector<std::string>{"huge.png", "wide.png", "tall.png"}));
}

// Walks the longest path: no art for the app id, a name search, the size-filtered grids of the
// match, then the unfiltered ones. The exact name (id 6) is preferred although id 5 is listed
// first.
TEST_F(SteamGridDb, CoverSequenceFallsBackFromAppIdToTheNameSearch) {
    const std::string api = "/steamgriddb/api/v2";
    svc().setRoutes(Routes()
                        .json(api + "/grids/steam/367520", R"({"success":true,"page":0,"total":0,"limit":50,"data":[]})")
                        .json(api + "/search/autocomplete/Hollow+Knight",
                              searchReply({{5, "Hollow Knight: Silksong"}, {6, "Hollow Knight"}}))
                        .json(api + "/grids/game/6?" + kGridQuery, R"({"success":true,"data":[]})")
                        .json(api + "/grids/game/6?" + kQuery, artReply({{img("any.jpg"), "image/jpeg", 920, 430, 1, 0}}))
                        .image("/sgimg/any.jpg", "jpeg"));
    std::string rel, matched;
    ASSERT_TRUE(fetchSteamGridCover(request, "Hollow Knight", 367520, rel, matched));
    EXPECT_EQ(rel, "Covers/g.jpg");
    EXPECT_EQ(matched, "Hollow Knight");

    std::vector<std::string> asked;
    for (const auto& r : svc().requests()) asked.push_back(r.path + (r.query.empty() ? "" : "?" + r.query));
    // Order matters here as well as content. The app id is asked just once, with the size filter;
    // an empty answer leads straight to the search, not to a second try without the filter.
    const std::vector<std::string> expected = {
        api + "/grids/steam/367520?" + kGridQuery, api + "/search/autocomplete/Hollow+Knight",
        api + "/grids/game/6?" + kGridQuery,       api + "/grids/game/6?" + kQuery,
        "/sgimg/any.jpg",
    };
    EXPECT_EQ(asked, expected);
    for (auto& r : svc().requests()) {
        // The key is checked on API calls; the image download is left out of this check.
        if (r.path.rfind("/steamgriddb/", 0) == 0) {
            EXPECT_EQ(r.headers["authorization"], std::string("Bearer ") + kKey);
        }
    }
}

// With app id 0 the lookup by id is skipped, so the failed search is the single request and
// nothing follows it.
TEST_F(SteamGridDb, CoverSequenceStopsWhenTheSearchFails) {
    svc().setRoutes(Routes().json("/steamgriddb/api/v2/search/autocomplete/Nope", R"({"success":false,"errors":["x"]})"));
    std::string rel, matched;
    EXPECT_FALSE(fetchSteamGridCover(request, "Nope", 0, rel, matched));
    EXPECT_EQ(svc().requests().size(), 1u);

    // A key of blanks and line breaks counts as empty. Both lookups then give up before sending
    // anything, even with an app id at hand.
    request.steamGridDbApiKey = " \r\n ";
    svc().clearLog();
    EXPECT_FALSE(fetchSteamGridCover(request, "Nope", 10, rel, matched));
    EXPECT_FALSE(fetchSteamGridHero(request, "Nope", 10, rel));
    EXPECT_TRUE(svc().requests().empty());
}

// Unlike the cover lookup, the hero lookup takes id 5, the first hit, and ignores the exact name
// further down. Game 6 must not be asked about at all.
TEST_F(SteamGridDb, HeroSequenceTakesTheFirstSearchHit) {
    const std::string api = "/steamgriddb/api/v2";
    svc().setRoutes(Routes()
                        .json(api + "/search/autocomplete/Hollow+Knight",
                              searchReply({{5, "Hollow Knight: Silksong"}, {6, "Hollow Knight"}}))
                        .json(api + "/heroes/game/5?" + kQuery, artReply({{img("h5.jpg"), "image/jpeg", 1920, 620, 0, 0}}))
                        .image("/sgimg/h5.jpg", "jpeg"));
    std::string rel;
    ASSERT_TRUE(fetchSteamGridHero(request, "Hollow Knight", 0, rel));
    EXPECT_EQ(rel, "Covers/Heroes/g.jpg");
    EXPECT_TRUE(svc().requestsTo(api + "/heroes/game/6").empty());
}

TEST_F(SteamGridDb, KeyTestTellsConnectedRejectedAndUnreachableApart) {
    const std::string path = "/steamgriddb/api/v2/search/autocomplete/Grand+Theft+Auto";
    // The messages name the configured service address, so the expected text is built from the
    // port in use.
    const std::string domain = "127.0.0.1:" + std::to_string(svc().port()) + "/steamgriddb";
    const std::string rejected =
        "SteamGridDB rejected this API key (check key at " + domain + "/profile/preferences/api).";
    const std::string unreachable = "Could not reach " + domain + " (check internet connection).";
    struct Case {
        const char* name;
        std::string reply;
        bool ok;
        std::string message;
    } cases[] = {
        {"connected", R"({"body": "{\"success\":true,\"data\":[{\"id\":1,\"name\":\"Grand Theft Auto\"}]}"})", true,
         "Connected to SteamGridDB API v2 successfully!"},
        {"string-true", R"({"body": "{\"success\":\"true\",\"data\":[]}"})", false, rejected},
        {"html", R"({"body": "<html>hello</html>"})", false, rejected},
        {"401", R"({"status": 401, "body": "{\"success\":false,\"errors\":[\"Unauthorized\"]}"})", false, rejected},
        {"403", R"({"status": 403, "body": "forbidden"})", false, rejected},
        {"500", R"({"status": 500, "body": "down"})", false, unreachable},
    };
    // A 401, a 403 or a reply without a boolean true success counts as a rejected key, while a 500
    // is reported like a failed connection. The key goes in with blanks and a line break around it
    // and must be sent trimmed.
    for (const auto& c : cases) {
        svc().setRoutes(Routes().raw(path, c.reply));
        svc().clearLog();
        std::string message;
        EXPECT_EQ(testSteamGridDbApiKey(std::string("  ") + kKey + "\n", message), c.ok) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        // The message is meant for display, so the key must not appear in it.
        EXPECT_EQ(message.find(kKey), std::string::npos) << c.name;
        auto sent = svc().requestsTo(path);
        // Stops the test before sent[0] is read, since indexing an empty vector is undefined. It
        // also pins one request per test, with no retry after a 500.
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].headers["authorization"], std::string("Bearer ") + kKey);
    }

    svc().clearLog();
    std::string message;
    EXPECT_FALSE(testSteamGridDbApiKey(" \t ", message));
    EXPECT_EQ(message, "Please paste your SteamGridDB API key first.");
    EXPECT_TRUE(svc().requests().empty());
}

}  // namespace
}  // namespace ql
