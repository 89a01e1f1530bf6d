// The launcher's artwork written into Steam for its own shortcut(s).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>

#include "platform/fs_nofollow.h"
#include "support/capability.h"
#include "platform/host.h"
#include "sources/steam_shortcuts.h"
#include "sources/test_steam_fixtures.h"
#include "support/temp_dir.h"

namespace ql {
namespace {

using test::readFile;
using test::TestShortcut;
using test::writeFile;

// The entries pair by index with kGridSuffixes, so the order of both arrays matters. The portrait
// grid image is first and the icon last.
const char* const kAssets[] = {"lumaro-steam-grid.png", "lumaro-steam-hero.png", "lumaro-steam-logo.png",
                               "lumaro-steam-wide-banner.png", "lumaro-icon.png"};
// Each suffix follows the shortcut's id in decimal: with id 2147488308 the first asset becomes
// 2147488308p.png and the fourth, the wide banner, 2147488308.png.
const char* const kGridSuffixes[] = {"p.png", "_hero.png", "_logo.png", ".png", "_icon.png"};

// The double quotes are part of the stored value. They also go into the checksum when an id has to
// be computed from the exe and name.
const std::string kLumaroExe = "\"C:\\Games\\Lumaro\\Lumaro.exe\"";
// The top bit is set, so the id has to be printed as unsigned: 0x80000000 + 0x1234 is 2147483648 +
// 4660. A signed conversion would give a negative file name.
constexpr uint32_t kLumaroId = 0x80001234u;  // 2147488308

class SteamShortcutsTest : public ::testing::Test {
protected:
    // Must stay the first member: portable and steam are initialised from it, and members are
    // initialised in the order of declaration.
    test::TempDir tmp;
    std::string portable = tmp.sub("portable");
    std::string steam = tmp.sub("Steam");

    void SetUp() override {
        // Every asset gets its own length and letter, from ten 'a' for the first to fourteen 'e'
        // for the last, so an image copied under the wrong suffix fails the content comparison.
        for (size_t i = 0; i < 5; ++i) writeFile(portable + "\\assets\\" + kAssets[i], "art" + std::string(10 + i, 'a' + i));
    }
    std::string account(const std::string& id) { return steam + "\\userdata\\" + id; }
    std::string grid(const std::string& id) { return account(id) + "\\config\\grid"; }
    void writeShortcuts(const std::string& id, const std::vector<TestShortcut>& list) {
        writeFile(account(id) + "\\config\\shortcuts.vdf", test::buildShortcutsVdf(list));
    }
    // The explicit root list keeps the sync on the temporary Steam folder.
    SteamArtworkSyncResult sync(bool force) { return syncLumaroSteamArtwork(portable, force, {steam}); }
};

TEST_F(SteamShortcutsTest, CopiesTheFiveImagesUnderTheShortcutId) {
    // The first shortcut belongs to another program and has id 5. It must be passed over, which
    // the check for 5p.png below confirms.
    writeShortcuts("1001", {{"Some Game", "\"C:\\Games\\other.exe\"", 5u}, {"Lumaro", kLumaroExe, kLumaroId}});
    const std::string vdfPath = account("1001") + "\\config\\shortcuts.vdf";
    const std::string before = readFile(vdfPath);
    std::error_code ec;
    // Both the bytes and the write time are kept, because rewriting the same content would pass a
    // comparison of bytes alone.
    auto stampBefore = std::filesystem::last_write_time(std::filesystem::path(utf8ToWide(vdfPath)), ec);

    // No grid folder exists at this point, so the sync has to create it before it can copy.
    SteamArtworkSyncResult r = sync(false);
    EXPECT_EQ(r.accounts, 1);
    EXPECT_EQ(r.matched, 1);
    EXPECT_EQ(r.copied, 5);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.labels, std::vector<std::string>{"Lumaro (ID 2147488308)"});
    EXPECT_EQ(r.message, "Synced 5 Steam artwork files for 1 Lumaro shortcut (restart Steam if already open).");
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(readFile(grid("1001") + "\\2147488308" + kGridSuffixes[i]),
                  readFile(portable + "\\assets\\" + kAssets[i]))
            << kGridSuffixes[i];
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(utf8ToWide(grid("1001") + "\\5p.png"))));

    // shortcuts.vdf is never written, forced or not.
    sync(true);
    EXPECT_EQ(readFile(vdfPath), before);
    EXPECT_EQ(std::filesystem::last_write_time(std::filesystem::path(utf8ToWide(vdfPath)), ec), stampBefore);
}

TEST(SteamShortcutId, StoredIdOrChecksumOfExeAndName) {
    // 0xCBF43926 is the standard check value of CRC-32 for the digits 1 to 9, so this pins the
    // polynomial, the bit order and the final inversion.
    EXPECT_EQ(crc32Bytes("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32Bytes(""), 0u);
    ParsedSteamShortcut s;
    s.exe = "\"C:\\Lumaro\\Lumaro.exe\"";
    s.appName = "Lumaro";
    // The exe comes first, quotes included, then the name with no separator. The top bit is set
    // afterwards.
    const uint32_t computed = crc32Bytes(s.exe + s.appName) | 0x80000000u;
    EXPECT_EQ(steamShortcutAppId(s), computed);
    s.hasAppId = true;
    s.appId = 0;
    // A stored id of 0 counts as none, even with hasAppId set, and falls back to the checksum.
    EXPECT_EQ(steamShortcutAppId(s), computed);
    s.appId = 77;
    // A stored id is used as it is: the top bit is not forced on, so 77 stays 77.
    EXPECT_EQ(steamShortcutAppId(s), 77u);
    // With exe and name both empty the checksum is 0, which leaves just the top bit.
    EXPECT_EQ(steamShortcutAppId(ParsedSteamShortcut{}), 0x80000000u);
}

TEST(SteamShortcutId, RecognisesTheLauncherByFileNameOrName) {
    struct Case {
        const char* name;
        const char* exe;
        bool mine;
    };
    // Either the name or the exe's file name is enough, in any letter case. The fourth row wraps
    // the path in spaces and two kinds of quotes, which must be stripped before the file name is
    // taken.
    const Case cases[] = {
        {"Lumaro", "/usr/bin/bash", true},
        {"My Games", "/opt/tools/lumaro-linux", true},
        {"Launcher", "C:\\Lumaro\\Launcher.exe", false},  // the folder does not count
        {"x", "  '\"C:\\Apps\\LUMARO.sh\"' ", true},
        {"The LuMaRo Shortcut", "", true},
        {"Other", "\"D:\\Games\\game.exe\"", false},
        {"", "lumaro.exe", true},
    };
    for (const Case& c : cases) {
        ParsedSteamShortcut s;
        s.appName = c.name;
        s.exe = c.exe;
        EXPECT_EQ(isLumaroShortcut(s), c.mine) << c.name << " / " << c.exe;
    }
}

TEST_F(SteamShortcutsTest, ComputedIdsAndSeveralShortcutsEachGetTheirFiles) {
    // Without a stored id, the expected one has to come from the checksum.
    TestShortcut noId{"Lumaro Dev", "\"E:\\Lumaro\\Lumaro.exe\"", std::nullopt};
    writeShortcuts("1001", {{"Lumaro", kLumaroExe, kLumaroId}, noId});
    SteamArtworkSyncResult r = sync(false);
    EXPECT_EQ(r.matched, 2);
    // Two shortcuts with five images each, all in the grid folder of the same account.
    EXPECT_EQ(r.copied, 10);
    const uint32_t computed = crc32Bytes(noId.exe + noId.appName) | 0x80000000u;
    ASSERT_EQ(r.labels.size(), 2u);
    // Labels follow the order of the shortcuts in the file, so the one with the computed id is
    // second.
    EXPECT_EQ(r.labels[1], "Lumaro Dev (ID " + std::to_string(computed) + ")");
    EXPECT_EQ(r.message, "Synced 10 Steam artwork files for 2 Lumaro shortcuts (restart Steam if already open).");
    EXPECT_FALSE(readFile(grid("1001") + "\\" + std::to_string(computed) + "_icon.png").empty());
}

TEST_F(SteamShortcutsTest, AnAccountReachedTwiceIsCountedOnce) {
    writeShortcuts("1001", {{"Lumaro", kLumaroExe, kLumaroId}});
    // The same folder under a second spelling. Comparing the root strings exactly would visit the
    // account twice.
    std::vector<std::string> roots = {steam, test::caseVariant(steam)};
    std::string link = tmp.sub("SteamLink");
    bool haveLink = test::makeDirLink(link, steam);
    if (haveLink) roots.push_back(link);
    // Forced on purpose: a second visit would copy the files again and show up as 10, while an
    // unforced one would find them unchanged and leave copied at 5.
    SteamArtworkSyncResult r = syncLumaroSteamArtwork(portable, true, roots);
    EXPECT_EQ(r.accounts, 1);
    EXPECT_EQ(r.matched, 1);
    EXPECT_EQ(r.copied, 5);
    // Comes last so that the checks for the two spellings have already run when the link could not
    // be made.
    if (!haveLink) LUMARO_SKIP_WITHOUT("symbolic links unavailable; link case not covered");
}

TEST_F(SteamShortcutsTest, UnchangedGridIsUpToDateAndForceReplacesJpegs) {
    writeShortcuts("1001", {{"Lumaro", kLumaroExe, kLumaroId}});
    sync(false);
    // Nothing changed since the first run, so all five files compare equal and none is written.
    SteamArtworkSyncResult r = sync(false);
    EXPECT_EQ(r.copied, 0);
    EXPECT_EQ(r.upToDate, 5);
    EXPECT_EQ(r.message, "Steam artwork is already up to date for 1 Lumaro shortcut!");

    // JPEGs left in three different image slots, with both extensions. They share the id and slot
    // with the PNGs but not the file name, so copying alone would not replace them.
    writeFile(grid("1001") + "\\2147488308p.jpg", "old");
    writeFile(grid("1001") + "\\2147488308.jpeg", "old");
    writeFile(grid("1001") + "\\2147488308_hero.jpg", "old");
    r = sync(true);
    // Force copies files that already match too, hence 5 copied and 0 up to date.
    EXPECT_EQ(r.copied, 5);
    EXPECT_EQ(r.upToDate, 0);
    for (const char* gone : {"\\2147488308p.jpg", "\\2147488308.jpeg", "\\2147488308_hero.jpg"}) {
        EXPECT_TRUE(readFile(grid("1001") + gone).empty()) << gone;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(utf8ToWide(grid("1001") + gone))));
    }
}

TEST_F(SteamShortcutsTest, ForcedSyncRemovesJpegLinksButNotWhatTheyPointTo) {
    writeShortcuts("1001", {{"Lumaro", kLumaroExe, kLumaroId}});
    writeFile(tmp.sub("outside/cover.jpg"), "the user's own picture");
    // The link is made before any sync has run, so its parent folder has to be created here.
    test::makeDirs(grid("1001"));
    if (!test::makeSymlink(tmp.sub("outside/cover.jpg"), grid("1001") + "\\2147488308p.jpg", false))
        LUMARO_SKIP_WITHOUT("cannot create symbolic links here");
    SteamArtworkSyncResult r = sync(true);
    EXPECT_EQ(r.copied, 5);
    // Deleting through the link, or writing to it, would change this file.
    EXPECT_EQ(readFile(tmp.sub("outside/cover.jpg")), "the user's own picture");
    // Looks at the entry itself. A check that follows links would test the target instead.
    EXPECT_EQ(fsEntryKindNoFollow(grid("1001") + "\\2147488308p.jpg"), FsEntryKind::None);
}

TEST_F(SteamShortcutsTest, FailedCopiesAreReportedNeverUpToDate) {
    writeShortcuts("1001", {{"Lumaro", kLumaroExe, kLumaroId}});
    // A folder where one image must go: that copy cannot succeed.
    test::makeDirs(grid("1001") + "\\2147488308_logo.png\\blocker");
    SteamArtworkSyncResult r = sync(false);
    // One blocked image does not stop the others: 4 copied and 1 failed make up the five.
    EXPECT_EQ(r.copied, 4);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.message.find("up to date"), std::string::npos);
    EXPECT_NE(r.message.find("Could not write 1 Steam artwork file"), std::string::npos) << r.message;

    // Next run: four files match, the fifth still fails; not "up to date".
    r = sync(false);
    EXPECT_EQ(r.copied, 0);
    EXPECT_EQ(r.upToDate, 4);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.message.find("up to date"), std::string::npos) << r.message;

    // A grid folder that cannot be created fails all five of that shortcut.
    writeShortcuts("2002", {{"Lumaro", kLumaroExe, 42u}});
    // A plain file takes the folder's name, so no image of this account can be placed.
    writeFile(account("2002") + "\\config\\grid", "a file, not a folder");
    r = sync(true);
    EXPECT_EQ(r.accounts, 2);
    EXPECT_EQ(r.matched, 2);
    // The forced run copies four images again for account 1001 and none for 2002. The failures are
    // 1 for the blocked logo plus 5 for the second account.
    EXPECT_EQ(r.copied, 4);
    EXPECT_EQ(r.failed, 6);
    // A matched shortcut is listed even when all its copies failed.
    EXPECT_EQ(r.labels.size(), 2u);
    std::string line;
    // The check returns 2 when copies failed, against 0 for a complete run.
    EXPECT_EQ(runSteamArtworkCheck(portable, steam, line), 2);
}

TEST_F(SteamShortcutsTest, MissingArtOrShortcutsGiveTheirMessages) {
    writeShortcuts("1001", {{"Other", "\"C:\\other.exe\"", 1u}});
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once. The third byte is the literal's own terminator.
    writeFile(account("1002") + "\\config\\shortcuts.vdf", std::string("\x00\x08", 3));
    writeFile(account("1003") + "\\config\\shortcuts.vdf", std::string("\x01shortcuts\x00\x08\x08", 13));
    test::makeDirs(account("1004") + "\\config");  // no shortcuts.vdf: not an account here
    SteamArtworkSyncResult r = sync(true);
    // Accounts 1001 to 1003 count because they have a shortcuts.vdf, even where it holds no usable
    // shortcut.
    EXPECT_EQ(r.accounts, 3);
    EXPECT_EQ(r.matched, 0);
    // The three escapes are the UTF-8 bytes of a long dash. The space after \x94 is needed: a hex
    // escape runs on through hex digits, and the next word starts with one.
    EXPECT_EQ(r.message,
              "Lumaro shortcut not found in Steam yet \xE2\x80\x94 add Lumaro.exe via Steam -> Games -> Add a "
              "Non-Steam Game, then sync again!");

    EXPECT_EQ(syncLumaroSteamArtwork(portable, true, {tmp.sub("nothing")}).accounts, 0);

    for (const char* a : kAssets) writeFile(portable + "\\assets\\" + a, "");  // empty files are no sources
    r = sync(true);
    EXPECT_EQ(r.message, "No Lumaro Steam artwork files found in assets/ folder.");
    // Without any artwork the count stays 0, although three accounts are still there.
    EXPECT_EQ(r.accounts, 0);
}

TEST_F(SteamShortcutsTest, PartialAssetsAndTheCheckLine) {
    writeShortcuts("1001", {{"Lumaro", kLumaroExe, kLumaroId}});
    std::string line;
    EXPECT_EQ(runSteamArtworkCheck(portable, steam, line), 0);
    EXPECT_EQ(line, "ACCOUNTS=1 MATCHED=1 COPIED=5 MSG=Synced 5 Steam artwork files for 1 Lumaro shortcut "
                    "(restart Steam if already open).");
    DeleteFileW(utf8ToWide(portable + "\\assets\\lumaro-steam-hero.png").c_str());
    DeleteFileW(utf8ToWide(portable + "\\assets\\lumaro-steam-logo.png").c_str());
    DeleteFileW(utf8ToWide(portable + "\\assets\\lumaro-icon.png").c_str());
    // Three of the five sources are gone, so the run is incomplete and returns 2. COPIED=2 for
    // images that already match shows that the check forces the copy.
    EXPECT_EQ(runSteamArtworkCheck(portable, steam, line), 2);
    // 35 characters reach just past MSG= and the first letter of the message, leaving its wording
    // open.
    EXPECT_EQ(line.substr(0, 35), "ACCOUNTS=1 MATCHED=1 COPIED=2 MSG=S");
}

TEST_F(SteamShortcutsTest, PackagedAssetsUnderAppDirAreUsedWhenTheRootHasNone) {
    test::TempDir appDir;
    // The text differs from the artwork made in SetUp, so the last check can tell which source was
    // used.
    for (const char* a : kAssets) writeFile(appDir.sub(std::string("usr\\share\\lumaro\\assets\\") + a), "packaged");
    std::string bare = tmp.sub("bare");
    test::makeDirs(bare);
    writeShortcuts("1001", {{"Lumaro", kLumaroExe, kLumaroId}});
    _wputenv_s(L"APPDIR", utf8ToWide(appDir.str()).c_str());
    SteamArtworkSyncResult r = syncLumaroSteamArtwork(bare, false, {steam});
    // An empty value removes the variable. It is process-wide, so it is cleared right after the
    // call to keep it from later tests.
    _wputenv_s(L"APPDIR", L"");
    EXPECT_EQ(r.copied, 5);
    EXPECT_EQ(readFile(grid("1001") + "\\2147488308_hero.png"), "packaged");
}

}  // namespace
}  // namespace ql
