// The custom pack store: listing Upscalers/ and importing into it.

#include <gtest/gtest.h>

#include "platform/fs_nofollow.h"
#include "support/temp_dir.h"
#include "tools/upscalers.h"
#include "tools_test_util.h"

using namespace ql;
using ql::test::TempDir;

// Builds a store with packs at the top level and in category folders, then compares the whole
// listing as text. The category folder decides the kind, even against the file name:
// nvngx_dlss.dll under FSR is fsr. At the top level the name decides, and one that fits neither
// group is custom.
TEST(UpscalerPacks, ListsTheStore) {
    TempDir t;
    const std::string up = t.sub("root/Upscalers");
    // The store folder does not exist yet, which counts as an empty store.
    EXPECT_TRUE(listCustomUpscalerPacks(t.sub("root")).empty());
    const std::string dll = test::readFile(test::toolsGolden("versioned_3_7_20_0.dll"));
    test::writeFile(up + "\\OptiScaler_0.7.zip", "zip");
    test::writeFile(up + "\\nvngx_dlss.dll", dll);
    test::writeFile(up + "\\Mystery.7z", "7z");
    test::writeFile(up + "\\notes.txt", "ignored");
    test::writeFile(up + "\\FSR\\nvngx_dlss.dll", dll);
    test::writeFile(up + "\\FSR\\readme.txt", "ignored");
    test::writeFile(up + "\\FSR\\.DS_Store", "ignored");
    // A folder inside a category is one pack by itself, so x.bin gets no row.
    test::writeFile(up + "\\DLSS\\AnyFolder\\x.bin", "folder pack");
    test::writeFile(up + "\\DLSS\\plain.dll", "no version");

    std::vector<std::string> rows;
    for (const CustomUpscalerPack& p : listCustomUpscalerPacks(t.sub("root")))
        rows.push_back(p.id + "|" + p.kind + "|" + p.displayLabel + "|" + (p.isArchive ? "A" : "") +
                       (p.isDirectory ? "D" : ""));
    // Rows follow their labels with letter case ignored: "nvngx" comes before "OptiScaler", while
    // plain byte order would put the capital O first.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Mystery.7z|custom|[Custom] Mystery.7z|A",
                        "DLSS/AnyFolder|dlss|[DLSS] AnyFolder|D",
                        "nvngx_dlss.dll|dlss|[DLSS] nvngx_dlss.dll (v3.7.20.0)|",
                        "DLSS/plain.dll|dlss|[DLSS] plain.dll|",
                        "FSR/nvngx_dlss.dll|fsr|[FSR] nvngx_dlss.dll (v3.7.20.0)|",
                        "OptiScaler_0.7.zip|fsr|[FSR] OptiScaler_0.7.zip|A",
                    }));
}

// A hint decides first, then the name: "nvngx" or "dlss" in it means DLSS, and the rest goes to
// FSR. MyPack lands in either category depending on the hint alone.
TEST(UpscalerPacks, ImportChoosesTheCategory) {
    struct Case {
        const char* what;
        std::string source;  // relative to the fixture; a trailing '/' = folder
        std::string hint;
        std::string id;
    } cases[] = {
        {"folder without a hint", "picks/MyPack/", "", "FSR/MyPack"},
        {"folder with the hint in any case", "picks/MyPack/", "DLSS", "DLSS/MyPack"},
        {"file naming nvngx in any case", "picks/NVNGX_new.dll", "", "DLSS/NVNGX_new.dll"},
        {"file naming dlss", "picks/dlss_310.zip", "", "DLSS/dlss_310.zip"},
        {"anything else is FSR", "picks/OptiScaler.7z", "", "FSR/OptiScaler.7z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        test::writeFile(t.sub("picks/MyPack/sub/a.dll"), "a");
        test::writeFile(t.sub("picks/NVNGX_new.dll"), "n");
        test::writeFile(t.sub("picks/dlss_310.zip"), "z");
        test::writeFile(t.sub("picks/OptiScaler.7z"), "o");
        std::string id, error;
        ASSERT_TRUE(importCustomUpscalerPack(t.sub(c.source), c.hint, t.sub("root"), id, error)) << error;
        EXPECT_EQ(id, c.id);
        // The id is also the path below Upscalers, so it is enough to find the stored pack again.
        const std::string stored = t.sub("root/Upscalers/" + c.id);
        std::string src = c.source;
        // The trailing slash marks a folder row and is dropped before the trees are compared. A
        // folder must arrive whole, including sub/a.dll.
        if (src.back() == '/') {
            src.pop_back();
            EXPECT_EQ(test::snapshotTree(stored), test::snapshotTree(t.sub(src)));
        } else {
            EXPECT_EQ(test::readFile(stored), test::readFile(t.sub(src)));
        }
    }
}

TEST(UpscalerPacks, ImportRefusalsAndRepeats) {
    TempDir t;
    std::string id, error;
    EXPECT_FALSE(importCustomUpscalerPack(t.sub("none.dll"), "", t.sub("root"), id, error));
    EXPECT_EQ(error, "Selected upscaler file or folder does not exist.");

    // The same name again replaces the stored file under the same id.
    test::writeFile(t.sub("v1/nvngx_dlss.dll"), "one");
    test::writeFile(t.sub("v2/nvngx_dlss.dll"), "two");
    ASSERT_TRUE(importCustomUpscalerPack(t.sub("v1/nvngx_dlss.dll"), "", t.sub("root"), id, error));
    // Both sources have the same file name, so they share one id. A repeat import is an update,
    // not an error or a second copy.
    ASSERT_TRUE(importCustomUpscalerPack(t.sub("v2/nvngx_dlss.dll"), "", t.sub("root"), id, error));
    EXPECT_EQ(id, "DLSS/nvngx_dlss.dll");
    EXPECT_EQ(test::readFile(t.sub("root/Upscalers/DLSS/nvngx_dlss.dll")), "two");

    // Picking the stored pack itself keeps it intact.
    ASSERT_TRUE(importCustomUpscalerPack(t.sub("root/Upscalers/DLSS/nvngx_dlss.dll"), "", t.sub("root"), id,
                                         error)) << error;
    // Source and target are the same file here, so clearing the target before copying would lose
    // the pack.
    EXPECT_EQ(test::readFile(t.sub("root/Upscalers/DLSS/nvngx_dlss.dll")), "two");

    // A folder that holds the store cannot be copied into it.
    EXPECT_FALSE(importCustomUpscalerPack(t.str(), "", t.sub("root"), id, error));
    EXPECT_FALSE(importCustomUpscalerPack("Z:\\", "", t.sub("root"), id, error));
}

// Full paths, network shares included, are used as given, and other pack paths are taken from the
// store under root. For the preferred folder, the executable's own folder is used if it exists,
// otherwise the install folder.
TEST(UpscalerPacks, CallerPathRules) {
    EXPECT_EQ(resolveUpscalerPackPath("C:\\root", "D:\\packs\\x.zip"), "D:\\packs\\x.zip");
    EXPECT_EQ(resolveUpscalerPackPath("C:\\root", "\\\\nas/packs/x.zip"), "\\\\nas/packs/x.zip");
    EXPECT_TRUE(isSamePathIdentity(resolveUpscalerPackPath("C:\\root", "DLSS/x.dll"),
                                   "C:\\root\\Upscalers\\DLSS\\x.dll"));

    TempDir t;
    test::writeFile(t.sub("game/bin/x64/Game.exe"), "exe");
    GameEntry e;
    e.exeRel = "bin/x64/Game.exe";
    EXPECT_TRUE(isSamePathIdentity(resolveUpscalerPreferredFolder(e, t.sub("game")), t.sub("game/bin/x64")));
    e.isSteamGame = true;
    // exeRel is still set and its folder exists, so it is the Steam flag alone that selects the
    // install folder here.
    EXPECT_EQ(resolveUpscalerPreferredFolder(e, t.sub("game")), t.sub("game"));
    e.isSteamGame = false;
    e.exeRel = "missing/Game.exe";
    EXPECT_EQ(resolveUpscalerPreferredFolder(e, t.sub("game")), t.sub("game"));
    // Without an install folder there is nothing to fall back on, and the result stays empty.
    EXPECT_EQ(resolveUpscalerPreferredFolder(e, ""), "");
}
