// Registry launchers: keys written into the hermetic prefix's HKLM by the test
// (and deleted afterwards), game folders in a temporary folder or on C:.
#include <gtest/gtest.h>

#include <memory>

#include "sources/scanner.h"
#include "store_fixtures.h"
#include "stores/storefronts.h"

namespace ql {
namespace {

using test::findEntry;
using test::kMB;
using test::ScopedHklmKey;
using test::ScopedPrefixDir;
using test::TempDir;
using test::writeSizedFile;

// The host record stays off Wine: the registry sources run.
class RegistryScan : public test::StorefrontScanTest {
protected:
    // Makes an installed game: a folder below tmp holding one executable of 3 * kMB. The returned
    // folder is what a test writes to the registry and later expects in hostInstallDir.
    std::string game(const std::string& rel, const std::string& exe) {
        const std::string dir = tmp.sub(rel);
        writeSizedFile(dir + "\\" + exe, 3 * kMB);
        return dir;
    }
};

// Eight kinds of install key are tried, and the subkey name serves as the game id. Three become
// entries: 5, 4553 and a&b.
TEST_F(RegistryScan, Ubisoft) {
    ScopedHklmKey ubi(L"SOFTWARE\\WOW6432Node\\Ubisoft");
    ASSERT_TRUE(ubi.ok());
    const std::wstring installs = L"Launcher\\Installs\\";
    const std::string farCry = game("ubi/Far Cry 5", "FarCry5.exe");
    const std::string noExe = tmp.sub("ubi/Anno 1800");
    test::makeDirs(noExe);
    // Two separators are appended, and the entry must carry the path without them.
    ASSERT_TRUE(ubi.setString(installs + L"5", L"InstallDir", farCry + "\\\\"));
    // Covers a second registry string type, a trailing forward slash and a folder with no
    // executable in one key.
    ASSERT_TRUE(ubi.setString(installs + L"4553", L"InstallDir", noExe + "/", REG_EXPAND_SZ));
    // A drive root and, next, the whole Program Files folder exist but are no game's install
    // folder, so both keys must be refused.
    ASSERT_TRUE(ubi.setString(installs + L"6", L"InstallDir", "D:\\"));
    ASSERT_TRUE(ubi.setString(installs + L"7", L"InstallDir", "C:\\Program Files"));
    ASSERT_TRUE(ubi.setString(installs + L"8", L"InstallDir", tmp.sub("ubi/not there")));
    // The key is there but has no InstallDir value.
    ASSERT_TRUE(ubi.setString(installs + L"9", L"Other", "x"));
    ASSERT_TRUE(ubi.setString(installs + L"a&b", L"InstallDir", game("ubi/Odd", "odd.exe")));

    ScanResult r = scan();
    EXPECT_EQ(r.added, 3);
    const GameEntry* fc = findEntry(games, "ubisoft_5");
    ASSERT_NE(fc, nullptr);
    EXPECT_EQ(fc->title, "Far Cry 5");
    EXPECT_EQ(fc->hostInstallDir, farCry);
    EXPECT_EQ(fc->launchUri, "uplay://launch/5/0");
    EXPECT_EQ(fc->exeRel, "FarCry5.exe");
    EXPECT_EQ(fc->platformTag, "UBISOFT");
    const GameEntry* anno = findEntry(games, "ubisoft_4553");
    ASSERT_NE(anno, nullptr);  // made even without an executable: the URI starts it
    EXPECT_EQ(anno->exeRel, "");
    EXPECT_EQ(anno->launchUri, "uplay://launch/4553/0");
    ASSERT_NE(findEntry(games, "ubisoft_a_b"), nullptr);
    // The id is reduced to a_b, while the address keeps the real key name with the ampersand
    // encoded as %26.
    EXPECT_EQ(findEntry(games, "ubisoft_a_b")->launchUri, "uplay://launch/a%26b/0");

    // Under Wine nothing of this is read; the entries stay flagged missing.
    host.underWine = true;
    // games still holds the three entries, so a registry read would show up as updates; both
    // counters at zero show that none took place.
    ScanResult wine = scan();
    EXPECT_EQ(wine.added + wine.updated, 0);
    EXPECT_TRUE(findEntry(games, "ubisoft_5")->missing);
}

// The same game can be reported by the registry and found again in the default folder. The folder
// step must recognise it by path, since the ids differ: ubisoft_5 against ubisoft_dir_far_cry_5.
TEST_F(RegistryScan, UbisoftDefaultFolderDoesNotRepeatARegistryGame) {
    ScopedPrefixDir base("C:\\Program Files (x86)\\Ubisoft");
    ASSERT_TRUE(base.owned());
    // The trailing underscore keeps this path apart from games, the fixture's list of entries.
    const std::string games_ = base.sub("Ubisoft Game Launcher\\games");
    writeSizedFile(games_ + "\\Far Cry 5\\FarCry5.exe", 3 * kMB);
    writeSizedFile(games_ + "\\Rayman_Legends\\Rayman Legends.exe", 3 * kMB);
    test::makeDirs(games_ + "\\Empty");
    ScopedHklmKey ubi(L"SOFTWARE\\WOW6432Node\\Ubisoft");
    // Same folder as the registry's, in other letter case and separators.
    std::string other = games_ + "\\FAR CRY 5";
    for (char& c : other)
        if (c == '\\') c = '/';
    ASSERT_TRUE(ubi.setString(L"Launcher\\Installs\\5", L"InstallDir", other));
    // Letter case folds in every script, as Windows compares names.
    writeSizedFile(games_ + "\\Ведьмак Ärger\\witcher.exe", 3 * kMB);
    // Capitals and small letters are swapped in Cyrillic and in the umlaut, so a comparison that
    // folds only ASCII would take this for another folder and add the game twice.
    ASSERT_TRUE(ubi.setString(L"Launcher\\Installs\\6", L"InstallDir", games_ + "\\ВЕДЬМАК ärger"));
    // An entry of an earlier scan for the Rayman folder, no longer reported:
    // flagged missing, so it does not hold the folder back.
    GameEntry old;
    old.id = "ubisoft_old_rayman";
    old.sourceStore = "ubisoft";
    old.launchUri = "uplay://launch/77/0";  // a registry game's, as such entries carry
    old.hostInstallDir = games_ + "\\Rayman_Legends";
    // Put in before the scan. Had it still counted as present, the Rayman folder would be seen as
    // taken and get no entry.
    games.push_back(old);

    ScanResult r = scan();
    // The three are keys 5 and 6 plus the Rayman folder; Empty has no executable.
    EXPECT_EQ(r.added, 3);
    EXPECT_TRUE(findEntry(games, "ubisoft_old_rayman")->missing);
    EXPECT_NE(findEntry(games, "ubisoft_5"), nullptr);
    EXPECT_NE(findEntry(games, "ubisoft_6"), nullptr);
    // The registry entry keeps the registry's spelling. An entry with the spelling on disk could
    // only come from the folder step, meaning a duplicate.
    for (const GameEntry& e : games) EXPECT_NE(e.hostInstallDir, games_ + "\\Ведьмак Ärger") << e.id;
    EXPECT_EQ(findEntry(games, "ubisoft_dir_far_cry_5"), nullptr);
    const GameEntry* rl = findEntry(games, "ubisoft_dir_rayman_legends");
    ASSERT_NE(rl, nullptr);
    EXPECT_EQ(rl->title, "Rayman Legends");
    // A game found by folder has no registry id to build an address from, so its executable is the
    // way to start it.
    EXPECT_EQ(rl->launchUri, "");
    EXPECT_EQ(rl->exeRel, "Rayman Legends.exe");
}

// Keys from both registry views come first, then the default folder. Five entries are expected:
// Battlefield 1, The Sims 4, Mirror's Edge, Witcher and Dead Space.
TEST_F(RegistryScan, EaKeysAndFolders) {
    ScopedHklmKey ea32(L"SOFTWARE\\WOW6432Node\\EA Games");
    ScopedHklmKey ea64(L"SOFTWARE\\EA Games");
    ScopedPrefixDir eaDefault("C:\\Program Files\\EA Games");
    ASSERT_TRUE(ea32.ok() && ea64.ok() && eaDefault.owned());
    const std::string bf = game("ea/Battlefield 1", "bf1.exe");
    const std::string sims = game("ea/The Sims 4", "TS4_x64.exe");
    // Uses the value name with a space, "Install Dir"; the other keys use "InstallDir", and both
    // must be read.
    ASSERT_TRUE(ea32.setString(L"Battlefield 1", L"Install Dir", bf + "\\"));
    ASSERT_TRUE(ea32.setString(L"Battlefield 1", L"DisplayName", "Battlefield™ 1"));
    // Differs from the key above in name and in the missing trailing separator, so only comparing
    // trimmed folders shows that it is the same game.
    ASSERT_TRUE(ea64.setString(L"Battlefield 1 copy", L"InstallDir", bf));  // same folder again
    ASSERT_TRUE(ea64.setString(L"The Sims 4", L"InstallDir", sims));        // no DisplayName
    // This key, EA Desktop and Ea App below belong to launchers, not games. Each has a real folder
    // and executable, so only its name or path can rule it out, in any letter case.
    ASSERT_TRUE(ea32.setString(L"ORIGIN", L"InstallDir", game("ea/OriginClient", "Origin.exe")));
    ASSERT_TRUE(ea32.setString(L"EA Desktop", L"InstallDir", game("ea/EADesk", "EADesktop.exe")));
    // The key name is harmless here; the Origin folder above the game is what excludes it.
    ASSERT_TRUE(ea32.setString(L"Inside", L"InstallDir", game("ea/Origin/Inside", "inside.exe")));
    test::makeDirs(tmp.sub("ea_empty/NoExe"));
    ASSERT_TRUE(ea32.setString(L"NoExe", L"InstallDir", tmp.sub("ea_empty/NoExe")));
    ASSERT_TRUE(ea32.setString(L"System", L"InstallDir", "C:\\windows"));
    ASSERT_TRUE(ea64.setString(L"Ea App", L"InstallDir", game("ea/EAApp", "EAapp.exe")));
    // A default-folder game that a registry key also names (other case and
    // separators): the registry step, first in order, makes its one entry.
    writeSizedFile(eaDefault.sub("Mirrors Edge\\MirrorsEdge.exe"), 3 * kMB);
    // Turns the path into c:/program files/ea games/mirrors edge once the loop has run: the same
    // folder, with no text match to the path on disk.
    std::string twin = asciiLower(eaDefault.sub("Mirrors Edge"));
    for (char& c : twin)
        if (c == '\\') c = '/';
    ASSERT_TRUE(ea64.setString(L"Mirror's Edge", L"InstallDir", twin));
    // The display name gives the id ea_mirror_s_edge_catalyst, the folder would give
    // ea_mirrors_edge. With different ids, only the folder comparison prevents a second entry.
    ASSERT_TRUE(ea64.setString(L"Mirror's Edge", L"DisplayName", "Mirror's Edge Catalyst"));
    // Letter case folds in every script, as Windows compares names.
    writeSizedFile(eaDefault.sub("Ведьмак Ärger\\witcher.exe"), 3 * kMB);
    ASSERT_TRUE(ea64.setString(L"Witcher", L"InstallDir", eaDefault.sub("ВЕДЬМАК ärger")));
    // And one game of the default folder's own.
    writeSizedFile(eaDefault.sub("Dead Space\\DeadSpace.exe"), 3 * kMB);
    test::makeDirs(eaDefault.sub("Nothing"));

    ScanResult r = scan();
    const GameEntry* b = findEntry(games, "ea_battlefield_1");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->hostInstallDir, bf);  // trailing separator trimmed
    EXPECT_EQ(b->exeRel, "bf1.exe");
    EXPECT_EQ(b->platformTag, "EA");
    const GameEntry* s = findEntry(games, "ea_the_sims_4");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->title, "The Sims 4");
    EXPECT_NE(findEntry(games, "ea_dead_space"), nullptr);
    const GameEntry* me = findEntry(games, "ea_mirror_s_edge_catalyst");
    ASSERT_NE(me, nullptr);
    // The registry's spelling is kept as written, which also shows which step made the entry.
    EXPECT_EQ(me->hostInstallDir, twin);
    EXPECT_EQ(findEntry(games, "ea_mirrors_edge"), nullptr);
    EXPECT_NE(findEntry(games, "ea_witcher"), nullptr);
    for (const GameEntry& e : games) EXPECT_NE(e.hostInstallDir, eaDefault.sub("Ведьмак Ärger")) << e.id;
    EXPECT_EQ(findEntry(games, "ea_ea_app"), nullptr);
    EXPECT_EQ(findEntry(games, "ea_eaapp"), nullptr);
    EXPECT_EQ(findEntry(games, "ea_battlefield_1_copy"), nullptr);
    EXPECT_EQ(findEntry(games, "ea_origin"), nullptr);
    EXPECT_EQ(findEntry(games, "ea_ea_desktop"), nullptr);
    EXPECT_EQ(findEntry(games, "ea_inside"), nullptr);  // below an "origin/" folder
    EXPECT_EQ(findEntry(games, "ea_nothing"), nullptr);
    EXPECT_EQ(findEntry(games, "ea_noexe"), nullptr);
    EXPECT_EQ(findEntry(games, "ea_system"), nullptr);
    for (const GameEntry& e : games) EXPECT_EQ(e.sourceStore, "ea") << e.id;
    // Each entry in the list was added by this one scan, so nothing was counted twice or left
    // uncounted.
    EXPECT_EQ(r.added, static_cast<int>(games.size()));
}

// Writes one uninstall entry per row and checks which ones are taken for Battle.net games.
TEST_F(RegistryScan, BattlenetUninstallEntries) {
    const std::wstring base = L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    // withFolder false leaves InstallLocation unset; an empty exe leaves the folder without an
    // executable.
    struct Row {
        const wchar_t* key;
        const char* publisher;
        const char* uninstall;
        const char* name;
        bool withFolder;
        const char* exe;
    };
    // The first three rows become entries. WC3 has no publisher and is recognised by its uninstall
    // command. The others fail one by one: the launcher itself, no location, a foreign publisher,
    // nothing to run.
    const Row rows[] = {
        {L"LumaroTest D4", "Blizzard Entertainment", "", "Diablo IV", true, "Diablo IV.exe"},
        {L"LumaroTest D3", "Blizzard Entertainment", "", "Diablo III", true, "Diablo III64.exe"},
        {L"LumaroTest WC3", "", "\"C:\\Battle.net\\Agent.exe\" --uid=w3", "Warcraft III", true, "Warcraft III.exe"},
        {L"LumaroTest BN", "Blizzard Entertainment", "", "Battle.net", true, "Battle.net.exe"},
        {L"LumaroTest NoLoc", "Blizzard Entertainment", "", "Overwatch", false, ""},
        {L"LumaroTest Other", "Someone Else", "", "Hearthstone Clone", true, "hs.exe"},
        {L"LumaroTest Empty", "Blizzard Entertainment", "", "StarCraft II", true, ""},
    };
    // The keys must stay in the registry until the scan has run, so their owners are kept here and
    // not in the loop body, where each would be deleted at the end of its turn.
    std::vector<std::unique_ptr<ScopedHklmKey>> keys;
    for (const Row& row : rows) {
        keys.push_back(std::make_unique<ScopedHklmKey>(base + row.key));
        ASSERT_TRUE(keys.back()->ok());
        // The empty subkey name writes the value into the key itself.
        keys.back()->setString(L"", L"Publisher", row.publisher);
        keys.back()->setString(L"", L"UninstallString", row.uninstall);
        keys.back()->setString(L"", L"DisplayName", row.name);
        if (row.withFolder) {
            const std::string dir = tmp.sub(std::string("bnet/") + row.name);
            test::makeDirs(dir);
            if (*row.exe) writeSizedFile(dir + "\\" + row.exe, 3 * kMB);
            keys.back()->setString(L"", L"InstallLocation", dir + "\\");
        }
    }
    ScanResult r = scan();
    EXPECT_EQ(r.added, 3);
    const GameEntry* d4 = findEntry(games, "bnet_diablo_iv");
    ASSERT_NE(d4, nullptr);
    EXPECT_EQ(d4->launchUri, "battlenet://Fen");
    // The trailing separator stays, unlike in the Ubisoft and EA entries, where it is trimmed.
    EXPECT_EQ(d4->hostInstallDir, tmp.sub("bnet/Diablo IV") + "\\");  // as read
    EXPECT_EQ(d4->platformTag, "BATTLE.NET");
    EXPECT_EQ(d4->sourceStore, "battlenet");
    const GameEntry* d3 = findEntry(games, "bnet_diablo_iii");
    ASSERT_NE(d3, nullptr);
    // "Diablo III" starts with "Diablo II", so a lookup by prefix would pick the wrong game; with
    // no address of its own the field stays empty.
    EXPECT_EQ(d3->launchUri, "");  // never Diablo II's address
    const GameEntry* w3 = findEntry(games, "bnet_warcraft_iii");
    ASSERT_NE(w3, nullptr);
    EXPECT_EQ(w3->launchUri, "");
    EXPECT_EQ(findEntry(games, "bnet_battle_net"), nullptr);
    EXPECT_EQ(findEntry(games, "bnet_overwatch"), nullptr);
    EXPECT_EQ(findEntry(games, "bnet_hearthstone_clone"), nullptr);
    EXPECT_EQ(findEntry(games, "bnet_starcraft_ii"), nullptr);
}

}  // namespace
}  // namespace ql
