// The merge every other-launcher source goes through, and the scan frame
// around the sources (switch, missing flags, sources skipped under Wine).
#include <gtest/gtest.h>

#include "store_fixtures.h"
#include "stores/storefronts.h"

namespace ql {
namespace {

using test::findEntry;
using test::TempDir;
using test::writeFile;

// Each game has a launch address of its own, as every store gives one.
StoreItem item(const std::string& id, const std::string& title, const std::string& installDir,
               const std::string& exe, const std::string& uri = "") {
    // Store and tag are fixed to epic whatever the id says. An empty uri is replaced by one made
    // from the id, so a test that needs an empty address must build the StoreItem itself.
    return StoreItem{id, title, "epic", "EPIC", uri.empty() ? "uri://" + id : uri, installDir, exe};
}

// Covers three ways an item can meet the list: no entry with its id, an entry made by the games
// folder, and items with no folder or an unusual one.
TEST(StoreMerge, NewKnownAndAdoptedEntries) {
    TempDir tmp;
    const std::string root = tmp.str();
    std::vector<GameEntry> games;
    GameEntry local;  // a games-folder entry whose slug equals a store id
    local.id = "epic_fortnite";
    local.title = "My Fortnite";
    local.folderRel = "Fortnite";
    local.exeRel = "local.exe";
    local.playtimeSeconds = 99;
    local.addedEpoch = 5;
    games.push_back(local);

    ScanResult result;
    // The merge works directly on games and result, so both must outlive it and are read after
    // finish().
    StoreEntryMerge merge(root, games, result);
    merge.addOrUpdateStoreEntry(item("epic_new", "New Game", "D:\\Games\\New Game", "bin/new.exe"));
    // Has the id of the local entry and names no executable, so it must adopt that entry instead
    // of adding a second one.
    merge.addOrUpdateStoreEntry(item("epic_fortnite", "Fortnite", "D:\\Epic\\Fortnite", ""));
    merge.addOrUpdateStoreEntry(item("lutris_x", "Lutris X", "", "", "lutris:rungame/x"));
    merge.addOrUpdateStoreEntry(item("epic_trail", "Trail", "D:\\Games\\Trail\\", "t.exe"));
    // Each batch in these tests is closed with finish() before its results are checked.
    merge.finish();

    // The adopted entry counts as updated; its title is therefore absent from addedTitles, which
    // follows the order in which the items were offered.
    EXPECT_EQ(result.added, 3);
    EXPECT_EQ(result.updated, 1);
    EXPECT_EQ(result.addedTitles, (std::vector<std::string>{"New Game", "Lutris X", "Trail"}));

    // Pointers into games are taken only after the merge, because adding entries can move the
    // vector's storage.
    const GameEntry* n = findEntry(games, "epic_new");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->folderRel, "New Game");
    EXPECT_EQ(n->exeRel, "bin/new.exe");
    EXPECT_EQ(n->hostInstallDir, "D:\\Games\\New Game");
    EXPECT_EQ(n->protonId, "");
    EXPECT_TRUE(n->candidateExes.empty());
    EXPECT_EQ(n->accentHue, computeAccentHue("epic_new"));
    EXPECT_GT(n->addedEpoch, 0);

    // Adopted: takes the store fields, keeps title, exe (none offered), stats.
    const GameEntry& a = games[0];
    EXPECT_EQ(a.title, "My Fortnite");
    EXPECT_EQ(a.sourceStore, "epic");
    EXPECT_EQ(a.platformTag, "EPIC");
    EXPECT_EQ(a.hostInstallDir, "D:\\Epic\\Fortnite");
    EXPECT_EQ(a.exeRel, "local.exe");
    EXPECT_EQ(a.folderRel, "Fortnite");
    EXPECT_EQ(a.playtimeSeconds, 99);
    EXPECT_EQ(a.addedEpoch, 5);

    EXPECT_EQ(findEntry(games, "lutris_x")->folderRel, "");
    EXPECT_EQ(findEntry(games, "lutris_x")->hostInstallDir, "");
    // The folder name is what follows the last separator: "D:\Games\New Game" gives "New Game",
    // while "D:\Games\Trail\" leaves nothing.
    EXPECT_EQ(findEntry(games, "epic_trail")->folderRel, "");  // install folder ends in a separator
}

TEST(StoreMerge, SameIdTwiceInOneScanAndOverwrites) {
    TempDir tmp;
    std::vector<GameEntry> games;
    ScanResult result;
    StoreEntryMerge merge(tmp.str(), games, result);
    merge.addOrUpdateStoreEntry(item("heroic_epic_x", "First", "C:\\one", "a.exe", "heroic://launch/legendary/x"));
    // Built by hand because item() would fill in an address, and the empty address and folder are
    // what is being tested.
    merge.addOrUpdateStoreEntry(StoreItem{"heroic_epic_x", "Second", "heroic", "HEROIC", "", "", "b.exe"});
    merge.finish();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(result.updated, 1);
    // The title is set once, by the first item, so a later report cannot rename an entry.
    EXPECT_EQ(games[0].title, "First");
    EXPECT_FALSE(games[0].missing);
    EXPECT_EQ(games[0].launchUri, "");       // overwritten, also when empty
    EXPECT_EQ(games[0].hostInstallDir, "");  // likewise
    EXPECT_EQ(games[0].exeRel, "b.exe");     // a named executable replaces the old one
    EXPECT_EQ(games[0].sourceStore, "heroic");

    // Reported again by a later scan: a known entry, found again.
    games[0].missing = true;
    // The same merge object plays the later scan, so its counters carry on: updated goes from 1 to
    // 2.
    merge.addOrUpdateStoreEntry(StoreItem{"heroic_epic_x", "Third", "heroic", "HEROIC", "", "", ""});
    merge.finish();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(result.updated, 2);
    EXPECT_FALSE(games[0].missing);
    EXPECT_EQ(games[0].title, "First");
    EXPECT_EQ(games[0].exeRel, "b.exe");  // kept when the item names none
}

TEST(StoreMerge, CoverRules) {
    TempDir tmp;
    const std::string root = tmp.str();
    // One letter is enough as content, since the cover is found by file name: entry id plus
    // extension.
    ASSERT_TRUE(writeFile(root + "\\Covers\\gog_1.jpg", "j"));
    ASSERT_TRUE(writeFile(root + "\\Covers\\gog_2.jpg", "j"));
    ASSERT_TRUE(writeFile(root + "\\Covers\\gog_2.png", "p"));
    std::vector<GameEntry> games(2);
    games[0].id = "gog_1";
    // No such file is written, so a filled coverRel is kept without checking the disk, even though
    // gog_1.jpg exists.
    games[0].coverRel = "Covers/custom.png";
    games[1].id = "gog_3";
    ScanResult result;
    StoreEntryMerge merge(root, games, result);
    merge.addOrUpdateStoreEntry(item("gog_1", "One", "", ""));
    merge.addOrUpdateStoreEntry(item("gog_2", "Two", "", ""));
    merge.addOrUpdateStoreEntry(item("gog_3", "Three", "", ""));
    merge.finish();
    EXPECT_EQ(games[0].coverRel, "Covers/custom.png");  // kept
    EXPECT_EQ(findEntry(games, "gog_2")->coverRel, "Covers/gog_2.png");  // .png before .jpg
    // gog_3 is still at index 1, because the new gog_2 was put behind the existing entries.
    EXPECT_EQ(games[1].coverRel, "");
    ASSERT_TRUE(writeFile(root + "\\Covers\\gog_3.bmp", "b"));
    merge.addOrUpdateStoreEntry(item("gog_3", "Three", "", ""));
    merge.finish();
    EXPECT_EQ(games[1].coverRel, "Covers/gog_3.bmp");  // filled while empty
}

TEST(StoreFrame, SwitchOffTouchesNothingAndWineKeepsWindowsEntriesMissing) {
    TempDir tmp;
    const std::string home = tmp.sub("home");
    // Exists before the first scan, so the switched-off run has a game it could find and must not.
    test::writeSizedFile(home + "\\Games\\itch\\Celeste\\Celeste.exe", 3 * 1024 * 1024);
    // Two entries of Windows-only sources and one of a source that this scan does not manage.
    std::vector<GameEntry> games(3);
    games[0].id = "epic_fortnite";
    games[0].sourceStore = "epic";
    games[1].id = "bnet_x";
    games[1].sourceStore = "battlenet";
    games[1].missing = false;
    games[2].id = "steam_1";
    games[2].sourceStore = "steam";

    LauncherConfig config;
    config.scanOtherStorefronts = false;
    StoreScanHost host;
    host.underWine = true;
    host.home = home;
    ScanResult off = scanOtherStorefronts(tmp.str(), config, games, host);
    // Adding up the three counters checks in one line that none of them moved.
    EXPECT_EQ(off.added + off.updated + off.missingCount, 0);
    EXPECT_FALSE(games[0].missing);
    EXPECT_EQ(games.size(), 3u);

    config.scanOtherStorefronts = true;
    ScanResult r = scanOtherStorefronts(tmp.str(), config, games, host);
    EXPECT_EQ(r.added, 1);
    // The two entries below are flagged missing but not counted, as their sources were skipped
    // under Wine, not searched in vain.
    EXPECT_EQ(r.missingCount, 0);
    EXPECT_TRUE(games[0].missing);
    EXPECT_TRUE(games[1].missing);
    EXPECT_FALSE(games[2].missing);  // other sources are not flagged
    const GameEntry* itch = findEntry(games, "itch_celeste");
    ASSERT_NE(itch, nullptr);
    EXPECT_EQ(itch->platformTag, "ITCH.IO");
    EXPECT_EQ(itch->exeRel, "Celeste.exe");
}

}  // namespace
}  // namespace ql
