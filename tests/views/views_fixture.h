// A launcher on a fixture library for the screen tests: a quiet
// configuration (no start-up scans, watches or network), entries built in
// code, and what the screens hand to the desktop caught instead of opened.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "library/library_file.h"
#include "library/records.h"
#include "support/temp_dir.h"
#include "ui/app_fixture.h"
#include "views/view_open.h"

namespace ql::test {

inline LauncherConfig quietConfig() {
    LauncherConfig c;
    c.autoScanOnStartup = false;
    c.autoWatchGamesDir = false;
    c.autoFetchMetadata = false;
    c.checkUpdatesOnStartup = false;
    c.scanHostSteamGames = false;
    c.scanFlatpaks = false;
    c.scanOtherStorefronts = false;
    c.scanRoms = false;
    c.enableControllerNav = true;
    return c;
}

inline GameEntry game(const std::string& id, const std::string& title) {
    GameEntry e;
    e.id = id;
    e.title = title;
    e.folderRel = id;
    e.accentHue = computeAccentHue(id);
    return e;
}

// The library file text saveLibrary writes for these records.
inline std::string libraryJson(const LauncherConfig& config, const std::vector<GameEntry>& games) {
    TempDir tmp;
    saveLibrary(tmp.str(), config, games);
    return readFile(tmp.sub("lumaro.json"));
}

struct ViewsFixture {
    std::vector<std::string> opened;
    AppFixture f;

    ViewsFixture(const LauncherConfig& config, const std::vector<GameEntry>& games)
        : f(libraryJson(config, games)) {
        setDesktopOpenerForTests([this](const std::string& t) { opened.push_back(t); });
    }
    ~ViewsFixture() { setDesktopOpenerForTests({}); }

    QuillonApp& app() { return *f.app; }
    HeadlessUi& ui() { return *f.ui; }

    // The library as saved on disk now.
    bool reload(LauncherConfig& config, std::vector<GameEntry>& games) const {
        f.app->waitForSaves();
        return loadLibrary(f.root(), config, games);
    }
    GameEntry savedEntry(const std::string& id) const {
        f.app->waitForSaves();
        LauncherConfig c;
        std::vector<GameEntry> g;
        loadLibrary(f.root(), c, g);
        for (auto& e : g)
            if (e.id == id) return e;
        return {};
    }
    LauncherConfig savedConfig() const {
        f.app->waitForSaves();
        LauncherConfig c;
        std::vector<GameEntry> g;
        loadLibrary(f.root(), c, g);
        return c;
    }
    bool hasToast(const std::string& text) const {
        for (const auto& m : f.app->messageLog)
            if (m.text == text) return true;
        return false;
    }
};

// Ids that two separate items of the last frame share. ImGui itself adds a
// multi-line text field twice (its frame and the box inside it): an item
// nested in another of the same id is not a second item.
inline std::vector<std::string> duplicateIds(const HeadlessUi& ui) {
    std::map<ImGuiID, const UiItem*> seen;
    std::vector<std::string> dups;
    auto contains = [](const UiItem& a, const UiItem& b) {
        return a.min.x <= b.min.x && a.min.y <= b.min.y && a.max.x >= b.max.x && a.max.y >= b.max.y;
    };
    for (const auto& it : ui.items()) {
        auto [pos, fresh] = seen.emplace(it.id, &it);
        if (fresh || contains(*pos->second, it) || contains(it, *pos->second)) continue;
        dups.push_back(it.label.empty() ? std::to_string(it.id) : it.label);
    }
    return dups;
}

// Items whose whole label is `label` (ids of rows drawn with text on top).
inline std::vector<const UiItem*> itemsLabelled(const HeadlessUi& ui, const std::string& label) {
    std::vector<const UiItem*> out;
    for (const auto& it : ui.items())
        if (it.label == label) out.push_back(&it);
    return out;
}

}  // namespace ql::test
