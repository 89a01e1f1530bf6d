// Install folder rule, file classification, manifest reading, the listing of
// a game's upscaler files and the "changed by us" test.

#include <gtest/gtest.h>

#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "support/temp_dir.h"
#include "tools/upscalers.h"
#include "tools_test_util.h"

using namespace ql;
using ql::test::TempDir;

// The rows pin the order of the rules: the AppImage, rom and flatpak rows give "" even though a
// host folder is set, then the host folder wins over folderRel, and folderRel is used last. A
// folderRel of "." also gives "", because it would name the shared games folder instead of one
// game's own.
TEST(UpscalerInstallDir, RulesInOrder) {
    struct Case {
        const char* what;
        bool appImage;
        std::string store, host, folderRel, expected;  // expected: "@" + rel = below root/Games
    } cases[] = {
        {"AppImage never has one", true, "appimage", "C:\\Apps\\x", "x", ""},
        {"ROM entry", false, "rom", "C:\\Roms", "x", ""},
        {"Flatpak entry", false, "flatpak", "C:\\fp", "x", ""},
        {"Steam entry uses its host folder", false, "steam", "D:\\Steam\\common\\Game", "", "D:\\Steam\\common\\Game"},
        {"host folder before folderRel", false, "", "E:\\Games\\G", "G", "E:\\Games\\G"},
        {"executable lying in the games folder", false, "", "", ".", ""},
        {"games-folder entry", false, "", "", "My Game", "@My Game"},
        {"nothing at all", false, "epic", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameEntry e;
        e.isAppImage = c.appImage;
        e.sourceStore = c.store;
        e.hostInstallDir = c.host;
        e.folderRel = c.folderRel;
        LauncherConfig cfg;
        std::string expected = c.expected;
        // "@My Game" turns into C:\root\Games\My Game. cfg stays at its defaults, so this row also
        // pins Games as the folder used with an untouched configuration.
        if (!expected.empty() && expected[0] == '@') expected = "C:\\root\\Games\\" + expected.substr(1);
        EXPECT_EQ(resolveGameInstallDir(e, "C:\\root", cfg), expected);
    }
}

TEST(UpscalerClassify, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"nvngx_dlss.dll", "dlss"}, {"nvngx_dlssg.dll", "dlss"}, {"nvngx_dlssd.dll", "dlss"},
        {"nvngx_dlss.dll.old", "dlss"}, {"amd_fidelityfx_dx12.dll", "fsr"},
        {"amd_fidelityfx_vk.dll", "fsr"}, {"ffx_fsr2_api_x64.dll", "fsr"},
        {"ffx_fsr3upscaler_x64.dll", "fsr"}, {"fsr2.dll", "fsr"}, {"my_fidelityfx_mod.bin", "fsr"},
        {"libxess.dll", "xess"}, {"libxess_fg.dll", "xess"}, {"optiscaler.ini", "custom"},
        {"optiscaler.dll", "custom"}, {"nvngx.dll", "custom"}, {"d3d12.dll", ""},
        {"fsr3.dll", ""}, {"NVNGX_DLSS.DLL", ""} /* callers lower-case first */,
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(classifyUpscalerFile(name), kind) << name;
}

TEST(UpscalerManifest, ReadsLinesWhateverTheLineEnds) {
    TempDir t;
    // A folder without a manifest reads as an empty list, so callers need no separate existence
    // check.
    EXPECT_TRUE(readUpscalerManifest(t.str()).empty());
    test::writeFile(t.sub(".lumaro_upscaler_manifest.txt"),
                    "bin/OptiScaler.ini\r\n\r\n\nsub dir\\with space.txt\r\r\nlast/line.dll");
    // The text mixes CRLF, empty lines, a doubled CR and a last line with no line end. Three
    // entries must come out, with backslashes turned into slashes and with inner spaces and letter
    // case kept.
    EXPECT_EQ(readUpscalerManifest(t.str()),
              (std::vector<std::string>{"bin/OptiScaler.ini", "sub dir/with space.txt", "last/line.dll"}));
}

TEST(UpscalerScan, ListsUpscalerFilesOfAFixtureGame) {
    TempDir t;
    const std::string game = t.sub("game");
    // A DLL with a real version resource serves as content, because the version check below reads
    // it back. The assertion stops the test here if the golden file cannot be read, before the
    // later checks fail for a misleading reason.
    const std::string dll = test::readFile(test::toolsGolden("versioned_3_7_20_0.dll"));
    ASSERT_FALSE(dll.empty());
    test::writeFile(game + "\\bin\\NVNGX_DLSS.DLL", dll);
    // The backup gets no row of its own; it only sets hasBackup on the DLL it lies beside.
    test::writeFile(game + "\\bin\\NVNGX_DLSS.DLL.lumaro_orig", dll);
    // Files are classified by name alone, so this one is still listed, just without a version.
    test::writeFile(game + "\\libxess.dll", "not a PE file");
    test::writeFile(game + "\\amd_fidelityfx_dx12.dll", dll);
    test::writeFile(game + "\\optiscaler.ini", "[x]");
    // This name matches no upscaler pattern. It is listed as custom only because the manifest
    // below names it, unlike other.txt beside it.
    test::writeFile(game + "\\bin\\readme.txt", "added by a pack");
    test::writeFile(game + "\\bin\\other.txt", "not listed");
    test::writeFile(game + "\\.lumaro_orig", "a name that is only the suffix");
    // The entry differs from the file on disk in case and separator. It must still match, and the
    // list must show the spelling found on disk.
    test::writeFile(game + "\\.lumaro_upscaler_manifest.txt", "Bin\\ReadMe.TXT\r\n");
    // Not entered, or too deep.
    test::writeFile(game + "\\Saves\\nvngx_dlss.dll", dll);
    test::writeFile(game + "\\.git\\nvngx_dlss.dll", dll);
    test::writeFile(game + "\\node_modules\\nvngx_dlss.dll", dll);
    test::writeFile(game + "\\a\\b\\c\\d\\nvngx_dlssg.dll", dll);       // four levels: listed
    test::writeFile(game + "\\a\\b\\c\\d\\e\\nvngx_dlssd.dll", dll);    // five: not

    std::vector<UpscalerDllInfo> list = scanGameUpscalerDlls(game);
    std::vector<std::string> order;
    for (const UpscalerDllInfo& i : list) order.push_back(i.kind + ":" + i.relPath);
    // Rows come ordered by kind and then by relative path, not in the order the files were
    // written. The indexes 0, 3 and 5 below point into this order, so another listed fixture file
    // would shift them.
    EXPECT_EQ(order, (std::vector<std::string>{
                         "custom:bin/readme.txt", "custom:optiscaler.ini",
                         "dlss:a/b/c/d/nvngx_dlssg.dll", "dlss:bin/NVNGX_DLSS.DLL",
                         "fsr:amd_fidelityfx_dx12.dll", "xess:libxess.dll"}));
    const UpscalerDllInfo& dlss = list[3];
    EXPECT_EQ(dlss.fileName, "NVNGX_DLSS.DLL");
    EXPECT_EQ(dlss.version, "3.7.20.0");
    EXPECT_TRUE(dlss.hasBackup);
    EXPECT_FALSE(dlss.inManifest);
    // The paths are compared as file identity, so the separator style of fullPath is not pinned.
    EXPECT_TRUE(isSamePathIdentity(dlss.fullPath, game + "\\bin\\NVNGX_DLSS.DLL"));
    EXPECT_TRUE(list[0].inManifest);
    EXPECT_EQ(list[0].version, "");
    EXPECT_EQ(list[5].version, "");  // a .dll without a version resource
    EXPECT_FALSE(list[5].hasBackup);

    EXPECT_TRUE(scanGameUpscalerDlls("").empty());
    EXPECT_TRUE(scanGameUpscalerDlls(t.sub("missing")).empty());
}

TEST(UpscalerScan, EntryBudgetBoundsTheListing) {
    TempDir t;
    const std::string game = t.sub("game");
    // 450 matching names are 50 more than the budget of 400 entries, so the listing has to stop at
    // exactly 400.
    for (int i = 0; i < 450; ++i) test::writeFile(game + "\\nvngx_dlss_" + std::to_string(i) + ".dll", "x");
    EXPECT_EQ(scanGameUpscalerDlls(game).size(), 400u);
    EXPECT_FALSE(hasGameUpscalerBackupOrCustom(game));
    // The manifest names a file that does not exist, and the folder already holds more entries
    // than the budget. The answer still turns true, so the manifest's presence alone decides it.
    test::writeFile(game + "\\.lumaro_upscaler_manifest.txt", "other.txt\n");
    EXPECT_TRUE(hasGameUpscalerBackupOrCustom(game));  // the manifest is always seen
}

TEST(UpscalerScan, EveryReachedEntryCountsAgainstTheBudget) {
    TempDir t;
    const std::string game = t.sub("game");
    // With the 300 files and Saves this makes 451 entries. The 151 folders use up budget without
    // adding a row, so fewer than 300 files may be listed.
    for (int i = 0; i < 150; ++i) test::makeDirs(game + "\\d" + std::to_string(i));
    for (int i = 0; i < 300; ++i) test::writeFile(game + "\\nvngx_dlss_" + std::to_string(i) + ".dll", "x");
    test::writeFile(game + "\\Saves\\inside.txt", "a folder that is reached but not entered");
    // The walk meets the game folder's entries in listing order, and none of
    // the folders adds entries of its own (empty, or not entered).
    std::vector<FsEntry> top;
    ASSERT_TRUE(listDirNoFollow(game, top));
    // Fatal on purpose, since the loop below indexes the first 400 entries.
    ASSERT_EQ(top.size(), 451u);
    size_t expected = 0;
    // The file system chooses the listing order, so the expected count is taken from it. With all
    // 151 folders first it would be 400 - 151 = 249, with all files first 300.
    for (size_t i = 0; i < 400; ++i) expected += top[i].kind == FsEntryKind::File ? 1 : 0;
    EXPECT_EQ(scanGameUpscalerDlls(game).size(), expected);
}

// The depth limit is the scan's own: four folders down counts, five does not. Saves differs, as
// the scan skips it but a backup in it counts here. The suffix matches in any case, yet needs a
// file name in front of it.
TEST(UpscalerScan, BackupOrCustomTest) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        bool expected;
    } cases[] = {
        {"untouched", {"game.exe", "bin/nvngx_dlss.dll"}, false},
        {"manifest", {".lumaro_upscaler_manifest.txt"}, true},
        {"backup four levels deep", {"a/b/c/d/x.dll.LUMARO_ORIG"}, true},
        {"backup five levels deep is beyond the test", {"a/b/c/d/e/x.dll.lumaro_orig"}, false},
        {"the bare suffix is no backup", {".lumaro_orig"}, false},
        {"backups inside Saves count here", {"Saves/x.dll.lumaro_orig"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a new folder, so a manifest or backup from one row cannot make the next
        // one true.
        TempDir t;
        test::makeDirs(t.sub("game"));
        for (const std::string& f : c.files) test::writeFile(t.sub("game/" + f), "x");
        EXPECT_EQ(hasGameUpscalerBackupOrCustom(t.sub("game")), c.expected);
    }
    // An empty or missing folder answers false, the same as an untouched game.
    EXPECT_FALSE(hasGameUpscalerBackupOrCustom(""));
    EXPECT_FALSE(hasGameUpscalerBackupOrCustom("C:\\no\\such\\folder"));
}
