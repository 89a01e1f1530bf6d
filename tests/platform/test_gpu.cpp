// GPU classification and the upscaler variable tables.

#include <gtest/gtest.h>

#include "platform/gpu.h"

using namespace ql;

namespace {
// Sets only the two flags that the mode and environment rules are tested with; the name, vendor
// and recommendation keep their defaults.
GpuCapabilities gpuWith(bool dlss, bool fsr4) {
    GpuCapabilities g;
    g.supportsDlss = dlss;
    g.supportsFsr4 = fsr4;
    return g;
}
// The defaults for quality and sharpness lie inside the accepted ranges, so rows that don't care
// about them get no clamping.
GameEntry entryWith(bool enabled, const std::string& mode, int quality = 1, int sharpness = 2) {
    GameEntry e;
    e.upscalerEnabled = enabled;
    e.upscalerMode = mode;
    e.upscalerQuality = quality;
    e.fsrSharpness = sharpness;
    return e;
}
}  // namespace

// Inputs are already lower case. The order of the checks matters: a software renderer scores 1
// even when the text also names an RTX card, so it loses to an unknown adapter with 20. Only a
// truly empty text scores 0; a single blank already counts as unknown. The keywords are plain
// substrings, as the "research adapter" row shows.
TEST(Gpu, ScoreTable) {
    struct Case {
        const char* text;
        int score;
    } cases[] = {
        {"", 0},
        {"llvmpipe (llvm 15.0.7, 256 bits)", 1},
        {"microsoft basic render driver", 1},
        {"nvidia geforce rtx 4070 software", 1},  // software wins over everything
        {"nvidia geforce rtx 4070", 100},
        {"nvidia geforce gtx 1060", 85},
        {"amd radeon rx 6800", 80},
        {"amd custom gpu 0405 (radv vangogh)", 80},
        {"intel(r) arc(tm) a770", 75},
        {"research adapter", 75},   // "arc" inside "search"
        {"intel(r) uhd graphics 630", 40},
        {" ", 20},
        {"mystery gpu", 20},
    };
    for (const Case& c : cases) EXPECT_EQ(scoreGpuText(c.text), c.score) << c.text;
}

// The GL strings and the listed adapters compete by score, and the winner supplies name, vendor
// and features together. A later adapter must score strictly higher to win: the RX 6600 and RX
// 9070 both score 80, so the first stays and FSR 4 is not reported. The adapter with flag 0x8 is
// passed over although its RTX name would score highest. A name that is empty after the "/PCIe"
// cut gets the standard name.
TEST(Gpu, DetectionTable) {
    struct Case {
        const char* what;
        std::string vendorGl, rendererGl;
        std::vector<DisplayAdapterInfo> adapters;
        std::string name, vendor;
        bool dlss, fsr4;
        std::string mode, label;
    } cases[] = {
        {"NVIDIA from GL, /PCIe cut", "NVIDIA Corporation", "NVIDIA GeForce RTX 4070/PCIe/SSE2", {},
         "NVIDIA GeForce RTX 4070", "nvidia", true, false, "dlss", "NVIDIA DLSS (Latest)"},
        {"software GL loses to an RDNA 4 adapter", "Microsoft Corporation", "GDI Generic",
         {{"AMD Radeon RX 9070 XT", 0}}, "AMD Radeon RX 9070 XT", "amd", false, true, "fsr", "AMD FSR 4 / FSR 3.1"},
        {"equal scores keep the first", "", "",
         {{"AMD Radeon RX 6600", 0}, {"AMD Radeon RX 9070", 0}}, "AMD Radeon RX 6600", "amd", false, false, "fsr",
         "AMD FSR (Latest)"},
        {"mirroring driver skipped", "", "", {{"NVIDIA GeForce RTX 3080", 0x8}, {"Intel UHD 770", 0}},
         "Intel UHD 770", "intel", false, false, "fsr", "AMD FSR (Latest)"},
        {"nothing at all", "", "", {}, "Standard Graphics Adapter", "unknown", false, false, "fsr", "AMD FSR (Latest)"},
        {"'corporation' holds 'ati'", "Intel Corporation", "Mesa Intel(R) UHD Graphics 620", {},
         "Mesa Intel(R) UHD Graphics 620", "amd", false, false, "fsr", "AMD FSR (Latest)"},
        {"trailing white space trimmed", "", "Steam Deck GPU \t\r\n", {}, "Steam Deck GPU", "unknown", false, false,
         "fsr", "AMD FSR (Latest)"},
        {"GTX is nvidia without DLSS", "NVIDIA Corporation", "NVIDIA GeForce GTX 1080/PCIe/SSE2", {},
         "NVIDIA GeForce GTX 1080", "nvidia", false, false, "fsr", "AMD FSR (Latest)"},
        {"Deck through RADV", "AMD", "AMD Custom GPU 0405 (radv)", {}, "AMD Custom GPU 0405 (radv)", "amd", false,
         false, "fsr", "AMD FSR (Latest)"},
        {"a name cut to nothing", "", "/PCIe/SSE2", {}, "Standard Graphics Adapter", "unknown", false, false, "fsr",
         "AMD FSR (Latest)"},
    };
    for (const Case& c : cases) {
        GpuCapabilities g = detectHostGpuFrom(c.vendorGl, c.rendererGl, c.adapters);
        EXPECT_EQ(g.name, c.name) << c.what;
        EXPECT_EQ(g.vendor, c.vendor) << c.what;
        EXPECT_EQ(g.supportsDlss, c.dlss) << c.what;
        // Has no column in the table because FSR is expected for every row, even when no adapter
        // was found; DLSS is recommended only where it is supported.
        EXPECT_TRUE(g.supportsFsr) << c.what;
        EXPECT_EQ(g.supportsFsr4, c.fsr4) << c.what;
        EXPECT_EQ(g.recommendedMode, c.mode) << c.what;
        EXPECT_EQ(g.recommendedLabel, c.label) << c.what;
    }
}

// Empty GL strings leave the choice to the adapters of the machine running the test. The checks
// therefore name no card and accept either recommendation.
TEST(Gpu, RealDetectionUnderThisHostNeverFails) {
    // Whatever adapters the system lists, the result is complete.
    GpuCapabilities g = detectHostGpu("", "");
    EXPECT_FALSE(g.name.empty());
    EXPECT_FALSE(g.vendor.empty());
    EXPECT_TRUE(g.recommendedMode == "dlss" || g.recommendedMode == "fsr");
    for (const DisplayAdapterInfo& a : enumerateDisplayAdapters()) EXPECT_FALSE(a.description.empty());
}

// The enabled switch is the only way to get "off": with it set, a stored mode of "off" is treated
// like "auto", an empty or an unknown one. Those take DLSS if the GPU has it and FSR otherwise. An
// explicit "dlss", "fsr" or "custom" is kept in lower case, and "dlss" even on a GPU without
// support.
TEST(Gpu, EffectiveModeTable) {
    struct Case {
        bool enabled;
        const char* mode;
        bool dlss;
        const char* expected;
    } cases[] = {
        {false, "dlss", true, "off"},   {true, "FSR", true, "fsr"},      {true, "Dlss", false, "dlss"},
        {true, "custom", false, "custom"}, {true, "auto", true, "dlss"}, {true, "auto", false, "fsr"},
        {true, "", true, "dlss"},       {true, "off", false, "fsr"},     {true, "whatever", true, "dlss"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveEffectiveUpscalerMode(entryWith(c.enabled, c.mode), gpuWith(c.dlss, false)), c.expected)
            << c.mode << " enabled=" << c.enabled << " dlss=" << c.dlss;
}

// The two numbers are limited differently. Quality 0 to 3 means ultra, quality, balanced and
// performance, and the out-of-range 7 falls back to "quality" rather than to the nearest end.
// Sharpness is clamped to 0 to 5, so 9 gives "5" and -3 gives "0". Proton gets an explicit "0"
// when the upscaler is off, whereas Windows gets no variable at all.
TEST(Gpu, EnvironmentTables) {
    // In Wine's override syntax "n,b" means the native DLL first and the built-in one second,
    // which lets DLLs placed beside the game take effect. Both custom rows for Proton share this
    // list; the NVIDIA one adds the NVAPI switches before it.
    const char* kCustom = "dxgi=n,b;winmm=n,b;version=n,b;nvngx_dlss=n,b;amd_fidelityfx_dx12=n,b";
    struct Case {
        const char* what;
        GameEntry entry;
        GpuCapabilities gpu;
        bool forProton;
        EnvVarList expected;
    } cases[] = {
        {"off, proton", entryWith(false, "fsr"), gpuWith(false, false), true, {{"WINE_FULLSCREEN_FSR", "0"}}},
        {"off, windows", entryWith(false, "fsr"), gpuWith(false, false), false, {}},
        {"fsr, proton, clamped", entryWith(true, "fsr", 7, 9), gpuWith(false, false), true,
         {{"WINE_FULLSCREEN_FSR", "1"}, {"WINE_FULLSCREEN_FSR_MODE", "quality"},
          {"WINE_FULLSCREEN_FSR_STRENGTH", "5"}, {"PROTON_FSR3_UPGRADE", "1"}}},
        {"fsr, proton, fsr4 gpu", entryWith(true, "fsr", 0, -3), gpuWith(false, true), true,
         {{"WINE_FULLSCREEN_FSR", "1"}, {"WINE_FULLSCREEN_FSR_MODE", "ultra"}, {"WINE_FULLSCREEN_FSR_STRENGTH", "0"},
          {"PROTON_FSR3_UPGRADE", "1"}, {"PROTON_FSR4_UPGRADE", "1"}}},
        {"fsr quality names", entryWith(true, "fsr", 3, 4), gpuWith(false, false), true,
         {{"WINE_FULLSCREEN_FSR", "1"}, {"WINE_FULLSCREEN_FSR_MODE", "performance"},
          {"WINE_FULLSCREEN_FSR_STRENGTH", "4"}, {"PROTON_FSR3_UPGRADE", "1"}}},
        {"fsr, windows", entryWith(true, "fsr"), gpuWith(false, true), false, {{"AMD_FIDELITYFX_FSR_ENABLED", "1"}}},
        {"dlss, proton", entryWith(true, "dlss"), gpuWith(true, false), true,
         {{"PROTON_ENABLE_NVAPI", "1"}, {"DXVK_ENABLE_NVAPI", "1"}, {"PROTON_DLSS_UPGRADE", "1"},
          {"PROTON_DLSS_INDICATOR", "0"}, {"WINEDLLOVERRIDES", "nvngx=n,b;nvngx_dlss=n,b"}}},
        {"auto on RTX, windows", entryWith(true, "auto"), gpuWith(true, false), false,
         {{"NGX_DLSS_SR_OVERRIDE", "1"}, {"NGX_DLSS_RR_OVERRIDE", "1"}, {"NGX_DLSS_FG_OVERRIDE", "1"}}},
        {"custom, proton, nvidia", entryWith(true, "custom"), gpuWith(true, false), true,
         {{"PROTON_ENABLE_NVAPI", "1"}, {"DXVK_ENABLE_NVAPI", "1"}, {"WINEDLLOVERRIDES", kCustom}}},
        {"custom, proton, other", entryWith(true, "custom"), gpuWith(false, true), true, {{"WINEDLLOVERRIDES", kCustom}}},
        {"custom, windows", entryWith(true, "custom"), gpuWith(true, false), false, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(buildUpscalerEnvVars(c.entry, c.gpu, c.forProton), c.expected) << c.what;
}

// The same variables in the same order as the Proton rows above, written as a command prefix. The
// override list is quoted because a shell would end the command at its semicolon. Steam puts the
// game's own command in place of "%command%", so the assignments have to come before it.
TEST(Gpu, SteamLaunchOptions) {
    EXPECT_EQ(buildUpscalerSteamLaunchOptions(entryWith(false, "fsr"), gpuWith(false, false)),
              "WINE_FULLSCREEN_FSR=0 %command%");
    EXPECT_EQ(buildUpscalerSteamLaunchOptions(entryWith(true, "dlss"), gpuWith(true, false)),
              "PROTON_ENABLE_NVAPI=1 DXVK_ENABLE_NVAPI=1 PROTON_DLSS_UPGRADE=1 PROTON_DLSS_INDICATOR=0 "
              "WINEDLLOVERRIDES=\"nvngx=n,b;nvngx_dlss=n,b\" %command%");
    EXPECT_EQ(buildUpscalerSteamLaunchOptions(entryWith(true, "fsr", 2, 3), gpuWith(false, false)),
              "WINE_FULLSCREEN_FSR=1 WINE_FULLSCREEN_FSR_MODE=balanced WINE_FULLSCREEN_FSR_STRENGTH=3 "
              "PROTON_FSR3_UPGRADE=1 %command%");
}
