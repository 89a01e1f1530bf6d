// Folder launchers: XboxGames on the prefix's C: drive, Amazon Games, and the
// itch and EA app folders of a temporary home.
#include <gtest/gtest.h>


#include "store_fixtures.h"
#include "stores/storefronts.h"

namespace ql {
namespace {

using test::findEntry;
using test::kMB;
using test::ScopedPrefixDir;
using test::TempDir;
using test::writeFile;
using test::writeSizedFile;

class FolderScan : public test::StorefrontScanTest {};

TEST_F(FolderScan, XboxGamesFolders) {
    ScopedPrefixDir xbox("C:\\XboxGames");
    ASSERT_TRUE(xbox.owned());
    // Content folder, display name and a named executable in a subfolder.
    writeSizedFile(xbox.sub("Halo\\Content\\bin\\Halo.exe"), 3 * kMB);
    writeSizedFile(xbox.sub("Halo\\Content\\HaloFast.exe"), 3 * kMB);
    ASSERT_TRUE(writeFile(xbox.sub("Halo\\Content\\MicrosoftGame.config"),
                          "<Game><ShellVisuals DefaultDisplayName=\"Halo &amp; Friends\"/>"
                          "<ExecutableList><Executable Name=\"bin\\Halo.exe\" Id=\"Game\"/></ExecutableList></Game>"));
    // ms-resource display name, named executable absent: folder name and best candidate.
    writeSizedFile(xbox.sub("Forza_Horizon\\Forza_Horizon.exe"), 3 * kMB);
    ASSERT_TRUE(writeFile(xbox.sub("Forza_Horizon\\MicrosoftGame.config"),
                          "<ShellVisuals DefaultDisplayName=\"ms-resource:Title\"/><Executable Name=\"gone.exe\">"));
    // Hostile: the named executable lies outside the install folder.
    writeSizedFile(xbox.sub("Escape\\Escape.exe"), 3 * kMB);
    ASSERT_TRUE(writeFile(xbox.sub("Escape\\MicrosoftGame.config"),
                          "<Executable Name=\"..\\Halo\\Content\\bin\\Halo.exe\">"));
    // Oversized config: ignored, the folder still counts.
    writeSizedFile(xbox.sub("Big\\Big.exe"), 3 * kMB);
    ASSERT_TRUE(writeFile(xbox.sub("Big\\MicrosoftGame.config"),
                          "<ShellVisuals DefaultDisplayName=\"Huge Name\"/>" + std::string(5 * kMB, ' ')));
    test::makeDirs(xbox.sub("NoExe"));
    // Two game folders with one display name: one entry, the second refreshes it.
    for (const char* folder : {"Pinball_A", "Pinball_B"}) {
        writeSizedFile(xbox.sub(std::string(folder) + "\\pinball.exe"), 3 * kMB);
        ASSERT_TRUE(writeFile(xbox.sub(std::string(folder) + "\\MicrosoftGame.config"),
                              "<ShellVisuals DefaultDisplayName=\"Pinball FX\"/>"));
    }

    host.fixedDrives = {'C'};
    ScanResult r = scan();
    EXPECT_EQ(r.added, 5);
    EXPECT_EQ(r.updated, 1);
    ASSERT_NE(findEntry(games, "xbox_pinball_fx"), nullptr);
    EXPECT_EQ(findEntry(games, "xbox_pinball_fx")->title, "Pinball FX");
    const GameEntry* halo = findEntry(games, "xbox_halo_amp_friends");
    ASSERT_NE(halo, nullptr);
    EXPECT_EQ(halo->title, "Halo &amp; Friends");
    EXPECT_EQ(halo->hostInstallDir, xbox.sub("Halo\\Content"));
    EXPECT_EQ(halo->exeRel, "bin/Halo.exe");
    EXPECT_EQ(halo->platformTag, "XBOX");
    const GameEntry* forza = findEntry(games, "xbox_forza_horizon");
    ASSERT_NE(forza, nullptr);
    EXPECT_EQ(forza->title, "Forza Horizon");
    EXPECT_EQ(forza->exeRel, "Forza_Horizon.exe");
    ASSERT_NE(findEntry(games, "xbox_escape"), nullptr);
    EXPECT_EQ(findEntry(games, "xbox_escape")->exeRel, "Escape.exe");
    EXPECT_NE(findEntry(games, "xbox_big"), nullptr);

    // No fixed drive listed (or under Wine): nothing is looked at.
    games.clear();
    host.fixedDrives = {};
    EXPECT_EQ(scan().added, 0);
    host.fixedDrives = {'C'};
    host.underWine = true;
    EXPECT_EQ(scan().added, 0);
}

TEST_F(FolderScan, AmazonLibrary) {
    ScopedPrefixDir amazon("C:\\Amazon Games");
    ASSERT_TRUE(amazon.owned());
    writeSizedFile(amazon.sub("Library\\Tomb_Raider\\TombRaider.exe"), 3 * kMB);
    test::makeDirs(amazon.sub("Library\\Empty"));
    ScanResult r = scan();
    EXPECT_EQ(r.added, 1);
    const GameEntry* t = findEntry(games, "amazon_tomb_raider");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->title, "Tomb Raider");
    EXPECT_EQ(t->hostInstallDir, amazon.sub("Library\\Tomb_Raider"));
    EXPECT_EQ(t->platformTag, "AMAZON");
    games.clear();
    host.underWine = true;
    EXPECT_EQ(scan().added, 0);
}

TEST_F(FolderScan, ItchAndEaAppRoots) {
    const std::string home = tmp.sub("home");
    const std::string appData = tmp.sub("appdata");
    writeSizedFile(appData + "\\itch\\apps\\Win Game\\wingame.exe", 3 * kMB);
    writeSizedFile(home + "\\.config\\itch\\apps\\Celeste\\Celeste.exe", 3 * kMB);
    writeSizedFile(home + "\\Games\\itch\\Baba_Is_You\\Baba Is You.exe", 3 * kMB);
    test::makeDirs(home + "\\Games\\itch\\NoExe");
    writeSizedFile(home + "\\Games\\ea-app\\Mass Effect\\MassEffect.exe", 3 * kMB);
    host.home = home;
    host.appData = appData;
    host.underWine = true;

    ScanResult r = scan();
    EXPECT_EQ(r.added, 3);
    EXPECT_EQ(findEntry(games, "itch_win_game"), nullptr);  // APPDATA root only off Wine
    const GameEntry* c = findEntry(games, "itch_celeste");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sourceStore, "itch");
    EXPECT_EQ(c->platformTag, "ITCH.IO");
    EXPECT_NE(findEntry(games, "itch_baba_is_you"), nullptr);
    const GameEntry* me = findEntry(games, "ea_lin_mass_effect");
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->sourceStore, "ea");
    EXPECT_EQ(me->platformTag, "EA");
    EXPECT_EQ(me->hostInstallDir, home + "\\Games\\ea-app\\Mass Effect");
    EXPECT_EQ(me->exeRel, "MassEffect.exe");

    host.underWine = false;
    host.home.clear();  // only the APPDATA root is left
    ScanResult r2 = scan();
    EXPECT_EQ(r2.added, 1);
    EXPECT_NE(findEntry(games, "itch_win_game"), nullptr);
}

// A second fixed disk of the prefix: every D: default folder of the sources
// and its XboxGames folder are searched on it.
TEST_F(FolderScan, SecondFixedDriveThroughDosdevices) {
    TempDir driveRoot;
    test::ScopedWineDrive drive('D', driveRoot.str());
    ASSERT_TRUE(drive.ok()) << "could not add drive D: to the prefix";
    writeSizedFile("D:\\XboxGames\\Starfield\\Content\\Starfield.exe", 3 * kMB);
    writeSizedFile("D:\\GOG Games\\Quake\\quake.exe", 3 * kMB);
    ASSERT_TRUE(writeFile("D:\\GOG Games\\Quake\\goggame-1.info", "{\"name\":\"Quake\",\"gameId\":\"1\"}"));
    writeSizedFile("D:\\EA Games\\Titanfall 2\\Titanfall2.exe", 3 * kMB);
    writeSizedFile("D:\\Amazon Games\\Library\\Grid\\grid.exe", 3 * kMB);
    writeSizedFile("D:\\Ubisoft Game Launcher\\games\\Trackmania\\Trackmania.exe", 3 * kMB);

    host = StoreScanHost::fromSystem();
    // Wine's GetLogicalDrives keeps the drive mask it had when the process
    // started, so the new drive is added to the record by hand.
    host.fixedDrives.push_back('D');
    host.underWine = false;
    host.home.clear();
    scan();
    const char* const ids[] = {"xbox_starfield", "gog_1", "ea_titanfall_2", "amazon_grid", "ubisoft_dir_trackmania"};
    for (const char* id : ids) EXPECT_NE(findEntry(games, id), nullptr) << id;
    const GameEntry* sf = findEntry(games, "xbox_starfield");
    ASSERT_NE(sf, nullptr);
    EXPECT_EQ(sf->hostInstallDir, "D:\\XboxGames\\Starfield\\Content");
}

}  // namespace
}  // namespace ql
