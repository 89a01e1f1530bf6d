// Rules of the hubs, the settings view and the Add / Install Game dialog.
#include <gtest/gtest.h>

#include "views/hub_rules.h"

namespace ql {
namespace {

// Both slash kinds separate, and a trailing one is dropped before the last piece is taken. The
// stem loses only the last extension, so "Game.v2.zip" gives "Game.v2", while a name whose only
// dot comes first stays whole. A bare drive has no last name and gives an empty string, as an
// empty path does.
TEST(HubRules, PathPieces) {
    struct Case {
        const char* path;
        const char* last;
        const char* stem;
    } cases[] = {
        {"C:\\Games\\Vice City\\", "Vice City", "Vice City"},
        {"D:/dl/Game.v2.zip", "Game.v2.zip", "Game.v2"},
        {"/home/u/PCSX2-v1.7.AppImage", "PCSX2-v1.7.AppImage", "PCSX2-v1.7"},
        {"setup.exe", "setup.exe", "setup"},
        {".hidden", ".hidden", ".hidden"},
        {"D:", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lastPathName(c.path), c.last) << c.path;
        EXPECT_EQ(pathStem(c.path), c.stem) << c.path;
    }
}

// The values on either side of a cap pin it. Custom folders add 28 a row, (206 - 94) / 4, so a
// fifth would reach 234 but stops at 220. The visibility table adds 32 a row, (166 - 70) / 3, so a
// fifth would reach 198 but stops at 190.
TEST(HubRules, LayoutHeightsFollowCountsWithCaps) {
    EXPECT_EQ(saveSyncBoxHeight(false), 92.0f);
    EXPECT_EQ(saveSyncBoxHeight(true), 124.0f);
    EXPECT_EQ(customGamesCardHeight(0), 94.0f);
    EXPECT_EQ(customGamesCardHeight(4), 206.0f);
    EXPECT_EQ(customGamesCardHeight(5), 220.0f);
    EXPECT_EQ(visibilityTableHeight(1), 70.0f);
    EXPECT_EQ(visibilityTableHeight(4), 166.0f);
    EXPECT_EQ(visibilityTableHeight(5), 190.0f);
}

// The second argument lets hidden entries in, but does not bring back a missing Steam game. A
// missing entry that is not from Steam stays listed. The visibility table takes no such argument
// and lists hidden entries regardless.
TEST(HubRules, ListMembership) {
    GameEntry plain, hidden, missingSteam, missingLocal;
    hidden.hidden = true;
    missingSteam.isSteamGame = missingSteam.missing = true;
    missingLocal.missing = true;
    EXPECT_TRUE(savesHubListsEntry(plain, false));
    EXPECT_FALSE(savesHubListsEntry(hidden, false));
    EXPECT_TRUE(savesHubListsEntry(hidden, true));
    EXPECT_FALSE(savesHubListsEntry(missingSteam, true));
    EXPECT_TRUE(savesHubListsEntry(missingLocal, false));
    EXPECT_FALSE(protonTableListsEntry(hidden, false));
    EXPECT_TRUE(protonTableListsEntry(missingLocal, false));
    EXPECT_FALSE(visibilityTableListsEntry(missingSteam));
    EXPECT_TRUE(visibilityTableListsEntry(hidden));
}

// Each entry sets just the fields that decide its label, and `local`, with none set, falls through
// to "Installed". A ROM's label is its platform tag plus " ROM"; a store's is the tag alone.
// Entries that match several kinds are not covered, so the order of precedence is not pinned here.
TEST(HubRules, EntryTypeLabels) {
    GameEntry app, steam, rom, store, local;
    app.isAppImage = true;
    steam.isSteamGame = true;
    rom.sourceStore = "rom";
    rom.platformTag = "PS2";
    store.sourceStore = "epic";
    store.platformTag = "Epic";
    struct Case {
        const GameEntry* entry;
        const char* text;
        EntryTypeKind kind;
    } cases[] = {{&app, "AppImage", EntryTypeKind::AppImage},
                 {&steam, "Steam", EntryTypeKind::Steam},
                 {&rom, "PS2 ROM", EntryTypeKind::Rom},
                 {&store, "Epic", EntryTypeKind::Store},
                 {&local, "Installed", EntryTypeKind::Installed}};
    for (const Case& c : cases) {
        const EntryTypeLabel label = entryTypeLabel(*c.entry);
        EXPECT_EQ(label.text, c.text);
        EXPECT_EQ(label.kind, c.kind) << c.text;
    }
}

// Once a byte total is known, bytes decide: 512 of 2048 gives 0.25 although half the files are
// done. Without one the fraction comes from the files, 3 of 4 giving 0.75, and the overlay keeps
// its phase text. With both totals zero the fraction is 0, not a division by zero. Overshoot is
// clamped to 1, yet the overlay still prints the real byte count.
TEST(HubRules, ImportProgressFractionAndOverlay) {
    struct Case {
        uint64_t bytesDone, bytesTotal;
        int32_t filesDone, filesTotal;
        bool archive;
        float fraction;
        const char* overlay;
    } cases[] = {
        {0, 0, 0, 0, false, 0.0f, "Scanning source files..."},
        {0, 0, 0, 0, true, 0.0f, "Extracting archive..."},
        {0, 0, 3, 4, false, 0.75f, "Scanning source files..."},
        {0, 0, 9, 4, false, 1.0f, "Scanning source files..."},
        {512, 2048, 1, 2, false, 0.25f, "25%  (512 B / 2.0 KB)"},
        {4096, 2048, 1, 2, false, 1.0f, "100%  (4.0 KB / 2.0 KB)"},
        // The figure the top bar shows too (37.7% reads 37%, not 38%).
        {773, 2048, 1, 2, false, 773.0f / 2048.0f, "37%  (773 B / 2.0 KB)"},
    };
    for (const Case& c : cases) {
        const ImportProgressView v = importProgressView(c.bytesDone, c.bytesTotal, c.filesDone, c.filesTotal, c.archive);
        EXPECT_FLOAT_EQ(v.fraction, c.fraction) << c.overlay;
        EXPECT_EQ(v.overlay, c.overlay);
        EXPECT_LE(v.overlay.size(), 95u);
    }
}

// A missing path or folder is reported with one shared message. A running process is reported by
// the name passed in, here "Foo".
TEST(HubRules, InstallerRequestChecks) {
    struct Case {
        const char* path;
        const char* folder;
        bool running;
        const char* message;
    } cases[] = {
        {"", "", false, "Please choose an installer file and folder name."},
        {"C:\\setup.exe", "", false, "Please choose an installer file and folder name."},
        {"", "Game", false, "Please choose an installer file and folder name."},
        {"C:\\setup.exe", "Game", true, "Another process is already running: Foo"},
        {"C:\\setup.exe", "Game", false, ""},
    };
    for (const Case& c : cases) {
        const LaunchCheck check = checkInstallerRequest(c.path, c.folder, c.running, "Foo");
        EXPECT_EQ(check.message, c.message) << c.path << " / " << c.folder;
        // `warning` is set even for the accepted request, so callers must tell success by the
        // empty message.
        EXPECT_TRUE(check.warning);
    }
    // Names that climb up, hold a separator or a colon, or come down to a dot between spaces are
    // refused. Both checks must agree on these, though only the installer's wording is pinned, and
    // just in part.
    for (const char* bad : {"..\\x", "..", "a/b", "C:x", "x:y", " . "}) {
        EXPECT_NE(checkInstallerRequest("C:\\setup.exe", bad, false, "").message.find("plain folder name"),
                  std::string::npos)
            << bad;
        EXPECT_FALSE(checkImportFolderName(bad).empty()) << bad;
    }
    // An empty name passes the import check, while the installer check above refuses it.
    EXPECT_TRUE(checkImportFolderName("").empty());
    EXPECT_TRUE(checkImportFolderName("Vice City").empty());
}

TEST(HubRules, InstallerTargetPreviewNamesThePlaceholderWhileEmpty) {
    EXPECT_EQ(installerTargetPreview("C:\\L", "Games", ""), "C:\\L\\Games\\<GameName>");
    EXPECT_EQ(installerTargetPreview("C:\\L", "Games", "Vice City"), "C:\\L\\Games\\Vice City");
}

// The result is an index into `games`, or -1. A file name alone is enough when the folder differs,
// as with "Other.AppImage", and the title counts only after the path has failed.
TEST(HubRules, AddedAppImageIsFoundByPathThenTitle) {
    auto appImage = [](const char* title, const char* exe, const char* host) {
        GameEntry e;
        e.title = title;
        e.exeRel = exe;
        e.hostInstallDir = host;
        e.isAppImage = true;
        return e;
    };
    // This entry shares Tool's file name but lacks the AppImage flag. Its title is empty, so the
    // last call, with an empty title, would return 2 if such entries were compared by title.
    GameEntry notApp;
    notApp.exeRel = "Tool.AppImage";
    std::vector<GameEntry> games = {appImage("Tool", "Tool.AppImage", "/h/Tool.AppImage"),
                                    appImage("Other", "Other.AppImage", "/h/Other.AppImage"), notApp};
    EXPECT_EQ(findAddedAppImage(games, "/h/Tool.AppImage", ""), 0);
    EXPECT_EQ(findAddedAppImage(games, "/elsewhere/Other.AppImage", ""), 1);
    EXPECT_EQ(findAddedAppImage(games, "/x/none.AppImage", "Tool"), 0);
    EXPECT_EQ(findAddedAppImage(games, "/x/none.AppImage", ""), -1);
}

// Folders are compared as written, so a trailing slash makes a new one. A download address is used
// when it is an https one; a file address or an empty one gives way to the site's download
// section.
TEST(HubRules, CustomProtonDirsAndDownloadTarget) {
    const std::vector<std::string> dirs = {"/p/GE-Proton9-20"};
    EXPECT_FALSE(canAddCustomProtonDir(dirs, ""));
    EXPECT_FALSE(canAddCustomProtonDir(dirs, "/p/GE-Proton9-20"));
    EXPECT_TRUE(canAddCustomProtonDir(dirs, "/p/GE-Proton9-20/"));
    EXPECT_EQ(updateDownloadTarget("https://x.test/d.zip", "https://site"), "https://x.test/d.zip");
    EXPECT_EQ(updateDownloadTarget("file:///C:/evil.exe", "https://site"), "https://site/#download");
    EXPECT_EQ(updateDownloadTarget("", "https://site"), "https://site/#download");
}

}  // namespace
}  // namespace ql
