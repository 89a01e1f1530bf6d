/*
 * Checks two steps that prepare a launcher's data: building the portable folder tree on disk and
 * filling the emulator list with built-in profiles. The folder tests work in a fresh temporary
 * directory, call ensurePortableLayout and then ask the file system what exists. The emulator
 * tests touch no disk: they call ensureDefaultEmulators on a config and compare ids, order and
 * templates. Both functions are run twice on the same data, since a repeated call must neither
 * lose files nor add profiles.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "library/layout.h"
#include "platform/host.h"
#include "support/temp_dir.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as
// not a directory. The path goes through UTF-16 because a narrow string would be read in the
// system code page on Windows.
bool isDir(const test::TempDir& dir, const std::string& rel) {
    std::error_code ec;
    return fs::is_directory(fs::path(utf8ToWide(dir.sub(rel))), ec);
}

// Paths are relative to the portable root. Nested entries such as "Covers/Heroes" also need their
// parent folder to be created.
const char* const kTree[] = {"Games",         "Apps",          "ROMs",     "Covers/.icons",  "Covers/Heroes",
                             "Saves/Backups", "Saves/Exports", "Prefixes", "Upscalers/DLSS", "Upscalers/FSR"};

TEST(PortableLayout, CreatesTheWholeTreeAndCanRunAgain) {
    test::TempDir dir;
    const std::string root = dir.sub("Port\xC3\xA1til \xE6\x97\xA5\xE6\x9C\xAC");  // a non-ASCII root
    ASSERT_TRUE(test::makeDirs(root));
    LauncherConfig config;
    ensurePortableLayout(root, config);
    for (const char* rel : kTree) EXPECT_TRUE(isDir(dir, std::string("Port\xC3\xA1til \xE6\x97\xA5\xE6\x9C\xAC/") + rel)) << rel;

    // A marker file inside the tree shows that the second run keeps existing folders with their
    // contents instead of recreating them.
    ASSERT_TRUE(test::writeFile(root + "\\Games\\keep.txt", "x"));
    ensurePortableLayout(root, config);
    EXPECT_EQ(test::readFile(root + "\\Games\\keep.txt"), "x");
}

TEST(PortableLayout, UsesTheConfiguredGamesFolder) {
    test::TempDir dir;
    ASSERT_TRUE(test::makeDirs(dir.sub("Games")));
    LauncherConfig config;
    config.gamesFolderRel = "MyGames";
    ensurePortableLayout(dir.str(), config);
    EXPECT_TRUE(isDir(dir, "MyGames"));
    EXPECT_TRUE(isDir(dir, "Games"));  // the old one is left alone
    EXPECT_TRUE(isDir(dir, "Apps"));
}

TEST(PortableLayout, ABlockedFolderDoesNotStopTheOthers) {
    test::TempDir dir;
    ASSERT_TRUE(test::writeFile(dir.sub("Apps"), "a file in the way"));
    // A file named "Covers" makes every folder below it impossible to create, so one obstacle
    // blocks a nested path as well as a direct one.
    ASSERT_TRUE(test::writeFile(dir.sub("Covers"), "another one"));
    ensurePortableLayout(dir.str(), LauncherConfig());
    EXPECT_FALSE(isDir(dir, "Apps"));
    EXPECT_EQ(test::readFile(dir.sub("Apps")), "a file in the way");
    EXPECT_FALSE(isDir(dir, "Covers/Heroes"));
    for (const char* rel : {"Games", "ROMs", "Saves/Backups", "Saves/Exports", "Prefixes", "Upscalers/DLSS", "Upscalers/FSR"})
        EXPECT_TRUE(isDir(dir, rel)) << rel;
}

TEST(DefaultEmulators, FillsAnEmptyListInTableOrder) {
    LauncherConfig config;
    ensureDefaultEmulators(config);
    // Order matters here: the checks below pick profiles by index, so 5 is "switch", 8 is "xbox"
    // and 12 is "retroarch".
    const char* ids[] = {"ps2", "gc_wii", "ps1", "psp", "ps3", "switch", "wiiu", "3ds", "xbox", "xbox360", "dreamcast", "vita", "retroarch"};
    ASSERT_EQ(config.emulators.size(), std::size(ids));
    for (size_t i = 0; i < std::size(ids); ++i) {
        EXPECT_EQ(config.emulators[i].id, ids[i]);
        EXPECT_TRUE(config.emulators[i].emulatorPath.empty());
        EXPECT_TRUE(config.emulators[i].romsDir.empty());
    }
    const EmulatorProfile& ps2 = config.emulators[0];
    EXPECT_EQ(ps2.name, "PCSX2 (PlayStation 2)");
    EXPECT_EQ(ps2.systemName, "PS2");
    EXPECT_EQ(ps2.argsTemplate, "-fullscreen -batch \"{rom}\"");
    EXPECT_EQ(ps2.extensions, ".iso,.chd,.cso,.gz,.bin");
    EXPECT_EQ(config.emulators[5].argsTemplate, "\"{rom}\"");
    EXPECT_EQ(config.emulators[8].argsTemplate, "-full-screen -dvd_path \"{rom}\"");
    EXPECT_EQ(config.emulators[12].extensions, ".nes,.sfc,.smc,.gba,.gbc,.gb,.n64,.z64,.nds,.md,.gen,.sms,.pce,.zip");

    // All ids are present by now, so a second call has nothing to append.
    ensureDefaultEmulators(config);
    EXPECT_EQ(config.emulators.size(), std::size(ids));
}

TEST(DefaultEmulators, KeepsTheUsersProfiles) {
    LauncherConfig config;
    config.emulators.push_back({"mame", "MAME", "ARCADE", "C:/mame/mame.exe", "{rom}", "", ".zip"});
    config.emulators.push_back({"ps2", "My PCSX2", "PS2", "D:/pcsx2.exe", "--nogui {rom}", "E:/ps2", ".iso"});
    config.emulators.push_back({"PS1", "upper case id", "", "", "", "", ""});
    ensureDefaultEmulators(config);

    // Of the 13 built-ins only "ps2" is already taken, which leaves 12 to append after the three
    // user profiles, 15 in all.
    ASSERT_EQ(config.emulators.size(), 3u + 12u);
    EXPECT_EQ(config.emulators[0].id, "mame");
    EXPECT_EQ(config.emulators[1].name, "My PCSX2");
    EXPECT_EQ(config.emulators[1].argsTemplate, "--nogui {rom}");
    EXPECT_EQ(config.emulators[2].id, "PS1");
    EXPECT_EQ(config.emulators[3].id, "gc_wii");  // the built-ins follow in table order, "ps2" skipped
    EXPECT_EQ(config.emulators[4].id, "ps1");     // ids compare case-sensitively
    EXPECT_EQ(config.emulators.back().id, "retroarch");
}

}  // namespace
}  // namespace ql
