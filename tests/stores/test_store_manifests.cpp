// Manifest launchers: Epic manifests (in the prefix's C: drive), Heroic lists,
// GOG info files and Lutris game files (in a temporary home).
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

// Gives depth opening brackets followed by as many closing ones, so nested(2) is [[]]. The text is
// well-formed JSON, which leaves depth as the one thing a reader can stumble over.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Doubles each backslash so that a Windows path can be pasted between the quotes of a JSON string:
// C:\a is written as C:\\a and parses back to C:\a. Nothing else is escaped, so a path holding a
// quote would end the string early.
std::string jsonPath(std::string p) {
    std::string out;
    for (char c : p) {
        if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

// A GOG info file with one primary task; the texts go in as JSON text.
std::string gogInfo(const std::string& name, const std::string& gameId, const std::string& primaryPath) {
    // Nothing is escaped here. A backslash in the parsed path needs two in the file and therefore
    // four in a C++ literal passed by the caller.
    return "{\"name\":\"" + name + "\",\"gameId\":\"" + gameId + "\",\"playTasks\":"
           "[{\"isPrimary\":true,\"path\":\"" + primaryPath + "\"}]}";
}

// Starts every test under Wine with a temporary home, so the sources with fixed Windows folders
// stay quiet until a test clears host.underWine. Tests write launcher files below home, call
// scan() and look at the entries in games.
class ManifestScan : public test::StorefrontScanTest {
protected:
    // Can be built from tmp because the base class part, which holds it, is constructed before
    // this member.
    std::string home = tmp.sub("home");

    // The base set-up runs first, so whatever it does to the host record cannot overwrite the two
    // fields set below.
    void SetUp() override {
        StorefrontScanTest::SetUp();
        test::makeDirs(home);
        host.underWine = true;
        host.home = home;
    }
};

// Nine files, A to I, are written and three become entries: A, B and H. Each of the others spoils
// one thing, so a wrong count points to the rule that failed.
TEST_F(ManifestScan, EpicManifests) {
    ScopedPrefixDir epic("C:\\ProgramData\\Epic");
    ASSERT_TRUE(epic.owned());
    const std::string dir = epic.sub("EpicGamesLauncher\\Data\\Manifests");
    // Both install folders are really created, since a manifest counts only if its InstallLocation
    // exists; C.item covers the opposite case.
    const std::string fn = tmp.sub("epic/Fortnite");
    const std::string other = tmp.sub("epic/Other");
    test::makeDirs(fn);
    test::makeDirs(other);
    // Returns void, as ASSERT_TRUE requires. A failed write leaves only the lambda: the test is
    // marked failed but its body goes on.
    auto manifest = [&](const std::string& name, const std::string& body) {
        ASSERT_TRUE(writeFile(dir + "\\" + name, body));
    };
    manifest("A.item", "{\"DisplayName\":\"Fortnite\",\"AppName\":\"Fortnite\",\"CatalogNamespace\":\"fn\","
                       "\"CatalogItemId\":\"4fe75bbc\",\"InstallLocation\":\"" + jsonPath(fn) +
                       "\",\"LaunchExecutable\":\"FortniteGame\\\\Binaries\\\\Fortnite.exe\"}");
    // The extension is in capitals and must still match. Without namespace, catalog id and
    // executable, the entry has to be made from name and folder alone.
    manifest("B.ITEM", "{\"DisplayName\":\"Other\",\"AppName\":\"Other\",\"InstallLocation\":\"" + jsonPath(other) +
                       "\"}");
    manifest("C.item", "{\"DisplayName\":\"Gone\",\"AppName\":\"Gone\",\"InstallLocation\":\"C:\\\\nowhere\\\\x\"}");
    // The content would make a good entry, so the extension alone keeps this one out.
    manifest("D.txt", "{\"DisplayName\":\"Txt\",\"AppName\":\"Txt\",\"InstallLocation\":\"" + jsonPath(fn) + "\"}");
    manifest("E.item", "{\"DisplayName\":\"Broken\",");
    // The scan has to get past 100000 open brackets without exhausting the stack, and the files
    // after it must still be read.
    manifest("F.item", nested(100000));
    // Valid JSON, but the top level is an array where a manifest needs an object.
    manifest("G.item", "[1,2]");
    // Stays an entry although its texts are awkward: the names must be encoded in the address, and
    // the executable path, which climbs out of the folder, must be dropped.
    manifest("H.item", "{\"DisplayName\":\"Evil\",\"AppName\":\"x?action=uninstall&y\",\"CatalogNamespace\":\"a/b\","
                       "\"InstallLocation\":\"" + jsonPath(other) +
                       "\",\"LaunchExecutable\":\"..\\\\..\\\\Windows\\\\system32\\\\cmd.exe\"}");
    // Apart from the padding this is a good manifest, so only its size can be the reason that
    // epic_huge does not appear.
    manifest("I.item", "{\"DisplayName\":\"Huge\",\"AppName\":\"Huge\",\"InstallLocation\":\"" + jsonPath(other) +
                       "\",\"pad\":\"" + std::string(5 * kMB, 'x') + "\"}");

    // Under Wine the Epic folder is not searched at all.
    EXPECT_EQ(scan().added, 0);

    host.underWine = false;
    ScanResult r = scan();
    EXPECT_EQ(r.added, 3);
    const GameEntry* f = findEntry(games, "epic_fortnite");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->title, "Fortnite");
    // The address joins namespace, catalog id and app name with colons, each written as %3A: fn,
    // 4fe75bbc and Fortnite.
    EXPECT_EQ(f->launchUri, "com.epicgames.launcher://apps/fn%3A4fe75bbc%3AFortnite?action=launch&silent=true");
    EXPECT_EQ(f->exeRel, "FortniteGame/Binaries/Fortnite.exe");
    EXPECT_EQ(f->hostInstallDir, fn);
    EXPECT_EQ(f->folderRel, "Fortnite");
    EXPECT_EQ(f->sourceStore, "epic");
    EXPECT_EQ(f->platformTag, "EPIC");

    const GameEntry* o = findEntry(games, "epic_other");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->exeRel, "");
    // Missing parts leave their places empty but both colons stay, hence %3A%3A before the app
    // name.
    EXPECT_EQ(o->launchUri, "com.epicgames.launcher://apps/%3A%3AOther?action=launch&silent=true");

    // In the id, each run of other characters turns into one underscore: x?action=uninstall&y
    // becomes x_action_uninstall_y.
    const GameEntry* evil = findEntry(games, "epic_x_action_uninstall_y");
    ASSERT_NE(evil, nullptr);
    // The question mark, equals sign and ampersand of the app name are encoded, so the fixed
    // action=launch remains the only action in the query.
    EXPECT_EQ(evil->launchUri,
              "com.epicgames.launcher://apps/a%2Fb%3A%3Ax%3Faction%3Duninstall%26y?action=launch&silent=true");
    EXPECT_EQ(evil->exeRel, "");  // would have left the install folder
    EXPECT_EQ(findEntry(games, "epic_gone"), nullptr);
    EXPECT_EQ(findEntry(games, "epic_huge"), nullptr);
}

TEST_F(ManifestScan, HeroicLists) {
    const std::string native = home + "\\.config\\heroic";
    const std::string flat = home + "\\.var\\app\\com.heroicgameslauncher.hgl\\config\\heroic";
    // This list is an object keyed by app name. Fortnite and "a b&c" count, the latter even with
    // an empty install path; NoTitle lacks a title and Num is not an object, so both are passed
    // over.
    ASSERT_TRUE(writeFile(native + "\\legendaryConfig\\legendary\\installed.json",
                          "{\"Fortnite\":{\"title\":\"Fortnite\",\"install_path\":\"/home/u/Games/Fortnite\"},"
                          "\"NoTitle\":{\"install_path\":\"/x\"},\"Num\":5,"
                          "\"a b&c\":{\"title\":\"Odd\",\"install_path\":\"\"}}"));
    // This list is an array under "installed". The first element has an empty title and borrows
    // one from its path; 99 has neither, 3 is no object, and the last has no app name.
    ASSERT_TRUE(writeFile(native + "\\gog_store\\installed.json",
                          "{\"installed\":[{\"appName\":\"1207664643\",\"title\":\"\","
                          "\"install_path\":\"/home/u/Games/Heroic/The Witcher\"},"
                          "{\"appName\":\"99\",\"title\":\"\",\"install_path\":\"\"},3,"
                          "{\"appName\":\"\",\"title\":\"No App\"}]}"));
    ASSERT_TRUE(writeFile(flat + "\\legendaryConfig\\legendary\\installed.json",
                          "{\"Fortnite\":{\"title\":\"Fortnite Flatpak\",\"install_path\":\"/var/fn\"}}"));
    // Here "installed" is an object instead of an array, which must yield nothing and do no harm
    // to the other lists.
    ASSERT_TRUE(writeFile(flat + "\\gog_store\\installed.json", "{\"installed\":{\"appName\":\"1\"}}"));
    const std::string appData = tmp.sub("appdata");
    ASSERT_TRUE(writeFile(appData + "\\heroic\\legendaryConfig\\legendary\\installed.json",
                          "{\"WinOnly\":{\"title\":\"Win Only\",\"install_path\":\"C:\\\\g\"}}"));
    host.appData = appData;

    ScanResult r = scan();
    EXPECT_EQ(r.added, 3);
    EXPECT_EQ(r.updated, 1);  // Fortnite again from the Flatpak folder
    const GameEntry* fn = findEntry(games, "heroic_epic_fortnite");
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->title, "Fortnite");
    // The path comes from the Flatpak list, read second, while the title stays that of the first
    // list: an update replaces the folder but not the title.
    EXPECT_EQ(fn->hostInstallDir, "/var/fn");
    EXPECT_EQ(fn->launchUri, "heroic://launch/legendary/Fortnite");
    EXPECT_EQ(fn->platformTag, "HEROIC");
    const GameEntry* w = findEntry(games, "heroic_gog_1207664643");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title, "The Witcher");  // from the last component of install_path
    EXPECT_EQ(w->platformTag, "GOG");
    EXPECT_EQ(w->launchUri, "heroic://launch/gog/1207664643");
    EXPECT_EQ(w->folderRel, "The Witcher");
    const GameEntry* odd = findEntry(games, "heroic_epic_a_b_c");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->launchUri, "heroic://launch/legendary/a%20b%26c");
    EXPECT_EQ(findEntry(games, "heroic_epic_winonly"), nullptr);  // APPDATA only off Wine

    host.underWine = false;
    scan();
    EXPECT_NE(findEntry(games, "heroic_epic_winonly"), nullptr);
}

TEST_F(ManifestScan, GogInfoFiles) {
    // This root below the home folder is searched under Wine too, unlike the fixed C: folder of
    // the next test.
    const std::string gog = home + "\\Games\\GOG";
    // Good: the primary task names the executable; the GOG id is kept as written.
    ASSERT_TRUE(writeFile(gog + "\\Witcher\\goggame-1207658924.info",
                          "{\"name\":\"The Witcher\",\"gameId\":\"1207658924\",\"playTasks\":["
                          "{\"isPrimary\":false,\"path\":\"other.exe\"},"
                          "{\"isPrimary\":true,\"path\":\"bin\\\\witcher.exe\"}]}"));
    // A broken info file does not stop the next one of the same folder.
    ASSERT_TRUE(writeFile(gog + "\\Two\\goggame-1.info", "{\"name\":"));
    // two.exe is never written to disk, nor is bin\witcher.exe above: a path named by the primary
    // task is taken without the file being there.
    ASSERT_TRUE(writeFile(gog + "\\Two\\goggame-2.info", gogInfo("Two", "2", "two.exe")));
    // No primary path: the best executable of the folder.
    writeSizedFile(gog + "\\Search\\Search.exe", 3 * kMB);
    // Gives the search a second candidate, a smaller uninstaller, which must lose to Search.exe.
    writeSizedFile(gog + "\\Search\\unins000.exe", kMB);
    ASSERT_TRUE(writeFile(gog + "\\Search\\GOGGAME-3.INFO", gogInfo("Search", "3", "")));
    // Nothing to run: no entry.
    ASSERT_TRUE(writeFile(gog + "\\Empty\\goggame-4.info", "{\"name\":\"Empty\",\"gameId\":\"4\"}"));
    // Hostile id and a task path leaving the folder.
    writeSizedFile(gog + "\\Hostile\\Hostile.exe", 3 * kMB);
    // After JSON parsing the id is ..\..\Saves, which is reduced to gog_saves. The task path
    // leaves the folder, so it is ignored and the folder search finds Hostile.exe.
    ASSERT_TRUE(writeFile(gog + "\\Hostile\\goggame-5.info",
                          gogInfo("Hostile", "..\\\\..\\\\Saves", "..\\\\..\\\\evil.exe")));
    // No id and no name: folder name for both.
    writeSizedFile(gog + "\\Nameless Game\\game.exe", 3 * kMB);
    ASSERT_TRUE(writeFile(gog + "\\Nameless Game\\goggame-6.info", "{}"));
    // Files that are not info files.
    ASSERT_TRUE(writeFile(gog + "\\Other\\goggame-7.json", "{\"name\":\"Other\",\"gameId\":\"7\"}"));
    // The executable alone would do for a folder scan; without a goggame .info file this source
    // makes no entry.
    writeSizedFile(gog + "\\Other\\other.exe", 3 * kMB);

    ScanResult r = scan();
    // The five are 1207658924, 2, 3, saves and nameless_game.
    EXPECT_EQ(r.added, 5);
    const GameEntry* w = findEntry(games, "gog_1207658924");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title, "The Witcher");
    EXPECT_EQ(w->exeRel, "bin/witcher.exe");
    EXPECT_EQ(w->hostInstallDir, gog + "\\Witcher");
    EXPECT_EQ(w->launchUri, "");
    EXPECT_EQ(w->sourceStore, "gog");
    ASSERT_NE(findEntry(games, "gog_2"), nullptr);
    EXPECT_EQ(findEntry(games, "gog_2")->exeRel, "two.exe");
    ASSERT_NE(findEntry(games, "gog_3"), nullptr);
    EXPECT_EQ(findEntry(games, "gog_3")->exeRel, "Search.exe");
    EXPECT_EQ(findEntry(games, "gog_4"), nullptr);
    const GameEntry* h = findEntry(games, "gog_saves");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->exeRel, "Hostile.exe");
    const GameEntry* n = findEntry(games, "gog_nameless_game");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->title, "Nameless Game");
}

// The two info files carry different ids, so the merge by id could not join them. The source
// itself has to stop after one entry for the folder.
TEST_F(ManifestScan, GogUsesOneInfoFilePerFolderAndFixedRootsOnlyOffWine) {
    ScopedPrefixDir fixed("C:\\GOG Games");
    ASSERT_TRUE(fixed.owned());
    ASSERT_TRUE(writeFile(fixed.sub("Doom\\goggame-10.info"), gogInfo("Doom", "10", "doom.exe")));
    ASSERT_TRUE(writeFile(fixed.sub("Doom\\goggame-11.info"), gogInfo("Doom II", "11", "doom2.exe")));
    EXPECT_EQ(scan().added, 0);
    host.underWine = false;
    ScanResult r = scan();
    EXPECT_EQ(r.added, 1);  // whichever info file is listed first; never both
    ASSERT_EQ(games.size(), 1u);
    EXPECT_TRUE(games[0].id == "gog_10" || games[0].id == "gog_11") << games[0].id;
}

// Everything comes from the file name; the content is not used. Ids, titles and addresses are
// derived from the name without its extension.
TEST_F(ManifestScan, LutrisGameFiles) {
    const std::string a = home + "\\.config\\lutris\\games";
    const std::string b = home + "\\.local\\share\\lutris\\games";
    ASSERT_TRUE(writeFile(a + "\\my-game-12345678.yml", "ignored: content"));
    // Here the number stays part of the name, giving ab-12345678, whereas my-game-12345678 is cut
    // to my-game.
    ASSERT_TRUE(writeFile(a + "\\ab-12345678.YAML", ""));
    ASSERT_TRUE(writeFile(a + "\\notes.txt", ""));
    // Another number but the same name once it is cut, so this file updates the entry from the
    // first folder. That is the one update counted below.
    ASSERT_TRUE(writeFile(b + "\\my-game-87654321.yml", ""));
    ASSERT_TRUE(writeFile(b + "\\a b&c.yml", ""));

    ScanResult r = scan();
    EXPECT_EQ(r.added, 3);
    EXPECT_EQ(r.updated, 1);
    const GameEntry* g = findEntry(games, "lutris_my_game");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->launchUri, "lutris:rungame/my-game");
    EXPECT_EQ(g->title, "My game");
    EXPECT_EQ(g->hostInstallDir, "");
    EXPECT_EQ(g->exeRel, "");
    EXPECT_EQ(g->platformTag, "LUTRIS");
    const GameEntry* ab = findEntry(games, "lutris_ab_12345678");
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->launchUri, "lutris:rungame/ab-12345678");
    ASSERT_NE(findEntry(games, "lutris_a_b_c"), nullptr);
    EXPECT_EQ(findEntry(games, "lutris_a_b_c")->launchUri, "lutris:rungame/a%20b%26c");

    host.home.clear();  // no home: Lutris is not looked at
    games.clear();
    EXPECT_EQ(scan().added, 0);
}

}  // namespace
}  // namespace ql
