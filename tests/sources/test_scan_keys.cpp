// Scan keys: what each scanner knows an entry by, and how keys and names compare.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "library/records.h"
#include "sources/scan_keys.h"

using namespace ql;

namespace {

// Sets no store, so the result also passes ownGames below. The default exe name is the same for
// all callers that omit it, which leaves the folder as the only difference between two such
// entries. A folder of "." stands for an exe lying loose in the library, and the exe name then has
// to identify the game.
GameEntry folderGame(const std::string& folderRel, const std::string& exeRel = "game.exe") {
    GameEntry e;
    e.folderRel = folderRel;
    e.exeRel = exeRel;
    return e;
}

// The name goes into folderRel and the directory into hostInstallDir. A key needs both: two loose
// games may share one directory, and one name may occur under several.
GameEntry customGame(const std::string& dir, const std::string& name) {
    GameEntry e = folderGame(name);
    e.hostInstallDir = dir;
    return e;
}

// Leaves the folder and exe fields unset, so the profile and the ROM path are all a key can be
// built from.
GameEntry romGame(const std::string& profile, const std::string& path) {
    GameEntry e;
    e.sourceStore = "rom";
    e.emulatorId = profile;
    e.romPath = path;
    return e;
}

// Either the address or the directory may be passed as "", which is how the cases reach the
// fallback from launch address to install folder.
GameEntry storeGame(const std::string& store, const std::string& uri, const std::string& dir) {
    GameEntry e;
    e.sourceStore = store;
    e.launchUri = uri;
    e.hostInstallDir = dir;
    return e;
}

}  // namespace

// Keys compare as the file system compares names: case-insensitively in
// every script, either separator; anything else tells two games apart.
TEST(ScanKeys, KeysOfOneGameAgreeAndOfTwoGamesDiffer) {
    // The flag holds for both ways of comparing, the direct one and the one through folded keys,
    // so the two cannot drift apart unnoticed.
    struct Case {
        const char* what;
        GameEntry a, b;
        bool same;
    };
    // Non-Latin names are written as UTF-8 bytes, which keeps the test independent of the source
    // encoding. A hex escape swallows every hex digit after it, so the space before a trailing 3
    // also ends the last escape. The store rows show which field decides: with an Epic address the
    // folder is ignored, so C:\X and C:\Y agree, while two Battle.net entries with one address are
    // still told apart by folder.
    const Case cases[] = {
        {"case-only folder rename", folderGame("Portal"), folderGame("PORTAL"), true},
        {"Cyrillic case", folderGame("\xD0\x92\xD0\xB5\xD0\xB4\xD1\x8C\xD0\xBC\xD0\xB0\xD0\xBA 3"),
         folderGame("\xD0\x92\xD0\x95\xD0\x94\xD0\xAC\xD0\x9C\xD0\x90\xD0\x9A 3"), true},
        {"Ведьмак 3 and Смута 3", folderGame("\xD0\x92\xD0\xB5\xD0\xB4\xD1\x8C\xD0\xBC\xD0\xB0\xD0\xBA 3"),
         folderGame("\xD0\xA1\xD0\xBC\xD1\x83\xD1\x82\xD0\xB0 3"), false},
        {"kana and hangul", folderGame("\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\x8A\xE3\x83\xAB"),
         folderGame("\xEC\xA0\xA4\xEB\x8B\xA4\xEC\x9D\x98 \xEC\xA0\x84\xEC\x84\xA4"), false},
        {"punctuation only", folderGame("Half-Life 2"), folderGame("Half Life 2"), false},
        {"folder beside loose exe", folderGame("Portal"), folderGame(".", "Portal.exe"), false},
        {"custom folder separators", customGame("D:\\Games\\Foo", "Foo"), customGame("d:/games/foo", "FOO"), true},
        {"custom loose exes of one folder", customGame("D:\\Games", "alpha"), customGame("D:\\Games", "beta"),
         false},
        {"cue beside bin", romGame("ps2", "C:\\R\\ps2\\Game (USA).cue"), romGame("ps2", "C:\\R\\ps2\\Game (USA).bin"),
         true},
        {"rom in another subfolder", romGame("ps2", "C:\\R\\ps2\\a\\Game.iso"), romGame("ps2", "C:\\R\\ps2\\b\\Game.iso"),
         false},
        {"rom of another profile", romGame("ps2", "C:\\R\\Game.iso"), romGame("ps1", "C:\\R\\Game.iso"), false},
        {"store by launch address", storeGame("epic", "com.epicgames.launcher://apps/a%3Ab%3AFortnite", "C:\\X"),
         storeGame("epic", "com.epicgames.launcher://apps/a%3Ab%3AFortnite", "C:\\Y"), true},
        {"store folder", storeGame("ea", "", "C:\\EA Games\\\xD8\xA7\xD9\x84\xD9\x84\xD8\xB9\xD8\xA8\xD8\xA9"),
         storeGame("ea", "", "C:\\EA Games\\\xD8\xA7\xD9\x84\xD8\xB3\xD8\xA8\xD8\xA7\xD9\x82"), false},
        {"Battle.net client code is shared", storeGame("battlenet", "battlenet://S2", "C:\\A"),
         storeGame("battlenet", "battlenet://S2", "C:\\B"), false},
        {"one folder, two stores", storeGame("ea", "", "C:\\G"), storeGame("gog", "", "C:\\G"), false},
    };
    for (const Case& c : cases) {
        const std::string a = scanKeyOf(c.a), b = scanKeyOf(c.b);
        // Two empty keys would fold to the same text and satisfy every row that expects a match,
        // so emptiness is ruled out first.
        EXPECT_FALSE(a.empty()) << c.what;
        EXPECT_EQ(sameScanKey(a, b), c.same) << c.what << ": " << a << " / " << b;
        EXPECT_EQ(foldScanKey(a) == foldScanKey(b), c.same) << c.what;
    }
}

// Folded names: case and punctuation fold away, letters of every script stay.
TEST(ScanKeys, FoldedNamesKeepLettersOfEveryScript) {
    // Unlike a key, a folded name ignores punctuation: "Half-Life 2" and "Half Life 2" are
    // different keys above but the same folded name here.
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Digits count as much as letters: "Portal" and "Portal 2" stay apart, and "3" alone does not
    // fold to nothing. The Hangul pair that matches differs only by a space.
    const Case cases[] = {
        {"Half-Life 2", "half life 2", true},
        {"Half_Life: 2!", "HALFLIFE2", true},
        {"\xD0\x92\xD0\xB5\xD0\xB4\xD1\x8C\xD0\xBC\xD0\xB0\xD0\xBA 3", "\xD0\xB2\xD0\x95\xD0\x94\xD0\xAC\xD0\x9C\xD0\x90\xD0\x9A-3",
         true},
        {"\xD0\x92\xD0\xB5\xD0\xB4\xD1\x8C\xD0\xBC\xD0\xB0\xD0\xBA 3", "\xD0\xA1\xD0\xBC\xD1\x83\xD1\x82\xD0\xB0 3", false},
        {"\xE4\xBB\x99\xE5\x89\x91\xE5\xA5\x87\xE4\xBE\xA0\xE4\xBC\xA0", "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4", false},
        {"\xEC\xA0\xA4\xEB\x8B\xA4\xEC\x9D\x98 \xEC\xA0\x84\xEC\x84\xA4", "\xEC\xA0\xA4\xEB\x8B\xA4\xEC\x9D\x98\xEC\xA0\x84\xEC\x84\xA4",
         true},
        {"\xD8\xA7\xD9\x84\xD9\x84\xD8\xB9\xD8\xA8\xD8\xA9", "\xD8\xA7\xD9\x84\xD8\xB3\xD8\xA8\xD8\xA7\xD9\x82", false},
        {"3", "3", true},
        {"Portal", "Portal 2", false},
    };
    for (const Case& c : cases) {
        // Catches a fold that throws away a whole script: both sides would become empty, and a row
        // expecting equality would pass for the wrong reason.
        EXPECT_FALSE(foldScanName(c.a).empty()) << c.a;
        EXPECT_EQ(foldScanName(c.a) == foldScanName(c.b), c.same) << c.a << " / " << c.b;
    }
    // A name of punctuation alone folds to nothing at all.
    EXPECT_EQ(foldScanName("!!! ---"), "");
}

// The names ids are made from, as stored.
TEST(ScanKeys, NamesComeFromStoredFields) {
    // The stored spelling survives, underscore and capitals included, since nothing is folded at
    // this stage. With the folder ".", the name is the exe name without its extension.
    EXPECT_EQ(scanNameOf(folderGame("Half_Life")), "Half_Life");
    EXPECT_EQ(scanNameOf(folderGame(".", "Portal.exe")), "Portal");
    EXPECT_EQ(scanNameOf(customGame("D:\\Ext", "alpha")), "alpha");
    // Only the directories and the extension go; the region tag in brackets remains part of the
    // name.
    EXPECT_EQ(scanNameOf(romGame("ps2", "C:\\R\\God of War (USA).iso")), "God of War (USA)");
    // The trailing backslash must not yield an empty last component, so the name is still "Foo".
    EXPECT_EQ(scanNameOf(storeGame("amazon", "", "C:\\Amazon Games\\Library\\Foo\\")), "Foo");
    GameEntry steam;
    steam.isSteamGame = true;
    steam.steamAppId = 620;
    // A Steam entry is known by its app id alone; no folder or title is set here.
    EXPECT_EQ(scanKeyOf(steam), "steam|620");
    EXPECT_EQ(scanKeyOf(GameEntry{}), "");
}

namespace {

// Limits matching to entries that belong to no store, so a folder scan cannot take over a Steam,
// AppImage or store entry of the same name.
bool ownGames(const GameEntry& e) { return !e.isSteamGame && !e.isAppImage && e.sourceStore.empty(); }

// One scan through the matcher the way every scanner runs it: refresh what
// matched, append what did not. Returns folderRel -> id.
std::vector<std::pair<std::string, std::string>> runScan(std::vector<GameEntry>& games,
                                                          const std::vector<std::string>& folders) {
    // Items are numbered in the order they are added, so index i means folders[i] in every later
    // call. All of them are added before resolve, because which one gets the bare slug must be
    // settled over the whole set and not item by item.
    ScanKeyMatcher matcher(games, ownGames);
    for (const std::string& f : folders) {
        GameEntry probe = folderGame(f);
        probe.title = f;
        matcher.addItem(probe, makeSlug(f));
    }
    // Built before the scan appends anything, so it describes exactly the entries that were there
    // at the start.
    IdToIndex idToIndex = buildIdToIndex(games);
    matcher.resolve(idToIndex);
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t i = 0; i < folders.size(); ++i) {
        long long at = matcher.entryOf(i);
        // A negative index means no existing entry matched; the item then gets the id the matcher
        // has set aside for it.
        if (at < 0) {
            GameEntry e = folderGame(folders[i]);
            e.id = matcher.newIdOf(i);
            e.title = folders[i];
            games.push_back(e);
            // The position is right only after the push_back, when the new entry is the last one.
            matcher.noteCreated(i, games.size() - 1);
            at = static_cast<long long>(games.size() - 1);
        }
        // Taken after the append, as push_back may move the vector's storage and leave an earlier
        // reference dangling. A matched entry takes on the folder spelling of this scan but keeps
        // its id.
        GameEntry& e = games[static_cast<size_t>(at)];
        e.folderRel = folders[i];
        out.push_back({folders[i], e.id});
    }
    // Sorted by folder, so that two scans can be compared whatever order they listed the folders
    // in.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// Which game keeps the bare slug never depends on the listing order, and a
// rescan in the other order keeps every id.
TEST(ScanKeyMatcher, ListingOrderNeverDecides) {
    // Names chosen to collide: three share one slug beside a folder really called Game, and the
    // two Half-Life spellings differ in punctuation alone.
    const std::vector<std::string> names = {
        "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\x8A\xE3\x83\xAB",  // slug "game"
        "\xEC\xA0\xA4\xEB\x8B\xA4\xEC\x9D\x98 \xEC\xA0\x84\xEC\x84\xA4",  // "game"
        "\xE4\xBB\x99\xE5\x89\x91\xE5\xA5\x87\xE4\xBE\xA0\xE4\xBC\xA0",   // "game"
        "Half-Life 2", "Half Life 2", "Game"};
    std::vector<std::string> reversed(names.rbegin(), names.rend());

    // Two separate libraries, each filled from empty in opposite orders. Equal results mean that
    // the ids follow from the names and not from who came first.
    std::vector<GameEntry> a, b;
    auto first = runScan(a, names);
    auto second = runScan(b, reversed);
    EXPECT_EQ(first, second);
    // A set drops duplicates, so six names must leave six ids; a shared id would shrink it.
    std::set<std::string> ids;
    for (const auto& [folder, id] : first) ids.insert(id);
    EXPECT_EQ(ids.size(), names.size());
    // Now each library holds entries from the first pass and sees the other order. The unchanged
    // size afterwards shows that every folder found its entry and none was appended twice.
    EXPECT_EQ(runScan(a, reversed), first);
    EXPECT_EQ(runScan(b, names), first);
    EXPECT_EQ(a.size(), names.size());
}
