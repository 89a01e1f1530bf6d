// The games-folder scanner and the scanner contract it follows.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "library/records.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/games_scan.h"
#include "sources/write_gate.h"
#include "support/temp_dir.h"

using namespace ql;
using ql::test::TempDir;
using ql::test::makeDirs;
using ql::test::writeFile;

namespace gamestest {
// Declared by hand, with no header to check it against, so a change to the parameter list in the
// defining file shows up only as a link error.
void ageFolders(const std::string& dir);  // test_games_heuristics.cpp
}

namespace {

// Filler of 204800 bytes by default. It is not a real executable image, and the scans below list
// such files all the same, so tests can vary the size alone.
std::string exeBytes(size_t n = 200 * 1024) { return std::string(n, 'x'); }

// Gives the first match, or null when the id is absent. The pointer goes into the vector itself,
// so look it up again after a scan, which may grow the vector and move its entries.
const GameEntry* byId(const std::vector<GameEntry>& games, const std::string& id) {
    for (const GameEntry& g : games)
        if (g.id == id) return &g;
    return nullptr;
}

// A failed ASSERT leaves only this helper, not the test that called it; the test goes on and its
// later expectations fail as well. ASSERT also needs the function to return void.
void removeAll(const std::string& path) { ASSERT_TRUE(removeTreeNoFollow(path)); }

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder,
// default settings and an empty library. Within a test the games vector lives on between scans,
// and that is what makes a second scan a rescan.
class GamesScan : public ::testing::Test {
protected:
    TempDir t;
    LauncherConfig config;
    std::vector<GameEntry> games;
    std::string root() const { return t.str(); }
    // The trailing underscore keeps the path helper apart from the games member.
    std::string games_(const std::string& rel) const { return t.sub("Games/" + rel); }
    // Updates games in place and leaves the cache mode and the stop token at their defaults. Tests
    // that need another root, a refresh or a stop call scanGamesFolder directly.
    ScanResult scan() { return scanGamesFolder(root(), config, games); }
};

}  // namespace

TEST_F(GamesScan, FolderGamesAndLooseExecutables) {
    // Eight files make two games. One folder name yields both texts: "Half_Life" becomes the id
    // "half_life" and the title "Half Life". Dot names, a folder without an executable and a loose
    // text file make no entry.
    writeFile(games_("Half_Life/hl.exe"), exeBytes());
    writeFile(games_("Half_Life/cover.jpg"), "img");
    writeFile(games_("Game.exe"), exeBytes());
    writeFile(games_(".hidden/x.exe"), exeBytes());
    writeFile(games_(".Dot.exe"), exeBytes());
    writeFile(games_("NoExe/readme.txt"), "text");
    writeFile(games_("notes.txt"), "text");
    writeFile(t.sub("Covers/game.png"), "img");

    ScanResult r = scan();
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.updated, 0);
    EXPECT_EQ(r.missingCount, 0);
    ASSERT_EQ(games.size(), 2u);
    // Compared as sets, so this test does not fix the order in which the two games are reported.
    EXPECT_EQ(std::set<std::string>(r.addedTitles.begin(), r.addedTitles.end()),
              (std::set<std::string>{"Half Life", "Game"}));

    const GameEntry* hl = byId(games, "half_life");
    ASSERT_NE(hl, nullptr);
    EXPECT_EQ(hl->title, "Half Life");
    EXPECT_EQ(hl->folderRel, "Half_Life");
    EXPECT_EQ(hl->exeRel, "hl.exe");
    EXPECT_EQ(hl->candidateExes, (std::vector<std::string>{"hl.exe"}));
    // The cover path is relative to the root, while exeRel just above is relative to the game's
    // own folder.
    EXPECT_EQ(hl->coverRel, "Games/Half_Life/cover.jpg");
    // Empty for a game inside the games folder; games from custom folders carry their absolute
    // install folder here.
    EXPECT_TRUE(hl->hostInstallDir.empty());
    EXPECT_GT(hl->addedEpoch, 0);
    EXPECT_EQ(hl->accentHue, computeAccentHue("half_life"));
    EXPECT_FALSE(hl->missing);

    const GameEntry* g = byId(games, "game");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->title, "Game");
    // A loose executable has no folder of its own, so "." stands for the games folder and exeRel
    // is then relative to that.
    EXPECT_EQ(g->folderRel, ".");
    EXPECT_EQ(g->exeRel, "Game.exe");
    EXPECT_EQ(g->candidateExes, (std::vector<std::string>{"Game.exe"}));
    // With no game folder to hold art, the cover is found in Covers, in a file whose name matches
    // the id "game".
    EXPECT_EQ(g->coverRel, "Covers/game.png");

    // The layout was created around the games folder.
    EXPECT_TRUE(isDirectoryFollow(t.sub("Covers/Heroes")));
}

TEST_F(GamesScan, RescanKeepsEntriesAndUserEdits) {
    writeFile(games_("Alpha/alpha.exe"), exeBytes());
    writeFile(games_("Beta.exe"), exeBytes());
    scan();
    ASSERT_EQ(games.size(), 2u);
    for (GameEntry& g : games) {
        // Neither value can be read from the disk, so an entry rebuilt by the rescan instead of
        // kept would lose them.
        g.title = "Edited " + g.id;
        g.playtimeSeconds = 777;
    }
    // A copy, since the next scan works on games itself. Comparing index by index afterwards also
    // requires the order of the entries to stay the same.
    std::vector<GameEntry> before = games;

    ScanResult r = scan();
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(r.updated, 0);
    EXPECT_TRUE(r.addedTitles.empty());
    ASSERT_EQ(games.size(), before.size());
    for (size_t i = 0; i < games.size(); ++i) {
        EXPECT_EQ(games[i].id, before[i].id);
        EXPECT_EQ(games[i].title, before[i].title);
        EXPECT_EQ(games[i].exeRel, before[i].exeRel);
        EXPECT_EQ(games[i].candidateExes, before[i].candidateExes);
        EXPECT_EQ(games[i].coverRel, before[i].coverRel);
        EXPECT_EQ(games[i].addedEpoch, before[i].addedEpoch);
        EXPECT_EQ(games[i].playtimeSeconds, 777);
        EXPECT_FALSE(games[i].missing);
    }
}

TEST_F(GamesScan, ReplacesAVanishedExecutableAndCountsIt) {
    // Foo.exe is larger, 3 MiB against 200 KiB, and is named like its folder, so the first pick is
    // not a toss-up between the two files.
    writeFile(games_("Foo/Foo.exe"), exeBytes(3 * 1024 * 1024));
    writeFile(games_("Foo/bin/other.exe"), exeBytes());
    scan();
    ASSERT_EQ(games.size(), 1u);
    // The rest of the test depends on this: deleting Foo.exe proves something only if it was the
    // chosen executable.
    ASSERT_EQ(games[0].exeRel, "Foo.exe");

    std::error_code ec;
    std::filesystem::remove(t.path() / "Games" / "Foo" / "Foo.exe", ec);
    ScanResult r = scan();
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(games[0].exeRel, "bin/other.exe");
    // The vanished file has to leave the candidate list too, not just the choice.
    EXPECT_EQ(games[0].candidateExes, (std::vector<std::string>{"bin/other.exe"}));

    // A user's choice that still exists is kept.
    writeFile(games_("Foo/bin/alt.exe"), exeBytes());
    games[0].exeRel = "bin/alt.exe";
    r = scan();
    // Stays 0 although alt.exe has appeared since the last scan: a new file in the folder is no
    // reason to replace a choice that still exists.
    EXPECT_EQ(r.updated, 0);
    EXPECT_EQ(games[0].exeRel, "bin/alt.exe");
}

TEST_F(GamesScan, VanishedGamesStayMissingAndComeBack) {
    writeFile(games_("Keep/keep.exe"), exeBytes());
    writeFile(games_("Gone/gone.exe"), exeBytes());
    writeFile(games_("Loose.exe"), exeBytes());
    GameEntry steam;
    steam.id = "steam_10";
    steam.isSteamGame = true;
    steam.missing = true;  // another source's flag: not this scanner's business
    GameEntry store;
    store.id = "epic_x";
    store.sourceStore = "epic";
    games = {steam, store};
    scan();
    // Two entries put in by hand plus the three games found on disk.
    ASSERT_EQ(games.size(), 5u);

    removeAll(games_("Gone"));
    std::error_code ec;
    std::filesystem::remove(t.path() / "Games" / "Loose.exe", ec);
    // Marks the entries so that the return of Gone can be told apart from a new entry with the
    // same id.
    for (GameEntry& g : games) g.playtimeSeconds = 42;
    ScanResult r = scan();
    EXPECT_EQ(r.added, 0);
    ASSERT_EQ(games.size(), 5u);  // nothing removed
    EXPECT_TRUE(byId(games, "gone")->missing);
    EXPECT_TRUE(byId(games, "loose")->missing);
    EXPECT_FALSE(byId(games, "keep")->missing);
    EXPECT_TRUE(byId(games, "steam_10")->missing);   // untouched
    EXPECT_FALSE(byId(games, "epic_x")->missing);    // untouched
    // Gone and Loose. The flag on steam_10 is set as well, yet it adds nothing to the count.
    EXPECT_EQ(r.missingCount, 2);                    // Steam entries are not counted

    writeFile(games_("Gone/gone.exe"), exeBytes());
    r = scan();
    EXPECT_EQ(r.added, 0);
    EXPECT_FALSE(byId(games, "gone")->missing);
    EXPECT_EQ(byId(games, "gone")->playtimeSeconds, 42);
    // Only Loose is still absent.
    EXPECT_EQ(r.missingCount, 1);
}

TEST_F(GamesScan, MissingGamesFolderChangesNothing) {
    // A root that is a file: the games folder can neither exist nor be made.
    std::string fileRoot = t.sub("root.txt");
    writeFile(fileRoot, "x");
    GameEntry e;
    e.id = "old";
    e.folderRel = "Old";
    games = {e};
    ScanResult r = scanGamesFolder(fileRoot, config, games);
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(r.updated, 0);
    EXPECT_EQ(r.missingCount, 0);
    // A games folder that cannot be read is not taken for an empty one. If it were, one failed
    // access would mark the whole library missing.
    EXPECT_FALSE(games[0].missing);
}

TEST_F(GamesScan, CustomFolderHoldingOneGame) {
    writeFile(t.sub("Ext/Cool Game/cool.exe"), exeBytes());
    writeFile(t.sub("Ext/Cool Game/boxart.png"), "img");
    // Three kinds of settings text: a path with a trailing backslash, an empty one and one that
    // does not exist. Only the first gives a game, and the other two do not stop the scan. The
    // folder has an executable directly inside and no game folders beside it, so it is itself the
    // game.
    config.customGamesDirs = {t.sub("Ext/Cool Game") + "\\", "", t.sub("does-not-exist")};
    ScanResult r = scan();
    ASSERT_EQ(r.added, 1);
    const GameEntry& g = games[0];
    EXPECT_EQ(g.id, "cool_game");
    EXPECT_EQ(g.title, "Cool Game");
    EXPECT_EQ(g.folderRel, "Cool Game");
    EXPECT_EQ(g.exeRel, "cool.exe");
    EXPECT_TRUE(isSamePathIdentity(g.hostInstallDir, t.sub("Ext/Cool Game")));
    EXPECT_TRUE(g.coverRel.empty());
    // Art outside the root has no root-relative path, so coverRel stays empty and the absolute
    // path is kept here. Comparing identity keys avoids demanding one exact spelling of the path.
    EXPECT_EQ(pathIdentityKey(g.hostCoverPath), pathIdentityKey(t.sub("Ext/Cool Game/boxart.png")));
}

TEST_F(GamesScan, CustomFolderOfGamesSkipsRedistributables) {
    writeFile(t.sub("Ext/Foo/foo.exe"), exeBytes());
    // This folder holds an executable and would count as a game but for its name; Empty is left
    // out for having none. That leaves one entry from three folders.
    writeFile(t.sub("Ext/redist/vc.exe"), exeBytes());
    writeFile(t.sub("Ext/Empty/readme.txt"), "x");
    config.customGamesDirs = {t.sub("Ext")};
    ScanResult r = scan();
    ASSERT_EQ(r.added, 1);
    EXPECT_EQ(games[0].id, "foo");
    EXPECT_EQ(games[0].folderRel, "Foo");
    EXPECT_TRUE(isSamePathIdentity(games[0].hostInstallDir, t.sub("Ext/Foo")));

    // Gone and back at the same place: same entry.
    removeAll(t.sub("Ext/Foo"));
    // Ext itself still exists, so the scan can tell that Foo is gone from it.
    r = scan();
    EXPECT_TRUE(games[0].missing);
    EXPECT_EQ(r.missingCount, 1);
    writeFile(t.sub("Ext/Foo/foo.exe"), exeBytes());
    r = scan();
    EXPECT_EQ(r.added, 0);
    EXPECT_FALSE(games[0].missing);
}

TEST_F(GamesScan, CustomGameThatMovedIsReattached) {
    writeFile(t.sub("ExtA/Foo/foo.exe"), exeBytes());
    // ExtB is in the settings before it exists, so the first scan has to pass over it.
    config.customGamesDirs = {t.sub("ExtA"), t.sub("ExtB")};
    scan();
    ASSERT_EQ(games.size(), 1u);
    games[0].playtimeSeconds = 99;

    std::error_code ec;
    makeDirs(t.sub("ExtB"));
    // A move, not a copy: with Foo still in ExtA there would be two installs and nothing to
    // reattach.
    std::filesystem::rename(t.path() / "ExtA" / "Foo", t.path() / "ExtB" / "Foo", ec);
    ASSERT_FALSE(ec);
    ScanResult r = scan();
    EXPECT_EQ(r.added, 0);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_FALSE(games[0].missing);
    // The playtime shows that the old entry took on the new location, rather than a second one
    // being made with the old left missing.
    EXPECT_EQ(games[0].playtimeSeconds, 99);
    EXPECT_TRUE(isSamePathIdentity(games[0].hostInstallDir, t.sub("ExtB/Foo")));
}

TEST_F(GamesScan, TakenSlugGetsASuffixThatSticks) {
    writeFile(games_("Foo/foo.exe"), exeBytes());
    writeFile(t.sub("Ext/Foo/foo.exe"), exeBytes());
    config.customGamesDirs = {t.sub("Ext")};
    scan();
    ASSERT_EQ(games.size(), 2u);
    // The id is what is being tested, so the custom game is found by its install folder, which the
    // game under Games leaves empty.
    const GameEntry* custom = nullptr;
    for (const GameEntry& g : games)
        if (!g.hostInstallDir.empty()) custom = &g;
    ASSERT_NE(custom, nullptr);
    // The suffix comes from the install path, not from a counter or the scan order, so the same
    // folder works out to the same id next time.
    std::string expected = "foo_" + std::to_string(computeAccentHue(custom->hostInstallDir));
    EXPECT_EQ(custom->id, expected);

    ScanResult r = scan();
    EXPECT_EQ(r.added, 0);
    EXPECT_NE(byId(games, expected), nullptr);
    EXPECT_NE(byId(games, "foo"), nullptr);
}

// Many custom folders with a game of the same name: the 12 hue suffixes
// alone would collide; every game still gets its own, stable id.
TEST_F(GamesScan, SameNamedCustomGamesNeverShareAnId) {
    // Thirty games compete for "foo" and its 12 suffixed forms, 13 names in all, so at least 17 of
    // them need something more to stay distinct.
    const int kFolders = 30;
    for (int i = 0; i < kFolders; ++i) {
        std::string dir = t.sub("Lib" + std::to_string(i));
        writeFile(dir + "\\Foo\\foo.exe", exeBytes());
        config.customGamesDirs.push_back(dir);
    }
    ScanResult r = scan();
    EXPECT_EQ(r.added, kFolders);
    std::set<std::string> ids, dirs;
    for (const GameEntry& g : games) {
        ids.insert(g.id);
        // Unique ids alone would not show that each entry points at a different folder, so the
        // folders are counted too.
        dirs.insert(pathIdentityKey(g.hostInstallDir));
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(kFolders));
    EXPECT_EQ(dirs.size(), static_cast<size_t>(kFolders));

    std::vector<GameEntry> before = games;
    r = scan();
    EXPECT_EQ(r.added, 0);
    ASSERT_EQ(games.size(), before.size());
    // The ids must also stay with their folders: a rescan that handed out the same set of ids in
    // another order would attach playtime and edits to the wrong install.
    for (size_t i = 0; i < games.size(); ++i) {
        EXPECT_EQ(games[i].id, before[i].id);
        EXPECT_TRUE(isSamePathIdentity(games[i].hostInstallDir, before[i].hostInstallDir));
        EXPECT_FALSE(games[i].missing);
    }
}

// Loose executables next to game folders: one entry each, and they stay
// separate entries although they share their install folder.
TEST_F(GamesScan, LooseExecutablesOfACustomFolderEachKeepTheirEntry) {
    std::string ext = t.sub("Ext");
    writeFile(ext + "\\Sub\\sub.exe", exeBytes());
    writeFile(ext + "\\alpha.exe", exeBytes());
    writeFile(ext + "\\beta.exe", exeBytes());
    writeFile(ext + "\\beta_.exe", exeBytes());   // same slug as beta.exe
    writeFile(ext + "\\Beta!.exe", exeBytes());   // and again
    config.customGamesDirs = {ext};
    ScanResult r = scan();
    // Sub, alpha and the three spellings of beta.
    EXPECT_EQ(r.added, 5);
    std::set<std::string> ids;
    for (const GameEntry& g : games) ids.insert(g.id);
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_NE(byId(games, "alpha"), nullptr);
    EXPECT_NE(byId(games, "sub"), nullptr);

    std::vector<GameEntry> before = games;
    r = scan();
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(r.updated, 0);
    ASSERT_EQ(games.size(), before.size());
    for (size_t i = 0; i < games.size(); ++i) {
        EXPECT_EQ(games[i].id, before[i].id);
        // The four loose entries have the same install folder, so matching by folder alone could
        // give one entry another's executable. The id is printed to show which entry was mixed up.
        EXPECT_EQ(games[i].exeRel, before[i].exeRel) << games[i].id;
        EXPECT_EQ(games[i].candidateExes, before[i].candidateExes);
        EXPECT_FALSE(games[i].missing);
    }
    const GameEntry* alpha = byId(games, "alpha");
    EXPECT_EQ(alpha->exeRel, "alpha.exe");
    EXPECT_TRUE(isSamePathIdentity(alpha->hostInstallDir, ext));

    // One of them removed: only that entry goes missing.
    std::error_code ec;
    std::filesystem::remove(t.path() / "Ext" / "alpha.exe", ec);
    r = scan();
    // The install folder of alpha still exists, so a loose entry has to be judged by its own
    // executable and not by its folder.
    EXPECT_TRUE(byId(games, "alpha")->missing);
    EXPECT_FALSE(byId(games, "beta")->missing);
    EXPECT_EQ(r.missingCount, 1);
}

TEST_F(GamesScan, CoverIsRefreshedOnlyWhenItsFileIsGone) {
    writeFile(games_("Foo/foo.exe"), exeBytes());
    writeFile(games_("Foo/cover.png"), "img");
    scan();
    ASSERT_EQ(games[0].coverRel, "Games/Foo/cover.png");
    writeFile(t.sub("Covers/mine.png"), "img");
    // Stands for a user's choice. Foo/cover.png is still there, so the next scan has an
    // alternative that it must leave alone.
    games[0].coverRel = "Covers/mine.png";
    scan();
    EXPECT_EQ(games[0].coverRel, "Covers/mine.png");
    std::error_code ec;
    std::filesystem::remove(t.path() / "Covers" / "mine.png", ec);
    scan();
    // With the chosen file gone, the search runs again and comes back to the art in the game's own
    // folder.
    EXPECT_EQ(games[0].coverRel, "Games/Foo/cover.png");
}

// Enough folders for the searches to be shared out: every entry still gets
// its own folder's executables, in listing order with the loose files.
TEST_F(GamesScan, ManyFoldersKeepTheirOwnExecutables) {
    const int kFolders = 70;
    for (int i = 0; i < kFolders; ++i) {
        std::string n = std::to_string(i);
        writeFile(games_("Game" + n + "/run" + n + ".exe"), exeBytes());
        // True for 0, 10, and so on up to 60: 7 loose files, so 77 entries together with the 70
        // folders.
        if (i % 10 == 0) writeFile(games_("Loose" + n + ".exe"), exeBytes());
    }
    ScanResult r = scan();
    EXPECT_EQ(r.added, kFolders + kFolders / 10);
    for (int i = 0; i < kFolders; ++i) {
        std::string n = std::to_string(i);
        const GameEntry* g = byId(games, "game" + n);
        // Each executable carries its folder's number, so an answer filed under the wrong folder
        // shows up as a wrong name, and the number is printed on failure.
        ASSERT_NE(g, nullptr) << n;
        EXPECT_EQ(g->exeRel, "run" + n + ".exe");
        EXPECT_EQ(g->folderRel, "Game" + n);
    }
    // The two lists line up by index because the library started empty, so entry i is the i-th
    // game added.
    for (size_t i = 0; i < games.size(); ++i) EXPECT_EQ(r.addedTitles[i], games[i].title);
}

// Once the folders are old enough for the rescan to trust what it found, a
// rescan still sees every change that matters: a new executable deep in a
// game folder, art added to a game folder and to Covers.
TEST_F(GamesScan, TrustedRescanStillSeesChanges) {
    writeFile(games_("Foo/foo.exe"), exeBytes(3 * 1024 * 1024));
    writeFile(games_("Bar/bar.exe"), exeBytes());
    writeFile(games_("Bar/data/levels/readme.txt"), "text");
    scan();
    ASSERT_EQ(games.size(), 2u);
    // The order counts: the first scan makes the entries, ageing makes the folder times old enough
    // to trust, and the scan after it stores answers under those times. Without the ageing the
    // later scans would not be using remembered answers.
    gamestest::ageFolders(root());
    scan();  // remembered from here on
    std::vector<GameEntry> before = games;
    ScanResult same = scan();
    EXPECT_EQ(same.added, 0);
    EXPECT_EQ(same.updated, 0);
    for (size_t i = 0; i < games.size(); ++i) {
        EXPECT_EQ(games[i].candidateExes, before[i].candidateExes);
        // Confirms that no art is known yet, so the covers expected below can only come from the
        // files added next.
        EXPECT_EQ(games[i].coverRel, "");
    }

    // Creating this file moves the write time of levels only, not of data or Bar. A rescan that
    // looked just at the game folder's own time would miss it.
    writeFile(games_("Bar/data/levels/bar_recompiled.exe"), exeBytes());
    writeFile(games_("Foo/cover.png"), "img");
    writeFile(t.sub("Covers/bar.jpg"), "img");
    ScanResult r = scan();
    EXPECT_EQ(r.added, 0);
    const GameEntry* foo = byId(games, "foo");
    const GameEntry* bar = byId(games, "bar");
    ASSERT_NE(foo, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(foo->coverRel, "Games/Foo/cover.png");
    EXPECT_EQ(bar->coverRel, "Covers/bar.jpg");
    EXPECT_EQ(bar->candidateExes, (std::vector<std::string>{"bar.exe", "data/levels/bar_recompiled.exe"}));
    // The new executable joins the candidates but does not take over the choice.
    EXPECT_EQ(bar->exeRel, "bar.exe");
}

namespace {

// The write times of every folder below (and of) dir, to be put back the way
// cp -a, rsync -a and archivers do after adding files.
struct FolderTimes {
    std::vector<std::pair<std::string, FILETIME>> saved;
    // Takes dir itself and then the folders found by the walk. One that cannot be opened or read
    // is left out without a failure, and putBack will then not touch it.
    explicit FolderTimes(const std::string& dir) {
        std::vector<std::string> dirs = {dir};
        std::vector<FsEntry> all;
        walkTreeNoFollow(dir, WalkOptions{}, all);
        for (const FsEntry& e : all)
            if (e.kind == FsEntryKind::Dir) dirs.push_back(e.path);
        for (const std::string& d : dirs) {
            HANDLE h = open(d);
            FILETIME ft{};
            if (h != INVALID_HANDLE_VALUE && GetFileTime(h, nullptr, nullptr, &ft)) saved.emplace_back(d, ft);
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
    }
    // Call it after the last write, since creating another file would move its parent's time
    // again. Folders made after the snapshot are not in the list and keep their new times.
    void putBack() const {
        for (const auto& [d, ft] : saved) {
            HANDLE h = open(d);
            ASSERT_NE(h, INVALID_HANDLE_VALUE) << d;
            SetFileTime(h, nullptr, nullptr, &ft);
            CloseHandle(h);
        }
    }
    static HANDLE open(const std::string& d) {
        // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. The two attribute
        // rights are what GetFileTime and SetFileTime need, and the wide sharing mode lets the
        // open succeed beside other open handles.
        return CreateFileW(utf8ToWide(d).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
};

bool holds(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// Files added under folders whose times are then put back leave every kept
// answer looking valid; the rescan the user asks for finds them anyway, and
// the automatic rescans after it keep what it found.
TEST_F(GamesScan, UserRescanFindsFilesBehindFolderTimesPutBack) {
    writeFile(games_("Bar/bar.exe"), exeBytes());
    writeFile(games_("Bar/data/readme.txt"), "text");
    writeFile(t.sub("Ext/Baz/baz.exe"), exeBytes());
    writeFile(t.sub("Ext/Qux/qux.exe"), exeBytes());
    config.customGamesDirs = {t.sub("Ext")};
    scan();
    gamestest::ageFolders(root());
    scan();  // remembered from here on
    ASSERT_EQ(games.size(), 3u);

    // Taken after the ageing and the remembering scan, so the times put back are the ones the
    // stored answers belong to. Ext lies under the root and is covered as well.
    FolderTimes times(root());
    writeFile(games_("Bar/data/bar_patched.exe"), exeBytes());
    writeFile(games_("Bar/cover.png"), "img");
    writeFile(t.sub("Ext/Baz/baz_dx12.exe"), exeBytes());
    writeFile(t.sub("Ext/Baz/cover.jpg"), "img");
    times.putBack();
    scan();  // an automatic rescan: the kept answers still look valid
    // A check on the setup: if the plain rescan already saw the new file, the refresh below would
    // prove nothing.
    ASSERT_FALSE(holds(byId(games, "bar")->candidateExes, "data/bar_patched.exe"))
        << "the folder times were not put back exactly";

    // The second round shows that a refresh replaces the stored answers. If it only bypassed them,
    // the automatic rescan would fall back to the old lists and lose the new files.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "user rescan" : "automatic rescan after it");
        ScanResult r = round == 0 ? scanGamesFolder(root(), config, games, ScanCaches::Refresh) : scan();
        EXPECT_EQ(r.added, 0);
        const GameEntry* bar = byId(games, "bar");
        const GameEntry* baz = byId(games, "baz");
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(baz, nullptr);
        EXPECT_EQ(bar->candidateExes, (std::vector<std::string>{"bar.exe", "data/bar_patched.exe"}));
        EXPECT_EQ(bar->coverRel, "Games/Bar/cover.png");
        EXPECT_TRUE(holds(baz->candidateExes, "baz_dx12.exe"));
        EXPECT_EQ(std::filesystem::path(utf8ToWide(baz->hostCoverPath)).filename(), L"cover.jpg");
    }
}

// A folder being written (behind the write gate, or carrying an import's
// marker) makes no entry, and the entry it already has stays exactly as it
// was, not missing; once the write has ended the folder is scanned again.
TEST_F(GamesScan, AFolderBeingWrittenMakesNoEntryAndKeepsItsEntryAsItWas) {
    struct Case {
        const char* what;
        bool marker;  // else behind the gate only
        std::string kept, half;          // the folders as they stand on disk
        // Apart from kept and half so that a case can name the same folder to the gate in other
        // letters than it has on disk.
        std::string keptGate, halfGate;  // as the writer names them
    };
    const Case cases[] = {
        {"import marker", true, "Kept", "Half", "Kept", "Half"},
        {"write gate", false, "Kept", "Half", "Kept", "Half"},
        // Windows names match in any letter case, in every script.
        {"write gate, other letter case", false, "Ведьмак", "Ärger", "ВЕДЬМАК", "ärger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir fresh;
        // The temporary root is new for each case but the fixture's list is not, so the entries of
        // the previous case have to go.
        games.clear();
        const std::string base = fresh.str();
        auto folder = [&](const std::string& name) { return base + "\\Games\\" + name; };
        writeFile(folder(c.kept + "/kept.exe"), exeBytes());
        ASSERT_EQ(scanGamesFolder(base, config, games).added, 1);
        GameEntry& kept = games.front();
        kept.exeRel = "kept.exe";
        kept.playtimeSeconds = 77;
        // A copy is needed: kept refers into the vector, which the following scans may grow, and
        // the comparison below needs the old values.
        const GameEntry keptBefore = kept;

        // By now an ordinary scan would change things: the chosen executable is gone, another is
        // in its place, and Half is a new game. An unchanged result can then only come from the
        // folders being held back.
        writeFile(folder(c.kept + "/new.exe"), exeBytes());
        removeAll(folder(c.kept + "/kept.exe"));
        writeFile(folder(c.half + "/half.exe"), exeBytes());
        std::string error;
        for (const std::string& name : {c.keptGate, c.halfGate}) {
            if (c.marker) ASSERT_TRUE(writeImportMarker(folder(name), name == c.halfGate, error)) << error;
            else beginFolderWrite(folder(name));
        }
        const ScanResult during = scanGamesFolder(base, config, games);
        EXPECT_EQ(during.added, 0);
        ASSERT_EQ(games.size(), 1u);
        // Compares the whole entry, so it still names kept.exe, a file no longer on disk, and
        // keeps its 77 seconds.
        EXPECT_EQ(games.front(), keptBefore);

        // The gate is worked by free functions and nothing in the fixture undoes it, so each
        // beginFolderWrite is matched here by an endFolderWrite for the same name.
        for (const std::string& name : {c.keptGate, c.halfGate}) {
            if (c.marker) ASSERT_TRUE(removeImportMarker(folder(name)));
            else endFolderWrite(folder(name));
        }
        // Only Half is new; Kept is updated in its existing entry.
        EXPECT_EQ(scanGamesFolder(base, config, games).added, 1);
        // Looks entries up by folder name as it stands on disk, so the test need not assume what
        // ids the Cyrillic and accented names turn into.
        auto byFolder = [&](const std::string& name) -> const GameEntry* {
            for (const GameEntry& g : games)
                if (g.folderRel == name) return &g;
            return nullptr;
        };
        ASSERT_NE(byFolder(c.kept), nullptr);
        EXPECT_EQ(byFolder(c.kept)->exeRel, "new.exe");
        EXPECT_FALSE(byFolder(c.kept)->missing);
        EXPECT_NE(byFolder(c.half), nullptr);
    }
}

// Shutdown asks a scan under way to stop: it ends without looking through the
// folders (its half-scanned list is dropped by the caller); the next scan
// finds every game.
TEST_F(GamesScan, AScanAskedToStopEndsAndTheNextFindsEverything) {
    for (int i = 0; i < 40; ++i) writeFile(games_("Game " + std::to_string(i) + "/game.exe"), exeBytes(1024));
    writeFile(t.sub("Ext/Gamma/gamma.exe"), exeBytes(1024));
    config.customGamesDirs = {t.sub("Ext")};
    std::stop_source stop;
    // Requested before the scan starts, so the outcome does not depend on timing.
    stop.request_stop();
    ScanResult stopped = scanGamesFolder(root(), config, games, ScanCaches::Refresh, stop.get_token());
    EXPECT_EQ(stopped.added, 0);
    EXPECT_TRUE(games.empty());

    // Uses the default token, which never asks for a stop. The 40 folders and Gamma must all turn
    // up, so the stopped scan may not leave behind an answer saying that a folder it skipped holds
    // nothing.
    ScanResult whole = scan();
    EXPECT_EQ(whole.added, 41);
    EXPECT_EQ(games.size(), 41u);
}
