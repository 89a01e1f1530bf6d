// Game controllers: mapping database, hot-plug, active controller, frame poll,
// rumble and prompt labels.
#include "app/gamepad.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "library/fs_path.h"

namespace ql {

namespace {

// SDL axis thresholds (signed 16-bit values).
constexpr int kStickStart = 9500;
// Lower than the start value, so a stick resting near the edge does not flicker: at 8000 a new
// step does not begin, but a direction already held stays held. The trigger pair works the same
// way.
constexpr int kStickKeep = 7000;
constexpr int kTriggerStart = 10500;
constexpr int kTriggerKeep = 6500;
constexpr int kScrollStart = 9500;
constexpr int kActivatingAxis = 9500;

// All in seconds. The first repeat waits the delay, then steps come at the normal interval, and at
// the fast one once the direction has been held for kFastRepeatAfter.
constexpr double kRepeatDelay = 0.22;
constexpr double kRepeatInterval = 0.085;
constexpr double kFastRepeatInterval = 0.055;
constexpr double kFastRepeatAfter = 0.65;

// Magnitudes in int: the absolute value of -32768 does not fit an Sint16.
int axisMagnitude(int value) { return value < 0 ? -value : value; }

// Only A to Z change; the bytes of other UTF-8 characters pass through untouched, whatever the
// locale.
std::string lowerAscii(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

// The comparison is case-sensitive, so the words must be lower case to match text from
// lowerAscii().
bool containsAny(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        if (text.find(word) != std::string::npos) return true;
    }
    return false;
}

// A path that cannot be checked counts as missing instead of throwing.
bool pathExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !ec;
}

std::string pathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// One axis of the left stick and d-pad; keeps `current` when nothing is held.
int readDirection(SDL_GameController* pad, SDL_GameControllerAxis axis, SDL_GameControllerButton negative,
                  SDL_GameControllerButton positive, int threshold, int current) {
    // The order settles conflicts: stick left or up wins over everything, then right or down from
    // d-pad or stick, then d-pad left or up. Returning `current` lets an idle controller keep what
    // an earlier one in the poll loop reported.
    const int stick = SDL_GameControllerGetAxis(pad, axis);
    if (stick < -threshold) return -1;
    if (SDL_GameControllerGetButton(pad, positive) || stick > threshold) return 1;
    if (SDL_GameControllerGetButton(pad, negative)) return -1;
    return current;
}

// One navigation axis with key repeat.
// `direction` is what the sticks and d-pads hold now; `held` what was held.
int stepAxis(int pendingStep, int direction, double now, int& held, double& holdStart, double& nextRepeat) {
    // A latched d-pad press steps even if the button was released before this poll. It also
    // restarts the hold, so the same press is not counted again as a new direction below.
    if (pendingStep != 0) {
        held = pendingStep;
        holdStart = now;
        nextRepeat = now + kRepeatDelay;
        return pendingStep;
    }
    if (direction == 0) {
        held = 0;
        return 0;
    }
    // A new direction, or a reversal without passing through the centre, steps at once and starts
    // its own delay.
    if (direction != held) {
        held = direction;
        holdStart = now;
        nextRepeat = now + kRepeatDelay;
        return direction;
    }
    // The next step is timed from now, not from the missed deadline, so a long frame gives one
    // step and no burst. Held from 1.00, the first repeat is due at 1.22 and the next at 1.305;
    // from 1.65 on the gap is 0.055.
    if (now >= nextRepeat) {
        nextRepeat = now + (now - holdStart >= kFastRepeatAfter ? kFastRepeatInterval : kRepeatInterval);
        return direction;
    }
    return 0;
}

}  // namespace

// --- database and hot-plug ---

void GamepadManager::init(const std::string& portableRoot) {
    std::filesystem::path dbPath = joinUtf8Path(portableRoot, "gamecontrollerdb.txt");
    // A file in the portable root wins; the packaged one is looked for only when that is missing.
    if (!pathExists(dbPath)) {
        const char* appDir = std::getenv("APPDIR");
        if (appDir && *appDir) {
            std::filesystem::path packaged = joinUtf8Path(appDir, "usr/share/lumaro/gamecontrollerdb.txt");
            if (pathExists(packaged)) dbPath = packaged;
        }
    }
    if (pathExists(dbPath)) {
        mappingDbFound = true;
        // SDL_RWFromFile takes UTF-8 and converts it on Windows.
        SDL_RWops* rw = SDL_RWFromFile(pathToUtf8(dbPath).c_str(), "rb");
        if (rw) {
            // The 1 hands the stream to SDL, which closes it. A failure returns -1, so only a
            // positive count is stored.
            const int added = SDL_GameControllerAddMappingsFromRW(rw, 1);
            if (added > 0) mappingsAdded = added;
        }
    }
    // This comes after the mappings are loaded, because SDL_IsGameController() answers true only
    // for devices that have a mapping.
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (SDL_IsGameController(i)) openControllerIndex(i, nullptr);
    }
}

// Takes SDL's device index, which shifts as devices come and go; the record keeps the stable
// instance id instead. `nameOut` is written only when a new controller is added, and handleEvent()
// relies on that.
void GamepadManager::openControllerIndex(int deviceIndex, std::string* nameOut) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* handle = SDL_GameControllerOpen(deviceIndex);
    if (!handle) return;
    const int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle));
    for (const ConnectedController& c : controllers) {
        if (c.instanceId == id) {
            // SDL counts opens; this closes only the extra reference.
            SDL_GameControllerClose(handle);
            return;
        }
    }
    ConnectedController record;
    record.instanceId = id;
    record.handle = handle;
    const char* name = SDL_GameControllerName(handle);
    record.name = (name && *name) ? name : "Game Controller";
    record.family = detectFamily(handle, record.name);
    record.familyLabel = familyToLabel(record.family);
    record.hasRumble = SDL_GameControllerHasRumble(handle) == SDL_TRUE;
    if (nameOut) *nameOut = record.name;
    controllers.push_back(record);
    if (activeInstanceId == -1) activeInstanceId = id;
}

// Takes an instance id, not a device index. An unknown id changes nothing and leaves `nameOut` as
// it was.
void GamepadManager::closeControllerInstance(int instanceId, std::string* nameOut) {
    for (auto it = controllers.begin(); it != controllers.end(); ++it) {
        if (it->instanceId != instanceId) continue;
        if (nameOut) *nameOut = it->name;
        if (it->handle) SDL_GameControllerClose(it->handle);
        controllers.erase(it);
        // The active role falls to the controller opened earliest among those left, or to none.
        if (activeInstanceId == instanceId) {
            activeInstanceId = controllers.empty() ? -1 : controllers.front().instanceId;
        }
        return;
    }
}

// The handles belong to this list, so this must run while SDL's controller subsystem is still up.
void GamepadManager::shutdown() {
    for (ConnectedController& c : controllers) {
        if (c.handle) SDL_GameControllerClose(c.handle);
    }
    controllers.clear();
    activeInstanceId = -1;
}

// Input events return false even though they are taken in; true stands only for a message to show.
// Presses are latched in `pending`, so one that begins and ends between two polls is not lost.
bool GamepadManager::handleEvent(const SDL_Event& event, std::string& message, bool& connected) {
    message.clear();
    connected = false;
    switch (event.type) {
    case SDL_CONTROLLERAXISMOTION:
        // The threshold keeps stick drift from taking the active role from the controller in use.
        if (axisMagnitude(event.caxis.value) > kActivatingAxis) activeInstanceId = event.caxis.which;
        return false;
    case SDL_CONTROLLERBUTTONDOWN:
        activeInstanceId = event.cbutton.which;
        switch (event.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: pending.a = true; break;
        case SDL_CONTROLLER_BUTTON_B: pending.b = true; break;
        case SDL_CONTROLLER_BUTTON_X: pending.x = true; break;
        case SDL_CONTROLLER_BUTTON_Y: pending.y = true; break;
        case SDL_CONTROLLER_BUTTON_BACK: pending.back = true; break;
        case SDL_CONTROLLER_BUTTON_START: pending.start = true; break;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: pending.ls = true; break;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: pending.rs = true; break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: pending.lb = true; break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: pending.rb = true; break;
        // The last press on an axis wins: up and then down before one poll leaves a single step
        // down.
        case SDL_CONTROLLER_BUTTON_DPAD_UP: pending.navY = -1; break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: pending.navY = 1; break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: pending.navX = -1; break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: pending.navX = 1; break;
        default: break;
        }
        return false;
    case SDL_CONTROLLERDEVICEADDED: {
        std::string name;
        // `which` is a device index in the added event but an instance id in the removed one,
        // hence the two different calls.
        openControllerIndex(event.cdevice.which, &name);
        // An empty name means nothing new was opened, as when init() already holds this
        // controller, so no message appears.
        if (name.empty()) return false;
        message = "Controller connected: " + name;
        connected = true;
        return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        std::string name;
        closeControllerInstance(event.cdevice.which, &name);
        if (name.empty()) return false;
        message = "Controller disconnected: " + name;
        return true;
    }
    default:
        return false;
    }
}

// --- frame poll ---

PadFrame GamepadManager::pollFrame(double now, bool accept) {
    // Taken and cleared before the accept test, so presses made while input is refused are dropped
    // rather than acted on later.
    const PadFrame latched = pending;
    pending = PadFrame{};

    // Forgetting the held state means a direction or trigger still held when input is accepted
    // again counts as new and fires at once.
    if (!accept || controllers.empty()) {
        heldNavX = 0;
        heldNavY = 0;
        ltHeld = false;
        rtHeld = false;
        return PadFrame{};
    }

    // The state left by the previous poll picks the threshold, separately for each axis and
    // trigger.
    const int tx = heldNavX != 0 ? kStickKeep : kStickStart;
    const int ty = heldNavY != 0 ? kStickKeep : kStickStart;
    const int tLeft = ltHeld ? kTriggerKeep : kTriggerStart;
    const int tRight = rtHeld ? kTriggerKeep : kTriggerStart;

    int dx = 0;
    int dy = 0;
    float scroll = 0.0f;
    bool ltNow = false;
    bool rtNow = false;
    // Every controller is read, not just the active one. For navigation and scroll the last one in
    // the list that is deflected wins; a trigger counts if any controller holds it.
    for (const ConnectedController& c : controllers) {
        SDL_GameController* pad = c.handle;
        if (!pad) continue;
        dx = readDirection(pad, SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                           SDL_CONTROLLER_BUTTON_DPAD_RIGHT, tx, dx);
        dy = readDirection(pad, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_BUTTON_DPAD_UP,
                           SDL_CONTROLLER_BUTTON_DPAD_DOWN, ty, dy);
        const int ry = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY);
        const int m = axisMagnitude(ry);
        if (m > kScrollStart) {
            // 23267 is 32767 - 9500, so scrolling grows from 0 at the threshold to 1 at full
            // deflection; 21133 gives about 0.5. The cap is for -32768, which would come out just
            // above 1.
            const float amount = std::min(float(m - kScrollStart) / 23267.0f, 1.0f);
            scroll = ry < 0 ? -amount : amount;
        }
        if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > tLeft) ltNow = true;
        if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > tRight) rtNow = true;
    }

    PadFrame frame = latched;
    frame.navX = stepAxis(latched.navX, dx, now, heldNavX, navXHoldStart, navXNextRepeat);
    frame.navY = stepAxis(latched.navY, dy, now, heldNavY, navYHoldStart, navYNextRepeat);
    frame.scrollY = scroll;
    // Triggers are axes and send no button event, so a press is the change from not held to held.
    // The held flags must be updated only after this.
    frame.lt = ltNow && !ltHeld;
    frame.rt = rtNow && !rtHeld;
    ltHeld = ltNow;
    rtHeld = rtNow;

    const bool anyButton = frame.a || frame.b || frame.x || frame.y || frame.lb || frame.rb || frame.lt ||
                           frame.rt || frame.back || frame.start || frame.ls || frame.rs;
    // The scroll limit of 0.05 corresponds to a deflection of about 10664, a little beyond where
    // scrolling starts.
    if (frame.navX != 0 || frame.navY != 0 || anyButton || std::abs(scroll) > 0.05f) lastInputTime = now;
    return frame;
}

// --- rumble ---

void GamepadManager::pulseRumble(uint16_t low, uint16_t high, uint32_t milliseconds) {
    pulseRumbleAt(double(SDL_GetTicks64()) / 1000.0, low, high, milliseconds);
}

void GamepadManager::pulseRumbleAt(double nowSeconds, uint16_t low, uint16_t high, uint32_t milliseconds) {
    // A dropped pulse does not move lastRumbleTime, so a steady stream still gets through: of
    // short pulses at 1.00, 1.05 and 1.10 only the second is dropped. Longer pulses always pass
    // and restart the wait.
    if (milliseconds <= 30 && nowSeconds - lastRumbleTime < 0.09) return;
    lastRumbleTime = nowSeconds;
    const ConnectedController* target = activeController();
    if (target && target->handle && target->hasRumble) {
        SDL_GameControllerRumble(target->handle, low, high, milliseconds);
    }
}

void GamepadManager::testRumbleByIndex(uint64_t index) {
    // Compared at 64 bits before the cast, so a huge index cannot wrap into range.
    if (index >= controllers.size()) return;
    const ConnectedController& c = controllers[size_t(index)];
    if (c.handle && c.hasRumble) SDL_GameControllerRumble(c.handle, 0x7000, 0x9000, 260);
}

// --- queries ---

const ConnectedController* GamepadManager::activeController() const {
    // The pointer refers into `controllers` and is good only until that list changes.
    for (const ConnectedController& c : controllers) {
        if (c.instanceId == activeInstanceId) return &c;
    }
    return controllers.empty() ? nullptr : &controllers.front();
}

std::string GamepadManager::activeMappingString() const {
    const ConnectedController* c = activeController();
    if (!c || !c->handle) return {};
    // SDL allocates this string, so it is copied and then released with SDL_free().
    char* mapping = SDL_GameControllerMapping(c->handle);
    if (!mapping) return {};
    std::string text = mapping;
    SDL_free(mapping);
    return text;
}

// Starts from the default labels, so a family overrides only what differs; with no controller the
// defaults are returned.
ControllerPrompts GamepadManager::activePrompts() const {
    ControllerPrompts p;
    const ConnectedController* c = activeController();
    if (!c) return p;
    switch (c->family) {
    case ControllerFamily::PlayStation:
        p = {"Cross", "Circle", "Square", "Triangle", "L1", "R1", "L2", "R2", "Share", "Options", "L3", "R3"};
        break;
    // The letters are crossed against the fields: `a` reads B and `b` reads A, and `x` and `y` are
    // swapped likewise.
    case ControllerFamily::NintendoSwitch:
        p = {"B", "A", "Y", "X", "L", "R", "ZL", "ZR", "-", "+", "LS", "RS"};
        break;
    case ControllerFamily::Steam:
        p.view = "Back";
        p.menu = "Start";
        break;
    default:  // Generic, Xbox, 8BitDo and unknown values
        p.view = "Select";
        p.menu = "Start";
        break;
    }
    return p;
}

// Refreshes the axis and button state that pollFrame() reads.
void GamepadManager::forceUpdate() { SDL_GameControllerUpdate(); }

// --- family ---

ControllerFamily GamepadManager::detectFamily(SDL_GameController* controller, const std::string& name) {
    // The name is tried before SDL's type, and the order of the tests matters: a name holding both
    // "8bitdo" and "xbox" gives EightBitDo, since the maker is tested first.
    const std::string n = lowerAscii(name);
    if (containsAny(n, {"8bitdo"})) return ControllerFamily::EightBitDo;
    if (containsAny(n, {"steam", "valve"})) return ControllerFamily::Steam;
    if (containsAny(n, {"dualshock", "dualsense", "playstation", "ps4", "ps5", "ps3", "sony"}))
        return ControllerFamily::PlayStation;
    if (containsAny(n, {"switch", "joy-con", "joycon", "nintendo", "pro controller"}))
        return ControllerFamily::NintendoSwitch;
    if (containsAny(n, {"xbox", "xinput", "microsoft"})) return ControllerFamily::Xbox;
    if (!controller) return ControllerFamily::Generic;
    // Reached when the name tells nothing, as with a plain "Wireless Controller".
    switch (SDL_GameControllerGetType(controller)) {
    case SDL_CONTROLLER_TYPE_XBOX360:
    case SDL_CONTROLLER_TYPE_XBOXONE:
        return ControllerFamily::Xbox;
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
    case SDL_CONTROLLER_TYPE_PS5:
        return ControllerFamily::PlayStation;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
        return ControllerFamily::NintendoSwitch;
    default:
        return ControllerFamily::Generic;
    }
}

// Returns string literals, so callers never free them; Generic and unknown values share the last
// label.
const char* GamepadManager::familyToLabel(ControllerFamily family) {
    switch (family) {
    case ControllerFamily::Xbox: return "Xbox";
    case ControllerFamily::PlayStation: return "PlayStation";
    case ControllerFamily::NintendoSwitch: return "Nintendo Switch";
    case ControllerFamily::Steam: return "Steam";
    case ControllerFamily::EightBitDo: return "8BitDo";
    default: return "Gamepad";
    }
}

}  // namespace ql
