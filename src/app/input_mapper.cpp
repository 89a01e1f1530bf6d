// Controller to keyboard-and-mouse mapping: the action vocabulary, the
// presets and the per-frame translation sent through SendInput.
#include "app/input_mapper.h"

#include <algorithm>
#include <cmath>

#include <windows.h>

namespace ql {

namespace {

// Position in this table is the slot number. bindings, MergedPad::slots and kSlotButtons use the
// same numbering, so reordering one of them means reordering all.
const char* const kNames[16] = {
    "A / Cross",       "B / Circle",       "X / Square",   "Y / Triangle", "LB / L1",   "RB / R1",
    "LT / L2",         "RT / R2",          "L3 (Left Stick)", "R3 (Right Stick)", "Start / Menu", "Back / View",
    "D-Pad Up",        "D-Pad Down",       "D-Pad Left",   "D-Pad Right",
};

// These two index MergedPad::slots and must agree with the Start and Back entries of kSlotButtons.
constexpr int kSlotStart = 10;
constexpr int kSlotBack = 11;
// Raw SDL trigger travel runs from 0 to 32767, so a trigger counts as pressed at a little over a
// quarter of its pull.
constexpr int kTriggerPressed = 9000;
// Seconds, the same unit as the time passed to update.
constexpr double kChordHold = 1.2;
// Seconds between notches while a wheel-bound button stays down, about seven notches a second.
constexpr double kWheelBindingInterval = 0.14;

struct Preset {
    const char* id;
    PadStickMode left;
    PadStickMode right;
    float sensitivity;
    // One action id for each slot, in slot order; "none" leaves the slot without effect.
    const char* bindings[16];
};

const Preset kPresets[] = {
    {"wasd_mouse", PadStickMode::Wasd, PadStickMode::Mouse, 1.0f,
     {"space", "ctrl", "r", "e", "q", "f", "rmb", "lmb", "shift", "mmb", "esc", "tab", "1", "2", "3", "4"}},
    {"arrows_retro", PadStickMode::ArrowKeys, PadStickMode::Disabled, 1.0f,
     {"z", "x", "space", "shift", "q", "e", "ctrl", "alt", "none", "none", "enter", "esc", "up", "down", "left",
      "right"}},
    {"mouse_strategy", PadStickMode::Mouse, PadStickMode::Wasd, 0.85f,
     {"lmb", "rmb", "space", "enter", "wheel_down", "wheel_up", "rmb", "lmb", "shift", "mmb", "esc", "tab", "up",
      "down", "left", "right"}},
};

// Null covers "custom", "native", an empty id and unknown ids alike. A found pointer leads into
// the static table and stays valid for the whole run.
const Preset* findPreset(const std::string& id) {
    for (const Preset& p : kPresets) {
        if (id == p.id) return &p;
    }
    return nullptr;
}

// Returns 0 for an id that has no key, on which emitKey sends nothing. Mouse and wheel ids are
// handled by emitKey before it gets here.
uint16_t mapActionToVk(const std::string& id, bool& extended) {
    extended = false;
    if (id.size() == 1) {
        const char c = id[0];
        // Windows key codes for letters and digits equal their uppercase ASCII values, so "w"
        // becomes 'W' and "5" stays '5'.
        if (c >= 'a' && c <= 'z') return uint16_t('A' + (c - 'a'));
        if (c >= '0' && c <= '9') return uint16_t(c);
        return 0;
    }
    struct Named {
        const char* id;
        uint16_t vk;
    };
    static const Named kNamed[] = {
        {"esc", VK_ESCAPE}, {"tab", VK_TAB},     {"space", VK_SPACE},    {"enter", VK_RETURN},
        {"shift", VK_LSHIFT}, {"backspace", VK_BACK}, {"ctrl", VK_LCONTROL}, {"alt", VK_LMENU},
    };
    for (const Named& n : kNamed) {
        if (id == n.id) return n.vk;
    }
    // Arrow keys share their scan codes with the numeric keypad. Without the extended flag the
    // system would take "up" for keypad 8.
    static const Named kArrows[] = {{"up", VK_UP}, {"down", VK_DOWN}, {"left", VK_LEFT}, {"right", VK_RIGHT}};
    for (const Named& n : kArrows) {
        if (id == n.id) {
            extended = true;
            return n.vk;
        }
    }
    // The single letter "f" has already returned above. "f12" gives number 12 and so VK_F1 + 11,
    // while "f13", "f05" and "f1x" all end in 0.
    if (id.size() >= 2 && id.size() <= 3 && id[0] == 'f') {
        int number = 0;
        for (size_t i = 1; i < id.size(); ++i) {
            if (id[i] < '0' || id[i] > '9') return 0;
            number = number * 10 + (id[i] - '0');
        }
        if (id[1] != '0' && number >= 1 && number <= 12) return uint16_t(VK_F1 + number - 1);
    }
    return 0;
}

// The controller state the mapper reads in one frame, merged over all pads.
struct MergedPad {
    bool slots[16] = {};
    float axes[4] = {};  // left X, left Y, right X, right Y
};

// Folds all pads into one: a slot is down if it is down on at least one pad, and each axis takes
// its strongest deflection.
MergedPad readControllers(const GamepadManager& gamepad) {
    static const SDL_GameControllerButton kSlotButtons[16] = {
        SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,
        SDL_CONTROLLER_BUTTON_X,          SDL_CONTROLLER_BUTTON_Y,
        SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_INVALID,    SDL_CONTROLLER_BUTTON_INVALID,  // triggers are axes
        SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,
        SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_BACK,
        SDL_CONTROLLER_BUTTON_DPAD_UP,    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
        SDL_CONTROLLER_BUTTON_DPAD_LEFT,  SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    };
    static const SDL_GameControllerAxis kAxes[4] = {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY,
                                                    SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY};
    MergedPad merged;
    for (const ConnectedController& c : gamepad.controllers) {
        SDL_GameController* pad = c.handle;
        if (!pad) continue;
        for (int slot = 0; slot < 16; ++slot) {
            bool down;
            // Slots 6 and 7 are the triggers, which SDL reports as axes, so their table entries
            // are INVALID and must not reach the button query.
            if (slot == 6) {
                down = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kTriggerPressed;
            } else if (slot == 7) {
                down = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerPressed;
            } else {
                down = SDL_GameControllerGetButton(pad, kSlotButtons[slot]) != 0;
            }
            if (down) merged.slots[slot] = true;
        }
        for (int i = 0; i < 4; ++i) {
            // The raw range is -32768 to 32767, so full negative travel divides to slightly below
            // -1 and the clamp brings it back.
            const float v = std::clamp(float(SDL_GameControllerGetAxis(pad, kAxes[i])) / 32767.0f, -1.0f, 1.0f);
            // The larger deflection wins, so a resting pad cannot cancel one in use: 0.1 and -0.8
            // merge to -0.8. X and Y are chosen separately and may come from different pads.
            if (std::fabs(v) > std::fabs(merged.axes[i])) merged.axes[i] = v;
        }
    }
    return merged;
}

}  // namespace

// --- vocabulary ---

const std::vector<InputActionOption>& getInputActionCatalog() {
    // Built on the first call and kept afterwards, so the returned reference stays valid. Row
    // order is the order callers iterate in.
    static const std::vector<InputActionOption> kCatalog = [] {
        std::vector<InputActionOption> rows = {
            {"none", "(Unbound)"},        {"lmb", "Mouse Left Click"},     {"rmb", "Mouse Right Click"},
            {"mmb", "Mouse Middle Click"}, {"wheel_up", "Mouse Wheel Up"}, {"wheel_down", "Mouse Wheel Down"},
            {"space", "Space"},           {"enter", "Enter"},              {"esc", "Escape"},
            {"tab", "Tab"},               {"shift", "Left Shift"},         {"ctrl", "Left Ctrl"},
            {"alt", "Left Alt"},          {"backspace", "Backspace"},      {"up", "Arrow Up"},
            {"down", "Arrow Down"},       {"left", "Arrow Left"},          {"right", "Arrow Right"},
        };
        static const char* const kLetters[26][2] = {
            {"w", "W"}, {"a", "A"}, {"s", "S"}, {"d", "D"}, {"e", "E"}, {"f", "F"}, {"q", "Q"},
            {"r", "R"}, {"c", "C"}, {"v", "V"}, {"x", "X"}, {"z", "Z"}, {"g", "G"}, {"h", "H"},
            {"i", "I"}, {"j", "J"}, {"k", "K"}, {"l", "L"}, {"m", "M"}, {"n", "N"}, {"o", "O"},
            {"p", "P"}, {"t", "T"}, {"u", "U"}, {"b", "B"}, {"y", "Y"},
        };
        for (const auto& letter : kLetters) rows.push_back({letter[0], letter[1]});
        static const char* const kDigits[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
        for (const char* digit : kDigits) rows.push_back({digit, digit});
        static const char* const kFunctionKeys[12][2] = {
            {"f1", "F1"}, {"f2", "F2"}, {"f3", "F3"}, {"f4", "F4"},   {"f5", "F5"},   {"f6", "F6"},
            {"f7", "F7"}, {"f8", "F8"}, {"f9", "F9"}, {"f10", "F10"}, {"f11", "F11"}, {"f12", "F12"},
        };
        for (const auto& key : kFunctionKeys) rows.push_back({key[0], key[1]});
        return rows;
    }();
    return kCatalog;
}

std::string getInputActionLabel(const std::string& id) {
    if (id.empty()) return "(Unbound)";
    for (const InputActionOption& row : getInputActionCatalog()) {
        if (id == row.id) return row.label;
    }
    return id;
}

std::string getPadSlotName(int slot) {
    if (slot < 0 || slot >= 16) return "Button";
    return kNames[slot];
}

// Every id not listed here, empty and unknown ones included, gets the native label.
std::string getControllerProfileLabel(const std::string& profileId) {
    if (profileId == "custom") return "Custom Keyboard & Mouse Map";
    if (profileId == "wasd_mouse") return "WASD + Mouse (FPS / Action)";
    if (profileId == "arrows_retro") return "Arrow Keys + Action (2D / Retro)";
    if (profileId == "mouse_strategy") return "Mouse + Hotkeys (Sim / Strategy)";
    return "Native Gamepad (Auto-Fix)";
}

void applyControllerPreset(GameEntry& entry, const std::string& profileId) {
    // startForGame passes the entry's own controllerProfile as profileId, so both may be the same
    // string. The assignment then leaves its text unchanged and the lookup below still sees the
    // right id.
    entry.controllerProfile = profileId.empty() ? "native" : profileId;
    const Preset* preset = findPreset(profileId);
    // Without a preset the entry keeps its own modes, sensitivity and bindings, which is what
    // makes "custom" work.
    if (!preset) return;
    entry.padLeftStickMode = int32_t(preset->left);
    entry.padRightStickMode = int32_t(preset->right);
    entry.padMouseSensitivity = preset->sensitivity;
    entry.padInvertY = false;
    for (int i = 0; i < 16; ++i) entry.padBindings[size_t(i)] = preset->bindings[i];
}

// --- start and stop ---

InputMapper::~InputMapper() { stop(); }

bool InputMapper::startForGame(const GameEntry& entry, bool launchedExternallyArg) {
    // Keys held for the previous game are released before its state is overwritten, and a native
    // profile leaves the mapper off.
    stop();
    if (entry.controllerProfile.empty() || entry.controllerProfile == "native") return false;

    // The preset is written into a copy, so starting a game does not alter the caller's entry.
    GameEntry copy = entry;
    if (copy.controllerProfile != "custom") {
        // A preset profile takes its bindings and stick modes from the table at each start,
        // whatever the entry has stored. An unknown id finds no preset and runs on the stored
        // values.
        applyControllerPreset(copy, copy.controllerProfile);
        // The preset has just reset these two; the entry's own sensitivity and inversion take
        // precedence over it.
        copy.padMouseSensitivity = entry.padMouseSensitivity;
        copy.padInvertY = entry.padInvertY;
    }

    active = true;
    userPaused = false;
    launchedExternally = launchedExternallyArg;
    gameId = copy.id;
    gameTitle = copy.title;
    profileId = copy.controllerProfile;
    // The stored number is cast unchecked; a value outside the enum lands in the default case of
    // driveStick and the stick does nothing.
    leftStickMode = PadStickMode(copy.padLeftStickMode);
    rightStickMode = PadStickMode(copy.padRightStickMode);
    mouseSensitivity = std::clamp(copy.padMouseSensitivity, 0.25f, 4.0f);
    invertY = copy.padInvertY;
    bindings = copy.padBindings;

    // Zero makes the first update use a nominal 16 ms step, as there is no earlier frame to
    // measure from.
    lastUpdateTime = 0.0;
    mouseRemainderX = 0.0f;
    mouseRemainderY = 0.0f;
    wheelRemainder = 0.0f;
    chordStartTime = -1.0;
    chordFired = false;
    // Controller state must keep updating while the game has the focus.
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    return true;
}

void InputMapper::stop() {
    // Runs before the active check, so held keys go up even if the mapper is already off. With
    // nothing held it sends nothing.
    releaseAll();
    if (!active) return;
    active = false;
    userPaused = false;
    launchedExternally = false;
    gameId.clear();
    gameTitle.clear();
    profileId.clear();
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "0");
}

void InputMapper::releaseAll() {
    // Each id in heldKeys had a key-down sent, so each gets its key-up here; otherwise the system
    // would go on seeing the key as pressed.
    for (const std::string& id : heldKeys) emitKey(id, false);
    heldKeys.clear();
    // Leftover fractions are dropped so that old stick movement does not leak into the first frame
    // after a pause or focus change.
    mouseRemainderX = 0.0f;
    mouseRemainderY = 0.0f;
    wheelRemainder = 0.0f;
}

void InputMapper::setUserPaused(bool paused) {
    if (userPaused == paused) return;
    userPaused = paused;
    // Only pausing needs action. After resuming, the next update presses whatever is still held on
    // the pad.
    if (paused) releaseAll();
}

// --- frame update ---

bool InputMapper::update(double now, GamepadManager& gamepad, bool gameHasFocus, bool& toggledOut) {
    toggledOut = false;
    if (!active) return false;

    double dt = 0.016;
    // The cap keeps the pointer from leaping after a stall: a two-second gap counts as 50 ms of
    // movement.
    if (lastUpdateTime > 0.0) dt = std::clamp(now - lastUpdateTime, 0.001, 0.05);
    lastUpdateTime = now;

    // Held keys are let go as soon as the game loses focus or the last pad disappears, so they do
    // not act on another window. The chord hold has to begin again afterwards.
    if (!gameHasFocus || gamepad.controllers.empty()) {
        if (!heldKeys.empty()) releaseAll();
        chordStartTime = -1.0;
        chordFired = false;
        return false;
    }

    gamepad.forceUpdate();
    const MergedPad pad = readControllers(gamepad);

    // Checked before the pause return below, since the same chord must also end a pause.
    if (pad.slots[kSlotStart] && pad.slots[kSlotBack]) {
        if (chordStartTime < 0.0) {
            chordStartTime = now;
        } else if (!chordFired && now - chordStartTime >= kChordHold) {
            chordFired = true;
            setUserPaused(!userPaused);
            gamepad.pulseRumble(0x4500, 0x6500, 140);
            toggledOut = true;
            // The rest of the frame is skipped. After a pause nothing is held any more; after a
            // resume, presses start with the next update.
            return true;
        }
    } else {
        chordStartTime = -1.0;
        chordFired = false;
    }

    if (userPaused) {
        if (!heldKeys.empty()) releaseAll();
        return false;
    }

    // The ids that should be down this frame. Buttons and sticks both add to it, and the
    // comparison with heldKeys at the end turns it into key-downs and key-ups.
    std::vector<std::string> wanted;
    auto offer = [&](const std::string& id) {
        if (id.empty() || id == "none") return;
        // A wheel has no held state, so its notch goes out at once and never enters wanted. Both
        // directions and all slots share one timer: after a notch at 5.00 the next comes no
        // earlier than 5.14.
        if (id == "wheel_up" || id == "wheel_down") {
            if (now >= nextWheelTime) {
                emitMouseWheel(id == "wheel_up" ? 1 : -1);
                nextWheelTime = now + kWheelBindingInterval;
            }
            return;
        }
        // Two inputs bound to the same id count as one key, which goes up only when both are
        // released.
        if (std::find(wanted.begin(), wanted.end(), id) == wanted.end()) wanted.push_back(id);
    };

    for (int slot = 0; slot < 16; ++slot) {
        if (pad.slots[slot]) offer(bindings[size_t(slot)]);
    }

    auto driveStick = [&](PadStickMode mode, float x, float y) {
        switch (mode) {
        case PadStickMode::Wasd:
        case PadStickMode::ArrowKeys: {
            const bool wasd = mode == PadStickMode::Wasd;
            // SDL's Y axis is negative upwards. The axes are tested separately, so a diagonal such
            // as x 0.5, y -0.5 holds both "w" and "d".
            if (y < -0.28f) offer(wasd ? "w" : "up");
            if (y > 0.28f) offer(wasd ? "s" : "down");
            if (x < -0.28f) offer(wasd ? "a" : "left");
            if (x > 0.28f) offer(wasd ? "d" : "right");
            break;
        }
        case PadStickMode::Mouse: {
            const float m = std::sqrt(x * x + y * y);
            // The dead zone is radial and also keeps a zero m out of the divisions below.
            if (m <= 0.14f) break;
            // Rescales the travel beyond the dead zone to 0..1. A diagonal can make m exceed 1,
            // hence the cap.
            const float t = std::min((m - 0.14f) / 0.86f, 1.0f);
            // Units per second on a curve that is gentle near the centre: at sensitivity 1, t of
            // 0.5 gives about 354 and full travel gives 1050.
            const float speed = (0.65f * t + 0.35f) * t * 1050.0f * mouseSensitivity;
            if (invertY) y = -y;
            // Fractions carry over between frames, otherwise slow movement would be lost: at 0.4
            // units a frame, the third frame reaches 1.2, sends 1 and keeps 0.2.
            mouseRemainderX += x / m * speed * float(dt);
            mouseRemainderY += y / m * speed * float(dt);
            const int ix = int(mouseRemainderX);  // truncates toward zero
            const int iy = int(mouseRemainderY);
            if (ix == 0 && iy == 0) break;
            mouseRemainderX -= float(ix);
            mouseRemainderY -= float(iy);
            emitMouseMove(ix, iy);
            break;
        }
        case PadStickMode::ScrollWheel: {
            const float magnitude = std::fabs(y);
            if (magnitude <= 0.25f) break;
            // Notches per second, from 0 at the edge of the dead zone to 14 at full travel. At 16
            // ms a frame full travel adds 0.224, so the fifth frame sends the first notch and
            // keeps 0.12.
            const float rate = (magnitude - 0.25f) / 0.75f * 14.0f;
            // Pushed up (negative y) turns the wheel away from the user.
            wheelRemainder += (y < 0.0f ? rate : -rate) * float(dt);
            const int n = int(wheelRemainder);
            if (n != 0) {
                wheelRemainder -= float(n);
                emitMouseWheel(n);
            }
            break;
        }
        default:
            break;
        }
    };
    driveStick(leftStickMode, pad.axes[0], pad.axes[1]);
    driveStick(rightStickMode, pad.axes[2], pad.axes[3]);

    // Releases go out before new presses, and keys that stay down keep their press order.
    std::vector<std::string> stillHeld;
    for (const std::string& id : heldKeys) {
        if (std::find(wanted.begin(), wanted.end(), id) == wanted.end()) {
            emitKey(id, false);
        } else {
            stillHeld.push_back(id);
        }
    }
    heldKeys = std::move(stillHeld);
    for (const std::string& id : wanted) {
        // A key already down gets no second key-down, so holding a button sends one press and
        // later one release.
        if (std::find(heldKeys.begin(), heldKeys.end(), id) != heldKeys.end()) continue;
        emitKey(id, true);
        heldKeys.push_back(id);
    }
    return false;
}

// --- output ---

void InputMapper::send(const INPUT& input) {
    if (outputSink) {
        outputSink(input);
        return;
    }
    // SendInput takes a non-const pointer, so the record is copied first.
    INPUT copy = input;
    SendInput(1, &copy, sizeof(INPUT));
}

void InputMapper::emitKey(const std::string& actionId, bool down) {
    if (actionId.empty() || actionId == "none" || actionId == "wheel_up" || actionId == "wheel_down") return;
    INPUT input{};
    // Mouse buttons are held and released through heldKeys like keys, but need mouse records with
    // a separate flag for each direction.
    if (actionId == "lmb" || actionId == "rmb" || actionId == "mmb") {
        input.type = INPUT_MOUSE;
        if (actionId == "lmb") input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
        if (actionId == "rmb") input.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
        if (actionId == "mmb") input.mi.dwFlags = down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
        send(input);
        return;
    }
    bool extended = false;
    const uint16_t vk = mapActionToVk(actionId, extended);
    if (vk == 0) return;
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = 0;
    // Keys go out as scan codes, which games that read the keyboard below the virtual-key level
    // also see. With KEYEVENTF_SCANCODE set, Windows ignores wVk.
    input.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = KEYEVENTF_SCANCODE;
    if (!down) input.ki.dwFlags |= KEYEVENTF_KEYUP;
    if (extended) input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    send(input);
}

void InputMapper::emitMouseMove(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    // Without the absolute flag dx and dy are relative. Positive dy moves down, as SDL's stick
    // axis does, so no sign change is needed.
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    send(input);
}

void InputMapper::emitMouseWheel(int notches) {
    if (notches == 0) return;
    INPUT input{};
    input.type = INPUT_MOUSE;
    // One notch is WHEEL_DELTA, 120. A negative count wraps in the unsigned field and Windows
    // reads it back as signed, so -2 arrives as -240, towards the user.
    input.mi.mouseData = DWORD(notches * WHEEL_DELTA);
    input.mi.dwFlags = MOUSEEVENTF_WHEEL;
    send(input);
}

}  // namespace ql
