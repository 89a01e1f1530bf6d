// Dialogs and combos with the interface fonts: the Add / Install Game
// dialog keeps one size on every tab and its AppImage list shows what it
// found; combo previews shorten with an ellipsis instead of being cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "layout_fit_support.h"

namespace ql::test {
namespace {

// Two tests run the launcher through ImGui frames and then measure the windows, items and text
// runs those frames left behind. The dialog test installs this helper's callbacks, which tick the
// app before a frame and draw the modal in it, then steers the app by writing its tab and request
// fields between frames. Such a write shows only once further frames have run, so windows and
// items are looked up again after each step. The combo test instead draws one widget per case in a
// narrow host window and inspects the text over it.
void drawAddDialog(FontedApp& a) {
    QuillonApp* app = &a.app();
    // Both callbacks run after this function has returned, so the caller's FontedApp must outlive
    // every frame it draws.
    a.ui().setBeforeFrame([app, &a] { app->tick(a.ui().now()); });
    a.ui().setDraw([app] {
        // The request is cleared once served; otherwise OpenPopup would run again on each frame.
        // The name must match the one the test looks the window up by.
        if (app->addGameModalRequested) {
            ImGui::OpenPopup("Add / Install Game##QLModal");
            app->addGameModalRequested = false;
        }
        app->renderAddGameModal();
    });
}

// The dialog's size and place on each tab, with three AppImages found (the
// list shows all three): from the first frame it shows, whichever tab it
// opens on, the same on every tab.
TEST(LayoutFit, AddDialogKeepsOneSizeOnEveryTab) {
    for (ImVec2 display : {ImVec2(900, 580), ImVec2(1280, 800), ImVec2(1920, 1080)}) {
        // Zero means not measured yet. Tab 3 opens first and sets the height that the other three
        // openings must match at this display size.
        float shownHeight = 0.0f;
        for (int opening : {3, 2, 1, 0}) {
            const std::string what = std::to_string(int(display.x)) + "x" + std::to_string(int(display.y)) +
                                     " opened on tab " + std::to_string(opening);
            FontedApp a({plainEntry("g1", "Game One")}, display);
            a.app().discoveredAppImagesLoaded = true;
            for (const char* name : {"PCSX2", "Dolphin Emulator", "RetroArch"})
                a.app().discoveredAppImages.push_back({name, std::string("Z:\\home\\u\\Applications\\") + name + ".AppImage",
                                                       "~/Applications"});
            drawAddDialog(a);
            a.app().addGameTab = opening;
            a.app().addGameModalRequested = true;
            // The first frame the dialog shows has its size for good.
            ImGuiWindow* shown = nullptr;
            // ImGui can keep a new window hidden while it measures the contents, so this stops at
            // the first visible frame, before a later resize could go unnoticed.
            for (int f = 0; f < 4 && !shown; ++f) {
                a.ui().frame();
                ImGuiWindow* d = windowNamed("Add / Install Game##QLModal");
                if (d && !d->Hidden) shown = d;
            }
            ASSERT_NE(shown, nullptr) << what;
            ImRect first = shown->Rect();
            if (shownHeight == 0.0f) shownHeight = first.GetHeight();
            EXPECT_EQ(first.GetHeight(), shownHeight) << what << ": another height for another first tab";
            a.ui().frames(2);
            // Going back to 1 and 0 after 3 catches a size that a later tab changed and left
            // behind.
            for (int tab : {0, 1, 2, 3, 1, 0}) {
                a.app().addGameTab = tab;
                // ImGui sizes windows from the previous frame's contents, so a resize caused by
                // the new tab needs more than one frame to appear.
                a.ui().frames(3);
                ImGuiWindow* dialog = windowNamed("Add / Install Game##QLModal");
                ASSERT_NE(dialog, nullptr) << what;
                const ImRect r = dialog->Rect();
                EXPECT_EQ(r.Min.x, first.Min.x) << what << " tab " << tab;
                EXPECT_EQ(r.Min.y, first.Min.y) << what << " tab " << tab;
                EXPECT_EQ(r.GetWidth(), first.GetWidth()) << what << " tab " << tab;
                EXPECT_EQ(r.GetHeight(), first.GetHeight()) << what << " tab " << tab;
                EXPECT_TRUE(ImRect(ImVec2(0, 0), display).Contains(r)) << what << " tab " << tab << " "
                                                                       << rectText(r.Min, r.Max);
                if (tab != 2) continue;
                ImGuiWindow* list = windowNamed("##DiscoveredAppsBox");
                ASSERT_NE(list, nullptr) << what;
                const std::vector<const UiItem*> adds = a.ui().findAll("+ Add");
                int inList = 0;
                for (const UiItem* it : adds)
                    if (it->label == "+ Add") {
                        ++inList;
                        // InnerClipRect is the visible part of the list, so a row that needs
                        // scrolling fails even though it was laid out.
                        EXPECT_TRUE(list->InnerClipRect.Contains(ImRect(it->min, it->max)))
                            << what << ": " << describe(*it) << " not shown in the list "
                            << rectText(list->InnerClipRect.Min, list->InnerClipRect.Max);
                    }
                EXPECT_EQ(inList, 3) << what;
                // The footer's buttons stay inside the dialog.
                for (const char* b : {"Close", "Open Games/ in File Explorer"}) {
                    const UiItem* it = a.ui().find(b);
                    ASSERT_NE(it, nullptr) << what << " " << b;
                    EXPECT_TRUE(r.Contains(ImRect(it->min, it->max))) << what << ": " << describe(*it);
                }
            }
        }
    }
}

// --- combo previews ---

struct ComboCase {
    const char* what;
    const char* comboId;
    std::function<void(QuillonApp&, GameEntry&)> draw;
};

// A preview wider than its combo ends in "..." before the arrow; none is cut.
TEST(LayoutFit, ComboPreviewsShortenWithAnEllipsis) {
    const ComboCase cases[] = {
        {"Proton dropdown", "##ProtonUnderTest",
         [](QuillonApp& app, GameEntry& e) {
             // Local to the callback, so each frame starts afresh and no choice carries over.
             std::string value;
             ImGui::SetNextItemWidth(-1);
             app.renderProtonDropdown("##ProtonUnderTest", value, &e);
         }},
        {"controller profile", "##PadProfileCombo",
         [](QuillonApp& app, GameEntry& e) { app.renderInspectorController(e); }},
        {"upscaler mode", "##UpscalerModeCombo", [](QuillonApp& app, GameEntry& e) { app.renderInspectorUpscaling(e); }},
    };
    for (const ComboCase& c : cases) {
        LauncherConfig config;
        config.defaultProtonId = "proton:GE-Proton9-20-with-a-rather-long-custom-build-name";
        GameEntry e = plainEntry("g1", "Alpha");
        e.controllerProfile = "native";
        e.upscalerMode = "fsr";
        FontedApp a({e}, ImVec2(1280, 800), config);
        QuillonApp* app = &a.app();
        const ComboCase* cc = &c;
        // The width of 210 has to be too narrow for every case's preview: one that fits has no
        // ellipsis and fails below.
        drawInWindow(*a.f, [app, cc] { cc->draw(*app, *app->findGameById("g1")); }, 210);
        const UiItem* combo = nullptr;
        for (const UiItem& it : a.ui().items())
            if (it.label == c.comboId) combo = &it;
        if (!combo) combo = itemIn(a.ui(), kHostWindow, c.comboId);  // a custom preview logs no label
        ASSERT_NE(combo, nullptr) << c.what;
        // The arrow button is a square as wide as the combo is high: with a height of 26, text
        // must end at least 25 px before the right edge, 1 px being tolerance.
        const float arrow = combo->max.y - combo->min.y;
        int inside = 0;
        for (const TextRun& r : textRuns()) {
            if (!rectsOverlap(r.min, r.max, combo->min, combo->max)) continue;
            ++inside;
            EXPECT_FALSE(r.cut) << c.what << ": cut " << describe(r);
            EXPECT_LE(r.max.x, combo->max.x - arrow + 1) << c.what << ": under the arrow " << describe(r);
            EXPECT_GE(r.text.size(), 3u) << c.what;
            // EXPECT_GE doesn't stop the test, and on a shorter text the unsigned size() - 3 would
            // wrap and make substr throw.
            if (r.text.size() >= 3) EXPECT_EQ(r.text.substr(r.text.size() - 3), "...") << c.what << ": " << describe(r);
        }
        // With no run over the combo, the loop would pass without checking anything.
        EXPECT_EQ(inside, 1) << c.what;
    }
}

}  // namespace
}  // namespace ql::test
