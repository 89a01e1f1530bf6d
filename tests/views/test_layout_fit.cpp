// The detail page with the interface fonts: what its header and Overview
// cards do when their text is wider than the sizes were drawn for. Nothing
// may overlap, leave the page, or be cut without an ellipsis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/input_mapper.h"
#include "layout_fit_support.h"
#include "views/detail_rules.h"

namespace ql::test {
namespace {

const char* const kLongTitle = "Warhammer 40,000: Dawn of War II - Chaos Rising";

GameEntry headerEntry(const std::string& title) {
    GameEntry e = plainEntry("g1", title);
    e.genre = "Strategy, Action";
    e.developer = "Relic Entertainment";
    e.publisher = "SEGA";
    e.releaseDate = "2010";
    e.protonDbTier = "platinum";
    e.metacriticScore = 84;
    e.isSteamGame = true;
    e.steamAppId = 20570;
    e.steamUpdatePending = true;
    return e;
}

bool isHeaderItem(const UiItem& it) {
    static const char* const ids[] = {"##DetailBack", "##dpPdb",   "##dpMc",     "##dpStmUpd", "##detailVisTog",
                                      "##detailUpscalerTog", "##DetLaunch", "##DetRunning", "##DetFav", "##DetMore"};
    for (const char* id : ids)
        if (it.label.find(id) != std::string::npos) return true;
    return false;
}

// The header at a page width: every control inside the page, none over
// another, no header text over a control or over other header text, the
// save line on one side of the banner's edge, the section tabs below all.
void checkDetailHeader(HeadlessUi& ui, const std::string& what) {
    ImGuiWindow* page = windowNamed("##GameDetailScroll");
    ASSERT_NE(page, nullptr) << what;
    const ImRect inner = page->InnerRect;
    const UiItem* back = ui.find("<  Back");
    ASSERT_NE(back, nullptr) << what;
    const float bannerBottom = back->min.y - 18 + detailLayoutFor(inner.GetWidth()).heroHeight;

    std::vector<const UiItem*> header, tabs;
    for (const UiItem& it : ui.items()) {
        if (isHeaderItem(it)) header.push_back(&it);
        if (it.label.find("##DetTab") != std::string::npos) tabs.push_back(&it);
    }
    ASSERT_GE(header.size(), 8u) << what;
    ASSERT_EQ(tabs.size(), 6u) << what;
    float headerBottom = 0;
    for (const UiItem* it : header) {
        EXPECT_TRUE(it->min.x >= inner.Min.x - 0.5f && it->max.x <= inner.Max.x + 0.5f)
            << what << ": outside the page " << describe(*it) << " page " << rectText(inner.Min, inner.Max);
        headerBottom = std::max(headerBottom, it->max.y);
    }
    for (size_t i = 0; i < header.size(); ++i)
        for (size_t j = i + 1; j < header.size(); ++j)
            EXPECT_FALSE(rectsOverlap(header[i]->min, header[i]->max, header[j]->min, header[j]->max))
                << what << ": " << describe(*header[i]) << " over " << describe(*header[j]);
    for (const UiItem* tab : tabs) {
        EXPECT_GE(tab->min.y, headerBottom) << what << ": tab over the header " << describe(*tab);
        EXPECT_LE(tab->max.x, inner.Max.x + 0.5f) << what << ": tab outside the page " << describe(*tab);
    }

    // Header text: everything drawn above the tab row.
    float tabTop = FLT_MAX;
    for (const UiItem* tab : tabs) tabTop = std::min(tabTop, tab->min.y);
    std::vector<TextRun> text;
    for (const TextRun& r : textRuns())
        if (r.max.y <= tabTop && r.min.y >= inner.Min.y && r.min.x >= inner.Min.x - 0.5f) text.push_back(r);
    const std::vector<TextRun> saves = runsStartingWith(text, "Saves not backed up");
    ASSERT_EQ(saves.size(), 1u) << what;
    EXPECT_TRUE(saves[0].max.y <= bannerBottom || saves[0].min.y >= bannerBottom)
        << what << ": the save line straddles the banner's edge at " << bannerBottom << " " << describe(saves[0]);
    for (const TextRun& r : text) {
        // The page scrolls: only a cut at its top or bottom edge is allowed.
        if (r.min.y > inner.Min.y + 1 && r.max.y < inner.Max.y - 1) EXPECT_FALSE(r.cut) << what << ": cut " << describe(r);
        EXPECT_LE(r.max.x, inner.Max.x + 0.5f) << what << ": text outside the page " << describe(r);
        for (const UiItem* it : header) {
            // A control's own caption lies inside it.
            const bool own = r.min.x >= it->min.x - 1 && r.max.x <= it->max.x + 1 && r.min.y >= it->min.y - 1 &&
                             r.max.y <= it->max.y + 1;
            if (!own) EXPECT_FALSE(rectsOverlap(r.min, r.max, it->min, it->max)) << what << ": " << describe(r)
                                                                                 << " over " << describe(*it);
        }
    }
    for (size_t i = 0; i < text.size(); ++i)
        for (size_t j = i + 1; j < text.size(); ++j)
            EXPECT_FALSE(rectsOverlap(text[i].min, text[i].max, text[j].min, text[j].max))
                << what << ": " << describe(text[i]) << " over " << describe(text[j]);
}

TEST(LayoutFit, DetailHeaderWrapsInsteadOfColliding) {
    for (const char* title : {"Alpha", kLongTitle}) {
        for (float width : {560.0f, 640.0f, 720.0f, 800.0f, 900.0f, 1024.0f, 1100.0f, 1280.0f, 1600.0f}) {
            FontedApp a({headerEntry(title)}, ImVec2(std::max(width, 900.0f), 800));
            a.app().selectGame("g1");
            a.app().detailPageOpen = true;
            QuillonApp* app = &a.app();
            drawInWindow(*a.f, [app] { app->renderGameDetailPage(*app->findGameById("g1"), 1.0); }, width);
            checkDetailHeader(a.ui(), std::string(title) + " at " + std::to_string(int(width)));
        }
    }
}

// The whole window at its smallest: the "..." menu opens by mouse.
TEST(LayoutFit, DetailHeaderAtTheMinimumWindow) {
    FontedApp a({headerEntry(kLongTitle)}, ImVec2(900, 580));
    a.app().selectGame("g1");
    a.app().detailPageOpen = true;
    a.ui().frames(3);
    checkDetailHeader(a.ui(), "900x580");
    const UiItem* more = a.ui().find("...##DetMore");
    ASSERT_NE(more, nullptr);
    a.ui().clickAt(more->center());
    a.ui().frames(2);
    EXPECT_TRUE(a.ui().hasText("Open Game Folder"));
}

// On its first view the page shows its launch button whole, at the minimum
// window and with a title long enough to push it down.
TEST(LayoutFit, DetailPageFirstViewShowsTheLaunchButton) {
    for (ImVec2 size : {ImVec2(900, 580), ImVec2(1024, 600), ImVec2(1280, 800)}) {
        FontedApp a({headerEntry(kLongTitle), headerEntry("Alpha")}, size);
        a.app().games[1].id = "g2";
        for (const char* id : {"g1", "g2"}) {
            a.app().selectGame(id);
            a.app().detailPageOpen = true;
            a.ui().frames(3);
            const UiItem* launch = nullptr;
            for (const UiItem& it : a.ui().items())
                if (it.label.find("##DetLaunch") != std::string::npos) launch = &it;
            ImGuiWindow* page = windowNamed("##GameDetailScroll");
            ASSERT_NE(launch, nullptr) << id;
            ASSERT_NE(page, nullptr);
            EXPECT_GE(launch->min.y, page->InnerRect.Min.y - 0.5f) << id << " at " << int(size.y);
            EXPECT_LE(launch->max.y, page->InnerRect.Max.y + 0.5f) << id << " at " << int(size.y);
        }
    }
}


// The spotlight's title and line end in "..." inside the banner.
TEST(LayoutFit, SpotlightTitleEndsInAnEllipsis) {
    for (ImVec2 size : {ImVec2(900, 580), ImVec2(1280, 800)}) {
        GameEntry e = plainEntry("g1", "A Very Long Game Title That Goes On And On Past The Banner Edge Forever More");
        e.lastPlayedEpoch = 1700000000;
        e.developer = "A Developer With A Rather Long Name Of Its Own Studio Collective";
        e.playtimeSeconds = 3600;
        FontedApp a({e}, size);
        a.ui().frames(3);
        // The banner's texts start where its Play button does, above it.
        const UiItem* play = a.ui().find(">  Play##HeroPlay");
        ASSERT_NE(play, nullptr);
        bool seen = false;
        for (const TextRun& r : textRuns()) {
            if (r.text.rfind("A Very Long", 0) != 0 || std::fabs(r.min.x - play->min.x) > 3 || r.min.y > play->min.y)
                continue;
            seen = true;
            EXPECT_FALSE(r.cut) << describe(r);
            EXPECT_EQ(r.text.substr(r.text.size() - 3), "...") << describe(r);
        }
        EXPECT_TRUE(seen) << int(size.x);
    }
}

// A cover placeholder's initials fit their thumbnail, the Save File
// Manager's small one too; the Info panel's metadata heading keeps its score
// and Refresh on one line, its source giving way.
TEST(LayoutFit, PlaceholderInitialsAndMetadataHeadingFit) {
    for (const char* title : {"Mech Assault Zero", "Warhammer 40,000: Dawn of War II", "Quiet Harbour"}) {
        for (ImVec2 thumb : {ImVec2(22, 32), ImVec2(24, 24), ImVec2(146, 219)}) {
            const std::string what = std::string(title) + " at " + std::to_string(int(thumb.x));
            FontedApp a({plainEntry("g1", title)});
            QuillonApp* app = &a.app();
            ImVec2 at;
            drawInWindow(*a.f, [app, thumb, &at] {
                at = ImGui::GetCursorScreenPos();
                app->drawGameArtThumb(*app->findGameById("g1"), thumb.x, thumb.y, 4.0f);
            });
            bool drawn = false;
            for (const TextRun& r : textRuns()) {
                if (r.min.x < at.x - 1 || r.min.y < at.y - 1 || r.max.y > at.y + thumb.y + 1) continue;
                if (r.min.x > at.x + thumb.x) continue;
                drawn = true;
                EXPECT_FALSE(r.cut) << what << ": " << describe(r);
                EXPECT_LE(r.max.x, at.x + thumb.x) << what << ": " << describe(r);
            }
            EXPECT_TRUE(drawn) << what;
        }
    }
    for (float width : {352.0f, 394.0f}) {
        GameEntry e = plainEntry("g1", "Ashen Crown");
        e.metadataSource = "Steam Store and a much longer source name";
        e.metacriticScore = 72;
        e.developer = "Stonehill Works";
        FontedApp a({e});
        QuillonApp* app = &a.app();
        drawInWindow(*a.f, [app] { app->renderInspectorOverview(*app->findGameById("g1")); }, width);
        const UiItem* refresh = a.ui().find("Refresh##MetaBtn");
        ImGuiWindow* card = windowNamed("##MetaCard");
        ASSERT_NE(refresh, nullptr);
        ASSERT_NE(card, nullptr);
        // On the heading's line: its top within a line of the card's.
        EXPECT_LT(refresh->min.y - card->InnerRect.Min.y, ImGui::GetFontSize()) << width;
        EXPECT_LE(refresh->max.x, card->InnerRect.Max.x + 0.5f) << width;
    }
}

// The remap table's combos show every binding whole, so no two read alike
// ("Mouse W..." twice): two columns where both have the room, else one.
TEST(LayoutFit, ControllerBindingsReadInFullAndApart) {
    GameEntry e = plainEntry("g1", "Alpha");
    e.controllerProfile = "custom";
    e.padBindings = {"lmb", "rmb", "wheel_up", "wheel_down", "mmb", "up", "down", "left",
                     "right", "space", "enter", "esc", "tab", "shift", "ctrl", "alt"};
    for (float width : {330.0f, 372.0f, 520.0f, 760.0f}) {
        const std::string what = std::to_string(int(width)) + " px";
        FontedApp a({e}, ImVec2(1280, 2400));  // tall enough for the whole table
        a.f->ui->setBeforeFrame([] { ImGui::GetIO().DisplaySize = ImVec2(1280, 2400); });
        a.app().selectGame("g1");
        QuillonApp* app = &a.app();
        drawInWindow(*a.f, [app] { app->renderInspectorController(*app->findGameById("g1")); }, width);
        // Every combo's preview room takes the longest of the labels.
        float widest = 0.0f;
        for (const std::string& binding : e.padBindings)
            widest = std::max(widest, ImGui::CalcTextSize(getInputActionLabel(binding).c_str()).x);
        const ImGuiStyle& style = ImGui::GetStyle();
        // (A combo reports no label: the table's columns give their width.)
        int tables = 0;
        for (int t = 0; t < GImGui->Tables.GetMapSize(); ++t) {
            ImGuiTable* table = GImGui->Tables.TryGetMapData(t);
            if (!table || table->LastFrameActive < ImGui::GetFrameCount() - 1) continue;
            ++tables;
            for (int c = 0; c < table->ColumnsCount; ++c) {
                const float room = table->Columns[c].WidthGiven - 2.0f * style.FramePadding.x - ImGui::GetFrameHeight();
                EXPECT_GE(room, widest) << what << ": column " << c << " of " << table->ColumnsCount;
            }
        }
        EXPECT_EQ(tables, 1) << what;
    }
}

// The Overview cards grow to what they hold: the collection boxes wrap (the
// last of seven still takes a click), the quick links and the Added /
// Executable rows are inside their cards, and neither card scrolls.
TEST(LayoutFit, OverviewCardsGrowToTheirContent) {
    LauncherConfig config;
    config.collections = {"Couch Co-op Favourites", "Finished in 2024", "Backlog Mountain", "Speedrun Practice",
                          "Weekend Marathons", "Retro Collection", "Family Night"};
    GameEntry e = headerEntry("Alpha");
    e.description = std::string(
        "A long synopsis that wraps over several lines of the About card, as downloaded descriptions do. ") +
        "It goes on about the campaign, the squads, the wargear and the multiplayer modes for a while longer.";
    e.notes = "Try the Chaos campaign next; the last mission needs the Force Commander at level 20.";
    e.isSteamGame = false;
    e.steamAppId = 0;
    e.exeRel = "bin/DawnOfWar2ChaosRising.exe";
    for (float width : {900.0f, 1100.0f, 1280.0f}) {
        const std::string what = "at " + std::to_string(int(width));
        FontedApp a({e}, ImVec2(width, 1400), config);
        a.app().selectGame("g1");
        a.app().detailPageOpen = true;
        QuillonApp* app = &a.app();
        drawInWindow(*a.f, [app] { app->renderGameDetailPage(*app->findGameById("g1"), 1.0); }, width);
        ImGuiWindow* about = windowNamed("##DetAboutCard");
        ImGuiWindow* details = windowNamed("##DetMetaRight");
        ASSERT_TRUE(about && details) << what;
        EXPECT_EQ(about->ScrollMax.y, 0.0f) << what;
        EXPECT_EQ(details->ScrollMax.y, 0.0f) << what;
        const ImRect aboutRect = about->Rect(), detailsRect = details->Rect();
        std::vector<const UiItem*> boxes;
        for (const UiItem& it : a.ui().items()) {
            const bool collection = it.label.find("##detCol") != std::string::npos;
            const bool link = it.label.find("##DetQuick") != std::string::npos;
            if (collection) boxes.push_back(&it);
            if (collection || link)
                EXPECT_TRUE(aboutRect.Contains(ImRect(it.min, it.max))) << what << ": " << describe(it)
                                                                        << " outside the About card";
        }
        ASSERT_EQ(boxes.size(), 7u) << what;
        for (const char* row : {"Added", "Executable"}) {
            const std::vector<TextRun> runs = runsStartingWith(textRuns(), row);
            ASSERT_EQ(runs.size(), 1u) << what << " " << row;
            EXPECT_TRUE(detailsRect.Contains(ImRect(runs[0].min, runs[0].max))) << what << ": " << describe(runs[0]);
        }
        a.ui().clickAt(boxes.back()->center());
        EXPECT_TRUE(a.app().gameInCollection(*a.app().findGameById("g1"), "Family Night")) << what;
    }
}

}  // namespace
}  // namespace ql::test
