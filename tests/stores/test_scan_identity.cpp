// Every scanner that builds ids from names: two games never share an entry,
// ids stay put from scan to scan whatever the listing order, and renames that
// are the same name (case, punctuation, another folder) keep their entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "library/layout.h"
#include "library/library_file.h"
#include "platform/fs_nofollow.h"
#include "sources/appimages.h"
#include "sources/exe_heuristics.h"
#include "sources/games_scan.h"
#include "sources/scan_keys.h"
#include "store_fixtures.h"
#include "stores/flatpak.h"
#include "stores/roms.h"
#include "stores/store_common.h"

namespace ql {
namespace {

using test::TempDir;
using test::writeFile;

// Builds games on disk for nine kinds of source, runs the scanners over them and checks which
// library entry each game ends up with. Library owns the temporary folders, the settings and the
// entry list: setGames writes one source's files, scanAll runs the scanners on the shared list,
// and entriesOf and idsByKey read the outcome. Calling setGames again and rescanning stands for a
// rename, while reversing the list or the order of creation shows whether ids depend on order. The
// names below are spelled as UTF-8 bytes, so they do not depend on the encoding of the source
// file.
const std::string kKana = "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\x8A\xE3\x83\xAB\xE3\x83\x95\xE3\x82\xA1"
                          "\xE3\x83\xB3\xE3\x82\xBF\xE3\x82\xB8\xE3\x83\xBC";             // ファイナルファンタジー
const std::string kHangul = "\xEC\xA0\xA4\xEB\x8B\xA4\xEC\x9D\x98 \xEC\xA0\x84\xEC\x84\xA4";  // 젤다의 전설
const std::string kHanzi = "\xE4\xBB\x99\xE5\x89\x91\xE5\xA5\x87\xE4\xBE\xA0\xE4\xBC\xA0";     // 仙剑奇侠传
// This name and the next share nothing but the final 3. A slug that kept only ASCII letters and
// digits would turn both into "3", which makes them the pair most easily merged by mistake.
const std::string kWitcher = "\xD0\x92\xD0\xB5\xD0\xB4\xD1\x8C\xD0\xBC\xD0\xB0\xD0\xBA 3";    // Ведьмак 3
const std::string kSmuta = "\xD0\xA1\xD0\xBC\xD1\x83\xD1\x82\xD0\xB0 3";                      // Смута 3
const std::string kArabicA = "\xD8\xA7\xD9\x84\xD9\x84\xD8\xB9\xD8\xA8\xD8\xA9";              // اللعبة
const std::string kArabicB = "\xD8\xA7\xD9\x84\xD8\xB3\xD8\xA8\xD8\xA7\xD9\x82";              // السباق

// GamesFolder and LooseExe are two kinds of game in the same Games folder: a subfolder with an
// executable in it, and an executable lying directly there.
enum class Source { GamesFolder, LooseExe, CustomFolder, Rom, AppsFolder, Heroic, Lutris, GogHome, Itch };

const char* nameOf(Source s) {
    switch (s) {
    case Source::GamesFolder: return "games folder";
    case Source::LooseExe: return "loose exe";
    case Source::CustomFolder: return "custom folder";
    case Source::Rom: return "ROMs";
    case Source::AppsFolder: return "Apps folder";
    case Source::Heroic: return "Heroic";
    case Source::Lutris: return "Lutris";
    case Source::GogHome: return "GOG";
    case Source::Itch: return "itch";
    }
    return "?";
}

// Filler of 204800 bytes, not a real executable. The itch games get a larger one of 3 << 20 =
// 3145728 bytes in setGames.
std::string exeBytes() { return std::string(200 * 1024, 'x'); }

// One portable root and Linux home, with every scanner's folders in it.
class Library {
public:
    // Must stay the first member: root and home are initialised from it in order of declaration,
    // and it is destroyed after them.
    TempDir tmp;
    std::string root = tmp.sub("root");
    std::string home = tmp.sub("home");
    LauncherConfig config;
    StoreScanHost host;
    std::vector<GameEntry> games;

    Library() {
        test::makeDirs(root);
        test::makeDirs(home);
        host.underWine = true;
        host.home = home;
        EmulatorProfile ps2;
        ps2.id = "ps2";
        ps2.systemName = "PS2";
        ps2.extensions = ".iso,.cue,.bin";
        config.emulators = {ps2};
        // The folder lies beside root, not in it, so its games are told from those in root\Games
        // by a filled hostInstallDir.
        config.customGamesDirs = {tmp.sub("Ext")};
        // No source here is a Flatpak, and the tests compare exact counts, so that scan is kept
        // out.
        config.scanFlatpaks = false;
    }

    // The folder every game of `source` lies in (removed whole by setGames).
    std::string folderOf(Source s) const {
        // The first two cases return the same path, so setGames for one of them also deletes the
        // games of the other. Heroic's path is its whole settings folder; the list of games is
        // written deeper inside it.
        switch (s) {
        case Source::GamesFolder:
        case Source::LooseExe: return root + "\\Games";
        case Source::CustomFolder: return tmp.sub("Ext");
        case Source::Rom: return root + "\\ROMs\\ps2";
        case Source::AppsFolder: return root + "\\Apps";
        case Source::Heroic: return home + "\\.config\\heroic";
        case Source::Lutris: return home + "\\.config\\lutris\\games";
        case Source::GogHome: return home + "\\Games\\GOG";
        case Source::Itch: return home + "\\.config\\itch\\apps";
        }
        return {};
    }

    // The source then holds exactly these games (relative paths allowed
    // where the source has subfolders: ROMs).
    void setGames(Source s, const std::vector<std::string>& names) {
        const std::string dir = folderOf(s);
        // Emptying the folder first is what makes a second call with another name look like a
        // rename to the next scan: the old file is gone and the new one is there.
        if (pathExistsFollow(dir)) {
            ASSERT_TRUE(removeTreeNoFollow(dir));
        }
        ASSERT_TRUE(test::makeDirs(dir));
        std::string heroic = "{";
        for (const std::string& n : names) {
            switch (s) {
            case Source::GamesFolder:
            case Source::CustomFolder: ASSERT_TRUE(writeFile(dir + "\\" + n + "\\game.exe", exeBytes())); break;
            case Source::LooseExe: ASSERT_TRUE(writeFile(dir + "\\" + n + ".exe", exeBytes())); break;
            case Source::Rom: ASSERT_TRUE(writeFile(dir + "\\" + n, "rom")); break;
            case Source::AppsFolder: ASSERT_TRUE(writeFile(dir + "\\" + n + ".AppImage", "elf")); break;
            case Source::Heroic:
                // The text starts as "{", length 1, so the comma is skipped before the first game
                // and written before each later one. The name serves as both key and title and
                // goes in unescaped, so it must hold no quote or backslash.
                if (heroic.size() > 1) heroic += ",";
                heroic += "\"" + n + "\":{\"title\":\"" + n + "\",\"install_path\":\"/g/" + n + "\"}";
                break;
            case Source::Lutris: ASSERT_TRUE(writeFile(dir + "\\" + n + ".yml", "game: {}\n")); break;
            case Source::GogHome:
                ASSERT_TRUE(writeFile(dir + "\\" + n + "\\game.exe", exeBytes()));
                // GOG games carry their name in this file, which is why showsItsOwnGame expects
                // the title to equal the folder name as it stands, without prettifying.
                ASSERT_TRUE(writeFile(dir + "\\" + n + "\\goggame-1.info",
                                      "{\"name\":\"" + n +
                                          "\",\"playTasks\":[{\"isPrimary\":true,\"path\":\"game.exe\"}]}"));
                break;
            case Source::Itch: ASSERT_TRUE(writeFile(dir + "\\" + n + "\\game.exe", std::string(3 << 20, 'x'))); break;
            }
        }
        if (s == Source::Heroic) {
            // Written once after the loop, since Heroic keeps its games in a single file. The
            // added brace closes the object, giving "{}" when there are no names.
            ASSERT_TRUE(writeFile(dir + "\\legendaryConfig\\legendary\\installed.json", heroic + "}"));
        }
    }

    // Every scanner, in the application's order.
    ScanResult scanAll() {
        ScanResult sum;
        // The elements of a braced list are evaluated from left to right, so the scanners run in
        // the order written. That matters because each works on the games vector the one before it
        // has already changed.
        for (ScanResult r : {scanGamesFolder(root, config, games), scanAppsFolder(root, games),
                             scanOtherStorefronts(root, config, games, host), scanRomLibraries(root, config, games)}) {
            sum.added += r.added;
            sum.updated += r.updated;
        }
        return sum;
    }

    std::vector<const GameEntry*> entriesOf(Source s) const {
        // The pointers lead into games and hold only until the next scan or reorder. Tests
        // therefore call this again after each scan and copy an id they want to keep.
        std::vector<const GameEntry*> out;
        for (const GameEntry& e : games) {
            // Three kinds have no store name and are told apart by path: folderRel "." is a loose
            // executable, a filled hostInstallDir is the custom folder, and neither is the Games
            // folder. AppImages are ruled out first in each of these because their flag decides
            // for them.
            const bool own = s == Source::GamesFolder  ? e.sourceStore.empty() && !e.isAppImage && e.hostInstallDir.empty() && e.folderRel != "."
                             : s == Source::LooseExe     ? e.sourceStore.empty() && !e.isAppImage && e.folderRel == "."
                             : s == Source::CustomFolder ? e.sourceStore.empty() && !e.isAppImage && !e.hostInstallDir.empty()
                             : s == Source::Rom          ? e.sourceStore == "rom"
                             : s == Source::AppsFolder   ? e.isAppImage
                             : s == Source::Heroic       ? e.sourceStore == "heroic"
                             : s == Source::Lutris       ? e.sourceStore == "lutris"
                             : s == Source::GogHome      ? e.sourceStore == "gog"
                                                         : e.sourceStore == "itch";
            if (own) out.push_back(&e);
        }
        return out;
    }

    // key -> id of the entries found (not missing).
    std::map<std::string, std::string> idsByKey() const {
        std::map<std::string, std::string> out;
        // Missing entries are skipped, so an entry that wrongly loses its game drops out of the
        // map and the comparison fails. Two present entries with one key would overwrite each
        // other here, which is why tests also check the number of entries or added games.
        for (const GameEntry& e : games)
            if (!e.missing) out[foldScanKey(scanKeyOf(e))] = e.id;
        return out;
    }
};

std::string stemOf(const std::string& path) {
    // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so a bare file name is
    // taken whole. "ps2\a\Game.iso" gives "Game.iso" and then its stem.
    std::string name = path.substr(path.find_last_of("\\/") + 1);
    return fileStem(name);
}

// The entry shows its own game: its title is the one its own folder, file
// or record gives, never another's.
bool showsItsOwnGame(Source s, const GameEntry& e) {
    // Each case works the title out again from the entry's own path fields. Heroic is checked
    // through the launch address instead, which works because setGames uses one string as key and
    // title. The Lutris files hold no name, so there a title that is not empty is enough.
    switch (s) {
    case Source::GamesFolder:
    case Source::CustomFolder: return e.title == prettifyTitle(e.folderRel);
    case Source::LooseExe: return e.title == prettifyTitle(e.exeRel);
    case Source::Rom: return e.title == romTitleFromStem(stemOf(e.romPath));
    case Source::AppsFolder: return e.title == prettifyAppImageTitle(e.exeRel);
    case Source::Heroic: return e.launchUri == "heroic://launch/legendary/" + percentEncodeUriValue(e.title);
    case Source::Lutris: return !e.title.empty();
    case Source::GogHome: return e.title == lastPathComponent(e.hostInstallDir);
    case Source::Itch: return e.title == prettifyTitle(lastPathComponent(e.hostInstallDir));
    }
    return false;
}

const Source kAllSources[] = {Source::GamesFolder, Source::LooseExe, Source::CustomFolder,
                              Source::Rom,         Source::AppsFolder, Source::Heroic,
                              Source::Lutris,      Source::GogHome,    Source::Itch};

}  // namespace

// Names that slug alike (or to nothing) are still different games: one
// entry each, ids unique and stable over rescans in either order.
TEST(ScanIdentity, DifferentNamesNeverShareAnEntry) {
    struct Row {
        const char* what;
        std::vector<std::string> names;
    };
    const Row rows[] = {
        {"kana, hangul and hanzi", {kKana, kHangul, kHanzi}},
        {"Cyrillic with one digit", {kWitcher, kSmuta}},
        {"Arabic", {kArabicA, kArabicB}},
        {"punctuation only", {"Half-Life 2", "Half Life 2"}},
    };
    for (Source source : kAllSources) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(nameOf(source)) + ": " + row.what);
            std::vector<std::string> names = row.names;
            // Rom names are written as given because they may include subfolders, so the extension
            // has to be added here. For the other sources setGames appends what is needed.
            if (source == Source::Rom)
                for (std::string& n : names) n += ".iso";

            Library lib;
            lib.setGames(source, names);
            ScanResult first = lib.scanAll();
            // The sum covers the whole library, so it also shows that no other scanner picked up
            // the same files: three names in the first row must give exactly 3.
            EXPECT_EQ(first.added, static_cast<int>(names.size()));
            std::vector<const GameEntry*> found = lib.entriesOf(source);
            EXPECT_EQ(found.size(), names.size());
            std::set<std::string> ids;
            for (const GameEntry* e : found) {
                ids.insert(e->id);
                EXPECT_TRUE(showsItsOwnGame(source, *e)) << e->id << " titled " << e->title;
                EXPECT_FALSE(e->missing);
            }
            // A set drops repeats, so two games sharing an id would leave it smaller than the list
            // of names.
            EXPECT_EQ(ids.size(), names.size());
            const auto before = lib.idsByKey();

            // Rescans: as listed, then with the library in the other order.
            EXPECT_EQ(lib.scanAll().added, 0);
            EXPECT_EQ(lib.idsByKey(), before);
            std::reverse(lib.games.begin(), lib.games.end());
            EXPECT_EQ(lib.scanAll().added, 0);
            EXPECT_EQ(lib.idsByKey(), before);

            // A fresh library over the same games made in the other order.
            Library other;
            std::vector<std::string> reversed(names.rbegin(), names.rend());
            other.setGames(source, reversed);
            other.scanAll();
            std::map<std::string, std::string> otherIds;
            // Keyed by name so that maps from two temporary roots can be compared; idsByKey serves
            // only for comparisons within one library.
            for (const GameEntry* e : other.entriesOf(source)) otherIds[scanNameOf(*e)] = e->id;
            std::map<std::string, std::string> ownIds;
            for (const GameEntry* e : lib.entriesOf(source)) ownIds[scanNameOf(*e)] = e->id;
            // A suffix's hue from a path differs between two temporary roots;
            // which game keeps the bare slug does not.
            auto bareHolder = [](const std::map<std::string, std::string>& ids) -> std::string {
                if (ids.empty()) return {};
                // A suffix can only lengthen a slug, so the shortest id is the bare one: "foo" has
                // 3 characters, "foo_" plus a number at least 5. On a tie the first name in map
                // order wins, which is the same for both libraries.
                auto it = std::min_element(ids.begin(), ids.end(),
                                           [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
                return it->first;
            };
            EXPECT_EQ(bareHolder(otherIds), bareHolder(ownIds));
            // Custom folders, ROMs, GOG and itch are left out because their suffix may come from a
            // path under the temporary root. For these five even the suffixed ids must agree.
            if (source == Source::GamesFolder || source == Source::LooseExe || source == Source::AppsFolder ||
                source == Source::Heroic || source == Source::Lutris) {
                EXPECT_EQ(otherIds, ownIds);
            }
        }
    }
}

// A rename that keeps the name (case, punctuation, another subfolder) keeps
// the entry with its play time; a different name is a different game.
TEST(ScanIdentity, RenamesReattachOnlyTheSameName) {
    struct Row {
        Source source;
        std::string from, to;
        bool reattaches;
    };
    // The third row swaps the case of the Cyrillic letters and turns the space into an underscore,
    // so folding has to reach beyond ASCII. The row after it changes the word but keeps the 3, and
    // must not count as the same name.
    const Row rows[] = {
        {Source::GamesFolder, "Half-Life 2", "half life 2", true},
        {Source::GamesFolder, "Portal", "PORTAL", true},
        {Source::GamesFolder, kWitcher, "\xD0\xB2\xD0\x95\xD0\x94\xD0\xAC\xD0\x9C\xD0\x90\xD0\x9A_3", true},
        {Source::GamesFolder, kWitcher, kSmuta, false},
        {Source::CustomFolder, kWitcher, kSmuta, false},
        {Source::CustomFolder, "Half-Life 2", "Half_Life_2", true},
        {Source::LooseExe, "Portal", "portal", true},
        {Source::Rom, "a\\" + kKana + ".iso", "b\\" + kKana + ".iso", true},
        {Source::Rom, "a\\" + kKana + ".iso", "a\\" + kHangul + ".iso", false},
        {Source::AppsFolder, "Tool-1", "tool 1", true},
        {Source::Itch, "My Game", "my_game", true},
        {Source::Itch, kArabicA, kArabicB, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(nameOf(row.source)) + ": " + row.from + " -> " + row.to);
        Library lib;
        lib.setGames(row.source, {row.from});
        lib.scanAll();
        // An ASSERT would end the test at the first bad row. Recording the failure and moving on
        // lets the other rows run, and keeps front() below from being called on an empty list.
        if (lib.entriesOf(row.source).size() != 1u) {
            ADD_FAILURE() << "first scan";
            continue;
        }
        const std::string id = lib.entriesOf(row.source).front()->id;
        // The value marks the old entry. After the rename 4242 may appear only under the old id,
        // and a newly made entry must start at 0.
        for (GameEntry& e : lib.games) e.playtimeSeconds = 4242;

        lib.setGames(row.source, {row.to});
        ScanResult r = lib.scanAll();
        std::vector<const GameEntry*> after = lib.entriesOf(row.source);
        // Without a match the old entry is kept as missing beside the new one, so the list holds 2
        // and one was added. With a match there is still 1 and none was added.
        EXPECT_EQ(after.size(), row.reattaches ? 1u : 2u);
        EXPECT_EQ(r.added, row.reattaches ? 0 : 1);
        for (const GameEntry* e : after) {
            const bool old = e->id == id;
            EXPECT_EQ(e->playtimeSeconds, old ? 4242 : 0) << e->id;
            // The old entry is found again only when the new name is its own.
            EXPECT_EQ(e->missing, old && !row.reattaches) << e->id;
        }
    }
}

// A folder beside a loose executable of the same name are two games; a .cue
// beside a .bin of one stem is one.
TEST(ScanIdentity, FolderBesideLooseExeAndCueBesideBin) {
    Library lib;
    ASSERT_TRUE(writeFile(lib.root + "\\Games\\Portal\\portal.exe", exeBytes()));
    ASSERT_TRUE(writeFile(lib.root + "\\Games\\Portal.exe", exeBytes()));
    ASSERT_TRUE(writeFile(lib.root + "\\ROMs\\ps2\\Game (USA).cue", "cue"));
    ASSERT_TRUE(writeFile(lib.root + "\\ROMs\\ps2\\Game (USA).bin", "bin"));
    ScanResult r = lib.scanAll();
    // Four files make three games: the folder, the loose executable, and one ROM for the .cue and
    // .bin together.
    EXPECT_EQ(r.added, 3);
    ASSERT_EQ(lib.entriesOf(Source::GamesFolder).size(), 1u);
    ASSERT_EQ(lib.entriesOf(Source::LooseExe).size(), 1u);
    ASSERT_EQ(lib.entriesOf(Source::Rom).size(), 1u);
    EXPECT_EQ(lib.entriesOf(Source::GamesFolder).front()->id, "portal");  // the folder keeps the bare slug
    EXPECT_NE(lib.entriesOf(Source::LooseExe).front()->id, "portal");
    EXPECT_EQ(lib.entriesOf(Source::LooseExe).front()->exeRel, "Portal.exe");
    EXPECT_EQ(lib.entriesOf(Source::Rom).front()->id, "rom_ps2_game_usa");

    const auto before = lib.idsByKey();
    // The first round scans the list reversed, the second reverses it back, so both orders are
    // covered. If the folder and the executable swapped ids in either, the map would differ from
    // before.
    for (int round = 0; round < 2; ++round) {
        std::reverse(lib.games.begin(), lib.games.end());
        r = lib.scanAll();
        EXPECT_EQ(r.added, 0);
        EXPECT_EQ(lib.idsByKey(), before);
        EXPECT_EQ(lib.games.size(), 3u);
    }
}

// A library that holds an entry which once took another folder's place: it
// stays on the folder it points to, gives back the borrowed title and asks
// for a new lookup; the folders that lost their entry come back.
TEST(ScanIdentity, MergedEntryIsRepaired) {
    struct Row {
        const char* what;
        std::string title;
        bool repaired;
    };
    // Only the first row holds the title of a different folder that is still there. The second
    // title belongs to no folder, so it has to be taken as the user's choice and left alone.
    const Row rows[] = {
        {"title of another present folder", prettifyTitle(kKana), true},
        {"title the user gave", "My favourite", false},
        {"its own title", prettifyTitle(kHangul), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Library lib;
        for (const std::string& n : {kKana, kHangul, kHanzi})
            ASSERT_TRUE(writeFile(lib.root + "\\Games\\" + n + "\\game.exe", exeBytes()));
        // The entry points to the Hangul folder whatever its title says. Its id "game" is not
        // derived from that folder, so the scan has to find it by the folder and keep the id.
        GameEntry merged;
        merged.id = "game";
        merged.title = row.title;
        merged.folderRel = kHangul;
        merged.exeRel = "game.exe";
        merged.candidateExes = {"game.exe"};
        merged.metadataFetched = true;
        merged.genre = "RPG";
        merged.playtimeSeconds = 77;
        lib.games.push_back(merged);

        ScanResult r = lib.scanAll();
        // The Hangul folder is already taken by the merged entry, so the kana and hanzi folders
        // are the two that come back.
        EXPECT_EQ(r.added, 2);
        ASSERT_EQ(lib.games.size(), 3u);
        // Taken after the scan, because adding entries can move the vector's storage. Index 0
        // relies on new entries going in behind the existing one.
        const GameEntry& kept = lib.games[0];
        EXPECT_EQ(kept.id, "game");
        EXPECT_EQ(kept.folderRel, kHangul);
        EXPECT_EQ(kept.playtimeSeconds, 77);
        EXPECT_EQ(kept.title, row.repaired ? prettifyTitle(kHangul) : row.title);
        // The flag is cleared only with a repair, since details looked up under the borrowed title
        // belong to the other game. In the other two rows it stays true.
        EXPECT_EQ(kept.metadataFetched, !row.repaired);
        std::set<std::string> folders;
        for (const GameEntry& e : lib.games) {
            folders.insert(e.folderRel);
            EXPECT_FALSE(e.missing) << e.folderRel;
            if (&e != &kept) {
                EXPECT_EQ(e.title, prettifyTitle(e.folderRel));
            }
        }
        EXPECT_EQ(folders, (std::set<std::string>{kKana, kHangul, kHanzi}));
    }
}

// A loose executable moved into a folder of its name, and a ROM moved into a
// subfolder, keep their entries with their play time.
TEST(ScanIdentity, MovesIntoAFolderKeepTheEntry) {
    Library lib;
    ASSERT_TRUE(writeFile(lib.root + "\\Games\\" + kWitcher + ".exe", exeBytes()));
    ASSERT_TRUE(writeFile(lib.root + "\\ROMs\\ps2\\" + kKana + ".iso", "rom"));
    lib.scanAll();
    ASSERT_EQ(lib.games.size(), 2u);
    for (GameEntry& e : lib.games) e.playtimeSeconds = 99;
    // Ids are copied by position. The Games folder is scanned before the ROMs, so index 0 is the
    // executable and index 1 the ROM, as the last checks expect.
    const std::vector<std::string> ids = {lib.games[0].id, lib.games[1].id};

    ASSERT_TRUE(removeTreeNoFollow(lib.root + "\\Games\\" + kWitcher + ".exe"));
    // The executable inside has a new name, so only the folder's name can tie it to the old entry.
    ASSERT_TRUE(writeFile(lib.root + "\\Games\\" + kWitcher + "\\game.exe", exeBytes()));
    ASSERT_TRUE(removeTreeNoFollow(lib.root + "\\ROMs\\ps2\\" + kKana + ".iso"));
    ASSERT_TRUE(writeFile(lib.root + "\\ROMs\\ps2\\JP\\" + kKana + ".iso", "rom"));
    ScanResult r = lib.scanAll();
    EXPECT_EQ(r.added, 0);
    ASSERT_EQ(lib.games.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lib.games[i].id, ids[i]);
        EXPECT_EQ(lib.games[i].playtimeSeconds, 99);
        EXPECT_FALSE(lib.games[i].missing);
    }
    // The kept entry must now describe the new place: folderRel was "." while the executable lay
    // loose, and launching needs the folder and game.exe.
    EXPECT_EQ(lib.games[0].folderRel, kWitcher);
    EXPECT_EQ(lib.games[0].exeRel, "game.exe");
    EXPECT_EQ(lib.games[1].romPath, lib.root + "\\ROMs\\ps2\\JP\\" + kKana + ".iso");
}

// A library of ASCII names keeps every id as it was, and a rescan writes the
// file back byte for byte.
TEST(ScanIdentity, AsciiLibraryKeepsItsIdsByteForByte) {
    Library lib;
    ASSERT_TRUE(writeFile(lib.root + "\\Games\\Half_Life\\hl.exe", exeBytes()));
    ASSERT_TRUE(writeFile(lib.root + "\\Games\\Game.exe", exeBytes()));
    ASSERT_TRUE(writeFile(lib.root + "\\Games\\Foo\\foo.exe", exeBytes()));
    ASSERT_TRUE(writeFile(lib.tmp.sub("Ext") + "\\Foo\\foo.exe", exeBytes()));
    ASSERT_TRUE(writeFile(lib.root + "\\ROMs\\ps2\\God of War (USA).iso", "rom"));
    ASSERT_TRUE(writeFile(lib.root + "\\Apps\\Tool.AppImage", "elf"));
    // setGames clears just the folder of its own source, so the files written above stay.
    lib.setGames(Source::Itch, {"My Game"});
    lib.setGames(Source::Heroic, {"Fortnite"});
    ensureDefaultEmulators(lib.config);  // as every load does
    lib.scanAll();
    std::set<std::string> ids;
    std::string customDir;
    for (const GameEntry& e : lib.games) {
        ids.insert(e.id);
        if (e.sourceStore.empty() && !e.isAppImage && !e.hostInstallDir.empty()) customDir = e.hostInstallDir;
    }
    // The second Foo gets a number worked out from its folder's path. That path is different on
    // each run, so the expected id is computed from the entry instead of being written out.
    const std::string customId = "foo_" + std::to_string(computeAccentHue(customDir));
    EXPECT_EQ(ids, (std::set<std::string>{"half_life", "game", "foo", customId, "rom_ps2_god_of_war_usa",
                                          "app_tool_appimage", "itch_my_game", "heroic_epic_fortnite"}));
    ASSERT_TRUE(saveLibrary(lib.root, lib.config, lib.games));
    {
        // The file as a load leaves it (AppImages get their store name).
        LauncherConfig config;
        std::vector<GameEntry> games;
        ASSERT_TRUE(loadLibrary(lib.root, config, games));
        ASSERT_TRUE(saveLibrary(lib.root, config, games));
    }
    const std::string stored = test::readFile(lib.root + "\\lumaro.json");

    // Loaded back (in both orders of the list) and rescanned: nothing changes.
    for (int round = 0; round < 2; ++round) {
        LauncherConfig config;
        std::vector<GameEntry> games;
        ASSERT_TRUE(loadLibrary(lib.root, config, games));
        // The list is reversed for the scan and turned back before saving. The file can match only
        // if the scan added nothing, moved nothing and changed no field, whichever order it met
        // the entries in.
        if (round == 1) std::reverse(games.begin(), games.end());
        lib.games = games;
        ScanResult r = lib.scanAll();
        EXPECT_EQ(r.added, 0);
        if (round == 1) std::reverse(lib.games.begin(), lib.games.end());
        ASSERT_TRUE(saveLibrary(lib.root, config, lib.games));
        const std::string again = test::readFile(lib.root + "\\lumaro.json");
        // Comparing inside EXPECT_TRUE keeps a failure from printing both files in full; the block
        // below shows just the part that differs.
        EXPECT_TRUE(again == stored) << "round " << round;
        if (again != stored) {
            size_t at = 0;
            while (at < again.size() && at < stored.size() && again[at] == stored[at]) ++at;
            // Prints up to 300 bytes of each file, starting 200 before the difference: one at 250
            // shows bytes 50 to 349, one at 120 starts from 0. If one text is the beginning of the
            // other, the position is the shorter length, which substr still accepts.
            ADD_FAILURE() << "first difference: " << stored.substr(at > 200 ? at - 200 : 0, 300) << "\n---\n"
                          << again.substr(at > 200 ? at - 200 : 0, 300);
        }
    }
}

}  // namespace ql
