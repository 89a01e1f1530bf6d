// Every copy into an existing folder (save restores, sync push and pull,
// save imports, a game folder import) meets a folder link and a file link in
// that folder: nothing is written through them and the call fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "support/capability.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/import.h"
#include "support/temp_dir.h"
#include "tools/saves.h"
#include "tools_test_util.h"

using namespace ql;
using ql::test::TempDir;
using ql::test::Tree;

namespace {

// Every entry below dir ('/' separators, folders end in '/'), sorted: shows
// folders made through a link as well as files.
std::vector<std::string> entriesOf(const std::string& dir) {
    std::vector<FsEntry> all;
    walkTreeNoFollow(dir, WalkOptions{}, all);
    std::vector<std::string> out;
    for (const FsEntry& e : all) {
        std::string rel = toForwardSlashes(e.relPath);
        if (e.kind == FsEntryKind::Dir) rel += "/";
        out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Holds the folders for one case below a single temporary directory: portable root, game saves,
// sync folder, and the outside folder the links point to. The temporary directory is declared
// first because the path members are initialised from it, and members are initialised in
// declaration order.
struct LinkEnv {
    TempDir t;
    std::string root = t.sub("root");
    std::string saves = t.sub("gamesaves");
    std::string outside = t.sub("outside");
    GameEntry e;
    LauncherConfig cfg;
    LinkEnv() {
        e.id = "hades";
        e.title = "Hades";
        e.savePathOverride = saves;
        cfg.saveSyncDir = t.sub("sync");
        test::makeDirs(root + "\\Games");
        test::writeFile(outside + "\\secret.txt", "secret");
        test::writeFile(outside + "\\file.txt", "file");
    }
    // The folder push writes to and pull reads from. Its last part must match the entry id set in
    // the constructor.
    std::string syncGame() const { return t.sub("sync/Lumaro-Saves/hades"); }

    // What every operation brings in: one plain file, files below a folder
    // the destination has as a link, and a file the destination has as a link.
    static void fillSource(const std::string& dir) {
        test::writeFile(dir + "\\plain.sav", "plain");
        // The outside folder has a secret.txt too, so a write through linkdir would change that
        // file's content, while deeper\new.txt would add a new folder and file there.
        test::writeFile(dir + "\\linkdir\\secret.txt", "overwritten");
        test::writeFile(dir + "\\linkdir\\deeper\\new.txt", "new");
        test::writeFile(dir + "\\filelink.txt", "overwritten");
    }
    // Creates the destination if needed, then puts a folder link and a file link in it under the
    // names fillSource uses. Returns false when either link could not be made.
    bool plantLinks(const std::string& dir) {
        test::makeDirs(dir);
        return test::makeSymlink(outside, dir + "\\linkdir", true) &&
               test::makeSymlink(outside + "\\file.txt", dir + "\\filelink.txt", false);
    }
};

}  // namespace

// Every case runs through the same loop: prepare fills the source and names the destination, the
// loop plants the links there, and run performs the operation. To cover another copying operation,
// add a case with these two functions; the checks below apply unchanged.
TEST(CopyIntoLinks, NoOperationWritesThroughALinkInItsDestination) {
    struct Case {
        const char* what;
        // Fills the source, returns the destination folder holding the links.
        std::function<std::string(LinkEnv&)> prepare;
        // Runs the operation; false when it reported a failure.
        std::function<bool(LinkEnv&, std::string&)> run;
    };
    const std::vector<Case> cases = {
        {"restore",
         [](LinkEnv& env) {
             LinkEnv::fillSource(env.t.sub("snap"));
             return env.saves;
         },
         [](LinkEnv& env, std::string& error) { return restoreSaveBackup(env.t.sub("snap"), env.saves, error); }},
        {"restore with a snapshot first",
         [](LinkEnv& env) {
             LinkEnv::fillSource(env.t.sub("snap"));
             // Gives the save folder a file of its own, so this overload has something to snapshot
             // before it copies. The planted links are in the folder by then as well.
             test::writeFile(env.saves + "\\current.sav", "current");
             return env.saves;
         },
         [](LinkEnv& env, std::string& error) {
             std::string backupName;
             return restoreSaveBackup(env.root, "hades", env.cfg, env.t.sub("snap"), env.saves, error, backupName);
         }},
        {"sync push",
         [](LinkEnv& env) {
             LinkEnv::fillSource(env.saves);
             return env.syncGame();
         },
         [](LinkEnv& env, std::string& message) { return pushSavesToSyncDir(env.root, env.e, env.cfg, message); }},
        {"sync pull",
         [](LinkEnv& env) {
             LinkEnv::fillSource(env.syncGame());
             return env.saves;
         },
         [](LinkEnv& env, std::string& message) { return pullSavesFromSyncDir(env.root, env.e, env.cfg, message); }},
        {"import from a folder",
         [](LinkEnv& env) {
             LinkEnv::fillSource(env.t.sub("picked"));
             return env.saves;
         },
         [](LinkEnv& env, std::string& error) {
             std::string backupName;
             return importSaveFromSource(env.root, env.e, env.cfg, env.t.sub("picked"), error, backupName);
         }},
        {"import from a zip",
         [](LinkEnv& env) {
             LinkEnv::fillSource(env.t.sub("packed"));
             std::string error;
             // EXPECT rather than ASSERT, because a googletest ASSERT returns without a value and
             // this lambda must return a string.
             EXPECT_TRUE(createZipFromDir(env.t.sub("packed"), env.t.sub("saves.zip"), error)) << error;
             return env.saves;
         },
         [](LinkEnv& env, std::string& error) {
             std::string backupName;
             return importSaveFromSource(env.root, env.e, env.cfg, env.t.sub("saves.zip"), error, backupName);
         }},
        {"game folder into an existing game folder",
         [](LinkEnv& env) {
             LinkEnv::fillSource(env.t.sub("src/Game"));
             // The import keeps the name of the source folder, so Games\Game is where src/Game is
             // merged.
             return env.root + "\\Games\\Game";
         },
         [](LinkEnv& env, std::string& message) {
             return importGameFolder(env.t.sub("src/Game"), "", env.root, env.cfg, message, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case, so files and links left by one operation cannot affect the
        // next.
        LinkEnv env;
        const std::string dest = c.prepare(env);
        if (!env.plantLinks(dest)) LUMARO_SKIP_WITHOUT("cannot create symbolic links here");
        const Tree outsideBefore = test::snapshotTree(env.outside);
        // The tree snapshot compares file contents and does not list folders. The entry list also
        // shows an empty folder, such as "linkdir"'s "deeper/", created outside without a file in
        // it.
        const std::vector<std::string> outsideEntries = entriesOf(env.outside);

        std::string message;
        // The call must both return false and give a message, since a copy that left files out
        // must not look complete to the user.
        EXPECT_FALSE(c.run(env, message));
        EXPECT_FALSE(message.empty());

        EXPECT_EQ(test::snapshotTree(env.outside), outsideBefore);
        EXPECT_EQ(entriesOf(env.outside), outsideEntries);
        // The links must survive as links. Replacing them with a real folder and file would also
        // leave the outside folder unchanged, so the checks above would not notice it.
        EXPECT_EQ(fsEntryKindNoFollow(dest + "\\linkdir"), FsEntryKind::Link);
        EXPECT_EQ(fsEntryKindNoFollow(dest + "\\filelink.txt"), FsEntryKind::Link);
        // What could be copied was.
        EXPECT_EQ(test::readFile(dest + "\\plain.sav"), "plain");
    }
}
