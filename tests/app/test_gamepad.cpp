// GamepadManager against SDL virtual controllers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app/gamepad.h"
#include "support/temp_dir.h"
#include "virtual_pad.h"

namespace ql::test {
namespace {

// Drives the manager with virtual pads and hand-made SDL events, then checks its public state and
// the frame each poll returns. Input takes two steps: pumped events go to handleEvent, which
// tracks the pads, the active one and latched presses; pollFrame then adds the sticks and triggers
// as they stand and hands out the frame. A value set on a virtual pad counts only after a pump, so
// tests set, settle and poll in that order. Polls take the time as a plain number, so delays are
// checked without waiting.
constexpr uint16_t kMicrosoft = 0x045E;
constexpr uint16_t kXbox360Pad = 0x028E;
constexpr uint16_t kSony = 0x054C;
constexpr uint16_t kDualSense = 0x0CE6;

// Compares field by field, so a field added to PadFrame has to be added here too or it goes
// unchecked. Scroll is compared exactly, because an idle frame must hold a plain zero.
bool frameIsEmpty(const PadFrame& f) {
    return f.navX == 0 && f.navY == 0 && f.scrollY == 0.0f && !f.a && !f.b && !f.x && !f.y && !f.lb && !f.rb &&
           !f.lt && !f.rt && !f.back && !f.start && !f.ls && !f.rs;
}

class GamepadTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test goes on without SDL.
    void SetUp() override { ASSERT_TRUE(sdl.ok()) << SDL_GetError(); }
    // Closes the pads while SDL is still up. Some tests have already called shutdown or never
    // called init, so it must bear being called in either state.
    void TearDown() override { gamepad.shutdown(); }

    // Opens a pad attached after init through its hot-plug event.
    void plugIn() { messages = pumpInto(gamepad); }

    // Makes the virtual pad's values current for reads.
    void settle() { pumpInto(gamepad); }

    // Declared before the manager, so SDL is up before the manager is built and goes down after it
    // is destroyed.
    SdlPadScope sdl;
    GamepadManager gamepad;
    std::vector<std::string> messages;
};

TEST_F(GamepadTest, HotPlugFollowsTheActiveControllerAndReportsOnce) {
    // The temporary folder lives until the end of this statement, which covers init's search for a
    // mapping file.
    gamepad.init(TempDir().str());
    EXPECT_TRUE(gamepad.controllers.empty());
    EXPECT_EQ(gamepad.activeInstanceId, -1);

    // Attached after init, so it can only be found through its added event.
    VirtualPad xbox("Xbox Wireless Controller", kMicrosoft, kXbox360Pad);
    ASSERT_TRUE(xbox.attached()) << SDL_GetError();
    plugIn();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Controller connected: Xbox Wireless Controller");
    ASSERT_EQ(gamepad.controllers.size(), 1u);
    EXPECT_EQ(gamepad.controllers[0].family, ControllerFamily::Xbox);
    EXPECT_EQ(gamepad.controllers[0].familyLabel, "Xbox");
    EXPECT_TRUE(gamepad.controllers[0].hasRumble);
    EXPECT_EQ(gamepad.activeInstanceId, xbox.instanceId());

    // A second added event for a listed controller adds nothing and says nothing.
    SDL_Event again{};
    again.type = SDL_CONTROLLERDEVICEADDED;
    // In an added event this field is the device index; in removal, button and axis events it is
    // the instance id.
    again.cdevice.which = xbox.deviceIndex();
    // Both outputs start with wrong values to show that handleEvent resets them even when it
    // returns false.
    std::string message = "stale";
    bool connected = true;
    EXPECT_FALSE(gamepad.handleEvent(again, message, connected));
    EXPECT_TRUE(message.empty());
    EXPECT_FALSE(connected);
    EXPECT_EQ(gamepad.controllers.size(), 1u);

    VirtualPad sony("Wireless Controller", kSony, kDualSense);
    plugIn();
    ASSERT_EQ(gamepad.controllers.size(), 2u);
    EXPECT_EQ(gamepad.controllers[1].family, ControllerFamily::PlayStation);
    EXPECT_EQ(gamepad.activeInstanceId, xbox.instanceId());  // the first stays active until used

    // A real button press on the second pad makes it active and latches the press.
    sony.setButton(SDL_CONTROLLER_BUTTON_Y, true);
    settle();
    EXPECT_EQ(gamepad.activeInstanceId, sony.instanceId());
    EXPECT_EQ(std::string(gamepad.activePrompts().y), "Triangle");
    sony.setButton(SDL_CONTROLLER_BUTTON_Y, false);
    settle();
    // The button went down and up again before this poll. The latched press still comes out once,
    // so a quick tap between two frames is not lost, and the poll uses it up.
    PadFrame frame = gamepad.pollFrame(1.0, true);
    EXPECT_TRUE(frame.y);
    EXPECT_FALSE(gamepad.pollFrame(1.1, true).y);

    // Unplugging the active pad hands the role to the remaining one.
    sony.detach();
    // The same pump also delivers removals. It replaces the message list, so a size of 1 means one
    // new message.
    plugIn();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Controller disconnected: Wireless Controller");
    EXPECT_EQ(gamepad.activeInstanceId, xbox.instanceId());

    xbox.detach();
    plugIn();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(gamepad.controllers.empty());
    EXPECT_EQ(gamepad.activeInstanceId, -1);
    EXPECT_EQ(gamepad.activeController(), nullptr);
    // With no pad at all the labels are View and Menu, not the Select and Start that a listed
    // generic pad gives.
    EXPECT_EQ(std::string(gamepad.activePrompts().view), "View");
    EXPECT_EQ(std::string(gamepad.activePrompts().menu), "Menu");
    EXPECT_TRUE(gamepad.activeMappingString().empty());

    // A removal of an id that is not listed is silent.
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 4242;
    EXPECT_FALSE(gamepad.handleEvent(removed, message, connected));
    EXPECT_TRUE(message.empty());
}

TEST_F(GamepadTest, InitOpensPresentPadsAndLoadsTheMappingDatabase) {
    TempDir root;
    // SDL skips lines without a platform field.
    writeFile(root.sub("gamecontrollerdb.txt"),
              "03000000aaaa0000bbbb000000000000,Fixture Pad One,a:b0,b:b1,x:b2,y:b3,platform:Windows,\n"
              "03000000cccc0000dddd000000000000,Fixture Pad Two,a:b0,b:b1,x:b2,y:b3,platform:Windows,\n");
    VirtualPad pad("Xbox Wireless Controller", kMicrosoft, kXbox360Pad);
    // Lets SDL register the pad and throws its added event away, so only init itself can be what
    // opens it.
    pumpAndDrop();

    gamepad.init(root.str());
    EXPECT_TRUE(gamepad.mappingDbFound);
    EXPECT_EQ(gamepad.mappingsAdded, 2);
    ASSERT_EQ(gamepad.controllers.size(), 1u);
    EXPECT_EQ(gamepad.activeInstanceId, pad.instanceId());
    const std::string mapping = gamepad.activeMappingString();
    // Looks only for the start of the binding of a, so the test does not depend on the button
    // number after it.
    EXPECT_NE(mapping.find(",a:b"), std::string::npos) << mapping;

    // An explicit shutdown has to empty the list and reset the active id; stale entries would hold
    // closed handles.
    gamepad.shutdown();
    EXPECT_TRUE(gamepad.controllers.empty());
    EXPECT_EQ(gamepad.activeInstanceId, -1);
}

// The root folder has no mapping file, so init has to go on to usr/share/lumaro below the folder
// named by APPDIR.
TEST_F(GamepadTest, MappingDatabaseFallsBackToThePackagedLayout) {
    TempDir root;
    TempDir appDir;
    writeFile(appDir.sub("usr/share/lumaro/gamecontrollerdb.txt"),
              "03000000eeee0000ffff000000000000,Packaged Pad,a:b0,b:b1,platform:Windows,\n");
    _putenv_s("APPDIR", appDir.str().c_str());
    gamepad.init(root.str());
    // An empty value removes the variable. This happens straight after init, so neither the second
    // manager below nor a later test sees it.
    _putenv_s("APPDIR", "");
    EXPECT_TRUE(gamepad.mappingDbFound);
    EXPECT_EQ(gamepad.mappingsAdded, 1);

    // The same root without the variable: no place is left to find a file, and both results must
    // say so.
    GamepadManager withoutDb;
    withoutDb.init(root.str());
    EXPECT_FALSE(withoutDb.mappingDbFound);
    EXPECT_EQ(withoutDb.mappingsAdded, 0);
}

// The name is tried first; SDL's own controller type is the fallback when the name tells nothing.
TEST_F(GamepadTest, FamilyComesFromTheNameThenTheSdlType) {
    struct Case {
        const char* name;
        ControllerFamily family;
    };
    // Some names hold more than one clue, and these fix the order: the first contains both 8BitDo
    // and XInput and must count as 8BitDo.
    const Case cases[] = {
        {"8BitDo SN30 Pro XInput", ControllerFamily::EightBitDo},
        {"Steam Virtual Gamepad", ControllerFamily::Steam},
        {"Valve Streaming Gamepad", ControllerFamily::Steam},
        {"Sony DualSense", ControllerFamily::PlayStation},
        {"PS4 Controller", ControllerFamily::PlayStation},
        {"Nintendo Switch Pro Controller", ControllerFamily::NintendoSwitch},
        {"Joy-Con (L)", ControllerFamily::NintendoSwitch},
        {"Microsoft X-Box 360 pad", ControllerFamily::Xbox},
        {"XInput Controller", ControllerFamily::Xbox},
        {"Logitech Dual Action", ControllerFamily::Generic},
        {"", ControllerFamily::Generic},
    };
    for (const Case& c : cases) {
        // With a null handle there is no SDL type to ask, so the name alone decides and an unknown
        // name ends as Generic.
        EXPECT_EQ(GamepadManager::detectFamily(nullptr, c.name), c.family) << c.name;
    }

    // Nothing in the name: SDL's type from the vendor and product ids decides.
    VirtualPad sony("Virtual Pad", kSony, kDualSense);
    pumpAndDrop();
    SDL_GameController* handle = SDL_GameControllerOpen(sony.deviceIndex());
    ASSERT_NE(handle, nullptr) << SDL_GetError();
    EXPECT_EQ(GamepadManager::detectFamily(handle, "Virtual Pad"), ControllerFamily::PlayStation);
    SDL_GameControllerClose(handle);

    // Same name as the pad above and different ids, so the changed result can only come from the
    // ids.
    VirtualPad plain("Virtual Pad", 0x1234, 0x5678);
    pumpAndDrop();
    handle = SDL_GameControllerOpen(plain.deviceIndex());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GamepadManager::detectFamily(handle, "Virtual Pad"), ControllerFamily::Generic);
    SDL_GameControllerClose(handle);

    EXPECT_STREQ(GamepadManager::familyToLabel(ControllerFamily::NintendoSwitch), "Nintendo Switch");
    EXPECT_STREQ(GamepadManager::familyToLabel(ControllerFamily::EightBitDo), "8BitDo");
    // Values outside the enum, above and below, must get the general label and not reach past the
    // known families.
    EXPECT_STREQ(GamepadManager::familyToLabel(ControllerFamily(99)), "Gamepad");
    EXPECT_STREQ(GamepadManager::familyToLabel(ControllerFamily(-1)), "Gamepad");
}

TEST_F(GamepadTest, PromptsFollowTheActiveFamily) {
    struct Case {
        ControllerFamily family;
        const char* a;
        const char* lt;
        const char* view;
        const char* menu;
        const char* rs;
    };
    // In these five labels Generic, Xbox and 8BitDo agree, and Steam differs from them only in
    // Back. PlayStation and Nintendo have names of their own.
    const Case cases[] = {
        {ControllerFamily::Generic, "A", "LT", "Select", "Start", "RS"},
        {ControllerFamily::Xbox, "A", "LT", "Select", "Start", "RS"},
        {ControllerFamily::EightBitDo, "A", "LT", "Select", "Start", "RS"},
        {ControllerFamily::PlayStation, "Cross", "L2", "Share", "Options", "R3"},
        {ControllerFamily::NintendoSwitch, "B", "ZL", "-", "+", "RS"},
        {ControllerFamily::Steam, "A", "LT", "Back", "Start", "RS"},
    };
    for (const Case& c : cases) {
        // A bare manager without init is enough, since the prompts depend only on the controller
        // list and the active id.
        GamepadManager manager;
        ConnectedController record;
        record.instanceId = 7;
        record.family = c.family;
        manager.controllers.push_back(record);
        manager.activeInstanceId = 99;  // not listed: the first controller stands in
        const ControllerPrompts p = manager.activePrompts();
        EXPECT_STREQ(p.a, c.a) << int(c.family);
        EXPECT_STREQ(p.lt, c.lt) << int(c.family);
        EXPECT_STREQ(p.view, c.view) << int(c.family);
        EXPECT_STREQ(p.menu, c.menu) << int(c.family);
        EXPECT_STREQ(p.rs, c.rs) << int(c.family);
    }
}

// The ids 5 and 6 belong to no listed controller: the manager takes the id from the event without
// looking it up.
TEST_F(GamepadTest, StrongAxisMotionMakesAPadActive) {
    GamepadManager manager;
    std::string message;
    bool connected = false;
    SDL_Event motion{};
    motion.type = SDL_CONTROLLERAXISMOTION;
    motion.caxis.which = 5;
    // Too weak to take over, so a stick that drifts a little does not steal the active role.
    motion.caxis.value = 9500;
    manager.handleEvent(motion, message, connected);
    EXPECT_EQ(manager.activeInstanceId, -1);
    motion.caxis.value = -32768;  // magnitude taken in int, no overflow
    manager.handleEvent(motion, message, connected);
    EXPECT_EQ(manager.activeInstanceId, 5);

    // Guide and buttons past the d-pad latch nothing but still make the pad active.
    SDL_Event button{};
    button.type = SDL_CONTROLLERBUTTONDOWN;
    button.cbutton.which = 6;
    button.cbutton.button = SDL_CONTROLLER_BUTTON_GUIDE;
    manager.handleEvent(button, message, connected);
    EXPECT_EQ(manager.activeInstanceId, 6);
    // The pending frame holds the presses waiting for the next poll.
    EXPECT_TRUE(frameIsEmpty(manager.pending));
}

// Stick and d-pad steps over time, on one held pad.
class PadPollTest : public GamepadTest {
protected:
    // The pad is attached before init, so init can open it and its added event still arrives in
    // the pump. The count of 1 checks that it is not listed twice.
    void SetUp() override {
        GamepadTest::SetUp();
        gamepad.init(TempDir().str());
        ASSERT_TRUE(pad.attached());
        plugIn();
        ASSERT_EQ(gamepad.controllers.size(), 1u);
    }
    // Sets both axes each time, so passing 0 recentres one and no value is left over from an
    // earlier call.
    void stick(int x, int y) {
        pad.setAxis(SDL_CONTROLLER_AXIS_LEFTX, x);
        pad.setAxis(SDL_CONTROLLER_AXIS_LEFTY, y);
        settle();
    }
    // A member of the derived class, so it is built after the SDL scope in the base class and
    // destroyed before it.
    VirtualPad pad{"Xbox Wireless Controller", kMicrosoft, kXbox360Pad};
};

TEST_F(PadPollTest, HeldStickRepeatsAfterADelayThenFaster) {
    stick(20000, 0);
    struct Step {
        double now;
        int navX;
    };
    // Each wait runs from the poll that gave the last step, not from a fixed grid: 10.221 + 0.085
    // is 10.306, so 10.30 gives nothing and 10.31 steps. The rate is chosen at the step itself:
    // 10.58 still sets the slow one, due at 10.665, and 10.67 sets the fast one, due at 10.725.
    const Step steps[] = {
        {10.00, 1},  // first frame of the hold
        {10.10, 0},  {10.219, 0},
        {10.221, 1},  // after the 0.22 s delay
        {10.30, 0},  {10.31, 1},  // then every 0.085 s
        {10.39, 0},  {10.40, 1}, {10.49, 1}, {10.58, 1},
        {10.66, 0},  // 0.58 s into the hold the slow rate was still due
        {10.67, 1},  // from 0.65 s on: every 0.055 s
        {10.72, 0},  {10.73, 1}, {10.79, 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(gamepad.pollFrame(s.now, true).navX, s.navX) << s.now;
    }
    // The stamp is the time passed to the poll, not the real clock.
    EXPECT_DOUBLE_EQ(gamepad.lastInputTime, 10.79);

    // Let go, then the other way: an immediate step.
    stick(0, 0);
    // The release is noticed by a poll, so one is needed between the two directions to show the
    // held state clearing.
    EXPECT_EQ(gamepad.pollFrame(11.0, true).navX, 0);
    EXPECT_EQ(gamepad.heldNavX, 0);
    stick(0, -20000);
    const PadFrame up = gamepad.pollFrame(11.1, true);
    // The y axis grows downwards in SDL, so a negative value is up and gives -1.
    EXPECT_EQ(up.navY, -1);
    EXPECT_EQ(up.navX, 0);
}

// Starting a move takes more than keeping it: 8000 starts nothing but keeps a move begun at 10000
// alive, and at exactly 7000 the move ends.
TEST_F(PadPollTest, StickHysteresisKeepsAMoveAliveUntilSevenThousand) {
    stick(8000, 0);
    EXPECT_EQ(gamepad.pollFrame(1.0, true).navX, 0);  // too weak to start
    stick(-10000, 0);
    EXPECT_EQ(gamepad.pollFrame(2.0, true).navX, -1);
    stick(-8000, 0);
    EXPECT_EQ(gamepad.pollFrame(2.1, true).navX, 0);
    // navX is the step of this one frame, heldNavX the direction still held; between repeats the
    // first is 0 and the second is not.
    EXPECT_EQ(gamepad.heldNavX, -1);
    EXPECT_EQ(gamepad.pollFrame(2.3, true).navX, -1);  // still held: the repeat comes
    stick(-7000, 0);
    EXPECT_EQ(gamepad.pollFrame(2.4, true).navX, 0);
    EXPECT_EQ(gamepad.heldNavX, 0);

    // The d-pad counts as a held direction too; -32768 is read as left.
    stick(-32768, 0);
    EXPECT_EQ(gamepad.pollFrame(3.0, true).navX, -1);
    // The stick is centred first, so what follows can only come from the d-pad.
    stick(0, 0);
    pad.setButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    settle();
    EXPECT_EQ(gamepad.pollFrame(4.0, true).navY, 1);  // the press event
    EXPECT_EQ(gamepad.pollFrame(4.1, true).navY, 0);
    EXPECT_EQ(gamepad.pollFrame(4.23, true).navY, 1);  // the held button repeats
}

TEST_F(PadPollTest, DpadPressAlwaysStepsAndRestartsTheDelay) {
    pad.setButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    settle();
    EXPECT_EQ(gamepad.pollFrame(1.0, true).navX, 1);
    EXPECT_EQ(gamepad.pollFrame(1.1, true).navX, 0);
    // A fresh press while the direction is still held (a quick tap again).
    SDL_Event press{};
    press.type = SDL_CONTROLLERBUTTONDOWN;
    // The pad's button is already down, so the second press is sent as an event of its own with
    // the pad's instance id.
    press.cbutton.which = pad.instanceId();
    press.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
    std::string message;
    bool connected = false;
    gamepad.handleEvent(press, message, connected);
    EXPECT_EQ(gamepad.pollFrame(1.15, true).navX, 1);
    EXPECT_EQ(gamepad.pollFrame(1.30, true).navX, 0);  // 1.22 would have repeated the old hold
    // The delay now runs from the new press: 1.15 + 0.22 is 1.37, which has passed.
    EXPECT_EQ(gamepad.pollFrame(1.38, true).navX, 1);
}

// A press is given once when the value rises above 10500, then not again until it has fallen to
// 6500 or lower. Going from 8000 back to 11000 therefore gives nothing, as the trigger was never
// released.
TEST_F(PadPollTest, TriggersGiveOnePressPerPull) {
    struct Step {
        int value;
        bool lt;
    };
    const Step steps[] = {
        {11000, true}, {11000, false}, {8000, false},  // still held above 6500
        {11000, false}, {6500, false},                 // released at 6500
        {10500, false},                                // not above the start threshold
        {10501, true},
    };
    double now = 1.0;
    for (const Step& s : steps) {
        pad.setTrigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, s.value);
        settle();
        // Checks that SDL reports exactly the value that was set. A scaled value would otherwise
        // look like a wrong threshold in the manager.
        ASSERT_EQ(SDL_GameControllerGetAxis(gamepad.controllers[0].handle, SDL_CONTROLLER_AXIS_TRIGGERLEFT), s.value);
        const PadFrame frame = gamepad.pollFrame(now, true);
        EXPECT_EQ(frame.lt, s.lt) << s.value;
        // The two triggers are tracked apart, so pulling the left one must not press the right
        // one.
        EXPECT_FALSE(frame.rt);
        now += 0.1;
    }
}

TEST_F(PadPollTest, RightStickScrolls) {
    struct Case {
        int value;
        float scroll;
    };
    // Scroll grows evenly from 0 at 9500 to 1 at full travel: for 20000 that is (20000 - 9500) /
    // (32767 - 9500) = 10500 / 23267, about 0.4513. The negative side mirrors it.
    const Case cases[] = {{-32767, -1.0f}, {-32768, -1.0f}, {9500, 0.0f}, {20000, 0.4513f}, {32767, 1.0f}};
    double now = 1.0;
    for (const Case& c : cases) {
        pad.setAxis(SDL_CONTROLLER_AXIS_RIGHTY, c.value);
        settle();
        EXPECT_NEAR(gamepad.pollFrame(now, true).scrollY, c.scroll, 0.0005f) << c.value;
        now += 0.1;
    }
    // Scroll below 0.05 is not counted as input.
    pad.setAxis(SDL_CONTROLLER_AXIS_RIGHTY, 10000);
    settle();
    // 10000 gives 500 / 23267, about 0.02, so the view still scrolls a little while the input time
    // stays at the last loop poll.
    const double before = gamepad.lastInputTime;
    EXPECT_GT(gamepad.pollFrame(5.0, true).scrollY, 0.0f);
    EXPECT_EQ(gamepad.lastInputTime, before);
}

// A poll with false as its second argument must return nothing and also drop latched presses and
// held states. Otherwise input made during the refusal would come out later.
TEST_F(PadPollTest, RefusedPollForgetsEverything) {
    stick(20000, 0);
    pad.setTrigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);
    pad.setButton(SDL_CONTROLLER_BUTTON_A, true);
    settle();
    const PadFrame first = gamepad.pollFrame(1.0, true);
    EXPECT_TRUE(first.a);
    EXPECT_TRUE(first.rt);
    EXPECT_EQ(first.navX, 1);

    // A is released, so the only press waiting at the refused poll is b.
    pad.setButton(SDL_CONTROLLER_BUTTON_A, false);
    pad.setButton(SDL_CONTROLLER_BUTTON_B, true);
    settle();  // latches b
    const double lastInput = gamepad.lastInputTime;
    const PadFrame refused = gamepad.pollFrame(1.1, false);
    EXPECT_TRUE(frameIsEmpty(refused));
    EXPECT_EQ(gamepad.heldNavX, 0);
    EXPECT_FALSE(gamepad.rtHeld);
    // A refused poll does not count as input, even with the stick and trigger held.
    EXPECT_EQ(gamepad.lastInputTime, lastInput);

    // The b press is gone; the still-held stick and trigger count as new.
    const PadFrame next = gamepad.pollFrame(1.2, true);
    EXPECT_FALSE(next.b);
    // Had the old hold been kept, its next step would not be due before 1.22. A step at 1.2 shows
    // that a new hold began.
    EXPECT_EQ(next.navX, 1);
    EXPECT_TRUE(next.rt);
}

// Short pulses are dropped when they come too soon after the last one let through. The 55 ms pulse
// at 100.06 plays and moves that time, so 100.10 is too soon, while 100.20 comes 0.14 s later and
// plays.
TEST_F(PadPollTest, ShortRumblePulsesAreThrottled) {
    gamepad.pulseRumbleAt(100.0, 0x1000, 0x1000, 22);
    gamepad.pulseRumbleAt(100.05, 0x2000, 0x2000, 22);  // dropped
    gamepad.pulseRumbleAt(100.06, 0x3000, 0x3000, 55);  // longer pulses always play
    gamepad.pulseRumbleAt(100.10, 0x4000, 0x4000, 22);  // dropped: 0.04 s after the last one let through
    gamepad.pulseRumbleAt(100.20, 0x5000, 0x5000, 30);
    settle();
    ASSERT_EQ(pad.pulses.size(), 3u);
    // Each pulse has its own strength, so these values tell which of the five reached the pad.
    EXPECT_EQ(pad.pulses[0].low, 0x1000);
    EXPECT_EQ(pad.pulses[1].low, 0x3000);
    EXPECT_EQ(pad.pulses[2].low, 0x5000);
    EXPECT_DOUBLE_EQ(gamepad.lastRumbleTime, 100.20);

    // The settings view's test pulse is neither throttled nor recorded.
    gamepad.testRumbleByIndex(0);
    gamepad.testRumbleByIndex(1);  // no such controller
    // Four in all, so index 0 added one pulse and the index past the list added none.
    ASSERT_EQ(pad.pulses.size(), 4u);
    EXPECT_EQ(pad.pulses[3].low, 0x7000);
    EXPECT_EQ(pad.pulses[3].high, 0x9000);
    EXPECT_DOUBLE_EQ(gamepad.lastRumbleTime, 100.20);

    // The real clock form: played, then a second one at once is dropped.
    gamepad.lastRumbleTime = -10.0;
    // This form reads the real clock, which may be lower than the 100.20 left above. The last time
    // was therefore set far back, so the first pulse is not throttled.
    gamepad.pulseRumble(0x6000, 0x6000, 20);
    gamepad.pulseRumble(0x6100, 0x6100, 20);
    ASSERT_EQ(pad.pulses.size(), 5u);
    EXPECT_EQ(pad.pulses[4].low, 0x6000);
}

TEST_F(GamepadTest, PadWithoutRumbleGetsNoRumbleCall) {
    gamepad.init(TempDir().str());
    // The last argument makes a virtual pad without rumble, which the manager must notice when it
    // opens the pad.
    VirtualPad quiet("Xbox Wireless Controller", kMicrosoft, kXbox360Pad, false);
    plugIn();
    ASSERT_EQ(gamepad.controllers.size(), 1u);
    EXPECT_FALSE(gamepad.controllers[0].hasRumble);
    // At 100 ms this is one of the longer pulses that the throttle lets through, so only the
    // missing rumble support can keep it from the pad.
    gamepad.pulseRumbleAt(50.0, 0x4000, 0x4000, 100);
    gamepad.testRumbleByIndex(0);
    EXPECT_TRUE(quiet.pulses.empty());
    EXPECT_DOUBLE_EQ(gamepad.lastRumbleTime, 50.0);  // the throttle still counts it
}

}  // namespace
}  // namespace ql::test
