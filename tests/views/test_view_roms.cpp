// The ROMs & Emulators view.
#include <gtest/gtest.h>

#include <algorithm>

#include "hub_test_support.h"
#include "platform/fs_nofollow.h"

namespace ql::test {
namespace {

// Checks the ROMs view on a library without games: built-in emulator profiles, the ROM scan, the
// folder button and auto-detection, judged by toasts, folders on disk and the reloaded library.
// The fixture owns the app, and a test must call draw before its first click. Config changed
// before draw is what the first frame sees, while later changes need another frame.
struct RomsFixture {
    AppFixture f{libraryJsonWith({})};
    QuillonApp& app() { return *f.app; }
    void draw() {
        QuillonApp* a = f.app.get();
        drawTall(f, [a] { a->renderRomsHubView(); }, 2400.0f);
    }
    // Points into config.emulators, so the result is good only until that vector changes. Drawing
    // the view can add profiles, so look the profile up again after a draw.
    EmulatorProfile* profile(const std::string& id) {
        for (auto& p : app().config.emulators)
            if (p.id == id) return &p;
        return nullptr;
    }
};

TEST(ViewRoms, BuiltInProfilesComeBackAndEditsSaveAtOnce) {
    RomsFixture r;
    auto& emus = r.app().config.emulators;
    ASSERT_FALSE(emus.empty());
    // Copied, since the erase below and the profile that comes back may move the elements.
    const std::string firstId = emus.front().id;
    // Removing a built-in profile before the first draw sets up the check that drawing puts it
    // back.
    emus.erase(std::remove_if(emus.begin(), emus.end(), [](const EmulatorProfile& p) { return p.id == "psp"; }),
               emus.end());
    r.draw();
    ASSERT_NE(r.profile("psp"), nullptr);
    EXPECT_TRUE(r.f.ui->hasText("Extensions: .iso,.cso,.chd,.pbp"));

    // The first card's emulator field.
    ASSERT_TRUE(r.f.ui->click("##EmuPath"));
    r.f.ui->typeText("C:\\Emu\\run.exe");
    LauncherConfig saved;
    std::vector<GameEntry> games;
    r.f.app->waitForSaves();
    ASSERT_TRUE(loadLibrary(r.f.root(), saved, games));
    const auto it = std::find_if(saved.emulators.begin(), saved.emulators.end(),
                                 [&](const EmulatorProfile& p) { return p.id == firstId; });
    ASSERT_NE(it, saved.emulators.end());
    EXPECT_EQ(it->emulatorPath, "C:\\Emu\\run.exe");
    EXPECT_EQ(r.profile(firstId)->emulatorPath, "C:\\Emu\\run.exe");
}

TEST(ViewRoms, ScanAddsRomEntriesAndReportsTheCounts) {
    RomsFixture r;
    r.app().config.autoFetchMetadata = false;
    writeFile(r.f.dir.sub("ROMs/ps2/Shadow Run (USA).iso"), "rom");
    r.draw();
    ASSERT_TRUE(r.f.ui->click("Scan ROMs Now"));
    EXPECT_EQ(newestToast(r.app()), "ROM scan finished: +1 new, 0 existing");
    EXPECT_TRUE(sameColour(newestToastColour(r.app()), r.app().currentTheme().accentLight));
    const auto rom = std::find_if(r.app().games.begin(), r.app().games.end(),
                                  [](const GameEntry& e) { return e.sourceStore == "rom"; });
    ASSERT_NE(rom, r.app().games.end());
    EXPECT_EQ(savedGames(r.f).size(), r.app().games.size());

    // The same file is still there, so the second scan must match it to its entry instead of
    // adding it twice: +1 new, 0 existing becomes +0 new, 1 existing.
    ASSERT_TRUE(r.f.ui->click("Scan ROMs Now"));
    EXPECT_EQ(newestToast(r.app()), "ROM scan finished: +0 new, 1 existing");
}

TEST(ViewRoms, OpenRomsFolderCreatesThePortableOrTheChosenFolder) {
    RomsFixture r;
    CaughtOpens opens;
    const std::string firstId = r.app().config.emulators.front().id;
    r.draw();
    // Each click by this label is expected to act on the first card, which belongs to
    // emulators.front(). With no romsDir of its own, its folder is ROMs/ plus the profile's id.
    ASSERT_TRUE(r.f.ui->click("Open ROMs Folder##OpenR"));
    EXPECT_TRUE(isDirectoryFollow(r.f.dir.sub("ROMs/" + firstId)));
    ASSERT_EQ(opens.targets.size(), 1u);

    TempDir own;
    // A romsDir on the profile takes the place of the portable folder. It does not exist yet, so
    // the click must create it too.
    r.app().config.emulators.front().romsDir = own.sub("my roms");
    r.f.ui->frame();
    ASSERT_TRUE(r.f.ui->click("Open ROMs Folder##OpenR"));
    EXPECT_TRUE(isDirectoryFollow(own.sub("my roms")));
    ASSERT_EQ(opens.targets.size(), 2u);
    EXPECT_NE(opens.targets[1].find("my roms"), std::string::npos);
}

TEST(ViewRoms, AutoDetectReportsInTheAccentEvenWhenNothingIsNew) {
    RomsFixture r;
    r.draw();
    ASSERT_TRUE(r.f.ui->click("Auto-Detect Installed Emulators"));
    const std::string text = newestToast(r.app());
    // Which emulators are installed depends on the machine, so either wording passes; the colour
    // must be the same for both.
    EXPECT_TRUE(text.rfind("No new unlinked", 0) == 0 || text.rfind("Auto-linked ", 0) == 0) << text;
    EXPECT_TRUE(sameColour(newestToastColour(r.app()), r.app().currentTheme().accentLight));
}

}  // namespace
}  // namespace ql::test
