// Controller to keyboard-and-mouse translation for games without controller
// support, and the vocabulary of bindable actions, slots and profiles that the
// library stores per entry. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>

#include "app/gamepad.h"
#include "library/records.h"

struct tagINPUT;  // Win32 INPUT

namespace ql {

enum class PadStickMode : int32_t {
    Disabled = 0,
    Wasd = 1,
    ArrowKeys = 2,
    Mouse = 3,
    ScrollWheel = 4,
};

struct InputActionOption {
    const char* id;     // stored in GameEntry::padBindings
    const char* label;  // shown in menus
};

const std::vector<InputActionOption>& getInputActionCatalog();
// The catalogue label; "(Unbound)" for an empty id; unknown ids unchanged.
std::string getInputActionLabel(const std::string& id);
// Name of binding slot 0..15, "Button" for anything else.
std::string getPadSlotName(int slot);
std::string getControllerProfileLabel(const std::string& profileId);
// Stores the profile id ("native" for an empty one); the three presets also
// set stick modes, sensitivity, invert (off) and all 16 bindings.
void applyControllerPreset(GameEntry& entry, const std::string& profileId);

class InputMapper {
public:
    bool active = false;
    bool userPaused = false;
    bool launchedExternally = false;  // the end of the tracked process does not stop it
    std::string gameId;
    std::string gameTitle;
    std::string profileId;
    PadStickMode leftStickMode = PadStickMode::Wasd;
    PadStickMode rightStickMode = PadStickMode::Mouse;
    float mouseSensitivity = 1.0f;
    bool invertY = false;
    std::array<std::string, 16> bindings{};
    std::vector<std::string> heldKeys;  // held down by this mapper, in press order
    double lastUpdateTime = 0.0;        // 0 = no update yet
    float mouseRemainderX = 0.0f;
    float mouseRemainderY = 0.0f;
    float wheelRemainder = 0.0f;
    double nextWheelTime = 0.0;
    double chordStartTime = -1.0;  // Back and Start held together since; -1 = not held
    bool chordFired = false;

    // Every input record goes here when set, in place of SendInput.
    std::function<void(const tagINPUT&)> outputSink;

    InputMapper() = default;
    InputMapper(const InputMapper&) = delete;
    InputMapper& operator=(const InputMapper&) = delete;
    ~InputMapper();

    // False (mapper off) for the "native" profile or none.
    bool startForGame(const GameEntry& entry, bool launchedExternally);
    void stop();
    void releaseAll();
    void setUserPaused(bool paused);
    // Per frame while active; gameHasFocus = the launcher is not in front.
    // True, with toggledOut set, when the Back+Start hold toggled the pause.
    bool update(double now, GamepadManager& gamepad, bool gameHasFocus, bool& toggledOut);

    void emitKey(const std::string& actionId, bool down);
    void emitMouseMove(int dx, int dy);
    void emitMouseWheel(int notches);

private:
    void send(const tagINPUT& input);
};

}  // namespace ql
