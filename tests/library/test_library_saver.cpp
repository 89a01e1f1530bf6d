// The library's writer thread: the file it writes is saveLibrary's, every
// stored member reaches it, failures are counted in runs, and a kill at any
// moment of a save leaves a library that reads whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "library/json.h"
#include "library/layout.h"
#include "library/library_file.h"
#include "library/library_saver.h"
#include "platform/host.h"
#include "support/temp_dir.h"

namespace ql::test {
namespace {

const char* const kChildRootVar = "LUMARO_TEST_SAVER_ROOT";

// An entry with every stored member away from its default, so that a change
// of any of them is a change of the text.
GameEntry fullEntry(const std::string& id, bool appImage) {
    GameEntry e;
    e.id = id;
    e.title = "Title " + id;
    e.folderRel = "Folder/" + id;
    e.exeRel = "bin/game.exe";
    e.candidateExes = {"bin/game.exe", "launcher.exe"};
    e.coverRel = "Covers/" + id + ".jpg";
    e.heroRel = "Covers/Heroes/" + id + ".jpg";
    e.launchArgs = "-windowed";
    e.envVars = "A=1";
    e.notes = "some notes";
    e.genre = "RPG";
    e.developer = "Dev";
    e.publisher = "Pub";
    e.releaseDate = "Jan 1, 2020";
    e.description = std::string(300, 'd');
    e.metadataSource = "Steam";
    e.protonDbTier = "gold";
    e.steamAppId = 420;
    e.metacriticScore = 80;
    e.metadataFetched = true;
    e.metadataUpdatedEpoch = 1700000000;
    e.savePathOverride = "C:/Saves/" + id;
    e.lastSaveImport = "Mar 03, 2024";
    e.lastSaveSync = "Mar 04, 2024";
    e.protonId = "proton_9";
    e.useGameMode = true;
    e.useMangoHud = true;
    e.enableEsync = false;
    e.enableFsync = false;
    e.upscalerEnabled = true;
    e.upscalerMode = "fsr";
    e.upscalerQuality = 2;
    e.fsrSharpness = 3;
    e.customUpscalerPack = "FSR/pack";
    e.controllerProfile = "wasd_mouse";
    e.controllerAutoFix = false;
    e.padLeftStickMode = 2;
    e.padRightStickMode = 2;
    e.padMouseSensitivity = 1.5f;
    e.padInvertY = true;
    e.isAppImage = appImage;
    e.appImageExtractAndRun = true;
    e.sourceStore = appImage ? "appimage" : "epic";
    e.launchUri = "uri://" + id;
    e.emulatorId = "emu";
    e.romPath = "D:/roms/" + id;
    e.platformTag = "PC";
    e.hostInstallDir = "D:/Games/" + id;
    e.collections = {"Co-op"};
    e.favorite = true;
    e.hidden = true;
    e.playtimeSeconds = 100;
    e.lastPlayedEpoch = 1710000000;
    e.addedEpoch = 1690000000;
    e.launchCount = 5;
    e.accentHue = 30;
    return e;
}

// A member's value changed as the text holds it: strings and the first item
// of a list get a letter more, numbers one more, switches flip.
void changeValue(JsonValue& v) {
    switch (v.type) {
        case JsonType::String: v.stringValue += "x"; break;
        case JsonType::Number: v.numberValue += 1; break;
        case JsonType::Bool: v.boolValue = !v.boolValue; break;
        case JsonType::Array:
            if (!v.arrayItems.empty()) changeValue(v.arrayItems.front());
            break;
        default: break;
    }
}

std::string documentWith(const std::string& entryText) {
    return "{\"games\": [" + entryText + "]}";
}

// The last-write time of a file, 0 when it is not there.
uint64_t writeStamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(utf8ToWide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

std::string savedText(const std::string& root) { return readFile(root + "\\lumaro.json"); }

std::string saveLibraryText(const LauncherConfig& config, const std::vector<GameEntry>& games) {
    TempDir other;
    EXPECT_TRUE(saveLibrary(other.str(), config, games));
    return savedText(other.str());
}

TEST(LibrarySaver, EveryStoredMemberChangesTheFingerprint) {
    for (const bool appImage : {false, true}) {
        const GameEntry base = fullEntry("g1", appImage);
        const uint64_t baseFingerprint = libraryEntryFingerprint(base);
        std::string text;
        appendLibraryEntryText(text, base);
        JsonValue parsed;
        JsonParser p{&text, 0};
        ASSERT_TRUE(p.parseVal(parsed));
        ASSERT_GT(parsed.objectMembers.size(), 55u);
        for (const auto& member : parsed.objectMembers) {
            const std::string& key = member.first;
            JsonValue changed;
            JsonParser again{&text, 0};
            ASSERT_TRUE(again.parseVal(changed));
            changeValue(changed.objectMembers[key]);
            std::string changedText;
            jsonDumpImpl(changed, changedText, 0);
            TempDir dir;
            ASSERT_TRUE(writeFile(dir.sub("lumaro.json"), documentWith(changedText)));
            LauncherConfig config;
            std::vector<GameEntry> games;
            ASSERT_TRUE(loadLibrary(dir.str(), config, games)) << key;
            ASSERT_EQ(games.size(), 1u) << key;
            EXPECT_NE(libraryEntryFingerprint(games[0]), baseFingerprint) << key;
        }
        // Members that are never stored leave it alone.
        GameEntry runtime = base;
        runtime.missing = true;
        runtime.steamBytesDownloaded = 77;
        runtime.hostCoverPath = "C:/x.jpg";
        EXPECT_EQ(libraryEntryFingerprint(runtime), baseFingerprint);
    }
}

// After each step the writer's file is byte for byte what saveLibrary writes
// for the same records.
TEST(LibrarySaver, TheFileIsSaveLibrarysAfterEveryKindOfEdit) {
    TempDir dir;
    LauncherConfig config;
    ensureDefaultEmulators(config);
    std::vector<GameEntry> games;
    for (int i = 0; i < 700; ++i) games.push_back(fullEntry("g" + std::to_string(i), i % 5 == 0));
    LibrarySaver saver;
    saver.start(dir.str());
    saver.prime(games);

    struct Step {
        const char* what;
        std::function<void()> edit;
    } steps[] = {
        {"nothing changed", [] {}},
        {"one title, same length", [&] { games[3].title[0] = 'X'; }},
        {"a switch", [&] { games[10].favorite = !games[10].favorite; }},
        {"an entry added in front", [&] { games.insert(games.begin(), fullEntry("new", false)); }},
        {"an entry removed", [&] { games.erase(games.begin() + 50); }},
        {"two entries swapped", [&] { std::swap(games[1], games[600]); }},
        {"every entry changed", [&] { for (auto& e : games) e.playtimeSeconds += 1; }},
        {"a setting", [&] { config.sortMode = 2; }},
        {"two equal entries", [&] { games[5] = games[6]; }},
        {"all removed", [&] { games.clear(); }},
        {"one back", [&] { games.push_back(fullEntry("last", true)); }},
    };
    for (const Step& s : steps) {
        s.edit();
        // Nothing named as likely changed: the sweep finds the edit.
        saver.save(config, games);
        saver.sweep(config, games, 0);
        ASSERT_TRUE(saver.flush()) << s.what;
        EXPECT_EQ(savedText(dir.str()), saveLibraryText(config, games)) << s.what;
    }
    // The entry named as changed is in the state handed over at once.
    if (!games.empty()) {
        games[0].title = "Named";
        saver.save(config, games, {&games[0]});
        ASSERT_TRUE(saver.flush());
        EXPECT_EQ(savedText(dir.str()), saveLibraryText(config, games));
    }
    // Quick edits in a row, swept a little at a time as frames do: the file
    // ends with the newest.
    for (int i = 0; i < 20; ++i) {
        games[0].notes = "edit " + std::to_string(i);
        saver.save(config, games);
        saver.sweep(config, games, 0.05);
    }
    saver.saveAll(config, games);
    saver.stop();
    EXPECT_EQ(savedText(dir.str()), saveLibraryText(config, games));
    EXPECT_EQ(saver.failureRuns(), 0u);
}

TEST(LibrarySaver, FailuresAreCountedInRuns) {
    TempDir dir;
    LauncherConfig config;
    std::vector<GameEntry> games{fullEntry("g1", false)};
    LibrarySaver saver;
    saver.start(dir.str());
    auto saveOnce = [&] {
        games[0].launchCount += 1;
        saver.save(config, games, {&games[0]});
        return saver.flush();
    };
    ASSERT_TRUE(saveOnce());
    EXPECT_EQ(saver.failureRuns(), 0u);

    // A folder in the library's place: the move over it fails.
    const std::string library = dir.sub("lumaro.json");
    ASSERT_TRUE(DeleteFileW(utf8ToWide(library).c_str()));
    ASSERT_TRUE(makeDirs(library));
    EXPECT_FALSE(saveOnce());
    EXPECT_FALSE(saveOnce());
    EXPECT_EQ(saver.failureRuns(), 1u);

    ASSERT_TRUE(RemoveDirectoryW(utf8ToWide(library).c_str()));
    EXPECT_TRUE(saveOnce());
    EXPECT_EQ(saver.failureRuns(), 1u);
    LauncherConfig c;
    std::vector<GameEntry> g;
    ASSERT_TRUE(loadLibrary(dir.str(), c, g));
    EXPECT_EQ(g.at(0).launchCount, games[0].launchCount);

    ASSERT_TRUE(DeleteFileW(utf8ToWide(library).c_str()));
    ASSERT_TRUE(makeDirs(library));
    EXPECT_FALSE(saveOnce());
    EXPECT_EQ(saver.failureRuns(), 2u);
    saver.stop();
    RemoveDirectoryW(utf8ToWide(library).c_str());
}

// The child of the kill test: loads the library in the folder named by the
// environment, then saves edits back to back until it is killed. Each save
// stamps the first and the last entry with one generation number.
TEST(LibrarySaverChild, DISABLED_SavesUntilKilled) {
    wchar_t root[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(utf8ToWide(kChildRootVar).c_str(), root, MAX_PATH), 0u);
    const std::string dir = wideToUtf8(root);
    LauncherConfig config;
    std::vector<GameEntry> games;
    ASSERT_TRUE(loadLibrary(dir, config, games));
    LibrarySaver saver;
    saver.start(dir);
    saver.prime(games);
    for (int64_t generation = games.at(0).launchCount + 1;; ++generation) {
        games.front().launchCount = static_cast<int32_t>(generation);
        games.back().launchCount = static_cast<int32_t>(generation);
        saver.save(config, games, {&games.front(), &games.back()});
        saver.flush();
    }
}

// A kill at any moment of a save: the library reads whole, its first and
// last entry from one and the same save, and the next run saves on from it.
TEST(LibrarySaver, AKillDuringASaveLeavesAWholeLibrary) {
    TempDir dir;
    LauncherConfig config;
    std::vector<GameEntry> games;
    for (int i = 0; i < 3000; ++i) games.push_back(fullEntry("g" + std::to_string(i), false));
    ASSERT_TRUE(saveLibrary(dir.str(), config, games));
    SetEnvironmentVariableW(utf8ToWide(kChildRootVar).c_str(), utf8ToWide(dir.str()).c_str());

    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::srand(12345);
    int previous = games[0].launchCount;
    int cutShort = 0;
    for (int round = 0; round < 6; ++round) {
        std::wstring command = L"\"" + std::wstring(exe) +
                               L"\" --gtest_filter=LibrarySaverChild.DISABLED_SavesUntilKilled "
                               L"--gtest_also_run_disabled_tests";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;  // the child's test lines are not ours
        PROCESS_INFORMATION pi{};
        const uint64_t before = writeStamp(dir.sub("lumaro.json"));
        ASSERT_TRUE(CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        // Once the child's first save has landed, at a different moment of a later one each round.
        for (int i = 0; i < 2000 && writeStamp(dir.sub("lumaro.json")) == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(std::rand() % 150));
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        // A save cut short leaves its temporary file behind.
        if (GetFileAttributesW(utf8ToWide(dir.sub("lumaro.json.tmp")).c_str()) != INVALID_FILE_ATTRIBUTES) ++cutShort;

        LauncherConfig c;
        std::vector<GameEntry> g;
        ASSERT_TRUE(loadLibrary(dir.str(), c, g)) << "round " << round;
        ASSERT_EQ(g.size(), games.size()) << "round " << round;
        const int generation = g.front().launchCount;
        ASSERT_EQ(g.back().launchCount, generation) << "round " << round;
        EXPECT_GT(generation, previous) << "round " << round << ": no save landed";
        previous = generation;
    }
    EXPECT_GT(cutShort, 0) << "no kill fell inside a save";
    SetEnvironmentVariableW(utf8ToWide(kChildRootVar).c_str(), nullptr);
}

}  // namespace
}  // namespace ql::test
