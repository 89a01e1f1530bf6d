// One whole metadata job against the fake service: lookup order and
// fallbacks, where cover and hero art come from, ProtonDB tiers, outcomes.
#include "fake_service.h"
#include "metadata/metadata.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

using test::Routes;
using test::steamImagePath;

// The hero test expects this value after "Bearer " in the authorization header, and the
// nothing-found test checks that no error text contains it, so it must not occur in a title used
// here.
const char* const kKey = "jobKey42";
const std::string kSearch = "/steamstore/api/storesearch/";
const std::string kWikiSearch = "/wikipedia/w/api.php";
const std::string kSgdb = "/steamgriddb/api/v2";
const std::string kPlain = "?types=static&nsfw=false&mimes=image/png,image/jpeg";

// The name is pasted into the JSON unescaped, so a quote or backslash in it would break the reply.
std::string oneItem(int id, const std::string& name) {
    return R"({"total":1,"items":[{"type":"app","name":")" + name + R"(","id":)" + std::to_string(id) + "}]}";
}

// Each test registers routes on the shared fake service, adjusts the prepared request, runs the
// job synchronously, and then checks both the result and the service's request log. The log
// matters as much as the result, because it shows which sources were asked, in what order, and
// which were left alone.
class MetadataJob : public ::testing::Test {
protected:
    void SetUp() override {
        // The service object is shared between tests, so it is reset first; requests logged by an
        // earlier test would otherwise upset the counts and lists checked here.
        test::resetSharedService();
        request.gameId = "g";
        request.rootDir = root.str();
        request.title = "Half-Life 2";
    }
    test::FakeService& svc() { return test::sharedService(); }
    // Replies carry full addresses while routes are registered by path: art("grid.png") is
    // answered by the route "/art/grid.png".
    std::string art(const std::string& name) { return svc().base() + "/art/" + name; }
    // The single entry points back at the fake service, so a test that wants the download to
    // succeed must also register an image route for the same file under /art/.
    std::string grids(const std::string& file) {
        return R"({"success":true,"data":[{"id":1,"score":0,"style":"alternate","width":600,"height":900,"mime":"image/png","url":")" +
               art(file) + R"(","thumb":"","upvotes":3}]})";
    }
    std::string heroes(const std::string& file) {
        return R"({"success":true,"data":[{"id":2,"score":0,"style":"alternate","width":1920,"height":620,"mime":"image/png","url":")" +
               art(file) + R"(","thumb":"","upvotes":3}]})";
    }
    // The question mark is added only when there is a query, so the strings have the same form as
    // the routes and can be compared with them directly.
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : svc().requests()) out.push_back(r.path + (r.query.empty() ? "" : "?" + r.query));
        return out;
    }
    // Matches on the path alone, so the argument must not contain a query.
    bool asked(const std::string& path) { return !svc().requestsTo(path).empty(); }

    test::TempDir root;
    MetadataRequest request;
};

TEST_F(MetadataJob, StoreSearchIsRetriedWithTheShortTitleBeforeWikipedia) {
    // The two routes differ only in the search term, so app id 620 can only come from the second,
    // shorter search.
    svc().setRoutes(Routes()
                        .json(kSearch + "?term=Portal+2+-+Limited+Edition&l=english&cc=US", R"({"total":0,"items":[]})")
                        .json(kSearch + "?term=Portal+2&l=english&cc=US", oneItem(620, "Portal 2")));
    request.title = "Portal 2 - Limited Edition";
    // With a cover present and hero and ProtonDB switched off, the job makes no image or tier
    // requests, which keeps the log short enough to compare in full.
    request.hasCover = true;
    request.wantHero = false;
    request.fetchProtonDb = false;
    MetadataResult r = fetchGameMetadataSync(request);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.steamAppId, 620);
    EXPECT_EQ(r.metadataSource, "Steam Store");
    // Comparing the whole log proves the order and also that Wikipedia was never asked. The full
    // title finds no items, the part before " - " finds 620, and that id is then used for the
    // details request.
    std::vector<std::string> expected = {kSearch + "?term=Portal+2+-+Limited+Edition&l=english&cc=US",
                                         kSearch + "?term=Portal+2&l=english&cc=US",
                                         "/steamstore/api/appdetails?appids=620&l=english"};
    EXPECT_EQ(paths(), expected);
}

// No routes are registered, so every source comes up empty and each title runs through the full
// chain of lookups.
TEST_F(MetadataJob, SeparatorRulesAndNothingFound) {
    struct Case {
        const char* title;
        const char* override;
        int storeSearches;
        const char* searchText;
    } cases[] = {
        {"A - B", "", 1, "A - B"},                // separator before position 3: no retry
        {"Some: Thing", "", 2, "Some: Thing"},    // ": " at position 4: retried as "Some"
        {"Foo_Bar (GOG)", "", 1, "Foo Bar"},      // the cleaned title is searched
        {"Foo_Bar (GOG)", "   ", 1, "Foo_Bar (GOG)"},  // a blank override falls back to the raw title
        {"Foo_Bar (GOG)", "  My Text ", 1, "My Text"},
    };
    request.steamGridDbApiKey = kKey;
    for (const auto& c : cases) {
        // The counts below are per title, so requests from the previous case must be gone.
        svc().clearLog();
        request.title = c.title;
        request.searchOverride = c.override;
        MetadataResult r = fetchGameMetadataSync(request);
        EXPECT_FALSE(r.success) << c.title;
        EXPECT_EQ(r.gameId, "g");
        // The quoted text reveals which string was searched. An empty override uses the cleaned
        // title, turning "Foo_Bar (GOG)" into "Foo Bar", while "  My Text " is only trimmed.
        EXPECT_EQ(r.error, std::string("No online metadata match found for \"") + c.searchText + "\"") << c.title;
        EXPECT_EQ(r.error.find(kKey), std::string::npos);
        EXPECT_EQ(static_cast<int>(svc().requestsTo(kSearch).size()), c.storeSearches) << c.title;
        EXPECT_EQ(svc().requestsTo(kWikiSearch).size(), 2u) << c.title;  // text, then the cover fallback
    }
}

TEST_F(MetadataJob, SteamGridDbCoverWinsOverTheStoreCover) {
    // Both covers are available, so the result shows a real preference and not just the lack of an
    // alternative.
    svc().setRoutes(Routes()
                        .json(kSearch, oneItem(220, "Half-Life 2"))
                        .json(kSgdb + "/grids/steam/220", grids("grid.png"))
                        .image("/art/grid.png", "png")
                        .image(steamImagePath(1, 220, "library_600x900_2x.jpg"), "jpeg"));
    request.steamGridDbApiKey = kKey;
    request.wantHero = false;
    MetadataResult r = fetchGameMetadataSync(request);
    EXPECT_TRUE(r.success);
    // The extension tells the winner: the grid is a PNG and the store cover a JPEG. The base name
    // is the game id "g".
    EXPECT_EQ(r.coverRel, "Covers/g.png");
    EXPECT_EQ(r.metadataSource, "Steam Store + SteamGridDB");
    EXPECT_FALSE(asked(steamImagePath(1, 220, "library_600x900_2x.jpg")));  // the store lookup downloaded no cover
}

TEST_F(MetadataJob, CoverFallsBackToSteamImagesThenToWikipedia) {
    // Known app id, SteamGridDB has nothing: the two Steam image covers, first one missing.
    svc().setRoutes(Routes()
                        .json(kSearch, oneItem(220, "Half-Life 2"))
                        .image(steamImagePath(1, 220, "library_600x900.jpg"), "jpeg"));
    // The new cover is a JPEG and would not overwrite this PNG, so the job has to remove the old
    // file itself or the game would end up with two covers.
    ASSERT_TRUE(test::writeFile(root.sub("Covers/g.png"), "old"));
    request.steamGridDbApiKey = kKey;
    request.wantHero = false;
    MetadataResult r = fetchGameMetadataSync(request);
    EXPECT_EQ(r.coverRel, "Covers/g.jpg");
    EXPECT_EQ(r.metadataSource, "Steam Store");
    // The larger image is requested first and has no route, which is what leads the job on to
    // library_600x900.jpg.
    EXPECT_TRUE(asked(steamImagePath(1, 220, "library_600x900_2x.jpg")));
    EXPECT_FALSE(std::filesystem::exists(root.path() / L"Covers" / L"g.png"));

    // No app id: the cover comes from a second Wikipedia lookup; only its cover is kept.
    svc().setRoutes(Routes()
                        .json(kWikiSearch, R"({"query":{"search":[{"ns":0,"title":"Obscure Game"}]}})")
                        .json("/wikipedia/api/rest_v1/page/summary/Obscure_Game",
                              R"({"title":"Obscure Game","extract":"An obscure game.","thumbnail":{"source":")" +
                                  art("wiki.jpg") + R"("}})")
                        .image("/art/wiki.jpg", "jpeg"));
    // The counts at the end must cover the second job only.
    svc().clearLog();
    request.title = "Obscure Game";
    MetadataResult w = fetchGameMetadataSync(request);
    EXPECT_TRUE(w.success);
    EXPECT_EQ(w.metadataSource, "Wikipedia");
    EXPECT_EQ(w.description, "An obscure game.");
    EXPECT_EQ(w.coverRel, "Covers/g.jpg");
    // One summary request is for the text and one for the cover fallback, yet the image itself is
    // downloaded just once.
    EXPECT_EQ(svc().requestsTo("/wikipedia/api/rest_v1/page/summary/Obscure_Game").size(), 2u);
    EXPECT_EQ(svc().requestsTo("/art/wiki.jpg").size(), 1u);
}

TEST_F(MetadataJob, SteamGridDbAloneCanFindTheGame) {
    // Neither the store nor Wikipedia has a route here, so the match rests on autocomplete. It
    // yields id 77, and the grids are then requested by that game id, since no Steam app id is
    // known.
    svc().setRoutes(Routes()
                        .json(kSgdb + "/search/autocomplete/Indie+Thing",
                              R"({"success":true,"data":[{"id":77,"name":"Indie Thing!"}]})")
                        .json(kSgdb + "/grids/game/77?dimensions=600x900&types=static&nsfw=false&mimes=image/png,image/jpeg",
                              grids("indie.png"))
                        .image("/art/indie.png", "png"));
    request.title = "Indie Thing";
    request.steamGridDbApiKey = kKey;
    request.wantHero = false;
    MetadataResult r = fetchGameMetadataSync(request);
    EXPECT_TRUE(r.success);
    // The exclamation mark exists only in the service's reply, so this shows that the matched name
    // is returned and not the requested title.
    EXPECT_EQ(r.title, "Indie Thing!");
    EXPECT_EQ(r.metadataSource, "SteamGridDB");
    EXPECT_EQ(r.coverRel, "Covers/g.png");
    EXPECT_TRUE(r.error.empty());
}

TEST_F(MetadataJob, WithoutPreferenceCoversComeFromTheStoreButHeroesStillFromSteamGridDb) {
    svc().setRoutes(Routes()
                        .json(kSearch, oneItem(220, "Half-Life 2"))
                        .image(steamImagePath(1, 220, "library_600x900_2x.jpg"), "jpeg")
                        .json(kSgdb + "/heroes/steam/220", heroes("hero.png"))
                        .image("/art/hero.png", "png"));
    request.steamGridDbApiKey = kKey;
    // This switch affects covers only: the grids path is never requested below, while the heroes
    // path still is.
    request.preferSteamGridDB = false;
    request.fetchProtonDb = false;
    MetadataResult r = fetchGameMetadataSync(request);
    EXPECT_EQ(r.coverRel, "Covers/g.jpg");
    EXPECT_EQ(r.heroRel, "Covers/Heroes/g.png");
    // A hero taken from SteamGridDB does not add that service to the source text; in the earlier
    // cover test a grid did.
    EXPECT_EQ(r.metadataSource, "Steam Store");
    EXPECT_FALSE(asked(kSgdb + "/grids/steam/220"));
    // at(0) throws when no such request was logged, so a missing hero lookup fails the test
    // instead of reading past the end.
    EXPECT_EQ(svc().requestsTo(kSgdb + "/heroes/steam/220").at(0).headers["authorization"],
              std::string("Bearer ") + kKey);
}

TEST_F(MetadataJob, HeroFallbackOrderAndExistingHeroes) {
    // Only the search is answered, so every hero candidate fails and the log shows the complete
    // fallback list.
    svc().setRoutes(Routes().json(kSearch, oneItem(220, "Half-Life 2")));
    request.hasCover = true;
    request.fetchProtonDb = false;
    MetadataResult none = fetchGameMetadataSync(request);
    EXPECT_TRUE(none.heroRel.empty());
    std::vector<std::string> tried;
    // rfind with position 0 is a prefix test; it keeps the image requests and drops the search and
    // details calls.
    for (const std::string& p : paths())
        if (p.rfind("/img", 0) == 0) tried.push_back(p);
    EXPECT_EQ(tried, (std::vector<std::string>{
                         steamImagePath(1, 220, "library_hero.jpg"), steamImagePath(2, 220, "library_hero.jpg"),
                         steamImagePath(4, 220, "library_hero.jpg"), steamImagePath(1, 220, "header.jpg")}));

    // Only the third candidate is served now, so the job must get past two misses and stop before
    // header.jpg.
    svc().setRoutes(Routes()
                        .json(kSearch, oneItem(220, "Half-Life 2"))
                        .image(steamImagePath(4, 220, "library_hero.jpg"), "jpeg"));
    MetadataResult found = fetchGameMetadataSync(request);
    EXPECT_EQ(found.heroRel, "Covers/Heroes/g.jpg");
    EXPECT_TRUE(std::filesystem::exists(root.path() / L"Covers" / L"Heroes" / L"g.jpg"));

    // An entry that has its hero keeps it unless forced.
    request.hasHero = true;
    svc().clearLog();
    MetadataResult kept = fetchGameMetadataSync(request);
    EXPECT_TRUE(kept.heroRel.empty());
    for (const std::string& p : paths()) EXPECT_EQ(p.find("hero"), std::string::npos) << p;
}

// The fields are tried in the order tier, trendingTier, bestReportedTier. An empty or "pending"
// value moves on to the next, so "pending" then "Gold" gives "gold". An unrecognised value such as
// "unknown" ends the search with no tier, even if a later field is usable. Results are lower case,
// and a reply that is not an object gives an empty tier.
TEST_F(MetadataJob, ProtonDbTier) {
    struct Case {
        const char* reply;
        const char* tier;
    } cases[] = {
        {R"({"bestReportedTier":"platinum","confidence":"strong","score":0.78,"tier":"gold","total":1520,"trendingTier":"platinum"})",
         "gold"},
        {R"({"tier":"pending","trendingTier":"Gold"})", "gold"},
        {R"({"tier":"unknown","trendingTier":"gold"})", ""},
        {R"({"tier":"","trendingTier":"pending","bestReportedTier":"Platinum"})", "platinum"},
        {R"({"tier":"NATIVE"})", "native"},
        {R"(["gold"])", ""},
    };
    request.hasCover = true;
    request.wantHero = false;
    for (const auto& c : cases) {
        // Routes are registered anew for each case so that the summary reply belongs to the case
        // under test.
        svc().setRoutes(
            Routes().json(kSearch, oneItem(220, "Half-Life 2")).json("/protondb/api/v1/reports/summaries/220.json", c.reply));
        MetadataResult r = fetchGameMetadataSync(request);
        EXPECT_EQ(r.protonDbTier, c.tier) << c.reply;
    }
    request.fetchProtonDb = false;
    // The loop above asked for this path in every case, so the log must be emptied before checking
    // that it is not asked for.
    svc().clearLog();
    fetchGameMetadataSync(request);
    EXPECT_FALSE(asked("/protondb/api/v1/reports/summaries/220.json"));
}

TEST_F(MetadataJob, AnIdThatWouldLeaveCoversIsRefusedWithoutRequests) {
    // These routes would let a job with a normal id succeed, so the failures below are due to the
    // id alone.
    svc().setRoutes(Routes()
                        .json(kSearch, oneItem(220, "Half-Life 2"))
                        .image(steamImagePath(1, 220, "library_600x900_2x.jpg"), "jpeg"));
    // The ids cover a parent path with either slash, a drive prefix, an empty name and a bare
    // "..".
    for (const char* id : {"../escape", "..\\escape", "C:evil", "", ".."}) {
        request.gameId = id;
        MetadataResult r = fetchGameMetadataSync(request);
        EXPECT_FALSE(r.success) << id;
        EXPECT_FALSE(r.error.empty()) << id;
        EXPECT_TRUE(r.coverRel.empty());
    }
    // The log spans all five ids, so one request from any of them would fail this.
    EXPECT_TRUE(svc().requests().empty());
    // "../escape" taken relative to Covers would have landed here, directly under the root.
    EXPECT_FALSE(std::filesystem::exists(root.path() / L"escape.jpg"));
}

}  // namespace
}  // namespace ql
