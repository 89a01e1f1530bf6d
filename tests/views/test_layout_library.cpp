// The library screens with the interface fonts: poster cards, the grid and
// the empty-library card, when their text is wider than the sizes were drawn
// for. Nothing may overlap, leave its card, or be cut without an ellipsis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "layout_fit_support.h"
#include "views/library_rules.h"

namespace ql::test {
namespace {

const char* const kLongTitle = "Warhammer 40,000: Dawn of War II - Chaos Rising";

// --- poster cards ---

// The run is a piece of `text` (its last piece may end in an ellipsis).
bool partOf(const TextRun& r, const std::string& text) {
    std::string t = r.text;
    if (t.size() > 3 && t.compare(t.size() - 3, 3, "...") == 0) t.resize(t.size() - 3);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return !t.empty() && text.find(t) != std::string::npos;
}

struct CardCase {
    const char* what;
    std::string title;
    std::string genre;
    std::string tier;
    bool steamUpdate;
    bool hovered;
};

TEST(LayoutFit, CardTextStaysInItsRoom) {
    const std::string longTitle = std::string(kLongTitle) + " - Retribution Complete Edition";
    const CardCase cases[] = {
        {"long placeholder title", longTitle + " and the Last Stand Game of the Year Anniversary Collection", "", "",
         false, false},
        {"long title, ProtonDB badge and genre", longTitle, "Real-Time Strategy, Action", "platinum", false, false},
        {"hovered long title", longTitle, "", "", false, true},
        {"hovered update with badge", longTitle, "Strategy", "gold", true, true},
        {"one long word", "Supercalifragilisticexpialidocious-Deluxe", "Simulation", "", false, false},
    };
    for (const CardCase& c : cases) {
        GameEntry e = plainEntry("g1", c.title);
        e.genre = c.genre;
        e.protonDbTier = c.tier;
        if (c.steamUpdate) {
            e.isSteamGame = true;
            e.steamAppId = 20570;
            e.steamUpdatePending = true;
        }
        FontedApp a({e});
        QuillonApp* app = &a.app();
        const CardSize size = cardSizeFor(1.0f);
        drawInWindow(*a.f, [app, size] {
            ImGui::SetCursorScreenPos(ImVec2(40, 40));
            app->renderGameCard(*app->findGameById("g1"), size.w, size.h, 1.0);
        });
        const UiItem* card = a.ui().find("##card");
        ASSERT_NE(card, nullptr) << c.what;
        if (c.hovered) a.ui().hover(ImVec2(card->center().x, card->max.y - 60));
        else a.ui().frame();

        const std::vector<TextRun> runs = textRuns();
        const TextRun* hint = nullptr;
        const TextRun* second = nullptr;
        const TextRun* pill = nullptr;
        std::vector<const TextRun*> title, others;
        for (const TextRun& r : runs) {
            EXPECT_TRUE(r.min.x >= card->min.x && r.max.x <= card->max.x && r.min.y >= card->min.y &&
                        r.max.y <= card->max.y)
                << c.what << ": outside the card " << describe(r);
            EXPECT_FALSE(r.cut) << c.what << ": cut without an ellipsis " << describe(r);
            if (r.text == "> PLAY" || r.text == "UPDATE" && r.min.y > card->min.y + 40) pill = &r;
            else if (r.text.rfind("Fetching box art", 0) == 0 || (!c.genre.empty() && partOf(r, c.genre))) hint = &r;
            else if (r.text.rfind("Click PLAY", 0) == 0 || r.text.rfind("Steam update", 0) == 0) second = &r;
            else if (partOf(r, c.title)) title.push_back(&r);
            else others.push_back(&r);
        }
        EXPECT_FALSE(title.empty()) << c.what;
        for (size_t i = 0; i < runs.size(); ++i)
            for (size_t j = i + 1; j < runs.size(); ++j)
                EXPECT_FALSE(rectsOverlap(runs[i].min, runs[i].max, runs[j].min, runs[j].max))
                    << c.what << ": " << describe(runs[i]) << " over " << describe(runs[j]);
        if (c.hovered) {
            ASSERT_NE(pill, nullptr) << c.what;
            ASSERT_NE(second, nullptr) << c.what;
            // Nothing but the pill's label in the pill's band.
            const float bandTop = pill->min.y - 10, bandBottom = pill->max.y + 10;
            for (const TextRun& r : runs)
                if (&r != pill)
                    EXPECT_FALSE(r.max.y > bandTop && r.min.y < bandBottom)
                        << c.what << ": " << describe(r) << " in the pill's band";
        } else {
            ASSERT_NE(hint, nullptr) << c.what;
        }
    }
}

// --- grid ---

// A row of cards spans the pane: what a row leaves at the right is less
// than one gap, with the Info panel open or closed, at three window sizes.
TEST(LayoutFit, GridRowsSpanThePane) {
    std::vector<GameEntry> games;
    for (int i = 0; i < 14; ++i) games.push_back(plainEntry("g" + std::to_string(i), "Game " + std::to_string(i)));
    for (ImVec2 display : {ImVec2(900, 580), ImVec2(1280, 800), ImVec2(1920, 1080)}) {
        for (bool inspector : {true, false}) {
            LauncherConfig config;
            config.showInspector = inspector;
            config.showHeroSpotlight = false;
            FontedApp a(games, display, config);
            a.app().selectGame("g0");
            a.ui().frames(3);
            const std::string what = std::to_string(int(display.x)) + "x" + std::to_string(int(display.y)) +
                                     (inspector ? " with the Info panel" : "");
            ImGuiWindow* stage = windowNamed("##GamesStage");
            ASSERT_NE(stage, nullptr) << what;
            float right = 0, top = FLT_MAX;
            for (const UiItem& it : a.ui().items())
                if (it.label == "##card") top = std::min(top, it.min.y);
            int inRow = 0;
            for (const UiItem& it : a.ui().items())
                if (it.label == "##card" && it.min.y == top) {
                    right = std::max(right, it.max.x);
                    ++inRow;
                }
            ASSERT_GT(inRow, 1) << what;
            const float left = stage->WorkRect.Max.x - right;
            EXPECT_GE(left, 0.0f) << what;
            EXPECT_LE(left, 14.0f) << what << ": " << left << " px empty at the right of " << inRow << " cards";
        }
    }
}

// --- empty-library card ---

// The card the empty and no-match states show takes its colour from the
// theme, so the theme's buttons stand out from it in every theme.
TEST(LayoutFit, EmptyStateButtonsStandOutFromTheirCard) {
    for (int preset = 0; preset < 4; ++preset) {
        LauncherConfig config;
        config.themePreset = preset;
        FontedApp a({plainEntry("g1", "Alpha")}, ImVec2(1280, 800), config);
        a.app().searchBuffer.assign("no game has this name");
        a.ui().frames(3);
        ImGuiWindow* card = windowNamed("##EmptyWelcome");
        ASSERT_NE(card, nullptr) << preset;
        // The card's fill: solid vertices near its top-left corner (a child
        // may draw its background into its parent's list).
        const ImVec2 uvWhite = ImGui::GetIO().Fonts->TexUvWhitePixel;
        ImVec4 bg(-1, -1, -1, -1);
        for (const ImDrawList* dl : ImGui::GetDrawData()->CmdLists)
            for (const ImDrawVert& v : dl->VtxBuffer)
                if (v.uv.x == uvWhite.x && v.uv.y == uvWhite.y && (v.col >> IM_COL32_A_SHIFT) == 255 &&
                    v.pos.x >= card->Pos.x && v.pos.x < card->Pos.x + 10 && v.pos.y >= card->Pos.y &&
                    v.pos.y < card->Pos.y + 10)
                    bg = ImGui::ColorConvertU32ToFloat4(v.col);
        ASSERT_GE(bg.w, 0.0f) << preset;
        const ImVec4 button = ImGui::GetStyle().Colors[ImGuiCol_Button];
        const float diff = std::max({std::fabs(bg.x - button.x), std::fabs(bg.y - button.y), std::fabs(bg.z - button.z)});
        EXPECT_GE(diff, 0.04f) << "theme " << preset << ": card and buttons differ by " << diff;
        EXPECT_TRUE(a.ui().hasText("No Games Match This Filter")) << preset;
    }
}

}  // namespace
}  // namespace ql::test
