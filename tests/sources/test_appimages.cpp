// AppImages: the Apps folder scan, import and linking, and the home search
// over a fake Linux home reached through Z:.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "platform/fs_nofollow.h"
#include "support/capability.h"
#include "platform/host.h"
#include "sources/appimages.h"
#include "sources/test_steam_fixtures.h"
#include "support/temp_dir.h"

namespace ql {
namespace {

using test::makeDirs;
using test::readFile;
using test::writeFile;

// Looks an entry up by id, so the tests need not assume the order in which a scan adds them. The
// pointer goes into the vector and holds only until the vector changes; null means no such id.
const GameEntry* findEntry(const std::vector<GameEntry>& games, const std::string& id) {
    for (const GameEntry& g : games)
        if (g.id == id) return &g;
    return nullptr;
}

TEST(AppImageNames, TitlesCutVersionAndArchitectureSuffixes) {
    // Dolphin_Emu-amd64 loses its extension, then the part from -amd64 on, and its underscore
    // turns into a space. In the PCSX2 name -v at index 5 comes before -linux, so all from there
    // goes. A marker cuts from index 2 on, as xy-qt shows, and the -1 in Tool-1.5 is no marker
    // because it lacks the v.
    const std::pair<const char*, const char*> cases[] = {
        {"PCSX2-v1.7.5-linux-x86_64.AppImage", "PCSX2"},  // earliest marker wins
        {"RPCS3_x86_64-continuous.AppImage", "RPCS3"},
        {"Dolphin_Emu-amd64.AppImage", "Dolphin Emu"},
        {"-linux.AppImage", "-linux"},                    // marker at index 0 does not cut
        {"a-v1.2.AppImage", "a-v1 2"},                    // at index 1 neither
        {"Tool-1.5", "Tool-1"},                           // only the last extension goes
        {"xy-qt.AppImage", "xy"},
        {"My App.AppImage", "My App"},
    };
    for (const auto& c : cases) EXPECT_EQ(prettifyAppImageTitle(c.first), c.second) << c.first;

    // The last extension of the file name decides, in any letter case. A further extension after
    // it, a bare name without a dot or the extension of a folder in the path does not count.
    EXPECT_TRUE(isAppImageFile("C:\\x\\Tool.APPIMAGE"));
    EXPECT_TRUE(isAppImageFile("tool.AppImage"));
    EXPECT_FALSE(isAppImageFile("tool.AppImage.zsync"));
    EXPECT_FALSE(isAppImageFile("appimage"));
    EXPECT_FALSE(isAppImageFile("C:\\x\\.AppImage"));  // a dot file, no extension
    EXPECT_FALSE(isAppImageFile("C:\\dir.appimage\\tool"));
}

// Gives each test a portable root with an Apps folder inside. Only the paths are set up here; the
// folders come into being when a test writes its first file. The order of the members matters, as
// each is built from the one before.
class AppsFolderTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    std::string root = tmp.sub("portable");
    std::string apps = root + "\\Apps";
};

TEST_F(AppsFolderTest, ScanFindsLooseFilesAndTheFirstFileOfEachSubfolder) {
    // The loose file and the subfolder share a name on purpose: the ids must still differ, one
    // made from the whole file name and the other from the folder name.
    writeFile(apps + "\\PCSX2.AppImage", "elf");
    writeFile(apps + "\\PCSX2\\PCSX2.AppImage", "elf");
    writeFile(apps + "\\PCSX2\\cover.png", "png");
    writeFile(apps + "\\Two\\a.AppImage", "elf");
    writeFile(apps + "\\Two\\b.AppImage", "elf");
    writeFile(apps + "\\Empty\\readme.txt", "x");
    writeFile(apps + "\\.Hidden.AppImage", "elf");
    writeFile(apps + "\\notes.txt", "x");

    std::vector<GameEntry> games;
    ScanResult r = scanAppsFolder(root, games);
    // Three entries: the loose PCSX2, the PCSX2 folder and the Two folder, which counts once for
    // its two files. Empty holds no AppImage, the dot file is passed over although its extension
    // fits, and notes.txt is of another type.
    EXPECT_EQ(r.added, 3);
    EXPECT_EQ(r.missingCount, 0);
    ASSERT_EQ(games.size(), 3u);
    const GameEntry* loose = findEntry(games, "app_pcsx2_appimage");
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->title, "PCSX2");
    // A dot stands for the Apps folder itself, as the file lies in no subfolder.
    EXPECT_EQ(loose->folderRel, ".");
    EXPECT_EQ(loose->exeRel, "PCSX2.AppImage");
    EXPECT_EQ(loose->candidateExes, std::vector<std::string>{"PCSX2.AppImage"});
    EXPECT_TRUE(loose->isAppImage);
    EXPECT_EQ(loose->protonId, "native");
    EXPECT_EQ(loose->genre, "App / Emulator");
    EXPECT_TRUE(loose->sourceStore.empty());
    // Empty for a file inside Apps; a linked AppImage keeps its full path in this field.
    EXPECT_TRUE(loose->hostInstallDir.empty());
    EXPECT_TRUE(loose->coverRel.empty());
    EXPECT_EQ(loose->accentHue, computeAccentHue("app_pcsx2_appimage"));
    const GameEntry* sub = findEntry(games, "app_pcsx2");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->folderRel, "PCSX2");
    // Relative to the portable root and written with forward slashes, unlike the paths used to
    // create the file.
    EXPECT_EQ(sub->coverRel, "Apps/PCSX2/cover.png");
    const GameEntry* two = findEntry(games, "app_two");
    ASSERT_TRUE(two);
    // The order in which a folder lists its files is not fixed, so either one may be taken.
    EXPECT_TRUE(two->exeRel == "a.AppImage" || two->exeRel == "b.AppImage");
}

TEST_F(AppsFolderTest, RescanUpdatesAndTracksMissingFiles) {
    writeFile(apps + "\\Tool.AppImage", "elf");
    std::vector<GameEntry> games;
    scanAppsFolder(root, games);
    ASSERT_EQ(games.size(), 1u);
    // The title and cover stand for the user's own choices, which a rescan must keep, while the
    // emptied protonId must be set back to native.
    games[0].title = "My Tool";
    games[0].protonId = "";
    games[0].coverRel = "Covers/custom.png";
    // A cover named after the entry's id tempts the scan to take it; the custom one must still
    // win, even though no file exists under that name.
    writeFile(root + "\\Covers\\app_tool_appimage.png", "png");

    // A linked AppImage and one whose file left Apps.
    std::string outside = tmp.sub("outside\\Linked.AppImage");
    writeFile(outside, "elf");
    GameEntry linked;
    linked.id = "app_linked";
    linked.isAppImage = true;
    // The full path of the file marks the entry as linked, so whether it is missing depends on
    // that path and not on Apps.
    linked.hostInstallDir = outside;
    games.push_back(linked);
    // Has neither a linked path nor a file in Apps, so the scan must mark it missing and keep it
    // in the list.
    GameEntry gone;
    gone.id = "app_gone";
    gone.isAppImage = true;
    games.push_back(gone);

    ScanResult r = scanAppsFolder(root, games);
    EXPECT_EQ(r.added, 0);
    // Three entries are listed but only one matches a file in Apps; setting the missing flag on
    // another does not count as an update.
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(games[0].title, "My Tool");
    EXPECT_EQ(games[0].protonId, "native");
    EXPECT_EQ(games[0].coverRel, "Covers/custom.png");
    EXPECT_FALSE(games[1].missing);
    EXPECT_TRUE(games[2].missing);

    // The flag must follow the file both ways: set once the linked file is deleted, cleared once
    // it is back.
    DeleteFileW(utf8ToWide(outside).c_str());
    scanAppsFolder(root, games);
    EXPECT_TRUE(games[1].missing);
    writeFile(outside, "elf");
    scanAppsFolder(root, games);
    EXPECT_FALSE(games[1].missing);
    EXPECT_EQ(games.size(), 3u);
}

TEST_F(AppsFolderTest, ImportCopiesIntoAppsOrLinksInPlace) {
    std::string src = tmp.sub("Downloads\\Cool_App-x86_64.AppImage");
    writeFile(src, "elf-bytes");
    std::vector<GameEntry> games;
    // Filled beforehand to show that a successful import does not write to the error text.
    std::string error = "untouched";

    ASSERT_TRUE(importAppImage(src, "Cool", true, root, games, error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(readFile(apps + "\\Cool_App-x86_64.AppImage"), "elf-bytes");
    ASSERT_EQ(games.size(), 1u);
    // The id of a copied file comes from its whole name, extension included: lower case, with the
    // dash and the dot turned into underscores.
    EXPECT_EQ(games[0].id, "app_cool_app_x86_64_appimage");
    EXPECT_EQ(games[0].title, "Cool");

    // A newer file replaces the copy; the source already in Apps (any letter
    // case) is not copied onto itself, and the scan still runs.
    writeFile(src, "elf-bytes-v2");
    ASSERT_TRUE(importAppImage(src, "", true, root, games, error));
    EXPECT_EQ(readFile(apps + "\\Cool_App-x86_64.AppImage"), "elf-bytes-v2");
    // An empty title on a repeated import keeps the title given the first time.
    EXPECT_EQ(games[0].title, "Cool");
    // Set by hand so that its clearing proves the scan ran although nothing was copied.
    games[0].missing = true;
    ASSERT_TRUE(importAppImage(test::caseVariant(apps + "\\Cool_App-x86_64.AppImage"), "", true, root, games, error));
    EXPECT_EQ(readFile(apps + "\\Cool_App-x86_64.AppImage"), "elf-bytes-v2");
    EXPECT_FALSE(games[0].missing);
    EXPECT_EQ(games.size(), 1u);

    // Link: a new entry, then the same file (another letter case) refreshes it.
    std::string other = tmp.sub("Apps2\\Emu.AppImage");
    writeFile(other, "elf");
    ASSERT_TRUE(importAppImage(other, "", false, root, games, error));
    ASSERT_EQ(games.size(), 2u);
    // A linked file gets its id without the extension, where the copied one above ended in
    // _appimage.
    EXPECT_EQ(games[1].id, "app_emu");
    EXPECT_EQ(games[1].hostInstallDir, other);
    EXPECT_EQ(games[1].folderRel, ".");
    EXPECT_EQ(games[1].exeRel, "Emu.AppImage");
    EXPECT_EQ(games[1].candidateExes, std::vector<std::string>{"Emu.AppImage"});
    EXPECT_EQ(games[1].protonId, "native");
    EXPECT_TRUE(games[1].isAppImage);
    EXPECT_GT(games[1].addedEpoch, 0);
    // Changed by hand so that the second link has something to set back to native.
    games[1].protonId = "proton_9";
    ASSERT_TRUE(importAppImage(test::caseVariant(other), "Emulator X", false, root, games, error));
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[1].title, "Emulator X");
    EXPECT_EQ(games[1].protonId, "native");
}

// Names that slug alike are two apps: each import finds or makes its own
// entry, never another's (ツール and 別 both slug to nothing).
TEST_F(AppsFolderTest, ImportsOfNamesThatSlugAlikeKeepTheirOwnEntries) {
    const std::string tool = "\xE3\x83\x84\xE3\x83\xBC\xE3\x83\xAB";  // ツール
    const std::string other = "\xE5\x88\xA5";                             // 別
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copied into Apps" : "linked in place");
        std::vector<GameEntry> games;
        std::string error;
        // The two rounds use separate source folders, c and l, so neither finds files of the
        // other.
        const std::string a = tmp.sub((copy ? "c\\" : "l\\") + tool + ".AppImage");
        const std::string b = tmp.sub((copy ? "c\\" : "l\\") + other + ".AppImage");
        writeFile(a, "elf-a");
        writeFile(b, "elf-b");
        // No title given: the file's own name, which slugs to nothing.
        ASSERT_TRUE(importAppImage(a, "", copy, root, games, error)) << error;
        ASSERT_TRUE(importAppImage(b, "", copy, root, games, error)) << error;
        ASSERT_EQ(games.size(), 2u);
        // With both slugs empty, an id made from the slug alone would be the same for both files
        // and the second import would take over the first entry.
        EXPECT_NE(games[0].id, games[1].id);
        EXPECT_EQ(games[0].title, tool);
        EXPECT_EQ(games[1].title, other);
        EXPECT_EQ(games[0].exeRel, tool + ".AppImage");
        EXPECT_EQ(games[1].exeRel, other + ".AppImage");
        // Imported again: the same two entries.
        ASSERT_TRUE(importAppImage(b, "Tool B2", copy, root, games, error)) << error;
        ASSERT_EQ(games.size(), 2u);
        EXPECT_EQ(games[0].title, tool);
        EXPECT_EQ(games[1].title, "Tool B2");
        // The copies have to go before the linked round, which starts with an empty list and
        // shares the same Apps folder.
        if (copy) removeTreeNoFollow(apps);
    }
}

TEST_F(AppsFolderTest, ImportErrorsLeaveTheListAlone) {
    std::vector<GameEntry> games;
    std::string error;
    EXPECT_FALSE(importAppImage(tmp.sub("nope.AppImage"), "", true, root, games, error));
    EXPECT_EQ(error, "Selected AppImage file does not exist: " + tmp.sub("nope.AppImage"));
    EXPECT_FALSE(importAppImage(tmp.str(), "", false, root, games, error));  // a folder

    std::string src = tmp.sub("src\\Blocked.AppImage");
    writeFile(src, "elf");
    // A folder already bears the name of the copy's target, so the copy must fail although the
    // source is fine.
    makeDirs(apps + "\\Blocked.AppImage\\inside");  // the copy target is a folder
    EXPECT_FALSE(importAppImage(src, "", true, root, games, error));
    EXPECT_EQ(error, "Failed to copy AppImage into Apps/ folder.");
    EXPECT_TRUE(games.empty());

    // A copied file the Apps scan does not take adds no entry: not a success.
    std::string notApp = tmp.sub("src\\tool.bin");
    writeFile(notApp, "elf");
    EXPECT_FALSE(importAppImage(notApp, "Tool", true, root, games, error));
    EXPECT_EQ(error, "Copied tool.bin into Apps/, but it is not an AppImage, so no entry was added.");
    EXPECT_TRUE(games.empty());

    // "~" is the Windows-side profile folder, not the Linux home.
    std::string home = getUserHomeDir();
    ASSERT_FALSE(home.empty());
    // This file lies in the real profile folder, outside the temp folder, so the test has to
    // delete it itself.
    std::string inHome = home + "\\lumaro_tilde_test.AppImage";
    writeFile(inHome, "elf");
    // An expectation and not an assertion, so that the file is deleted even when the import fails.
    EXPECT_TRUE(importAppImage("~\\lumaro_tilde_test.AppImage", "", false, root, games, error));
    DeleteFileW(utf8ToWide(inHome).c_str());
    ASSERT_EQ(games.size(), 1u);
    // The entry keeps the full path, with the tilde already replaced.
    EXPECT_EQ(games[0].hostInstallDir, inHome);
}

// Builds an empty fake home for each test and reaches it through Z:, so the search sees only what
// put creates and never the real home.
class LinuxHomeTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    std::string home;  // the fake home as Wine sees a Linux folder: Z:\...

    void SetUp() override {
        makeDirs(tmp.sub("home"));
        home = test::zDrivePathOf(tmp.sub("home"));
        // Checked at once, because the search returns an empty list for an empty home and later
        // failures would point to the wrong cause.
        ASSERT_FALSE(home.empty());
        ASSERT_TRUE(isDirectoryFollow(home));
    }
    // The content is no real AppImage, which is enough because the search goes by name.
    void put(const std::string& rel) { writeFile(home + "\\" + rel, "elf"); }
};

TEST_F(LinuxHomeTest, FindsAppImagesWithinEachRootsDepthSortedByTitle) {
    put(".share\\a\\b\\c\\Deep3.AppImage");          // depth 3: found
    put(".share\\a\\b\\c\\d\\Deep4.AppImage");       // depth 4: not
    // Within the depth limit, yet not expected in the list: the Steam and Trash folders are left
    // out of the search.
    put(".share\\Steam\\Pruned.AppImage");
    put(".local\\share\\Trash\\files\\Trashed.AppImage");
    put(".local\\share\\zeta.AppImage");
    put("Applications\\Alpha-v1.0.AppImage");
    put("Downloads\\Beta.appimage");
    put("Downloads\\sub\\Shallow.AppImage");         // depth 1: found
    put("Downloads\\a\\b\\TooDeep.AppImage");       // depth 2: not
    put("Desktop\\notes.txt");
    put("Music\\Elsewhere.AppImage");                // not a search root

    std::vector<DiscoveredAppImage> list = discoverHostAppImages(home);
    std::vector<std::string> titles;
    for (const DiscoveredAppImage& d : list) titles.push_back(d.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "Beta", "Deep3", "Shallow", "zeta"}));
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].location, "~/Applications");
    // Compared as the same file rather than as text, since the search may spell the path
    // differently.
    EXPECT_TRUE(isSamePathIdentity(list[0].path, home + "\\Applications\\Alpha-v1.0.AppImage"));
    // The location names the search root, with ~ for the home, and not the folder the file lies
    // in.
    EXPECT_EQ(list[4].location, "~/.local/share");
    EXPECT_TRUE(discoverHostAppImages("").empty());
}

TEST_F(LinuxHomeTest, OneFileReachedTwiceIsListedOnceUnderTheFirstRoot) {
    put("Applications\\Shared.AppImage");
    makeDirs(home + "\\Desktop");
    // Two ways to reach the same file, one through a link to the file and one through a link to
    // its folder. Either is enough for the test, so it is skipped only when neither can be made.
    bool fileLink = test::makeFileLink(home + "\\Desktop\\Shared.AppImage", home + "\\Applications\\Shared.AppImage");
    bool dirLink = test::makeDirLink(home + "\\AppImages", home + "\\Applications");
    if (!fileLink && !dirLink) LUMARO_SKIP_WITHOUT("symbolic links unavailable");
    std::vector<DiscoveredAppImage> list = discoverHostAppImages(home);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].location, "~/Applications");
}

TEST_F(LinuxHomeTest, TheListStopsAtSixtyAndLaterRootsAddOneEach) {
    // Numbering from 100 to 164 keeps every name the same length, so sorting by text equals
    // sorting by number.
    for (int i = 0; i < 65; ++i) put(".share\\many\\App" + std::to_string(100 + i) + ".AppImage");
    put(".local\\share\\Local1.AppImage");
    put(".local\\share\\Local2.AppImage");
    put("Downloads\\Dl1.AppImage");
    put("Downloads\\Dl2.AppImage");
    std::vector<DiscoveredAppImage> list = discoverHostAppImages(home);
    // 60 from .share, then one each from .local/share and Downloads make 62. A full list does not
    // keep a later root from adding its first find, but it stops there, so Local2 or Local1 stays
    // out.
    ASSERT_EQ(list.size(), 62u);
    int share = 0, local = 0, dl = 0;
    for (const DiscoveredAppImage& d : list) {
        // Each comparison adds 1 when true and 0 when false.
        share += d.location == "~/.share";
        local += d.location == "~/.local/share";
        dl += d.location == "~/Downloads";
    }
    EXPECT_EQ(share, 60);
    EXPECT_EQ(local, 1);
    EXPECT_EQ(dl, 1);
    // Repeats the expected order, by title without regard to letter case. The cast to unsigned
    // char is needed because tolower is undefined for negative values, which bytes above 127 can
    // be.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const DiscoveredAppImage& a, const DiscoveredAppImage& b) {
        std::string x = a.title, y = b.title;
        for (char& c : x) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        for (char& c : y) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        return x < y;
    }));
}

TEST_F(LinuxHomeTest, PickerStartsInTheFirstExistingAppFolder) {
    // Nothing exists in the home yet, so the home itself is the answer.
    EXPECT_EQ(findDefaultAppImageStartDir(home), home);
    makeDirs(home + "\\Emulators");
    EXPECT_EQ(findDefaultAppImageStartDir(home), home + "\\Emulators");
    makeDirs(home + "\\.local\\share");
    // Emulators still exists, but .local\share ranks before it; the fixed order of the candidates
    // decides, not which folder was made first.
    EXPECT_EQ(findDefaultAppImageStartDir(home), home + "\\.local\\share");
    EXPECT_EQ(findDefaultAppImageStartDir(""), "");
}

}  // namespace
}  // namespace ql
