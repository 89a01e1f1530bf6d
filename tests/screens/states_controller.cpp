// The launcher with a controller attached: the controller bar and the focus
// ring on the selected card, and the controller file browser.
#include <SDL.h>

#include "app/app.h"
#include "screen_states.h"

namespace ql::screens {
namespace {

// An SDL virtual Xbox pad for one state; detached after its picture so later
// states start without it.
int g_padIndex = -1;

void attachPad(QuillonApp& app) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MISC1;
    desc.vendor_id = 0x045E;
    desc.product_id = 0x028E;
    desc.name = "Xbox Wireless Controller";
    g_padIndex = SDL_JoystickAttachVirtualEx(&desc);
    if (g_padIndex >= 0) app.gamepad.openControllerIndex(g_padIndex, nullptr);
}

void detachPad(QuillonApp&) {
    if (g_padIndex < 0) return;
    SDL_JoystickDetachVirtual(g_padIndex);
    g_padIndex = -1;
}

constexpr int kFrames = 8;

Register controllerBar(
    "controller_bar_focus",
    [](QuillonApp& app) {
        attachPad(app);
        app.libraryFilter = int32_t(LibraryFilter::All);
        // The second card of the grid carries the focus ring.
        app.selectGame("steam_1091500");
        app.scrollToSelection = true;
    },
    kFrames, {}, detachPad);

Register padBrowser(
    "controller_file_browser",
    [](QuillonApp& app) {
        attachPad(app);
        app.openPadBrowser(QuillonApp::PadBrowserTarget::ImportFolder, "Select Game Folder to Copy into Lumaro", true,
                           "", fixtureRoot(), false);
    },
    kFrames, {}, detachPad);

}  // namespace
}  // namespace ql::screens
