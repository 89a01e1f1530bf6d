/*
 * Compares the slug, hue and slash helpers, and the default field values of the library records,
 * with literal expected results. The table tests use non-fatal expectations that print the failing
 * input, so one wrong case does not hide the others. Nothing is shared between the tests.
 */
#include <gtest/gtest.h>

#include "library/records.h"

namespace ql {
namespace {

// ASCII letters are lowered, digits kept, and separators at either end dropped: in "  Portal:
// Still Alive!  " the outer blanks and '!' vanish and ": " becomes one '_'. A name with nothing
// left falls back to "game".
TEST(MakeSlug, NamesBecomeIds) {
    struct Case {
        const char* name;
        const char* slug;
    };
    const Case cases[] = {
        {"Half-Life 2", "half_life_2"},
        {"  Portal: Still Alive!  ", "portal_still_alive"},
        {"___", "game"},
        {"", "game"},
        {"Caf\xC3\xA9 Racer", "caf_racer"},     // each non-ASCII byte is a separator
        {"2048", "2048"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "game"},   // only non-ASCII text
        {"ABC--def__GHI", "abc_def_ghi"},
        {"x\xC3\xA9\xC3\xA9y", "x_y"},          // a run of separators gives one '_'
    };
    for (const Case& c : cases) EXPECT_EQ(makeSlug(c.name), c.slug) << "name: " << c.name;
}

// Literal hues pin the mapping, so a changed hash or palette shows up here. The empty id is valid
// input and has a hue of its own, 215.
TEST(ComputeAccentHue, HashPicksHueFromPalette) {
    struct Case {
        const char* id;
        int32_t hue;
    };
    // The last id has bytes above 127: they hash as unsigned values.
    const Case cases[] = {{"", 215}, {"a", 330}, {"game", 152}, {"portal_2", 36}, {"\xE6\x97\xA5\xE6\x9C\xAC", 232}};
    for (const Case& c : cases) EXPECT_EQ(computeAccentHue(c.id), c.hue) << "id: " << c.id;
}

TEST(ToForwardSlashes, OnlyBackslashesChange) {
    EXPECT_EQ(toForwardSlashes("Covers\\x.png"), "Covers/x.png");
    // The literal holds two backslashes after 'a'; both are converted and the pair is not
    // collapsed.
    EXPECT_EQ(toForwardSlashes("a\\\\b\\c"), "a//b/c");
    EXPECT_EQ(toForwardSlashes("already/fine \xC3\xA9.exe"), "already/fine \xC3\xA9.exe");
    EXPECT_EQ(toForwardSlashes(""), "");
}

TEST(Records, DefaultsAreTheStoredDefaults) {
    const GameEntry e;
    const std::array<std::string, 16> bindings = {"space", "ctrl", "r",   "e",   "q", "f", "rmb", "lmb",
                                                  "shift", "mmb",  "esc", "tab", "1", "2", "3",   "4"};
    // Arrays compare index by index, so the order of the bindings is checked too.
    EXPECT_EQ(e.padBindings, bindings);
    EXPECT_EQ(e.upscalerMode, "auto");
    EXPECT_EQ(e.controllerProfile, "native");
    EXPECT_TRUE(e.enableEsync);
    EXPECT_TRUE(e.enableFsync);
    EXPECT_TRUE(e.controllerAutoFix);
    EXPECT_EQ(e.upscalerQuality, 1);
    EXPECT_EQ(e.fsrSharpness, 2);
    EXPECT_EQ(e.padLeftStickMode, 1);
    EXPECT_EQ(e.padRightStickMode, 3);
    EXPECT_FLOAT_EQ(e.padMouseSensitivity, 1.0f);
    EXPECT_EQ(e.accentHue, 0);
    EXPECT_FALSE(e.missing);

    const LauncherConfig c;
    EXPECT_EQ(c.gamesFolderRel, "Games");
    EXPECT_TRUE(c.autoScanOnStartup);
    EXPECT_TRUE(c.preferSteamGridDB);
    EXPECT_FALSE(c.minimizeOnLaunch);
    EXPECT_FALSE(c.autoSyncSavesOnExit);
    EXPECT_FLOAT_EQ(c.cardScale, 1.0f);
    EXPECT_TRUE(c.emulators.empty());
}

}  // namespace
}  // namespace ql
