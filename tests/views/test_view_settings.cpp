// The Launcher Settings view.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "hub_test_support.h"
#include "imgui_internal.h"

namespace ql::test {
namespace {

// Drives the Launcher Settings view and checks that switches, themes, the service key, folder
// buttons and the visibility table take effect at once and, where they should, reach the saved
// library. SettingsFixture loads a library holding this made-up key, whose text is easy to search
// for, and draws the view, so a test can click straight away. Its saved() waits for pending saves
// and reloads the file. Rescans and the key test run on workers, so tests wait for them with
// finishBackgroundWork or waitForToast before they look at results.
constexpr const char* kKey = "SGDB-SECRET-7f3a9c";

struct SettingsFixture;
void waitForToast(SettingsFixture& s, size_t before);

struct SettingsFixture {
    std::unique_ptr<AppFixture> f;
    explicit SettingsFixture(std::vector<GameEntry> games = {plainEntry("g1", "Game One")}) {
        LauncherConfig config;
        config.steamGridDbApiKey = kKey;
        f = std::make_unique<AppFixture>(libraryJsonWith(games, config));
        QuillonApp* a = f->app.get();
        drawTall(*f, [a] { a->renderSettingsView(); }, 3200.0f);
    }
    QuillonApp& app() { return *f->app; }
    HeadlessUi& ui() { return *f->ui; }
    // Reads the config back from disk. Without the wait it could see the file as it was before the
    // last change.
    LauncherConfig saved() {
        LauncherConfig config;
        std::vector<GameEntry> games;
        f->app->waitForSaves();
        loadLibrary(f->root(), config, games);
        return config;
    }
};

// Frames until a notification beyond the first `before` arrives (the key
// test reports from the metadata worker).
void waitForToast(SettingsFixture& s, size_t before) {
    // Gives up after 1500 rounds of 10 ms, so about 15 seconds plus the time spent drawing. A
    // timeout is not reported here; the caller notices it when it checks the newest toast.
    for (int i = 0; i < 1500 && s.app().messageLog.size() <= before; ++i) {
        s.ui().frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(ViewSettings, SwitchesSaveAtOnceExceptTheTemporaryOne) {
    SettingsFixture s;
    struct Case {
        const char* label;
        // A pointer to member lets one loop read the same setting from the running config and from
        // the reloaded one.
        bool LauncherConfig::*field;
    } cases[] = {
        {"Minimize Lumaro while a game is running", &LauncherConfig::minimizeOnLaunch},
        {"Check on startup", &LauncherConfig::checkUpdatesOnStartup},
        {"Show Left Menu Sidebar (Ctrl+B)", &LauncherConfig::showSidebar},
        {"Automatically backup existing saves before importing saves from another PC",
         &LauncherConfig::autoBackupBeforeSaveImport},
        {"Subtle controller rumble feedback on navigation & launch", &LauncherConfig::controllerRumbleFeedback},
    };
    for (const Case& c : cases) {
        // The expected value is the opposite of what was there, so the loop does not depend on the
        // defaults.
        const bool before = s.app().config.*c.field;
        ASSERT_TRUE(s.ui().click(c.label)) << c.label;
        EXPECT_EQ(s.app().config.*c.field, !before) << c.label;
        EXPECT_EQ(s.saved().*c.field, !before) << c.label;
    }
    s.app().waitForSaves();
    // Taken once the saves from the loop are done. The temporary switch lives in the app and not
    // in the config, so the file must stay the same to the byte.
    const std::string before = readFile(s.f->dir.sub("lumaro.json"));
    ASSERT_TRUE(s.ui().click("Temporarily display hidden items in Library grid"));
    EXPECT_TRUE(s.app().showHiddenTemporarily);
    s.app().waitForSaves();
    EXPECT_EQ(readFile(s.f->dir.sub("lumaro.json")), before);
}

// Turns off each of the four sources in turn. The switched-off source is not what finds the new
// game: the portable Games folder is still scanned, which makes the rescan visible.
TEST(ViewSettings, SourceSwitchesSaveThenRescan) {
    SettingsFixture s;
    const char* labels[] = {
        "Auto-detect Steam games installed on this PC (scans all Steam library drives)",
        "Auto-detect Other Launchers (Epic, GOG, EA, Ubisoft, Xbox, Battle.net, Amazon, itch.io, Heroic & Lutris)",
        "Auto-detect Linux Flatpak games & emulators",
        "Auto-scan Console ROMs (portable ROMs/ & custom emulator ROM folders)",
    };
    // Gives every round its own title, "Dropped Game 1" to "Dropped Game 4", so a game found by an
    // earlier rescan cannot satisfy a later check.
    int n = 0;
    for (const char* label : labels) {
        // A game dropped in since the last scan appears only through the rescan.
        const std::string title = "Dropped Game " + std::to_string(++n);
        // Windows executables begin with the two bytes MZ, and nothing more is written here.
        writeFile(s.f->dir.sub("Games/" + title + "/game.exe"), "MZ");
        ASSERT_TRUE(s.ui().click(label)) << label;
        s.app().finishBackgroundWork();  // the rescan runs on the worker
        const auto& games = s.app().games;
        EXPECT_TRUE(std::any_of(games.begin(), games.end(), [&](const GameEntry& e) { return e.title == title; }))
            << label;
    }
    const LauncherConfig saved = s.saved();
    // Each switch was clicked once, so false in all four means that they all started on.
    EXPECT_FALSE(saved.scanHostSteamGames);
    EXPECT_FALSE(saved.scanOtherStorefronts);
    EXPECT_FALSE(saved.scanFlatpaks);
    EXPECT_FALSE(saved.scanRoms);
}

TEST(ViewSettings, ThemeSwatchesApplySaveAndSaySo) {
    SettingsFixture s;
    // The first name comes twice on purpose: choosing the theme already in use must still apply,
    // save and report it.
    for (const char* name : {"Steam Cobalt Blue", "Steam Cobalt Blue", "Crimson Red"}) {
        // Read before the click. When Crimson Red is chosen this holds the blue theme's colour, so
        // the style must really have changed.
        const ImVec4 oldButton = ImGui::GetStyle().Colors[ImGuiCol_Button];
        ASSERT_TRUE(s.ui().click(name));
        EXPECT_EQ(newestToast(s.app()), std::string("Theme switched to ") + name);
        EXPECT_TRUE(sameColour(newestToastColour(s.app()), s.app().currentTheme().accentLight));
        EXPECT_EQ(s.saved().themePreset, s.app().config.themePreset);
        if (std::string(name) == "Crimson Red") {
            // The preset is saved as a number, so this pins the number each swatch stands for: 1
            // for Crimson Red and 2 for Steam Cobalt Blue.
            EXPECT_EQ(s.app().config.themePreset, 1);
            EXPECT_FALSE(sameColour(ImGui::GetStyle().Colors[ImGuiCol_Button], oldButton));
        } else {
            EXPECT_EQ(s.app().config.themePreset, 2);
        }
    }
}

TEST(ViewSettings, TheKeyStaysMaskedAndOutOfEveryDump) {
    SettingsFixture s;
    // Searches the drawn text, the item labels and the notifications for the key. The argument
    // names the stage, so a failure tells when the key turned up.
    auto keyNowhere = [&](const char* when) {
        EXPECT_EQ(s.ui().text().find(kKey), std::string::npos) << when;
        for (const auto& item : s.ui().items()) EXPECT_EQ(item.label.find(kKey), std::string::npos) << when;
        for (const auto& t : s.app().messageLog) EXPECT_EQ(t.text.find(kKey), std::string::npos) << when;
    };
    ASSERT_NE(s.ui().find("##SGDBKey"), nullptr);
    EXPECT_TRUE(s.ui().hasText("[ Show ]"));
    keyNowhere("masked");

    ASSERT_TRUE(s.ui().click("Show##SGDBShow"));
    // From here the field shows the key to the user, yet the text and labels captured from the
    // frames must still lack it.
    EXPECT_TRUE(s.app().showSteamGridDbKey);
    s.ui().frame();
    EXPECT_TRUE(s.ui().hasText("[ Hide ]"));
    keyNowhere("shown");

    // Editing stores the key on every keystroke, before any test.
    ASSERT_TRUE(s.ui().click("##SGDBKey"));
    // Moves the caret behind the stored key, so that Z is appended; without this it would go in
    // wherever the click had put the caret.
    s.ui().pressKey(ImGuiKey_End);
    s.ui().typeText("Z");
    EXPECT_EQ(s.app().config.steamGridDbApiKey, std::string(kKey) + "Z");
    EXPECT_EQ(s.saved().steamGridDbApiKey, std::string(kKey) + "Z");
    // The edited key still begins with the original one, so the same search covers it.
    keyNowhere("typed");

    // The service is a closed port here: the test fails, in amber, without the key.
    const size_t before = s.app().messageLog.size();
    ASSERT_TRUE(s.ui().click("Test Key"));
    waitForToast(s, before);
    EXPECT_EQ(newestToast(s.app()).rfind("Could not reach ", 0), 0u) << newestToast(s.app());
    EXPECT_TRUE(sameColour(newestToastColour(s.app()), toast::kAmber));
    keyNowhere("tested");
}

// A loopback server that takes every connection and never answers until
// hangUp closes them all.
class SilentServer {
public:
    // Any failed step returns before the thread starts and leaves the port at 0, which the test
    // checks. The destructor copes with that state: there is no thread to join, and the socket is
    // closed only if it was opened.
    SilentServer() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listen_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        // sin_port stays 0 from the initialiser, so the system picks a free port on bind, and
        // getsockname then tells which one it was.
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof addr;
        if (listen_ == INVALID_SOCKET || bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(listen_, 8) != 0 || getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                fd_set set;
                // select changes the set it is given, so the set is filled again on every round.
                FD_ZERO(&set);
                FD_SET(listen_, &set);
                // 50 ms. The timeout is what lets the loop look at stop_ again when no connection
                // arrives, so hangUp waits only briefly for the thread.
                timeval wait{0, 50000};
                // 1 means that a connection is waiting. A timeout gives 0 and an error a negative
                // value, and both just start the next round.
                if (select(0, &set, nullptr, nullptr, &wait) != 1) continue;
                const SOCKET c = accept(listen_, nullptr, nullptr);
                // The socket is kept open and never written to, so the client goes on waiting. It
                // is stored before it is counted.
                if (c != INVALID_SOCKET) held_.push_back(c), ++accepted_;
            }
        });
    }
    ~SilentServer() {
        hangUp();
        WSACleanup();
    }
    int port() const { return port_; }
    int accepted() const { return accepted_; }
    // May be called twice, as happens when a test hangs up and the destructor follows: the second
    // time the thread is no longer joinable, held_ is empty and listen_ is invalid.
    void hangUp() {
        stop_ = true;
        // The join must come before the sockets are closed. Until the thread ends it may still add
        // to held_ and wait on listen_, and no lock guards either of them.
        if (thread_.joinable()) thread_.join();
        for (SOCKET c : held_) closesocket(c);
        held_.clear();
        if (listen_ != INVALID_SOCKET) closesocket(listen_);
        listen_ = INVALID_SOCKET;
    }

private:
    SOCKET listen_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    // Atomic, since the test reads it while the thread counts; stop_ is atomic for the same reason
    // in the other direction.
    std::atomic<int> accepted_{0};
    std::vector<SOCKET> held_;  // touched by the thread until it is joined
    std::thread thread_;
};

TEST(ViewSettings, KeyTestRunsOnAWorkerWhileTheFramesKeepComing) {
    // Declared before the fixture, so it is destroyed after the app that connects to it.
    SilentServer server;
    ASSERT_GT(server.port(), 0);
    SettingsFixture s;
    const std::wstring base = L"http://127.0.0.1:" + std::to_wstring(server.port());
    // Set after the fixture is built and before the click, since the request must go to this
    // server. The variable belongs to the whole process and not just to this test.
    SetEnvironmentVariableW(L"LUMARO_SERVICE_BASE", base.c_str());
    const size_t before = s.app().messageLog.size();
    ASSERT_TRUE(s.ui().click("Test Key"));
    // The request is held by the server; meanwhile frames are drawn at once.
    int frames = 0;
    const auto t0 = std::chrono::steady_clock::now();
    // Frames go on until the request arrives, for at most 8 seconds; the assertion after the loop
    // tells the two ways out apart.
    while (server.accepted() == 0 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(8)) {
        s.ui().frame();
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(server.accepted(), 1);
    // The request is still unanswered. If it ran on the thread that draws, these 20 frames would
    // be stuck behind it.
    for (int i = 0; i < 20; ++i) s.ui().frame();
    EXPECT_TRUE(s.app().metadata.isKeyTesting());
    EXPECT_EQ(s.app().messageLog.size(), before);
    const UiItem* running = s.ui().find("Testing...");
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(s.ui().find("Test Key"), nullptr);
    s.ui().clickAt(running->center());  // disabled while it runs: no second request
    EXPECT_EQ(server.accepted(), 1);

    // The server hangs up: reported as today, and the button is back.
    server.hangUp();
    // Closing the held connections is what ends the request, and the worker then reports a
    // failure.
    waitForToast(s, before);
    useDeadServiceBase();
    EXPECT_EQ(newestToast(s.app()).rfind("Could not reach ", 0), 0u) << newestToast(s.app());
    EXPECT_TRUE(sameColour(newestToastColour(s.app()), toast::kAmber));
    s.ui().frame();
    EXPECT_NE(s.ui().find("Test Key"), nullptr);
    EXPECT_FALSE(s.app().metadata.isKeyTesting());
    // One key test gives exactly one notification; the click on the disabled button must not have
    // led to another.
    EXPECT_EQ(s.app().messageLog.size(), before + 1);
}

TEST(ViewSettings, VisibilitySwitchboardFlipsAndSaves) {
    GameEntry app = plainEntry("app1", "Tool App");
    app.isAppImage = true;
    GameEntry gone = plainEntry("st1", "Uninstalled Steam Game");
    gone.isSteamGame = true;
    gone.steamAppId = 4242;
    SettingsFixture s({plainEntry("g1", "Game One"), app});
    // Added to the running app after loading and then marked missing, so it is in the list of
    // games but must get no row in the table.
    s.app().games.push_back(gone);
    s.app().games.back().missing = true;
    s.ui().frame();
    EXPECT_FALSE(s.ui().hasText("Uninstalled Steam Game"));
    const auto& items = s.ui().items();
    // Two rows, both ON: g1 and the app entry. A third would mean that the missing Steam game was
    // listed.
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const UiItem& i) { return i.label == "ON##Vis"; }), 2);
    // The first match is g1's button. The states go from ON, ON to OFF, ON, so the only OFF button
    // clicked below is g1's again.
    ASSERT_TRUE(s.ui().click("ON##Vis"));
    std::vector<GameEntry> holder;
    EXPECT_TRUE(savedEntry(*s.f, "g1", holder)->hidden);
    s.ui().frame();
    ASSERT_TRUE(s.ui().click("OFF##Vis"));
    EXPECT_FALSE(savedEntry(*s.f, "g1", holder)->hidden);
}

// The scrolling region a window's name ends in, or null.
ImGuiWindow* childNamed(const char* part) {
    // ImGui keeps windows it no longer draws in this list, so Active is needed to skip them. The
    // name is searched for the part because a child's full name also contains its parent's.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if ((w->Flags & ImGuiWindowFlags_ChildWindow) && w->Active && std::strstr(w->Name, part)) return w;
    return nullptr;
}

// The wheel over the Visibility Manager table scrolls the table, and once
// the table is at its end (or its top) the same wheel moves the page on:
// turns with a pause between them, as a user's batches come.
TEST(ViewSettings, WheelOverTheVisibilityTableGoesOnToThePageAtTheTableEnds) {
    std::vector<GameEntry> games;
    // Forty rows are more than the table can show at once, so it has something to scroll; the
    // assertion on ScrollMax confirms it.
    for (int i = 0; i < 40; ++i) games.push_back(plainEntry("g" + std::to_string(i), "Game " + std::to_string(i)));
    AppFixture f(libraryJsonWith(games, LauncherConfig()));
    // The whole app is driven here instead of a single view on a tall surface, because the page
    // around the table must be scrollable as well.
    driveApp(*f.ui, *f.app);
    f.app->currentView = int32_t(MainView::Settings);
    f.ui->frames(3);
    ImGuiWindow* table = childNamed("##VisibilitySwitchboard");
    ASSERT_NE(table, nullptr);
    // Climbs from the table to the nearest window that can scroll. A ScrollMax of 0 means that the
    // content fits, so such windows are passed over.
    ImGuiWindow* page = table->ParentWindow;
    while (page && page->ScrollMax.y <= 0.0f) page = page->ParentWindow;
    ASSERT_NE(page, nullptr);
    ASSERT_GT(table->ScrollMax.y, 0.0f);
    // The page scrolled so the table's top is in view.
    ImGui::SetScrollY(page, page->Scroll.y + (table->Pos.y - page->InnerRect.Min.y) - 200.0f);
    // ImGui applies a scroll request when the window is next drawn, so frames must pass before
    // Scroll.y can be trusted. A table 900 pixels below the page's top edge asks for 700 more
    // scroll and ends up 200 below it, if the page can scroll that far.
    f.ui->frames(2);
    // Down first, then up. The second pass begins with the table at its end, so it has the full
    // way back to go.
    for (float turn : {-1.0f, 1.0f}) {
        const float pageBefore = page->Scroll.y;
        // Worked out anew for each direction, because the page has moved at the end of the first
        // pass and taken the table with it.
        const ImVec2 over(table->Pos.x + table->Size.x * 0.5f, table->Pos.y + 30.0f);
        bool tableAtEnd = false;
        // Sixty turns are the limit, so a table that never reaches its end fails the assertion
        // below instead of looping forever.
        for (int i = 0; i < 60 && !tableAtEnd; ++i) {
            f.ui->frame(1.0f);  // the pause between batches
            f.ui->scrollWheel(over, turn);
            tableAtEnd = turn < 0 ? table->Scroll.y >= table->ScrollMax.y : table->Scroll.y <= 0.0f;
        }
        ASSERT_TRUE(tableAtEnd) << "turn " << turn;
        // As long as the table could still move, the page must not have moved at all.
        EXPECT_FLOAT_EQ(page->Scroll.y, pageBefore) << "the table took the wheel first, turn " << turn;
        // ImGui keeps sending the wheel to the window it scrolled last for a short time. The pause
        // ends that, so the next turn can go to the page.
        f.ui->frame(1.0f);
        f.ui->scrollWheel(over, turn);
        f.ui->frame();
        EXPECT_NE(page->Scroll.y, pageBefore) << "the page stood still, turn " << turn;
    }
}

// The add and remove buttons only leave a request in the app, which the test reads and never
// carries out. The open buttons act at once, and a folder that does not exist gives a toast
// instead.
TEST(ViewSettings, FolderButtonsRequestTheTickAndOpenOnlyExistingFolders) {
    SettingsFixture s;
    CaughtOpens opens;
    ASSERT_TRUE(s.ui().click("+ Add Custom Games Folder..."));
    EXPECT_TRUE(s.app().pendingAddFolderDialog);
    // Withdrawn by hand, so that the frames drawn below do not find the request still standing.
    s.app().pendingAddFolderDialog = false;

    s.app().config.customGamesDirs = {s.f->dir.sub("NoSuchFolder")};
    s.ui().frame();
    ASSERT_TRUE(s.ui().click("Open##SetCDir"));
    EXPECT_TRUE(opens.targets.empty());
    EXPECT_EQ(newestToast(s.app()), "Folder not found: " + s.f->dir.sub("NoSuchFolder"));
    ASSERT_TRUE(s.ui().click("Remove##SetCDir"));
    EXPECT_EQ(s.app().pendingRemoveFolder, s.f->dir.sub("NoSuchFolder"));

    ASSERT_TRUE(s.ui().click("Open Portable Root"));
    // Still only one target, so the earlier click on the missing folder added none.
    ASSERT_EQ(opens.targets.size(), 1u);
    EXPECT_EQ(opens.targets[0], s.f->root());
}

// Sets the fields of updateResult one after another without clearing the earlier ones, so it also
// fixes which state wins when several are set.
TEST(ViewSettings, UpdateStatusLine) {
    SettingsFixture s;
    EXPECT_TRUE(s.ui().hasText("Current version: v2.0.0"));
    s.app().updateResult.completed = true;
    s.ui().frame();
    EXPECT_TRUE(s.ui().hasText("Up to date (v2.0.0)"));
    // completed is still true, yet a failed check must not claim to be up to date, so the plain
    // version line comes back.
    s.app().updateResult.failed = true;
    s.ui().frame();
    EXPECT_TRUE(s.ui().hasText("Current version: v2.0.0"));
    // failed stays set, so an available update must be shown in spite of it. The stored version
    // has no "v"; the view adds it, turning 2.1.0 into v2.1.0.
    s.app().updateResult.updateAvailable = true;
    s.app().updateResult.latestVersion = "2.1.0";
    s.ui().frame();
    EXPECT_TRUE(s.ui().hasText("New version v2.1.0 available!"));
}

}  // namespace
}  // namespace ql::test
