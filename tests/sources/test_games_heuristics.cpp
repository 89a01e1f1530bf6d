// Executable ranking, titles, cover lookup and the Linux home rule.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>

#include <string>
#include <vector>

#include "platform/fs_nofollow.h"
#include "support/capability.h"
#include "platform/host.h"
#include "sources/exe_heuristics.h"
#include "sources/scanner.h"
#include "support/temp_dir.h"

using namespace ql;
using ql::test::TempDir;
using ql::test::makeDirs;
using ql::test::writeFile;

namespace gamestest {

// Sets the last write time of every folder below (and of) dir to an hour ago,
// so that the cached search trusts what it sees.
void ageFolders(const std::string& dir) {
    std::vector<std::string> dirs = {dir};
    std::vector<FsEntry> all;
    walkTreeNoFollow(dir, WalkOptions{}, all);
    for (const FsEntry& e : all)
        if (e.kind == FsEntryKind::Dir) dirs.push_back(e.path);
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // FILETIME counts steps of 100 nanoseconds in two 32-bit halves, so the subtraction goes
    // through one 64-bit value to borrow across them. An hour is 3600 times 10000000 steps.
    ULARGE_INTEGER u{{ft.dwLowDateTime, ft.dwHighDateTime}};
    u.QuadPart -= 3600ULL * 10000000ULL;
    ft.dwLowDateTime = u.LowPart;
    ft.dwHighDateTime = u.HighPart;
    for (const std::string& d : dirs) {
        // Opening a folder with CreateFileW needs FILE_FLAG_BACKUP_SEMANTICS.
        // FILE_WRITE_ATTRIBUTES is enough for setting times, and the wide sharing lets it work
        // while others have the folder open.
        HANDLE h = CreateFileW(utf8ToWide(d).c_str(), FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        // A failed ASSERT returns from this helper alone; the calling test goes on with folders
        // that are still young.
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << d;
        SetFileTime(h, nullptr, nullptr, &ft);
        CloseHandle(h);
    }
}

}  // namespace gamestest

using gamestest::ageFolders;

namespace {

std::string bytes(size_t n) { return std::string(n, 'x'); }

constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * 1024;

}  // namespace

// 165 is 100, plus 25 for 3 MiB, plus 40 for the folder's word in the name. The uninstaller gets
// 12 for 1 MiB and loses 180 for its token: 100 + 12 - 180 = -68. A score below zero still leaves
// the file in the list, at the end.
TEST(ExeHeuristics, RanksTheGameAboveItsUninstaller) {
    TempDir t;
    writeFile(t.sub("MyGame/MyGame.exe"), bytes(3 * kMiB));
    writeFile(t.sub("MyGame/unins000.exe"), bytes(1 * kMiB));
    EXPECT_EQ(scoreExecutable(t.sub("MyGame/MyGame.exe"), t.sub("MyGame"), "MyGame"), 165);
    EXPECT_EQ(scoreExecutable(t.sub("MyGame/unins000.exe"), t.sub("MyGame"), "MyGame"), -68);
    EXPECT_EQ(findExecutablesInGameDir(t.sub("MyGame"), "MyGame"),
              (std::vector<std::string>{"MyGame.exe", "unins000.exe"}));
}

TEST(ExeHeuristics, ScoreRules) {
    struct Case {
        const char* rel;
        size_t size;
        const char* folderName;
        int expected;
    };
    // Scores start from 100, and 200 KiB adds nothing. A folder level costs 35, so
    // bin/x64/game.exe gets 100 - 70 = 30, and each bad token costs 180. A folder word found in
    // the name gives 40: GreatQuest.exe matches two, 100 + 80 = 180. A size under 100 KiB costs
    // 20.
    const Case cases[] = {
        {"game.exe", 200 * kKiB, "Zzz", 100},                   // neutral size band
        {"bin/x64/game.exe", 200 * kKiB, "Zzz", 30},            // two folders down
        {"Setup.exe", 200 * kKiB, "Zzz", -80},                  // bad token
        {"uninstall.exe", 200 * kKiB, "Zzz", 100 - 4 * 180},    // unins, uninst, uninstall, install
        {"Server/run.exe", 200 * kKiB, "Zzz", 65 - 180},        // token in the folder part
        {"UE4Game-Win64-Shipping.exe", 200 * kKiB, "Zzz", 145}, // two markers, one bonus
        {"small.exe", 50 * kKiB, "Zzz", 80},                    // below 100 KiB
        {"mid.exe", 600 * kKiB, "Zzz", 112},                    // 512 KiB band
        {"big.exe", 3 * kMiB, "Zzz", 125},                      // 2 MiB band
        {"GreatQuest.exe", 200 * kKiB, "The Great Game Quest", 180},  // stop words don't count
        {"doom.exe", 200 * kKiB, "Doom Doom", 180},             // a word twice counts twice
        {"gt5.exe", 200 * kKiB, "GT 5", 100},                   // words under 3 characters
    };
    TempDir t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        // The loop variable is a reference into the array, so the subtraction gives the row's
        // index and each row gets a folder of its own; with a copy the subtraction would be
        // meaningless.
        std::string game = t.sub(std::string("g_") + std::to_string(&c - cases));
        ASSERT_TRUE(writeFile(game + "\\" + c.rel, bytes(c.size)));
        EXPECT_EQ(scoreExecutable(game + "\\" + c.rel, game, c.folderName), c.expected);
    }
}

TEST(ExeHeuristics, CandidateSearchLimitsAndOrder) {
    TempDir t;
    std::string g = t.sub("G");
    writeFile(g + "\\B.exe", bytes(200 * kKiB));
    writeFile(g + "\\A.exe", bytes(200 * kKiB));
    writeFile(g + "\\tool.EXE", bytes(10));
    writeFile(g + "\\readme.exe.txt", bytes(10));
    writeFile(g + "\\a\\b\\c\\deep3.exe", bytes(10));        // depth 3: still looked at
    writeFile(g + "\\a\\b\\c\\d\\deep4.exe", bytes(10));     // depth 4: not
    writeFile(g + "\\a\\b\\c\\d\\e\\deep5.exe", bytes(10));
    for (const char* skipped : {"redist", "DirectX", "__MACOSX", "vcredist", "_CommonRedist"})
        writeFile(g + "\\" + skipped + "\\hidden.exe", bytes(10));
    // Here the skipped name is one level down and the executable a further level below it, so the
    // name has to cut off its whole subtree, not just the files directly in it.
    writeFile(g + "\\sub\\_CommonRedist\\x\\hidden2.exe", bytes(10));

    std::vector<std::string> found = findExecutablesInGameDir(g, "G");
    // A.exe and B.exe both score 100 and come out in name order although B is written first. The
    // ten-byte tool.EXE drops to 80, and deep3.exe loses another 105 for three folders, ending at
    // -25. Paths are relative to the game folder, with '/' as separator.
    EXPECT_EQ(found, (std::vector<std::string>{"A.exe", "B.exe", "tool.EXE", "a/b/c/deep3.exe"}));
    EXPECT_TRUE(findExecutablesInGameDir(t.sub("nothing-here"), "x").empty());
}

TEST(ExeHeuristics, CandidateSearchDoesNotFollowFolderLinks) {
    TempDir t;
    writeFile(t.sub("elsewhere/other.exe"), bytes(10));
    writeFile(t.sub("G/game.exe"), bytes(10));
    // Creating links can need a privilege on Windows, so the test is skipped, not failed. If the
    // search went through the link, linked/other.exe would join the list.
    if (!ql::test::makeSymlink(t.sub("elsewhere"), t.sub("G/linked"), true))
        LUMARO_SKIP_WITHOUT("cannot create symbolic links here");
    EXPECT_EQ(findExecutablesInGameDir(t.sub("G"), "G"), (std::vector<std::string>{"game.exe"}));
}

TEST(ExeHeuristics, IsExecutableCandidate) {
    EXPECT_TRUE(isExecutableCandidate("C:\\x\\tool.EXE"));
    EXPECT_TRUE(isExecutableCandidate("game.exe"));
    EXPECT_FALSE(isExecutableCandidate("game.exe.bak"));
    EXPECT_FALSE(isExecutableCandidate("readme.exe.txt"));
    EXPECT_FALSE(isExecutableCandidate("exe"));
}

// A trailing .exe goes first, then '.' and '_' become spaces unless the name already has one, and
// runs of spaces shrink and the ends are trimmed. Super_Mario.Bros.exe becomes Super_Mario.Bros,
// then Super Mario Bros.
TEST(ExeHeuristics, PrettifyTitle) {
    const std::pair<const char*, const char*> cases[] = {
        {"Super_Mario.Bros.exe", "Super Mario Bros"},
        {"Half-Life 2", "Half-Life 2"},            // has a space: '.' and '_' stay
        {"Half_Life", "Half Life"},
        {"___", "___"},                            // nothing left: unchanged
        {".exe", "exe"},                           // too short to strip
        {"Game.EXE", "Game"},
        {"  Spaced   Out  ", "Spaced Out"},
        {"v1.2_final", "v1 2 final"},
        {"lowercase_name", "lowercase name"},      // case is kept
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(prettifyTitle(in), out) << in;
}

TEST(ExeHeuristics, AutoCoverPrefersCoversFolder) {
    // The files pile up in one tree, so each new one has to outrank those already there. Files in
    // Covers are named after the id, foo, while art in the game folder goes by fixed names such as
    // cover.
    TempDir t;
    std::string root = t.str();
    writeFile(t.sub("Games/Foo/cover.png"), "img");
    EXPECT_EQ(findAutoCoverRel(root, "foo", t.sub("Games/Foo"), "Games", "Foo"), "Games/Foo/cover.png");
    writeFile(t.sub("Covers/foo.jpg"), "img");
    EXPECT_EQ(findAutoCoverRel(root, "foo", t.sub("Games/Foo"), "Games", "Foo"), "Covers/foo.jpg");
    writeFile(t.sub("Covers/foo.png"), "img");  // .png comes first
    EXPECT_EQ(findAutoCoverRel(root, "foo", t.sub("Games/Foo"), "Games", "Foo"), "Covers/foo.png");

    // "." (a loose file) and "" never look inside the folder.
    writeFile(t.sub("Games/cover.png"), "img");
    // Searching "." would hand Games/cover.png to a loose game it does not belong to. The empty
    // folder name below is refused as well, although Games/Foo/cover.png is still there.
    EXPECT_EQ(findAutoCoverRel(root, "bar", t.sub("Games"), "Games", "."), "");
    EXPECT_EQ(findAutoCoverRel(root, "bar", t.sub("Games/Foo"), "", ""), "");
    // Nested folderRel keeps '/' separators.
    writeFile(t.sub("Apps/Sub Dir/poster.jpeg"), "img");
    EXPECT_EQ(findAutoCoverRel(root, "x", t.sub("Apps/Sub Dir"), "Apps", "Sub Dir"),
              "Apps/Sub Dir/poster.jpeg");
}

TEST(ExeHeuristics, FolderArtNameOrderBeatsExtensionOrder) {
    TempDir t;
    writeFile(t.sub("G/poster.png"), "img");
    writeFile(t.sub("G/cover.bmp"), "img");
    // The extensions are tried for one name before the next name gets its turn, so cover.bmp wins
    // although poster has the better extension.
    EXPECT_EQ(findFolderArt(t.sub("G")), t.sub("G/cover.bmp"));
    EXPECT_EQ(findFolderArt(t.sub("empty")), "");
}

TEST(ExeHeuristics, LinuxHomeRule) {
    TempDir t;
    std::string base = t.sub("home");
    // Decoys beside the one real home: a dot folder, lost+found and a plain file. The fallback has
    // to pass over them and land on alice.
    makeDirs(base + "\\.hidden");
    makeDirs(base + "\\lost+found");
    makeDirs(base + "\\alice");
    writeFile(base + "\\zfile", "not a folder");

    // Not under Wine: the profile folder, whatever the rest says.
    EXPECT_EQ(getEffectiveLinuxOrHostHome({false, "alice", base, "C:\\Users\\me"}), "C:\\Users\\me");
    // USER names an existing home.
    EXPECT_EQ(getEffectiveLinuxOrHostHome({true, "alice", base, "C:\\Users\\me"}), base + "\\alice");
    // USER unset or not a folder: the first real user folder.
    EXPECT_EQ(getEffectiveLinuxOrHostHome({true, "", base, "C:\\Users\\me"}), base + "\\alice");
    EXPECT_EQ(getEffectiveLinuxOrHostHome({true, "bob", base, "C:\\Users\\me"}), base + "\\alice");
    // No home base at all: back to the profile folder.
    EXPECT_EQ(getEffectiveLinuxOrHostHome({true, "", t.sub("none"), "C:\\Users\\me"}), "C:\\Users\\me");
    // A base with nothing usable.
    std::string bare = t.sub("bare");
    makeDirs(bare + "\\.cache");
    EXPECT_EQ(getEffectiveLinuxOrHostHome({true, "", bare, ""}), "");
}

// The remembered answer must follow every change that matters, wherever in
// the searched tree it happens, and survive changes that do not.
TEST(ExeHeuristics, CachedSearchFollowsChangesAnywhereInTheTree) {
    TempDir t;
    std::string g = t.sub("G");
    writeFile(g + "\\game.exe", bytes(600 * kKiB));
    writeFile(g + "\\bin\\x64\\tool.exe", bytes(10));
    writeFile(g + "\\data\\a\\b.dat", "d");
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The steps run in this order on one tree, each on what the last one left. The second matters
    // because overwriting a file leaves its folder's write time alone: the memory has to notice
    // the file itself.
    const Step steps[] = {
        {"exe added two folders down", [&] { writeFile(g + "\\bin\\x64\\new.exe", bytes(10)); }},
        {"candidate grows (no folder changes)", [&] { writeFile(g + "\\bin\\x64\\tool.exe", bytes(3 * kMiB)); }},
        {"exe removed at the top", [&] { removeTreeNoFollow(g + "\\game.exe"); }},
        {"exe added in a new folder", [&] { writeFile(g + "\\data\\a\\c\\deep.exe", bytes(10)); }},
        {"exe added in a skipped folder", [&] { writeFile(g + "\\redist\\vc.exe", bytes(10)); }},
        {"folder renamed", [&] {
             std::error_code ec;
             std::filesystem::rename(std::filesystem::path(utf8ToWide(g + "\\bin")),
                                     std::filesystem::path(utf8ToWide(g + "\\bin2")), ec);
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Aging comes before the first cached call in each round. A folder written a moment ago
        // would not be trusted, and the repeated call below would search again instead of
        // answering from memory.
        ageFolders(g);
        std::vector<std::string> before = findExecutablesInGameDirCached(g, "G");
        EXPECT_EQ(before, findExecutablesInGameDir(g, "G"));
        EXPECT_EQ(findExecutablesInGameDirCached(g, "G"), before);  // answered from memory
        s.change();
        EXPECT_EQ(findExecutablesInGameDirCached(g, "G"), findExecutablesInGameDir(g, "G"));
    }
    // After the steps tool.exe has 3 MiB and scores 100 + 25 - 70 = 55, new.exe 80 - 70 = 10 and
    // deep.exe 80 - 105 = -25. game.exe was removed, and redist/vc.exe lies in a skipped folder.
    EXPECT_EQ(findExecutablesInGameDir(g, "G"),
              (std::vector<std::string>{"bin2/x64/tool.exe", "bin2/x64/new.exe", "data/a/c/deep.exe"}));
}

// Entries four folders down are never candidates, but the walk meets them
// and they count toward the 1500 entries it looks at.
TEST(ExeHeuristics, EntriesFourFoldersDownCountTowardTheVisitLimit) {
    TempDir t;
    std::string g = t.sub("G");
    std::string d = g + "\\a\\b\\c\\d";
    ASSERT_TRUE(makeDirs(d));
    // These files alone fill the limit, and the folders a to d come on top. Each write is
    // asserted, because fewer files could leave room for z.exe.
    for (int i = 0; i < 1500; ++i) ASSERT_TRUE(writeFile(d + "\\f" + std::to_string(i) + ".dat", ""));
    writeFile(g + "\\z.exe", bytes(10));
    // Met before the deep folder, z.exe is found; met after it, the limit
    // has ended the walk.
    std::vector<FsEntry> top;
    ASSERT_TRUE(listDirNoFollow(g, top));
    ASSERT_EQ(top.size(), 2u);
    std::vector<std::string> expected;
    // The listing order belongs to the file system, so the expectation is derived from an actual
    // listing of the folder instead of being fixed.
    if (top[0].name == "z.exe") expected.push_back("z.exe");
    EXPECT_EQ(findExecutablesInGameDir(g, "G"), expected);
    // Without the deep entries the same tree yields z.exe wherever it is listed.
    ASSERT_TRUE(removeTreeNoFollow(d));
    EXPECT_EQ(findExecutablesInGameDir(g, "G"), (std::vector<std::string>{"z.exe"}));
}

// The remembered cover answers follow every change of the names they test.
TEST(ExeHeuristics, CachedCoverLookupsFollowChanges) {
    TempDir t;
    std::string root = t.str();
    std::string g = t.sub("Games/Foo");
    std::string covers = t.sub("Covers");
    writeFile(g + "\\foo.exe", bytes(10));
    ASSERT_TRUE(makeDirs(covers));
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // Each added file outranks the answer so far: poster.jpg, cover.bmp, Covers/foo.jpg,
    // Covers/foo.png. The last two steps take winners away, so the memory has to fall back as well
    // as move up.
    const Step steps[] = {
        {"art added in the game folder", [&] { writeFile(g + "\\poster.jpg", "img"); }},
        {"a better art name added", [&] { writeFile(g + "\\cover.bmp", "img"); }},
        {"a cover added to Covers", [&] { writeFile(covers + "\\foo.jpg", "img"); }},
        {"an earlier extension added to Covers", [&] { writeFile(covers + "\\foo.png", "img"); }},
        {"the Covers files removed", [&] {
             removeTreeNoFollow(covers + "\\foo.png");
             removeTreeNoFollow(covers + "\\foo.jpg");
         }},
        {"the game folder art renamed", [&] {
             std::error_code ec;
             std::filesystem::rename(std::filesystem::path(utf8ToWide(g + "\\cover.bmp")),
                                     std::filesystem::path(utf8ToWide(g + "\\art.png")), ec);
         }},
    };
    auto cover = [&] { return findAutoCoverRelCached(root, "foo", g, "Games", "Foo"); };
    auto plainCover = [&] { return findAutoCoverRel(root, "foo", g, "Games", "Foo"); };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Aged from the root, because the lookup depends on both Covers and the game folder.
        ageFolders(root);
        std::string before = cover();
        EXPECT_EQ(before, plainCover());
        EXPECT_EQ(cover(), before);  // answered from memory
        std::string art = findFolderArtCached(g);
        EXPECT_EQ(art, findFolderArt(g));
        EXPECT_EQ(findFolderArtCached(g), art);
        s.change();
        EXPECT_EQ(cover(), plainCover());
        EXPECT_EQ(findFolderArtCached(g), findFolderArt(g));
    }
    // With Covers empty and cover.bmp renamed, poster.jpg and art.png remain, and poster is the
    // earlier name. The cover is given relative to the root with '/', the folder art as a full
    // path.
    EXPECT_EQ(plainCover(), "Games/Foo/poster.jpg");
    EXPECT_EQ(findFolderArt(g), g + "\\poster.jpg");
}

// A scan's cover lookups read the names from each folder's listing (its own,
// or the one the executable search made); whatever holds the names, they
// give the answers of the lookups that test the names one by one.
TEST(ExeHeuristics, CoverLookupsFromListingsAgreeWithNameByNameTests) {
    struct Case {
        const char* what;
        std::vector<const char*> files;  // below the root
        std::vector<std::pair<const char*, const char*>> links;  // link -> target, below the root
        const char* cover;      // findAutoCoverRel's answer
        const char* folderArt;  // findFolderArt's answer, below the root
    };
    // The lookups ask whether a name exists, not what it is: a folder called banner.jpg counts,
    // and POSTER.PNG is found and reported in the spelling that was asked for. A link counts if
    // its target exists, so the dangling cover.png is passed over for folder.png.
    const Case cases[] = {
        {"no art at all", {"Games/Foo/foo.exe", "Games/Foo/cover.txt"}, {}, "", ""},
        {"names in upper case", {"Games/Foo/POSTER.PNG", "Covers/FOO.JPG"}, {}, "Covers/foo.jpg",
         "Games/Foo/poster.png"},
        {"a folder under an art name", {"Games/Foo/banner.jpg/x.dat"}, {}, "Games/Foo/banner.jpg",
         "Games/Foo/banner.jpg"},
        {"Covers before the game folder", {"Games/Foo/cover.png", "Covers/foo.bmp"}, {}, "Covers/foo.bmp",
         "Games/Foo/cover.png"},
        {"another game's cover only", {"Covers/bar.png", "Games/Foo/art.jpeg"}, {}, "Games/Foo/art.jpeg",
         "Games/Foo/art.jpeg"},
        {"a linked art file", {"elsewhere/pic.png"}, {{"Games/Foo/cover.png", "elsewhere/pic.png"}},
         "Games/Foo/cover.png", "Games/Foo/cover.png"},
        {"a dangling link before a real file", {"Games/Foo/folder.png"}, {{"Games/Foo/cover.png", "gone.png"}},
         "Games/Foo/folder.png", "Games/Foo/folder.png"},
        {"a linked folder under an art name", {"elsewhere/dir/x.dat"}, {{"Games/Foo/poster.bmp", "elsewhere/dir"}},
         "Games/Foo/poster.bmp", "Games/Foo/poster.bmp"},
    };
    bool allLinked = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const std::string root = t.str();
        const std::string g = t.sub("Games/Foo");
        ASSERT_TRUE(makeDirs(g));
        ASSERT_TRUE(makeDirs(t.sub("Covers")));
        for (const char* f : c.files) ASSERT_TRUE(writeFile(t.sub(f), "img"));
        bool linked = true;
        for (const auto& [link, target] : c.links) {
            // Windows keeps file links and folder links apart, so the kind must be known. It is
            // read from the dot in the target's name, which works for the targets above; a folder
            // target with a dot would get the wrong kind.
            const bool toFolder = std::string(target).find('.') == std::string::npos;
            linked = linked && ql::test::makeSymlink(t.sub(target), t.sub(link), toFolder);
        }
        // The row is left out and the loop goes on, so that the rows without links are checked
        // even where links cannot be made; the skip is reported at the end.
        if (!linked) {
            allLinked = false;
            continue;
        }
        const std::string art = *c.folderArt ? t.sub(c.folderArt) : "";
        ASSERT_EQ(findAutoCoverRel(root, "foo", g, "Games", "Foo"), c.cover);
        ASSERT_EQ(findFolderArt(g), art);

        // This starts empty and is handed to both lookups, so what the first one lists is there
        // for the second.
        ArtFolderListings own;
        EXPECT_EQ(findAutoCoverRelCached(root, "foo", g, "Games", "Foo", true, &own), c.cover);
        EXPECT_EQ(findFolderArtCached(g, true, &own), art);
        ArtFolderListings fromSearch;
        // The executable search comes first so that the game folder's listing is its work; the
        // lookups then run in the other order, art before cover.
        findExecutablesInGameDirCached(g, "Foo", true, &fromSearch);
        EXPECT_EQ(findFolderArtCached(g, true, &fromSearch), art);
        EXPECT_EQ(findAutoCoverRelCached(root, "foo", g, "Games", "Foo", true, &fromSearch), c.cover);
        // A game folder that is gone has no art.
        ArtFolderListings gone;
        EXPECT_EQ(findFolderArtCached(t.sub("Games/Gone"), true, &gone), "");
    }
    if (!allLinked) LUMARO_SKIP_WITHOUT("cannot create symbolic links here: the link cases were not covered");
}

// The quick existence test gives the full test's answer in every case.
TEST(ExeHeuristics, QuickExistenceAgreesWithTheFullTest) {
    TempDir t;
    writeFile(t.sub("dir/file.txt"), "x");
    std::vector<std::string> paths = {t.sub("dir/file.txt"), t.sub("dir"), t.sub("dir/none.txt"),
                                      t.sub("nodir/none.txt"), t.str() + "/dir/file.txt",
                                      t.sub("dir/file.txt/below"), ""};
    // The chain stops at the first link that fails, and one failure leaves all link paths out. The
    // target gone is never created, so broken is a link to nothing.
    const bool linked = ql::test::makeSymlink(t.sub("dir/file.txt"), t.sub("filelink"), false) &&
                        ql::test::makeSymlink(t.sub("dir"), t.sub("dirlink"), true) &&
                        ql::test::makeSymlink(t.sub("gone"), t.sub("broken"), false);
    if (linked) {
        paths.insert(paths.end(), {t.sub("filelink"), t.sub("dirlink"), t.sub("dirlink/file.txt"),
                                   t.sub("broken")});
    }
    for (const std::string& p : paths) {
        SCOPED_TRACE(p);
        bool plain = false;
        EXPECT_EQ(pathExistsQuick(p, &plain), pathExistsFollow(p));
    }
    bool plain = false;
    EXPECT_TRUE(pathExistsQuick(t.sub("dir/file.txt"), &plain));
    EXPECT_TRUE(plain);
    EXPECT_FALSE(pathExistsQuick(t.sub("dir/none.txt"), &plain));
    EXPECT_TRUE(plain);
    if (!linked) LUMARO_SKIP_WITHOUT("cannot create symbolic links here: the link cases were not covered");
}
