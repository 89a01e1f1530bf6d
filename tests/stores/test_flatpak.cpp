// Flatpak scan against export folders in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "store_fixtures.h"
#include "stores/flatpak.h"

namespace ql {
namespace {

using test::findEntry;
using test::TempDir;
using test::writeFile;

std::string desktop(const std::string& name, const std::string& categories, const std::string& appId,
                    const std::string& extra = "") {
    // Empty categories or appId leave out the whole line, which is how a file without X-Flatpak is
    // made. The extra text is added as it is and must bring its own line breaks.
    std::string t = "[Desktop Entry]\nType=Application\nName=" + name + "\n";
    if (!categories.empty()) t += "Categories=" + categories + "\n";
    if (!appId.empty()) t += "X-Flatpak=" + appId + "\n";
    return t + extra;
}

class FlatpakScan : public test::StoreScanTest {
protected:
    std::string systemDir = tmp.sub("system/applications");
    std::string userDir = tmp.sub("user/applications");

    void SetUp() override {
        StoreScanTest::SetUp();
        test::makeDirs(root + "\\Covers");
        host.underWine = true;
        // The system folder is scanned before the user's. Tests that export one app from both rely
        // on the two being separate.
        host.flatpakExportDirs = {systemDir, userDir};
    }
    void put(const std::string& dir, const std::string& file, const std::string& text) {
        ASSERT_TRUE(writeFile(dir + "\\" + file, text));
    }
};

TEST_F(FlatpakScan, FixturesOfOneExportFolder) {
    put(systemDir, "net.pcsx2.PCSX2.desktop", desktop("PCSX2", "Game;", "net.pcsx2.PCSX2"));
    put(systemDir, "org.ppsspp.PPSSPP.desktop", desktop("PPSSPP", "Game;emulator;", "org.ppsspp.PPSSPP"));
    put(systemDir, "com.discordapp.Discord.desktop",
        desktop("Discord", "Network;InstantMessaging;", "com.discordapp.Discord"));
    put(systemDir, "org.gnome.gedit.desktop", desktop("Text Editor", "Utility;TextEditor;", "org.gnome.gedit"));
    // Listed under Game but still not expected as an entry: the store client itself is left out.
    put(systemDir, "com.valvesoftware.Steam.desktop", desktop("Steam", "Network;Game;", "com.valvesoftware.Steam"));
    put(systemDir, "hidden.game.desktop", desktop("Hidden", "Game;", "hidden.game", "NoDisplay=true\n"));
    put(systemDir, "noname.game.desktop", "[Desktop Entry]\nCategories=Game;\n");
    // Has no X-Flatpak line, so the id has to come from the file name without its extension.
    put(systemDir, "org.from.FileName.desktop", desktop("From File", "Game;", ""));
    put(systemDir, "README.txt", desktop("Not a desktop file", "Game;", "x.y"));
    // Hostile: the id would become an option of "flatpak run", or a shell word.
    put(systemDir, "evil1.desktop", desktop("Evil", "Game;", "--command=sh"));
    put(systemDir, "evil2.desktop", desktop("Evil2", "Game;", "a.b;rm -rf ~"));
    // The same fallback yields "-x", which starts like an option and must be refused as well.
    put(systemDir, "-x.desktop", desktop("Evil3", "Game;", ""));

    ScanResult r = scanFlatpakApps(root, config, games, host);
    // Of twelve files, PCSX2, PPSSPP, Discord and the one named by its file remain.
    EXPECT_EQ(r.added, 4);
    EXPECT_EQ(r.updated, 0);
    EXPECT_EQ(r.missingCount, 0);
    ASSERT_EQ(games.size(), 4u);

    // The entry id is the app id in lower case with dots turned into underscores, after the
    // prefix: net.pcsx2.PCSX2 gives flatpak_net_pcsx2_pcsx2.
    const GameEntry* p = findEntry(games, "flatpak_net_pcsx2_pcsx2");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->title, "PCSX2");
    // The launch address keeps the letter case of the app id, unlike the entry id.
    EXPECT_EQ(p->launchUri, "flatpak:net.pcsx2.PCSX2");
    EXPECT_EQ(p->exeRel, "net.pcsx2.PCSX2");
    EXPECT_EQ(p->folderRel, ".");
    EXPECT_EQ(p->protonId, "native");
    EXPECT_EQ(p->sourceStore, "flatpak");
    EXPECT_EQ(p->platformTag, "FLATPAK");
    EXPECT_EQ(p->genre, "Flatpak Game / App");
    EXPECT_EQ(p->accentHue, computeAccentHue(p->id));
    EXPECT_GT(p->addedEpoch, 0);

    ASSERT_NE(findEntry(games, "flatpak_org_ppsspp_ppsspp"), nullptr);
    // The emulator category decides the genre here. PCSX2 above lists just Game and gets the
    // general one.
    EXPECT_EQ(findEntry(games, "flatpak_org_ppsspp_ppsspp")->genre, "Emulator");
    EXPECT_NE(findEntry(games, "flatpak_com_discordapp_discord"), nullptr);  // keyword match
    ASSERT_NE(findEntry(games, "flatpak_org_from_filename"), nullptr);       // id from the file name
    EXPECT_EQ(findEntry(games, "flatpak_org_from_filename")->launchUri, "flatpak:org.from.FileName");
    // Catches an option-like id that got through under some other entry.
    for (const GameEntry& e : games) EXPECT_EQ(e.launchUri.find("--"), std::string::npos) << e.id;
}

TEST_F(FlatpakScan, SwitchOffAndNotWineLeaveNothingAdded) {
    // An entry from an earlier scan with no matching export. It shows whether a run touches
    // existing entries.
    GameEntry old;
    old.id = "flatpak_old";
    old.sourceStore = "flatpak";
    games.push_back(old);
    put(systemDir, "net.pcsx2.PCSX2.desktop", desktop("PCSX2", "Game;", "net.pcsx2.PCSX2"));

    config.scanFlatpaks = false;
    ScanResult off = scanFlatpakApps(root, config, games, host);
    EXPECT_EQ(off.added + off.updated, 0);
    // With the switch off the scan leaves the list alone, so the old entry is not flagged.
    EXPECT_FALSE(games[0].missing);

    config.scanFlatpaks = true;
    host.underWine = false;
    ScanResult windows = scanFlatpakApps(root, config, games, host);
    EXPECT_EQ(windows.added + windows.updated, 0);
    // Off Wine the scan still settles its old entries: nothing counts as exported, so this one is
    // flagged but kept.
    EXPECT_TRUE(games[0].missing);
    EXPECT_EQ(games.size(), 1u);
}

TEST_F(FlatpakScan, RefreshKeepsUserEditsAndTakesLaterCover) {
    put(systemDir, "net.pcsx2.PCSX2.desktop", desktop("PCSX2", "Game;", "net.pcsx2.PCSX2"));
    GameEntry stale;
    stale.id = "flatpak_gone_app";
    stale.sourceStore = "flatpak";
    // Added before the scan so that it stays at index 0 and the new app lands at index 1.
    games.push_back(stale);
    scanFlatpakApps(root, config, games, host);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_TRUE(games[0].missing);  // no longer exported: flagged, kept
    // This reference is valid only while the vector does not grow. After the next scan the entry
    // is read through games[1] again.
    GameEntry& e = games[1];
    e.title = "My PS2";
    e.genre = "Mine";
    // Unlike the title and genre, the launch address is not the user's to edit, and the next scan
    // must restore it.
    e.launchUri = "changed";
    EXPECT_EQ(e.coverRel, "");

    // The cover is found by the entry's id as its file name. It appears only after the entry was
    // created, so a refresh has to pick it up.
    ASSERT_TRUE(writeFile(root + "\\Covers\\flatpak_net_pcsx2_pcsx2.jpg", "jpg"));
    // The same app exported by the user installation too: one entry, refreshed twice.
    put(userDir, "net.pcsx2.PCSX2.desktop", desktop("PCSX2 user", "Game;", "net.pcsx2.PCSX2"));
    ScanResult r = scanFlatpakApps(root, config, games, host);
    EXPECT_EQ(r.added, 0);
    // Counts refreshes, not entries: one for each export folder that holds the app.
    EXPECT_EQ(r.updated, 2);
    EXPECT_EQ(games[1].title, "My PS2");
    EXPECT_EQ(games[1].genre, "Mine");
    EXPECT_EQ(games[1].launchUri, "flatpak:net.pcsx2.PCSX2");
    EXPECT_EQ(games[1].coverRel, "Covers/flatpak_net_pcsx2_pcsx2.jpg");

    // A second candidate for the same id, put there to see whether it displaces the cover already
    // set.
    ASSERT_TRUE(writeFile(root + "\\Covers\\flatpak_net_pcsx2_pcsx2.png", "png"));
    scanFlatpakApps(root, config, games, host);
    EXPECT_EQ(games[1].coverRel, "Covers/flatpak_net_pcsx2_pcsx2.jpg");  // only while empty
}

TEST_F(FlatpakScan, OversizedDesktopFileIsSkipped) {
    // The entry at the front is complete and valid, and the 5 MiB that follow are a comment line,
    // so the size is the only ground for skipping it.
    std::string big = desktop("Huge", "Game;", "org.huge.Game") + std::string(5 * 1024 * 1024, '#');
    put(systemDir, "org.huge.Game.desktop", big);
    put(systemDir, "org.small.Game.desktop", desktop("Small", "Game;", "org.small.Game"));
    ScanResult r = scanFlatpakApps(root, config, games, host);
    // The oversized file does not end the scan, and the small one beside it is still added.
    EXPECT_EQ(r.added, 1);
    EXPECT_NE(findEntry(games, "flatpak_org_small_game"), nullptr);
}

TEST(StoreHost, FromSystemUnderWine) {
    // Reads the real environment instead of a prepared record, so this test passes only when run
    // under Wine.
    StoreScanHost h = StoreScanHost::fromSystem();
    EXPECT_TRUE(h.underWine);
    // Has to be an ASSERT, as the next line reads the first element.
    ASSERT_FALSE(h.flatpakExportDirs.empty());
    EXPECT_EQ(h.flatpakExportDirs[0], "Z:\\var\\lib\\flatpak\\exports\\share\\applications");
    EXPECT_NE(std::find(h.fixedDrives.begin(), h.fixedDrives.end(), 'C'), h.fixedDrives.end());
    // Drive A must not appear in the list of fixed drives, while C must.
    EXPECT_EQ(std::find(h.fixedDrives.begin(), h.fixedDrives.end(), 'A'), h.fixedDrives.end());
}

}  // namespace
}  // namespace ql
