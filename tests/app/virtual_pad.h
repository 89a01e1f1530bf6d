// SDL virtual game controllers standing in for real pads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

namespace ql {
class GamepadManager;
}

namespace ql::test {

// SDL's game-controller part for one test. Joystick input is let through
// without window focus, as it is for a launcher in the background.
class SdlPadScope {
public:
    SdlPadScope();
    ~SdlPadScope();
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// One attached virtual controller: 15 buttons in SDL_CONTROLLER_BUTTON order,
// 6 axes, optional rumble. Detached when the object goes away.
class VirtualPad {
public:
    VirtualPad(const char* name, uint16_t vendor, uint16_t product, bool rumble = true);
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool attached() const { return joystick_ != nullptr; }
    int32_t instanceId() const { return instanceId_; }
    int deviceIndex() const;  // current index (indices move when others detach)

    // Values reach SDL on the next update (pump() or SDL_GameControllerUpdate).
    void setButton(SDL_GameControllerButton button, bool down);
    void setAxis(SDL_GameControllerAxis axis, int value);
    // A trigger as the game controller reports it (0 .. 32767); the raw
    // joystick axis spans the full signed range.
    void setTrigger(SDL_GameControllerAxis trigger, int value);
    void detach();

    // Rumble calls that started a pulse (non-zero strength), in order.
    struct Pulse {
        uint16_t low;
        uint16_t high;
    };
    std::vector<Pulse> pulses;

private:
    static int SDLCALL onRumble(void* userdata, Uint16 low, Uint16 high);
    SDL_Joystick* joystick_ = nullptr;
    int32_t instanceId_ = -1;
};

// Pumps SDL and hands every queued event to the manager; returns the hot-plug
// messages it produced.
std::vector<std::string> pumpInto(GamepadManager& gamepad);
// Pumps SDL and drops the queued events (state reads stay current).
void pumpAndDrop();

}  // namespace ql::test
