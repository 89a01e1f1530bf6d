// Steam art cache lookup over fake grid folders and library caches.
#include <gtest/gtest.h>

#include "sources/steam_art.h"
#include "sources/test_steam_fixtures.h"
#include "support/temp_dir.h"

namespace ql {
namespace {

using test::writeSizedFile;

// The members are initialised in the order they are declared, so tmp must stay before root and
// root before cache. GoogleTest builds a new fixture for each test, which gives every test an
// empty Steam folder.
class SteamArtTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    std::string root = tmp.sub("Steam");
    std::string cache = root + "\\appcache\\librarycache";

    std::string grid(const std::string& account) { return root + "\\userdata\\" + account + "\\config\\grid"; }
    std::string cover() { return findLocalSteamCoverCache({root}, 440); }
    std::string hero() { return findLocalSteamHeroCache({root}, 440); }
};

// The cache images are twice as large as the grid images, so size cannot be what makes the grid
// win. The account without a grid folder must not end the search before account 222 is reached.
TEST_F(SteamArtTest, AccountGridImageBeatsTheLibraryCache) {
    writeSizedFile(cache + "\\440_library_600x900_2x.jpg", 4096);
    writeSizedFile(cache + "\\440_library_hero.jpg", 4096);
    test::makeDirs(root + "\\userdata\\111\\config");  // an account without grid folder
    writeSizedFile(grid("222") + "\\440p.jpg", 2048);
    writeSizedFile(grid("222") + "\\440_hero.png", 2048);
    EXPECT_EQ(cover(), grid("222") + "\\440p.jpg");
    EXPECT_EQ(hero(), grid("222") + "\\440_hero.png");
}

// Pins the limit from both sides: at 1024 bytes the grid image is ignored and the lookup falls
// through to the cache header, and one more byte makes the same file win.
TEST_F(SteamArtTest, ImagesOfAtMost1024BytesArePassedOver) {
    writeSizedFile(grid("1") + "\\440p.png", 1024);
    writeSizedFile(cache + "\\440_header.jpg", 1025);
    EXPECT_EQ(cover(), cache + "\\440_header.jpg");
    writeSizedFile(grid("1") + "\\440p.png", 1025);
    EXPECT_EQ(cover(), grid("1") + "\\440p.png");
}

// All three files have the same size, so only name and place decide: the flat double-size name
// beats both the flat plain one and the double-size one in the per-app folder.
TEST_F(SteamArtTest, FixedNamesComeInTheirOrder) {
    writeSizedFile(cache + "\\440_library_600x900.jpg", 2048);
    writeSizedFile(cache + "\\440_library_600x900_2x.jpg", 2048);
    writeSizedFile(cache + "\\440\\library_600x900_2x.jpg", 2048);
    EXPECT_EQ(cover(), cache + "\\440_library_600x900_2x.jpg");
}

struct WalkCase {
    std::vector<std::string> files;  // below the per-app folder
    std::string expected;            // relative, or "" for none
};

// The score goes by name and not by depth: a double-size cover in a subfolder beats a plain one at
// the top. Logos, icons, heroes and GIF files never count as covers, while a JPEG with an unknown
// name is accepted when nothing better exists.
TEST_F(SteamArtTest, PerAppFolderIsScoredByName) {
    const WalkCase cases[] = {
        {{"abc\\library_600x900.jpg", "header.jpg", "logo.png"}, "abc\\library_600x900.jpg"},
        {{"capsule_231x87.jpg", "header.jpg"}, "capsule_231x87.jpg"},
        {{"library_600x900.png", "x\\library_600x900_2x.png"}, "x\\library_600x900_2x.png"},
        {{"logo.png", "icon.jpg", "library_hero.jpg", "cover.gif"}, ""},
        {{"random.jpeg"}, "random.jpeg"},
    };
    for (const WalkCase& c : cases) {
        // A new folder per case, as files left by the previous case would compete with this one's.
        test::TempDir t;
        std::string r = t.sub("Steam");
        std::string app = r + "\\appcache\\librarycache\\440";
        for (const std::string& f : c.files) writeSizedFile(app + "\\" + f, 2048);
        std::string got = findLocalSteamCoverCache({r}, 440);
        // An empty expectation has to stay empty instead of turning into the path of the app
        // folder.
        EXPECT_EQ(got, c.expected.empty() ? "" : app + "\\" + c.expected) << c.files[0];
    }
}

// Nothing is deleted between the steps, so each new file has to beat all those written before it.
TEST_F(SteamArtTest, CacheStepsComeInOrderFixedNamesWalkThenHeader) {
    writeSizedFile(cache + "\\440_header.jpg", 4096);
    EXPECT_EQ(cover(), cache + "\\440_header.jpg");
    // Any image of the per-app folder beats the header.
    writeSizedFile(cache + "\\440\\x\\random.jpeg", 2048);
    EXPECT_EQ(cover(), cache + "\\440\\x\\random.jpeg");
    // The last fixed name beats even the best-scored file of the walk.
    writeSizedFile(cache + "\\440\\x\\library_600x900_2x.png", 2048);
    writeSizedFile(cache + "\\440\\library_capsule.jpg", 2048);
    EXPECT_EQ(cover(), cache + "\\440\\library_capsule.jpg");
    writeSizedFile(cache + "\\440_library_capsule.jpg", 2048);
    EXPECT_EQ(cover(), cache + "\\440_library_capsule.jpg");
}

// A blurred hero is no fallback even when it is the only image. The flat fixed name written last
// beats the hero found in the subfolder.
TEST_F(SteamArtTest, HeroSkipsBlurredImagesAndSearchesSubfolders) {
    writeSizedFile(cache + "\\440\\library_hero_blur.jpg", 4096);
    EXPECT_EQ(hero(), "");
    writeSizedFile(cache + "\\440\\deep\\library_hero.jpg", 4096);
    EXPECT_EQ(hero(), cache + "\\440\\deep\\library_hero.jpg");
    writeSizedFile(cache + "\\440_library_hero_2x.jpg", 4096);
    EXPECT_EQ(hero(), cache + "\\440_library_hero_2x.jpg");
}

// Each root is searched to the end before the next: a mere header in the first beats a double-size
// cover in the second. A root without art is passed over, and an empty root list or an unknown app
// id gives "".
TEST_F(SteamArtTest, FirstRootWithAnyArtWins) {
    std::string second = tmp.sub("Steam2");
    writeSizedFile(second + "\\appcache\\librarycache\\440_library_600x900_2x.jpg", 4096);
    writeSizedFile(cache + "\\440_header.jpg", 2048);
    EXPECT_EQ(findLocalSteamCoverCache({root, second}, 440), cache + "\\440_header.jpg");
    EXPECT_EQ(findLocalSteamCoverCache({tmp.sub("none"), second}, 440),
              second + "\\appcache\\librarycache\\440_library_600x900_2x.jpg");
    EXPECT_EQ(findLocalSteamCoverCache({}, 440), "");
    EXPECT_EQ(findLocalSteamHeroCache({root, second}, 999), "");
}

}  // namespace
}  // namespace ql
