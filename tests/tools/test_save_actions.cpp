// Backup, restore, import, export and sync of a game's saves, on fixture
// folders, with the real tar.exe for archives.

#include <gtest/gtest.h>

#include <regex>

#include "platform/fs_nofollow.h"
#include "support/capability.h"
#include "platform/host.h"
#include "support/temp_dir.h"
#include "tools/saves.h"
#include "tools_test_util.h"

using namespace ql;
using ql::test::TempDir;
using ql::test::Tree;

namespace {

// Sets up a portable root, a save folder and a sync folder for one game whose id names its backup
// and sync folders. Only the root is created here. The save folder first appears with put(), so a
// fresh fixture stands for a game without saves, which several tests rely on.
struct SaveEnv {
    TempDir t;
    std::string root, saves;
    GameEntry e;
    LauncherConfig cfg;
    SaveEnv() {
        root = t.sub("root");
        saves = t.sub("gamesaves");
        e.id = "hades";
        e.title = "Hades";
        e.savePathOverride = saves;
        cfg.saveSyncDir = t.sub("sync");
        test::makeDirs(root);
    }
    // Each snapshot is one sub-folder here, named by its time stamp.
    std::string backups() const { return t.sub("root/Saves/Backups/hades"); }
    // Parent folders are created as well: put("profiles/p.dat", ...) works on a fresh fixture.
    void put(const std::string& rel, const std::string& data) { test::writeFile(saves + "\\" + rel, data); }
};

// Accepts 2024-01-02_10-00-00 and the same name with two more digits, as in
// 2024-01-02_10-00-00_02. The whole string must match, but only its shape is checked, so a month
// of 99 would pass.
bool isStamp(const std::string& s) {
    static const std::regex re(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}(_\d{2})?)");
    return std::regex_match(s, re);
}

}  // namespace

// Takes two snapshots right after each other, which usually fall in the same second. They still
// need different names, or the second would write into the first.
TEST(SaveBackup, SnapshotsCopyTheTreeAndNeverShareAFolder) {
    SaveEnv env;
    env.put("slot1.sav", "one");
    env.put("profiles/p.dat", "profile");
    std::string first, second, error;
    ASSERT_TRUE(createSaveBackup(env.root, "hades", env.saves, first, error)) << error;
    EXPECT_TRUE(isStamp(first)) << first;
    EXPECT_EQ(test::snapshotTree(env.backups() + "\\" + first), test::snapshotTree(env.saves));

    env.put("slot1.sav", "changed");
    ASSERT_TRUE(createSaveBackup(env.root, "hades", env.saves, second, error)) << error;
    EXPECT_NE(first, second);
    // The first snapshot keeps what it held.
    EXPECT_EQ(test::readFile(env.backups() + "\\" + first + "\\slot1.sav"), "one");
    EXPECT_EQ(test::readFile(env.backups() + "\\" + second + "\\slot1.sav"), "changed");
    std::vector<SaveBackupInfo> list = listSaveBackups(env.root, "hades");
    ASSERT_EQ(list.size(), 2u);
    // The list is newest first. Stamps sort by time as plain text, and a name with a suffix sorts
    // after the bare stamp it extends, so the larger string is the later snapshot.
    EXPECT_EQ(list[0].name, std::max(first, second));
}

// A refused backup must leave no trace: the name passed in keeps its value and the backups folder
// is not created. A folder tree without a single file counts as having no saves.
TEST(SaveBackup, RefusesWithoutSavesAndCreatesNothing) {
    struct Case {
        const char* what;
        bool makeFolder;
        const char* message;
    } cases[] = {
        {"missing folder", false, "Save directory does not exist yet."},
        {"folder with only an empty sub-folder", true, "No save files to back up."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveEnv env;
        if (c.makeFolder) test::makeDirs(env.saves + "\\empty");
        // A marker value, so that a write to name on the failure path would show.
        std::string name = "stale", error;
        EXPECT_FALSE(createSaveBackup(env.root, "hades", env.saves, name, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(name, "stale");
        // Shows that the check for save files comes before the backups folder is made.
        EXPECT_FALSE(isDirectoryFollow(env.backups()));
    }
}

// A linked folder is left out of the snapshot entirely: neither the link nor the files behind it
// appear in the copied tree, only a.sav.
TEST(SaveBackup, DoesNotFollowLinksInTheSaveFolder) {
    SaveEnv env;
    env.put("a.sav", "a");
    test::writeFile(env.t.sub("outside/big.bin"), "not a save");
    if (!test::makeSymlink(env.t.sub("outside"), env.saves + "\\linked", true)) LUMARO_SKIP_WITHOUT("no links");
    std::string name, error;
    ASSERT_TRUE(createSaveBackup(env.root, "hades", env.saves, name, error)) << error;
    EXPECT_EQ(test::snapshotTree(env.backups() + "\\" + name), (Tree{{"a.sav", "a"}}));
    // Removing the snapshot later must not reach the link's target either.
    EXPECT_EQ(test::readFile(env.t.sub("outside/big.bin")), "not a save");
}

TEST(SaveRestore, OverwritesKeepsExtrasAndTakesNoSnapshot) {
    SaveEnv env;
    ASSERT_TRUE(env.cfg.autoBackupBeforeSaveImport);  // a restore never snapshots, setting or not
    // Made by hand, not by createSaveBackup. listSaveBackups still counts it, which is why the
    // expected count below is 1 and not 0.
    const std::string snap = env.backups() + "\\2024-01-02_10-00-00";
    test::writeFile(snap + "\\a.sav", "old");
    test::writeFile(snap + "\\sub\\b.sav", "old b");
    env.put("a.sav", "new");
    env.put("extra.sav", "extra");
    std::string error;
    ASSERT_TRUE(restoreSaveBackup(snap, env.saves, error)) << error;
    EXPECT_EQ(test::snapshotTree(env.saves),
              (Tree{{"a.sav", "old"}, {"sub/b.sav", "old b"}, {"extra.sav", "extra"}}));
    EXPECT_EQ(listSaveBackups(env.root, "hades").size(), 1u);
    // The snapshot is copied, not moved, so it can be restored again.
    EXPECT_EQ(test::snapshotTree(snap), (Tree{{"a.sav", "old"}, {"sub/b.sav", "old b"}}));
}

// This overload takes the configuration and, when autoBackupBeforeSaveImport is on, saves the
// current files under a new stamp before overwriting them. The name comes back in the last
// argument, so the caller can offer an undo.
TEST(SaveRestore, InterfaceRestoreSnapshotsTheCurrentSavesFirst) {
    SaveEnv env;
    const std::string snap = env.backups() + "\\2024-01-02_10-00-00";
    test::writeFile(snap + "\\a.sav", "old");
    env.put("a.sav", "current");
    std::string error, undoName;
    ASSERT_TRUE(restoreSaveBackup(env.root, "hades", env.cfg, snap, env.saves, error, undoName)) << error;
    EXPECT_EQ(test::readFile(env.saves + "\\a.sav"), "old");
    ASSERT_TRUE(isStamp(undoName)) << undoName;
    // Holding "current" and not "old" proves that the snapshot was taken before the copy.
    EXPECT_EQ(test::readFile(env.backups() + "\\" + undoName + "\\a.sav"), "current");

    // Undo: restoring that snapshot brings the overwritten save back.
    std::string again;
    ASSERT_TRUE(restoreSaveBackup(env.root, "hades", env.cfg, env.backups() + "\\" + undoName, env.saves,
                                  error, again))
        << error;
    EXPECT_EQ(test::readFile(env.saves + "\\a.sav"), "current");

    // Setting off: no snapshot.
    env.cfg.autoBackupBeforeSaveImport = false;
    const size_t before = listSaveBackups(env.root, "hades").size();
    ASSERT_TRUE(restoreSaveBackup(env.root, "hades", env.cfg, snap, env.saves, error, again)) << error;
    // The undo above wrote to the same variable with the setting on. Being empty now shows that
    // the call clears it when it makes no snapshot, so a caller cannot mistake an earlier name for
    // a new one.
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(listSaveBackups(env.root, "hades").size(), before);

    // The snapshot cannot be made (a file blocks the backups folder): nothing is overwritten.
    SaveEnv blocked;
    blocked.put("a.sav", "precious");
    test::writeFile(blocked.t.sub("elsewhere/a.sav"), "old");
    test::writeFile(blocked.t.sub("root/Saves/Backups/hades"), "in the way");
    // The source lies outside the backups folder because a file takes that folder's path here. It
    // is a valid source, so the refusal comes from the snapshot step.
    EXPECT_FALSE(restoreSaveBackup(blocked.root, "hades", blocked.cfg, blocked.t.sub("elsewhere"),
                                   blocked.saves, error, again));
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(test::readFile(blocked.saves + "\\a.sav"), "precious");
}

// The target is created together with its parents, but only after the snapshot is known to exist.
// A refused restore therefore leaves no empty save folder behind, which could later be taken for a
// real one.
TEST(SaveRestore, CreatesTheSaveFolderAndRefusesAMissingSnapshot) {
    SaveEnv env;
    const std::string saves = env.t.sub("deep/new/saves");
    test::writeFile(env.backups() + "\\s\\a.sav", "old");
    std::string error;
    ASSERT_TRUE(restoreSaveBackup(env.backups() + "\\s", saves, error)) << error;
    EXPECT_EQ(test::readFile(saves + "\\a.sav"), "old");

    const std::string untouched = env.t.sub("never/made");
    EXPECT_FALSE(restoreSaveBackup(env.backups() + "\\missing", untouched, error));
    EXPECT_EQ(error, "Backup folder not found.");
    EXPECT_EQ(fsEntryKindNoFollow(untouched), FsEntryKind::None);
}

// One file that cannot be written makes the whole restore report failure, yet the remaining files
// are still copied. Callers must treat false as "possibly half restored", not as "nothing
// changed".
TEST(SaveRestore, PartialCopyFailsAndLinksAreNotFollowed) {
    SaveEnv env;
    const std::string snap = env.backups() + "\\s";
    test::writeFile(snap + "\\a.sav", "old a");
    test::writeFile(snap + "\\b.sav", "old b");
    test::makeDirs(env.saves + "\\a.sav\\inside");  // a folder where the snapshot has a file
    test::writeFile(env.t.sub("outside/keep.txt"), "keep");
    // The result is kept and looked at only further down, so the partial-copy checks also run
    // where links cannot be created. The restore fails either way because of a.sav.
    const bool links = test::makeSymlink(env.t.sub("outside"), snap + "\\linked", true);
    std::string error;
    EXPECT_FALSE(restoreSaveBackup(snap, env.saves, error));
    EXPECT_FALSE(error.empty());
    // What could be copied was; the folder in the way and the link target stay as they were.
    EXPECT_EQ(test::readFile(env.saves + "\\b.sav"), "old b");
    EXPECT_TRUE(isDirectoryFollow(env.saves + "\\a.sav\\inside"));
    if (!links) LUMARO_SKIP_WITHOUT("no links: the link case was not covered");
    // The link is neither recreated in the save folder nor replaced by a copy of its target.
    EXPECT_EQ(fsEntryKindNoFollow(env.saves + "\\linked"), FsEntryKind::None);
    EXPECT_EQ(test::snapshotTree(env.t.sub("outside")), (Tree{{"keep.txt", "keep"}}));
}

// With the target equal to the snapshot or below it, the copy would write into the folder it is
// reading from. Both forms are refused, and the snapshot's files must be the same afterwards.
TEST(SaveRestore, RefusesASaveFolderInsideTheSnapshot) {
    SaveEnv env;
    const std::string snap = env.backups() + "\\s";
    test::writeFile(snap + "\\a.sav", "old");
    const Tree before = test::snapshotTree(snap);
    for (const std::string& target : {snap, snap + "\\nested"}) {
        SCOPED_TRACE(target);
        std::string error;
        EXPECT_FALSE(restoreSaveBackup(snap, target, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(test::snapshotTree(snap), before);
    }
}

// The four imports go into one save folder in turn, so each expected tree also contains the files
// of the cases before it. Moving or inserting a case means changing the trees after it.
TEST(SaveImport, FolderFileAndArchives) {
    struct Case {
        const char* what;
        std::string source;  // relative to the fixture
        Tree expected;       // save folder afterwards
    };
    SaveEnv env;
    // Sources.
    test::writeFile(env.t.sub("src/PackDir/slot1.sav"), "from folder");
    test::writeFile(env.t.sub("src/PackDir/sub/slot2.sav"), "nested");
    test::writeFile(env.t.sub("src/profile.sav"), "single");
    // "deep/" is a folder entry. It has no counterpart in the expected trees, which list files
    // only.
    ASSERT_TRUE(test::writeZip(env.t.sub("src/pack.zip"),
                               {{"zipped.sav", "from zip"}, {"deep/", ""}, {"deep/z.sav", "zz"}}));
    bool pyOk = false;
    // The helper supplies sys.argv[1], the file for the script's output; the path listed below
    // arrives as sys.argv[2]. The mode 'w:gz' names the compression itself, so the upper-case file
    // name does not affect the format.
    test::runHostPython(
        "import sys, tarfile, io\n"
        "with tarfile.open(sys.argv[2], 'w:gz') as t:\n"
        "    data = b'from tar.gz'\n"
        "    info = tarfile.TarInfo('tgz.sav'); info.size = len(data)\n"
        "    t.addfile(info, io.BytesIO(data))\n"
        "open(sys.argv[1], 'w').write('ok')\n",
        {test::linuxPathOf(env.t.sub("src")) + "/Pack.TAR.GZ"}, pyOk);
    ASSERT_TRUE(pyOk) << "host python did not run";

    // With backups off, every import below must hand back an empty backupName.
    env.cfg.autoBackupBeforeSaveImport = false;
    std::vector<Case> cases = {
        {"folder contents, not the folder", "src/PackDir",
         {{"slot1.sav", "from folder"}, {"sub/slot2.sav", "nested"}}},
        {"single file replaces its namesake", "src/profile.sav",
         {{"slot1.sav", "from folder"}, {"sub/slot2.sav", "nested"}, {"profile.sav", "single"}}},
        {"zip through tar.exe", "src/pack.zip",
         {{"slot1.sav", "from folder"}, {"sub/slot2.sav", "nested"}, {"profile.sav", "single"},
          {"zipped.sav", "from zip"}, {"deep/z.sav", "zz"}}},
        {"tar.gz in any letter case", "src/Pack.TAR.GZ",
         {{"slot1.sav", "from folder"}, {"sub/slot2.sav", "nested"}, {"profile.sav", "single"},
          {"zipped.sav", "from zip"}, {"deep/z.sav", "zz"}, {"tgz.sav", "from tar.gz"}}},
    };
    // Written before the first import so that the single-file case has a namesake to replace.
    env.put("profile.sav", "to be replaced");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each pass, so a non-empty value afterwards comes from this import and not
        // from an earlier one.
        env.e.lastSaveImport.clear();
        std::string error, backupName = "x";
        ASSERT_TRUE(importSaveFromSource(env.root, env.e, env.cfg, env.t.sub(c.source), error, backupName))
            << error;
        EXPECT_TRUE(backupName.empty());
        Tree expected = c.expected;
        // Applies to the first case alone, whose tree does not list profile.sav: the old file is
        // still there until the second import replaces it with "single".
        if (!expected.count("profile.sav")) expected["profile.sav"] = "to be replaced";
        EXPECT_EQ(test::snapshotTree(env.saves), expected);
        EXPECT_FALSE(env.e.lastSaveImport.empty());
    }
    std::string error, backupName;
    EXPECT_FALSE(importSaveFromSource(env.root, env.e, env.cfg, env.t.sub("src/none.sav"), error, backupName));
    EXPECT_EQ(error, "Selected save file or folder does not exist.");
}

// backupName tells the caller whether there is a snapshot to go back to. It must be empty both
// when there was nothing to back up and when the backup failed, and a failed backup must stop the
// import before it writes.
TEST(SaveImport, BacksUpFirstAndReportsOnlyARealBackup) {
    SaveEnv env;
    test::writeFile(env.t.sub("src/slot.sav"), "imported");
    std::string error, backupName;

    // Nothing to keep yet: no snapshot, empty name.
    ASSERT_TRUE(importSaveFromSource(env.root, env.e, env.cfg, env.t.sub("src/slot.sav"), error, backupName))
        << error;
    EXPECT_TRUE(backupName.empty());

    // Saves present: snapshot first, its name reported.
    env.put("slot.sav", "mine");
    ASSERT_TRUE(importSaveFromSource(env.root, env.e, env.cfg, env.t.sub("src/slot.sav"), error, backupName))
        << error;
    ASSERT_FALSE(backupName.empty());
    // The snapshot has the player's own file and not the imported one, so it was made before the
    // copy.
    EXPECT_EQ(test::readFile(env.backups() + "\\" + backupName + "\\slot.sav"), "mine");

    // The snapshot cannot be made (a file blocks the backups folder): nothing is overwritten.
    SaveEnv blocked;
    blocked.put("slot.sav", "precious");
    test::writeFile(blocked.t.sub("root/Saves/Backups/hades"), "in the way");
    test::writeFile(blocked.t.sub("src/slot.sav"), "imported");
    // A non-empty start value, so the check below proves that the failing call clears it.
    backupName = "x";
    EXPECT_FALSE(importSaveFromSource(blocked.root, blocked.e, blocked.cfg, blocked.t.sub("src/slot.sav"),
                                      error, backupName));
    EXPECT_TRUE(backupName.empty());
    EXPECT_EQ(test::readFile(blocked.saves + "\\slot.sav"), "precious");
}

// Without an override and with no game folder set, the import falls back to a folder under
// root/Saves. That folder is named after the id, "hades", and not after the title, and it is
// created on demand.
TEST(SaveImport, IntoThePortableSlotCreatesIt) {
    SaveEnv env;
    env.e.savePathOverride.clear();
    env.e.title = "Zq Import Slot Test 4471";
    env.e.folderRel.clear();
    test::writeFile(env.t.sub("src/a.sav"), "a");
    std::string error, backupName;
    ASSERT_TRUE(importSaveFromSource(env.root, env.e, env.cfg, env.t.sub("src/a.sav"), error, backupName))
        << error;
    EXPECT_EQ(test::readFile(env.t.sub("root/Saves/hades/a.sav")), "a");
}

// Imports archives whose names or links lead out of the extraction folder. Whether tar refuses the
// archive or extracts part of it, the same checks apply: nothing outside has changed and no link
// has reached the save folder.
TEST(SaveImport, HostileArchivesTouchNothingOutsideTheirTarget) {
    struct Case {
        const char* what;
        std::vector<test::ZipItem> items;  // "@out" in a link target = the outside folder
        bool mayFail;                      // tar itself may refuse the whole archive
    };
    const std::vector<Case> cases = {
        {"parent steps", {{"good.sav", "good"}, {"../escape1.txt", "x"}, {"../../escape2.txt", "x"}}, true},
        {"root and drive", {{"good.sav", "good"}, {"/abs_escape.txt", "x"}, {"C:/drive_escape.txt", "x"}}, true},
        {"links alone", {{"good.sav", "good"}, {"out", "@out", true}, {"rel", "../../outside", true}}, false},
        {"writes through links",
         {{"good.sav", "good"}, {"out", "@out", true}, {"out/keep.txt", "overwritten"},
          {"rel", "../../outside", true}, {"rel/keep.txt", "overwritten"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveEnv env;
        env.cfg.autoBackupBeforeSaveImport = false;
        const std::string sysTemp = env.t.sub("systemp");
        // Gives this pass a temporary folder of its own, so the check for leftovers at the end
        // sees only what this import created.
        test::ScopedTempFolder scopedTemp(sysTemp);
        test::writeFile(env.t.sub("outside/keep.txt"), "keep");
        std::vector<test::ZipItem> items = c.items;
        // The outside folder has a different path in each fixture, so the table holds "@out" and
        // the real path is filled in here, on a copy because the cases are const.
        for (test::ZipItem& it : items)
            if (it.data == "@out") it.data = test::linuxPathOf(env.t.sub("outside"));
        ASSERT_TRUE(test::writeZip(env.t.sub("src/evil.zip"), items));
        const Tree outsideBefore = test::snapshotTree(env.t.sub("outside"));
        std::string error, backupName;
        bool ok = importSaveFromSource(env.root, env.e, env.cfg, env.t.sub("src/evil.zip"), error, backupName);
        // Only "links alone" must succeed: its links are to be dropped while good.sav is still
        // imported.
        if (!c.mayFail) {
            EXPECT_TRUE(ok) << error;
        }
        // If the import reports success, the ordinary file must really have arrived.
        if (ok) {
            EXPECT_EQ(test::readFile(env.saves + "\\good.sav"), "good");
        }
        // Entries may land only in the save folder, and never as links.
        for (const auto& [rel, data] : test::snapshotTree(env.saves)) EXPECT_NE(data, "<link>") << rel;
        EXPECT_EQ(test::snapshotTree(env.t.sub("outside")), outsideBefore);
        // Looks for each name where its steps could lead. From a folder directly below systemp,
        // "../escape1.txt" lands in systemp and "../../escape2.txt" in the fixture folder, while
        // the rooted names would land at the top of drive C.
        for (const char* name : {"escape1.txt", "escape2.txt", "abs_escape.txt", "drive_escape.txt"}) {
            EXPECT_EQ(fsEntryKindNoFollow(env.t.sub(name)), FsEntryKind::None) << name;
            EXPECT_EQ(fsEntryKindNoFollow(sysTemp + "\\" + name), FsEntryKind::None) << name;
            EXPECT_EQ(fsEntryKindNoFollow(std::string("C:\\") + name), FsEntryKind::None) << name;
        }
        std::vector<FsEntry> left;
        listDirNoFollow(sysTemp, left);
        EXPECT_TRUE(left.empty()) << "temporary extraction folder left behind";
    }
}

// Reads the pack with Python's zipfile instead of the program's own code, so the archive is shown
// to be readable by another tool and not just by its writer.
TEST(SaveExport, PackReadsBackWithPythonZipfile) {
    SaveEnv env;
    std::string zipPath, error;
    EXPECT_FALSE(exportSavePack(env.root, env.e, env.saves, zipPath, error));
    EXPECT_EQ(error, "No save files found to export.");

    env.put("slot1.sav", "one");
    env.put("sub/slot2.sav", "two");
    test::writeFile(env.t.sub("outside/secret.txt"), "secret");
    // The result is not checked because the expected listing is the same with or without the link:
    // files behind it must not be packed.
    test::makeSymlink(env.t.sub("outside"), env.saves + "\\linked", true);
    ASSERT_TRUE(exportSavePack(env.root, env.e, env.saves, zipPath, error)) << error;
    const std::string name = zipPath.substr(zipPath.find_last_of("\\/") + 1);
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(hades_saves_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}(_\d{2})?\.zip)")))
        << name;
    // The extra 1 drops the separator: for "D:\E\a.zip", 10 - 5 - 1 leaves the 4 characters
    // "D:\E". The folders are compared by identity, so a different spelling of the same path still
    // matches.
    EXPECT_TRUE(isSamePathIdentity(zipPath.substr(0, zipPath.size() - name.size() - 1),
                                   env.t.sub("root/Saves/Exports")));

    bool ok = false;
    // Brings entry names to one form before comparing: "./sub/slot2.sav" becomes "sub/slot2.sav"
    // and folder entries are dropped. lstrip removes all leading dots and slashes, so fixture
    // files must not have names that begin with a dot.
    std::string listing = test::runHostPython(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[2])\n"
        "lines = sorted(n.replace('\\\\', '/').lstrip('./') + '=' + z.read(n).decode()\n"
        "               for n in z.namelist() if not n.endswith('/'))\n"
        "open(sys.argv[1], 'w').write('\\n'.join(lines) + '\\n')\n",
        {test::linuxPathOf(zipPath)}, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(listing, "slot1.sav=one\nsub/slot2.sav=two\n");

    // A second export in the same second does not replace the first.
    std::string second;
    ASSERT_TRUE(exportSavePack(env.root, env.e, env.saves, second, error)) << error;
    EXPECT_NE(second, zipPath);
    EXPECT_TRUE(pathExistsFollow(zipPath));
}

// Uses 250 files because the reported number stops at 200. The limit applies to the count alone:
// the tree comparison shows that all 250 were copied, so the count must not be used to verify a
// sync.
TEST(SaveSync, PushThenPullRoundTrip) {
    SaveEnv env;
    for (int i = 0; i < 250; ++i) env.put("s/f" + std::to_string(i) + ".sav", std::to_string(i));
    std::string message;
    ASSERT_TRUE(pushSavesToSyncDir(env.root, env.e, env.cfg, message)) << message;
    EXPECT_EQ(message, "Synced 200 save file(s) to shared folder for Hades");
    EXPECT_FALSE(env.e.lastSaveSync.empty());
    const std::string synced = env.t.sub("sync/Lumaro-Saves/hades");
    EXPECT_EQ(test::snapshotTree(synced), test::snapshotTree(env.saves));  // all 250
    int count = 0;
    EXPECT_TRUE(hasSyncedSavesInSyncDir("hades", env.cfg, count));
    EXPECT_EQ(count, 200);

    // Another PC: its own saves get a snapshot before the pull overwrites them.
    SaveEnv other;
    // Both fixtures now share one sync folder while each keeps its own root and saves, like two
    // machines.
    other.cfg.saveSyncDir = env.cfg.saveSyncDir;
    other.put("s/f1.sav", "local progress");
    other.put("local_only.sav", "mine");
    ASSERT_TRUE(pullSavesFromSyncDir(other.root, other.e, other.cfg, message)) << message;
    EXPECT_EQ(message, "Pulled synced saves from shared folder for Hades");
    // The loop above wrote each file's index as its content, so f1.sav holds "1" once the pull has
    // replaced the local version.
    EXPECT_EQ(test::readFile(other.saves + "\\s\\f1.sav"), "1");
    // A pull merges like a restore does: files that exist only on this machine stay.
    EXPECT_EQ(test::readFile(other.saves + "\\local_only.sav"), "mine");
    std::vector<SaveBackupInfo> snaps = listSaveBackups(other.root, "hades");
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(test::readFile(snaps[0].path + "\\s\\f1.sav"), "local progress");
}

// Walks through the refusals with their exact messages, so changing a text means changing it here
// too. A refused push or pull must also leave lastSaveSync empty, or the entry would claim a sync
// that did not happen.
TEST(SaveSync, RefusalsAndEdges) {
    SaveEnv env;
    std::string message;
    // Starts at a value that is not zero, so the check below shows that count is reset even when
    // no sync folder is set.
    int count = 7;

    LauncherConfig noSync = env.cfg;
    noSync.saveSyncDir.clear();
    EXPECT_FALSE(pushSavesToSyncDir(env.root, env.e, noSync, message));
    EXPECT_EQ(message, "Set a Cloud / Shared Save Sync Folder first (Syncthing, OneDrive, NAS, or USB).");
    EXPECT_FALSE(pullSavesFromSyncDir(env.root, env.e, noSync, message));
    EXPECT_EQ(message, "Set a Cloud / Shared Save Sync Folder first.");
    EXPECT_FALSE(hasSyncedSavesInSyncDir("hades", noSync, count));
    EXPECT_EQ(count, 0);

    EXPECT_FALSE(pushSavesToSyncDir(env.root, env.e, env.cfg, message));
    EXPECT_EQ(message, "No local save files found for Hades to sync.");
    EXPECT_FALSE(pullSavesFromSyncDir(env.root, env.e, env.cfg, message));
    EXPECT_EQ(message, "No synced saves found in shared folder for Hades.");
    EXPECT_TRUE(env.e.lastSaveSync.empty());

    // An empty entry folder in the sync folder is pulled and stamped.
    test::makeDirs(env.t.sub("sync/Lumaro-Saves/hades"));
    EXPECT_TRUE(pullSavesFromSyncDir(env.root, env.e, env.cfg, message)) << message;
    EXPECT_FALSE(env.e.lastSaveSync.empty());
    // An empty id must not match, although Lumaro-Saves itself exists by now.
    EXPECT_FALSE(hasSyncedSavesInSyncDir("", env.cfg, count));

    // An id that is not one plain name stays inside Lumaro-Saves.
    env.put("a.sav", "a");
    // Joined unchanged, this id would lead from sync\Lumaro-Saves up two levels to "escaped" in
    // the fixture folder. The push must use only the last part and write to Lumaro-Saves\escaped.
    env.e.id = "..\\..\\escaped";
    ASSERT_TRUE(pushSavesToSyncDir(env.root, env.e, env.cfg, message)) << message;
    EXPECT_EQ(fsEntryKindNoFollow(env.t.sub("escaped")), FsEntryKind::None);
    EXPECT_EQ(test::readFile(env.t.sub("sync/Lumaro-Saves/escaped/a.sav")), "a");
}

// The link stands in turn at the shared Lumaro-Saves folder and at the game's own folder inside
// it. Both belong to the path a push builds itself, so both must be checked before files are
// written.
TEST(SaveSync, PushRefusesALinkAtTheFoldersItNames) {
    struct Case {
        const char* linkRel;  // below the sync folder
    } cases[] = {{"Lumaro-Saves"}, {"Lumaro-Saves\\hades"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linkRel);
        SaveEnv env;
        env.put("a.sav", "a");
        const std::string elsewhere = env.t.sub("elsewhere");
        test::makeDirs(elsewhere);
        const std::string link = env.cfg.saveSyncDir + "\\" + c.linkRel;
        // Creates everything above the link as real folders: the sync folder in the first case,
        // and Lumaro-Saves inside it in the second.
        test::makeDirs(link.substr(0, link.rfind('\\')));
        if (!test::makeSymlink(elsewhere, link, true)) LUMARO_SKIP_WITHOUT("no links");
        std::string message;
        EXPECT_FALSE(pushSavesToSyncDir(env.root, env.e, env.cfg, message));
        // Only the start of the message is compared; the detail after it is left open.
        EXPECT_NE(message.find("Sync push failed: "), std::string::npos) << message;
        EXPECT_TRUE(test::snapshotTree(elsewhere).empty()) << "nothing written through the link";
        // A failed push must not be stamped as a sync.
        EXPECT_TRUE(env.e.lastSaveSync.empty());
    }
}
