// Game controllers through SDL's game-controller interface: the mapping
// database, hot-plug, the controller used last, and one condensed PadFrame per
// frame (navigation steps with key repeat, right-stick scroll, presses).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

namespace ql {

enum class ControllerFamily : int32_t {
    Generic = 0,
    Xbox = 1,
    PlayStation = 2,
    NintendoSwitch = 3,
    Steam = 4,
    EightBitDo = 5,
};

struct ConnectedController {
    int32_t instanceId = -1;
    SDL_GameController* handle = nullptr;  // readers skip a controller without one
    std::string name;
    ControllerFamily family = ControllerFamily::Generic;
    std::string familyLabel;
    bool hasRumble = false;
};

// Controller input of one frame; every button is true only in the frame it
// was pressed.
struct PadFrame {
    int32_t navX = 0;      // -1 left, +1 right
    int32_t navY = 0;      // -1 up, +1 down
    float scrollY = 0.0f;  // -1 .. 1, negative when the right stick is pushed up
    bool a = false;
    bool b = false;
    bool x = false;
    bool y = false;
    bool lb = false;
    bool rb = false;
    bool lt = false;
    bool rt = false;
    bool back = false;
    bool start = false;
    bool ls = false;
    bool rs = false;
};

// Button labels for on-screen prompts (view = Back, menu = Start).
struct ControllerPrompts {
    const char* a = "A";
    const char* b = "B";
    const char* x = "X";
    const char* y = "Y";
    const char* lb = "LB";
    const char* rb = "RB";
    const char* lt = "LT";
    const char* rt = "RT";
    const char* view = "View";
    const char* menu = "Menu";
    const char* ls = "LS";
    const char* rs = "RS";
};

class GamepadManager {
public:
    std::vector<ConnectedController> controllers;  // in the order they were opened
    int32_t activeInstanceId = -1;                 // gave the latest input; -1 = none
    int32_t mappingsAdded = 0;
    bool mappingDbFound = false;
    PadFrame pending{};  // d-pad steps and presses latched from events since the last poll
    int32_t heldNavX = 0;
    int32_t heldNavY = 0;
    double navXHoldStart = 0.0;
    double navYHoldStart = 0.0;
    double navXNextRepeat = 0.0;
    double navYNextRepeat = 0.0;
    double lastInputTime = -10.0;   // frame time of the last poll with any input
    double lastRumbleTime = -10.0;  // SDL_GetTicks64 seconds of the last pulse let through
    bool ltHeld = false;
    bool rtHeld = false;

    // Loads "gamecontrollerdb.txt" from the portable root (or the packaged
    // Linux layout under APPDIR) and opens every connected controller.
    void init(const std::string& portableRoot);
    void openControllerIndex(int deviceIndex, std::string* nameOut);
    void closeControllerInstance(int instanceId, std::string* nameOut);
    void shutdown();

    // True when a hot-plug message was produced (green when connected).
    bool handleEvent(const SDL_Event& event, std::string& message, bool& connected);
    PadFrame pollFrame(double now, bool accept);

    // One short pulse on the active controller; pulses of 30 ms or less come
    // at most every 0.09 s.
    void pulseRumble(uint16_t low, uint16_t high, uint32_t milliseconds);
    // The same with the clock reading given (seconds on the SDL_GetTicks64 clock).
    void pulseRumbleAt(double nowSeconds, uint16_t low, uint16_t high, uint32_t milliseconds);
    void testRumbleByIndex(uint64_t index);

    // The controller with activeInstanceId, else the first, else null.
    const ConnectedController* activeController() const;
    std::string activeMappingString() const;
    ControllerPrompts activePrompts() const;
    void forceUpdate();

    static ControllerFamily detectFamily(SDL_GameController* controller, const std::string& name);
    static const char* familyToLabel(ControllerFamily family);
};

}  // namespace ql
