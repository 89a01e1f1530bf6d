// The window frame through headless frames: shortcuts, top bar popups and
// toggles, the messages log, the update button, the footer's link and the
// controller bar.
#include <gtest/gtest.h>

#include "app/app.h"
#include "imgui_internal.h"
#include "views_fixture.h"

namespace ql::test {
namespace {

// Three entries with two different genres; the last one keeps whatever genre game() gives it.
std::vector<GameEntry> someGames() {
    std::vector<GameEntry> g = {game("alpha", "Alpha"), game("beta", "Beta"), game("gamma", "Gamma")};
    g[0].genre = "Action";
    g[1].genre = "Puzzle";
    return g;
}

// GoogleTest builds a new object for every test, so config and library changes do not carry over.
// The frames in SetUp make sure that a layout is already there for the first lookup or click.
struct Frame : ::testing::Test {
    ViewsFixture v{quietConfig(), someGames()};
    void SetUp() override { v.ui().frames(2); }
    void ctrlKey(ImGuiKey key) {
        // The modifier goes down before the key and comes up after it. The last frame lets ImGui
        // take in the release, so that Ctrl is not still held for the next key.
        ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, true);
        v.ui().pressKey(key);
        ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, false);
        v.ui().frame();
    }
};

TEST_F(Frame, ShortcutsToggleAndSaveAtOnce) {
    QuillonApp& app = v.app();
    ctrlKey(ImGuiKey_B);
    EXPECT_FALSE(app.config.showSidebar);
    EXPECT_FALSE(v.savedConfig().showSidebar);
    EXPECT_EQ(v.ui().find("##side  All Games"), nullptr);
    ctrlKey(ImGuiKey_B);
    EXPECT_TRUE(v.savedConfig().showSidebar);
    ctrlKey(ImGuiKey_I);
    EXPECT_FALSE(v.savedConfig().showInspector);
    ctrlKey(ImGuiKey_I);
    EXPECT_TRUE(v.savedConfig().showInspector);

    // Starts away from the library, to show that Ctrl+F switches the view as well as moving the
    // keyboard to the search box.
    app.currentView = int32_t(MainView::Settings);
    ctrlKey(ImGuiKey_F);
    EXPECT_EQ(app.currentView, int32_t(MainView::Library));
    EXPECT_FALSE(app.focusSearchRequest);  // consumed by the search box
    EXPECT_TRUE(ImGui::GetIO().WantTextInput);
}

TEST_F(Frame, EscapeClosesDetailPageUnlessTypingOrPopupOpen) {
    QuillonApp& app = v.app();
    app.selectedGameId = "alpha";
    app.detailPageOpen = true;
    v.ui().frame();
    // While the search box has the keyboard, Escape belongs to it.
    ASSERT_TRUE(v.ui().click("##SearchGames"));
    // Without this the Escape below would prove nothing, since the page is kept open only while a
    // text box has the keyboard.
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    v.ui().pressKey(ImGuiKey_Escape);
    EXPECT_TRUE(app.detailPageOpen);
    // With a popup open, Escape closes the popup only.
    v.ui().frames(2);
    ASSERT_TRUE(v.ui().click("View  v"));
    // The flag may lag behind the click by a frame. If it is not set yet, the comma expression
    // draws one more frame and then reads it again.
    ASSERT_TRUE(app.anyPopupOpen || (v.ui().frame(), app.anyPopupOpen));
    v.ui().pressKey(ImGuiKey_Escape);
    EXPECT_TRUE(app.detailPageOpen);
    // The closed popup has to be gone from the app's state before the next Escape can reach the
    // page.
    v.ui().frames(2);
    v.ui().pressKey(ImGuiKey_Escape);
    EXPECT_FALSE(app.detailPageOpen);
}

TEST_F(Frame, DetailPageOfVanishedEntryCloses) {
    QuillonApp& app = v.app();
    app.selectedGameId = "nobody";
    app.detailPageOpen = true;
    v.ui().frame();
    EXPECT_FALSE(app.detailPageOpen);
}

TEST_F(Frame, ViewPopupLayoutFocusModeAndSpotlight) {
    QuillonApp& app = v.app();
    app.config.showSidebar = false;  // only the sidebar hidden: focus mode hides both
    v.ui().frame();
    ASSERT_TRUE(v.ui().click("View  v"));
    // Focus mode treats the two panels as a pair. From sidebar hidden and inspector shown, the
    // first click hides both and the second shows both; the mixed state from before does not come
    // back.
    ASSERT_TRUE(v.ui().click("Games-Only Focus Mode"));
    EXPECT_FALSE(app.config.showSidebar);
    EXPECT_FALSE(v.savedConfig().showInspector);
    ASSERT_TRUE(v.ui().click("View  v"));
    ASSERT_TRUE(v.ui().click("Games-Only Focus Mode"));
    EXPECT_TRUE(v.savedConfig().showSidebar);
    EXPECT_TRUE(v.savedConfig().showInspector);
    ASSERT_TRUE(v.ui().click("View  v"));
    EXPECT_NE(v.ui().find("##PopCardScale"), nullptr);
    EXPECT_TRUE(v.ui().hasText("Poster Size 100%"));
    ASSERT_TRUE(v.ui().click("Compact List"));
    // Layout 1 is the compact list. The poster size slider, present in the popup a moment ago, is
    // then left out.
    EXPECT_EQ(v.savedConfig().layoutMode, 1);
    ASSERT_TRUE(v.ui().click("View  v"));
    EXPECT_EQ(v.ui().find("##PopCardScale"), nullptr);  // grid only
    ASSERT_TRUE(v.ui().click("Show 'Continue Playing' Spotlight"));
    EXPECT_FALSE(v.savedConfig().showHeroSpotlight);
}

TEST_F(Frame, MetadataPopupNeverShowsTheKey) {
    QuillonApp& app = v.app();
    const std::string key = "SGDB-SECRET-0123456789";
    // The key is put in both the config and the edit buffer, so that drawing it from either place
    // would be caught.
    app.config.steamGridDbApiKey = key;
    app.editBuffers.steamGridDbApiKey = key;
    v.ui().frame();
    ASSERT_TRUE(v.ui().click("Metadata  v"));
    v.ui().frame();
    EXPECT_TRUE(v.ui().hasText("SteamGridDB API Key (Configured)..."));
    EXPECT_EQ(v.ui().text().find(key), std::string::npos);
    ASSERT_TRUE(v.ui().click("Prefer SteamGridDB for Covers & Heroes"));
    EXPECT_FALSE(v.savedConfig().preferSteamGridDB);
    ASSERT_TRUE(v.ui().click("Metadata  v"));
    v.ui().frame();
    // Hovering the row brings up whatever tooltip it has, and the drawn text is searched for the
    // key once more.
    v.ui().hover(v.ui().find("SteamGridDB API Key (Configured)...")->center());
    EXPECT_EQ(v.ui().text().find(key), std::string::npos);
    ASSERT_TRUE(v.ui().click("SteamGridDB API Key (Configured)..."));
    EXPECT_EQ(app.currentView, int32_t(MainView::Settings));
    // The key must not reach the message log either, since its entries are shown on screen.
    for (const auto& m : app.messageLog) EXPECT_EQ(m.text.find(key), std::string::npos);
}

TEST_F(Frame, MessagesButtonShowsNewestAndOpensLog) {
    QuillonApp& app = v.app();
    // Of 150 messages only the newest 40 are kept, numbers 110 to 149. That is why 149 is expected
    // on the button and 110 is looked for in the opened log. The "%s" and "%n" in the text must be
    // drawn as they are.
    for (int i = 0; i < 150; ++i) app.pushToast("note %s %n " + std::to_string(i), toast::kGreen, 2.0);
    v.ui().frame();
    EXPECT_EQ(app.messageLog.size(), 40u);
    EXPECT_TRUE(v.ui().hasText("note %s %n 149"));  // newest, drawn literally
    ASSERT_TRUE(v.ui().click("##TopMessagesBtn"));
    v.ui().frame();
    // Opening the log counts as reading it, so the unread counter is back at zero.
    EXPECT_EQ(app.unreadMessages, 0);
    EXPECT_TRUE(v.ui().hasText("Messages & Activity"));
    EXPECT_TRUE(v.ui().hasText("note %s %n 110"));
    const UiItem* clear = v.ui().find("Clear##ClrTopMsgs");
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(v.ui().click("Clear##ClrTopMsgs"));
    EXPECT_TRUE(app.messageLog.empty());
    v.ui().frame();
    EXPECT_TRUE(v.ui().hasText("No messages yet. Activity notifications appear here."));
}

TEST_F(Frame, FeedLinksOpenOnlyAsHttp) {
    QuillonApp& app = v.app();
    // opened is the link that must really be used. An http or https adUrl is passed on unchanged;
    // a file link, a disk path or an empty one gives way to the app's own advertising page.
    struct Case {
        std::string adUrl, opened;
    };
    const Case cases[] = {
        {"https://sponsor.example/deal", "https://sponsor.example/deal"},
        {"http://sponsor.example", "http://sponsor.example"},
        {"file:///C:/Windows/System32/calc.exe", "https://lumaro.app/advertise"},
        {"C:\\Windows\\System32\\calc.exe", "https://lumaro.app/advertise"},
        {"", "https://lumaro.app/advertise"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that exactly one opening per click can be checked.
        v.opened.clear();
        app.updateResult.adText = "Sponsor %s ##x";
        app.updateResult.adUrl = c.adUrl;
        v.ui().frame();
        ASSERT_TRUE(v.ui().click("##AdBannerSlot"));
        ASSERT_EQ(v.opened.size(), 1u) << c.adUrl;
        EXPECT_EQ(v.opened[0], c.opened);
        EXPECT_TRUE(v.hasToast("Opening " + c.opened));
        EXPECT_TRUE(v.ui().hasText("Sponsor %s ##x"));
    }
    // With no text from the feed, the slot falls back to its own line.
    app.updateResult.adText.clear();
    v.ui().frame();
    EXPECT_TRUE(v.ui().hasText("You could Advertise here"));

    // The update button: a feed link that is not http(s) opens the maker's page.
    app.updateResult.updateAvailable = true;
    app.updateResult.latestVersion = "9.9";
    app.updateResult.downloadUrl = "C:\\evil\\setup.exe";
    v.opened.clear();
    v.ui().frame();
    ASSERT_TRUE(v.ui().click("##UpdateBtn"));
    ASSERT_EQ(v.opened.size(), 1u);
    EXPECT_EQ(v.opened[0], "https://lumaro.app/download");
    app.updateResult.downloadUrl = "https://lumaro.app/get/9.9";
    ASSERT_TRUE(v.ui().click("##UpdateBtn"));
    // The list was not cleared between the two clicks, so it now holds both links and the newer
    // one is at index 1.
    ASSERT_EQ(v.opened.size(), 2u);
    EXPECT_EQ(v.opened[1], "https://lumaro.app/get/9.9");
}

TEST_F(Frame, ControllerBarShowsNameCutAndContextPrompts) {
    QuillonApp& app = v.app();
    EXPECT_EQ(v.ui().find("##ControllerBar"), nullptr);
    ConnectedController pad;
    pad.instanceId = 7;
    // 28 Ns, the two bytes of the accented letter and "xyz" make 33 bytes. The expected label is
    // 27 Ns and three dots, 30 bytes in all, so the letter is dropped whole and never split.
    pad.name = std::string(28, 'N') + "\xC3\xA9" + "xyz";  // 33 bytes, a 2-byte letter across the cut
    pad.familyLabel = "Xbox";
    app.gamepad.controllers.push_back(pad);
    // The id must equal the pad's instanceId, because that is what ties the active pad to its
    // record in the list.
    app.gamepad.activeInstanceId = 7;
    v.ui().frame();
    EXPECT_TRUE(v.ui().hasText("[Xbox]"));
    EXPECT_TRUE(v.ui().hasText(std::string(27, 'N') + "..."));
    EXPECT_TRUE(v.ui().hasText("Quick Play"));
    // With the sidebar holding the pad's focus, the bar changes its prompts to match.
    app.sidebarPadFocus = true;
    v.ui().frame();
    EXPECT_TRUE(v.ui().hasText("Choose Heading"));
    app.gamepad.controllers.clear();
}

TEST_F(Frame, EveryButtonPopupOpensJustBelowItsButtonByMouseOrController) {
    QuillonApp& app = v.app();
    struct Case {
        const char* button;
        bool detailPage;
        bool byController;  // opened by the controller's request, the mouse elsewhere
    } cases[] = {
        {"View  v##ViewDrop", false, false},   {"Metadata  v##MetaDrop", false, false},
        {"##TopMessagesBtn", false, false},    {"+ New##NewCol", false, false},
        {"...##DetMore", true, false},         {"...##DetMore", true, true},
    };
    for (const Case& c : cases) {
        // Closes what the previous case left open, from the lowest level up; false tells ImGui not
        // to hand the focus back to the window underneath.
        if (!GImGui->OpenPopupStack.empty()) ImGui::ClosePopupToLevel(0, false);
        app.selectedGameId = "beta";
        app.detailPageOpen = c.detailPage;
        // Parks the mouse in the bottom left corner. In the controller case it stays there, so a
        // popup placed at the mouse would fail the position checks below.
        v.ui().hover(ImVec2(4, ImGui::GetIO().DisplaySize.y - 4));
        v.ui().frames(2);
        const UiItem* found = v.ui().find(c.button);
        ASSERT_NE(found, nullptr) << c.button;
        // Copied, because the click and the frames after it replace the drawn items, and the
        // button's edges are still needed for the checks.
        const UiItem button = *found;
        if (c.byController) app.moreMenuOpenRequest = true;
        else v.ui().clickAt(button.center());
        v.ui().frames(3);
        ASSERT_FALSE(GImGui->OpenPopupStack.empty()) << c.button;
        const ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
        ASSERT_NE(popup, nullptr) << c.button;
        // The popup's top must lie between the button's lower edge and one font height below it,
        // and the two must overlap sideways. With a button ending at y = 40 and a 16 pixel font,
        // the range would be 40 to 56.
        EXPECT_GE(popup->Pos.y, button.max.y) << c.button;
        EXPECT_LE(popup->Pos.y, button.max.y + ImGui::GetFontSize()) << c.button;
        EXPECT_LT(popup->Pos.x, button.max.x) << c.button;
        EXPECT_GT(popup->Pos.x + popup->Size.x, button.min.x) << c.button;
    }
}

// ImGui tells widgets apart by id alone, so two with the same id would share clicks and focus. The
// collections are there to add the rows that are drawn once per collection.
TEST_F(Frame, NoDuplicateIdsWithPopupsOpen) {
    QuillonApp& app = v.app();
    app.config.collections = {"One", "Two"};
    app.games[0].collections = {"One"};
    for (const char* popup : {"View  v", "Metadata  v", "##TopMessagesBtn"}) {
        ASSERT_TRUE(v.ui().click(popup));
        v.ui().frame();
        EXPECT_EQ(duplicateIds(v.ui()), std::vector<std::string>{}) << popup;
        // Closes this popup so that the next button can be clicked.
        v.ui().pressKey(ImGuiKey_Escape);
    }
    // Walks through views 0 to 4 by number, with two frames each, so that the ids checked belong
    // to the new view.
    for (int view = 0; view <= 4; ++view) {
        app.currentView = view;
        v.ui().frames(2);
        EXPECT_EQ(duplicateIds(v.ui()), std::vector<std::string>{}) << view;
    }
}

}  // namespace
}  // namespace ql::test
