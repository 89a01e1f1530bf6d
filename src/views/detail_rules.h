// Rules of the detail page, the Info panel and its tabs that need no window:
// labels, layout sizes, crops, colours by tier, folder choice and pack paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imgui.h"
#include "library/records.h"
#include "platform/gpu.h"

namespace ql {

// --- Detail page layout ---
struct DetailLayout {
    float heroHeight = 0;  // banner height
    float artWidth = 0;    // cover width; its height is 1.5 x
};
DetailLayout detailLayoutFor(float availableWidth);

// Width of the section bodies below the tab row.
float detailBodyWidth(float availableWidth);

// The Overview section's two cards: side by side above 760 px of body width.
struct DetailCardWidths {
    float about = 0;
    float details = 0;
    bool stacked = false;
};
DetailCardWidths detailCardWidths(float bodyWidth);

// Texture coordinates of an image drawn into a box.
struct UvRect {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};
// The detail banner: cut the sides equally, or cut top and bottom with most
// taken at the bottom; a very tall image is not cut at all.
UvRect heroBannerCrop(float boxW, float boxH, float imageW, float imageH);
// Plain fill crop (equal cuts on both sides), as the cards use.
UvRect coverFillCrop(float boxW, float boxH, float imageW, float imageH);

// --- Header texts ---
// "STEAM LIBRARY", "LINUX APPIMAGE", "<tag> ROM", "FLATPAK", the tag, "INSTALLED GAME".
std::string detailSourceTag(const GameEntry& entry);
// "By dev  |  publisher  |  date" without empty parts; the publisher only
// when it differs from the developer.
std::string detailCreditsLine(const GameEntry& entry);
// Percentage of a running Steam update, capped at 100; -1 when the size is unknown.
int steamUpdatePercent(const GameEntry& entry);
// Label of the detail page's launch button.
std::string detailLaunchLabel(const GameEntry& entry);
// Label of the Info panel's launch button.
std::string inspectorLaunchLabel(const GameEntry& entry);
// "mm:ss" of a run time (minutes not wrapped at 60, negatives count as 0).
std::string runningClock(int64_t elapsedSeconds);
// What the Target Executable combo offers, the count its label gives: the
// detected executables, with the one in use first when it is not among them.
std::vector<std::string> executableChoices(const GameEntry& entry);
// Text of the Steam update chip; empty when the entry shows none.
std::string steamUpdateChipLabel(const GameEntry& entry);

struct ChipColours {
    ImVec4 background;
    ImVec4 text;
};
ChipColours protonDbChipColours(const std::string& tier);
ChipColours metacriticChipColours(int32_t score);
// Text colour of the Info panel's ProtonDB line.
ImVec4 protonDbTextColour(const std::string& tier);
ImVec4 metacriticTextColour(int32_t score);

// The detail page's save status line.
struct SaveStatusLine {
    std::string text;
    bool accent = false;  // drawn in the theme's accentLight
    ImVec4 colour;        // otherwise
};
SaveStatusLine detailSaveStatus(size_t files, size_t backups);

// The Info panel's source line (text and colour; accent = use accentLight).
struct SourceLine {
    std::string text;
    ImVec4 colour;
    bool accent = false;
};
SourceLine inspectorSourceLine(const GameEntry& entry);

// --- Folders ---
// The folder "Open Game Folder" names for the entry (checked and opened by
// openFolderOrNotify). withRom: the detail page also opens the folder
// holding a ROM file.
std::string gameFolderForEntry(const GameEntry& entry, const std::string& root,
                               const LauncherConfig& config, bool withRom);

// --- Controller tab ---
// Index of the profile combo (0 native .. 4 custom; unknown ids give 0).
int controllerProfileIndex(const std::string& profileId);
const char* controllerProfileId(int index);
const char* controllerProfileComboLabel(int index);
constexpr int kControllerProfileCount = 5;
const char* stickModeLabel(int mode);
constexpr int kStickModeCount = 5;

// --- FSR / DLSS tab ---
constexpr int kUpscalerModeCount = 4;
int upscalerModeIndex(const std::string& mode);  // unknown gives 0 ("auto")
const char* upscalerModeId(int index);
std::string upscalerModeLabel(int index, const GpuCapabilities& gpu);
std::string effectiveUpscalerMode(const GameEntry& entry, const GpuCapabilities& gpu);
const char* upscalerQualityLabel(int index);
constexpr int kUpscalerQualityCount = 4;
// Colour of a DLL kind in the list (accent = use accentLight).
ImVec4 upscalerKindColour(const std::string& kind, bool& accent);
// The line after the kind tag of one DLL ("path  (v1.2)  [Custom Installed]").
std::string upscalerDllLine(const std::string& relPath, const std::string& version, bool hasBackup,
                            bool inManifest);
// A pack value or id that names a place through ".." is never installed.
bool packPathIsSafe(const std::string& packValue);

// --- Text fields ---
// Upper-cased copy (ASCII letters only; other bytes kept).
std::string upperAscii(const std::string& text);

}  // namespace ql
