// The four colour themes: eight colours each, chosen by "themePreset".
#pragma once

#include <cstdint>

#include "imgui.h"

namespace ql {

struct ThemePalette {
    ImVec4 accent;
    ImVec4 accentBright;
    ImVec4 accentDark;
    ImVec4 accentLight;
    ImVec4 windowBg;
    ImVec4 panelBg;
    ImVec4 cardBg;
    ImVec4 raisedBg;
};

// Preset 1, 2 or 3; any other value gives the green preset 0.
ThemePalette themePaletteFor(int32_t preset);

// Writes ImGui's style metrics and colours for a palette.
void applyThemeToStyle(const ThemePalette& p, ImGuiStyle& style);

}  // namespace ql
