// The games-folder change signature and the folder watch built on it.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "library/records.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/games_scan.h"
#include "platform/command_line.h"
#include "sources/games_signature.h"
#include "support/temp_dir.h"
#include "test_steam_fixtures.h"

using namespace ql;
using ql::test::TempDir;
using ql::test::makeDirs;
using ql::test::writeFile;

namespace gamestest {
void ageFolders(const std::string& dir);  // test_games_heuristics.cpp
}

namespace {

constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;

// A small portable tree: two game folders, a loose file, a custom folder and Apps.
struct Tree {
    TempDir t;
    LauncherConfig config;
    Tree() {
        writeFile(t.sub("Games/Alpha/alpha.exe"), "MZ");
        writeFile(t.sub("Games/Alpha/cover.png"), "img");
        writeFile(t.sub("Games/Alpha/data/deep.exe"), "MZ");
        writeFile(t.sub("Games/Beta/beta.exe"), "MZ");
        writeFile(t.sub("Games/Loose.exe"), "MZ");
        writeFile(t.sub("Ext/Gamma/gamma.exe"), "MZ");
        writeFile(t.sub("Apps/Tool.AppImage"), "elf");
        config.customGamesDirs = {t.sub("Ext")};
    }
    // The signature keeps change watches open on the folders it last saw;
    // point it elsewhere so the temporary tree can be removed at once.
    ~Tree() { computeGamesDirSignature(t.sub("gone"), LauncherConfig()); }
    uint64_t sig() { return computeGamesDirSignature(t.str(), config); }
    // Change notifications arrive asynchronously and one by one: wait for a
    // changed value, then until it has settled, before taking the answer.
    uint64_t sigAfterChange(uint64_t before) {
        uint64_t now = sig();
        for (int i = 0; i < 150 && now == before; ++i) {
            Sleep(20);
            now = sig();
        }
        for (int steady = 0, i = 0; steady < 10 && i < 150; ++i) {
            Sleep(20);
            uint64_t again = sig();
            steady = again == now ? steady + 1 : 0;
            now = again;
        }
        return now;
    }
    // The value worked out from scratch (another settings text, so nothing
    // kept from earlier calls is used; an empty folder text counts for nothing).
    uint64_t fresh() {
        LauncherConfig other = config;
        other.customGamesDirs.push_back("");
        return computeGamesDirSignature(t.str(), other);
    }
    std::string p(const std::string& rel) { return t.sub(rel); }
};

void removePath(const std::string& path) { removeTreeNoFollow(path); }

// Deletes a folder from the Linux side, as a file manager or shell does: a
// Win32 delete of a folder that is still open (as a watched one is) only
// marks it, and it lingers until the last handle is closed.
bool removeOnHost(const std::string& path) {
    if (!ql::isRunningUnderWine()) return removeTreeNoFollow(path);
    std::string unixPath = ql::test::linuxPathOf(path);
    if (unixPath.empty()) return false;
    std::wstring line = ql::utf8ToWide(ql::buildWindowsCommandLine({"Z:\\bin\\rm", "-rf", "--", unixPath}));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\rm", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
    // A Linux program may still run when Wine reports its end: wait for the folder to go.
    for (int i = 0; i < 200; ++i) {
        if (GetFileAttributesW(ql::utf8ToWide(path).c_str()) == INVALID_FILE_ATTRIBUTES) return true;
        Sleep(25);
    }
    return false;
}

void renamePath(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(ql::utf8ToWide(from)),
                            std::filesystem::path(ql::utf8ToWide(to)), ec);
}

}  // namespace

TEST(GamesSignature, StableWhileNothingChanges) {
    Tree tree;
    uint64_t a = tree.sig();
    EXPECT_NE(a, kOffsetBasis);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tree.sig(), a);
}

TEST(GamesSignature, ChangesThatCountAndChangesThatDoNot) {
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
        bool changes;
    };
    const std::vector<Case> cases = {
        {"add game folder", [](Tree& x) { makeDirs(x.p("Games/New")); }, true},
        {"remove game folder", [](Tree& x) { removePath(x.p("Games/Beta")); }, true},
        {"rename game folder", [](Tree& x) { renamePath(x.p("Games/Beta"), x.p("Games/Beta2")); }, true},
        {"add loose file", [](Tree& x) { writeFile(x.p("Games/notes.txt"), "x"); }, true},
        {"remove loose file", [](Tree& x) { removePath(x.p("Games/Loose.exe")); }, true},
        {"add exe in game", [](Tree& x) { writeFile(x.p("Games/Beta/b2.EXE"), "MZ"); }, true},
        {"add png in game", [](Tree& x) { writeFile(x.p("Games/Beta/poster.png"), "i"); }, true},
        {"add jpg in game", [](Tree& x) { writeFile(x.p("Games/Beta/poster.jpg"), "i"); }, true},
        {"remove exe in game", [](Tree& x) { removePath(x.p("Games/Beta/beta.exe")); }, true},
        {"rename exe in game", [](Tree& x) { renamePath(x.p("Games/Beta/beta.exe"), x.p("Games/Beta/b.exe")); }, true},
        {"add in custom folder", [](Tree& x) { makeDirs(x.p("Ext/Delta")); }, true},
        {"add in Apps", [](Tree& x) { writeFile(x.p("Apps/Other.AppImage"), "e"); }, true},
        {"add jpeg in game", [](Tree& x) { writeFile(x.p("Games/Beta/poster.jpeg"), "i"); }, false},
        {"add txt in game", [](Tree& x) { writeFile(x.p("Games/Beta/readme.txt"), "t"); }, false},
        {"add exe two levels down", [](Tree& x) { writeFile(x.p("Games/Alpha/data/more.exe"), "MZ"); }, false},
        {"change exe contents", [](Tree& x) { writeFile(x.p("Games/Beta/beta.exe"), "MZ changed"); }, false},
        {"add dot entry in games", [](Tree& x) { makeDirs(x.p("Games/.cache")); }, false},
        {"add dot entry in Apps", [](Tree& x) { writeFile(x.p("Apps/.hidden"), "e"); }, false},
        {"add dot entry in custom", [](Tree& x) { writeFile(x.p("Ext/.hidden"), "e"); }, false},
        {"add inside custom game", [](Tree& x) { writeFile(x.p("Ext/Gamma/more.exe"), "MZ"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        uint64_t before = tree.sig();
        c.change(tree);
        uint64_t after = c.changes ? tree.sigAfterChange(before) : tree.sig();
        EXPECT_EQ(after != before, c.changes);
        EXPECT_EQ(tree.fresh(), after);  // the kept listings agree with a full listing
        EXPECT_EQ(tree.sig(), after);    // and stay stable afterwards
    }
}

TEST(GamesSignature, MissingGamesFolderGivesTheOffsetBasis) {
    Tree tree;
    tree.config.gamesFolderRel = "NoSuchFolder";
    EXPECT_EQ(tree.sig(), kOffsetBasis);
    writeFile(tree.p("Apps/More.AppImage"), "e");
    makeDirs(tree.p("Ext/Another"));
    EXPECT_EQ(tree.sig(), kOffsetBasis);
}

TEST(GamesSignature, CustomFoldersFoldInSettingsOrder) {
    Tree tree;
    writeFile(tree.p("Ext2/Zeta/z.exe"), "MZ");
    tree.config.customGamesDirs = {tree.p("Ext"), tree.p("Ext2")};
    uint64_t a = tree.sig();
    tree.config.customGamesDirs = {tree.p("Ext2"), tree.p("Ext")};
    EXPECT_NE(tree.sig(), a);
}

// The folder watch as the application runs it: compare with the stored
// signature, rescan only on a change, store the signature after the scan.
TEST(GamesSignature, WatchRescansOnlyWhenTheSignatureMoves) {
    Tree tree;
    std::vector<GameEntry> games;
    scanGamesFolder(tree.t.str(), tree.config, games);
    uint64_t stored = tree.sig();
    size_t initial = games.size();
    int rescans = 0;
    auto watchTick = [&](bool expectChange) {
        uint64_t s = expectChange ? tree.sigAfterChange(stored) : tree.sig();
        if (s == stored) return;
        stored = s;
        ++rescans;
        scanGamesFolder(tree.t.str(), tree.config, games);
        stored = tree.sig();
    };

    watchTick(false);
    EXPECT_EQ(rescans, 0);

    writeFile(tree.p("Games/Dropped/dropped.exe"), "MZ");
    watchTick(true);
    EXPECT_EQ(rescans, 1);
    EXPECT_EQ(games.size(), initial + 1);
    bool found = false;
    for (const GameEntry& g : games) found = found || (g.id == "dropped" && !g.missing);
    EXPECT_TRUE(found);

    watchTick(false);
    EXPECT_EQ(rescans, 1);

    removePath(tree.p("Games/Dropped"));
    watchTick(true);
    EXPECT_EQ(rescans, 2);
    for (const GameEntry& g : games) {
        if (g.id == "dropped") {
            EXPECT_TRUE(g.missing);
        }
    }
}

// A game folder replaced by a new one of the same name is still watched:
// a later change inside the new folder is seen.
TEST(GamesSignature, ReplacedGameFolderIsStillWatched) {
    Tree tree;
    uint64_t a = tree.sig();
    removePath(tree.p("Games/Beta"));
    writeFile(tree.p("Games/Beta/beta.exe"), "MZ");
    Sleep(1100);  // a new folder time, whatever the file system's resolution
    uint64_t b = tree.sigAfterChange(a);  // may or may not differ in between
    writeFile(tree.p("Games/Beta/cover.png"), "img");
    uint64_t c = tree.sigAfterChange(b);
    EXPECT_NE(c, b);
    EXPECT_EQ(c, tree.fresh());
}

// Each watched folder replaced between two checks by another of the same
// name, by renaming it away or by deleting and making it again: the new
// folder is watched from then on, so a game dropped into it moves the value.
TEST(GamesSignature, AReplacedWatchedFolderIsWatchedAgain) {
    struct Folder {
        const char* rel;
        const char* drop;
    } folders[] = {
        {"Games", "Games/Dropped/dropped.exe"},
        {"Ext", "Ext/Dropped/dropped.exe"},  // a custom games folder
        {"Apps", "Apps/Dropped.AppImage"},
        {"Games/Beta", "Games/Beta/dropped.exe"},  // a game folder, within the same second
    };
    for (const Folder& f : folders) {
        for (bool byRename : {true, false}) {
            SCOPED_TRACE(std::string(f.rel) + (byRename ? ", renamed away" : ", deleted and made again"));
            Tree tree;
            uint64_t before = tree.sig();
            if (byRename)
                renamePath(tree.p(f.rel), tree.p(std::string(f.rel) + "-old"));
            else
                ASSERT_TRUE(removeOnHost(tree.p(f.rel)));
            ASSERT_TRUE(writeFile(tree.p(std::string(f.rel) + "/keep.txt"), "k"));  // not empty: watched
            uint64_t replaced = tree.sigAfterChange(before);
            EXPECT_EQ(replaced, tree.fresh());
            ASSERT_TRUE(writeFile(tree.p(f.drop), "MZ"));
            uint64_t dropped = tree.sigAfterChange(replaced);
            EXPECT_NE(dropped, replaced);
            EXPECT_EQ(dropped, tree.fresh());
        }
    }
}

// Two game folders with the same time swapped by renames keep their names,
// paths and times: the value still follows what each one holds.
TEST(GamesSignature, SwappedGameFoldersWithEqualTimes) {
    Tree tree;
    gamestest::ageFolders(tree.p("Games"));  // one time for every folder
    uint64_t before = tree.sig();
    renamePath(tree.p("Games/Alpha"), tree.p("Games/Swap"));
    renamePath(tree.p("Games/Beta"), tree.p("Games/Alpha"));
    renamePath(tree.p("Games/Swap"), tree.p("Games/Beta"));
    ASSERT_EQ(std::filesystem::last_write_time(std::filesystem::path(ql::utf8ToWide(tree.p("Games/Alpha")))),
              std::filesystem::last_write_time(std::filesystem::path(ql::utf8ToWide(tree.p("Games/Beta")))));
    uint64_t after = tree.sigAfterChange(before);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, tree.fresh());
}

// Shutdown asks a listing under way to stop. The value of a stopped call is
// dropped; whatever changed meanwhile is still seen by the next call.
TEST(GamesSignature, AStoppedCallMissesNoChange) {
    Tree tree;
    const uint64_t before = tree.sig();
    std::stop_source stop;
    stop.request_stop();
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a file added to a game folder", [&] { writeFile(tree.p("Games/Alpha/extra.exe"), "MZ"); }},
        {"a game folder added", [&] { writeFile(tree.p("Games/Delta/delta.exe"), "MZ"); }},
    };
    uint64_t last = before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        Sleep(100);  // the change notification is in
        computeGamesDirSignature(tree.t.str(), tree.config, stop.get_token());
        const uint64_t after = tree.sigAfterChange(last);
        EXPECT_NE(after, last);
        EXPECT_EQ(after, tree.fresh());
        last = after;
    }
}
