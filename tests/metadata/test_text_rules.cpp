// Pure rules of the metadata service: search text, HTML clean-up, encodings,
// version comparison, service bases, reply addresses, redirects and art ids.
#include "metadata/art_files.h"
#include "metadata/http_client.h"
#include "metadata/metadata.h"
#include "metadata/search_text.h"
#include "metadata/service_hosts.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

// One row of a table test: the text fed in and the exact result wanted. The loops print the input
// when a row fails, so the row can be found from the log.
struct TextCase {
    const char* input;
    const char* expected;
};

// Results are compared whole, so spacing counts as much as the words. "Magog Legends" loses the
// "gog" inside its first word and ends as "Ma Legends". "Edition" survives in the second row,
// while "Ultra Edition" goes entirely. A title made up of nothing but removable words ends as an
// empty string, so a caller must be ready to have nothing to search for.
TEST(SearchText, CleanGameSearchTitle) {
    const TextCase cases[] = {
        {"Grand_Theft_Auto_Vice_City (GOG) [Repack]", "Grand Theft Auto Vice City"},
        {"Some Game - Definitive PC Edition", "Some Game - Edition"},
        {"Some Game: Win64 -", "Some Game"},
        {"Magog Legends", "Ma Legends"},  // phrases are plain substrings
        {"(Demo)", ""},
        {"x64 | x86", ""},
        {"Zelda Recompiled", "Zelda"},  // "recompiled" goes before "recomp"
        {"HALF-LIFE 2 (2004)", "HALF-LIFE 2"},  // case kept, only the search is case-blind
        {"Game (a (b) c) End", "Game End"},     // brackets nest
        {"Game ] Name", "Game Name"},           // an unmatched closing bracket is dropped
        {"Game [unclosed rest", "Game"},        // an unmatched opening one drops the rest
        {"Portal   2\tFitGirl", "Portal 2"},
        {"Caf\xC3\xA9 Racer_x64", "Caf\xC3\xA9 Racer"},
        {"Ultra Edition", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanGameSearchTitle(c.input), c.expected) << c.input;
}

// Tags have to go before entities are decoded: the row with the quotes decodes to text holding "<3
// >", which would be lost as a tag if the order were reversed. Line breaks collapse differently by
// source: three br tags in a row leave one line feed, while one br tag followed by three real line
// feeds leaves two.
TEST(SearchText, StripHtmlEntitiesAndTags) {
    const TextCase cases[] = {
        {"<p>Fast &amp; fun</p><br><br><br>Now", "Fast & fun\nNow"},
        {"&amp;lt;", "<"},  // decoded in sequence: an escaped entity is decoded twice
        {"a<b", "a"},       // a tag that never closes drops the rest
        {"A<BR>B", "AB"},   // only lower-case "<br" breaks a line
        {"one  \t two", "one two"},
        {"a<br>\n\n\nb", "a\n\nb"},  // at most two line feeds in a row
        {"&quot;Hi&quot; &#39;x&apos; &lt;3 &gt; &nbsp;", "\"Hi\" 'x' <3 >"},
        {"\r\n  Line", "Line"},
        {"x\n   y", "x\ny"},  // a blank after a line feed is dropped
    };
    for (const auto& c : cases) EXPECT_EQ(stripHtmlEntitiesAndTags(c.input), c.expected) << c.input;
}

TEST(SearchText, EncodingsAndSmallHelpers) {
    // A space becomes "+" here, and the colon becomes "%" with two upper-case hex digits. UTF-8 is
    // escaped byte by byte, so the two-byte é in the next check gives "%C3%A9".
    EXPECT_EQ(urlEncode("Half-Life 2: Episode One"), "Half-Life+2%3A+Episode+One");
    EXPECT_EQ(urlEncode("Caf\xC3\xA9"), "Caf%C3%A9");
    EXPECT_EQ(urlEncode("a~b_c.d"), "a~b_c.d");
    EXPECT_EQ(urlEncode("a/b&c=d#e"), "a%2Fb%26c%3Dd%23e");
    // For a path segment a space becomes "_" instead of "+". The slash is escaped, so "../x?y"
    // stays one segment and neither climbs a level nor starts a query.
    EXPECT_EQ(urlEncodePathSegment("Half-Life 2"), "Half-Life_2");
    EXPECT_EQ(urlEncodePathSegment("AC/DC"), "AC%2FDC");
    EXPECT_EQ(urlEncodePathSegment("../x?y"), "..%2Fx%3Fy");
    // Blanks, CR and LF are removed from the middle too, unlike trimStr below, which leaves the
    // blank between x and y.
    EXPECT_EQ(sanitizeToken(" ab c\r\n-._!\xC3\xA9"), "abc-._");
    EXPECT_EQ(sanitizeToken("   "), "");
    EXPECT_EQ(trimStr(" \t\n x y \r\v\f"), "x y");
    EXPECT_EQ(trimStr("  \t "), "");
    // Only ASCII letters are lowered; the bytes of a UTF-8 letter pass through. The literal is
    // split because a hex escape swallows every hex digit after it, and "B" and "c" are hex
    // digits.
    EXPECT_EQ(toLowerMeta("\xC3\x80" "BcD"), "\xC3\x80" "bcd");
    EXPECT_EQ(utf8ToWideMeta("Caf\xC3\xA9"), L"Caf\u00E9");
    EXPECT_EQ(utf8ToWideMeta("a\xFF" "b"), L"a\uFFFDb");
    EXPECT_EQ(utf8ToWideMeta(""), L"");
}

// These rows fit a built-in version of 2.0.0 and must be revised when that changes. Parts compare
// as numbers, since as text "10.0.0" would sort before "2.0.0". Missing parts count as zero, and
// the twenty-digit part, too large for 64 bits, must still count as large and not wrap round.
TEST(UpdateVersion, NewerThanBuiltIn) {
    for (const char* v : {"v2.0.1", "V3", "10.0.0", "2.1", "2.0.10", "99999999999999999999.0"})
        EXPECT_TRUE(isNewerThanBuiltInVersion(v)) << v;
    for (const char* v : {"2.0", "2.0.0", "2.0.0-beta", "1.9.9", "2.a", "", "v", "vv3", "2.0.0.9"})
        EXPECT_FALSE(isNewerThanBuiltInVersion(v)) << v;
}

TEST(ServiceHosts, AcceptedBases) {
    for (const char* base : {"https://x.example", "https://x.example:8443/p", "http://127.0.0.1:8000",
                             "http://localhost", "http://[::1]:9", "HTTP://LOCALHOST:7/prefix"})
        EXPECT_TRUE(isAcceptableServiceBase(base)) << base;
    for (const char* base : {"http://example.com", "http://127.0.0.2", "ftp://127.0.0.1", "http://user@127.0.0.1",
                             "http://127.0.0.1:8000?x", "http://127.0.0.1.evil.com", "", "https://",
                             "http://127.0.0.1:99999", "http://localhost:80@evil.com", "http://127.0.0.1:80 /x",
                             "127.0.0.1:8000", "http://127.0.0.1:"})
        EXPECT_FALSE(isAcceptableServiceBase(base)) << base;
}

// The trailing slash of the base is dropped first, otherwise the joined addresses would contain
// "//". Image hosts are numbered from one in the path, so steamImage[4] is served under "img5".
TEST(ServiceHosts, OverrideGivesEveryServiceItsPrefix) {
    ServiceHosts h = serviceHostsForBase("http://127.0.0.1:5/");
    EXPECT_EQ(h.testBase, "http://127.0.0.1:5");
    EXPECT_EQ(h.steamStore, "http://127.0.0.1:5/steamstore");
    EXPECT_EQ(h.wikipedia, "http://127.0.0.1:5/wikipedia");
    EXPECT_EQ(h.steamGridDb, "http://127.0.0.1:5/steamgriddb");
    EXPECT_EQ(h.protonDb, "http://127.0.0.1:5/protondb");
    EXPECT_EQ(h.steamImage[0], "http://127.0.0.1:5/img1/store_item_assets/steam/apps/");
    EXPECT_EQ(h.steamImage[4], "http://127.0.0.1:5/img5/steam/apps/");
    EXPECT_EQ(h.updateSite, "http://127.0.0.1:5/update");

    for (const char* rejected : {"", "http://example.com:5", "http://127.0.0.1:5?q"}) {
        ServiceHosts pub = serviceHostsForBase(rejected);
        EXPECT_TRUE(pub.testBase.empty()) << rejected;
        EXPECT_EQ(pub.steamStore.rfind("https://", 0), 0u) << rejected;
        for (const std::string& img : pub.steamImage) EXPECT_EQ(img.rfind("https://", 0), 0u);
        EXPECT_EQ(pub.updateSite.rfind("https://", 0), 0u);
    }
}

TEST(ServiceHosts, ReplyAddressesFetchedOnlyOverHttpsOrTheTestBase) {
    ServiceHosts test = serviceHostsForBase("http://127.0.0.1:5");
    ServiceHosts pub = serviceHostsForBase("");
    struct Case {
        const char* url;
        bool underTest;
        bool underPublic;
    } cases[] = {
        {"https://cdn.example/x.png", true, true},
        {"HTTPS://Cdn.Example/x.png", true, true},
        {"http://cdn.example/x.png", false, false},
        {"http://127.0.0.1:5/img1/x", true, false},
        {"http://127.0.0.1:5", false, false},
        {"http://127.0.0.1:55/x", false, false},
        {"http://127.0.0.1:5@evil/x", false, false},
        {"http://localhost:5/x", false, false},
        {"file:///C:/x.png", false, false},
        {"javascript:alert(1)", false, false},
        {"C:\\Windows\\evil.exe", false, false},
        {"https://cdn.example/a b.png", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isFetchableReplyUrl(c.url, test), c.underTest) << c.url;
        EXPECT_EQ(isFetchableReplyUrl(c.url, pub), c.underPublic) << c.url;
    }
}

// The token is kept only if scheme, host and port all match; host case is ignored and a missing
// https port means 443. Another https origin is followed without it. Http targets need a test base
// and a request that was itself http, so an https request is refused even when sent to the test
// base. A request without a token gets FollowWithoutToken even within its origin.
TEST(Redirects, TokenStaysWithItsOriginAndHttpsNeverDropsToHttp) {
    using R = RedirectStep;
    const std::string base = "http://127.0.0.1:5";
    struct Case {
        const char* from;
        const char* to;
        bool token;
        std::string testBase;
        R expected;
    } cases[] = {
        {"https://a.example/x", "https://a.example/y", true, "", R::FollowWithToken},
        {"https://A.Example/x", "https://a.example:443/y", true, "", R::FollowWithToken},
        {"https://a.example/x", "https://b.example/y", true, "", R::FollowWithoutToken},
        {"https://a.example/x", "https://a.example:444/y", true, "", R::FollowWithoutToken},
        {"https://a.example/x", "http://a.example/y", true, "", R::Refuse},
        {"https://a.example/x", "http://a.example/y", false, "", R::Refuse},
        {"https://a.example/x", "http://127.0.0.1:5/y", false, base, R::Refuse},
        {"http://127.0.0.1:5/x", "http://127.0.0.1:5/y", true, base, R::FollowWithToken},
        {"http://127.0.0.1:5/x", "http://localhost:5/y", true, base, R::FollowWithoutToken},
        {"http://127.0.0.1:5/x", "http://127.0.0.1:6/y", true, base, R::FollowWithoutToken},
        {"http://127.0.0.1:5/x", "https://a.example/y", true, base, R::FollowWithoutToken},
        {"http://127.0.0.1:5/x", "http://evil.example/y", false, base, R::Refuse},
        {"http://127.0.0.1:5/x", "http://127.0.0.1:5/y", false, "", R::Refuse},
        {"https://a.example/x", "https://a.example/y", false, "", R::FollowWithoutToken},
        {"https://a.example/x", "ftp://a.example/y", false, "", R::Refuse},
        {"https://a.example/x", "", true, "", R::Refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decideRedirect(c.from, c.to, c.token, c.testBase), c.expected) << c.from << " -> " << c.to;
}

TEST(Redirects, LocationResolvedAgainstTheRequest) {
    struct Case {
        const char* from;
        const char* location;
        const char* expected;
    } cases[] = {
        {"http://h:5/a/b?q", "/c", "http://h:5/c"},
        {"http://h:5/a/b?q", "c?d", "http://h:5/a/c?d"},
        {"https://h/a", "//other/x", "https://other/x"},
        {"https://h/a", "https://z/y#frag", "https://z/y"},
        {"http://h:5", "x", "http://h:5/x"},
        {"http://h/a/", "/p?u=http://x", "http://h/p?u=http://x"},
        {"http://h/a", "  ", ""},
        {"http://h:5/a/b?q", "?n=1", "http://h:5/a/b?n=1"},  // a bare query keeps the path
        {"http://h:5", "?n", "http://h:5/?n"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveRedirectUrl(c.from, c.location), c.expected) << c.location;
}

// The id becomes a file name under Covers, so separators, a drive colon, control characters and
// the names "." and ".." are refused. Dots inside a name and UTF-8 letters are fine.
TEST(ArtFiles, IdsThatWouldLeaveCoversAreRefused) {
    for (const char* id : {"half_life_2", "steam_220", "cli_test", "a.b", "caf\xC3\xA9"})
        EXPECT_TRUE(isSafeArtGameId(id)) << id;
    for (const char* id : {"", ".", "..", "../x", "a/b", "a\\b", "C:x", "x\ny", "..\\..\\evil", "\\\\server\\s"})
        EXPECT_FALSE(isSafeArtGameId(id)) << id;

    std::filesystem::path p;
    ASSERT_TRUE(artFilePath("C:\\root", "g", ".png", true, p));
    EXPECT_EQ(p, std::filesystem::path(L"C:\\root\\Covers\\Heroes\\g.png"));
    // The path still holds the result of the call above, so this also proves that a refusal clears
    // it. A caller that ignores the return value cannot go on with an old path.
    EXPECT_FALSE(artFilePath("C:\\root", "../g", ".png", false, p));
    EXPECT_TRUE(p.empty());
    // The relative form uses forward slashes, while the full path above is a Windows path.
    EXPECT_EQ(artRelPath("g", ".jpg", false), "Covers/g.jpg");
    EXPECT_EQ(artRelPath("g", ".jpg", true), "Covers/Heroes/g.jpg");
}

}  // namespace
}  // namespace ql
