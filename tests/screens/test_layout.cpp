// The layout check: first on small hand-made frames (each fault it knows is
// found, a clipped item the wheel reaches is not), then over every state the
// screenshot program registers at 900 x 580, 1280 x 800 and 1920 x 1080 with
// the launcher's own fonts on the screenshot fixture folder.
// Every fault of a state fails the test; LUMARO_LAYOUT_STRICT=0 only prints
// them (while mending a view).
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/app.h"
#include "imgui_internal.h"
#include "fixture_library.h"
#include "screen_states.h"
#include "support/temp_dir.h"
#include "ui/app_fixture.h"
#include "ui/layout_check.h"
#include "imgui_stdlib.h"
#include "views/view_widgets.h"

namespace ql::test {
namespace {

// --- the check on hand-made frames ---

std::vector<LayoutFault> checkDrawing(const std::function<void()>& body, ImVec2 size = ImVec2(400, 300)) {
    // The order matters: watching starts before the UI exists and before a frame is drawn, as it
    // also does in checkEveryState.
    watchDrawnText();
    HeadlessUi ui(size);
    ui.setDraw([&] {
        // The root window starts at 0,0, fills the display and has no title bar, so the
        // window-local numbers given to SetCursorPos and the screen positions given to drawText
        // mean the same spot. The cases rely on this when they place text against a button.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##Root", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
    });
    // The body runs once per frame, so three times here. Cases that act on frame 1, such as
    // opening a popup, have two more frames for ImGui to measure and place what they opened, and
    // frame 3 is the last one drawn before the check.
    ui.frames(3);
    return checkLayout(ui);
}

// One line per fault for the failure messages; no faults give an empty string.
std::string kinds(const std::vector<LayoutFault>& faults) {
    std::string s;
    for (const auto& f : faults) s += describe(f) + "\n";
    return s;
}

// The kind must match exactly, the label only in part. ImGui names a popup window "##Popup_"
// followed by its id, and a pair of controls may be reported with either text, so the cases give
// just the stable piece.
bool has(const std::vector<LayoutFault>& faults, const std::string& kind, const std::string& label) {
    for (const auto& f : faults)
        if (f.kind == kind && f.label.find(label) != std::string::npos) return true;
    return false;
}

// A scrolling page with a scrolling region ("##Inner") below its top: the
// page's wheel brings the region under the pointer.
void pageWithAScrollingRegion() {
    ImGui::BeginChild("##Page", ImVec2(0, 200));
    // The page shows 200 px, so with 150 px above it the inner region starts about 50 px before
    // the page's lower edge and moves up as the page scrolls.
    ImGui::Dummy(ImVec2(10, 150));
    ImGui::BeginChild("##Inner", ImVec2(0, 100));
    // 300 px of content in a region 100 px high gives the region a scroll range of its own.
    ImGui::Dummy(ImVec2(10, 300));
    ImGui::EndChild();
    // This keeps the page scrollable after the inner region has come under the pointer. Without it
    // the page would have little left to scroll and the region would hold back no wheel that the
    // page needs.
    ImGui::Dummy(ImVec2(10, 400));
    ImGui::EndChild();
}

// Each case must show at least its expected fault; further faults in the same frame do not fail
// it. That nothing is reported without cause is the job of the next test, which demands an empty
// list.
TEST(LayoutCheck, FindsEachFaultItKnows) {
    struct Case {
        const char* name;
        std::function<void()> body;
        const char* kind;
        const char* label;
    };
    const Case cases[] = {
        {"button past the window's edge",
         [] {
             // The button runs from x 360 to 480 in a window 400 px wide, so 80 px lie outside,
             // and the root window has no horizontal scrolling.
             ImGui::SetCursorPos(ImVec2(360, 20));
             ImGui::Button("Edge", ImVec2(120, 0));
         },
         "unreachable", "Edge"},
        {"button below a page the wheel cannot scroll",
         [] {
             // Both flags are needed: with NoScrollWithMouse alone, ImGui hands a child's wheel to
             // its parent, and NoScrollbar stops that as well. The 400 px filler then holds the
             // button below the 200 px view for good.
             ImGui::BeginChild("##Page", ImVec2(0, 200), 0, ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoScrollbar);
             ImGui::Dummy(ImVec2(10, 400));
             ImGui::Button("Below");
             ImGui::EndChild();
         },
         "unreachable", "Below"},
        {"two buttons on one spot",
         [] {
             ImGui::SetCursorPos(ImVec2(20, 20));
             ImGui::Button("First", ImVec2(100, 0));
             // First covers x 20 to 120 and Second 60 to 160, only 4 px lower, so they share the
             // strip from 60 to 120.
             ImGui::SetCursorPos(ImVec2(60, 24));
             ImGui::Button("Second", ImVec2(100, 0));
         },
         "overlap", "First"},
        {"label wider than its button",
         [] {
             ImGui::Button("A label far too long for it", ImVec2(40, 0));
         },
         "cut", "A label far too long"},
        {"button wider than its table column",
         [] {
             if (ImGui::BeginTable("##T", 2, ImGuiTableFlags_SizingFixedFit)) {
                 ImGui::TableSetupColumn("A", ImGuiTableColumnFlags_WidthFixed, 60);
                 ImGui::TableSetupColumn("B", ImGuiTableColumnFlags_WidthFixed, 60);
                 ImGui::TableNextColumn();
                 // A table clips each column's content, so a 60 px column hides about half of this
                 // 120 px button.
                 ImGui::Button("Wide", ImVec2(120, 0));
                 ImGui::TableNextColumn();
                 ImGui::TextUnformatted("b");
                 ImGui::EndTable();
             }
         },
         "cut", "Wide"},
        {"text wider than its clip",
         [] {
             const ImVec2 p = ImGui::GetCursorScreenPos();
             // The clip is 30 px wide but 40 px high, so the text is cut at its side and not at
             // its bottom.
             const ImVec4 clip(p.x, p.y, p.x + 30, p.y + 40);
             ui::drawText(ImGui::GetWindowDrawList(), nullptr, 0, p, IM_COL32_WHITE, "Overflowing title", 0, &clip);
         },
         "cut", "Overflowing title"},
        {"text across a button",
         [] {
             ImGui::SetCursorPos(ImVec2(20, 20));
             ImGui::Button("Play", ImVec2(60, 0));
             // The text starts at x 10, left of the button at x 20, and runs on across it. It is
             // drawn apart from the button, so it does not count as the button's own label.
             ui::drawText(ImGui::GetWindowDrawList(), nullptr, 0, ImVec2(10, 22), IM_COL32_WHITE, "A title behind it");
         },
         "text over item", "A title behind it"},
        {"text over text",
         [] {
             ui::drawText(ImGui::GetWindowDrawList(), nullptr, 0, ImVec2(10, 40), IM_COL32_WHITE, "Genre line");
             // The second text starts 20 px to the right and 4 px down, less than a line's height,
             // so the two lines of ink meet.
             ui::drawText(ImGui::GetWindowDrawList(), nullptr, 0, ImVec2(30, 44), IM_COL32_WHITE, "Badge");
         },
         "text over text", "Genre line"},
        {"tabs behind the arrows",
         [] {
             ImGui::SetNextItemWidth(120);
             // Five tabs do not fit in 150 px. The scroll policy keeps their full width and puts
             // the rest behind arrow buttons instead of shrinking them, which leaves the last tab
             // out of view.
             ImGui::BeginChild("##Narrow", ImVec2(150, 60));
             if (ImGui::BeginTabBar("##Tabs", ImGuiTabBarFlags_FittingPolicyScroll)) {
                 for (const char* t : {"Overview", "Controller", "Upscaling", "Saves", "Proton"})
                     if (ImGui::BeginTabItem(t)) ImGui::EndTabItem();
                 ImGui::EndTabBar();
             }
             ImGui::EndChild();
         },
         "unreachable", "Proton"},
        {"menu far from its button",
         [] {
             ImGui::SetCursorPos(ImVec2(20, 20));
             ImGui::Button("More");
             // Opened on the first frame only; the popup then stays open by itself through the
             // later frames.
             if (ImGui::GetFrameCount() == 1) ImGui::OpenPopup("##Far");
             // A position set by the caller replaces ImGui's own placement beside the opener,
             // which puts the menu far from the button at 20,20.
             ImGui::SetNextWindowPos(ImVec2(250, 200));
             if (ImGui::BeginPopup("##Far")) {
                 ImGui::Selectable("Item");
                 ImGui::EndPopup();
             }
         },
         "popup", "##Popup"},
        {"plain text wider than its table column",
         [] {
             if (ImGui::BeginTable("##T", 2, ImGuiTableFlags_SizingFixedFit)) {
                 ImGui::TableSetupColumn("A", ImGuiTableColumnFlags_WidthFixed, 60);
                 ImGui::TableSetupColumn("B", ImGuiTableColumnFlags_WidthFixed, 60);
                 ImGui::TableNextColumn();
                 // Unlike the wide button above, this is plain text and no control, so the check
                 // has to find it from the drawn text.
                 ImGui::TextUnformatted("A cell text far too long");
                 ImGui::TableNextColumn();
                 ImGui::TextUnformatted("b");
                 ImGui::EndTable();
             }
         },
         "cut", "A cell text far too long"},
        {"check box label cut by its region's side",
         [] {
             static bool on = false;
             ImGui::BeginChild("##Narrow", ImVec2(120, 60));
             ImGui::Checkbox("Enable the long named switch", &on);
             ImGui::EndChild();
         },
         "cut", "Enable the long named switch"},
        {"field hint cut by its frame",
         [] {
             // The string stays empty, because ImGui draws the hint only while the field holds
             // nothing.
             static std::string query;
             ImGui::SetNextItemWidth(60);
             ImGui::InputTextWithHint("##Search", "Search games, ROMs and more", &query);
         },
         "cut", "Search games, ROMs and more"},
        {"label cut at its bottom by its own clip",
         [] {
             const ImVec2 p = ImGui::GetCursorScreenPos();
             // The box is 200 px wide but only 0.3 of the font's height, about 4 px for a 13 px
             // font, so the cut is at the bottom alone.
             ImGui::RenderTextClipped(p, ImVec2(p.x + 200, p.y + ImGui::GetFontSize() * 0.3f), "Clipped below", nullptr,
                                      nullptr);
         },
         "cut", "Clipped below"},
        {"a region that holds the wheel the page could use",
         [] { pageWithAScrollingRegion(); },
         "scroll trap", "##Inner"},
        {"menu with no room below its button pushed back over it",
         [] {
             // A button at y 250 in a 300 px high window leaves less than 50 px below it, too
             // little for eight entries.
             ImGui::SetCursorPos(ImVec2(20, 250));
             ImGui::Button("More");
             const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
             if (ImGui::GetFrameCount() == 1) ImGui::OpenPopup("##Menu");
             ImGui::SetNextWindowPos(ImVec2(a.x, b.y));
             if (ImGui::BeginPopup("##Menu")) {
                 for (int i = 0; i < 8; ++i) {
                     // The entries share one label, so each needs its own id scope; otherwise
                     // ImGui would take them for one item.
                     ImGui::PushID(i);
                     ImGui::Selectable("Entry");
                     ImGui::PopID();
                 }
                 ImGui::EndPopup();
             }
         },
         "popup", "##Popup"},
        {"slider grab as wide as a button",
         [] {
             static int steps = 2;
             ImGui::SetNextItemWidth(300);
             // For whole numbers ImGui makes the grab as wide as one step: about 296 px of track
             // divided by the 6 values from 0 to 5 gives 49 px.
             ImGui::SliderInt("##Steps", &steps, 0, 5);
         },
         "grab", "##Steps"},
        {"two controls shortened to one reading",
         [] {
             // The two texts differ only at their end, which is the part that shortening to 80 px
             // drops.
             ui::fittedButton("##Up", "Mouse Wheel Up", ImVec2(80, 0));
             ui::fittedButton("##Down", "Mouse Wheel Down", ImVec2(80, 0));
         },
         "alike", "Mouse"},
        {"two combos whose previews are shortened to one reading",
         [] {
             for (const char* id : {"##BindA", "##BindB"}) {
                 ImGui::SetNextItemWidth(110);
                 if (ui::beginTextCombo(id)) ImGui::EndCombo();
                 // Character 6 of "##BindA" is the 'A', so the two rows get different texts with
                 // the same beginning. The preview is drawn after the combo was submitted, whether
                 // its list is open or not.
                 ui::comboPreviewText(id[6] == 'A' ? "Mouse Right Button" : "Mouse Right Click");
             }
         },
         "alike", "Mouse"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh UI, so popups, scroll positions and the frame count start anew;
        // only the static values inside the bodies outlive a case.
        const auto faults = checkDrawing(c.body);
        EXPECT_TRUE(has(faults, c.kind, c.label)) << c.name << ": expected " << c.kind << " '" << c.label << "', got\n"
                                                  << kinds(faults);
    }
}

TEST(LayoutCheck, PassesWhatTheWheelReachesAndItemsOnCards) {
    // The list must come back empty, so each piece added here has to be free of every kind of
    // fault, not only of the one it is meant to show.
    const auto faults = checkDrawing([] {
        // A scrolling list longer than its region: the wheel brings each row in.
        ImGui::BeginChild("##List", ImVec2(0, 150));
        for (int i = 0; i < 30; ++i) {
            ImGui::PushID(i);
            ImGui::Button("Row", ImVec2(-1, 0));
            ImGui::PopID();
        }
        ImGui::EndChild();
        // A card's hit area with a button and its title drawn on it.
        const ImVec2 p = ImGui::GetCursorScreenPos();
        // This has to come right before the card. It lets the Play button submitted later take the
        // pointer inside the card's area, where the card would otherwise claim it.
        ImGui::SetNextItemAllowOverlap();
        ImGui::InvisibleButton("##Card", ImVec2(200, 80));
        ui::drawText(ImGui::GetWindowDrawList(), nullptr, 0, ImVec2(p.x + 8, p.y + 8), IM_COL32_WHITE, "Card title");
        ImGui::SetCursorScreenPos(ImVec2(p.x + 8, p.y + 40));
        ImGui::Button("Play");
        // The cursor was moved into the card for Play. It goes on 10 px below the card's 80 px, so
        // that what follows does not land on the card.
        ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + 90));
        // Text rows the same list cuts at its top and bottom, a field whose
        // own text is longer than the field, a label ImGui shortens itself.
        ImGui::BeginChild("##Lines", ImVec2(0, 45));
        for (int i = 0; i < 10; ++i) ImGui::Text("Line %d of a list", i);
        ImGui::EndChild();
        // The text of an input field scrolls with its caret, so here a long value is no cut, while
        // a hint that is too long is one in the case list above.
        static std::string path = "C:\\Games\\A Folder With A Long Name\\Binaries\\Win64\\game.exe";
        ImGui::SetNextItemWidth(90);
        ImGui::InputText("##Path", &path);
        if (ImGui::BeginTable("##Heads", 2, ImGuiTableFlags_SizingFixedFit)) {
            ImGui::TableSetupColumn("A header far longer than its column", ImGuiTableColumnFlags_WidthFixed, 50);
            ImGui::TableSetupColumn("B", ImGuiTableColumnFlags_WidthFixed, 50);
            ImGui::TableHeadersRow();
            ImGui::EndTable();
        }
        // A list whose top shrinks once scrolled: what the wheel shows counts.
        ImGui::BeginChild("##Shrinking", ImVec2(180, 60));
        // Once scrolled past 20 px the filler drops from 40 to 10 and the buttons move up by 30
        // px. Places worked out from the unscrolled frame would therefore be wrong.
        ImGui::Dummy(ImVec2(10, ImGui::GetScrollY() > 20.0f ? 10.0f : 40.0f));
        for (int i = 0; i < 6; ++i) {
            ImGui::PushID(i);
            ImGui::Button("Shrunk");
            ImGui::PopID();
        }
        ImGui::EndChild();
        // Rows that hold one long value, shortened alike.
        for (const char* id : {"##RowA", "##RowB"}) {
            ImGui::SetNextItemWidth(110);
            if (ui::beginTextCombo(id)) ImGui::EndCombo();
            // Both rows hold the same full text, so their equal reading hides no difference,
            // unlike the two mouse bindings in the case list.
            ui::comboPreviewText("Use Global Default (Auto-Detect)");
        }
        // A menu under its button.
        if (ImGui::Button("Options")) ImGui::OpenPopup("##Menu");
        // No click arrives in this test, so the menu is opened by hand on the first frame.
        if (ImGui::GetFrameCount() == 1) ImGui::OpenPopup("##Menu");
        // The last item is still the Options button here. Its rectangle must be read before the
        // popup submits items of its own.
        const ImVec2 below(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y);
        ImGui::SetNextWindowPos(below);
        if (ImGui::BeginPopup("##Menu")) {
            ImGui::Selectable("One");
            ImGui::EndPopup();
        }
    }, ImVec2(400, 600));
    EXPECT_TRUE(faults.empty()) << kinds(faults);
    // A list whose rows arrive on the last frame drawn: its scroll range
    // follows a frame later, and the check judges that settled frame.
    const auto arriving = checkDrawing([] {
        ImGui::BeginChild("##Arriving", ImVec2(180, 60));
        // Frame 3 is the last of the three drawn. ImGui works out a scroll range from the content
        // of the frame before, so on this frame the region does not yet know that its six buttons
        // overflow 60 px.
        if (ImGui::GetFrameCount() >= 3)
            for (int i = 0; i < 6; ++i) {
                ImGui::PushID(i);
                ImGui::Button("Arrived");
                ImGui::PopID();
            }
        ImGui::EndChild();
    });
    EXPECT_TRUE(arriving.empty()) << kinds(arriving);
    // A region inside a page that hands the wheel it cannot use to the page.
    const auto handsOn = checkDrawing([] {
        // This is the page that the case list reports as a scroll trap; this call alone makes the
        // difference.
        ui::passUnusedWheelToPage();
        pageWithAScrollingRegion();
    });
    EXPECT_TRUE(handsOn.empty()) << kinds(handsOn);
}

// --- every registered state at three sizes ---

bool strict() {
    const char* v = std::getenv("LUMARO_LAYOUT_STRICT");
    return !v || std::string(v) != "0";
}

// Runs one state as the screenshot program does (fixture folder, setup, its
// frames with its input and pointer), headless at `size`, then checks it.
std::vector<LayoutFault> runState(const screens::ScreenState& state, ImVec2 size, std::string& error) {
    // The fixture is built anew for each state. On failure the empty list looks like a clean
    // result, so the caller has to look at error as well.
    if (!screens::buildFixtureLibrary(screens::fixtureRoot(), error)) return {};
    // The UI comes before the app because GetIO and the font loading need a live ImGui context.
    HeadlessUi ui(size, false);
    ImGuiIO& io = ImGui::GetIO();
    auto app = std::make_unique<QuillonApp>();
    app->applyTheme();
    app->loadFonts(io);
    app->initAt(nullptr, true, screens::fixtureRoot());
    app->finishBackgroundWork();  // the start-up scan is back
    // This comes after the start-up scan and before the state's setup, so the setup has the last
    // word on what is shown.
    screens::markFixtureRuntimeState(*app);
    // The pointer is shared by all states; without the reset a state would start where the one
    // before it left the pointer.
    screens::resetPointer();
    if (state.setup) state.setup(*app);
    // The callbacks below hold frame and scripted by reference, so the loop and the later
    // switch-off steer what they do.
    int frame = 0;
    bool scripted = true;
    ui.setBeforeFrame([&] {
        SDL_Event event;
        while (SDL_PollEvent(&event)) app->handleSDLEvent(event);
        if (scripted && state.beforeFrame) state.beforeFrame(*app, frame);
        // Done before the tick of the last scripted frame, so that the finished listing can still
        // be taken in and drawn. With six frames this is frame 5.
        if (scripted && frame == state.frames - 1) app->padBrowserWork.finish();  // the browser's listing is shown
        app->tick(ui.now());
        if (scripted) io.AddMousePosEvent(screens::pointer().x, screens::pointer().y);
    });
    ui.setDraw([&] { app->render(ui.now()); });
    for (frame = 0; frame < state.frames; ++frame) ui.frame();
    // checkLayout goes on using this UI. From here the state's script and pointer stay out of its
    // way, while events and ticks still reach the app.
    scripted = false;
    std::vector<LayoutFault> faults = checkLayout(ui);
    // Only after the check, since a teardown undoes what is to be judged: the read-only library
    // state, for one, clears its notice here.
    if (state.teardown) state.teardown(*app);
    app->shutdown();
    // Both callbacks reach into the app, so no frame may be drawn after this.
    app.reset();
    return faults;
}

void checkEveryState(ImVec2 size) {
    useDeadServiceBase();
    // With SDL_MAIN_HANDLED defined, SDL has to be told that main is set up before SDL_Init is
    // called.
    SDL_SetMainReady();
    // No video subsystem is started, so no display is needed; the joystick part brings in the
    // event queue that runState empties.
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    watchDrawnText();
    // Holds the fixture folder and must outlive the loop, as every state builds its library below
    // it.
    TempDir dir;
    // An underscore in the folder name, as users' paths often have: its ink
    // runs below the line.
    screens::setFixtureRoot(dir.sub("lumaro_fixture"));
    // States register themselves through static objects. If none were linked in, the loop would
    // check nothing and pass.
    ASSERT_FALSE(screens::registry().empty());
    const char* only = std::getenv("LUMARO_LAYOUT_STATE");  // one state while fixing it
    size_t total = 0;
    for (const auto& state : screens::registry()) {
        // The name must match in full; an empty variable counts as unset.
        if (only && *only && state.name != only) continue;
        std::string error;
        const auto faults = runState(state, size, error);
        // A state whose fixture failed is reported here and the loop goes on with the next one.
        EXPECT_TRUE(error.empty()) << state.name << ": " << error;
        total += faults.size();
        const std::string where = state.name + " @ " + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
        for (const auto& f : faults) {
            // Printed in strict mode too, so the output lists the faults in one form whether or
            // not they fail the test.
            std::printf("LAYOUT %s: %s\n", where.c_str(), describe(f).c_str());
            if (strict()) ADD_FAILURE() << where << ": " << describe(f);
        }
    }
    std::printf("LAYOUT %zu faults at %.0fx%.0f\n", total, size.x, size.y);
    SDL_Quit();
}

// One test per size, so that they can run side by side.
TEST(LayoutCheck, EveryScreenStateAt900x580) { checkEveryState(ImVec2(900, 580)); }
TEST(LayoutCheck, EveryScreenStateAt1280x800) { checkEveryState(ImVec2(1280, 800)); }
TEST(LayoutCheck, EveryScreenStateAt1920x1080) { checkEveryState(ImVec2(1920, 1080)); }

}  // namespace
}  // namespace ql::test
