#pragma once
// GPU detection and the upscaler environment of a started game.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "library/records.h"

namespace ql {

struct GpuCapabilities {
    std::string name;               // adapter name shown to the user
    std::string vendor;             // "nvidia", "amd", "intel" or "unknown"
    bool supportsDlss = false;
    bool supportsFsr = true;
    bool supportsFsr4 = false;
    std::string recommendedMode;    // "dlss" or "fsr": what "auto" means
    std::string recommendedLabel;
};

// Ordered (name, value) pairs; a name appears at most once.
using EnvVarList = std::vector<std::pair<std::string, std::string>>;

struct DisplayAdapterInfo {
    std::string description;  // UTF-8 device description
    uint32_t stateFlags = 0;  // DISPLAY_DEVICE_* bits
};

// Picks the best of the OpenGL strings and the system's display adapters
// (EnumDisplayDevicesW) and classifies it. Called once after the GL context
// is current; absent GL strings are passed empty.
GpuCapabilities detectHostGpu(const std::string& glVendor, const std::string& glRenderer);
// The same rules over a given adapter list (no system calls).
GpuCapabilities detectHostGpuFrom(const std::string& glVendor, const std::string& glRenderer,
                                  const std::vector<DisplayAdapterInfo>& adapters);
std::vector<DisplayAdapterInfo> enumerateDisplayAdapters();

// Score of a lower-cased adapter text (higher is the better candidate).
int scoreGpuText(const std::string& lowerText);

// "off", "fsr", "dlss" or "custom".
std::string resolveEffectiveUpscalerMode(const GameEntry& entry, const GpuCapabilities& gpu);
// Variables for the entry's effective mode; forProton selects the Wine /
// Proton set (also used for Steam launch options) over the native Windows set.
EnvVarList buildUpscalerEnvVars(const GameEntry& entry, const GpuCapabilities& gpu, bool forProton);
// "NAME=VALUE ... %command%" for Steam's launch options.
std::string buildUpscalerSteamLaunchOptions(const GameEntry& entry, const GpuCapabilities& gpu);

}  // namespace ql
