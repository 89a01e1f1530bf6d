// GPU detection and upscaler environment (see gpu.h).

#include "platform/gpu.h"

#include <windows.h>

#include <algorithm>

#include "platform/host.h"

namespace ql {

namespace {

// Only the bytes A to Z change, so multi-byte UTF-8 text passes through intact and the result does
// not depend on the locale.
std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

// Case-sensitive substring test: hay has to be lower-cased first, and needles have to be written
// in lower case, or nothing matches.
bool containsAny(const std::string& hay, std::initializer_list<const char*> needles) {
    for (const char* n : needles)
        if (hay.find(n) != std::string::npos) return true;
    return false;
}

// OpenGL renderer strings can carry a bus suffix: "NVIDIA GeForce RTX 3080/PCIe/SSE2" becomes
// "NVIDIA GeForce RTX 3080". Text without the suffix only loses its trailing white space.
std::string cleanAdapterName(std::string name) {
    size_t cut = name.find("/PCIe");
    if (cut != std::string::npos) name.erase(cut);
    while (!name.empty() && std::string(" \t\n\v\f\r").find(name.back()) != std::string::npos) name.pop_back();
    return name;
}

std::string vendorOf(const std::string& hay) {
    if (containsAny(hay, {"nvidia", "geforce", "quadro", "rtx"})) return "nvidia";
    if (containsAny(hay, {"amd", "radeon", "ati", "van gogh"})) return "amd";
    if (containsAny(hay, {"radv", "vangogh"})) return "amd";
    if (containsAny(hay, {"intel"})) return "intel";
    if (containsAny(hay, {"arc"})) return "intel";
    return "unknown";
}

// A number outside 0 to 3 falls back to "quality", so a bad stored setting still yields a word
// from this list.
const char* fsrQualityName(int32_t q) {
    switch (q) {
    case 0: return "ultra";
    case 1: return "quality";
    case 2: return "balanced";
    case 3: return "performance";
    default: return "quality";
    }
}

}  // namespace

// The first matching row decides, so the order matters: "nvidia geforce rtx 4070" must meet "rtx"
// (100) before "nvidia" (85), and "intel arc a770" must meet "arc" (75) before "intel" (40).
// Software renderers get 1, below an unknown adapter's 20, so that real hardware wins over them;
// empty text gets 0 and loses to everything.
int scoreGpuText(const std::string& t) {
    if (t.empty()) return 0;
    if (containsAny(t, {"llvmpipe", "basic render", "software", "microsoft"})) return 1;
    if (containsAny(t, {"rtx"})) return 100;
    if (containsAny(t, {"nvidia", "geforce"})) return 85;
    if (containsAny(t, {"radeon", "amd", "van gogh", "radv"})) return 80;
    if (containsAny(t, {"arc"})) return 75;
    if (containsAny(t, {"intel"})) return 40;
    return 20;
}

std::vector<DisplayAdapterInfo> enumerateDisplayAdapters() {
    std::vector<DisplayAdapterInfo> out;
    // The system gives no count; the index runs up until the call fails. The structure is made
    // afresh for each index because cb has to hold its size before the call.
    for (DWORD i = 0;; ++i) {
        DISPLAY_DEVICEW dd{};
        dd.cb = sizeof(dd);
        if (!EnumDisplayDevicesW(nullptr, i, &dd, 0)) break;
        out.push_back({wideToUtf8(dd.DeviceString), (uint32_t)dd.StateFlags});
    }
    return out;
}

// The OpenGL strings are the first candidate, and an adapter replaces them only with a strictly
// higher score, so a tie keeps the GPU that really draws. Example: OpenGL on "llvmpipe" scores 1,
// a listed "NVIDIA GeForce RTX 3060" scores 100 and takes over name, text and score together.
GpuCapabilities detectHostGpuFrom(const std::string& glVendor, const std::string& glRenderer,
                                  const std::vector<DisplayAdapterInfo>& adapters) {
    GpuCapabilities gpu;
    std::string bestName = glRenderer;
    std::string bestText = asciiLower(glVendor + " " + glRenderer);
    int bestScore = scoreGpuText(bestText);
    for (const DisplayAdapterInfo& a : adapters) {
        // Mirroring drivers are pseudo devices that copy another display's output, so their names
        // must not compete.
        if (a.stateFlags & 0x8u) continue;  // DISPLAY_DEVICE_MIRRORING_DRIVER
        std::string lower = asciiLower(a.description);
        int score = scoreGpuText(lower);
        if (score > bestScore) {
            bestName = a.description;
            bestText = lower;
            bestScore = score;
        }
    }
    std::string name = bestName.empty() ? bestName : cleanAdapterName(bestName);
    if (name.empty()) name = "Standard Graphics Adapter";
    gpu.name = name;
    // The cleaned name alone may lack the maker, which OpenGL reports in a separate string;
    // bestText brings it back in for the tests below.
    std::string hay = asciiLower(gpu.name + " " + bestText);
    gpu.vendor = vendorOf(hay);
    // The vendor alone is not enough: a "geforce gtx 1080" matches none of these family words and
    // is sent to FSR.
    gpu.supportsDlss = gpu.vendor == "nvidia" && containsAny(hay, {"rtx", "ada", "blackwell", "ampere", "turing", "l40"});
    gpu.supportsFsr = true;
    gpu.supportsFsr4 = gpu.vendor == "amd" && containsAny(hay, {"9070", "9060", "9050", "rx 9", "rdna 4", "gfx12"});
    // This choice has to agree with the last line of resolveEffectiveUpscalerMode, which decides
    // again from supportsDlss and does not read recommendedMode.
    if (gpu.supportsDlss) {
        gpu.recommendedMode = "dlss";
        gpu.recommendedLabel = "NVIDIA DLSS (Latest)";
    } else {
        gpu.recommendedMode = "fsr";
        gpu.recommendedLabel = gpu.supportsFsr4 ? "AMD FSR 4 / FSR 3.1" : "AMD FSR (Latest)";
    }
    return gpu;
}

GpuCapabilities detectHostGpu(const std::string& glVendor, const std::string& glRenderer) {
    return detectHostGpuFrom(glVendor, glRenderer, enumerateDisplayAdapters());
}

// The switch on the entry comes first. An explicit mode is then kept even when the GPU lacks
// support for it; any other text, such as "auto" or an empty string, is settled by the GPU.
std::string resolveEffectiveUpscalerMode(const GameEntry& entry, const GpuCapabilities& gpu) {
    if (!entry.upscalerEnabled) return "off";
    std::string mode = asciiLower(entry.upscalerMode);
    if (mode == "fsr" || mode == "dlss" || mode == "custom") return mode;
    return gpu.supportsDlss ? "dlss" : "fsr";
}

EnvVarList buildUpscalerEnvVars(const GameEntry& entry, const GpuCapabilities& gpu, bool forProton) {
    EnvVarList env;
    const std::string mode = resolveEffectiveUpscalerMode(entry, gpu);
    if (mode == "off") {
        // Under Proton "off" is written out as 0 instead of left unset, so a value inherited from
        // the surroundings does not stay in force. The native set stays empty.
        if (forProton) env.push_back({"WINE_FULLSCREEN_FSR", "0"});
    } else if (mode == "fsr") {
        if (forProton) {
            // The strength is held to 0 to 5: a stored 9 becomes 5 and -2 becomes 0.
            int32_t strength = std::clamp<int32_t>(entry.fsrSharpness, 0, 5);
            env.push_back({"WINE_FULLSCREEN_FSR", "1"});
            env.push_back({"WINE_FULLSCREEN_FSR_MODE", fsrQualityName(entry.upscalerQuality)});
            env.push_back({"WINE_FULLSCREEN_FSR_STRENGTH", std::to_string(strength)});
            env.push_back({"PROTON_FSR3_UPGRADE", "1"});
            if (gpu.supportsFsr4) env.push_back({"PROTON_FSR4_UPGRADE", "1"});
        } else {
            env.push_back({"AMD_FIDELITYFX_FSR_ENABLED", "1"});
        }
    } else if (mode == "dlss") {
        if (forProton) {
            env.push_back({"PROTON_ENABLE_NVAPI", "1"});
            env.push_back({"DXVK_ENABLE_NVAPI", "1"});
            env.push_back({"PROTON_DLSS_UPGRADE", "1"});
            env.push_back({"PROTON_DLSS_INDICATOR", "0"});
            // "n,b" tells Wine to try the native DLL first and its builtin one second. The
            // semicolon between the entries is why buildUpscalerSteamLaunchOptions has to quote
            // this value.
            env.push_back({"WINEDLLOVERRIDES", "nvngx=n,b;nvngx_dlss=n,b"});
        } else {
            env.push_back({"NGX_DLSS_SR_OVERRIDE", "1"});
            env.push_back({"NGX_DLSS_RR_OVERRIDE", "1"});
            env.push_back({"NGX_DLSS_FG_OVERRIDE", "1"});
        }
    } else if (mode == "custom") {
        if (forProton) {
            // The NVAPI switches depend on the GPU here, whereas the DLL overrides are added for
            // every Proton start in custom mode. A native start in this mode gets no variables.
            if (gpu.supportsDlss) {
                env.push_back({"PROTON_ENABLE_NVAPI", "1"});
                env.push_back({"DXVK_ENABLE_NVAPI", "1"});
            }
            env.push_back({"WINEDLLOVERRIDES", "dxgi=n,b;winmm=n,b;version=n,b;nvngx_dlss=n,b;amd_fidelityfx_dx12=n,b"});
        }
    }
    return env;
}

// Uses the Proton set whatever the host is. With the upscaler off, the result is
// "WINE_FULLSCREEN_FSR=0 %command%".
std::string buildUpscalerSteamLaunchOptions(const GameEntry& entry, const GpuCapabilities& gpu) {
    EnvVarList env = buildUpscalerEnvVars(entry, gpu, true);
    if (env.empty()) return "%command%";
    std::string out;
    for (const auto& [name, value] : env) {
        if (!out.empty()) out += ' ';
        // An unquoted semicolon or space would end the assignment early in a shell-style command
        // line. "dxgi=n,b;winmm=n,b" is therefore wrapped in double quotes, while a plain "1"
        // stays bare.
        bool quote = value.find(';') != std::string::npos || value.find(' ') != std::string::npos;
        out += name + "=" + (quote ? "\"" + value + "\"" : value);
    }
    return out + " %command%";
}

}  // namespace ql
