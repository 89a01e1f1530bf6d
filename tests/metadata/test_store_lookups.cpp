// Steam store and Wikipedia lookups on real-shaped replies from the fake service.
#include "fake_service.h"
#include "metadata/store_lookups.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

using test::Routes;
using test::steamImagePath;

// Runs the Steam and Wikipedia lookups against canned replies and checks the filled-in result, the
// saved cover and the requests sent. Small builders assemble the search and summary JSON, and the
// Steam details come from one fixed text with a slot for the header image address. A Steam lookup
// goes from search to details to cover candidates, skipping the search when the app id is known; a
// Wikipedia lookup goes from search to page summary to thumbnail. Each test sets routes before its
// call, and reads the log afterwards to prove which steps were taken or skipped.
const char* const kSearchPath = "/steamstore/api/storesearch/";
const char* const kDetailsPath = "/steamstore/api/appdetails";

// The name goes into the JSON unescaped, so it must not hold quotes or backslashes.
std::string storeItem(int id, const std::string& name) {
    return R"({"type":"app","name":")" + name + R"(","id":)" + std::to_string(id) +
           R"(,"tiny_image":"https://example.invalid/capsule.jpg","metascore":"","platforms":{"windows":true,"mac":false,"linux":false},"streamingvideo":false})";
}

// Items are ready-made JSON text, which lets a test slip in an entry that is not an object.
std::string storeSearch(const std::vector<std::string>& items) {
    std::string out = R"({"total":)" + std::to_string(items.size()) + R"(,"items":[)";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out + "]}";
}

// The odd entries are deliberate: an empty and a numeric developer and a genre without a
// description must be dropped, and five named genres must be cut to three. The description carries
// tags, an entity and repeated spaces to exercise the text cleanup.
const char* const kHalfLife2Details = R"({"220":{"success":true,"data":{
  "type":"game","name":"Half-Life 2","steam_appid":220,"required_age":0,"is_free":false,
  "short_description":"1998. <b>HALF-LIFE</b> sends a shockwave &amp; more.<br>Line   two",
  "header_image":"HEADER",
  "developers":["Valve","",5,"Hidden Path"],"publishers":["Valve"],
  "genres":[{"id":"1","description":"Action"},{"id":"9"},{"id":"2","description":"Shooter"},
            {"id":"3","description":"Sci-fi"},{"id":"4","description":"Classic"},{"id":"5","description":"Story"}],
  "release_date":{"coming_soon":false,"date":"16 Nov, 2004"},
  "metacritic":{"score":96,"url":"https://example.invalid/hl2"}}}})";

class StoreLookups : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetSharedService();
        request.gameId = "g";
        request.title = "Half-Life 2";
        request.rootDir = root.str();
    }
    test::FakeService& svc() { return test::sharedService(); }
    std::string details(const std::string& headerImage) {
        std::string text = kHalfLife2Details;
        // The search is case-sensitive, so it passes over the key "header_image" and finds the
        // slot, whose length is the 6. An empty argument leaves an empty address, meaning no
        // header image.
        text.replace(text.find("HEADER"), 6, headerImage);
        return text;
    }

    test::TempDir root;
    MetadataRequest request;
    MetadataResult result;
};

// The search text is in lower case and the right game is second in the list, so neither exact case
// nor list position may decide. Id 220 must then be carried into the details request and the image
// path.
TEST_F(StoreLookups, SearchScoresNamesAndReadsTheDetails) {
    svc().setRoutes(Routes()
                        .json(kSearchPath, storeSearch({storeItem(340, "Half-Life 2: Lost Coast"),
                                                        storeItem(220, "Half-Life 2"),
                                                        storeItem(999, "Half-Life 2 Soundtrack")}))
                        .json(std::string(kDetailsPath) + "?appids=220&l=english", details(""))
                        .image(steamImagePath(1, 220, "library_600x900_2x.jpg"), "jpeg"));
    ASSERT_TRUE(tryFetchFromSteam("half-life 2", request, result));

    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.steamAppId, 220);
    EXPECT_EQ(result.title, "Half-Life 2");
    EXPECT_EQ(result.metadataSource, "Steam Store");
    // Tags vanish, the entity becomes a plain ampersand, the line break tag becomes a newline, and
    // the three spaces in "Line   two" shrink to one.
    EXPECT_EQ(result.description, "1998. HALF-LIFE sends a shockwave & more.\nLine two");
    EXPECT_EQ(result.developer, "Valve, Hidden Path");
    EXPECT_EQ(result.publisher, "Valve");
    // The entry with id 9 has no description and does not use up one of the three places, so
    // Sci-fi still gets in.
    EXPECT_EQ(result.genre, "Action, Shooter, Sci-fi");
    EXPECT_EQ(result.releaseDate, "16 Nov, 2004");
    EXPECT_EQ(result.metacriticScore, 96);
    EXPECT_EQ(result.coverRel, "Covers/g.jpg");
    EXPECT_TRUE(std::filesystem::exists(root.path() / L"Covers" / L"g.jpg"));

    auto searches = svc().requestsTo(kSearchPath);
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].query, "term=half-life+2&l=english&cc=US");
    auto detail = svc().requestsTo(kDetailsPath);
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_EQ(detail[0].query, "appids=220&l=english");
}

// In the second case the first item begins with the search text, yet "Spirit", which shares no
// word with it, wins: penalties can outweigh a match, and a poor match is still accepted when
// nothing scores higher.
TEST_F(StoreLookups, SearchScoringPenaltiesAndTies) {
    struct Case {
        const char* search;
        std::vector<std::string> items;
        int expectedId;
    } cases[] = {
        // "Ghost" carries the "ost" penalty even though it is part of a word.
        {"ghost", {storeItem(1, "Ghost"), storeItem(2, "Ghosts of War")}, 1},
        {"ghost", {storeItem(2, "Ghostly Demon Tales"), storeItem(1, "Spirit")}, 1},
        // Equal scores: the item listed first wins.
        {"portal", {storeItem(10, "Portal X"), storeItem(11, "Portal Y")}, 10},
        // Items without a positive id or a name never qualify.
        {"portal", {R"("text")", storeItem(0, "Portal"), storeItem(-4, "Portal"), storeItem(12, "")}, 0},
    };
    for (const auto& c : cases) {
        // No details are routed, so a found item shows that the match stands on the search alone.
        svc().setRoutes(Routes().json(kSearchPath, storeSearch(c.items)));
        MetadataRequest r = request;
        // Marks the entry as having a cover, which keeps image requests out of a test about
        // scoring. The copy leaves the fixture's request as it was.
        r.hasCover = true;
        MetadataResult out;
        out.title = "untouched";
        bool found = tryFetchFromSteam(c.search, r, out);
        // An expected id of 0 means no match. The result must then keep its previous title, so
        // that a failed lookup does not damage data already gathered.
        EXPECT_EQ(found, c.expectedId != 0) << c.search;
        EXPECT_EQ(out.steamAppId, c.expectedId) << c.search;
        if (!found) {
            EXPECT_EQ(out.title, "untouched");
        }
    }
}

// With a known app id the search text is not used: "whatever" appears neither in a request nor in
// the title. A missing name is filled from the request's own title.
TEST_F(StoreLookups, KnownAppIdSkipsTheSearchAndSurvivesBadDetails) {
    request.steamAppId = 70;
    request.title = "Half-Life";
    request.hasCover = true;
    svc().setRoutes(Routes().json(std::string(kDetailsPath) + "?appids=70&l=english",
                                  R"({"70":{"success":true,"data":{"short_description":"Classic."}}})"));
    ASSERT_TRUE(tryFetchFromSteam("whatever", request, result));
    EXPECT_EQ(result.title, "Half-Life");  // no "name" in the details
    EXPECT_EQ(result.description, "Classic.");
    EXPECT_TRUE(svc().requestsTo(kSearchPath).empty());

    // Details that say "success": false, or no details at all: still a store match.
    for (const char* reply : {R"({"70":{"success":false}})", R"([1,2])", ""}) {
        svc().setRoutes(Routes().json(std::string(kDetailsPath) + "?appids=70&l=english", reply));
        MetadataResult out;
        ASSERT_TRUE(tryFetchFromSteam("whatever", request, out)) << reply;
        EXPECT_EQ(out.steamAppId, 70);
        EXPECT_EQ(out.title, "Half-Life");
        EXPECT_EQ(out.metadataSource, "Steam Store");
        EXPECT_TRUE(out.description.empty());
    }
}

// No image exists in the first run, so the complete candidate list appears in the log. The lookup
// still succeeds, because a cover is optional.
TEST_F(StoreLookups, CoverCandidatesAreTriedInOrder) {
    request.steamAppId = 220;
    std::string header = svc().base() + "/hdr/header.jpg";
    svc().setRoutes(Routes().json(std::string(kDetailsPath) + "?appids=220&l=english", details(header)));
    // A cover file on disk does not stop the download attempts; the request's hasCover flag, left
    // unset here, is what counts.
    ASSERT_TRUE(test::writeFile(root.sub("Covers/g.png"), "old png"));
    ASSERT_TRUE(tryFetchFromSteam("x", request, result));
    EXPECT_TRUE(result.coverRel.empty());

    std::vector<std::string> tried;
    for (const auto& r : svc().requests())
        if (r.path.rfind("/img", 0) == 0 || r.path.rfind("/hdr", 0) == 0) tried.push_back(r.path);
    // Ten tries: the large library image from five places, the smaller one from three, then the
    // standard header, and last the address from the details reply. The portrait images come
    // before the headers, so reordering changes which art a game gets.
    const std::vector<std::string> expected = {
        steamImagePath(1, 220, "library_600x900_2x.jpg"), steamImagePath(2, 220, "library_600x900_2x.jpg"),
        steamImagePath(3, 220, "library_600x900_2x.jpg"), steamImagePath(4, 220, "library_600x900_2x.jpg"),
        steamImagePath(5, 220, "library_600x900_2x.jpg"), steamImagePath(1, 220, "library_600x900.jpg"),
        steamImagePath(4, 220, "library_600x900.jpg"),    steamImagePath(5, 220, "library_600x900.jpg"),
        steamImagePath(3, 220, "header.jpg"),             "/hdr/header.jpg",
    };
    EXPECT_EQ(tried, expected);

    // The seventh candidate exists: the search stops there, other covers stay.
    svc().setRoutes(Routes()
                        .json(std::string(kDetailsPath) + "?appids=220&l=english", details(header))
                        .image(steamImagePath(4, 220, "library_600x900.jpg"), "jpeg"));
    svc().clearLog();
    MetadataResult second;
    ASSERT_TRUE(tryFetchFromSteam("x", request, second));
    EXPECT_EQ(second.coverRel, "Covers/g.jpg");
    // The seventh is the small image from place 4 (five large ones plus two), so the eighth, from
    // place 5, must not be requested.
    EXPECT_TRUE(svc().requestsTo(steamImagePath(5, 220, "library_600x900.jpg")).empty());
    // The new g.jpg is saved beside the old g.png. This differs from a SteamGridDB grid download,
    // which removes covers with other extensions.
    EXPECT_EQ(test::readFile(root.sub("Covers/g.png")), "old png");
}

TEST_F(StoreLookups, HeaderImageFromTheReplyMustBeHttpsOrTheTestBase) {
    request.steamAppId = 220;
    // Same server and port as the test base, with just the host name changed. The image is served
    // there, so a missing request can come from nothing but the address rule.
    std::string outside = "http://localhost:" + std::to_string(svc().port()) + "/hdr/header.jpg";
    svc().setRoutes(Routes()
                        .json(std::string(kDetailsPath) + "?appids=220&l=english", details(outside))
                        .image("/hdr/header.jpg", "jpeg"));
    ASSERT_TRUE(tryFetchFromSteam("x", request, result));
    EXPECT_TRUE(result.coverRel.empty());
    EXPECT_TRUE(svc().requestsTo("/hdr/header.jpg").empty());

    // The same image under the test base is accepted. It is the last candidate and the others have
    // no route, so the cover must come from the reply's address.
    svc().setRoutes(Routes()
                        .json(std::string(kDetailsPath) + "?appids=220&l=english",
                              details(svc().base() + "/hdr/header.jpg"))
                        .image("/hdr/header.jpg", "jpeg"));
    MetadataResult second;
    ASSERT_TRUE(tryFetchFromSteam("x", request, second));
    EXPECT_EQ(second.coverRel, "Covers/g.jpg");
}

TEST_F(StoreLookups, AnEntryWithACoverGetsNoCoverRequests) {
    request.steamAppId = 220;
    request.hasCover = true;
    svc().setRoutes(Routes().json(std::string(kDetailsPath) + "?appids=220&l=english", details("")));
    ASSERT_TRUE(tryFetchFromSteam("x", request, result));
    // A path that starts with /img would give 0, so anything else passes. The details request is
    // still made, since text is wanted even when the cover is not.
    for (const auto& r : svc().requests()) EXPECT_NE(r.path.rfind("/img", 0), 0u) << r.path;

    // force brings the covers back.
    request.force = true;
    svc().clearLog();
    MetadataResult forced;
    ASSERT_TRUE(tryFetchFromSteam("x", request, forced));
    EXPECT_FALSE(svc().requestsTo(steamImagePath(1, 220, "library_600x900_2x.jpg")).empty());
}

const char* const kWikiSearchPath = "/wikipedia/w/api.php";

// Returns a single hit. The title is pasted in unescaped, but slashes and parentheses are harmless
// in JSON and are used to test the page address.
std::string wikiSearch(const std::string& title) {
    return R"({"batchcomplete":"","continue":{"sroffset":3,"continue":"-||"},"query":{"searchinfo":{"totalhits":412},"search":[{"ns":0,"title":")" +
           title +
           R"(","pageid":46011342,"size":60212,"wordcount":5120,"snippet":"<span class=\"searchmatch\">x</span>","timestamp":"2024-05-01T10:00:00Z"}]}})";
}

// An empty extract or thumb leaves the whole field out, so these cases test a missing key and not
// an empty string.
std::string wikiSummary(const std::string& title, const std::string& extract, const std::string& thumb) {
    std::string out = R"({"type":"standard","title":")" + title + R"(","displaytitle":"<i>)" + title +
                      R"(</i>","pageid":46011342,"lang":"en","dir":"ltr")";
    if (!extract.empty()) out += R"(,"extract":")" + extract + "\"";
    if (!thumb.empty()) out += R"(,"thumbnail":{"source":")" + thumb + R"(","width":220,"height":304})";
    return out + "}";
}

// The title found by the search, not the search text, leads to the summary page, with its space
// turned into an underscore. The extract is trimmed before it becomes the description.
TEST_F(StoreLookups, WikipediaSearchThenSummary) {
    std::string thumb = svc().base() + "/wimg/Hollow_Knight_cover.PNG";
    svc().setRoutes(Routes()
                        .json(kWikiSearchPath, wikiSearch("Hollow Knight"))
                        .json("/wikipedia/api/rest_v1/page/summary/Hollow_Knight",
                              wikiSummary("Hollow Knight", "  Hollow Knight is a 2017 game.  ", thumb))
                        .image("/wimg/Hollow_Knight_cover.PNG", "png"));
    ASSERT_TRUE(tryFetchFromWikipedia("Hollow Knight", request, result));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.title, "Hollow Knight");
    EXPECT_EQ(result.description, "Hollow Knight is a 2017 game.");
    EXPECT_EQ(result.metadataSource, "Wikipedia");
    EXPECT_EQ(result.coverRel, "Covers/g.png");  // ".PNG" is saved as ".png"
    auto search = svc().requestsTo(kWikiSearchPath);
    ASSERT_EQ(search.size(), 1u);
    // The words "video game" are added to the search so that the game's page ranks ahead of other
    // meanings of the name.
    EXPECT_EQ(search[0].query, "action=query&list=search&srsearch=Hollow+Knight+video+game&format=json&srlimit=3");
}

// The first page has a slash and parentheses in its title; they must be percent-encoded, or the
// slash would split the path. It has no text, so the thumbnail alone makes it found, and .jpeg is
// saved as .jpg.
TEST_F(StoreLookups, WikipediaThumbnailExtensionsAndRules) {
    struct Case {
        const char* pageTitle;
        const char* summaryPath;
        std::string thumb;
        const char* extract;
        bool found;
        const char* coverRel;
    } cases[] = {
        {"AC/DC (game)", "/wikipedia/api/rest_v1/page/summary/AC%2FDC_%28game%29", svc().base() + "/wimg/a.jpeg",
         "", true, "Covers/g.jpg"},
        // A thumbnail outside https and the test base is not fetched.
        {"Other", "/wikipedia/api/rest_v1/page/summary/Other",
         "http://localhost:" + std::to_string(svc().port()) + "/wimg/a.png", "", false, ""},
        // Neither text nor art: not found, although title and source are set.
        {"Bare", "/wikipedia/api/rest_v1/page/summary/Bare", "", "", false, ""},
    };
    for (const auto& c : cases) {
        svc().setRoutes(Routes()
                            .json(kWikiSearchPath, wikiSearch(c.pageTitle))
                            .json(c.summaryPath, wikiSummary(c.pageTitle, c.extract, c.thumb))
                            .image("/wimg/a.jpeg", "jpeg")
                            .image("/wimg/a.png", "png"));
        svc().clearLog();
        MetadataResult out;
        EXPECT_EQ(tryFetchFromWikipedia("x", request, out), c.found) << c.pageTitle;
        EXPECT_EQ(out.coverRel, c.coverRel) << c.pageTitle;
        // Checked for the pages that are not found too: the fields are filled before the outcome
        // is known, so the return value and not the title tells whether the lookup worked.
        EXPECT_EQ(out.title, c.pageTitle);
        EXPECT_EQ(out.metadataSource, "Wikipedia");
        // The image is routed, so an attempt to fetch it from the outside address would be logged
        // here.
        EXPECT_TRUE(svc().requestsTo("/wimg/a.png").empty()) << c.pageTitle;
    }
}

// The replies lack the hit list, have an empty one, have a hit without a title, lack the query
// object, or are not JSON. Without a page title there is nothing to ask a summary for, and unlike
// a bare page the source stays empty.
TEST_F(StoreLookups, WikipediaWithoutAHitFindsNothing) {
    for (const char* reply : {R"({"query":{}})", R"({"query":{"search":[]}})", R"({"query":{"search":[{"ns":0}]}})",
                              R"({"batchcomplete":""})", "<html>down</html>"}) {
        svc().setRoutes(Routes().json(kWikiSearchPath, reply));
        svc().clearLog();
        MetadataResult out;
        EXPECT_FALSE(tryFetchFromWikipedia("x", request, out)) << reply;
        EXPECT_TRUE(out.metadataSource.empty()) << reply;
        EXPECT_EQ(svc().requests().size(), 1u) << reply;  // no summary asked for
    }
}

}  // namespace
}  // namespace ql
