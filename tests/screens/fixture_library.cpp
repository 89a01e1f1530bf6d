/*
 * Turns a fixed table of rows into a complete portable folder on disk and later adds the state
 * that exists only in a running application. Building starts by deleting the old folder, then
 * makes one library entry per row, writes stub executables, a ROM file and generated PNG art as
 * the row asks, and saves config and entries together at the end. The second step runs once the
 * application has loaded that library and finds the entries again by row id. A row's position also
 * feeds its dates, score and collections, so the order of the table is part of the result.
 */
#include "fixture_library.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "library/fs_path.h"
#include "library/layout.h"
#include "library/library_file.h"
#include "library/records.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "support/temp_dir.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8
#include "stb/stb_image_write.h"

namespace ql::screens {

namespace {

// Takes hue in degrees from 0 up to 360, saturation and value from 0 to 1, and gives channels from
// 0 to 1. For h 90, s 0.5, v 0.8: c is 0.4, x is 0.2 and m is 0.4, the second sector applies, and
// the result is 0.6, 0.8, 0.4.
void hsv(float h, float s, float v, float& r, float& g, float& b) {
    const float c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0f, 2.0f) - 1)), m = v - c;
    float rr = 0, gg = 0, bb = 0;
    if (h < 60) rr = c, gg = x;
    else if (h < 120) rr = x, gg = c;
    else if (h < 180) gg = c, bb = x;
    else if (h < 240) gg = x, bb = c;
    else if (h < 300) rr = x, bb = c;
    else rr = c, bb = x;
    r = rr + m, g = gg + m, b = bb + m;
}

// A poster or banner: a diagonal two-hue gradient with soft rings, so crops
// and aspect handling are visible in the screenshots.
bool writeArt(const std::string& path, int w, int h, float hue) {
    // Three bytes per pixel with no padding between rows, which is why the stride passed to the
    // PNG writer is w * 3. The size_t casts keep the products out of int arithmetic.
    std::vector<unsigned char> px(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Runs from 0 at the top left to just under 1 at the bottom right; the middle pixel of
            // a 300 x 450 cover gets 0.5.
            const float t = (float(x) / w + float(y) / h) * 0.5f;
            // The rings are centred off the middle, at 62% of the width and 38% of the height:
            // 186, 171 on a 300 x 450 cover. An uneven crop or stretch therefore shows.
            const float dx = float(x) - w * 0.62f, dy = float(y) - h * 0.38f;
            // Scaled to 0..1. Dividing by a share of w + h keeps the number of rings similar at
            // different sizes; on a 300 x 450 cover the divisor is 33.75, about 212 pixels from
            // ring to ring.
            const float ring = 0.5f + 0.5f * std::sin(std::sqrt(dx * dx + dy * dy) / (0.045f * float(w + h)));
            float r, g, b;
            // The hue shifts by up to 40 degrees along the diagonal and wraps at 360. Saturation
            // stays within 0.55 to 0.80 and value within 0.25 to 0.80, so the conversion to bytes
            // below needs no clamping.
            hsv(std::fmod(hue + 40.0f * t, 360.0f), 0.55f + 0.25f * ring, 0.25f + 0.55f * (1 - t) * (0.7f + 0.3f * ring), r, g, b);
            unsigned char* p = &px[(size_t(y) * w + x) * 3];
            p[0] = (unsigned char)(r * 255), p[1] = (unsigned char)(g * 255), p[2] = (unsigned char)(b * 255);
        }
    }
    // The PNG writer does not create folders, so the parent is made first. STBIW_WINDOWS_UTF8
    // makes the writer read the path as UTF-8.
    test::makeDirs(wideToUtf8(pathFromUtf8(path).parent_path().wstring()));
    return stbi_write_png(path.c_str(), w, h, 3, px.data(), w * 3) != 0;
}

struct Row {
    const char* id;
    const char* title;
    // buildFixtureLibrary also handles "gog" and "flatpak". A kind it does not know would get only
    // the fields common to all entries.
    const char* kind;  // "local", "steam", "rom", "appimage", "epic"
    const char* genre;
    const char* developer;
    int playMinutes;
    int daysAgo;  // last played; 0 = never
    bool favorite;
    // The two art flags decide both whether an image is generated and whether the entry's path to
    // it is set.
    bool hero;
    bool cover;
    // What the badges tell apart beyond the kind: "update", "updating",
    // "missing" (set at run time, see markFixtureRuntimeState), "hidden",
    // "multi" (several candidate executables).
    const char* extra = "";
};

// A title as a folder name (no characters Windows refuses in one).
std::string folderName(const std::string& title) {
    std::string out;
    // Working byte by byte is fine for UTF-8, since the refused characters are ASCII and never
    // occur inside a multi-byte character. "Neon: Drift" would become "Neon Drift".
    for (char c : title)
        if (!std::strchr("<>:\"/\\|?*", c)) out += c;
    return out;
}

// Fixed "now" keeps the screenshots the same from run to run.
constexpr int64_t kFixtureNow = 1766700000;  // Dec 2025

// Ids must be unique, since they name the art files and are matched again at run time. A "steam"
// row's id must be "steam_" followed by digits. Inserting a row in the middle shifts the derived
// dates, scores and collections of all rows after it, so adding at the end changes the least.
const Row kRows[] = {
    {"ember_frontier", "Ember Frontier", "local", "Action RPG", "Northlight Forge", 2710, 1, true, true, true},
    {"steam_1245620", "Ashen Crown", "steam", "Action, RPG", "Stonehill Works", 8640, 3, true, true, true},
    {"tidebreaker", "Tidebreaker", "local", "Adventure", "Harbor Lane", 420, 12, false, false, true},
    {"steam_620", "Portal Sequence", "steam", "Puzzle", "Valley Labs", 960, 30, false, true, true},
    {"neon_drift", "Neon Drift 2049", "local", "Racing", "Glowline", 75, 0, false, false, true},
    {"steam_1091500", "Chrome District", "steam", "RPG, Open World", "Redline Studio", 15300, 2, false, true, true},
    {"star_harvest", "Star Harvest Valley", "local", "Simulation", "Small Farm", 5200, 5, true, false, true},
    {"rom_skyward_quest", "Skyward Quest", "rom", "Platformer", "", 130, 40, false, false, true},
    {"app_pixel_studio", "Pixel Studio", "appimage", "Tool", "", 0, 0, false, false, false},
    {"epic_frostpeak", "Frostpeak Legends", "epic", "Strategy", "Glacier Games", 600, 60, false, false, true},
    {"hollow_lantern", "Hollow Lantern", "local", "Metroidvania", "Quiet Moth", 1440, 8, false, true, true},
    {"mech_assault_zero", "Mech Assault Zero", "local", "Shooter", "Ironclad", 0, 0, false, false, false},
    // Titles in other scripts, and one long enough to wrap on a card.
    {"sora_no_shiro", "\xE5\xA4\xA9\xE7\xA9\xBA\xE3\x81\xAE\xE5\x9F\x8E \xE3\x82\xB5\xE3\x82\xAC", "local", "RPG",
     "Kumo Soft", 300, 9, false, false, true},  // 天空の城 サガ
    {"xianjian", "\xE4\xBB\x99\xE5\x89\x91\xE5\xA5\x87\xE4\xBE\xA0\xE4\xBC\xA0", "local", "RPG", "Softstar", 50, 0,
     false, false, true},  // 仙剑奇侠传
    {"geomeun_bada", "\xEA\xB2\x80\xEC\x9D\x80 \xEB\xB0\x94\xEB\x8B\xA4", "local", "Adventure", "Haneul", 0, 0, false,
     false, true},  // 검은 바다
    {"metro_iskhod", "\xD0\x9C\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE: \xD0\x98\xD1\x81\xD1\x85\xD0\xBE\xD0\xB4", "local",
     "Shooter", "Volga Works", 900, 14, false, false, true},  // Метро: Исход
    {"odysseia", "\xCE\x9F\xCE\xB4\xCF\x8D\xCF\x83\xCF\x83\xCE\xB5\xCE\xB9\xCE\xB1", "local", "Adventure",
     "Aegean", 0, 0, false, false, true},  // Οδύσσεια
    {"tamnan", "\xE0\xB8\x95\xE0\xB8\xB3\xE0\xB8\x99\xE0\xB8\xB2\xE0\xB8\x99", "local", "Fighting", "Siam Play", 0, 0,
     false, false, true},  // ตำนาน
    {"asatir", "\xD8\xA3\xD8\xB3\xD8\xA7\xD8\xB7\xD9\x8A\xD8\xB1", "local", "Strategy", "Dune Forge", 0, 0, false,
     false, true},  // أساطير
    {"dawn_of_war_2_cr", "Warhammer 40,000: Dawn of War II - Chaos Rising - Complete Collector's Edition", "local",
     "Strategy", "Relic Forge", 1200, 20, false, false, false},
    // One of every kind the card badges tell apart.
    {"steam_1172470", "Apex Circuit", "steam", "Shooter", "Respawn Yard", 3000, 4, false, false, true, "update"},
    {"steam_730", "Counter Line", "steam", "Shooter", "Valley Labs", 9000, 1, false, false, true, "updating"},
    {"lost_archive", "Lost Archive", "local", "Puzzle", "Gone Studio", 60, 200, false, false, true, "missing"},
    {"secret_level", "Secret Level", "local", "Platformer", "Hidden Hand", 10, 0, false, false, true, "hidden"},
    {"gog_witcher_tales", "Witcher Tales", "gog", "RPG", "Red Owl", 700, 25, false, false, true},
    {"flatpak_org_supertux", "SuperTux", "flatpak", "Platformer", "SuperTux Team", 30, 50, false, false, true},
    {"tri_launcher", "Triple Launcher Game", "local", "Simulation", "Three Doors", 0, 0, false, false, true, "multi"},
};

}  // namespace

bool buildFixtureLibrary(const std::string& root, std::string& error) {
    // Everything under root is deleted, so it must be a folder kept for this purpose. Files from
    // an earlier run would otherwise stay among the new ones.
    removeTreeNoFollow(root);
    if (!test::makeDirs(root)) {
        error = "cannot create " + root;
        return false;
    }
    LauncherConfig config;
    // These switches are saved with the library, so the started application reads them and its
    // automatic scans, fetches and update checks do not disturb the prepared entries.
    config.autoScanOnStartup = false;
    config.autoWatchGamesDir = false;
    config.scanHostSteamGames = false;
    config.autoFetchMetadata = false;
    config.checkUpdatesOnStartup = false;
    config.collections = {"Couch Co-op", "Backlog"};
    ensurePortableLayout(root, config);
    ensureDefaultEmulators(config);

    std::vector<GameEntry> games;
    int index = 0;
    for (const Row& r : kRows) {
        GameEntry e;
        e.id = r.id;
        e.title = r.title;
        e.genre = r.genre;
        e.developer = r.developer;
        e.publisher = r.developer;
        // The month cycles through 1 to 9, so the fixed "0" before it always gives two digits.
        e.releaseDate = "2024-0" + std::to_string(1 + index % 9) + "-15";
        e.description = std::string(r.title) +
                        " is a hand-made fixture game used to show the launcher's screens: a long description "
                        "that wraps over several lines, with accents like caf\xC3\xA9 and an em dash \xE2\x80\x94 here.";
        e.accentHue = computeAccentHue(e.id);
        e.playtimeSeconds = int64_t(r.playMinutes) * 60;
        // Zero days means never played and is stored as 0, not as the fixed now. One day ago gives
        // 1766700000 - 86400 = 1766613600.
        e.lastPlayedEpoch = r.daysAgo ? kFixtureNow - int64_t(r.daysAgo) * 86400 : 0;
        // The first row was added 90 days before the fixed now and each later row one day after
        // the previous, so sorting by date added follows the table.
        e.addedEpoch = kFixtureNow - int64_t(90 - index) * 86400;
        // Integer division: 2710 minutes give 60 launches, and 30 minutes give 0.
        e.launchCount = r.playMinutes / 45;
        e.favorite = r.favorite;
        e.metadataFetched = true;
        e.metadataSource = "Steam Store";
        e.metacriticScore = 70 + index * 2;
        // Copied into a std::string so that the comparisons below compare text and not pointers.
        const std::string kind = r.kind;
        if (kind == "local") {
            e.folderRel = folderName(e.title);
            e.exeRel = "game.exe";
            // A two-byte stub, enough for the file to exist but not to run. The "missing" row gets
            // one too, as its state is set later.
            test::writeFile(root + "\\Games\\" + e.folderRel + "\\game.exe", "MZ");
        } else if (kind == "steam") {
            e.isSteamGame = true;
            e.sourceStore = "steam";
            // Skips the six characters of "steam_", so "steam_1245620" gives 1245620. std::stoi
            // throws if no digits follow.
            e.steamAppId = std::stoi(std::string(r.id).substr(6));
            e.protonDbTier = index % 2 ? "platinum" : "gold";
        } else if (kind == "rom") {
            e.sourceStore = "rom";
            e.emulatorId = "retroarch";
            e.platformTag = "SNES";
            // The path is absolute and fixed, so a second ROM row would share this file.
            e.romPath = root + "\\ROMs\\snes\\Skyward Quest.sfc";
            test::writeFile(e.romPath, "ROM");
        } else if (kind == "appimage") {
            e.isAppImage = true;
            e.sourceStore = "appimage";
            e.folderRel = "PixelStudio.AppImage";
            e.platformTag = "AppImage";
        } else if (kind == "gog") {
            e.sourceStore = "gog";
            e.platformTag = "GOG";
            e.launchUri = "goggalaxy://openGameView/1207658930";
        } else if (kind == "flatpak") {
            e.sourceStore = "flatpak";
            e.platformTag = "Flatpak";
            e.hostInstallDir = "/var/lib/flatpak/app/org.supertuxproject.SuperTux";
        } else if (kind == "epic") {
            e.sourceStore = "epic";
            e.platformTag = "Epic Games";
            e.launchUri = "com.epicgames.launcher://apps/frostpeak?action=launch&silent=true";
        }
        const std::string extra = r.extra;
        if (extra == "hidden") e.hidden = true;
        if (extra == "multi") {
            // The files go under folderRel, which the "local" branch has filled in, so "multi"
            // belongs on local rows. game.exe is simply written again with the same content.
            e.candidateExes = {"game.exe", "launcher.exe", "tools\\editor.exe"};
            for (const auto& exe : e.candidateExes) test::writeFile(root + "\\Games\\" + e.folderRel + "\\" + exe, "MZ");
        }
        // The names must match config.collections above. This assigns and the next line appends,
        // so a row can be in both: index 9 satisfies both conditions, index 0 only the first.
        if (index % 3 == 0) e.collections = {"Couch Co-op"};
        if (index % 4 == 1) e.collections.push_back("Backlog");
        // The double remainder brings a negative hue into 0..359 as well: -30 becomes 330.
        const float hue = float((e.accentHue % 360 + 360) % 360);
        if (r.cover) {
            e.coverRel = "Covers/" + e.id + ".png";
            if (!writeArt(root + "\\Covers\\" + e.id + ".png", 300, 450, hue)) {
                error = "cannot write cover art";
                return false;
            }
        }
        if (r.hero) {
            e.heroRel = "Covers/Heroes/" + e.id + ".png";
            // Turning the hue by 25 degrees sets the banner apart from the cover of the same game;
            // 350 wraps to 15.
            writeArt(root + "\\Covers\\Heroes\\" + e.id + ".png", 960, 310, std::fmod(hue + 25.0f, 360.0f));
        }
        games.push_back(e);
        ++index;
    }
    // Saved last, when the config and every entry are complete and the art they refer to has been
    // written.
    if (!saveLibrary(root, config, games)) {
        error = "cannot save the fixture library";
        return false;
    }
    return true;
}

// Call it after the application has loaded the fixture library; with no games loaded it does
// nothing. Entries without a matching row stay as they are. "hidden" and "multi" are not handled
// here because they were already stored in the entries.
void markFixtureRuntimeState(QuillonApp& app) {
    for (GameEntry& e : app.games) {
        for (const Row& r : kRows) {
            if (e.id != r.id) continue;
            const std::string extra = r.extra;
            if (extra == "update") e.steamUpdatePending = true;
            if (extra == "updating") {
                e.steamUpdating = true;
                // 8 GiB in total with 3 GiB done, so progress shows as 37.5%. The ull suffix is
                // needed because these shifts do not fit in a 32-bit int.
                e.steamBytesToDownload = 8ull << 30;
                e.steamBytesDownloaded = 3ull << 30;
            }
            if (extra == "missing") e.missing = true;
        }
    }
}

}  // namespace ql::screens
