// Window-free rules of the detail page, the Info panel and its tabs.
#include <gtest/gtest.h>

#include "library/utf8_text.h"
#include "views/detail_rules.h"
#include "views/detail_widgets.h"

namespace ql {
namespace {

// Two independent steps, each including its upper bound: the art grows from 132 to 162 above a
// width of 960, the hero from 235 to 290 above 1100. The rows sit on both sides of each bound, so
// a change from <= to < shows up.
TEST(DetailRules, LayoutSizesFollowTheWindowWidth) {
    struct Case {
        float width, hero, art;
    } cases[] = {{960, 235, 132}, {961, 235, 162}, {1100, 235, 162}, {1101, 290, 162}, {700, 235, 132}};
    for (const auto& c : cases) {
        const DetailLayout l = detailLayoutFor(c.width);
        EXPECT_EQ(l.heroHeight, c.hero) << c.width;
        EXPECT_EQ(l.artWidth, c.art) << c.width;
    }
    // A width of 1000 loses 52 to the margins. The same margins would leave 148 of 200, so the
    // minimum of 300 applies.
    EXPECT_EQ(detailBodyWidth(200), 300);
    EXPECT_EQ(detailBodyWidth(1000), 948);

    // Stacked cards both take the full width.
    const DetailCardWidths stacked = detailCardWidths(760);
    EXPECT_TRUE(stacked.stacked);
    EXPECT_EQ(stacked.about, 760);
    EXPECT_EQ(stacked.details, 760);
    const DetailCardWidths wide = detailCardWidths(1000);
    EXPECT_FALSE(wide.stacked);
    // Side by side, 612 + 372 = 984, which leaves a gap of 16 between the cards.
    EXPECT_FLOAT_EQ(wide.about, 612);
    EXPECT_FLOAT_EQ(wide.details, 372);
}

TEST(DetailRules, BannerCropCutsSidesOrMostlyTheBottom) {
    // A wide image in a 2:1 box: equal cuts left and right.
    UvRect uv = heroBannerCrop(200, 100, 400, 100);
    // The image is 4:1 and the box 2:1, so half the width is visible and a quarter goes on each
    // side.
    EXPECT_FLOAT_EQ(uv.u0, 0.25f);
    EXPECT_FLOAT_EQ(uv.u1, 0.75f);
    EXPECT_EQ(uv.v0, 0.0f);
    EXPECT_EQ(uv.v1, 1.0f);
    // A 16:9 image in a 4:1 box: m = (1 - 1.777/4) / 2; top 0.45 m, bottom 1 - 1.55 m.
    uv = heroBannerCrop(400, 100, 1600, 900);
    // Here m is about 0.278, so the visible part runs from 0.125 to 0.569. The weights 0.45 and
    // 1.55 add up to 2, so the total cut stays 2m and the picture keeps its proportions while more
    // of its top survives.
    const float m = (1.0f - (1600.0f / 900.0f) / 4.0f) / 2.0f;
    EXPECT_FLOAT_EQ(uv.v0, 0.45f * m);
    EXPECT_FLOAT_EQ(uv.v1, 1.0f - 1.55f * m);
    EXPECT_EQ(uv.u0, 0.0f);
    // A very tall image (visible span under a quarter) is not cut at all.
    uv = heroBannerCrop(1000, 100, 100, 400);
    // The image's ratio of 0.25 against the box's 10 would leave only 0.025 of the height visible.
    EXPECT_EQ(uv.v0, 0.0f);
    EXPECT_EQ(uv.v1, 1.0f);
    // An image without height counts as the box's own shape.
    uv = heroBannerCrop(300, 100, 50, 0);
    EXPECT_EQ(uv.u0, 0.0f);
    EXPECT_EQ(uv.v1, 1.0f);
    // The plain fill crop cuts top and bottom equally.
    uv = coverFillCrop(100, 100, 100, 200);
    // Half of this 1:2 image fits the square box, so a quarter goes at each end. The banner rule
    // would start at 0.45 x 0.25 = 0.1125 instead.
    EXPECT_FLOAT_EQ(uv.v0, 0.25f);
    EXPECT_FLOAT_EQ(uv.v1, 0.75f);
}

// A ROM puts its platform before "ROM" and falls back to CONSOLE, a Flatpak ignores the platform
// tag, and another store shows the tag exactly as given. An entry with none of these still gets a
// label.
TEST(DetailRules, SourceTagAndCredits) {
    struct TagCase {
        bool steam, appImage;
        std::string store, platform, tag;
    } tags[] = {
        {true, false, "steam", "", "STEAM LIBRARY"},     {false, true, "appimage", "", "LINUX APPIMAGE"},
        {false, false, "rom", "SNES", "SNES ROM"},        {false, false, "rom", "", "CONSOLE ROM"},
        {false, false, "flatpak", "x", "FLATPAK"},        {false, false, "epic", "Epic Games", "Epic Games"},
        {false, false, "", "", "INSTALLED GAME"},
    };
    for (const auto& c : tags) {
        GameEntry e;
        e.isSteamGame = c.steam;
        e.isAppImage = c.appImage;
        e.sourceStore = c.store;
        e.platformTag = c.platform;
        EXPECT_EQ(detailSourceTag(e), c.tag);
    }
    // A publisher equal to the developer is named once, "By" appears only with a developer, and
    // separators stand only between parts that exist, so an empty entry gives an empty line.
    struct CreditCase {
        std::string dev, pub, date, line;
    } credits[] = {
        {"", "Pub", "", "Pub"},
        {"Studio", "Studio", "2020", "By Studio  |  2020"},
        {"Studio", "Pub", "2020", "By Studio  |  Pub  |  2020"},
        {"", "", "2001", "2001"},
        {"", "", "", ""},
    };
    for (const auto& c : credits) {
        GameEntry e;
        e.developer = c.dev;
        e.publisher = c.pub;
        e.releaseDate = c.date;
        EXPECT_EQ(detailCreditsLine(e), c.line);
    }
}

// Both labels are checked from the same entry, because they read the same state but word it
// differently: for store games the detail page says just Play while the Info panel names the
// store. Without a total there is no percentage, which avoids dividing by zero; 50 of 200 gives
// 25%, and 900 of 200 is capped at 100%.
TEST(DetailRules, LaunchLabelsForEveryKindAndState) {
    struct Case {
        bool steam = false, updating = false, pending = false, appImage = false;
        uint64_t done = 0, total = 0;
        std::string store, detail, inspector;
    } cases[] = {
        {true, true, false, false, 0, 0, "steam", "Updating...", "UPDATING IN STEAM..."},
        {true, true, false, false, 50, 200, "steam", "Updating (25%)", "UPDATING (25%)"},
        {true, true, false, false, 900, 200, "steam", "Updating (100%)", "UPDATING (100%)"},
        {true, false, true, false, 0, 0, "steam", "Update via Steam", "UPDATE VIA STEAM"},
        {true, false, false, false, 0, 0, "steam", ">  Play via Steam", "PLAY VIA STEAM"},
        {false, false, false, true, 0, 0, "appimage", ">  Launch App", "LAUNCH APPIMAGE"},
        {false, false, false, false, 0, 0, "rom", ">  Play ROM", "PLAY IN EMULATOR"},
        {false, false, false, false, 0, 0, "flatpak", ">  Play", "LAUNCH FLATPAK"},
        {false, false, false, false, 0, 0, "epic", ">  Play", "PLAY VIA EPIC"},
        {false, false, false, false, 0, 0, "gog", ">  Play", "PLAY GOG GAME"},
        {false, false, false, false, 0, 0, "ea", ">  Play", "PLAY VIA EA"},
        {false, false, false, false, 0, 0, "ubisoft", ">  Play", "PLAY VIA UBISOFT"},
        {false, false, false, false, 0, 0, "xbox", ">  Play", "PLAY XBOX GAME"},
        {false, false, false, false, 0, 0, "battlenet", ">  Play", "PLAY VIA BATTLE.NET"},
        {false, false, false, false, 0, 0, "amazon", ">  Play", "PLAY AMAZON GAME"},
        {false, false, false, false, 0, 0, "itch", ">  Play", "PLAY ITCH.IO GAME"},
        {false, false, false, false, 0, 0, "heroic", ">  Play", "PLAY VIA HEROIC"},
        {false, false, false, false, 0, 0, "lutris", ">  Play", "PLAY VIA LUTRIS"},
        {false, false, false, false, 0, 0, "", ">  Play", "PLAY"},
        // Update flags of a non-Steam entry change nothing.
        {false, true, true, false, 0, 0, "", ">  Play", "PLAY"},
    };
    for (const auto& c : cases) {
        GameEntry e;
        e.isSteamGame = c.steam;
        e.steamUpdating = c.updating;
        e.steamUpdatePending = c.pending;
        e.isAppImage = c.appImage;
        e.steamBytesDownloaded = c.done;
        e.steamBytesToDownload = c.total;
        e.sourceStore = c.store;
        EXPECT_EQ(detailLaunchLabel(e), c.detail) << c.store << " " << c.updating;
        EXPECT_EQ(inspectorLaunchLabel(e), c.inspector) << c.store << " " << c.updating;
    }
    // One entry is carried through the states, so the order of these steps matters: each check
    // relies on what was set before it.
    GameEntry e;
    e.isSteamGame = true;
    e.steamUpdating = true;
    EXPECT_EQ(steamUpdateChipLabel(e), "Updating in Steam");
    e.steamBytesToDownload = 4;
    e.steamBytesDownloaded = 3;
    // 3 of 4 bytes give 75%.
    EXPECT_EQ(steamUpdateChipLabel(e), "Updating 75%");
    e.steamUpdating = false;
    e.steamUpdatePending = true;
    // The byte counts are still set here, but a pending update shows no percentage.
    EXPECT_EQ(steamUpdateChipLabel(e), "Steam Update Available");
    e.isSteamGame = false;
    // The pending flag is still true; an entry that is not from Steam gets no chip regardless.
    EXPECT_EQ(steamUpdateChipLabel(e), "");

    // Minutes do not roll over into hours, so 4503 seconds read 75:03. A negative time, as after a
    // clock change, is shown as zero.
    EXPECT_EQ(runningClock(75 * 60 + 3), "75:03");
    EXPECT_EQ(runningClock(-5), "00:00");
    EXPECT_EQ(runningClock(59), "00:59");
}

TEST(DetailRules, TierAndScoreColours) {
    // An unknown tier supplies the reference colour, so the loop needs no fixed numbers. Platinum,
    // silver and borked share it on the chip, and so does "Gold", because the tier is compared
    // with its case.
    const ChipColours neutral = protonDbChipColours("whatever");
    for (const char* tier : {"platinum", "silver", "borked", "Gold"}) {
        const ChipColours c = protonDbChipColours(tier);
        EXPECT_EQ(c.background.x, neutral.background.x) << tier;
        EXPECT_EQ(c.background.z, neutral.background.z) << tier;
    }
    EXPECT_FLOAT_EQ(protonDbChipColours("gold").background.x, 0.50f);
    EXPECT_FLOAT_EQ(protonDbChipColours("native").background.y, 0.44f);
    EXPECT_FLOAT_EQ(protonDbChipColours("bronze").background.x, 0.52f);
    // 75 is the lowest score of the top band; 74 already gets another colour.
    EXPECT_FLOAT_EQ(metacriticChipColours(75).background.y, 0.42f);
    EXPECT_FLOAT_EQ(metacriticChipColours(74).background.x, 0.46f);

    // Unlike the chip, the text does give platinum and borked colours of their own.
    EXPECT_FLOAT_EQ(protonDbTextColour("platinum").x, 0.54f);
    EXPECT_FLOAT_EQ(protonDbTextColour("borked").x, 0.96f);
    EXPECT_FLOAT_EQ(protonDbTextColour("PLATINUM").x, 0.76f);  // exact comparison
    EXPECT_FLOAT_EQ(metacriticTextColour(75).x, 0.16f);
    // 50 still belongs to the middle band, 49 to the lowest.
    EXPECT_FLOAT_EQ(metacriticTextColour(50).x, 0.96f);
    EXPECT_FLOAT_EQ(metacriticTextColour(49).x, 0.92f);
}

TEST(DetailRules, SaveStatusAndSourceLines) {
    // The backup count picks the wording: with at least one backup both numbers are shown, even
    // for 0 save files. Without backups the line depends on whether any saves were found.
    EXPECT_EQ(detailSaveStatus(3, 2).text, "3 save file(s)  |  2 backup(s)");
    EXPECT_TRUE(detailSaveStatus(3, 2).accent);
    EXPECT_EQ(detailSaveStatus(4, 0).text, "4 save file(s) detected");
    EXPECT_EQ(detailSaveStatus(0, 0).text, "Saves not backed up yet");
    EXPECT_EQ(detailSaveStatus(0, 1).text, "0 save file(s)  |  1 backup(s)");

    // The entry keeps its earlier fields while new ones are added, so each check also shows which
    // field wins: the rom store over the folder, a store's tag over the path, and the Steam flag
    // over a store that is still "gog".
    GameEntry e;
    e.folderRel = "Alpha";
    e.exeRel = "bin/a.exe";
    EXPECT_EQ(inspectorSourceLine(e).text, "Alpha / bin/a.exe");
    e.sourceStore = "rom";
    e.platformTag = "N64";
    EXPECT_EQ(inspectorSourceLine(e).text, "N64 ROM  |  bin/a.exe");
    EXPECT_TRUE(inspectorSourceLine(e).accent);
    e.sourceStore = "gog";
    e.platformTag = "GOG";
    EXPECT_EQ(inspectorSourceLine(e).text, "GOG Launcher");
    e.isSteamGame = true;
    e.steamAppId = 440;
    EXPECT_EQ(inspectorSourceLine(e).text, "Host Steam Library  |  AppID 440");
}

// The last argument matters for ROMs only in these checks: true asks for the folder holding the
// ROM file, false for the ordinary games folder rule.
TEST(DetailRules, GameFolderChoiceByKind) {
    LauncherConfig cfg;
    cfg.gamesFolderRel = "MyGames";
    GameEntry e;
    e.folderRel = "Alpha";
    EXPECT_EQ(gameFolderForEntry(e, "C:\\Root", cfg, true), "C:\\Root\\MyGames\\Alpha");
    e.hostInstallDir = "D:\\Steam\\common\\Alpha";
    // A known host folder wins over the games folder, although folderRel is still set.
    EXPECT_EQ(gameFolderForEntry(e, "C:\\Root", cfg, true), "D:\\Steam\\common\\Alpha");

    GameEntry app;
    app.isAppImage = true;
    app.folderRel = "Tool";
    // AppImages live below Apps, not below the configured MyGames.
    EXPECT_EQ(gameFolderForEntry(app, "C:\\Root", cfg, false), "C:\\Root\\Apps\\Tool");
    app.hostInstallDir = "Z:\\home\\me\\Tool.AppImage";
    // For an AppImage hostInstallDir names the file itself, so its parent folder is the answer.
    EXPECT_EQ(gameFolderForEntry(app, "C:\\Root", cfg, false), "Z:\\home\\me");

    GameEntry rom;
    rom.sourceStore = "rom";
    rom.folderRel = "x";
    rom.romPath = "E:\\ROMs\\SNES\\game.sfc";
    EXPECT_EQ(gameFolderForEntry(rom, "C:\\Root", cfg, true), "E:\\ROMs\\SNES");
    // The Info panel and the card use the plain rule for ROMs.
    EXPECT_EQ(gameFolderForEntry(rom, "C:\\Root", cfg, false), "C:\\Root\\MyGames\\x");
}

TEST(DetailRules, ProfileModeAndPackTables) {
    struct ProfileCase {
        std::string id;
        int index;
    } profiles[] = {{"native", 0}, {"wasd_mouse", 1}, {"mouse_strategy", 2}, {"arrows_retro", 3},
                    {"custom", 4}, {"", 0},           {"WASD_MOUSE", 0},     {"unknown", 0}};
    // Ids match exactly. An empty, unknown or differently cased id falls back to 0, the native
    // profile, so the combo box has a valid row to show.
    for (const auto& c : profiles) EXPECT_EQ(controllerProfileIndex(c.id), c.index) << c.id;
    EXPECT_STREQ(controllerProfileComboLabel(0), "Native Gamepad (Auto-Fix SDL / HIDAPI / Proton)");
    EXPECT_STREQ(stickModeLabel(3), "Mouse Look / Cursor");
    // An index outside the table gets a label too instead of reading past its end.
    EXPECT_STREQ(stickModeLabel(99), "Disabled");

    GpuCapabilities gpu;
    gpu.recommendedMode = "fsr";
    gpu.recommendedLabel = "AMD FSR 3.1";
    GameEntry e;
    e.upscalerMode = "weird";
    // An unknown mode shows as row 0 in the list, but the effective mode passes it through
    // unchanged. Only "auto" is replaced by the mode recommended for the GPU.
    EXPECT_EQ(upscalerModeIndex(e.upscalerMode), 0);
    EXPECT_EQ(effectiveUpscalerMode(e, gpu), "weird");
    e.upscalerMode = "auto";
    EXPECT_EQ(effectiveUpscalerMode(e, gpu), "fsr");
    // The automatic row carries the GPU's own recommendation, so its text changes with the
    // machine.
    EXPECT_EQ(upscalerModeLabel(0, gpu), "Auto \u2014 Latest for GPU (AMD FSR 3.1)");
    EXPECT_EQ(upscalerModeLabel(2, gpu), "NVIDIA DLSS (Requires NVIDIA RTX GPU)");
    gpu.supportsFsr4 = true;
    EXPECT_EQ(upscalerModeLabel(1, gpu), "AMD FSR (Latest \u2014 FSR 4 / FSR 3.1 / Proton FSR)");

    // A backup wins over the custom mark when both flags are set. An empty version drops its
    // brackets altogether, as the next two checks show.
    EXPECT_EQ(upscalerDllLine("bin/nvngx_dlss.dll", "3.7.10", true, true),
              "bin/nvngx_dlss.dll  (v3.7.10)  [Swapped / Backed Up]");
    EXPECT_EQ(upscalerDllLine("a.dll", "", false, true), "a.dll  [Custom Installed]");
    EXPECT_EQ(upscalerDllLine("a.dll", "", false, false), "a.dll");

    struct PackCase {
        std::string value;
        bool safe;
    } packs[] = {{"DLSS/pack_3.7", true}, {"C:\\Packs\\x.zip", true},  {"..", false},
                 {"DLSS/../../etc", false}, {"C:\\a\\..\\b", false},   {"a..b/c", true},
                 {"\\\\server\\..\\x", false}, {"", true}};
    // A value is refused when a whole path part is "..", with either separator and also in drive
    // or server paths. Dots inside a name, as in "a..b", do not count, and an empty value is
    // accepted.
    for (const auto& c : packs) EXPECT_EQ(packPathIsSafe(c.value), c.safe) << c.value;
}

TEST(DetailRules, UpperCaseKeepsOtherCharacters) {
    // Only a to z change. The bytes of é lie outside that range and are copied as they are, so the
    // result stays valid UTF-8.
    EXPECT_EQ(upperAscii("gold é"), "GOLD é");
    EXPECT_TRUE(isValidUtf8(upperAscii("ünï")));
}

// The executable in use goes in front when it is missing from the candidates, as old.exe does.
// When it is already among them it is not added again, and the candidates keep their order. An
// empty exeRel adds no blank row, so the list can be empty.
TEST(DetailRules, ExecutableChoicesHoldTheOneInUse) {
    struct Case {
        std::string exeRel;
        std::vector<std::string> candidates, want;
    } cases[] = {
        {"game.exe", {}, {"game.exe"}},  // nothing detected: the one in use still shows and counts
        {"bin/game.exe", {"bin/game.exe", "launcher.exe"}, {"bin/game.exe", "launcher.exe"}},
        {"old.exe", {"bin/game.exe"}, {"old.exe", "bin/game.exe"}},
        {"", {"a.exe"}, {"a.exe"}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        GameEntry e;
        e.exeRel = c.exeRel;
        e.candidateExes = c.candidates;
        EXPECT_EQ(executableChoices(e), c.want) << c.exeRel;
    }
}

}  // namespace
}  // namespace ql
