// Library store: saveLibrary / loadLibrary of 10,000 realistic entries, and the
// throughput of our JSON reader and writer against nlohmann-json on the same
// text in the same run. One line per figure.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "library/json.h"
#include "library/layout.h"
#include "library/library_file.h"
#include "platform/host.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best of `rounds` runs, in milliseconds: the least disturbed measurement.
double bestMs(int rounds, const std::function<void()>& fn) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        fn();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        best = std::min(best, ms);
    }
    return best;
}

const char* const kTitles[] = {
    "Caf\xC3\xA9 Racer",                                 "Pok\xC3\xA9mon Adventure",
    "\xC5\x8Ckami HD",                                   "\xD0\x92\xD0\xB5\xD0\xB4\xD1\x8C\xD0\xBC\xD0\xB0\xD0\xBA 3",
    "\xE5\xA4\xA9\xE7\xA9\xBA\xE3\x81\xAE\xE5\x9F\x8E",  "Stra\xC3\x9F" "enk\xC3\xB6nig",
    "Half-Life 2: Episode Two",                          "\xEC\x8A\xA4\xED\x83\x80\xED\x81\xAC\xEB\x9E\x98\xED\x94\x84\xED\x8A\xB8",
    "S\xC3\xA3o Paulo Drift \xF0\x9F\x8F\x8E",           "Portal 2",
};

ql::GameEntry realisticEntry(int i) {
    ql::GameEntry e;
    const std::string n = std::to_string(i);
    e.title = std::string(kTitles[i % std::size(kTitles)]) + " " + n;
    e.id = (i % 3 == 0 ? "steam_" : "") + ql::makeSlug(e.title);
    e.folderRel = e.title;
    e.exeRel = "Binaries/Win64/Game-Win64-Shipping.exe";
    e.candidateExes = {e.exeRel, "Launcher.exe", "Tools/CrashReporter.exe"};
    e.coverRel = "Covers/" + e.id + ".jpg";
    e.heroRel = "Covers/Heroes/" + e.id + ".jpg";
    e.launchArgs = "-dx12 -skipintro";
    e.envVars = "DXVK_HUD=fps;PROTON_LOG=1";
    e.notes = "Beat the first boss on hard. \xE2\x80\x94 remember the \xE2\x80\x9Csecret\xE2\x80\x9D door.";
    e.genre = "Action, Adventure, RPG";
    e.developer = "Studio \xC3\x89toile " + n;
    e.publisher = "Publisher \xE6\xA0\xAA\xE5\xBC\x8F\xE4\xBC\x9A\xE7\xA4\xBE";
    e.releaseDate = "Nov 10, 2022";
    e.description =
        "An open world full of secrets: explore ruined cities, forge alliances and fight across a continent at war. "
        "Features a branching story, \"living\" towns, seasons and weather, co-op for up to four players, and a "
        "photo mode.\nIncludes every expansion released so far.";
    e.metadataSource = "Steam";
    e.protonDbTier = "platinum";
    e.steamAppId = 100000 + i;
    e.metacriticScore = 60 + i % 40;
    e.metadataFetched = true;
    e.metadataUpdatedEpoch = 1700000000 + i;
    e.savePathOverride = "C:\\Users\\player\\Saved Games\\" + e.title;
    e.lastSaveImport = "Mar 03, 2024  18:22";
    e.lastSaveSync = "Mar 04, 2024  09:10";
    e.protonId = "proton_experimental";
    e.useGameMode = true;
    e.useMangoHud = i % 2 == 0;
    e.upscalerEnabled = true;
    e.upscalerMode = "fsr";
    e.upscalerQuality = 2;
    e.fsrSharpness = 3;
    e.customUpscalerPack = "FSR/fsr-3.1";
    e.controllerProfile = "wasd_mouse";
    e.padMouseSensitivity = 1.35f;
    e.sourceStore = i % 3 == 0 ? "steam" : "";
    e.isSteamGame = i % 3 == 0;
    e.launchUri = "steam://rungameid/" + std::to_string(e.steamAppId);
    e.emulatorId = "ps2";
    e.romPath = "E:\\ROMs\\ps2\\" + e.title + ".iso";
    e.platformTag = "PC";
    e.hostInstallDir = "D:\\Games\\" + e.title;
    e.collections = {"Favourites", "Co-op \xC3\xA0 deux"};
    e.favorite = i % 7 == 0;
    e.playtimeSeconds = 3600LL * (i % 200);
    e.lastPlayedEpoch = 1710000000 + i;
    e.addedEpoch = 1690000000 + i;
    e.launchCount = i % 50;
    e.accentHue = ql::computeAccentHue(e.id);
    return e;
}

}  // namespace

int main() {
    constexpr int kEntries = 10000;
    std::vector<ql::GameEntry> games;
    games.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) games.push_back(realisticEntry(i));
    ql::LauncherConfig config;
    config.collections = {"Favourites", "Co-op \xC3\xA0 deux"};
    ql::ensureDefaultEmulators(config);

    wchar_t tmp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, tmp);
    const std::filesystem::path rootPath =
        std::filesystem::path(tmp) / (L"lumaro_bench_\u00e9_" + std::to_wstring(GetCurrentProcessId()));
    std::error_code ec;
    std::filesystem::create_directories(rootPath, ec);
    const std::string root = ql::wideToUtf8(rootPath.wstring());

    bool ok = true;
    const double saveMs = bestMs(10, [&] { ok = ql::saveLibrary(root, config, games) && ok; });
    const auto fileSize = std::filesystem::file_size(rootPath / L"lumaro.json", ec);
    size_t loadedCount = 0;
    const double loadMs = bestMs(10, [&] {
        ql::LauncherConfig c;
        std::vector<ql::GameEntry> g;
        ok = ql::loadLibrary(root, c, g) && ok;
        loadedCount = g.size();
    });

    // The same text for both codecs: the file just written.
    std::string text;
    {
        std::FILE* f = _wfopen((rootPath / L"lumaro.json").c_str(), L"rb");
        if (f) {
            char buf[1 << 16];
            size_t got;
            while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
            std::fclose(f);
        }
    }
    const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);

    ql::JsonValue ours;
    const double oursParseMs = bestMs(5, [&] {
        ql::JsonValue v;
        ql::JsonParser p{&text, 0};
        ok = p.parseVal(v) && ok;
        ours = std::move(v);
    });
    nlohmann::json theirs;
    const double theirsParseMs = bestMs(5, [&] { theirs = nlohmann::json::parse(text); });

    size_t oursDumpSize = 0, theirsDumpSize = 0;
    const double oursDumpMs = bestMs(5, [&] {
        std::string out;
        ql::jsonDumpImpl(ours, out, 0);
        oursDumpSize = out.size();
    });
    const double theirsDumpMs = bestMs(5, [&] {
        std::string out = theirs.dump(2);
        theirsDumpSize = out.size();
    });

    std::filesystem::remove(rootPath / L"lumaro.json", ec);
    std::filesystem::remove(rootPath / L"lumaro.json.tmp", ec);
    std::filesystem::remove(rootPath, ec);

    std::printf("entries: %d (loaded back: %zu)\n", kEntries, loadedCount);
    std::printf("library file size: %.2f MiB (%llu bytes)\n", static_cast<double>(fileSize) / (1024.0 * 1024.0),
                static_cast<unsigned long long>(fileSize));
    std::printf("saveLibrary: %.1f ms per call\n", saveMs);
    std::printf("loadLibrary: %.1f ms per call\n", loadMs);
    std::printf("parse, ours: %.1f ms, %.0f MiB/s\n", oursParseMs, mb / (oursParseMs / 1000.0));
    std::printf("parse, nlohmann-json: %.1f ms, %.0f MiB/s\n", theirsParseMs, mb / (theirsParseMs / 1000.0));
    std::printf("parse speed ratio (ours / nlohmann-json, above 1 = ours faster): %.2f\n", theirsParseMs / oursParseMs);
    std::printf("dump, ours: %.1f ms, %zu bytes\n", oursDumpMs, oursDumpSize);
    std::printf("dump, nlohmann-json (indent 2): %.1f ms, %zu bytes\n", theirsDumpMs, theirsDumpSize);
    std::printf("dump speed ratio (ours / nlohmann-json, above 1 = ours faster): %.2f\n", theirsDumpMs / oursDumpMs);
    if (!ok) std::printf("ERROR: a save, load or parse failed\n");
    return ok ? 0 : 1;
}
