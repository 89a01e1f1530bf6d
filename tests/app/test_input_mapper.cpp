// InputMapper: vocabulary and presets, the per-frame translation (through the
// output seam) and one run of the real SendInput road seen by low-level hooks.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/input_mapper.h"
#include "support/temp_dir.h"
#include "virtual_pad.h"

namespace ql::test {
namespace {

// PC scan codes (set 1) of the keys the tests use.
const std::map<WORD, std::string>& scanNames() {
    // The table is built on the first call and handed out by reference afterwards. The arrow codes
    // 0x48, 0x50, 0x4B and 0x4D are shared with the numeric keypad, so the name alone does not
    // prove an arrow key; describe adds "^" for the extended flag to tell them apart.
    static const std::map<WORD, std::string> names = {
        {0x01, "esc"},   {0x02, "1"},   {0x03, "2"},  {0x0B, "0"},      {0x0E, "backspace"}, {0x0F, "tab"},
        {0x10, "q"},     {0x11, "w"},   {0x12, "e"},  {0x13, "r"},      {0x1C, "enter"},     {0x1D, "ctrl"},
        {0x1E, "a"},     {0x1F, "s"},   {0x20, "d"},  {0x21, "f"},      {0x2A, "shift"},     {0x2C, "z"},
        {0x2D, "x"},     {0x38, "alt"}, {0x39, "space"}, {0x3B, "f1"},  {0x58, "f12"},       {0x48, "up"},
        {0x50, "down"},  {0x4B, "left"}, {0x4D, "right"},
    };
    return names;
}

// One input record as short text: "+w", "-up^" (^ = extended), "+lmb",
// "move 16,0", "wheel -2".
std::string describe(const INPUT& in) {
    // The text is built so that any unexpected detail changes it and makes the comparison in a
    // test fail. A scan code outside the table is printed as "scan" and its number, so a wrong key
    // can still be read from the failure message.
    if (in.type == INPUT_KEYBOARD) {
        const auto& names = scanNames();
        const auto it = names.find(in.ki.wScan);
        std::string text = (in.ki.dwFlags & KEYEVENTF_KEYUP) ? "-" : "+";
        text += it == names.end() ? "scan" + std::to_string(in.ki.wScan) : it->second;
        if (in.ki.dwFlags & KEYEVENTF_EXTENDEDKEY) text += "^";
        // A record that goes by virtual key, or carries one beside its scan code, gets this suffix
        // and so matches none of the expected strings.
        if (!(in.ki.dwFlags & KEYEVENTF_SCANCODE) || in.ki.wVk != 0) text += "(not a scan code)";
        return text;
    }
    if (in.type == INPUT_MOUSE) {
        const DWORD f = in.mi.dwFlags;
        // The flags are compared as a whole and not bit by bit. A move that also carried
        // MOUSEEVENTF_ABSOLUTE, for instance, would fall through to the "mouse flags" text instead
        // of passing as a relative move.
        if (f == MOUSEEVENTF_MOVE) return "move " + std::to_string(in.mi.dx) + "," + std::to_string(in.mi.dy);
        // mouseData is an unsigned DWORD, so it is made signed before the division: two notches
        // towards the user are stored as 4294967056, which becomes -240 and then -2. Divided
        // unsigned it would print 35791392.
        if (f == MOUSEEVENTF_WHEEL) return "wheel " + std::to_string(int(in.mi.mouseData) / WHEEL_DELTA);
        if (f == MOUSEEVENTF_LEFTDOWN) return "+lmb";
        if (f == MOUSEEVENTF_LEFTUP) return "-lmb";
        if (f == MOUSEEVENTF_RIGHTDOWN) return "+rmb";
        if (f == MOUSEEVENTF_RIGHTUP) return "-rmb";
        if (f == MOUSEEVENTF_MIDDLEDOWN) return "+mmb";
        if (f == MOUSEEVENTF_MIDDLEUP) return "-mmb";
        return "mouse flags " + std::to_string(f);
    }
    return "other";
}

using Records = std::vector<std::string>;

// Fields not set here keep the defaults of GameEntry, which the preset test shows to be the
// bindings and sticks of "wasd_mouse".
GameEntry entryWithProfile(const std::string& profile) {
    GameEntry entry;
    entry.id = "g1";
    entry.title = "Keyboard Game";
    entry.controllerProfile = profile;
    return entry;
}

// --- vocabulary ---

TEST(InputVocabulary, CatalogueLabelsAndSlots) {
    const auto& catalog = getInputActionCatalog();
    // The positions checked below fix the layout of the blocks: 18 to 43 leaves 26 places for the
    // letters, 44 to 53 ten for the digits, and 54 to 65 twelve for f1 to f12, which ends at 66
    // rows.
    ASSERT_EQ(catalog.size(), 66u);
    EXPECT_STREQ(catalog[0].id, "none");
    EXPECT_STREQ(catalog[17].id, "right");
    EXPECT_STREQ(catalog[17].label, "Arrow Right");
    EXPECT_STREQ(catalog[18].id, "w");
    EXPECT_STREQ(catalog[18].label, "W");
    EXPECT_STREQ(catalog[43].id, "y");  // the letters end with b, y
    EXPECT_STREQ(catalog[44].id, "1");
    EXPECT_STREQ(catalog[53].id, "0");
    EXPECT_STREQ(catalog[65].id, "f12");
    EXPECT_STREQ(catalog[65].label, "F12");
    // The set drops duplicates, so equal sizes mean that no id occurs twice in the catalogue.
    std::set<std::string> ids;
    for (const auto& row : catalog) ids.insert(row.id);
    EXPECT_EQ(ids.size(), catalog.size());

    const std::pair<const char*, const char*> labels[] = {
        {"", "(Unbound)"},     {"none", "(Unbound)"},     {"wheel_down", "Mouse Wheel Down"},
        {"ctrl", "Left Ctrl"}, {"q", "Q"},               {"f13", "f13"},
        {"W", "W"},            {"Space", "Space"},  // unknown ids come back unchanged
    };
    for (const auto& [id, label] : labels) EXPECT_EQ(getInputActionLabel(id), label) << id;

    EXPECT_EQ(getPadSlotName(0), "A / Cross");
    EXPECT_EQ(getPadSlotName(6), "LT / L2");
    EXPECT_EQ(getPadSlotName(11), "Back / View");
    EXPECT_EQ(getPadSlotName(15), "D-Pad Right");
    // The index just past the last slot and a negative one both get the neutral name, so a caller
    // can pass an index without checking it first.
    EXPECT_EQ(getPadSlotName(16), "Button");
    EXPECT_EQ(getPadSlotName(-1), "Button");

    const std::pair<const char*, const char*> profiles[] = {
        {"custom", "Custom Keyboard & Mouse Map"},
        {"wasd_mouse", "WASD + Mouse (FPS / Action)"},
        {"arrows_retro", "Arrow Keys + Action (2D / Retro)"},
        {"mouse_strategy", "Mouse + Hotkeys (Sim / Strategy)"},
        {"native", "Native Gamepad (Auto-Fix)"},
        {"", "Native Gamepad (Auto-Fix)"},
        {"something", "Native Gamepad (Auto-Fix)"},
    };
    for (const auto& [id, label] : profiles) EXPECT_EQ(getControllerProfileLabel(id), label) << id;
}

TEST(InputVocabulary, PresetsSetSticksSensitivityAndBindings) {
    // The starting values differ from what the presets set. A field that a preset left alone would
    // therefore keep 4, 3.0, true or "f5" and show up in the comparisons.
    GameEntry base;
    base.padLeftStickMode = 4;
    base.padRightStickMode = 0;
    base.padMouseSensitivity = 3.0f;
    base.padInvertY = true;
    base.padBindings.fill("f5");

    GameEntry retro = base;
    applyControllerPreset(retro, "arrows_retro");
    EXPECT_EQ(retro.controllerProfile, "arrows_retro");
    EXPECT_EQ(retro.padLeftStickMode, int32_t(PadStickMode::ArrowKeys));
    EXPECT_EQ(retro.padRightStickMode, int32_t(PadStickMode::Disabled));
    EXPECT_FLOAT_EQ(retro.padMouseSensitivity, 1.0f);
    EXPECT_FALSE(retro.padInvertY);
    // The order is the slot order of getPadSlotName: index 0 is A with "z", 6 is LT with "ctrl",
    // 11 is Back with "esc" and 15 is D-Pad Right with "right". Moving an entry here means moving
    // a button.
    const std::array<std::string, 16> retroBindings = {"z",  "x",    "space", "shift", "q",  "e",    "ctrl", "alt",
                                                       "none", "none", "enter", "esc", "up", "down", "left", "right"};
    EXPECT_EQ(retro.padBindings, retroBindings);

    GameEntry strategy = base;
    applyControllerPreset(strategy, "mouse_strategy");
    EXPECT_EQ(strategy.padLeftStickMode, int32_t(PadStickMode::Mouse));
    EXPECT_EQ(strategy.padRightStickMode, int32_t(PadStickMode::Wasd));
    EXPECT_FLOAT_EQ(strategy.padMouseSensitivity, 0.85f);
    EXPECT_EQ(strategy.padBindings[4], "wheel_down");
    EXPECT_EQ(strategy.padBindings[5], "wheel_up");

    // The FPS preset is what a new entry already has.
    GameEntry fps = base;
    applyControllerPreset(fps, "wasd_mouse");
    // A default-constructed entry is the reference, so a change to the defaults of GameEntry or to
    // the preset has to be made in both places.
    const GameEntry fresh;
    EXPECT_EQ(fps.padBindings, fresh.padBindings);
    EXPECT_EQ(fps.padLeftStickMode, fresh.padLeftStickMode);
    EXPECT_EQ(fps.padRightStickMode, fresh.padRightStickMode);
    EXPECT_FLOAT_EQ(fps.padMouseSensitivity, fresh.padMouseSensitivity);

    // Other ids only store the profile.
    for (const char* id : {"custom", "native", "unknown_profile", ""}) {
        GameEntry other = base;
        applyControllerPreset(other, id);
        // An empty id is the one case that is not stored as given: it becomes "native".
        EXPECT_EQ(other.controllerProfile, *id ? id : "native");
        EXPECT_EQ(other.padLeftStickMode, 4);
        EXPECT_FLOAT_EQ(other.padMouseSensitivity, 3.0f);
        EXPECT_TRUE(other.padInvertY);
        EXPECT_EQ(other.padBindings[0], "f5");
    }
}

TEST(InputMapperOutput, EveryActionBecomesOneRecordOrNothing) {
    InputMapper mapper;
    Records out;
    // With outputSink set, the records go to this lambda and no input reaches the desktop. Each is
    // turned into text at once, and the order of the list is the order of sending.
    mapper.outputSink = [&](const INPUT& in) { out.push_back(describe(in)); };
    // Ids are matched exactly, so "w" gives a record and "W" none. The two wheel ids are valid
    // bindings but yield nothing here, because a wheel notch has no down and up state; it goes
    // through emitMouseWheel instead.
    const std::pair<const char*, const char*> cases[] = {
        {"w", "+w"},         {"a", "+a"},           {"z", "+z"},         {"1", "+1"},        {"0", "+0"},
        {"esc", "+esc"},     {"tab", "+tab"},       {"space", "+space"}, {"enter", "+enter"}, {"shift", "+shift"},
        {"backspace", "+backspace"}, {"ctrl", "+ctrl"}, {"alt", "+alt"}, {"f1", "+f1"},      {"f12", "+f12"},
        {"up", "+up^"},      {"down", "+down^"},    {"left", "+left^"},  {"right", "+right^"},
        {"lmb", "+lmb"},     {"rmb", "+rmb"},       {"mmb", "+mmb"},
        {"", ""},            {"none", ""},          {"wheel_up", ""},    {"wheel_down", ""},
        {"f13", ""},         {"f0", ""},            {"W", ""},           {"ab", ""},         {"%", ""},
    };
    for (const auto& [id, expected] : cases) {
        out.clear();
        mapper.emitKey(id, true);
        // An empty expected string stands for an empty list. Records{expected} would then hold one
        // empty string, which is not the same as no record.
        EXPECT_EQ(out, *expected ? Records{expected} : Records{}) << id;
    }
    out.clear();
    mapper.emitKey("up", false);
    mapper.emitKey("rmb", false);
    mapper.emitKey("q", false);
    // Zero movement and zero notches send nothing, which is why these seven calls leave five
    // records.
    mapper.emitMouseMove(0, 0);
    mapper.emitMouseMove(-3, 7);
    mapper.emitMouseWheel(0);
    mapper.emitMouseWheel(-2);
    EXPECT_EQ(out, (Records{"-up^", "-rmb", "-q", "move -3,7", "wheel -2"}));
}

TEST(InputMapperStart, ProfilesDecideWhatRuns) {
    InputMapper mapper;
    // A sink that discards its records keeps key releases from starting over or stopping away from
    // the real desktop.
    mapper.outputSink = [](const INPUT&) {};
    EXPECT_FALSE(mapper.startForGame(entryWithProfile("native"), false));
    EXPECT_FALSE(mapper.active);
    EXPECT_FALSE(mapper.startForGame(entryWithProfile(""), false));

    // A preset uses its own sticks and bindings with the entry's sensitivity and invert.
    GameEntry retro = entryWithProfile("arrows_retro");
    // applyControllerPreset on its own sets the sensitivity of this preset to 1.0 and clears the
    // inversion. Values unlike those are needed to show that startForGame takes these two from the
    // entry, while the "f5" bindings have to give way to the preset's.
    retro.padMouseSensitivity = 2.5f;
    retro.padInvertY = true;
    retro.padBindings.fill("f5");
    ASSERT_TRUE(mapper.startForGame(retro, true));
    EXPECT_TRUE(mapper.active);
    EXPECT_TRUE(mapper.launchedExternally);
    EXPECT_EQ(mapper.gameId, "g1");
    EXPECT_EQ(mapper.gameTitle, "Keyboard Game");
    EXPECT_EQ(mapper.profileId, "arrows_retro");
    EXPECT_EQ(mapper.leftStickMode, PadStickMode::ArrowKeys);
    EXPECT_EQ(mapper.rightStickMode, PadStickMode::Disabled);
    EXPECT_FLOAT_EQ(mapper.mouseSensitivity, 2.5f);
    EXPECT_TRUE(mapper.invertY);
    EXPECT_EQ(mapper.bindings[0], "z");

    // "custom" and ids that are no preset keep the entry's own settings.
    for (const char* id : {"custom", "my_own_profile"}) {
        GameEntry own = entryWithProfile(id);
        own.padLeftStickMode = int32_t(PadStickMode::ScrollWheel);
        own.padBindings[3] = "k";
        own.padMouseSensitivity = 10.0f;
        // The mapper is started again without a stop in between, so each start has to replace the
        // settings of the one before, launchedExternally included: it was true for the retro entry
        // and must be false now.
        ASSERT_TRUE(mapper.startForGame(own, false)) << id;
        EXPECT_EQ(mapper.leftStickMode, PadStickMode::ScrollWheel) << id;
        EXPECT_EQ(mapper.bindings[3], "k") << id;
        EXPECT_FLOAT_EQ(mapper.mouseSensitivity, 4.0f) << id;  // clamped
        EXPECT_FALSE(mapper.launchedExternally);
    }
    GameEntry slow = entryWithProfile("custom");
    // This is the lower end of the range: 0.1 is raised to 0.25, as 10.0 above was cut to 4.0.
    slow.padMouseSensitivity = 0.1f;
    ASSERT_TRUE(mapper.startForGame(slow, false));
    EXPECT_FLOAT_EQ(mapper.mouseSensitivity, 0.25f);

    mapper.stop();
    EXPECT_FALSE(mapper.active);
    EXPECT_TRUE(mapper.gameId.empty());
    EXPECT_TRUE(mapper.profileId.empty());
}

// --- the frame update with a virtual pad ---

class MapperTest : public ::testing::Test {
protected:
    // The order matters: SDL has to run before the pad can be attached, and the pad has to be
    // there before gamepad.init looks for controllers. Exactly one controller is demanded, since a
    // second one could feed input into the frames.
    void SetUp() override {
        ASSERT_TRUE(sdl.ok()) << SDL_GetError();
        ASSERT_TRUE(pad.attached()) << SDL_GetError();
        pumpAndDrop();
        gamepad.init(TempDir().str());
        ASSERT_EQ(gamepad.controllers.size(), 1u);
        mapper.outputSink = [this](const INPUT& in) { out.push_back(describe(in)); };
    }
    // stop() sends releases for keys still held, and the sink writes them to out. As out is
    // declared after mapper it is destroyed before it, so the releases have to happen here, while
    // the list still exists.
    void TearDown() override {
        mapper.stop();
        gamepad.shutdown();
    }

    // An ASSERT in a helper leaves just the helper. After a failed start the test body runs on and
    // reports further failures, of which the first is the one to read.
    void start(const GameEntry& entry) { ASSERT_TRUE(mapper.startForGame(entry, false)); }
    // One frame; returns what it sent and clears the log.
    Records frame(double now, bool gameHasFocus = true) {
        out.clear();
        // The flag is reset for each frame, so lastToggled tells whether this very update toggled
        // the pause and not whether one did earlier.
        bool toggled = false;
        lastReturn = mapper.update(now, gamepad, gameHasFocus, toggled);
        lastToggled = toggled;
        pumpAndDrop();
        // The caller gets a copy, and out keeps the records until the next frame. A test can
        // therefore call stop() afterwards and find the releases appended to the last frame's
        // records.
        return out;
    }
    void button(SDL_GameControllerButton b, bool down) { pad.setButton(b, down); }

    // Members are built from top to bottom and destroyed in reverse, so the pad comes after SDL is
    // up and goes before SDL is closed. Keep sdl first.
    SdlPadScope sdl;
    VirtualPad pad{"Xbox Wireless Controller", 0x045E, 0x028E};
    GamepadManager gamepad;
    InputMapper mapper;
    Records out;
    bool lastReturn = false;
    bool lastToggled = false;
};

TEST_F(MapperTest, KeysFollowButtonsOncePerChangeReleaseBeforePress) {
    start(entryWithProfile("wasd_mouse"));
    button(SDL_CONTROLLER_BUTTON_A, true);  // space
    EXPECT_EQ(frame(1.0), Records{"+space"});
    EXPECT_EQ(frame(1.016), Records{});  // held: nothing new
    button(SDL_CONTROLLER_BUTTON_A, false);
    button(SDL_CONTROLLER_BUTTON_B, true);  // ctrl
    // Both changes fall into one frame, and the release is sent first although the new press is
    // just as recent. The game thus does not see the old and the new key down together.
    EXPECT_EQ(frame(1.032), (Records{"-space", "+ctrl"}));
    // Triggers count above 9000: RT is lmb, LT rmb.
    pad.setTrigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 9000);
    EXPECT_EQ(frame(1.048), Records{});
    pad.setTrigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 9001);
    EXPECT_EQ(frame(1.064), Records{"+lmb"});
    // The held keys are listed in the order they were pressed: ctrl at 1.032, lmb at 1.064.
    EXPECT_EQ(mapper.heldKeys, (std::vector<std::string>{"ctrl", "lmb"}));
    mapper.stop();
    // The leading "+lmb" is left from the last frame, as stop() does not go through frame() and so
    // nothing cleared the list. The two releases follow in the order of heldKeys.
    EXPECT_EQ(out, (Records{"+lmb", "-ctrl", "-lmb"}));
    EXPECT_TRUE(mapper.heldKeys.empty());
}

TEST_F(MapperTest, OneKeyAskedForTwiceIsPressedAndReleasedOnce) {
    GameEntry entry = entryWithProfile("custom");
    entry.padBindings[0] = "w";  // A
    entry.padBindings[1] = "w";  // B
    entry.padLeftStickMode = int32_t(PadStickMode::Wasd);
    entry.padRightStickMode = int32_t(PadStickMode::Disabled);
    start(entry);
    button(SDL_CONTROLLER_BUTTON_A, true);
    button(SDL_CONTROLLER_BUTTON_B, true);
    pad.setAxis(SDL_CONTROLLER_AXIS_LEFTY, -20000);  // up: w as well
    pad.setAxis(SDL_CONTROLLER_AXIS_LEFTX, 20000);   // and d: diagonals press two keys
    // Four inputs are active, but w is asked for three times, by A, B and the stick, and is sent
    // once. The wishes of a frame are merged before they are compared with what is already held.
    EXPECT_EQ(frame(1.0), (Records{"+w", "+d"}));
    button(SDL_CONTROLLER_BUTTON_A, false);
    pad.setAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    // Two of the three wishes for w are gone and one is left, so no release may be sent. Releasing
    // on each button change instead would drop the key while B is still down.
    EXPECT_EQ(frame(1.02), Records{});  // B still wants w
    button(SDL_CONTROLLER_BUTTON_B, false);
    pad.setAxis(SDL_CONTROLLER_AXIS_LEFTX, 9000);  // 0.27: inside the dead zone
    EXPECT_EQ(frame(1.04), (Records{"-w", "-d"}));
}

TEST_F(MapperTest, MouseStickCurveCarriesRemaindersAndClampsTheTimeStep) {
    GameEntry entry = entryWithProfile("custom");
    entry.padLeftStickMode = int32_t(PadStickMode::Disabled);
    entry.padRightStickMode = int32_t(PadStickMode::Mouse);
    start(entry);
    pad.setAxis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    // First frame: 0.016 s at full speed = 16.8 px.
    EXPECT_EQ(frame(5.0), Records{"move 16,0"});
    EXPECT_NEAR(mapper.mouseRemainderX, 0.8f, 1e-3f);
    // 0.2 s later counts as 0.05 s: 52.5 + 0.8.
    EXPECT_EQ(frame(5.2), Records{"move 53,0"});
    // The same time again counts as 0.001 s: 1.05 + 0.3.
    EXPECT_EQ(frame(5.2), Records{"move 1,0"});

    // Inside the 0.14 dead zone nothing moves; a slow stick collects sub-pixels.
    pad.setAxis(SDL_CONTROLLER_AXIS_RIGHTX, 4500);  // 0.137
    EXPECT_EQ(frame(5.216), Records{});
    pad.setAxis(SDL_CONTROLLER_AXIS_RIGHTX, 5600);  // 0.171: about 13.6 px/s
    int moved = 0;
    double now = 5.216;
    // A frame is worth about 0.22 px here, so it takes around five of them to fill one pixel.
    // Cutting each frame to whole pixels without carrying the rest would leave the sum at 0
    // instead of about 13.
    for (int i = 0; i < 60; ++i) {
        now += 0.016;
        for (const std::string& r : frame(now)) {
            ASSERT_EQ(r.rfind("move ", 0), 0u) << r;
            // stoi stops at the comma, so "move 1,0" adds its x part, 1. The check above makes
            // sure the text really is a move before the number is read.
            moved += std::stoi(r.substr(5));
        }
    }
    EXPECT_GE(moved, 12);  // 0.96 s at ~13.6 px/s; lost without the remainders
    EXPECT_LE(moved, 14);

    // Inverted look: the stick pushed up moves the mouse down.
    mapper.invertY = true;
    pad.setAxis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
    // SDL reports up as a negative Y value. The positive 16 expected below is therefore the result
    // of the inversion.
    pad.setAxis(SDL_CONTROLLER_AXIS_RIGHTY, -32767);
    // Fractions left by the slow stick are dropped so that the step is again 16.8 px. A leftover
    // of 0.2 or more on the axis would make it 17.
    mapper.mouseRemainderX = mapper.mouseRemainderY = 0.0f;
    EXPECT_EQ(frame(now + 0.016), Records{"move 0,16"});
}

TEST_F(MapperTest, WheelStickAndWheelBindingCadences) {
    GameEntry entry = entryWithProfile("custom");
    entry.padLeftStickMode = int32_t(PadStickMode::ScrollWheel);
    entry.padRightStickMode = int32_t(PadStickMode::Disabled);
    entry.padBindings[0] = "wheel_down";
    start(entry);

    // Adds up the signed notches of a frame and ignores other records, so a frame without wheel
    // movement counts as 0.
    auto notches = [](const Records& records) {
        int total = 0;
        for (const std::string& r : records) {
            if (r.rfind("wheel ", 0) == 0) total += std::stoi(r.substr(6));
        }
        return total;
    };
    // Stick fully up: 14 notches a second away from the user.
    pad.setAxis(SDL_CONTROLLER_AXIS_LEFTY, -32767);
    int total = notches(frame(1.0));  // 0.016 s
    // Each step of 0.05 s is worth 0.7 notches, less than a whole one. Together with the first
    // 0.224 they make 14.224, of which 14 are sent; the total is reached by carrying fractions
    // from frame to frame.
    for (int i = 1; i <= 20; ++i) total += notches(frame(1.0 + 0.05 * i));
    EXPECT_EQ(total, 14);  // 14 x 1.016 s
    // 8191 of 32767 is a hair under 0.25, so this tests the edge of the wheel's dead zone and not
    // a stick at rest.
    pad.setAxis(SDL_CONTROLLER_AXIS_LEFTY, 8191);  // 0.25: nothing
    mapper.wheelRemainder = 0.0f;
    total = 0;
    for (int i = 1; i <= 20; ++i) total += notches(frame(3.0 + 0.05 * i));
    EXPECT_EQ(total, 0);
    pad.setAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);

    // A held wheel binding: one notch at once, then one every 0.14 s.
    button(SDL_CONTROLLER_BUTTON_A, true);
    struct Step {
        double now;
        int notches;
    };
    // The notch at 10.0 makes the next one due at 10.14, so 10.13 is too early and 10.141 is
    // enough. The one after that is due at about 10.28, which 10.2 has not reached and 10.29 has.
    const Step steps[] = {{10.0, -1}, {10.05, 0}, {10.13, 0}, {10.141, -1}, {10.2, 0}, {10.29, -1}};
    for (const Step& s : steps) EXPECT_EQ(notches(frame(s.now)), s.notches) << s.now;
    EXPECT_TRUE(mapper.heldKeys.empty());  // wheel bindings hold nothing
}

TEST_F(MapperTest, BackStartHoldTogglesThePause) {
    start(entryWithProfile("wasd_mouse"));  // Start = esc, Back = tab
    button(SDL_CONTROLLER_BUTTON_START, true);
    button(SDL_CONTROLLER_BUTTON_BACK, true);
    EXPECT_EQ(frame(1.0), (Records{"+esc", "+tab"}));  // mapping goes on during the hold
    // The hold has to last 1.2 s: from 1.0 to 2.19 is 1.19 s and too short, to 2.21 it is 1.21 s
    // and toggles.
    EXPECT_EQ(frame(2.19), Records{});
    EXPECT_FALSE(lastToggled);
    // Comparing with the count taken here shows that the toggle adds exactly one pulse, whatever
    // was recorded earlier.
    const size_t pulsesBefore = pad.pulses.size();
    EXPECT_EQ(frame(2.21), (Records{"-esc", "-tab"}));  // pausing releases everything
    EXPECT_TRUE(lastReturn);
    EXPECT_TRUE(lastToggled);
    EXPECT_TRUE(mapper.userPaused);
    pumpAndDrop();
    ASSERT_EQ(pad.pulses.size(), pulsesBefore + 1);
    EXPECT_EQ(pad.pulses.back().low, 0x4500);
    EXPECT_EQ(pad.pulses.back().high, 0x6500);

    // Still held: no second toggle, and nothing is produced while paused.
    button(SDL_CONTROLLER_BUTTON_A, true);
    // Three seconds after the hold began it is well past the limit, yet it has been used up by the
    // first toggle. Otherwise a long hold would switch the pause on and off again.
    EXPECT_EQ(frame(4.0), Records{});
    EXPECT_FALSE(lastToggled);
    EXPECT_TRUE(mapper.userPaused);

    // Let go and hold again to resume; the next frame presses afresh.
    button(SDL_CONTROLLER_BUTTON_START, false);
    // Letting go of one of the two buttons is enough to end the hold; Back stays down throughout.
    // The new hold is timed from 4.2, so 5.41 is again 1.21 s later.
    EXPECT_EQ(frame(4.1), Records{});
    button(SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_EQ(frame(4.2), Records{});
    EXPECT_EQ(frame(5.41), Records{});
    EXPECT_TRUE(lastToggled);
    EXPECT_FALSE(mapper.userPaused);
    // The frame that resumes sends nothing itself. Pausing had emptied the held keys, so the three
    // buttons that are still down count as new presses one frame later.
    EXPECT_EQ(frame(5.45), (Records{"+space", "+esc", "+tab"}));
}

TEST_F(MapperTest, LauncherInFrontReleasesAndResetsTheHold) {
    start(entryWithProfile("wasd_mouse"));
    button(SDL_CONTROLLER_BUTTON_START, true);
    button(SDL_CONTROLLER_BUTTON_BACK, true);
    EXPECT_EQ(frame(1.0), (Records{"+esc", "+tab"}));
    EXPECT_EQ(frame(1.5, false), (Records{"-esc", "-tab"}));
    // -1.0 marks that no hold is being timed. It is set although both buttons are still down.
    EXPECT_EQ(mapper.chordStartTime, -1.0);
    EXPECT_EQ(frame(2.0, false), Records{});
    // Back in the game the hold starts over: no toggle 1.2 s after the first frame.
    EXPECT_EQ(frame(2.3), (Records{"+esc", "+tab"}));
    // This is 2.0 s after the first frame but 0.7 s after the return to the game at 2.3. A hold
    // that had kept its old start would have toggled by now; the new one does so at 3.51, after
    // 1.21 s.
    EXPECT_EQ(frame(3.0), Records{});
    EXPECT_FALSE(lastToggled);
    EXPECT_EQ(frame(3.51), (Records{"-esc", "-tab"}));
    EXPECT_TRUE(lastToggled);

    // Without a controller nothing is produced or held.
    mapper.setUserPaused(false);
    gamepad.shutdown();
    EXPECT_EQ(frame(4.0), Records{});
    // Losing the controller does not end the session: the mapper stays active and produces
    // nothing.
    EXPECT_TRUE(mapper.active);
}

// --- the real SendInput road ---

struct HookLog {
    std::vector<KBDLLHOOKSTRUCT> keys;
    std::vector<std::pair<WPARAM, MSLLHOOKSTRUCT>> mouse;
};
// A hook procedure is a plain function without room for user data, so the log is reached through a
// global. HookRecorder sets it and clears it; while it is null the hooks record nothing and pass
// the events on.
HookLog* g_hookLog = nullptr;

LRESULT CALLBACK keyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    // The structure behind lParam belongs to the system and is good for the duration of the call,
    // so it is copied and the pointer is not kept.
    if (code == HC_ACTION && g_hookLog) g_hookLog->keys.push_back(*reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The message in wParam is stored beside the structure, because MSLLHOOKSTRUCT itself does not say
// whether the event was a move, a button or the wheel.
LRESULT CALLBACK mouseHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && g_hookLog)
        g_hookLog->mouse.push_back({wParam, *reinterpret_cast<MSLLHOOKSTRUCT*>(lParam)});
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Low-level hooks are called on the thread that installed them, while it reads its message queue.
// Events sent earlier reach the log through this loop, so a test that does not pump sees nothing.
void pumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Everything the hooks saw, for a failure message.
std::string describe(const HookLog& log) {
    std::string text;
    for (const KBDLLHOOKSTRUCT& k : log.keys)
        text += "key scan " + std::to_string(k.scanCode) + " flags " + std::to_string(k.flags) + " time " +
                std::to_string(k.time) + "\n";
    for (const auto& [message, m] : log.mouse)
        text += "mouse message " + std::to_string(message) + " at " + std::to_string(m.pt.x) + "," +
                std::to_string(m.pt.y) + " data " + std::to_string(m.mouseData) + " flags " +
                std::to_string(m.flags) + " time " + std::to_string(m.time) + "\n";
    return text;
}

// Low-level hooks on this thread, with the pointer in the middle of the screen
// (at an edge a relative move is clamped) and without acceleration; both are
// put back at the end, as the window server keeps them for later programs.
// Wine passes input by the hooks of a thread that has not read its queue for
// five seconds, so the queue is read once before any input is sent. Asking for
// the screen size also brings up Wine's desktop, before which the pointer is
// held at 0,0.
class HookRecorder {
public:
    HookRecorder() {
        // The old settings have to be read before they are overwritten below, as the destructor
        // writes them back from savedMouse.
        SystemParametersInfoW(SPI_GETMOUSE, 0, savedMouse, 0);
        // Zeros for both thresholds and for the acceleration switch it off. With acceleration a
        // relative move of 16 could end further away, and the exact positions checked in the test
        // would not hold.
        int flat[3] = {0, 0, 0};
        SystemParametersInfoW(SPI_SETMOUSE, 0, flat, 0);
        GetCursorPos(&savedPointer);
        // The virtual screen spans all monitors and need not begin at 0, so its origin is added to
        // half its size. With an origin of -1920 and a width of 3840 the middle is at 0.
        start = {GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN) / 2,
                 GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN) / 2};
        SetCursorPos(start.x, start.y);
        // The log is in place before the hooks are installed, so they find it from their first
        // call. The pointer was moved before that, which keeps this move out of the recording.
        g_hookLog = &log;
        keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardHook, GetModuleHandleW(nullptr), 0);
        mouse = SetWindowsHookExW(WH_MOUSE_LL, mouseHook, GetModuleHandleW(nullptr), 0);
        pumpMessages();
    }
    // The hooks go first and the log pointer after them, so putting the pointer back is not
    // recorded. Each handle is checked because one of the installations may have failed.
    ~HookRecorder() {
        if (keyboard) UnhookWindowsHookEx(keyboard);
        if (mouse) UnhookWindowsHookEx(mouse);
        g_hookLog = nullptr;
        SetCursorPos(savedPointer.x, savedPointer.y);
        SystemParametersInfoW(SPI_SETMOUSE, 0, savedMouse, 0);
    }
    bool installed() const { return keyboard && mouse; }
    // Pumps until the hooks saw this many events, or a bound far above any wait seen.
    void waitFor(size_t keyCount, size_t mouseCount) {
        // The difference of two unsigned tick counts stays right even if the counter wraps around
        // to 0 while waiting.
        const DWORD begin = GetTickCount();
        while (log.keys.size() < keyCount || log.mouse.size() < mouseCount) {
            // Running out of time is not reported here. The size checks of the caller then fail
            // and print what had arrived.
            if (GetTickCount() - begin > 20000) return;
            // The wait ends as soon as anything is queued and after 50 ms at the latest, so the
            // time limit is looked at even when no event comes.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            pumpMessages();
        }
    }

    HookLog log;
    POINT start{};

private:
    HHOOK keyboard = nullptr;
    HHOOK mouse = nullptr;
    int savedMouse[3] = {};
    POINT savedPointer{};
};

// What the thread and the pointer were doing before the hooks went in.
struct Before {
    const char* name;
    DWORD idleMs;        // the thread's queue sat unread this long
    bool pointerAtEdge;  // an earlier program left the pointer in the bottom-right corner
};

TEST(InputMapperSendInput, HooksSeeScanCodesFlagsAndRelativeMoves) {
    const Before cases[] = {
        {"fresh", 0, false},
        {"queue unread for over five seconds", 5200, false},
        {"pointer at the screen edge", 0, true},
    };
    for (const Before& before : cases) {
        SCOPED_TRACE(before.name);
        MSG msg;
        // Looking at the queue without removing anything counts as reading it, so the idle time
        // starts here and not at some earlier point of the program. Sleep then leaves it unread
        // for the given time; with 0 it does not hold up the case.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        Sleep(before.idleMs);
        if (before.pointerAtEdge)
            SetCursorPos(GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN) - 1,
                         GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN) - 1);

        // The recorder is built after the bad starting state has been set up, since its
        // constructor is what has to cope with it. It is destroyed at the end of each round, so
        // the cases do not share a log.
        HookRecorder hooks;
        ASSERT_TRUE(hooks.installed());
        {
            InputMapper mapper;  // no sink: real SendInput
            mapper.emitKey("w", true);
            mapper.emitKey("w", false);
            mapper.emitKey("up", true);
            mapper.emitKey("up", false);
            mapper.emitMouseMove(16, -5);
            mapper.emitMouseMove(-7, 3);
            mapper.emitMouseWheel(-2);
            mapper.emitKey("rmb", true);
            mapper.emitKey("rmb", false);
        }
        // The calls above make four key events and five mouse events: two moves, one wheel turn,
        // and the right button down and up.
        hooks.waitFor(4, 5);
        const HookLog& log = hooks.log;

        ASSERT_EQ(log.keys.size(), 4u) << describe(log);
        // The expected codes are looked up through the keyboard layout in use; the check on 0x11
        // then makes sure that this layout has W at its usual place. The arrow's extended flag is
        // compared separately from its code.
        const DWORD scanW = MapVirtualKeyW('W', MAPVK_VK_TO_VSC);
        const DWORD scanUp = MapVirtualKeyW(VK_UP, MAPVK_VK_TO_VSC);
        EXPECT_EQ(scanW, 0x11u);
        struct KeyCase {
            DWORD scan;
            bool up;
            bool extended;
        };
        const KeyCase keys[] = {{scanW, false, false}, {scanW, true, false}, {scanUp, false, true}, {scanUp, true, true}};
        for (size_t i = 0; i < 4; ++i) {
            const KBDLLHOOKSTRUCT& k = log.keys[i];
            EXPECT_EQ(k.scanCode, keys[i].scan) << i;
            EXPECT_TRUE(k.flags & LLKHF_INJECTED) << i;
            EXPECT_EQ(bool(k.flags & LLKHF_UP), keys[i].up) << i;
            EXPECT_EQ(bool(k.flags & LLKHF_EXTENDED), keys[i].extended) << i;
        }

        ASSERT_EQ(log.mouse.size(), 5u) << describe(log);
        for (const auto& [message, info] : log.mouse) EXPECT_TRUE(info.flags & LLMHF_INJECTED);
        // Relative moves, from where the pointer was put.
        EXPECT_EQ(log.mouse[0].first, WPARAM(WM_MOUSEMOVE));
        EXPECT_EQ(log.mouse[0].second.pt.x, hooks.start.x + 16);
        EXPECT_EQ(log.mouse[0].second.pt.y, hooks.start.y - 5);
        EXPECT_EQ(log.mouse[1].first, WPARAM(WM_MOUSEMOVE));
        // The moves add up: after +16,-5 and then -7,+3 the pointer is 9 to the right of the start
        // and 2 above it.
        EXPECT_EQ(log.mouse[1].second.pt.x, hooks.start.x + 16 - 7);
        EXPECT_EQ(log.mouse[1].second.pt.y, hooks.start.y - 5 + 3);
        EXPECT_EQ(log.mouse[2].first, WPARAM(WM_MOUSEWHEEL));
        // The wheel distance is in the high word and has to be read as a signed 16-bit value: two
        // notches of 120 towards the user are -240, which would read as 65296 unsigned.
        EXPECT_EQ(short(HIWORD(log.mouse[2].second.mouseData)), -240);
        EXPECT_EQ(log.mouse[3].first, WPARAM(WM_RBUTTONDOWN));
        EXPECT_EQ(log.mouse[4].first, WPARAM(WM_RBUTTONUP));
    }
}

}  // namespace
}  // namespace ql::test
