// Host Steam library scan and the update-state poll, over fake Steam folders.
#include <gtest/gtest.h>

#include <windows.h>

#include "library/records.h"
#include "support/capability.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/steam_library.h"
#include "sources/test_steam_fixtures.h"
#include "support/temp_dir.h"

namespace ql {
namespace {

using test::makeDirs;
using test::writeFile;

// Doubles each backslash, so C:\Lib becomes C:\\Lib inside a quoted value. Forward slashes pass
// through unchanged, so a Linux path comes out as it went in. Quotes are not escaped, so a path
// must not hold one.
std::string vdfEscape(const std::string& path) {
    std::string out;
    for (char c : path) {
        out.push_back(c);
        if (c == '\\') out.push_back('\\');
    }
    return out;
}

// Builds the text of a libraryfolders.vdf with one block per path, keyed "0", "1" and so on in the
// given order. The "apps" part is fixed and names app 10 whatever the library holds. Tests find
// other ids through such a list, so their results rest on the manifests on disk and not on this
// part.
std::string libraryList(const std::vector<std::string>& paths) {
    std::string t = "\"libraryfolders\"\n{\n";
    for (size_t i = 0; i < paths.size(); ++i) {
        t += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + vdfEscape(paths[i]) +
             "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"10\"\t\t\"123\"\n\t\t}\n\t}\n";
    }
    return t + "}\n";
}

// The fields initialize in declaration order, and each path builds on an earlier field, so tmp
// must stay first and steam must stay ahead of lib. GoogleTest makes a new fixture object for each
// test, so no files or paths carry over between tests.
class SteamLibraryTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    std::string portable = tmp.sub("portable");
    std::string steam = tmp.sub("Steam");
    std::string lib = steam + "\\steamapps";

    // A manifest in library folder `library` and, unless told otherwise, its
    // install folder with one executable.
    void addApp(const std::string& library, int32_t id, const std::string& name,
                const std::string& installDir, const std::string& extra = "",
                bool makeInstall = true) {
        // The install folder name goes into the manifest text unescaped, so callers pass names
        // without backslashes. The test that needs backslashes escapes them and writes its
        // manifests itself.
        writeFile(library + "\\appmanifest_" + std::to_string(id) + ".acf",
                  test::manifestText(id, name, installDir, extra));
        // Folder and executable share one name: "Alpha" gives common\Alpha\Alpha.exe.
        if (makeInstall) test::writeSizedFile(library + "\\common\\" + installDir + "\\" + installDir + ".exe", 600000);
    }

    // Scans into the caller's list, so a second call with the same vector is a rescan. An empty
    // root list is replaced by the fake Steam folder. A test of what happens without roots must
    // therefore call scanHostSteamLibrary directly.
    ScanResult scan(std::vector<GameEntry>& games, std::vector<std::string> roots = {}) {
        if (roots.empty()) roots = {steam};
        return scanHostSteamLibrary(portable, LauncherConfig{}, games, roots);
    }

    // Returns a pointer into the vector, or null when no entry has the id. Adding entries
    // afterwards, by a scan or a push_back, may leave the pointer dangling, so look entries up
    // again after a change.
    const GameEntry* find(const std::vector<GameEntry>& games, const std::string& id) {
        for (const GameEntry& g : games)
            if (g.id == id) return &g;
        return nullptr;
    }

    void SetUp() override { makeDirs(portable); }
};

TEST_F(SteamLibraryTest, NewAppBecomesAFullSteamEntry) {
    addApp(lib, 12345, "Example Quest", "ExampleQuest", "\t\"LastPlayed\"\t\t\"1700000000\"\n");
    test::writeSizedFile(steam + "\\appcache\\librarycache\\12345_library_600x900.jpg", 2048);
    test::writeSizedFile(steam + "\\appcache\\librarycache\\12345_library_hero.jpg", 2048);

    std::vector<GameEntry> games;
    ScanResult r = scan(games);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.updated, 0);
    EXPECT_EQ(r.missingCount, 0);
    ASSERT_EQ(r.addedTitles, std::vector<std::string>{"Example Quest"});
    ASSERT_EQ(games.size(), 1u);
    const GameEntry& g = games[0];
    EXPECT_EQ(g.id, "steam_12345");
    EXPECT_EQ(g.title, "Example Quest");
    EXPECT_TRUE(g.isSteamGame);
    EXPECT_FALSE(g.missing);
    EXPECT_EQ(g.sourceStore, "steam");
    EXPECT_EQ(g.platformTag, "STEAM");
    EXPECT_EQ(g.steamAppId, 12345);
    EXPECT_EQ(g.folderRel, "ExampleQuest");
    EXPECT_EQ(g.exeRel, "ExampleQuest.exe");
    // The folder holds a single executable, which is taken as exeRel and leaves no candidates to
    // choose between.
    EXPECT_TRUE(g.candidateExes.empty());
    EXPECT_EQ(g.hostInstallDir, lib + "\\common\\ExampleQuest");
    EXPECT_EQ(g.steamManifestPath, lib + "\\appmanifest_12345.acf");
    EXPECT_EQ(g.hostCoverPath, steam + "\\appcache\\librarycache\\12345_library_600x900.jpg");
    EXPECT_EQ(g.hostHeroPath, steam + "\\appcache\\librarycache\\12345_library_hero.jpg");
    EXPECT_EQ(g.lastPlayedEpoch, 1700000000);
    // The test has no fixed time to compare with, so it checks only that the field was filled.
    EXPECT_GT(g.addedEpoch, 0);
    // The expected hue comes from the entry id, not the title, so editing a title gives no reason
    // for the colour to change.
    EXPECT_EQ(g.accentHue, computeAccentHue("steam_12345"));
    EXPECT_EQ(g.steamStateFlags, 4);  // no StateFlags line
    EXPECT_FALSE(g.steamUpdating);
    EXPECT_FALSE(g.steamUpdatePending);
}

TEST_F(SteamLibraryTest, RescanRefreshesKnownEntriesWithoutTouchingTheirOwnFields) {
    addApp(lib, 10, "Alpha", "Alpha", "\t\"LastPlayed\"\t\t\"500\"\n");
    addApp(lib, 20, "Beta", "Beta");
    std::vector<GameEntry> games;
    scan(games);
    ASSERT_EQ(games.size(), 2u);
    // Gives every field that a rescan must preserve a value the manifests do not hold. A scan that
    // overwrote one would show, for example by turning "Edited Alpha" back into "Alpha".
    for (GameEntry& g : games) {
        g.title = "Edited " + g.title;
        g.candidateExes = {"keep.exe"};
        g.launchUri = "steam://keep";
        g.playtimeSeconds = 99;
        // Lies between the two manifest times, so both directions are covered: Alpha's 500 leaves
        // 1000 in place, while Beta's 2000 replaces it.
        g.lastPlayedEpoch = 1000;  // later than the manifest's
    }
    // A manifest that now says "played later" raises the time; an earlier one never lowers it.
    writeFile(lib + "\\appmanifest_20.acf", test::manifestText(20, "Beta", "Beta", "\t\"LastPlayed\"\t\t\"2000\"\n"));

    ScanResult r = scan(games);
    EXPECT_EQ(r.added, 0);
    // Counts entries that were found again, not entries that changed: Alpha's manifest is the same
    // as before and still counts.
    EXPECT_EQ(r.updated, 2);
    EXPECT_TRUE(r.addedTitles.empty());
    const GameEntry* a = find(games, "steam_10");
    const GameEntry* b = find(games, "steam_20");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->title, "Edited Alpha");
    EXPECT_EQ(a->candidateExes, std::vector<std::string>{"keep.exe"});
    EXPECT_EQ(a->launchUri, "steam://keep");
    EXPECT_EQ(a->playtimeSeconds, 99);
    EXPECT_EQ(a->lastPlayedEpoch, 1000);
    EXPECT_EQ(b->lastPlayedEpoch, 2000);
    EXPECT_FALSE(a->missing);
}

TEST_F(SteamLibraryTest, ToolsAndBrokenManifestsNeverBecomeEntries) {
    struct Case {
        int32_t id;
        const char* name;
        const char* dir;
        bool makeInstall;
    };
    // Each group of rows covers another ground for dropping an app: tool names (101 to 105), ids
    // whose names look ordinary (228980 and 1070560), ids that are not positive, an empty name, an
    // empty install folder, and an install folder that is not on disk.
    const Case dropped[] = {
        {101, "Proton 9.0", "Proton 9.0", true},
        {102, "Proton-GE", "ProtonGE", true},
        {103, "Steam Linux Runtime 3.0 (sniper)", "SteamLinuxRuntime_sniper", true},
        {104, "Steamworks Common Redistributables", "Steamworks Shared", true},
        {105, "Steam Controller Configs", "ControllerConfigs", true},
        {228980, "Something", "Something", true},
        {1070560, "Runtime", "Runtime", true},
        {0, "No Id", "NoId", true},
        {-5, "Negative", "Negative", true},
        {106, "", "NoName", true},
        {107, "No Dir", "", true},
        {108, "Not Installed", "NotInstalled", false},
    };
    for (const Case& c : dropped) {
        // Ids 0 and -5 get the file numbers 9000 and 9001. Their file names then look normal, and
        // only the id inside the text can be the reason for dropping them.
        writeFile(lib + "\\appmanifest_" + std::to_string(c.id == 0 ? 9000 : c.id < 0 ? 9001 : c.id) + ".acf",
                  test::manifestText(c.id, c.name, c.dir));
        // Rows other than 107 and 108 get a real install folder, so its absence cannot be what
        // drops them. An empty dir is left out because it names no folder of its own.
        if (c.makeInstall && *c.dir) test::writeSizedFile(lib + "\\common\\" + c.dir + "\\x.exe", 10);
    }
    // The control entry: its name starts with "Proton" but is no tool, so a bare prefix test would
    // wrongly drop it.
    addApp(lib, 200, "Protonic Quest", "ProtonicQuest");
    std::vector<GameEntry> games;
    ScanResult r = scan(games);
    ASSERT_EQ(r.added, 1);
    EXPECT_EQ(games[0].title, "Protonic Quest");
}

TEST_F(SteamLibraryTest, InstallFolderNamesThatLeaveTheLibraryAreSkipped) {
    // Targets these names would reach if joined blindly do exist.
    test::writeSizedFile(steam + "\\Outside\\evil.exe", 600000);
    test::writeSizedFile(lib + "\\common\\sub\\dir\\game.exe", 600000);
    test::writeSizedFile(lib + "\\inside\\game.exe", 600000);
    // The same Outside folder, spelled through drive Z.
    const std::string zPath = test::zDrivePathOf(steam + "\\Outside");
    // Joined to steamapps\common, "..\..\Outside" climbs to the Steam folder and reaches Outside,
    // and "../inside" reaches steamapps\inside. "sub\dir" stays within common but is refused too,
    // since a name must be a single path part. The last rows are a drive-relative name, names of
    // only dots and spaces, which Windows trims from the end of a path part, and a control
    // character.
    const std::string names[] = {
        "..",        "..\\..\\Outside", "../../Outside", "../inside", ".",
        "sub\\dir",  "sub/dir",         steam + "\\Outside", zPath, "\\\\?\\" + steam,
        "C:Outside", "...",             ". .",           "a\tb",
    };
    // Each bad name gets an id of its own, 300 to 313. One that slipped through would add its own
    // entry, so a single added entry proves that all were skipped.
    int id = 300;
    for (const std::string& n : names) {
        // Backslashes are doubled as the text format requires, so that the scan meets the name as
        // it stands in the list.
        writeFile(lib + "\\appmanifest_" + std::to_string(id) + ".acf",
                  test::manifestText(id, "Bad " + std::to_string(id), vdfEscape(n)));
        ++id;
    }
    // A space inside the name is allowed, which shows that the check does not refuse names too
    // broadly.
    addApp(lib, 400, "Good", "Good Game");
    std::vector<GameEntry> games;
    ScanResult r = scan(games);
    ASSERT_EQ(r.added, 1);
    EXPECT_EQ(games[0].hostInstallDir, lib + "\\common\\Good Game");
}

TEST_F(SteamLibraryTest, OnlyAppManifestFilesAreRead) {
    const struct {
        const char* file;
        int32_t id;
    } files[] = {
        {"AppManifest_10.acf", 10},      // the prefix ignores case
        {"appmanifest_11.ACF", 11},      // the extension does not
        {"appmanifest_12.acf.tmp", 12},
        {"manifest_14.acf", 14},
    };
    // Every file gets valid content and a real install folder, so only its name can decide whether
    // it is read.
    for (const auto& f : files) {
        std::string dir = "Dir" + std::to_string(f.id);
        writeFile(lib + "\\" + f.file, test::manifestText(f.id, dir, dir));
        test::writeSizedFile(lib + "\\common\\" + dir + "\\g.exe", 10);
    }
    // A folder whose name fits the manifest pattern must be passed over as well.
    makeDirs(lib + "\\appmanifest_13.acf");
    std::vector<GameEntry> games;
    ScanResult r = scan(games);
    ASSERT_EQ(r.added, 1);
    EXPECT_EQ(games[0].id, "steam_10");
}

TEST_F(SteamLibraryTest, EachLibraryIsScannedOnceHoweverItIsReached) {
    std::string lib2Root = tmp.sub("Lib2");
    std::string lib2 = lib2Root + "\\steamapps";
    addApp(lib2, 50, "Second Library Game", "SecondGame");
    addApp(lib, 10, "Main", "Main");
    // Listed in both files, once in another letter case, once through a link.
    std::vector<std::string> listed = {steam, lib2Root, test::caseVariant(lib2Root)};
    std::string linkRoot = tmp.sub("Lib2Link");
    // Making the link can fail on some systems. The rest of the test then runs without that path
    // in the list.
    bool haveLink = test::makeDirLink(linkRoot, lib2Root);
    if (haveLink) listed.push_back(linkRoot);
    writeFile(steam + "\\steamapps\\libraryfolders.vdf", libraryList(listed));
    writeFile(steam + "\\config\\libraryfolders.vdf", libraryList({lib2Root}));

    std::vector<GameEntry> games;
    // The root passed twice (second time in another case) adds nothing either.
    ScanResult r = scan(games, {steam, test::caseVariant(steam)});
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.updated, 0);  // a second visit of one library would count as updated
    const GameEntry* g = find(games, "steam_50");
    ASSERT_TRUE(g);
    // The path keeps the spelling of the first mention, not that of the case variant or the link.
    EXPECT_EQ(g->hostInstallDir, lib2 + "\\common\\SecondGame");
    // Stands last so that the checks above run even when the link could not be made.
    if (!haveLink) LUMARO_SKIP_WITHOUT("symbolic links unavailable; link case not covered");
}

TEST_F(SteamLibraryTest, LinuxLibraryPathsResolveToTheLinuxFileSystem) {
    std::string linuxLibRoot = tmp.sub("LinuxLib");
    addApp(linuxLibRoot + "\\steamapps", 70, "Linux Side", "LinuxSide");
    std::string unixPath = test::linuxPathOf(linuxLibRoot);
    // Must come before the look at the first character, which an empty string does not have.
    ASSERT_FALSE(unixPath.empty());
    ASSERT_EQ(unixPath[0], '/');
    writeFile(steam + "\\steamapps\\libraryfolders.vdf", libraryList({unixPath}));

    // Whatever drive is current, "/..." must not be taken relative to it.
    wchar_t oldDir[MAX_PATH];
    // The current directory belongs to the whole process. It is put back right after the scan and
    // before the next ASSERT, which could leave the test early and keep later tests inside the
    // temporary folder. Windows also refuses to delete a directory while it is current.
    GetCurrentDirectoryW(MAX_PATH, oldDir);
    ASSERT_TRUE(SetCurrentDirectoryW(utf8ToWide(tmp.str()).c_str()));
    std::vector<GameEntry> games;
    ScanResult r = scan(games);
    SetCurrentDirectoryW(oldDir);

    ASSERT_EQ(r.added, 1);
    EXPECT_EQ(games[0].id, "steam_70");
    EXPECT_EQ(games[0].hostInstallDir.substr(0, 3), "Z:\\");
    // The same folder is reached through Z: here and through the temporary folder's own path
    // there, so the two are compared by identity and not as text.
    EXPECT_TRUE(isSamePathIdentity(games[0].hostInstallDir, linuxLibRoot + "\\steamapps\\common\\LinuxSide"));
}

TEST_F(SteamLibraryTest, SwitchOffFlagsSteamEntriesMissingUnlessRootsAreGiven) {
    addApp(lib, 10, "Alpha", "Alpha");
    std::vector<GameEntry> games;
    scan(games);
    // An entry that is not from Steam, to show that switching the scan off leaves such entries
    // alone.
    GameEntry local;
    local.id = "local";
    games.push_back(local);

    LauncherConfig off;
    off.scanHostSteamGames = false;
    // With no roots given, the switch in the config decides: nothing is scanned, and the Steam
    // entry stays in the list but is flagged missing and loses its install path.
    ScanResult r = scanHostSteamLibrary(portable, off, games, {});
    EXPECT_EQ(r.added + r.updated, 0);
    EXPECT_TRUE(games[0].missing);
    EXPECT_TRUE(games[0].hostInstallDir.empty());
    EXPECT_TRUE(games[0].hostCoverPath.empty());
    EXPECT_FALSE(games[1].missing);

    // Explicit roots outrank the switch. The config is still off, yet the entry is found again and
    // its missing flag is cleared.
    r = scanHostSteamLibrary(portable, off, games, {steam});
    EXPECT_EQ(r.updated, 1);
    EXPECT_FALSE(games[0].missing);
}

TEST_F(SteamLibraryTest, UninstalledAppStaysMissingAndComesBackWithItsData) {
    addApp(lib, 10, "Alpha", "Alpha");
    std::vector<GameEntry> games;
    scan(games);
    games[0].playtimeSeconds = 3600;
    // Only the install folder goes and the manifest stays, so the scan must look at the folder
    // itself to notice that the app is gone.
    removeTreeNoFollow(lib + "\\common\\Alpha");
    ScanResult r = scan(games);
    // An app whose manifest is there but whose folder is not does not count as updated. Its entry
    // is kept, which is how the playtime survives until the folder returns.
    EXPECT_EQ(r.updated, 0);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_TRUE(games[0].missing);
    test::writeSizedFile(lib + "\\common\\Alpha\\Alpha.exe", 10);
    r = scan(games);
    EXPECT_EQ(r.updated, 1);
    EXPECT_FALSE(games[0].missing);
    EXPECT_EQ(games[0].playtimeSeconds, 3600);
}

TEST_F(SteamLibraryTest, PortableArtIsUsedOnlyWhereTheEntryHasNone) {
    addApp(lib, 12345, "Art", "Art");
    addApp(lib, 777, "Own Cover", "Own");
    test::writeSizedFile(portable + "\\Covers\\steam_12345.png", 10);
    // App 12345 has a cover in both formats, and the checks below expect the png to win. Its hero
    // exists only as jpg and is accepted in that format.
    test::writeSizedFile(portable + "\\Covers\\steam_12345.jpg", 10);
    test::writeSizedFile(portable + "\\Covers\\Heroes\\steam_12345.jpg", 10);
    test::writeSizedFile(portable + "\\Covers\\steam_777.png", 10);
    std::vector<GameEntry> games(1);
    games[0].id = "steam_777";
    games[0].title = "Own Cover";
    games[0].isSteamGame = true;
    // This file is never created. The entry's own value is kept all the same, although a portable
    // cover for its id exists.
    games[0].coverRel = "Covers/mine.png";
    ScanResult r = scan(games);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(find(games, "steam_777")->coverRel, "Covers/mine.png");
    const GameEntry* art = find(games, "steam_12345");
    ASSERT_TRUE(art);
    EXPECT_EQ(art->coverRel, "Covers/steam_12345.png");
    EXPECT_EQ(art->heroRel, "Covers/Heroes/steam_12345.jpg");
}

TEST_F(SteamLibraryTest, TheLaterLibraryWinsForAnAppInstalledTwice) {
    std::string lib2Root = tmp.sub("Lib2");
    writeFile(steam + "\\steamapps\\libraryfolders.vdf", libraryList({lib2Root}));
    addApp(lib, 10, "First Title", "Game");
    addApp(lib2Root + "\\steamapps", 10, "Second Title", "Game", "\t\"StateFlags\"\t\t\"6\"\n");
    std::vector<GameEntry> games;
    // The Steam folder's own library comes first and creates the entry, which counts as added. The
    // listed library then meets the same id and refreshes it, which counts as updated. The title
    // therefore stays from the first, while the install path and the state come from the second.
    ScanResult r = scan(games);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.updated, 1);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].title, "First Title");
    EXPECT_EQ(games[0].hostInstallDir, lib2Root + "\\steamapps\\common\\Game");
    EXPECT_TRUE(games[0].steamUpdatePending);
}

// One row: bare manifest lines without a surrounding block, and the state they must lead to.
struct StateCase {
    const char* lines;
    int32_t flags;
    bool updating;
    bool pending;
};

TEST(SteamStateRule, FlagsAndByteCountsGiveUpdatingOrPending) {
    // Bit 0x2 or 0x200 means pending, and so does a download that is not complete, such as 200 of
    // 500 bytes. Bit 0x400 or 0x100000 means updating and wins: 1030 is 1024 + 4 + 2, so it is
    // updating and not pending. An absent StateFlags line counts as 4, but one that is not a
    // number counts as 0. A value too large for 32 bits is held at INT32_MAX, whose set bits
    // include the updating ones.
    const StateCase cases[] = {
        {"", 4, false, false},
        {"\"StateFlags\" \"6\"", 6, false, true},
        {"\"StateFlags\" \"1030\"", 1030, true, false},
        {"\"StateFlags\" \"1026\"", 1026, true, false},  // updating wins over pending
        {"\"StateFlags\" \"4\"\n\"BytesToDownload\" \"500\"\n\"BytesDownloaded\" \"200\"", 4, false, true},
        {"\"StateFlags\" \"4\"\n\"BytesToDownload\" \"500\"\n\"BytesDownloaded\" \"500\"", 4, false, false},
        {"\"StateFlags\" \"0\"\n\"BytesToDownload\" \"0\"\n\"BytesDownloaded\" \"0\"", 0, false, false},
        {"\"StateFlags\" \"1048580\"", 1048580, true, false},  // 0x100000
        {"\"StateFlags\" \"516\"", 516, false, true},          // 0x200
        {"\"StateFlags\" \"abc\"", 0, false, false},
        {"\"StateFlags\" \"99999999999\"", INT32_MAX, true, false},
    };
    for (const StateCase& c : cases) {
        SteamAppManifest m = parseSteamAppManifest(c.lines);
        // A new entry for each row, so no flag can carry over from the row before.
        GameEntry e;
        applySteamStateRule(e, m.stateFlags, m.bytesDownloaded, m.bytesToDownload);
        EXPECT_EQ(e.steamStateFlags, c.flags) << c.lines;
        EXPECT_EQ(e.steamUpdating, c.updating) << c.lines;
        EXPECT_EQ(e.steamUpdatePending, c.pending) << c.lines;
    }
}

TEST_F(SteamLibraryTest, PollRereadsOnlyTheStateOfScannedSteamEntries) {
    addApp(lib, 10, "Alpha", "Alpha");
    addApp(lib, 20, "Beta", "Beta");
    std::vector<GameEntry> games;
    scan(games);
    // Has no manifest path, since no scan has filled it in, so the poll has nothing to read and
    // the flags stay at 0.
    GameEntry neverScanned;
    neverScanned.id = "steam_30";
    neverScanned.isSteamGame = true;
    games.push_back(neverScanned);
    GameEntry other;
    other.id = "other";
    other.steamManifestPath = lib + "\\appmanifest_10.acf";  // not a Steam entry: ignored
    games.push_back(other);

    // Changes the name and install folder along with the state. The poll must take over the state
    // alone, and the title and path checks below would show anything more. Both flag bit 0x2 and 5
    // of 9 bytes would give pending, but 0x400 makes it updating.
    writeFile(lib + "\\appmanifest_10.acf",
              test::manifestText(10, "Renamed In Steam", "Elsewhere",
                                 "\t\"StateFlags\"\t\t\"1026\"\n\t\"BytesDownloaded\"\t\t\"5\"\n"
                                 "\t\"BytesToDownload\"\t\t\"9\"\n"));
    DeleteFileW(utf8ToWide(lib + "\\appmanifest_20.acf").c_str());
    // Set by hand to differ from what the scan stored, so that a kept state can be told from one
    // reset to a default.
    games[1].steamStateFlags = 6;
    games[1].steamUpdatePending = true;

    refreshSteamUpdateStates(games);
    const GameEntry& a = games[0];
    EXPECT_EQ(a.steamStateFlags, 1026);
    EXPECT_TRUE(a.steamUpdating);
    EXPECT_FALSE(a.steamUpdatePending);
    EXPECT_EQ(a.steamBytesDownloaded, 5u);
    EXPECT_EQ(a.steamBytesToDownload, 9u);
    EXPECT_EQ(a.title, "Alpha");
    EXPECT_EQ(a.hostInstallDir, lib + "\\common\\Alpha");
    // Unreadable manifest: unchanged.
    EXPECT_EQ(games[1].steamStateFlags, 6);
    EXPECT_TRUE(games[1].steamUpdatePending);
    EXPECT_EQ(games[2].steamStateFlags, 0);
    EXPECT_EQ(games[3].steamStateFlags, 0);
}

TEST_F(SteamLibraryTest, PollSeesRewritesOfTheSameSizeWithinOneSecond) {
    auto write = [&](const char* flags) {
        writeFile(lib + "\\appmanifest_10.acf",
                  test::manifestText(10, "Alpha", "Alpha", std::string("\t\"StateFlags\"\t\t\"") + flags + "\"\n"));
    };
    // Written directly and not through addApp, so that the file has a StateFlags line from the
    // start and the later change from "4" to "6" keeps its size.
    write("4");
    addApp(lib, 20, "Beta", "Beta");
    test::writeSizedFile(lib + "\\common\\Alpha\\Alpha.exe", 10);
    std::vector<GameEntry> games;
    scan(games);
    ASSERT_EQ(games.size(), 2u);
    // Gives the poll an earlier reading, against which the rewrites below must be noticed.
    refreshSteamUpdateStates(games);
    EXPECT_FALSE(games[0].steamUpdatePending);
    // Goes back and forth without a pause, so writes are likely to share a second, and a check of
    // size and whole-second time alone would miss some.
    for (int round = 0; round < 3; ++round) {
        write("6");  // same length as "4": only the content differs
        refreshSteamUpdateStates(games);
        EXPECT_TRUE(games[0].steamUpdatePending) << round;
        write("4");
        refreshSteamUpdateStates(games);
        EXPECT_FALSE(games[0].steamUpdatePending) << round;
    }
    write("1026");
    refreshSteamUpdateStates(games);
    EXPECT_TRUE(games[0].steamUpdating);
    // Beta's manifest was never rewritten, so its state must not follow Alpha's.
    EXPECT_EQ(games[1].steamStateFlags, 4);
}

TEST_F(SteamLibraryTest, ScanCheckExitCodeSaysWhetherAnythingWasFound) {
    // The library folder exists but is empty. That gives 2, the same code as a Steam folder that
    // does not exist, and one installed app turns it into 0.
    makeDirs(lib);
    EXPECT_EQ(runSteamScanCheck(portable, steam), 2);
    EXPECT_EQ(runSteamScanCheck(portable, tmp.sub("NoSteamHere")), 2);
    addApp(lib, 10, "Alpha", "Alpha");
    EXPECT_EQ(runSteamScanCheck(portable, steam), 0);
}

}  // namespace
}  // namespace ql
