// Executable ranking, titles, cover lookup and the Linux home rule.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/exe_heuristics.h"
#include "support/temp_dir.h"

using namespace ql;
using ql::test::TempDir;
using ql::test::makeDirs;
using ql::test::writeFile;

namespace {

std::string bytes(size_t n) { return std::string(n, 'x'); }

constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * 1024;

}  // namespace

TEST(ExeHeuristics, RanksTheGameAboveItsUninstaller) {
    TempDir t;
    writeFile(t.sub("MyGame/MyGame.exe"), bytes(3 * kMiB));
    writeFile(t.sub("MyGame/unins000.exe"), bytes(1 * kMiB));
    EXPECT_EQ(scoreExecutable(t.sub("MyGame/MyGame.exe"), t.sub("MyGame"), "MyGame"), 165);
    EXPECT_EQ(scoreExecutable(t.sub("MyGame/unins000.exe"), t.sub("MyGame"), "MyGame"), -68);
    EXPECT_EQ(findExecutablesInGameDir(t.sub("MyGame"), "MyGame"),
              (std::vector<std::string>{"MyGame.exe", "unins000.exe"}));
}

TEST(ExeHeuristics, ScoreRules) {
    struct Case {
        const char* rel;
        size_t size;
        const char* folderName;
        int expected;
    };
    const Case cases[] = {
        {"game.exe", 200 * kKiB, "Zzz", 100},                   // neutral size band
        {"bin/x64/game.exe", 200 * kKiB, "Zzz", 30},            // two folders down
        {"Setup.exe", 200 * kKiB, "Zzz", -80},                  // bad token
        {"uninstall.exe", 200 * kKiB, "Zzz", 100 - 4 * 180},    // unins, uninst, uninstall, install
        {"Server/run.exe", 200 * kKiB, "Zzz", 65 - 180},        // token in the folder part
        {"UE4Game-Win64-Shipping.exe", 200 * kKiB, "Zzz", 145}, // two markers, one bonus
        {"small.exe", 50 * kKiB, "Zzz", 80},                    // below 100 KiB
        {"mid.exe", 600 * kKiB, "Zzz", 112},                    // 512 KiB band
        {"big.exe", 3 * kMiB, "Zzz", 125},                      // 2 MiB band
        {"GreatQuest.exe", 200 * kKiB, "The Great Game Quest", 180},  // stop words don't count
        {"doom.exe", 200 * kKiB, "Doom Doom", 180},             // a word twice counts twice
        {"gt5.exe", 200 * kKiB, "GT 5", 100},                   // words under 3 characters
    };
    TempDir t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        std::string game = t.sub(std::string("g_") + std::to_string(&c - cases));
        ASSERT_TRUE(writeFile(game + "\\" + c.rel, bytes(c.size)));
        EXPECT_EQ(scoreExecutable(game + "\\" + c.rel, game, c.folderName), c.expected);
    }
}

TEST(ExeHeuristics, CandidateSearchLimitsAndOrder) {
    TempDir t;
    std::string g = t.sub("G");
    writeFile(g + "\\B.exe", bytes(200 * kKiB));
    writeFile(g + "\\A.exe", bytes(200 * kKiB));
    writeFile(g + "\\tool.EXE", bytes(10));
    writeFile(g + "\\readme.exe.txt", bytes(10));
    writeFile(g + "\\a\\b\\c\\deep3.exe", bytes(10));        // depth 3: still looked at
    writeFile(g + "\\a\\b\\c\\d\\deep4.exe", bytes(10));     // depth 4: not
    writeFile(g + "\\a\\b\\c\\d\\e\\deep5.exe", bytes(10));
    for (const char* skipped : {"redist", "DirectX", "__MACOSX", "vcredist", "_CommonRedist"})
        writeFile(g + "\\" + skipped + "\\hidden.exe", bytes(10));
    writeFile(g + "\\sub\\_CommonRedist\\x\\hidden2.exe", bytes(10));

    std::vector<std::string> found = findExecutablesInGameDir(g, "G");
    EXPECT_EQ(found, (std::vector<std::string>{"A.exe", "B.exe", "tool.EXE", "a/b/c/deep3.exe"}));
    EXPECT_TRUE(findExecutablesInGameDir(t.sub("nothing-here"), "x").empty());
}

TEST(ExeHeuristics, CandidateSearchDoesNotFollowFolderLinks) {
    TempDir t;
    writeFile(t.sub("elsewhere/other.exe"), bytes(10));
    writeFile(t.sub("G/game.exe"), bytes(10));
    if (!ql::test::makeSymlink(t.sub("elsewhere"), t.sub("G/linked"), true))
        GTEST_SKIP() << "cannot create symbolic links here";
    EXPECT_EQ(findExecutablesInGameDir(t.sub("G"), "G"), (std::vector<std::string>{"game.exe"}));
}

TEST(ExeHeuristics, IsExecutableCandidate) {
    EXPECT_TRUE(isExecutableCandidate("C:\\x\\tool.EXE"));
    EXPECT_TRUE(isExecutableCandidate("game.exe"));
    EXPECT_FALSE(isExecutableCandidate("game.exe.bak"));
    EXPECT_FALSE(isExecutableCandidate("readme.exe.txt"));
    EXPECT_FALSE(isExecutableCandidate("exe"));
}

TEST(ExeHeuristics, PrettifyTitle) {
    const std::pair<const char*, const char*> cases[] = {
        {"Super_Mario.Bros.exe", "Super Mario Bros"},
        {"Half-Life 2", "Half-Life 2"},            // has a space: '.' and '_' stay
        {"Half_Life", "Half Life"},
        {"___", "___"},                            // nothing left: unchanged
        {".exe", "exe"},                           // too short to strip
        {"Game.EXE", "Game"},
        {"  Spaced   Out  ", "Spaced Out"},
        {"v1.2_final", "v1 2 final"},
        {"lowercase_name", "lowercase name"},      // case is kept
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(prettifyTitle(in), out) << in;
}

TEST(ExeHeuristics, AutoCoverPrefersCoversFolder) {
    TempDir t;
    std::string root = t.str();
    writeFile(t.sub("Games/Foo/cover.png"), "img");
    EXPECT_EQ(findAutoCoverRel(root, "foo", t.sub("Games/Foo"), "Games", "Foo"), "Games/Foo/cover.png");
    writeFile(t.sub("Covers/foo.jpg"), "img");
    EXPECT_EQ(findAutoCoverRel(root, "foo", t.sub("Games/Foo"), "Games", "Foo"), "Covers/foo.jpg");
    writeFile(t.sub("Covers/foo.png"), "img");  // .png comes first
    EXPECT_EQ(findAutoCoverRel(root, "foo", t.sub("Games/Foo"), "Games", "Foo"), "Covers/foo.png");

    // "." (a loose file) and "" never look inside the folder.
    writeFile(t.sub("Games/cover.png"), "img");
    EXPECT_EQ(findAutoCoverRel(root, "bar", t.sub("Games"), "Games", "."), "");
    EXPECT_EQ(findAutoCoverRel(root, "bar", t.sub("Games/Foo"), "", ""), "");
    // Nested folderRel keeps '/' separators.
    writeFile(t.sub("Apps/Sub Dir/poster.jpeg"), "img");
    EXPECT_EQ(findAutoCoverRel(root, "x", t.sub("Apps/Sub Dir"), "Apps", "Sub Dir"),
              "Apps/Sub Dir/poster.jpeg");
}

TEST(ExeHeuristics, FolderArtNameOrderBeatsExtensionOrder) {
    TempDir t;
    writeFile(t.sub("G/poster.png"), "img");
    writeFile(t.sub("G/cover.bmp"), "img");
    EXPECT_EQ(findFolderArt(t.sub("G")), t.sub("G/cover.bmp"));
    EXPECT_EQ(findFolderArt(t.sub("empty")), "");
}

TEST(ExeHeuristics, LinuxHomeRule) {
    TempDir t;
    std::string base = t.sub("home");
    makeDirs(base + "\\.hidden");
    makeDirs(base + "\\lost+found");
    makeDirs(base + "\\alice");
    writeFile(base + "\\zfile", "not a folder");

    // Not under Wine: the profile folder, whatever the rest says.
    EXPECT_EQ(getEffectiveLinuxOrHostHome({false, "alice", base, "C:\\Users\\me"}), "C:\\Users\\me");
    // USER names an existing home.
    EXPECT_EQ(getEffectiveLinuxOrHostHome({true, "alice", base, "C:\\Users\\me"}), base + "\\alice");
    // USER unset or not a folder: the first real user folder.
    EXPECT_EQ(getEffectiveLinuxOrHostHome({true, "", base, "C:\\Users\\me"}), base + "\\alice");
    EXPECT_EQ(getEffectiveLinuxOrHostHome({true, "bob", base, "C:\\Users\\me"}), base + "\\alice");
    // No home base at all: back to the profile folder.
    EXPECT_EQ(getEffectiveLinuxOrHostHome({true, "", t.sub("none"), "C:\\Users\\me"}), "C:\\Users\\me");
    // A base with nothing usable.
    std::string bare = t.sub("bare");
    makeDirs(bare + "\\.cache");
    EXPECT_EQ(getEffectiveLinuxOrHostHome({true, "", bare, ""}), "");
}
