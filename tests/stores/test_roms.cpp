// ROM library scan over "ROMs/<profile id>" and a profile's own ROM folder.
#include <gtest/gtest.h>

#include "store_fixtures.h"
#include "platform/fs_nofollow.h"
#include "stores/roms.h"

namespace ql {
namespace {

using test::findEntry;
using test::TempDir;
using test::writeFile;

// Lays out small files on disk, runs scanRomLibraries over them and checks the counts it returns
// and the entries it leaves in games. The fixture gives each test one PS2 profile over ROMs\ps2,
// and a test that needs other extensions or a second folder replaces config.emulators before it
// scans. Entries live in the fixture's games vector from one scan to the next, so a second call in
// the same test is a rescan that must find the earlier entries again by id.
EmulatorProfile profile(const std::string& id, const std::string& system, const std::string& exts,
                        const std::string& romsDir = "") {
    EmulatorProfile p;
    p.id = id;
    p.systemName = system;
    p.extensions = exts;
    p.romsDir = romsDir;
    return p;
}

class RomScan : public test::StoreScanTest {
protected:
    // Built from the base class's root, which exists before derived members are initialised. The
    // last part must equal the profile id, since that is the folder searched for it.
    std::string ps2 = root + "\\ROMs\\ps2";

    void SetUp() override {
        StoreScanTest::SetUp();
        config.emulators = {profile("ps2", "PS2", ".iso,.chd,.cso,.gz,.bin")};
        test::makeDirs(root + "\\Covers");
    }
    // A failed ASSERT here returns from this helper alone; the test goes on and then fails on its
    // counts.
    void rom(const std::string& path) { ASSERT_TRUE(writeFile(path, "rom")); }
};

TEST_F(RomScan, FilesBecomeEntries) {
    rom(ps2 + "\\God of War (USA).iso");
    rom(ps2 + "\\a\\b\\Deep Two.chd");
    rom(ps2 + "\\a\\b\\c\\Too Deep.iso");
    rom(ps2 + "\\readme.txt");
    rom(ps2 + "\\noext");
    rom(ps2 + "\\[BIOS].bin");

    ScanResult r = scanRomLibraries(root, config, games);
    // Three of six files count: the .txt, the name without an extension and the .iso three folders
    // down are left out.
    EXPECT_EQ(r.added, 3);
    EXPECT_EQ(r.missingCount, 0);
    const GameEntry* g = findEntry(games, "rom_ps2_god_of_war_usa");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->title, "God of War");
    EXPECT_EQ(g->folderRel, "ps2");
    EXPECT_EQ(g->exeRel, "God of War (USA).iso");
    EXPECT_EQ(g->genre, "PS2 ROM");
    EXPECT_EQ(g->platformTag, "PS2");
    EXPECT_EQ(g->emulatorId, "ps2");
    EXPECT_EQ(g->sourceStore, "rom");
    EXPECT_EQ(g->hostInstallDir, ps2);
    EXPECT_EQ(g->romPath, ps2 + "\\God of War (USA).iso");
    EXPECT_EQ(g->protonId, "");
    EXPECT_NE(findEntry(games, "rom_ps2_deep_two"), nullptr);  // two levels down
    EXPECT_EQ(findEntry(games, "rom_ps2_too_deep"), nullptr);  // three levels down
    ASSERT_NE(findEntry(games, "rom_ps2_bios"), nullptr);
    // The id drops the brackets but the title keeps them, unlike "(USA)" above, which leaves the
    // title and stays in the id.
    EXPECT_EQ(findEntry(games, "rom_ps2_bios")->title, "[BIOS]");
}

TEST_F(RomScan, ExtensionListsAreNormalised) {
    config.emulators = {profile("ps2", "PS2", " ISO , chd")};
    rom(ps2 + "\\game.iso");
    rom(ps2 + "\\other.CHD");
    rom(ps2 + "\\skip.cso");
    // A profile with no extensions matches nothing, so x.iso is not added and the count below
    // stays at 2.
    config.emulators.push_back(profile("empty", "Empty", ""));
    rom(root + "\\ROMs\\empty\\x.iso");
    ScanResult r = scanRomLibraries(root, config, games);
    EXPECT_EQ(r.added, 2);
    EXPECT_NE(findEntry(games, "rom_ps2_game"), nullptr);
    EXPECT_NE(findEntry(games, "rom_ps2_other"), nullptr);
}

TEST_F(RomScan, RescanMissingCoversAndSharedStems) {
    rom(ps2 + "\\Game.cue");
    rom(ps2 + "\\Game.bin");
    rom(ps2 + "\\Gone.iso");
    config.emulators = {profile("ps2", "PS2", ".cue,.bin,.iso")};
    ScanResult first = scanRomLibraries(root, config, games);
    EXPECT_EQ(first.added, 2);
    EXPECT_EQ(first.updated, 1);  // the second file of the same stem refreshes the entry
    GameEntry* g = nullptr;
    for (GameEntry& e : games)
        if (e.id == "rom_ps2_game") g = &e;
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g->romPath, ps2 + "\\" + g->exeRel);  // romPath: file walked last; exeRel: first
    g->title = "Edited";

    ASSERT_TRUE(removeTreeNoFollow(ps2 + "\\Gone.iso"));
    ASSERT_TRUE(writeFile(root + "\\Covers\\rom_ps2_game.png", "png"));
    ScanResult second = scanRomLibraries(root, config, games);
    EXPECT_EQ(second.added, 0);
    // Game.cue and Game.bin each refresh the one entry, which makes 2. Gone.iso adds nothing to
    // either count; its entry stays in the list, flagged missing.
    EXPECT_EQ(second.updated, 2);
    EXPECT_EQ(findEntry(games, "rom_ps2_game")->title, "Edited");
    EXPECT_EQ(findEntry(games, "rom_ps2_game")->coverRel, "Covers/rom_ps2_game.png");
    EXPECT_TRUE(findEntry(games, "rom_ps2_gone")->missing);
    EXPECT_EQ(games.size(), 2u);

    // Switched off, the scan must return before it touches the missing flags: the lost game stays
    // missing and the present one stays present.
    config.scanRoms = false;
    ScanResult off = scanRomLibraries(root, config, games);
    EXPECT_EQ(off.added + off.updated, 0);
    EXPECT_TRUE(findEntry(games, "rom_ps2_gone")->missing);
    EXPECT_FALSE(findEntry(games, "rom_ps2_game")->missing);
}

TEST_F(RomScan, OwnRomFolderIsSearchedToo) {
    const std::string own = tmp.sub("myroms");
    rom(own + "\\Own Game.iso");
    rom(ps2 + "\\Portable.iso");
    config.emulators = {profile("ps2", "PS2", ".iso", own)};
    ScanResult r = scanRomLibraries(root, config, games);
    EXPECT_EQ(r.added, 2);
    ASSERT_NE(findEntry(games, "rom_ps2_own_game"), nullptr);
    EXPECT_EQ(findEntry(games, "rom_ps2_own_game")->hostInstallDir, own);

    // The same folder twice: every file found twice, one added and one updated.
    games.clear();
    // Own Game.iso is no longer in a searched folder, so Portable.iso alone gives both counts.
    config.emulators = {profile("ps2", "PS2", ".iso", ps2)};
    ScanResult twice = scanRomLibraries(root, config, games);
    EXPECT_EQ(twice.added, 1);
    EXPECT_EQ(twice.updated, 1);
}

}  // namespace
}  // namespace ql
