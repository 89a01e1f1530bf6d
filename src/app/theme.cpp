// Theme presets, ImGui style, native title bar tint and the six fonts.
#include "app/theme.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <system_error>
#include <utility>

#include "app/app.h"
#include "library/fs_path.h"
#include "platform/host.h"
#include "sources/keyvalues.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include "stb/stb_truetype.h"

namespace ql {

namespace {

constexpr ImVec4 rgb(float r, float g, float b) { return ImVec4(r, g, b, 1.0f); }

ImVec4 plus(const ImVec4& c, float dr, float dg, float db, float a) {
    return ImVec4(c.x + dr, c.y + dg, c.z + db, a);
}
ImVec4 withAlpha(const ImVec4& c, float a) { return ImVec4(c.x, c.y, c.z, a); }

// A usable font file: a regular file that parses as a TrueType / OpenType
// font. Folders, empty, truncated or corrupt files would make ImGui assert.
// `data` gets the whole file.
bool readUsableFontFile(const std::string& path, std::string& data) {
    if (path.empty()) return false;
    std::error_code ec;
    const auto p = pathFromUtf8(path);
    if (!std::filesystem::is_regular_file(p, ec) || ec) return false;
    if (!readFileCapped(path, 64u * 1024u * 1024u, data) || data.size() < 12) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const int offset = stbtt_GetFontOffsetForIndex(bytes, 0);
    if (offset < 0 || size_t(offset) >= data.size()) return false;
    stbtt_fontinfo info;
    return stbtt_InitFont(&info, bytes, offset) != 0;
}

bool isUsableFontFile(const std::string& path) {
    std::string data;
    return readUsableFontFile(path, data);
}

// A font's em in pixels per pixel of the size ImGui gives it. ImGui takes a
// size as the font's ascent minus descent, so a font with tall vertical
// metrics (the CJK ones) gets a smaller em at the same size; merged fonts are
// sized so their em matches the UI font's. Data already checked usable.
float emPerSizePixel(const void* data) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, bytes, stbtt_GetFontOffsetForIndex(bytes, 0))) return 1.0f;
    return stbtt_ScaleForPixelHeight(&info, 1.0f) / stbtt_ScaleForMappingEmToPixels(&info, 1.0f);
}

float emPerSizePixelOfFile(const std::string& path) {
    std::string data;
    return readUsableFontFile(path, data) ? emPerSizePixel(data.data()) : 1.0f;
}

// The fallback files for the characters the UI font lacks, read once. ImGui
// loads a merged font's glyphs only when a text needs them, so a large CJK
// file costs its read at start-up, not a bake. Each is merged into all six
// fonts from the one buffer: the first merge owns it (the atlas frees it),
// the others borrow it -- ImGui would copy a buffer it does not own, six
// copies of a CJK font.
struct FallbackFonts {
    std::vector<std::pair<void*, int>> files;  // data, size; null once given away
    std::vector<bool> owned;
    std::vector<float> em;  // emPerSizePixel of each file

    explicit FallbackFonts(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            std::string data;
            if (!readUsableFontFile(path, data)) continue;
            void* copy = IM_ALLOC(data.size());
            std::memcpy(copy, data.data(), data.size());
            files.push_back({copy, int(data.size())});
            owned.push_back(false);
            em.push_back(emPerSizePixel(copy));
        }
    }
    ~FallbackFonts() {
        for (size_t k = 0; k < files.size(); ++k)
            if (!owned[k] && files[k].first) IM_FREE(files[k].first);
    }
    // Merges every file into the font added last, of `size` and `mainEm`
    // (its emPerSizePixel): each file's em drawn as large as the main font's.
    void mergeIntoLast(ImGuiIO& io, float size, float mainEm) {
        for (size_t k = 0; k < files.size(); ++k) {
            if (!files[k].first) continue;
            ImFontConfig cfg;
            cfg.MergeMode = true;
            cfg.FontDataOwnedByAtlas = true;  // no copy; undone below for a borrower
            cfg.OversampleH = 2;
            cfg.OversampleV = 2;
            cfg.PixelSnapH = true;
            cfg.Flags |= ImFontFlags_NoLoadError;
            const float sameEm = size * mainEm / em[k];
            if (!io.Fonts->AddFontFromMemoryTTF(files[k].first, files[k].second, sameEm, &cfg)) {
                if (!owned[k]) files[k].first = nullptr;  // the atlas freed it
                continue;
            }
            if (owned[k]) io.Fonts->Sources.back().FontDataOwnedByAtlas = false;
            owned[k] = true;
        }
    }
};

}  // namespace

ThemePalette themePaletteFor(int32_t preset) {
    switch (preset) {
    case 1:
        return {rgb(0.86f, 0.135f, 0.16f), rgb(0.98f, 0.21f, 0.235f), rgb(0.68f, 0.095f, 0.115f),
                rgb(1.0f, 0.31f, 0.33f),   rgb(0.064f, 0.066f, 0.076f), rgb(0.084f, 0.086f, 0.098f),
                rgb(0.098f, 0.102f, 0.116f), rgb(0.14f, 0.146f, 0.166f)};
    case 2:
        return {rgb(0.102f, 0.451f, 0.91f), rgb(0.18f, 0.533f, 0.98f), rgb(0.075f, 0.36f, 0.76f),
                rgb(0.32f, 0.68f, 1.0f),    rgb(0.07f, 0.082f, 0.102f), rgb(0.09f, 0.104f, 0.128f),
                rgb(0.1f, 0.116f, 0.142f),  rgb(0.138f, 0.158f, 0.192f)};
    case 3:
        return {rgb(0.082f, 0.565f, 0.165f), rgb(0.118f, 0.68f, 0.22f), rgb(0.06f, 0.45f, 0.125f),
                rgb(0.2f, 0.84f, 0.42f),     rgb(0.028f, 0.032f, 0.03f), rgb(0.048f, 0.054f, 0.05f),
                rgb(0.064f, 0.07f, 0.066f),  rgb(0.106f, 0.116f, 0.11f)};
    default:
        return {rgb(0.184f, 0.62f, 0.267f), rgb(0.22f, 0.706f, 0.31f), rgb(0.145f, 0.51f, 0.215f),
                rgb(0.26f, 0.8f, 0.38f),    rgb(0.118f, 0.125f, 0.145f), rgb(0.149f, 0.157f, 0.18f),
                rgb(0.165f, 0.176f, 0.204f), rgb(0.204f, 0.216f, 0.251f)};
    }
}

void applyThemeToStyle(const ThemePalette& p, ImGuiStyle& s) {
    s.WindowPadding = ImVec2(16, 16);
    s.WindowRounding = 0;
    s.WindowBorderSize = 0;
    s.ChildRounding = 10;
    s.ChildBorderSize = 1;
    s.PopupRounding = 10;
    s.PopupBorderSize = 1;
    s.FramePadding = ImVec2(12, 7);
    s.FrameRounding = 8;
    s.FrameBorderSize = 0;
    s.ItemSpacing = ImVec2(10, 8);
    s.ItemInnerSpacing = ImVec2(8, 5);
    s.CellPadding = ImVec2(10, 6);
    s.ScrollbarSize = 9;
    s.ScrollbarRounding = 8;
    s.GrabMinSize = 12;
    s.GrabRounding = 8;
    s.TabRounding = 8;
    s.TabBorderSize = 0;

    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = ImVec4(0.95f, 0.96f, 0.97f, 1);
    c[ImGuiCol_TextDisabled] = ImVec4(0.56f, 0.59f, 0.64f, 1);
    c[ImGuiCol_WindowBg] = withAlpha(p.windowBg, 1);
    c[ImGuiCol_ChildBg] = withAlpha(p.cardBg, 1);
    c[ImGuiCol_PopupBg] = plus(p.cardBg, 0.02f, 0.02f, 0.025f, 0.98f);
    c[ImGuiCol_Border] = ImVec4(1, 1, 1, 0.075f);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = withAlpha(p.raisedBg, 1);
    c[ImGuiCol_FrameBgHovered] = plus(p.raisedBg, 0.035f, 0.035f, 0.04f, 1);
    c[ImGuiCol_FrameBgActive] = plus(p.raisedBg, 0.06f, 0.06f, 0.068f, 1);
    c[ImGuiCol_TitleBg] = withAlpha(p.panelBg, 1);
    c[ImGuiCol_TitleBgActive] = withAlpha(p.cardBg, 1);
    c[ImGuiCol_TitleBgCollapsed] = withAlpha(p.panelBg, 1);
    c[ImGuiCol_MenuBarBg] = withAlpha(p.cardBg, 1);
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ScrollbarGrab] = ImVec4(1, 1, 1, 0.16f);
    c[ImGuiCol_ScrollbarGrabHovered] = ImVec4(1, 1, 1, 0.28f);
    c[ImGuiCol_ScrollbarGrabActive] = withAlpha(p.accentLight, 0.85f);
    c[ImGuiCol_CheckMark] = withAlpha(p.accentLight, 1);
    c[ImGuiCol_SliderGrab] = ImVec4(0.86f, 0.88f, 0.92f, 0.92f);
    c[ImGuiCol_SliderGrabActive] = withAlpha(p.accentLight, 1);
    c[ImGuiCol_Button] = plus(p.raisedBg, 0.012f, 0.012f, 0.014f, 1);
    c[ImGuiCol_ButtonHovered] = plus(p.raisedBg, 0.055f, 0.055f, 0.062f, 1);
    c[ImGuiCol_ButtonActive] = withAlpha(p.accent, 1);
    c[ImGuiCol_Header] = plus(p.raisedBg, 0.025f, 0.025f, 0.03f, 0.95f);
    c[ImGuiCol_HeaderHovered] = plus(p.raisedBg, 0.065f, 0.065f, 0.075f, 1);
    c[ImGuiCol_HeaderActive] = withAlpha(p.accent, 0.85f);
    c[ImGuiCol_Separator] = ImVec4(1, 1, 1, 0.075f);
    c[ImGuiCol_SeparatorHovered] = ImVec4(1, 1, 1, 0.18f);
    c[ImGuiCol_SeparatorActive] = withAlpha(p.accentLight, 0.8f);
    c[ImGuiCol_TabHovered] = withAlpha(p.accent, 0.55f);
    c[ImGuiCol_Tab] = plus(p.cardBg, 0.02f, 0.02f, 0.025f, 1);
    c[ImGuiCol_TabSelected] = withAlpha(p.accent, 0.88f);
    c[ImGuiCol_TableHeaderBg] = withAlpha(p.panelBg, 1);
    c[ImGuiCol_TableBorderStrong] = ImVec4(1, 1, 1, 0.08f);
    c[ImGuiCol_TableBorderLight] = ImVec4(1, 1, 1, 0.045f);
    c[ImGuiCol_TableRowBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_TableRowBgAlt] = ImVec4(1, 1, 1, 0.022f);
    c[ImGuiCol_NavCursor] = withAlpha(p.accentLight, 1);
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0.02f, 0.02f, 0.03f, 0.72f);
}

ThemePalette QuillonApp::currentTheme() const { return themePaletteFor(config.themePreset); }

void QuillonApp::applyTheme() {
    const ThemePalette p = currentTheme();
    if (ImGui::GetCurrentContext()) applyThemeToStyle(p, ImGui::GetStyle());
    if (!window) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || !info.info.win.window) return;
    auto channel = [](float v) { return uint8_t(std::clamp(int(v * 255.0f), 0, 255)); };
    applyNativeTitleBarColor(info.info.win.window, channel(p.panelBg.x), channel(p.panelBg.y),
                             channel(p.panelBg.z), true);
}

void QuillonApp::loadFonts(ImGuiIO& io) {
    loadFontFiles(io, findSystemUIFont(false), findSystemUIFont(true), findFallbackFonts());
}

void QuillonApp::loadFontFiles(ImGuiIO& io, const std::string& regular, const std::string& boldFile,
                               const std::vector<std::string>& fallbacks) {
    std::string bold = boldFile;
    if (!isUsableFontFile(bold)) bold = regular;

    bool loaded = false;
    if (isUsableFontFile(regular) && isUsableFontFile(bold)) {
        ImFontConfig cfg;
        cfg.OversampleH = 2;
        cfg.OversampleV = 2;
        cfg.PixelSnapH = true;
        cfg.Flags |= ImFontFlags_NoLoadError;  // a corrupt file must not assert
        ImFont* fonts[6] = {};
        const std::string* files[6] = {&regular, &regular, &bold, &bold, &bold, &bold};
        const float sizes[6] = {16.5f, 13.5f, 16.5f, 22.0f, 27.0f, 35.0f};
        FallbackFonts extra(fallbacks);
        const float regularEm = emPerSizePixelOfFile(regular);
        const float boldEm = bold == regular ? regularEm : emPerSizePixelOfFile(bold);
        loaded = true;
        for (int i = 0; i < 6 && loaded; ++i) {
            fonts[i] = io.Fonts->AddFontFromFileTTF(files[i]->c_str(), sizes[i], &cfg);
            loaded = fonts[i] != nullptr;
            if (loaded) extra.mergeIntoLast(io, sizes[i], files[i] == &regular ? regularEm : boldEm);
        }
        if (loaded) {
            fontBody = fonts[0];
            fontSmall = fonts[1];
            fontBold = fonts[2];
            fontHeading = fonts[3];
            fontTitle = fonts[4];
            fontDisplay = fonts[5];
        } else {
            // One bad file: all six fall back together, never a mix of nulls.
            io.Fonts->Clear();
        }
    }
    if (!loaded) {
        ImFont* builtIn = io.Fonts->AddFontDefault();
        fontBody = fontSmall = fontBold = fontHeading = fontTitle = fontDisplay = builtIn;
    }
}

}  // namespace ql
