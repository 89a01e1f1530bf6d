/*
 * Attaches virtual SDL controllers and feeds their input to a GamepadManager. An SdlPadScope has
 * to outlive each VirtualPad, since it holds the controller subsystem they attach to. The setters
 * only store state in SDL; pumpInto or pumpAndDrop then turns it into events, which the first
 * hands to the manager and the second discards. Rumble travels the other way, from SDL through
 * onRumble into pulses.
 */
#include "virtual_pad.h"

#include <cstdlib>

#include "app/gamepad.h"

namespace ql::test {

SdlPadScope::SdlPadScope() {
    // An environment variable wins over the launcher's normal-priority hint.
    _putenv_s("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    ok_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) == 0;
    pumpAndDrop();
}

SdlPadScope::~SdlPadScope() {
    // SDL counts subsystem starts, so a failed init must not be paired with a quit.
    if (!ok_) return;
    pumpAndDrop();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
}

VirtualPad::VirtualPad(const char* name, uint16_t vendor, uint16_t product, bool rumble) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MISC1;  // A .. d-pad right
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.name = name;
    desc.userdata = this;
    if (rumble) desc.Rumble = &VirtualPad::onRumble;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    // On failure joystick_ stays null: attached() is false and the setters do nothing.
    if (index < 0) return;
    joystick_ = SDL_JoystickOpen(index);
    if (joystick_) instanceId_ = SDL_JoystickInstanceID(joystick_);
}

VirtualPad::~VirtualPad() { detach(); }

int VirtualPad::deviceIndex() const {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instanceId_) return i;
    }
    return -1;
}

void VirtualPad::setButton(SDL_GameControllerButton button, bool down) {
    if (joystick_) SDL_JoystickSetVirtualButton(joystick_, int(button), down ? 1 : 0);
}

void VirtualPad::setAxis(SDL_GameControllerAxis axis, int value) {
    if (joystick_) SDL_JoystickSetVirtualAxis(joystick_, int(axis), Sint16(value));
}

// For 100 the raw value is -32567, which is 201 steps above the minimum, and 201 * 32767 / 65535
// truncates to 100; 200 steps would give 99.
void VirtualPad::setTrigger(SDL_GameControllerAxis trigger, int value) {
    // SDL scales the raw axis by 32767 / 65535 and truncates; the +1 lands on the value.
    const int raw = value <= 0 ? -32768 : (value >= 32767 ? 32767 : 2 * value - 32768 + 1);
    setAxis(trigger, raw);
}

void VirtualPad::detach() {
    if (!joystick_) return;
    const int index = deviceIndex();
    SDL_JoystickClose(joystick_);
    // Makes a second call return early, such as the destructor's after an explicit detach().
    joystick_ = nullptr;
    if (index >= 0) SDL_JoystickDetachVirtual(index);
}

int SDLCALL VirtualPad::onRumble(void* userdata, Uint16 low, Uint16 high) {
    if (low != 0 || high != 0) static_cast<VirtualPad*>(userdata)->pulses.push_back({low, high});
    return 0;
}

std::vector<std::string> pumpInto(GamepadManager& gamepad) {
    std::vector<std::string> messages;
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        std::string message;
        bool connected = false;
        // Events for which the manager returns false add no message.
        if (gamepad.handleEvent(event, message, connected)) messages.push_back(message);
    }
    return messages;
}

void pumpAndDrop() {
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}

}  // namespace ql::test
