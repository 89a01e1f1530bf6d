/*
 * Turns a game entry and a few plain values into the sizes, labels, colours, folders and choice
 * lists shown for a game, without drawing anything. The functions keep no changing state, so they
 * can be called in any order. Labels are picked by testing the entry's flags from the most
 * specific case to the most general, so the order of the tests is part of the result. Saved ids
 * become combo indexes and back through constant tables, where unknown ids fall back to the first
 * row and out-of-range indexes still give a valid text.
 */
#include "views/detail_rules.h"

#include <algorithm>
#include <cstdio>

#include "library/fs_path.h"
#include "platform/host.h"
#include "tools/upscalers.h"

namespace ql {

namespace {

// Goes through wide text because path::string() on Windows uses the system code page and could
// lose characters of a game's name.
std::string utf8Of(const std::filesystem::path& p) { return wideToUtf8(p.wstring()); }

// The flag counts for Steam games only, so a leftover value on another entry has no effect.
bool isSteamUpdating(const GameEntry& e) { return e.isSteamGame && e.steamUpdating; }

}  // namespace

// --- Layout ---

DetailLayout detailLayoutFor(float w) {
    DetailLayout l;
    // The two limits are independent: at w = 1000 the hero has the smaller height but the art
    // already has the larger width.
    l.heroHeight = w > 1100.0f ? 290.0f : 235.0f;
    l.artWidth = w > 960.0f ? 162.0f : 132.0f;
    return l;
}

// Below w = 352 the floor takes over: w = 320 gives 300, not 268.
float detailBodyWidth(float w) { return std::max(300.0f, w - 52.0f); }

DetailCardWidths detailCardWidths(float b) {
    DetailCardWidths c;
    // Side by side, b = 1000 gives about = 612 and details = 372, which leaves 16 between them. At
    // 760 or less both cards take the full width and are stacked.
    if (b > 760.0f) {
        c.about = 0.62f * b - 8.0f;
        c.details = b - c.about - 16.0f;
    } else {
        c.about = c.details = b;
        c.stacked = true;
    }
    return c;
}

// Starts from the centred crop and moves it upwards when the image is cut at top and bottom. A
// crop at the sides is returned unchanged.
UvRect heroBannerCrop(float boxW, float boxH, float imageW, float imageH) {
    UvRect uv = coverFillCrop(boxW, boxH, imageW, imageH);
    if (uv.v0 > 0.0f) {
        // A tall image keeps more of its top; a very tall one is left uncut.
        const float m = uv.v0;
        // The centred crop cuts m at each end. Here 0.45 m goes at the top and 1.55 m at the
        // bottom, still 2 m in all, so the visible height and the proportions stay the same: m =
        // 0.2 shows 0.09 to 0.69.
        const float top = 0.45f * m, bottom = 1.0f - 1.55f * m;
        // Less than a quarter of the height would be left once m exceeds 0.375; with m = 0.4 the
        // whole image is used. Both lines must test the same condition, or top and bottom would
        // come from different cases.
        uv.v0 = bottom >= top + 0.25f ? top : 0.0f;
        uv.v1 = bottom >= top + 0.25f ? bottom : 1.0f;
    }
    return uv;
}

// Finds the part of the image that fills the box without distortion, cutting equally from both
// ends of the axis that is too long.
UvRect coverFillCrop(float boxW, float boxH, float imageW, float imageH) {
    UvRect uv;
    const float box = boxH > 0 ? boxW / boxH : 1.0f;
    // An image without a usable height is given the box's own ratio, so the margin becomes 0 and
    // nothing is cut.
    const float img = imageH < 1.0f ? box : imageW / imageH;
    if (img > box) {
        // A 4:1 image in a 2:1 box gives m = 0.25, so u runs from 0.25 to 0.75 and v keeps its
        // default.
        const float m = (1.0f - box / img) * 0.5f;
        uv.u0 = m;
        uv.u1 = 1.0f - m;
    } else {
        // The same sum for an image taller than the box: 1:1 in 2:1 gives v from 0.25 to 0.75.
        const float m = (1.0f - img / box) * 0.5f;
        uv.v0 = m;
        uv.v1 = 1.0f - m;
    }
    return uv;
}

// --- Header texts ---

std::string upperAscii(const std::string& text) {
    std::string out = text;
    // Changes only a to z. The bytes of other UTF-8 letters lie outside that range, so they pass
    // through intact and the locale plays no part.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string detailSourceTag(const GameEntry& e) {
    if (e.isSteamGame) return "STEAM LIBRARY";
    if (e.isAppImage) return "LINUX APPIMAGE";
    // Tested before the plain platform tag below, which would otherwise drop the " ROM" ending.
    if (e.sourceStore == "rom") return e.platformTag.empty() ? "CONSOLE ROM" : e.platformTag + " ROM";
    if (e.sourceStore == "flatpak") return "FLATPAK";
    if (!e.platformTag.empty()) return e.platformTag;
    return "INSTALLED GAME";
}

std::string detailCreditsLine(const GameEntry& e) {
    std::string line;
    // Skips empty parts and puts the separator only between two parts, so a missing date or
    // publisher leaves no stray bar.
    auto add = [&line](const std::string& part) {
        if (part.empty()) return;
        if (!line.empty()) line += "  |  ";
        line += part;
    };
    if (!e.developer.empty()) add("By " + e.developer);
    // A publisher equal to the developer is not repeated: "By A  |  2020", not "By A  |  A  |
    // 2020".
    if (e.publisher != e.developer) add(e.publisher);
    add(e.releaseDate);
    return line;
}

// Returns 0 to 100, or -1 when the total is unknown; the label functions then show a text without
// a number.
int steamUpdatePercent(const GameEntry& e) {
    if (e.steamBytesToDownload == 0) return -1;
    // Keeps the result at 100 or below when more bytes are reported than the total.
    const uint64_t done = std::min(e.steamBytesDownloaded, e.steamBytesToDownload);
    // Floating point avoids overflowing 64 bits in the multiplication by 100. The cast cuts off
    // the fraction, so 1999 of 2000 shows 99.
    return int((long double)done * 100.0L / (long double)e.steamBytesToDownload);
}

std::string steamUpdateChipLabel(const GameEntry& e) {
    if (!e.isSteamGame) return {};
    // A running update wins over a pending one when both flags are set. The two launch labels keep
    // the same order.
    if (e.steamUpdating) {
        const int p = steamUpdatePercent(e);
        return p < 0 ? "Updating in Steam" : "Updating " + std::to_string(p) + "%";
    }
    if (e.steamUpdatePending) return "Steam Update Available";
    return {};
}

std::string detailLaunchLabel(const GameEntry& e) {
    if (isSteamUpdating(e)) {
        const int p = steamUpdatePercent(e);
        return p < 0 ? "Updating..." : "Updating (" + std::to_string(p) + "%)";
    }
    if (e.isSteamGame && e.steamUpdatePending) return "Update via Steam";
    if (e.isSteamGame) return ">  Play via Steam";
    if (e.sourceStore == "rom") return ">  Play ROM";
    if (e.isAppImage) return ">  Launch App";
    return ">  Play";
}

// Follows detailLaunchLabel for Steam and AppImage entries, then names the store from a table.
std::string inspectorLaunchLabel(const GameEntry& e) {
    if (isSteamUpdating(e)) {
        const int p = steamUpdatePercent(e);
        return p < 0 ? "UPDATING IN STEAM..." : "UPDATING (" + std::to_string(p) + "%)";
    }
    if (e.isSteamGame && e.steamUpdatePending) return "UPDATE VIA STEAM";
    if (e.isSteamGame) return "PLAY VIA STEAM";
    if (e.isAppImage) return "LAUNCH APPIMAGE";
    static const struct {
        const char* store;
        const char* label;
    } kStoreLabels[] = {
        {"rom", "PLAY IN EMULATOR"},       {"flatpak", "LAUNCH FLATPAK"},     {"epic", "PLAY VIA EPIC"},
        {"gog", "PLAY GOG GAME"},          {"ea", "PLAY VIA EA"},             {"ubisoft", "PLAY VIA UBISOFT"},
        {"xbox", "PLAY XBOX GAME"},        {"battlenet", "PLAY VIA BATTLE.NET"},
        {"amazon", "PLAY AMAZON GAME"},    {"itch", "PLAY ITCH.IO GAME"},     {"heroic", "PLAY VIA HEROIC"},
        {"lutris", "PLAY VIA LUTRIS"},
    };
    // Matches the store id exactly, case included; an unknown or empty one ends at the plain
    // "PLAY".
    for (const auto& row : kStoreLabels)
        if (e.sourceStore == row.store) return row.label;
    return "PLAY";
}

std::string runningClock(int64_t elapsed) {
    // A negative time, as after the system clock was set back, shows 00:00.
    if (elapsed < 0) elapsed = 0;
    char buf[48];
    // Minutes are not carried into hours: 3725 seconds give "62:05".
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", (long long)(elapsed / 60), (long long)(elapsed % 60));
    return buf;
}

// Only three tiers have their own chip; platinum, silver and borked share the last pair, while
// protonDbTextColour tells them apart.
ChipColours protonDbChipColours(const std::string& tier) {
    if (tier == "gold") return {{0.50f, 0.38f, 0.08f, 0.92f}, {1.0f, 0.92f, 0.68f, 1.0f}};
    if (tier == "native") return {{0.12f, 0.44f, 0.22f, 0.92f}, {0.82f, 1.0f, 0.88f, 1.0f}};
    if (tier == "bronze") return {{0.52f, 0.26f, 0.10f, 0.92f}, {1.0f, 0.86f, 0.74f, 1.0f}};
    return {{0.22f, 0.36f, 0.48f, 0.90f}, {0.84f, 0.95f, 1.0f, 1.0f}};
}

ChipColours metacriticChipColours(int32_t score) {
    const ImVec4 text{0.95f, 0.98f, 0.96f, 1.0f};
    // For whole scores this is the same limit as the 75 in metacriticTextColour, which has a
    // further step at 50.
    if (score > 74) return {{0.12f, 0.42f, 0.22f, 0.92f}, text};
    return {{0.46f, 0.36f, 0.10f, 0.92f}, text};
}

ImVec4 protonDbTextColour(const std::string& tier) {
    if (tier == "platinum") return {0.54f, 0.88f, 1.0f, 1.0f};
    if (tier == "gold") return {1.0f, 0.82f, 0.24f, 1.0f};
    if (tier == "silver") return {0.80f, 0.84f, 0.90f, 1.0f};
    if (tier == "bronze") return {0.95f, 0.56f, 0.24f, 1.0f};
    if (tier == "native") return {0.22f, 0.88f, 0.48f, 1.0f};
    if (tier == "borked") return {0.96f, 0.28f, 0.30f, 1.0f};
    return {0.76f, 0.82f, 0.90f, 1.0f};
}

ImVec4 metacriticTextColour(int32_t score) {
    if (score >= 75) return {0.16f, 0.85f, 0.52f, 1.0f};
    if (score >= 50) return {0.96f, 0.70f, 0.14f, 1.0f};
    return {0.92f, 0.32f, 0.32f, 1.0f};
}

SaveStatusLine detailSaveStatus(size_t files, size_t backups) {
    SaveStatusLine s;
    // Backups are tested first, so a game whose saves are gone but which has 2 backups shows "0
    // save file(s)  |  2 backup(s)". That case sets accent and leaves colour at its default.
    if (backups > 0) {
        s.text = std::to_string(files) + " save file(s)  |  " + std::to_string(backups) + " backup(s)";
        s.accent = true;
    } else if (files > 0) {
        s.text = std::to_string(files) + " save file(s) detected";
        s.colour = {0.70f, 0.76f, 0.84f, 1.0f};
    } else {
        s.text = "Saves not backed up yet";
        s.colour = {0.56f, 0.62f, 0.70f, 1.0f};
    }
    return s;
}

SourceLine inspectorSourceLine(const GameEntry& e) {
    if (e.isSteamGame)
        return {"Host Steam Library  |  AppID " + std::to_string(e.steamAppId), {0.35f, 0.76f, 1.0f, 1.0f}};
    if (e.isAppImage) return {"Linux AppImage  |  " + e.exeRel, {0.75f, 0.52f, 1.0f, 1.0f}};
    // An entry without a store shows its folder and executable. It must come before the last line,
    // which would call it a launcher.
    if (e.sourceStore.empty()) return {e.folderRel + " / " + e.exeRel, {0.58f, 0.64f, 0.74f, 1.0f}};
    // Leaves the colour empty and sets the third field, unlike the other lines, which carry their
    // own colour.
    if (e.sourceStore == "rom") return {e.platformTag + " ROM  |  " + e.exeRel, {}, true};
    if (e.sourceStore == "flatpak") return {"Linux Flatpak  |  " + e.exeRel, {0.34f, 0.80f, 0.98f, 1.0f}};
    return {e.platformTag + " Launcher", {0.84f, 0.72f, 1.0f, 1.0f}};
}

// --- Folders ---

std::string gameFolderForEntry(const GameEntry& e, const std::string& root, const LauncherConfig& config,
                               bool withRom) {
    if (e.isAppImage) {
        // For an AppImage the parent of hostInstallDir is the folder, not the value itself;
        // without one the folder lies under root/Apps.
        if (!e.hostInstallDir.empty()) return utf8Of(pathFromUtf8(e.hostInstallDir).parent_path());
        return utf8Of(joinUtf8Path(utf8Of(joinUtf8Path(root, "Apps")), e.folderRel));
    }
    // Only callers that pass withRom get the folder of the ROM file; for others a ROM entry goes
    // on to the general rules below.
    if (withRom && e.sourceStore == "rom" && !e.romPath.empty())
        return utf8Of(pathFromUtf8(e.romPath).parent_path());
    if (!e.hostInstallDir.empty()) return e.hostInstallDir;
    // Has no case for an empty or "." folderRel, unlike resolveGameInstallDir, which returns an
    // empty text for both.
    return utf8Of(joinUtf8Path(utf8Of(joinUtf8Path(root, config.gamesFolderRel)), e.folderRel));
}

// --- Controller tab ---

namespace {
struct ProfileRow {
    const char* id;
    const char* label;
};
// A row's position is its combo index, and row 0 is the fallback. The row count must match the
// constant: extra rows do not compile, and absent ones would leave null pointers for the id
// comparison.
constexpr ProfileRow kProfiles[kControllerProfileCount] = {
    {"native", "Native Gamepad (Auto-Fix SDL / HIDAPI / Proton)"},
    {"wasd_mouse", "WASD + Mouse Look (FPS / 3rd-Person / Action)"},
    {"mouse_strategy", "Mouse Cursor + Hotkeys (Sim / Strategy / Menus)"},
    {"arrows_retro", "Arrow Keys + Action (2D / Retro / Platformer)"},
    {"custom", "Custom Keyboard & Mouse Remap"},
};
constexpr const char* kStickModes[kStickModeCount] = {"Disabled", "WASD Movement", "Arrow Keys",
                                                      "Mouse Look / Cursor", "Mouse Scroll Wheel"};
// The order is tied to the case numbers in upscalerModeLabel: 1 is fsr, 2 is dlss, 3 is custom.
constexpr const char* kUpscalerModes[kUpscalerModeCount] = {"auto", "fsr", "dlss", "custom"};
constexpr const char* kQualities[kUpscalerQualityCount] = {"Ultra Quality (Native AA)", "Quality (Recommended)",
                                                           "Balanced", "Performance"};
}  // namespace

int controllerProfileIndex(const std::string& id) {
    for (int i = 0; i < kControllerProfileCount; ++i)
        if (id == kProfiles[i].id) return i;
    // An unknown id selects the native profile.
    return 0;
}
const char* controllerProfileId(int i) { return kProfiles[std::clamp(i, 0, kControllerProfileCount - 1)].id; }
const char* controllerProfileComboLabel(int i) {
    return kProfiles[std::clamp(i, 0, kControllerProfileCount - 1)].label;
}
const char* stickModeLabel(int mode) {
    // Out-of-range modes become "Disabled" and are not clamped: 7 must not turn into the scroll
    // wheel.
    return mode >= 0 && mode < kStickModeCount ? kStickModes[mode] : kStickModes[0];
}

// --- FSR / DLSS tab ---

int upscalerModeIndex(const std::string& mode) {
    for (int i = 0; i < kUpscalerModeCount; ++i)
        if (mode == kUpscalerModes[i]) return i;
    return 0;
}
const char* upscalerModeId(int i) { return kUpscalerModes[std::clamp(i, 0, kUpscalerModeCount - 1)]; }

std::string upscalerModeLabel(int index, const GpuCapabilities& gpu) {
    switch (index) {
    case 1:
        return gpu.supportsFsr4 ? "AMD FSR (Latest \u2014 FSR 4 / FSR 3.1 / Proton FSR)"
                                : "AMD FSR (Latest \u2014 FSR 3.1 / Proton FSR)";
    case 2:
        return gpu.supportsDlss ? "NVIDIA DLSS (Latest \u2014 RTX Super Resolution)"
                                : "NVIDIA DLSS (Requires NVIDIA RTX GPU)";
    case 3:
        return "Custom Installed FSR / DLSS Package";
    // Takes index 0 and also any index outside the list.
    default:
        return "Auto \u2014 Latest for GPU (" + gpu.recommendedLabel + ")";
    }
}

std::string effectiveUpscalerMode(const GameEntry& e, const GpuCapabilities& gpu) {
    // Only the exact value "auto" is replaced; anything else is passed on unchecked.
    return e.upscalerMode == "auto" ? gpu.recommendedMode : e.upscalerMode;
}

// Clamped to the nearest end, so -1 gives the first label and 9 gives "Performance".
const char* upscalerQualityLabel(int i) { return kQualities[std::clamp(i, 0, kUpscalerQualityCount - 1)]; }

ImVec4 upscalerKindColour(const std::string& kind, bool& accent) {
    // Cleared first, so the caller's old value does not matter. "custom" and unknown kinds set it
    // and return an empty colour.
    accent = false;
    if (kind == "fsr") return {0.98f, 0.44f, 0.44f, 1.0f};
    if (kind == "dlss") return {0.46f, 0.9f, 0.34f, 1.0f};
    if (kind == "xess") return {0.36f, 0.78f, 1.0f, 1.0f};
    accent = true;
    return {};
}

std::string upscalerDllLine(const std::string& relPath, const std::string& version, bool hasBackup,
                            bool inManifest) {
    std::string line = relPath;
    if (!version.empty()) line += "  (v" + version + ")";
    // One tag at most: a backup hides the manifest mark when a file has both.
    if (hasBackup) line += "  [Swapped / Backed Up]";
    else if (inManifest) line += "  [Custom Installed]";
    return line;
}

std::vector<std::string> executableChoices(const GameEntry& entry) {
    std::vector<std::string> choices = entry.candidateExes;
    // The current executable goes to the front only when the candidates lack it; one already
    // listed keeps its place. An entry with neither gives an empty list.
    if (!entry.exeRel.empty() && std::find(choices.begin(), choices.end(), entry.exeRel) == choices.end())
        choices.insert(choices.begin(), entry.exeRel);
    return choices;
}

// Forwards to the tools rule, so the views and the tools judge a pack value alike.
bool packPathIsSafe(const std::string& value) { return isSafeUpscalerPackValue(value); }

}  // namespace ql
