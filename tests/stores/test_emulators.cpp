// Emulator detection: library entries, AppImages in a temporary home, then the
// Apps folder and (off Wine) the well-known folders of the prefix's C: drive.
#include <gtest/gtest.h>

#include "store_fixtures.h"
#include "stores/emulators.h"

namespace ql {
namespace {

using test::ScopedPrefixDir;
using test::TempDir;
using test::writeFile;

std::string pathOf(const LauncherConfig& c, const std::string& id) {
    for (const EmulatorProfile& p : c.emulators)
        if (p.id == id) return p.emulatorPath;
    // Keeps a missing profile apart from one whose path is empty, so a mistyped id cannot pass a
    // check for "".
    return "<no profile>";
}

GameEntry entry(const std::string& title, const std::string& store, bool appImage, const std::string& exe,
                const std::string& uri = "", const std::string& hostDir = "") {
    GameEntry e;
    e.id = makeSlug(title);
    e.title = title;
    e.sourceStore = store;
    e.isAppImage = appImage;
    e.exeRel = exe;
    // The dot means the executable lies directly in the Apps folder. It stays visible in the
    // joined path that LibraryStage expects.
    e.folderRel = ".";
    e.launchUri = uri;
    e.hostInstallDir = hostDir;
    return e;
}

class EmulatorDetect : public test::StoreScanTest {
protected:
    // The base call comes first because it creates root. All profiles start with an empty path,
    // and underWine keeps the Windows folders out unless a test clears it.
    void SetUp() override {
        StoreScanTest::SetUp();
        test::makeDirs(root + "\\Apps");
        host.underWine = true;
        for (const char* id : {"ps2", "ps1", "psp", "3ds", "wiiu", "xbox", "gc_wii", "switch", "vita"}) {
            EmulatorProfile p;
            p.id = id;
            config.emulators.push_back(p);
        }
    }
    void setPath(const std::string& id, const std::string& path) {
        for (EmulatorProfile& p : config.emulators)
            if (p.id == id) p.emulatorPath = path;
    }
    int filledNow(const LauncherConfig& before) {
        int n = 0;
        for (const EmulatorProfile& p : config.emulators) {
            // A profile that is absent from before counts as having been empty.
            bool wasEmpty = true;
            for (const EmulatorProfile& b : before.emulators)
                if (b.id == p.id) wasEmpty = b.emulatorPath.empty();
            if (wasEmpty && !p.emulatorPath.empty()) ++n;
        }
        return n;
    }
};

TEST_F(EmulatorDetect, LibraryStage) {
    // The file does not exist, which shows that a path set earlier is kept without regard to
    // whether it still works.
    setPath("psp", "C:\\gone\\PPSSPP.exe");
    games.push_back(entry("Dolphin Adventure", "", false, "dolphin.exe"));  // a Windows game: never taken
    games.push_back(entry("PCSX2 old", "flatpak", false, "net.pcsx2.Old", "flatpak:net.pcsx2.Old"));
    games.back().missing = true;  // no longer installed: not linked
    games.push_back(entry("PCSX2", "flatpak", false, "net.pcsx2.PCSX2", "flatpak:net.pcsx2.PCSX2"));
    games.push_back(entry("Dolphin", "", true, "Dolphin.AppImage"));
    // Carries a host location as well as an exe name. The host location must win over a path built
    // below Apps.
    games.push_back(entry("Citra", "", true, "citra.AppImage", "", "Z:\\home\\u\\citra.AppImage"));
    games.push_back(entry("PPSSPP", "flatpak", false, "org.ppsspp.PPSSPP", "flatpak:org.ppsspp.PPSSPP"));

    LauncherConfig before = config;
    // The expected count comes from comparing the profiles before and after, so it holds for
    // however many were filled.
    int n = autoDetectEmulators(root, config, games, host);
    EXPECT_EQ(pathOf(config, "psp"), "C:\\gone\\PPSSPP.exe");  // a set path is never replaced
    EXPECT_EQ(pathOf(config, "ps2"), "flatpak:net.pcsx2.PCSX2");
    EXPECT_EQ(pathOf(config, "gc_wii"), root + "\\Apps\\.\\Dolphin.AppImage");
    EXPECT_EQ(pathOf(config, "3ds"), "Z:\\home\\u\\citra.AppImage");
    EXPECT_EQ(n, filledNow(before));
    // At least ps2, gc_wii and 3ds, the three whose paths are checked above.
    EXPECT_GE(n, 3);
    // A second run finds these paths set and fills nothing more.
    EXPECT_EQ(autoDetectEmulators(root, config, games, host), 0);
}

TEST_F(EmulatorDetect, HomeAppImagesMatchByNameNotByFolder) {
    // A home folder whose name holds "eden" (a switch keyword).
    const std::string home = tmp.sub("Sweden");
    // Matches no emulator by its own name. Matching on the full path would take it for the switch
    // because of the folder.
    ASSERT_TRUE(writeFile(home + "\\Applications\\Notes-x86_64.AppImage", "elf"));
    ASSERT_TRUE(writeFile(home + "\\Applications\\DuckStation-x64.AppImage", "elf"));
    host.home = home;
    autoDetectEmulators(root, config, games, host);
    EXPECT_EQ(pathOf(config, "switch"), "");
    const std::string ps1 = pathOf(config, "ps1");
    // Checks only for the file name, which leaves the form of the leading path open.
    EXPECT_NE(ps1.find("DuckStation-x64.AppImage"), std::string::npos) << ps1;
}

TEST_F(EmulatorDetect, AppsFolderStage) {
    // A decoy beside the real program: the folder's name fits psp, but the updater must not be
    // picked.
    ASSERT_TRUE(writeFile(root + "\\Apps\\ppsspp_win\\updater.exe", "x"));
    ASSERT_TRUE(writeFile(root + "\\Apps\\ppsspp_win\\PPSSPPWindows64.exe", "x"));
    ASSERT_TRUE(writeFile(root + "\\Apps\\xemu.exe", "x"));
    // The name fits wiiu but the file is not an executable, so that profile stays empty.
    ASSERT_TRUE(writeFile(root + "\\Apps\\cemu.txt", "x"));
    autoDetectEmulators(root, config, games, host);
    EXPECT_EQ(pathOf(config, "psp"), root + "\\Apps\\ppsspp_win\\PPSSPPWindows64.exe");
    EXPECT_EQ(pathOf(config, "xbox"), root + "\\Apps\\xemu.exe");
    EXPECT_EQ(pathOf(config, "wiiu"), "");
}

TEST_F(EmulatorDetect, WindowsFoldersOnlyOffWine) {
    ScopedPrefixDir pcsx2("C:\\Program Files\\PCSX2");
    // Stops before anything is written if the folder was already there, since the guard would not
    // clean up after the test.
    ASSERT_TRUE(pcsx2.owned());
    ASSERT_TRUE(writeFile(pcsx2.sub("anything.exe"), "x"));  // the folder's name carries the keyword
    const std::string profile = tmp.sub("profile");
    ASSERT_TRUE(writeFile(profile + "\\Emulators\\Vita3K\\Vita3K.exe", "x"));

    host.userProfile = profile;
    autoDetectEmulators(root, config, games, host);
    // Both programs are on disk, but the host still claims to be Wine, so neither folder is
    // searched.
    EXPECT_EQ(pathOf(config, "ps2"), "");
    EXPECT_EQ(pathOf(config, "vita"), "");

    // Only the flag changes between the two runs, so the paths found next are due to it alone.
    host.underWine = false;
    autoDetectEmulators(root, config, games, host);
    EXPECT_EQ(pathOf(config, "ps2"), pcsx2.sub("anything.exe"));
    EXPECT_EQ(pathOf(config, "vita"), profile + "\\Emulators\\Vita3K\\Vita3K.exe");
}

}  // namespace
}  // namespace ql
