// Save folder resolution order and the two listings.

#include <gtest/gtest.h>

#include <map>

#include "platform/fs_nofollow.h"
#include "support/capability.h"
#include "support/temp_dir.h"
#include "tools/saves.h"
#include "tools_test_util.h"

using namespace ql;
using ql::test::TempDir;

namespace {

// Sets up one fixture per row and names the folder resolveGameSaveDir must pick in it. The rows
// fill the fields by position, so a field added or moved in the middle shifts the values after it,
// and since most are strings the mistake can still compile. A row may stop early: left out at the
// end, exists is true and isCustom is false.
struct ResolveCase {
    const char* what;
    // An expected path that is not listed here, or inside one of these folders, stays missing, and
    // such rows must expect exists to be false.
    std::vector<std::string> dirs;  // folders to create, relative to the fixture
    std::string title = "Hades";
    std::string id = "hades";
    // An empty value and "." both switch off the search of the games folder. The rows with "x"
    // name a folder that is not created, so that step finds nothing and the title or id decides.
    std::string folderRel = "Hades";
    std::string hostInstallDir;     // relative to the fixture when set
    std::string overrideDir;        // "@" + rel = absolute fixture path
    std::string label;
    std::string path;               // relative to the fixture
    bool exists = true;
    bool isCustom = false;
};

}  // namespace

// Rows that create two candidates check which place wins, such as docs/Hades against docs/My
// Games/Hades. Rows with a single candidate check that the place is searched at all. The odd
// titles and ids must end in the portable slot under root/Saves.
TEST(SaveResolve, FollowsTheOrderOfPlaces) {
    // The entry's prefix lies under root and is found by id, hence "hades" in the path. The same
    // string builds the created folder and the expected one, so the two cannot drift apart.
    const std::string prefixDocs = "root/Prefixes/hades/pfx/drive_c/users/steamuser/Documents";
    const std::vector<ResolveCase> cases = {
        {"relative override decides alone, even when missing",
         {"root/Games/Hades/saves"}, "Hades", "hades", "Hades", "", "MySaves",
         "Custom Save Folder", "root/MySaves", false, true},
        {"absolute override is used unchanged",
         {"abs/elsewhere"}, "Hades", "hades", "Hades", "", "@abs/elsewhere",
         "Custom Save Folder", "abs/elsewhere", true, true},
        {"game folder: table order, saves before SaveGames",
         {"root/Games/Hades/SaveGames", "root/Games/Hades/saves", "docs/Hades"}, "Hades", "hades",
         "Hades", "", "", "Game Folder (saves)", "root/Games/Hades/saves"},
        // Letter case is ignored here, so the table's first spelling wins.
        {"host install folder is the game folder",
         {"host/Game/Profiles"}, "Hades", "hades", "Hades", "host/Game", "",
         "Game Folder (profiles)", "host/Game/Profiles"},
        {"folderRel '.' never searches the game folder",
         {"host/Game/saves"}, "Hades", "hades", ".", "host/Game", "",
         "Portable Lumaro Save Slot", "root/Saves/hades", false},
        {"entry without a folder does not search the games folder",
         {"root/Games/saves"}, "Hades", "hades", "", "", "",
         "Portable Lumaro Save Slot", "root/Saves/hades", false},
        {"no save sub-folder falls through to Documents",
         {"root/Games/Hades/bin", "docs/Hades"}, "Hades", "hades", "Hades", "", "",
         "Documents (Hades)", "docs/Hades"},
        {"GTA names come before the title",
         {"docs/GTA Vice City", "docs/GTA Vice City User Files"}, "GTA Vice City", "gta_vc",
         "GTA Vice City", "", "", "Documents (GTA Vice City User Files)",
         "docs/GTA Vice City User Files"},
        {"'re3' inside a title picks the GTA3 name first",
         {"docs/Fire3", "docs/GTA3 User Files"}, "Fire3", "fire3", "Fire3", "", "",
         "Documents (GTA3 User Files)", "docs/GTA3 User Files"},
        {"Documents itself before My Games",
         {"docs/My Games/Hades", "docs/Hades"}, "Hades", "hades", "Hades", "", "",
         "Documents (Hades)", "docs/Hades"},
        {"My Games when Documents holds none of the names",
         {"docs/My Games/Hades"}, "Hades", "hades", "Hades", "", "",
         "Documents/My Games (Hades)", "docs/My Games/Hades"},
        {"Saved Games in the home folder",
         {"docs", "home/Saved Games/Hades"}, "Hades", "hades", "Hades", "", "",
         "Saved Games (Hades)", "home/Saved Games/Hades"},
        {"the entry's own prefix Documents",
         {prefixDocs + "/Hades"}, "Hades", "hades", "Hades", "", "",
         "Proton Prefix Documents (Hades)", prefixDocs + "/Hades"},
        {"the entry's own prefix My Games",
         {prefixDocs + "/My Games/Hades"}, "Hades", "hades", "Hades", "", "",
         "Proton Prefix My Games (Hades)", prefixDocs + "/My Games/Hades"},
        {"nothing found: portable slot, not created",
         {"docs", "home"}, "Hades", "hades", "Hades", "", "",
         "Portable Lumaro Save Slot", "root/Saves/hades", false},
        {"existing portable slot",
         {"root/Saves/hades"}, "Hades", "hades", "Hades", "", "",
         "Portable Lumaro Save Slot", "root/Saves/hades", true},
        // Titles and ids that are not one plain name never leave their base.
        {"title '..' is not a folder name",
         {"docs"}, "..", "dots", "x", "", "", "Portable Lumaro Save Slot", "root/Saves/dots", false},
        {"title with a parent step is not a folder name",
         {"docs", "escape"}, "../escape", "esc", "x", "", "",
         "Portable Lumaro Save Slot", "root/Saves/esc", false},
        {"title with a drive is not a folder name",
         {"docs"}, "C:\\Windows", "drv", "x", "", "", "Portable Lumaro Save Slot",
         "root/Saves/drv", false},
        {"empty title does not pick Documents itself",
         {"docs"}, "", "untitled", "x", "", "", "Portable Lumaro Save Slot",
         "root/Saves/untitled", false},
        {"id with separators becomes its slug",
         {"docs"}, "Zz", "../../evil", "x", "", "", "Portable Lumaro Save Slot",
         "root/Saves/evil", false},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs a new fixture: a docs/Hades left by one row would be found by the next
        // and hide the place it tests.
        TempDir t;
        for (const std::string& d : c.dirs) ASSERT_TRUE(test::makeDirs(t.sub(d)));
        GameEntry e;
        e.id = c.id;
        e.title = c.title;
        e.folderRel = c.folderRel;
        if (!c.hostInstallDir.empty()) e.hostInstallDir = t.sub(c.hostInstallDir);
        // "@abs/elsewhere" becomes the absolute fixture path, while "MySaves" is passed as it
        // stands and has to be resolved to root/MySaves by the code under test.
        if (!c.overrideDir.empty())
            e.savePathOverride = c.overrideDir[0] == '@' ? t.sub(c.overrideDir.substr(1)) : c.overrideDir;
        LauncherConfig cfg;
        // The two user folders are handed in, which points the Documents and Saved Games searches
        // at the fixture. Neither has to exist, and several rows create neither.
        SaveSearchFolders folders{t.sub("docs"), t.sub("home")};
        ResolvedSaveDir r = resolveGameSaveDir(e, t.sub("root"), cfg, folders);
        EXPECT_EQ(r.label, c.label);
        // Paths are compared by identity because spelling may differ: the host row creates
        // "Profiles" while the table's name is "profiles".
        EXPECT_TRUE(isSamePathIdentity(r.path, t.sub(c.path))) << r.path;
        EXPECT_EQ(r.exists, c.exists);
        EXPECT_EQ(r.isCustom, c.isCustom);
    }
}

// These overrides are complete paths already: a drive path and a network share with either kind of
// slash. They must come back character for character, so plain string equality is used. Whether
// they exist depends on the machine, so exists is not checked.
TEST(SaveResolve, OverrideForms) {
    TempDir t;
    LauncherConfig cfg;
    SaveSearchFolders none;
    for (const char* value : {"D:\\Saves\\Game", "\\\\nas\\share\\saves", "//nas/share/saves"}) {
        GameEntry e;
        e.id = "g";
        e.savePathOverride = value;
        ResolvedSaveDir r = resolveGameSaveDir(e, t.str(), cfg, none);
        EXPECT_EQ(r.path, value);
        EXPECT_TRUE(r.isCustom);
    }
}

// The time order runs across the slot folders, so the test can tell a cap applied during the walk
// from one applied after sorting. The 200 newest would be files 50 to 249, which is 40 in each of
// five slots; the expected result is 50 in each of four.
TEST(SaveListing, CapsAtTwoHundredNewestFirst) {
    TempDir t;
    const std::string dir = t.sub("saves");
    for (int i = 0; i < 250; ++i) {
        std::string p = t.sub("saves/slot" + std::to_string(i % 5) + "/file" + std::to_string(i) + ".sav");
        ASSERT_TRUE(test::writeFile(p, std::string(i % 7 + 1, 'x')));
        // The time is set after the write, since writing would change it again. Files are one
        // minute apart, so no two share a time.
        ASSERT_TRUE(test::setFileTimeEpoch(p, 1700000000 + i * 60));
    }
    std::vector<SaveFileInfo> files = listSaveFiles(dir);
    ASSERT_EQ(files.size(), 200u);
    for (size_t i = 1; i < files.size(); ++i) EXPECT_GE(files[i - 1].modifiedEpoch, files[i].modifiedEpoch);
    for (const SaveFileInfo& f : files) {
        EXPECT_EQ(f.relPath.find('\\'), std::string::npos);
        EXPECT_EQ(f.relPath.substr(f.relPath.rfind('/') + 1), f.name);
        // Recovers the number from the name: "file137.sav" gives 137, because stoi stops at the
        // dot. That file must then carry the time 1700000000 + 8220 and a size of 137 % 7 + 1 = 5
        // bytes.
        int i = std::stoi(f.name.substr(4));
        EXPECT_EQ(f.modifiedEpoch, 1700000000 + i * 60);
        EXPECT_EQ(f.sizeBytes, (uint64_t)(i % 7 + 1));
    }
    // The first 200 found, not the 200 newest: the walk finishes a slot
    // folder before the next, so four slots are whole and one is absent.
    std::map<std::string, int> perSlot;
    // The part before the first slash is the slot folder, so "slot3/file8.sav" counts for "slot3".
    for (const SaveFileInfo& f : files) perSlot[f.relPath.substr(0, f.relPath.find('/'))] += 1;
    ASSERT_EQ(perSlot.size(), 4u);
    for (const auto& [slot, n] : perSlot) EXPECT_EQ(n, 50) << slot;
}

// A missing folder is an ordinary empty result for both listings, since a game may have no saves
// or backups yet.
TEST(SaveListing, MissingFolderAndLinksGiveNothing) {
    TempDir t;
    EXPECT_TRUE(listSaveFiles(t.sub("nope")).empty());
    EXPECT_TRUE(listSaveBackups(t.sub("root"), "hades").empty());

    test::writeFile(t.sub("saves/real.sav"), "r");
    test::writeFile(t.sub("outside/secret.sav"), "s");
    // The last argument says that the target is a folder. Where links cannot be made, the checks
    // for missing folders have already run.
    if (!test::makeSymlink(t.sub("outside"), t.sub("saves/linked"), true)) LUMARO_SKIP_WITHOUT("no links");
    std::vector<SaveFileInfo> files = listSaveFiles(t.sub("saves"));
    // Following the link would add linked/secret.sav as a second entry.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].relPath, "real.sav");
}

// Snapshots are created oldest first, so a listing in creation order or in plain ascending name
// order fails.
TEST(SaveListing, BackupsNewestFirstWithCounts) {
    TempDir t;
    const std::string base = t.sub("root/Saves/Backups/hades");
    test::writeFile(base + "\\2024-01-02_10-00-00\\a.sav", "12345");
    test::writeFile(base + "\\2024-01-10_09-00-00\\a.sav", "1");
    // A file in a sub-folder counts towards its snapshot: one byte in a.sav and two in b.sav give
    // the 3 bytes and 2 files expected below.
    test::writeFile(base + "\\2024-01-10_09-00-00\\deep\\b.sav", "22");
    test::writeFile(base + "\\stray.txt", "not a snapshot");
    std::vector<SaveBackupInfo> b = listSaveBackups(t.sub("root"), "hades");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].name, "2024-01-10_09-00-00");
    EXPECT_EQ(b[0].fileCount, 2);
    EXPECT_EQ(b[0].totalBytes, 3u);
    EXPECT_TRUE(isSamePathIdentity(b[0].path, base + "\\2024-01-10_09-00-00"));
    EXPECT_EQ(b[1].name, "2024-01-02_10-00-00");
    EXPECT_EQ(b[1].fileCount, 1);
    EXPECT_EQ(b[1].totalBytes, 5u);
}
