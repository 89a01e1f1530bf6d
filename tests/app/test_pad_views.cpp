// A virtual controller driving the real views in the headless driver: SDL
// events go through the application's event handler, the tick polls the pad
// and the frame's navigation acts on what the views published.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "ui/app_fixture.h"
#include "virtual_pad.h"

namespace ql::test {
namespace {

class PadViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdl.ok()) << SDL_GetError();
        ASSERT_TRUE(pad.attached()) << SDL_GetError();
        f = std::make_unique<AppFixture>();
        QuillonApp& a = app();
        ASSERT_EQ(a.gamepad.controllers.size(), 1u);
        a.games.clear();
        for (int i = 0; i < 8; ++i) {
            GameEntry e;
            e.id = "g" + std::to_string(i);
            e.title = "Game " + std::to_string(i);
            a.games.push_back(e);
        }
        a.libraryFilter = int32_t(LibraryFilter::All);
        a.selectedGameId.clear();
        HeadlessUi& ui = *f->ui;
        ui.setBeforeFrame([this, &ui] {
            SDL_PumpEvents();
            SDL_Event event;
            while (SDL_PollEvent(&event)) app().handleSDLEvent(event);
            app().tick(ui.now());
        });
        ui.frames(3);
    }
    void TearDown() override { f.reset(); }

    QuillonApp& app() { return *f->app; }
    // A press and its release, each in its own frame, then a quiet frame.
    void tap(SDL_GameControllerButton button) {
        pad.setButton(button, true);
        f->ui->frame();
        pad.setButton(button, false);
        f->ui->frames(2);
    }

    SdlPadScope sdl;
    VirtualPad pad{"Xbox Wireless Controller", 0x045E, 0x028E};
    std::unique_ptr<AppFixture> f;
};

TEST_F(PadViewsTest, GridDetailPageAndBack) {
    QuillonApp& a = app();
    ASSERT_EQ(a.visibleGameIndices.size(), 8u);  // published by the library pane
    ASSERT_EQ(a.selectedGameId, "g0");           // the pane selects the first card
    tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_EQ(a.selectedGameId, "g1");
    tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_EQ(a.selectedGameId, "g2");
    EXPECT_FALSE(pad.pulses.empty());  // navigation ticks rumble

    tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(a.detailPageOpen);
    EXPECT_EQ(a.detailFocusZone, int32_t(DetailFocusZone::Header));
    tap(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    EXPECT_EQ(a.detailTab, int32_t(DetailTab::Controller));
    EXPECT_EQ(a.detailFocusZone, int32_t(DetailFocusZone::Tabs));
    tap(SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(a.detailPageOpen);
    EXPECT_EQ(a.selectedGameId, "g2");
}

TEST_F(PadViewsTest, SidebarAndOtherViews) {
    QuillonApp& a = app();
    ASSERT_EQ(a.selectedGameId, "g0");
    tap(SDL_CONTROLLER_BUTTON_DPAD_LEFT);  // left of the first card: the sidebar
    EXPECT_TRUE(a.sidebarPadFocus);
    ASSERT_GT(a.sidebarRowCount, 1);  // published by the sidebar
    const int cursor = a.sidebarCursor;
    tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(a.sidebarCursor, std::min(cursor + 1, a.sidebarRowCount - 1));
    tap(SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(a.sidebarPadFocus);

    // Triggers cycle the views; b comes back to the library.
    pad.setTrigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);
    f->ui->frame();
    pad.setTrigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    f->ui->frames(2);
    EXPECT_EQ(a.currentView, int32_t(MainView::RomsHub));
    tap(SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(a.currentView, int32_t(MainView::Library));
}

TEST_F(PadViewsTest, AddGameDialogTabsAndClose) {
    QuillonApp& a = app();
    const std::string selected = a.selectedGameId;
    tap(SDL_CONTROLLER_BUTTON_START);
    f->ui->frames(2);
    ASSERT_TRUE(a.addGameModalOpen);
    const int shown = a.addGameTabShown;
    tap(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    f->ui->frames(2);
    EXPECT_EQ(a.addGameTabShown, (shown + 1) % 4);
    tap(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    f->ui->frames(2);
    EXPECT_EQ(a.addGameTabShown, shown);
    // Presses inside the dialog never reach the grid behind it.
    tap(SDL_CONTROLLER_BUTTON_Y);
    tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_EQ(a.selectedGameId, selected);
    EXPECT_FALSE(a.games[0].favorite);
    tap(SDL_CONTROLLER_BUTTON_B);
    f->ui->frames(2);
    EXPECT_FALSE(a.addGameModalOpen);
}

TEST_F(PadViewsTest, FileBrowserByController) {
    QuillonApp& a = app();
    TempDir dir;
    makeDirs(dir.sub("Inner"));
    const std::string selected = a.selectedGameId;
    a.openPadBrowser(QuillonApp::PadBrowserTarget::ImportFolder, "Pick", true, "", dir.str(), false);
    a.padBrowserWork.finish();  // the listing runs on a worker
    f->ui->frames(2);
    ASSERT_TRUE(a.padBrowserOpen);
    ASSERT_EQ(a.padBrowserEntries.size(), 2u);  // parent, Inner
    tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(a.padBrowserCursor, 1);
    tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(a.padBrowserDir, dir.sub("Inner"));
    tap(SDL_CONTROLLER_BUTTON_X);  // pick this folder
    EXPECT_FALSE(a.padBrowserOpen);
    EXPECT_EQ(a.importSourceBuffer, dir.sub("Inner"));
    EXPECT_EQ(a.selectedGameId, selected);
}

}  // namespace
}  // namespace ql::test
