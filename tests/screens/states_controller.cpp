// The launcher with a controller attached: the controller bar and the focus
// ring on the selected card, and the controller file browser.
#include <SDL.h>

#include "app/app.h"
#include "screen_states.h"
#include "support/temp_dir.h"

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

Register padBrowserFiles(
    "controller_file_browser_files",
    [](QuillonApp& app) {
        attachPad(app);
        app.openPadBrowser(QuillonApp::PadBrowserTarget::InstallerExe, "Select Installer", false, ".exe",
                           fixtureRoot() + "\\Games\\Triple Launcher Game", false);
    },
    kFrames, {}, detachPad);

Register padBrowserEmpty(
    "controller_file_browser_empty",
    [](QuillonApp& app) {
        attachPad(app);
        test::makeDirs(fixtureRoot() + "\\Empty Folder");
        app.openPadBrowser(QuillonApp::PadBrowserTarget::ImportFolder, "Select Game Folder to Copy into Lumaro", true,
                           "", fixtureRoot() + "\\Empty Folder", false);
    },
    kFrames, {}, detachPad);

Register sidebarFocus(
    "controller_sidebar_focus",
    [](QuillonApp& app) {
        attachPad(app);
        app.sidebarPadFocus = true;
        app.sidebarCursor = 2;
    },
    kFrames, {}, detachPad);

// The detail page's focus ring on the header's Play button, then on the
// section's content.
void detailWithPad(QuillonApp& app, DetailFocusZone zone) {
    attachPad(app);
    app.selectGame("ember_frontier");
    app.currentView = int32_t(MainView::Library);
    app.detailPageOpen = true;
    app.detailTab = int32_t(DetailTab::Overview);
    app.detailFocusZone = int32_t(zone);
    app.detailHeaderAction = int32_t(DetailHeaderAction::Play);
}
Register focusHeader(
    "controller_detail_focus_header", [](QuillonApp& app) { detailWithPad(app, DetailFocusZone::Header); }, kFrames, {},
    detachPad);
Register focusContent(
    "controller_detail_focus_content", [](QuillonApp& app) { detailWithPad(app, DetailFocusZone::Content); }, kFrames,
    {}, detachPad);

}  // namespace
}  // namespace ql::screens
