// Installing a pack into a fixture game and putting the game's files back.

#include <gtest/gtest.h>

#include "platform/fs_nofollow.h"
#include "support/capability.h"
#include "platform/host.h"
#include "support/temp_dir.h"
#include "tools/upscalers.h"
#include "tools_test_util.h"

using namespace ql;
using ql::test::TempDir;
using ql::test::Tree;

namespace {

// game/
//   Game.exe, bin/nvngx_dlss.dll, plugins/dlss/nvngx_dlss.dll, data/config.ini
struct GameEnv {
    // pack/ and game/ are neighbours under this folder, so a snapshot of the game does not include
    // the packs.
    TempDir t;
    std::string game, bin;
    // The two DLL copies hold different text. That lets a test see that each backup belongs to its
    // own folder and was not taken from the other copy.
    GameEnv() {
        game = t.sub("game");
        bin = t.sub("game/bin");
        test::writeFile(game + "\\Game.exe", "exe");
        test::writeFile(game + "\\bin\\nvngx_dlss.dll", "original dlss bin");
        test::writeFile(game + "\\plugins\\dlss\\nvngx_dlss.dll", "original dlss plugin");
        test::writeFile(game + "\\data\\config.ini", "cfg");
    }
    // Writes one pack file and returns its full path, ready to install as a single-file pack. For
    // a folder pack, call it once per file and pass the folder's own path to the installer. Using
    // the same name again replaces the content.
    std::string pack(const std::string& rel, const std::string& data) {
        test::writeFile(t.sub("pack/" + rel), data);
        return t.sub("pack/" + rel);
    }
};

}  // namespace

// A DLL the game already has is replaced wherever a copy is found; the preferred folder does not
// narrow that. One pack file therefore counts twice here, for bin and plugins/dlss.
TEST(UpscalerInstall, ReplacesEveryCopyOfAKnownDllWithBackups) {
    GameEnv env;
    const std::string dll = env.pack("nvngx_dlss.dll", "new dlss");
    std::string message, error;
    ASSERT_TRUE(installUpscalerPackToGame(dll, env.game, env.bin, message, error)) << error;
    EXPECT_EQ(message, "Installed custom upscaler (2 DLL replaced with backup)");
    EXPECT_EQ(test::readFile(env.game + "\\bin\\nvngx_dlss.dll"), "new dlss");
    EXPECT_EQ(test::readFile(env.game + "\\plugins\\dlss\\nvngx_dlss.dll"), "new dlss");
    EXPECT_EQ(test::readFile(env.game + "\\bin\\nvngx_dlss.dll.lumaro_orig"), "original dlss bin");
    EXPECT_EQ(test::readFile(env.game + "\\plugins\\dlss\\nvngx_dlss.dll.lumaro_orig"), "original dlss plugin");
    // The manifest lists files the game did not have before. Both writes here were replacements,
    // covered by their .lumaro_orig copies, so no manifest appears.
    EXPECT_FALSE(pathExistsFollow(env.game + "\\.lumaro_upscaler_manifest.txt"));

    // A second install keeps the first backups and counts again.
    test::writeFile(dll, "newer dlss");
    ASSERT_TRUE(installUpscalerPackToGame(dll, env.game, env.bin, message, error)) << error;
    EXPECT_EQ(message, "Installed custom upscaler (2 DLL replaced with backup)");
    // On the second install the DLL in place is already "new dlss". Backing that up would
    // overwrite the game's own file for good, and restore would bring back the first pack.
    EXPECT_EQ(test::readFile(env.game + "\\bin\\nvngx_dlss.dll.lumaro_orig"), "original dlss bin");
    // Backups alone are enough for a yes; this game has no manifest.
    EXPECT_TRUE(hasGameUpscalerBackupOrCustom(env.game));
}

// Each row installs one file into a new game, checks where it landed and how it was recorded, then
// restores and compares the whole tree with the one taken before.
TEST(UpscalerInstall, PlacesOtherFilesAndListsThem) {
    struct Case {
        const char* what;
        // Written before the snapshot, so restore has to bring these back as well.
        std::vector<std::pair<std::string, std::string>> gameFiles;  // extra files of the game
        std::string pack;        // file name inside pack/
        std::string preferred;   // relative to the fixture
        std::string expectedAt;  // relative to the game folder
        std::string message;
        // True when the file is new to the game, so restore can find it only through the manifest.
        // False when it replaced one, where the backup beside it does that job.
        bool listed;
    } cases[] = {
        {"unknown to the game: lands in the preferred folder", {}, "libxess.dll", "game/bin",
         "bin/libxess.dll", "Installed custom upscaler (1 file(s) added)", true},
        {"a preferred folder that is missing sends it to the game folder", {}, "libxess.dll",
         "game/nowhere", "libxess.dll", "Installed custom upscaler (1 file(s) added)", true},
        {"a preferred folder outside the game is not used", {}, "libxess.dll", "elsewhere",
         "libxess.dll", "Installed custom upscaler (1 file(s) added)", true},
        {"a known DLL seven levels deep is not in the index",
         {{"a/b/c/d/e/f/g/libxess.dll", "deep original"}}, "libxess.dll", "game/bin",
         "bin/libxess.dll", "Installed custom upscaler (1 file(s) added)", true},
        {"a DLL six levels deep is replaced", {{"a/b/c/d/e/f/libxess.dll", "deep original"}},
         "libxess.dll", "game/bin", "a/b/c/d/e/f/libxess.dll",
         "Installed custom upscaler (1 DLL replaced with backup)", false},
        {"a non-DLL upscaler file never replaces files elsewhere",
         {{"data/optiscaler.ini", "other copy"}, {"bin/optiscaler.ini", "old ini"}},
         "optiscaler.ini", "game/bin", "bin/optiscaler.ini",
         "Installed custom upscaler (1 DLL replaced with backup)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameEnv env;
        // The folder must exist, or the row with the outside folder would pass merely because its
        // preferred folder is missing, which is a different rule.
        test::makeDirs(env.t.sub("elsewhere"));
        for (const auto& [rel, data] : c.gameFiles) test::writeFile(env.game + "\\" + rel, data);
        const Tree before = test::snapshotTree(env.game);
        const std::string pack = env.pack(c.pack, "pack file");
        std::string message, error;
        ASSERT_TRUE(installUpscalerPackToGame(pack, env.game, env.t.sub(c.preferred), message, error)) << error;
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(test::readFile(env.game + "\\" + c.expectedAt), "pack file");
        std::vector<std::string> manifest = readUpscalerManifest(env.game);
        // The whole list is compared, so a replaced file that was also listed fails. Entries are
        // relative to the game folder and use forward slashes.
        EXPECT_EQ(manifest, c.listed ? std::vector<std::string>{c.expectedAt} : std::vector<std::string>{});
        EXPECT_TRUE(test::snapshotTree(env.t.sub("elsewhere")).empty());
        // Other copies must keep their content, such as data/optiscaler.ini when the one in bin
        // was replaced, or the DLL that lies too deep to be found. The copy at expectedAt is left
        // out because it now holds the pack's data.
        for (const auto& [rel, data] : c.gameFiles)
            if (rel != c.expectedAt) {
                EXPECT_EQ(test::readFile(env.game + "\\" + rel), data) << rel;
            }

        // Restore gives back exactly the game's files.
        ASSERT_TRUE(restoreGameOriginalUpscalers(env.game, message, error));
        EXPECT_EQ(test::snapshotTree(env.game), before);
        EXPECT_FALSE(hasGameUpscalerBackupOrCustom(env.game));
    }
}

// Three packs go through one game in turn. Each part has to leave the tree equal to the first
// snapshot, because the counts expected in the next part depend on starting from the original
// files.
TEST(UpscalerInstall, FolderAndArchivePacksRoundTrip) {
    GameEnv env;
    const Tree before = test::snapshotTree(env.game);
    const std::string sysTemp = env.t.sub("systemp");
    // Stays in force to the end of the test, so the last check can look in sysTemp for whatever
    // the archive installs left behind.
    test::ScopedTempFolder scopedTemp(sysTemp);

    // A folder pack: hidden files are copied too.
    env.pack("folder/nvngx_dlss.dll", "folder dlss");
    env.pack("folder/OptiScaler.ini", "ini");
    env.pack("folder/.hidden.cfg", "hidden");
    env.pack("folder/plugins/extra.dat", "extra");
    std::string message, error;
    ASSERT_TRUE(installUpscalerPackToGame(env.t.sub("pack/folder"), env.game, env.bin, message, error)) << error;
    // The pack's single DLL replaces two copies. The three added files are OptiScaler.ini,
    // .hidden.cfg and plugins/extra.dat.
    EXPECT_EQ(message, "Installed custom upscaler (2 DLL replaced with backup) (3 file(s) added)");
    EXPECT_EQ(test::readFile(env.game + "\\bin\\.hidden.cfg"), "hidden");
    // Sub-folders of a pack are kept below the preferred folder, so this lands in bin/plugins and
    // not in the game's own plugins folder.
    EXPECT_EQ(test::readFile(env.game + "\\bin\\plugins\\extra.dat"), "extra");
    ASSERT_TRUE(restoreGameOriginalUpscalers(env.game, message, error));
    EXPECT_EQ(message, "Restored original game files (2 backup restored) (3 custom file removed)");
    EXPECT_EQ(test::snapshotTree(env.game), before);

    // A ZIP whose only top-level entry is a folder installs that folder's
    // content; names beginning with '.' are left out.
    ASSERT_TRUE(test::writeZip(env.t.sub("pack/Pack.zip"), {{"PackTop/", ""},
                                                            {"PackTop/nvngx_dlss.dll", "zip dlss"},
                                                            {"PackTop/.hidden.cfg", "hidden"},
                                                            {"PackTop/libxess.dll", "xess"}}));
    ASSERT_TRUE(installUpscalerPackToGame(env.t.sub("pack/Pack.zip"), env.game, env.bin, message, error)) << error;
    // Only libxess.dll counts as added: unlike in the folder pack above, .hidden.cfg is skipped
    // when it comes from an archive.
    EXPECT_EQ(message, "Installed custom upscaler (2 DLL replaced with backup) (1 file(s) added)");
    EXPECT_EQ(test::readFile(env.game + "\\bin\\libxess.dll"), "xess");
    EXPECT_FALSE(pathExistsFollow(env.game + "\\bin\\PackTop"));
    EXPECT_FALSE(pathExistsFollow(env.game + "\\bin\\.hidden.cfg"));
    ASSERT_TRUE(restoreGameOriginalUpscalers(env.game, message, error));
    EXPECT_EQ(test::snapshotTree(env.game), before);

    // Only hidden files: nothing to install, and no temporary folder left.
    ASSERT_TRUE(test::writeZip(env.t.sub("pack/Hidden.zip"), {{".a", "a"}, {"sub/.b", "b"}}));
    // Both entries are hidden by their own names, ".a" at the top and ".b" inside a visible
    // folder. A folder without visible files is not enough to count as a pack.
    EXPECT_FALSE(installUpscalerPackToGame(env.t.sub("pack/Hidden.zip"), env.game, env.bin, message, error));
    EXPECT_EQ(error, "No files found inside the selected upscaler package.");
    std::vector<FsEntry> left;
    listDirNoFollow(sysTemp, left);
    // The same folder served the earlier Pack.zip install, so leftovers of a successful install
    // would show up here too.
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(test::snapshotTree(env.game), before);
}

// Old content in the temporary area must not slip into an install. The stale folders carry
// libxess.dll, a file the archive does not have, so its appearance in the game would show that one
// was reused.
TEST(UpscalerInstall, TemporaryPackFolderIsFreshAndEmpty) {
    GameEnv env;
    const std::string sysTemp = env.t.sub("systemp");
    test::ScopedTempFolder scopedTemp(sysTemp);
    // Stale folders with the names a pack extraction would use right now.
    const int64_t now = nowEpochSeconds();
    // The names hold the time in seconds, and the clock can tick before the install starts. Five
    // names cover that: with now at 1000 they run from 1000 to 1004.
    for (int64_t s = now; s < now + 5; ++s)
        test::writeFile(sysTemp + "\\lumaro_upscaler_" + std::to_string(s) + "\\libxess.dll", "stale");
    ASSERT_TRUE(test::writeZip(env.t.sub("pack/p.zip"), {{"nvngx_dlss.dll", "zip dlss"}}));
    std::string message, error;
    ASSERT_TRUE(installUpscalerPackToGame(env.t.sub("pack/p.zip"), env.game, env.bin, message, error)) << error;
    // A reused folder would also change this text, adding "(1 file(s) added)" for the stale DLL.
    EXPECT_EQ(message, "Installed custom upscaler (2 DLL replaced with backup)");
    EXPECT_FALSE(pathExistsFollow(env.game + "\\bin\\libxess.dll"));
    // The stale folders must be left as they were as well, not emptied to make room.
    for (int64_t s = now; s < now + 5; ++s)
        EXPECT_EQ(test::readFile(sysTemp + "\\lumaro_upscaler_" + std::to_string(s) + "\\libxess.dll"), "stale");
}

// Failed calls are run one after another on the same game, and the single snapshot at the end
// shows that none of them changed it.
TEST(UpscalerInstall, RefusalsLeaveTheGameAlone) {
    GameEnv env;
    const Tree before = test::snapshotTree(env.game);
    std::string message, error;
    EXPECT_FALSE(installUpscalerPackToGame(env.t.sub("pack/none.dll"), env.game, "", message, error));
    EXPECT_EQ(error, "Upscaler package not found: " + env.t.sub("pack/none.dll"));
    const std::string dll = env.pack("nvngx_dlss.dll", "new");
    // No folder and a missing folder are reported alike. An empty string must not be taken as the
    // current directory.
    for (const std::string& folder : {std::string(), env.t.sub("missing")}) {
        EXPECT_FALSE(installUpscalerPackToGame(dll, folder, "", message, error));
        EXPECT_EQ(error, "Game install folder is not accessible on disk.");
    }
    // A drive root is never treated as a game folder.
    error.clear();
    EXPECT_FALSE(installUpscalerPackToGame(dll, "Z:\\", "", message, error));
    // The error text was cleared before the call, so a match has to come from this refusal and not
    // from an earlier one.
    EXPECT_NE(error.find("drive root"), std::string::npos) << error;
    EXPECT_FALSE(pathExistsFollow("Z:\\.lumaro_upscaler_manifest.txt"));
    EXPECT_FALSE(restoreGameOriginalUpscalers(env.t.sub("missing"), message, error));
    EXPECT_EQ(error, "Game directory not found.");
    // Having nothing to restore is a success with its own message, while a missing game folder is
    // a failure.
    ASSERT_TRUE(restoreGameOriginalUpscalers(env.game, message, error));
    EXPECT_EQ(message, "No Lumaro upscaler changes found to restore.");
    EXPECT_EQ(test::snapshotTree(env.game), before);
}

// A file may be replaced only once its original is kept. A copy that cannot be backed up is
// skipped, and the install still succeeds if another copy was written; it fails when none was.
TEST(UpscalerInstall, NeverOverwritesAFileWithoutItsBackup) {
    GameEnv env;
    // bin's backup name is taken by a folder: that copy cannot be backed up.
    test::makeDirs(env.game + "\\bin\\nvngx_dlss.dll.lumaro_orig");
    const std::string dll = env.pack("nvngx_dlss.dll", "new");
    std::string message, error;
    ASSERT_TRUE(installUpscalerPackToGame(dll, env.game, env.bin, message, error)) << error;
    // Only the plugins copy counts. The one in bin was skipped and keeps its original text.
    EXPECT_EQ(message, "Installed custom upscaler (1 DLL replaced with backup)");
    EXPECT_EQ(test::readFile(env.game + "\\bin\\nvngx_dlss.dll"), "original dlss bin");
    EXPECT_EQ(test::readFile(env.game + "\\plugins\\dlss\\nvngx_dlss.dll"), "new");

    // A pack that carries files named like our backups or manifest cannot
    // replace them.
    GameEnv second;
    second.pack("evil/nvngx_dlss.dll", "new");
    second.pack("evil/nvngx_dlss.dll.lumaro_orig", "fake original");
    // If this list were accepted as the game's manifest, restore would take Game.exe for a file
    // added by a pack and delete it.
    second.pack("evil/.lumaro_upscaler_manifest.txt", "Game.exe\n");
    ASSERT_TRUE(installUpscalerPackToGame(second.t.sub("pack/evil"), second.game, "", message, error)) << error;
    // The pack's DLL goes over the original in bin, so a real backup exists there. The pack's own
    // file of that name must not take its place.
    EXPECT_EQ(test::readFile(second.game + "\\bin\\nvngx_dlss.dll.lumaro_orig"), "original dlss bin");
    ASSERT_TRUE(restoreGameOriginalUpscalers(second.game, message, error));
    EXPECT_EQ(test::readFile(second.game + "\\Game.exe"), "exe");
    EXPECT_EQ(test::readFile(second.game + "\\bin\\nvngx_dlss.dll"), "original dlss bin");

    // Nothing could be written at all.
    GameEnv blocked;
    test::makeDirs(blocked.game + "\\bin\\nvngx_dlss.dll.lumaro_orig");
    test::makeDirs(blocked.game + "\\plugins\\dlss\\nvngx_dlss.dll.lumaro_orig");
    const std::string p = blocked.pack("nvngx_dlss.dll", "new");
    // Both copies are blocked, so nothing was written, and that turns the skipped files into an
    // error.
    EXPECT_FALSE(installUpscalerPackToGame(p, blocked.game, blocked.bin, message, error));
    EXPECT_EQ(error, "Could not copy upscaler files into game directory (check folder permissions).");
    EXPECT_EQ(test::readFile(blocked.game + "\\bin\\nvngx_dlss.dll"), "original dlss bin");
}

// The manifest is a plain text file in the game folder, so restore has to check each line before
// deleting what it names. Just one line here, added.txt, is a file inside the game reached without
// a link.
TEST(UpscalerRestore, DeletesOnlyManifestLinesInsideTheGame) {
    GameEnv env;
    test::writeFile(env.t.sub("victim.txt"), "keep");
    test::writeFile(env.t.sub("outside/inner.txt"), "keep");
    test::writeFile(env.game + "\\added.txt", "ours");
    test::writeFile(env.game + "\\a\\b\\c\\d\\e\\x.dll", "pack");
    // This backup is five folders down and not in the manifest, so restore has to find it by its
    // suffix while walking the game.
    test::writeFile(env.game + "\\a\\b\\c\\d\\e\\x.dll.lumaro_orig", "deep original");
    // The result is kept instead of skipping at once, so the other manifest lines are tested even
    // where links cannot be made.
    const bool linked = test::makeSymlink(env.t.sub("outside"), env.game + "\\linked", true);
    // The lines try several ways out: parent steps at the start and after a folder, a full path, a
    // path from the root, a drive without a slash, and a folder link. "sub/../../victim.txt" comes
    // down to "../victim.txt", so looking at the first part alone would miss it.
    test::writeFile(env.game + "\\.lumaro_upscaler_manifest.txt",
                    "added.txt\n"
                    "../victim.txt\n"
                    "sub/../../victim.txt\n" +
                        env.t.sub("victim.txt") + "\n" +
                        "/victim.txt\n"
                        "C:victim.txt\n"
                        "linked/inner.txt\n");
    std::string message, error;
    ASSERT_TRUE(restoreGameOriginalUpscalers(env.game, message, error));
    // Refused lines are not counted: one file removed means added.txt, and one restored means
    // x.dll.
    EXPECT_EQ(message, "Restored original game files (1 backup restored) (1 custom file removed)");
    EXPECT_FALSE(pathExistsFollow(env.game + "\\added.txt"));
    EXPECT_EQ(test::readFile(env.game + "\\a\\b\\c\\d\\e\\x.dll"), "deep original");
    // The manifest goes even though some of its lines were refused, so they are not tried again.
    EXPECT_FALSE(pathExistsFollow(env.game + "\\.lumaro_upscaler_manifest.txt"));
    EXPECT_EQ(test::readFile(env.t.sub("victim.txt")), "keep");
    if (!linked) LUMARO_SKIP_WITHOUT("no links: the link case was not covered");
    EXPECT_EQ(test::readFile(env.t.sub("outside/inner.txt")), "keep");
}

// A link inside the game could carry writes out of it in three ways: through the search for known
// DLLs, through pack files whose path crosses the link, and through the preferred folder.
TEST(UpscalerInstall, LinksInTheGameAreNeverWrittenThrough) {
    GameEnv env;
    // It has the name of a known DLL, so a search that followed the link would find and replace
    // it.
    test::writeFile(env.t.sub("outside/nvngx_dlss.dll"), "outside dll");
    test::writeFile(env.t.sub("outside/sub/keep.txt"), "outside");
    if (!test::makeSymlink(env.t.sub("outside"), env.game + "\\linked", true)) LUMARO_SKIP_WITHOUT("no links");
    const Tree outsideBefore = test::snapshotTree(env.t.sub("outside"));
    env.pack("p/nvngx_dlss.dll", "new");
    // One pack path would overwrite a file behind the link and the next would create one there;
    // the snapshot catches both.
    env.pack("p/linked/sub/keep.txt", "through the link");
    env.pack("p/linked/new.txt", "through the link");
    std::string message, error;
    // The install as a whole still succeeds, because the DLL has ordinary copies to replace.
    ASSERT_TRUE(installUpscalerPackToGame(env.t.sub("pack/p"), env.game, "", message, error)) << error;
    EXPECT_EQ(test::snapshotTree(env.t.sub("outside")), outsideBefore);
    // The preferred folder may not be a link either.
    ASSERT_TRUE(installUpscalerPackToGame(env.pack("libxess.dll", "x"), env.game, env.game + "\\linked",
                                          message, error)) << error;
    EXPECT_EQ(test::snapshotTree(env.t.sub("outside")), outsideBefore);
    // A linked preferred folder is treated like a missing one: the file goes to the top of the
    // game folder.
    EXPECT_EQ(test::readFile(env.game + "\\libxess.dll"), "x");
}

TEST(UpscalerInstall, TheFileListIsNeverWrittenOrRemovedThroughALink) {
    GameEnv env;
    test::writeFile(env.t.sub("outside/list.txt"), "outside list\n");
    const std::string manifest = env.game + "\\.lumaro_upscaler_manifest.txt";
    if (!test::makeSymlink(env.t.sub("outside/list.txt"), manifest, false)) LUMARO_SKIP_WITHOUT("no links");
    // Taken after the link is made, so the refused install must leave the link in place as well.
    const Tree gameBefore = test::snapshotTree(env.game);

    // Install: refused before anything is copied.
    std::string message, error;
    EXPECT_FALSE(installUpscalerPackToGame(env.pack("libxess.dll", "x"), env.game, "", message, error));
    EXPECT_NE(error.find("is a link or folder"), std::string::npos) << error;
    // The list has to be checked before the first copy. Otherwise libxess.dll could end up in the
    // game with no record of it for restore.
    EXPECT_EQ(test::snapshotTree(env.game), gameBefore);
    EXPECT_EQ(test::readFile(env.t.sub("outside/list.txt")), "outside list\n");

    // Restore: the link goes, the file it points to stays.
    EXPECT_TRUE(restoreGameOriginalUpscalers(env.game, message, error)) << error;
    // The no-follow query looks at the link itself, so None means that it is gone and not merely
    // pointing nowhere.
    EXPECT_EQ(fsEntryKindNoFollow(manifest), FsEntryKind::None);
    EXPECT_EQ(test::readFile(env.t.sub("outside/list.txt")), "outside list\n");

    // Without the link the list is written as a plain file, by the side-file road.
    ASSERT_TRUE(installUpscalerPackToGame(env.pack("libxess.dll", "x"), env.game, "", message, error)) << error;
    EXPECT_EQ(fsEntryKindNoFollow(manifest), FsEntryKind::File);
    // One path per line, each ended by a newline. With no preferred folder the file went to the
    // top of the game, so the line is just its name.
    EXPECT_EQ(test::readFile(manifest), "libxess.dll\n");
    // The side file must not remain once the list is in place.
    EXPECT_EQ(fsEntryKindNoFollow(manifest + ".lumaro_part"), FsEntryKind::None);
}
