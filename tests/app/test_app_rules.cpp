// Plain rules of the shell: options, notification labels, the launch log,
// text buffers, themes, image limits.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "app/app.h"
#include "app/program_options.h"
#include "app/textures.h"
#include "app/theme.h"
#include "platform/host.h"
#include "library/utf8_text.h"
#include "metadata/metadata.h"
#include "support/temp_dir.h"
#include "ui/ui_driver.h"

namespace ql::test {
namespace {

// Each row is a whole argument vector with the program name at index 0, and it states every field,
// so it also proves that options not given stay false or empty. Matching is exact and
// case-sensitive: "--SMOKE-TEST" and "--smoke-test=1" set nothing, and "--test-steam-artwork"
// isn't taken for its prefix "--test-steam". A repeated value option keeps the last value, so "A"
// then "B" gives "B".
TEST(ProgramOptions, ParsingRules) {
    struct Case {
        std::vector<std::string> args;
        bool smoke, big;
        std::string meta, steam, art;
    } cases[] = {
        {{"x"}, false, false, "", "", ""},
        {{"x", "--smoke-test", "--fullscreen"}, true, true, "", "", ""},
        {{"x", "--bigpicture"}, false, true, "", "", ""},
        {{"x", "--test-metadata"}, false, false, "", "", ""},  // value option last: ignored
        {{"x", "--test-metadata", "A", "--test-metadata", "B"}, false, false, "B", "", ""},
        {{"x", "--test-steam", "--smoke-test"}, false, false, "", "--smoke-test", ""},  // value is taken whole
        {{"x", "--SMOKE-TEST", "-smoke-test", "--smoke-test=1"}, false, false, "", "", ""},
        {{"x", "--test-steam-artwork", "S", "--test-steam", "T"}, false, false, "", "T", "S"},
    };
    for (const auto& c : cases) {
        const ProgramOptions o = parseProgramOptions(c.args);
        // The first row has only the program name, so the size check keeps the label from reading
        // past the end of the vector.
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "none");
        EXPECT_EQ(o.smokeTest, c.smoke);
        EXPECT_EQ(o.bigPicture, c.big);
        EXPECT_EQ(o.testMetadataTitle, c.meta);
        EXPECT_EQ(o.testSteamFolder, c.steam);
        EXPECT_EQ(o.testSteamArtworkFolder, c.art);
    }
}

// The first two variables switch big picture on when they hold "1". For SteamDeck the match is
// exact, as "1 " and "true" are refused. The gamescope variable counts when it holds text at all,
// such as "gamescope-0", but not when it is set and empty.
TEST(ProgramOptions, BigPictureFromEnvironment) {
    struct Case {
        const wchar_t* tenfoot;
        const wchar_t* deck;
        const wchar_t* gamescope;
        bool big;
    } cases[] = {
        {nullptr, nullptr, nullptr, false}, {L"1", nullptr, nullptr, true}, {nullptr, L"1", nullptr, true},
        {nullptr, L"1 ", nullptr, false},   {L"0", L"true", nullptr, false}, {nullptr, nullptr, L"gamescope-0", true},
        {nullptr, nullptr, L"", false},
    };
    for (const auto& c : cases) {
        // A null value deletes the variable, so all three calls run for each row and nothing
        // carries over from the row before.
        SetEnvironmentVariableW(L"SteamTenfoot", c.tenfoot);
        SetEnvironmentVariableW(L"SteamDeck", c.deck);
        SetEnvironmentVariableW(L"GAMESCOPE_WAYLAND_DISPLAY", c.gamescope);
        EXPECT_EQ(bigPictureFromEnvironment(), c.big);
    }
    // The environment belongs to the whole process, so a variable left set here would reach tests
    // that run later.
    SetEnvironmentVariableW(L"SteamTenfoot", nullptr);
    SetEnvironmentVariableW(L"SteamDeck", nullptr);
    SetEnvironmentVariableW(L"GAMESCOPE_WAYLAND_DISPLAY", nullptr);
}

TEST(ProgramOptions, MetadataReportIsElevenLinesWithACutDescription) {
    MetadataResult r;
    r.success = true;
    // The percent signs must come out unchanged, which fails if the title is ever used as a format
    // string.
    r.title = "100%s %n";
    r.description = std::string(179, 'a') + "\xC3\xA9" + "tail";  // the 2-byte letter straddles byte 180
    const std::string text = formatMetadataReport(r);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
    EXPECT_NE(text.find("TITLE=100%s %n\n"), std::string::npos);
    // The newline in the searched text matters: it proves the line ends right after the 179th
    // letter, with neither half of the cut letter nor the tail behind it.
    EXPECT_NE(text.find("DESC=" + std::string(179, 'a') + "\n"), std::string::npos);
}

// The limit counts bytes, not characters. With a limit of 2, "a" plus the 2-byte é would need 3
// bytes, so the whole é goes and "a" is left. An unfinished sequence at the end is dropped even
// when the text fits ("ab\xC3" with limit 10 gives "ab"), while a stray 0xFF before other text is
// kept.
TEST(AppText, Utf8Cuts) {
    const std::string e = "\xC3\xA9";                  // é, 2 bytes
    const std::string dash = "\xE2\x80\x94";           // em dash, 3 bytes
    struct Case {
        std::string text;
        size_t max;
        std::string want;
    } cases[] = {
        {"abc", 5, "abc"},     {"abc", 2, "ab"},         {"a" + e, 2, "a"},        {"a" + e, 3, "a" + e},
        {dash + "x", 2, ""},   {dash + "x", 3, dash},    {"ab\xC3", 10, "ab"},     {"\xFF" "a", 2, "\xFF" "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8Truncate(c.text, c.max), c.want) << c.text << " " << c.max;
}

TEST(AppToast, TimeLabelAndLaunchLog) {
    // The label is what follows the first space, which drops the month. Without a space, or with
    // nothing after it, the text comes back whole, so the label is never empty for "Never ".
    EXPECT_EQ(toastTimeLabel("Mar 05, 2025  14:07"), "05, 2025  14:07");
    EXPECT_EQ(toastTimeLabel("Never"), "Never");
    EXPECT_EQ(toastTimeLabel("Never "), "Never ");

    std::string line;
    // Reading from the end, the blank line and the launcher's own "[Lumaro]" line are passed over,
    // and the carriage return is stripped from the line that is found.
    EXPECT_TRUE(lastLaunchLogLine("first\r\nsecond error\r\n[Lumaro] Launching app\n\n", line));
    EXPECT_EQ(line, "second error");
    // A log with nothing but the launcher's own lines counts as having no line to show, just like
    // an empty log.
    EXPECT_FALSE(lastLaunchLogLine("[Lumaro] Launching a\n[Lumaro] Launching b\n", line));
    EXPECT_FALSE(lastLaunchLogLine("", line));
    EXPECT_TRUE(lastLaunchLogLine(std::string(120, 'x'), line));
    // The result holds at most 95 bytes: 120 letters become 92 plus the three dots, while the 95
    // letters of the next case fit exactly and stay uncut.
    EXPECT_EQ(line, std::string(92, 'x') + "...");
    EXPECT_TRUE(lastLaunchLogLine(std::string(95, 'y'), line));
    EXPECT_EQ(line.size(), 95u);
    // The cut never splits a character.
    EXPECT_TRUE(lastLaunchLogLine(std::string(91, 'z') + "\xE2\x80\x94" + std::string(10, 'z'), line));
    // The dash fills bytes 91 to 93, so a cut at 92 would keep one byte of it. The cut moves back
    // to 91, and the result is 94 bytes long.
    EXPECT_EQ(line, std::string(91, 'z') + "...");
}

TEST(AppTheme, PresetsAndStyle) {
    EXPECT_FLOAT_EQ(themePaletteFor(1).accentLight.x, 1.0f);
    EXPECT_FLOAT_EQ(themePaletteFor(1).accentLight.y, 0.31f);
    EXPECT_FLOAT_EQ(themePaletteFor(1).accentLight.z, 0.33f);
    // Preset 0 and numbers outside 1 to 3, negative ones included, all give the same accent, so a
    // bad stored number still yields a usable palette.
    for (int preset : {0, -1, 4, 99}) EXPECT_FLOAT_EQ(themePaletteFor(preset).accent.x, 0.184f) << preset;
    EXPECT_FLOAT_EQ(themePaletteFor(3).windowBg.x, 0.028f);

    // ImGui::GetStyle needs a current context, so one is made before the style is touched and
    // destroyed at the end of the test.
    ImGuiContext* ctx = createContextWithoutIni();
    ImGuiStyle& s = ImGui::GetStyle();
    applyThemeToStyle(themePaletteFor(2), s);
    EXPECT_FLOAT_EQ(s.FrameRounding, 8.0f);
    EXPECT_FLOAT_EQ(s.ScrollbarSize, 9.0f);
    EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_ButtonActive].x, 0.102f);
    EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_PopupBg].w, 0.98f);
    EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_PopupBg].x, 0.1f + 0.02f);
    ImGui::DestroyContext(ctx);
}

TEST(AppTextures, ImageSizeLimitBeforeDecoding) {
    // A PNG header that declares 9000 x 10 pixels: refused before decoding.
    const unsigned char header[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0, 0, 0x23, 0x28, 0, 0, 0, 10, 8, 6, 0, 0, 0, 0, 0, 0, 0};
    // Both start at -1, so the 0 expected below shows that a refusal writes the size rather than
    // leaving it alone. The width bytes 0x23 0x28 are big-endian: 35 * 256 + 40 = 9000.
    int w = -1, h = -1;
    EXPECT_EQ(decodeImageRGBA(header, sizeof header, 0, w, h), nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(decodeImageRGBA(nullptr, 0, 0, w, h), nullptr);

    TextureManager tm;
    const unsigned char px[4] = {1, 2, 3, 4};
    // A zero width and a missing pixel pointer are each refused with texture id 0. The other
    // arguments are valid in both calls, so each call tests one cause.
    EXPECT_EQ(tm.uploadRGBA(px, 0, 1).textureId, 0u);
    EXPECT_EQ(tm.uploadRGBA(nullptr, 1, 1).textureId, 0u);
}

}  // namespace
}  // namespace ql::test

namespace ql::test {
namespace {

// Every font member is usable in a frame (ImGui's asserts are on here).
void drawWithEveryFont(QuillonApp& app) {
    ImGuiIO& io = ImGui::GetIO();
    // NewFrame asserts on a display size that was never set and on a time step of zero, and there
    // is no window here to supply them.
    io.DisplaySize = ImVec2(400, 300);
    io.DeltaTime = 1.0f / 60.0f;
    // With this flag ImGui bakes glyphs on demand and hands texture updates to the renderer.
    // Without it, NewFrame expects a font atlas that has already been built.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    ImGui::NewFrame();
    ImGui::Begin("fonts");
    for (ImFont* f : {app.fontBody, app.fontSmall, app.fontBold, app.fontHeading, app.fontTitle, app.fontDisplay}) {
        // A failed ASSERT returns from this helper only, and it compiles only because the function
        // returns void.
        ASSERT_NE(f, nullptr);
        ImGui::PushFont(f, f->LegacySize);
        // The text mixes ASCII with 2-byte and 3-byte characters, and TextUnformatted prints the
        // "%s" as it stands.
        ImGui::TextUnformatted("Caf\xC3\xA9 \xE2\x80\x94 \xE2\x86\x92 100%s");
        ImGui::PopFont();
    }
    ImGui::End();
    ImGui::Render();
}

TEST(AppFonts, BadFontFilesFallBackToTheBuiltInFontForAllSix) {
    TempDir dir;
    // A folder with a font's name exists on disk but can't be read as a file, so a mere existence
    // check would let it through.
    makeDirs(dir.sub("folder.ttf"));
    writeFile(dir.sub("empty.ttf"), "");
    writeFile(dir.sub("corrupt.ttf"), std::string(2048, '\x5A'));
    // Z: is where Wine maps the Unix root by default, so the good rows need the DejaVu fonts
    // installed on the host.
    const std::string good = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf";
    const std::string goodBold = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans-Bold.ttf";
    struct Case {
        std::string regular, bold;
        bool builtIn;
    } cases[] = {
        {dir.sub("folder.ttf"), "", true},
        {dir.sub("empty.ttf"), dir.sub("empty.ttf"), true},
        {dir.sub("corrupt.ttf"), goodBold, true},
        {good, dir.sub("corrupt.ttf"), false},  // an unusable bold file: the regular one serves
        {"", "", true},
        {good, goodBold, false},
        {good, "", false},  // no bold file: the bold sizes use the regular one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.regular + " | " + c.bold);
        // The font atlas belongs to the context, so each row gets a new one, and the font pointers
        // in app are valid only until DestroyContext.
        ImGuiContext* ctx = createContextWithoutIni();
        QuillonApp app;
        app.loadFontFiles(ImGui::GetIO(), c.regular, c.bold);
        // The built-in fallback is one font shared by all members, while a loaded file gives each
        // size its own font. Equal pointers therefore tell the two outcomes apart. A good bold
        // file doesn't rescue a corrupt regular one.
        const bool allSame = app.fontBody == app.fontSmall && app.fontBody == app.fontDisplay;
        EXPECT_EQ(allSame, c.builtIn);
        if (!c.builtIn) {
            EXPECT_FLOAT_EQ(app.fontBody->LegacySize, 16.5f);
            EXPECT_FLOAT_EQ(app.fontDisplay->LegacySize, 35.0f);
        }
        drawWithEveryFont(app);
        ImGui::DestroyContext(ctx);
    }
}

// With the fonts the set-up installs, a title in any of these scripts draws
// real glyphs in every font member (the UI font's own, else a fallback's),
// and a corrupt fallback file is skipped.
TEST(AppFonts, EveryScriptHasRealGlyphs) {
    struct Sample {
        const char* script;
        ImWchar c;
    } samples[] = {
        {"Latin", 0x00E9},    {"Japanese kana", 0x30B5}, {"Japanese kanji", 0x57CE}, {"Chinese", 0x5251},
        {"Korean", 0xBC14},   {"Cyrillic", 0x0416},      {"Greek", 0x03A9},          {"Thai", 0x0E15},
        {"Arabic", 0x0637},   {"em dash", 0x2014},
    };
    TempDir dir;
    writeFile(dir.sub("corrupt.ttf"), std::string(4096, '\x5A'));
    for (bool withCorrupt : {false, true}) {
        ImGuiContext* ctx = createContextWithoutIni();
        // Glyphs are baked below before drawWithEveryFont sets this flag, so it has to be set here
        // as well.
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        QuillonApp app;
        std::vector<std::string> fallbacks = findFallbackFonts();
        // The corrupt file goes first, so the scripts pass only if loading carries on to the files
        // after it.
        if (withCorrupt) fallbacks.insert(fallbacks.begin(), dir.sub("corrupt.ttf"));
        app.loadFontFiles(ImGui::GetIO(), findSystemUIFont(false), findSystemUIFont(true), fallbacks);
        // Equal pointers would mean the built-in font was used, and the glyph checks would then
        // say nothing about the installed fonts.
        ASSERT_NE(app.fontBody, app.fontDisplay) << "the UI font was found";
        for (ImFont* f : {app.fontBody, app.fontSmall, app.fontBold, app.fontHeading, app.fontTitle, app.fontDisplay})
            for (const Sample& s : samples) {
                EXPECT_TRUE(f->IsGlyphInFont(s.c)) << s.script << " in a font of " << f->LegacySize;
                // FindGlyphNoFallback returns null for a missing glyph, where the ordinary lookup
                // would return the replacement glyph and hide the gap.
                EXPECT_NE(f->GetFontBaked(f->LegacySize)->FindGlyphNoFallback(s.c), nullptr) << s.script;
            }
        drawWithEveryFont(app);
        ImGui::DestroyContext(ctx);
    }
}

// A title in Japanese, Chinese, Korean or Thai draws as large as a Latin
// one: a kanji's ink at least as tall as a capital H's in the same font,
// a Thai consonant's at least as tall as a lower-case x's, and a kanji or
// kana (one em wide) as wide as the em dash (one em in the UI font).
TEST(AppFonts, OtherScriptsDrawAsLargeAsLatin) {
    struct Pair {
        const char* script;
        ImWchar glyph, latin;
        bool fullWidth;
    } pairs[] = {
        {"Japanese kanji", 0x57CE, 'H', true}, {"Japanese kana", 0x30B5, 'x', true}, {"Chinese", 0x5251, 'H', true},
        {"Korean", 0xBC14, 'H', false},        {"Thai", 0x0E15, 'x', false},
    };
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    QuillonApp app;
    app.loadFontFiles(ImGui::GetIO(), findSystemUIFont(false), findSystemUIFont(true), findFallbackFonts());
    ASSERT_NE(app.fontBody, app.fontDisplay) << "the UI font was found";
    auto glyph = [](ImFont* f, ImWchar c) { return f->GetFontBaked(f->LegacySize)->FindGlyphNoFallback(c); };
    // The height is that of the glyph's inked box, not of the line, since line height is the same
    // for all scripts in a font. A missing glyph counts as 0.
    auto inkHeight = [&](ImFont* f, ImWchar c) {
        const ImFontGlyph* g = glyph(f, c);
        return g ? g->Y1 - g->Y0 : 0.0f;
    };
    for (ImFont* f : {app.fontBody, app.fontSmall, app.fontBold, app.fontHeading, app.fontTitle, app.fontDisplay})
        for (const Pair& p : pairs) {
            const float latin = inkHeight(f, p.latin), other = inkHeight(f, p.glyph);
            // Without this check a missing Latin glyph would give 0 and make the comparison below
            // pass for anything.
            ASSERT_GT(latin, 0.0f);
            EXPECT_GE(other, latin) << p.script << " in a font of " << f->LegacySize;
            // Korean and Thai are left out, as their advance isn't expected to be one em. One
            // pixel of difference is allowed.
            if (p.fullWidth)
                EXPECT_NEAR(glyph(f, p.glyph)->AdvanceX, glyph(f, 0x2014)->AdvanceX, 1.0f)
                    << p.script << " in a font of " << f->LegacySize;
        }
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace ql::test

namespace ql {
namespace {

// Art is scaled down only when it is larger than the screen both ways, to
// the smallest size that still covers it, aspect kept.
TEST(ArtDecode, ScaledToJustCoverTheLargestScreen) {
    struct Case {
        int w, h, screenW, screenH, outW, outH;
    };
    // The scale is the larger of the two screen-to-art ratios. For 4000 x 6000 on 1920 x 1080 they
    // are 0.48 and 0.18, so 0.48 gives 1920 x 2880; the smaller one would leave the width
    // uncovered.
    const Case cases[] = {
        {8192, 8192, 1920, 1080, 1920, 1920},
        {4000, 6000, 1920, 1080, 1920, 2880},
        {8192, 1000, 1920, 1080, 8192, 1000},  // a banner strip: its height is needed
        {1000, 1500, 1920, 1080, 1000, 1500},  // smaller: as it is
        {1920, 1080, 1920, 1080, 1920, 1080},
        {3, 3, 0, 0, 3, 3},                    // no screen known: as it is
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        decodedArtSize(c.w, c.h, c.screenW, c.screenH, w, h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace ql
