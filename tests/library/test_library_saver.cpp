// The library's writer thread: the file it writes is saveLibrary's, every
// stored member reaches it, failures are counted in runs, and a kill at any
// moment of a save leaves a library that reads whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "library/json.h"
#include "library/layout.h"
#include "library/library_file.h"
#include "library/library_saver.h"
#include "platform/fs_nofollow.h"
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

// The state handed over at once holds the whole edit, also when the edit
// moved entries or swapped one for another and named what it changed; what
// an edit does not name is left to the sweep, which counts it.
TEST(LibrarySaver, TheStateHandedOverHoldsTheWholeEdit) {
    struct Case {
        const char* what;
        // Edits the list; returns the entries it names.
        std::function<std::vector<const GameEntry*>(LauncherConfig&, std::vector<GameEntry>&)> edit;
        uint64_t sweepFinds;  // 0: every changed entry is named
    } cases[] = {
        {"one removed and one added in the same frame",
         [](LauncherConfig&, std::vector<GameEntry>& g) -> std::vector<const GameEntry*> {
             g.erase(g.begin() + 1);
             g.push_back(fullEntry("added", false));
             return {&g.back()};
         },
         0},
        {"200 appended at the end, named",
         [](LauncherConfig&, std::vector<GameEntry>& g) {
             std::vector<const GameEntry*> named;
             for (int i = 0; i < 200; ++i) g.push_back(fullEntry("new" + std::to_string(i), i % 3 == 0));
             for (size_t i = 400; i < g.size(); ++i) named.push_back(&g[i]);
             return named;
         },
         0},
        {"one appended and an entry before it edited, only the append named",
         [](LauncherConfig&, std::vector<GameEntry>& g) -> std::vector<const GameEntry*> {
             g[130].notes = "typed meanwhile";
             g.push_back(fullEntry("added", false));
             return {&g.back()};
         },
         1},
        {"one inserted in the middle, named, and one removed near the end, none named",
         [](LauncherConfig&, std::vector<GameEntry>& g) -> std::vector<const GameEntry*> {
             g.erase(g.begin() + 390);
             g.insert(g.begin() + 129, fullEntry("inserted", true));
             return {&g[129]};
         },
         0},
        {"entries removed here and there, none named",
         [](LauncherConfig&, std::vector<GameEntry>& g) -> std::vector<const GameEntry*> {
             for (size_t at : {399u, 250u, 128u, 127u, 0u}) g.erase(g.begin() + at);
             return {};
         },
         0},
        {"every entry removed",
         [](LauncherConfig&, std::vector<GameEntry>& g) -> std::vector<const GameEntry*> {
             g.clear();
             return {};
         },
         0},
        {"two entries swapped, both named",
         [](LauncherConfig&, std::vector<GameEntry>& g) -> std::vector<const GameEntry*> {
             std::swap(g[0], g[200]);
             return {&g[0], &g[200]};
         },
         0},
        {"two entries swapped, none named",
         [](LauncherConfig&, std::vector<GameEntry>& g) -> std::vector<const GameEntry*> {
             std::swap(g[0], g[200]);
             return {};
         },
         2},
        {"a collection removed from the settings and 150 entries",
         [](LauncherConfig& c, std::vector<GameEntry>& g) {
             std::vector<const GameEntry*> named;
             c.collections.clear();
             for (size_t i = 0; i < 150; ++i) {
                 g[i * 2].collections.clear();
                 named.push_back(&g[i * 2]);
             }
             return named;
         },
         0},
        {"a genre set on 150 entries, one not named",
         [](LauncherConfig&, std::vector<GameEntry>& g) {
             std::vector<const GameEntry*> named;
             for (size_t i = 0; i < 150; ++i) {
                 g[i].genre = "Puzzle";
                 if (i != 77) named.push_back(&g[i]);
             }
             return named;
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        LauncherConfig config;
        config.collections = {"Co-op"};
        std::vector<GameEntry> games;
        for (int i = 0; i < 400; ++i) games.push_back(fullEntry("g" + std::to_string(i), i % 7 == 0));
        LibrarySaver saver;
        saver.start(dir.str());
        saver.prime(games);
        const std::vector<const GameEntry*> named = c.edit(config, games);
        saver.save(config, games, named);
        ASSERT_TRUE(saver.flush());
        if (c.sweepFinds == 0) EXPECT_EQ(savedText(dir.str()), saveLibraryText(config, games));
        else EXPECT_NE(savedText(dir.str()), saveLibraryText(config, games));
        saver.sweep(config, games, 0);
        ASSERT_TRUE(saver.flush());
        EXPECT_EQ(savedText(dir.str()), saveLibraryText(config, games));
        EXPECT_EQ(saver.sweepFoundEntries(), c.sweepFinds);
        saver.stop();
    }
}

// The writer writes the state of the moment save() was called, whatever the
// list holds by the time it gets to it.
TEST(LibrarySaver, TheStateOfTheSaveCallIsWrittenAsItWas) {
    struct Case {
        const char* what;
        std::function<std::vector<const GameEntry*>(std::vector<GameEntry>&)> edit;
    } cases[] = {
        {"an edit", [](std::vector<GameEntry>& g) -> std::vector<const GameEntry*> {
             g[7].title = "Handed";
             return {&g[7]};
         }},
        {"300 appended", [](std::vector<GameEntry>& g) {
             std::vector<const GameEntry*> named;
             for (int i = 0; i < 300; ++i) g.push_back(fullEntry("new" + std::to_string(i), false));
             for (size_t i = 200; i < g.size(); ++i) named.push_back(&g[i]);
             return named;
         }},
        {"one removed", [](std::vector<GameEntry>& g) -> std::vector<const GameEntry*> {
             g.erase(g.begin() + 3);
             return {};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        LauncherConfig config;
        std::vector<GameEntry> games;
        for (int i = 0; i < 200; ++i) games.push_back(fullEntry("g" + std::to_string(i), i % 4 == 0));
        LibrarySaver saver;
        saver.start(dir.str());
        saver.prime(games);
        const std::vector<const GameEntry*> named = c.edit(games);
        saver.save(config, games, named);
        const std::string handed = saveLibraryText(config, games);
        // Meanwhile, before the writer is waited for: every entry changes,
        // and the list is cut short and freed.
        for (GameEntry& e : games) e.title += " later";
        games.resize(games.size() / 2);
        games.shrink_to_fit();
        ASSERT_TRUE(saver.flush());
        EXPECT_EQ(savedText(dir.str()), handed);
        saver.saveAll(config, games);
        ASSERT_TRUE(saver.flush());
        EXPECT_EQ(savedText(dir.str()), saveLibraryText(config, games));
        saver.stop();
    }
}

// A write that failed is tried again with no new edit to push it.
TEST(LibrarySaver, AFailedWriteIsTriedAgainOnItsOwn) {
    TempDir dir;
    LauncherConfig config;
    std::vector<GameEntry> games{fullEntry("g1", false)};
    const std::string library = dir.sub("lumaro.json");
    ASSERT_TRUE(makeDirs(library));  // a folder at the name: the move over it fails
    HANDLE moved = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    setLibraryWriteHook([&](LibraryWriteStep step, const std::filesystem::path&) {
        if (step == LibraryWriteStep::Moved) SetEvent(moved);
    });
    LibrarySaver saver;
    saver.start(dir.str());
    games[0].title = "Kept through a failure";
    saver.save(config, games, {&games[0]});
    EXPECT_FALSE(saver.flush());
    ASSERT_TRUE(RemoveDirectoryW(utf8ToWide(library).c_str()));
    // Well past the retry's second; no save is handed over meanwhile.
    EXPECT_EQ(WaitForSingleObject(moved, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    setLibraryWriteHook(nullptr);
    EXPECT_TRUE(saver.stop());
    CloseHandle(moved);
    EXPECT_EQ(savedText(dir.str()), saveLibraryText(config, games));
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

// --- The kill test ---
//
// The child loads the library, then makes edits back to back, each handed
// over whole as the launcher does (the settings and every entry it changed in
// one state): one entry, a new collection on 500 entries, that collection
// removed again, a genre on 500 entries. Edit k depends only on k and the
// state before it, so the parent can replay it; the settings carry k.

const char* const kChildHoldVar = "LUMARO_TEST_SAVER_HOLD";    // "begun", "written" or "flushed": the step to stop at
const char* const kChildEventVar = "LUMARO_TEST_SAVER_EVENT";  // set when the child stops there
constexpr size_t kBulk = 500;

int64_t editNumber(const LauncherConfig& config) {
    return config.saveSyncDir.empty() ? 0 : std::stoll(config.saveSyncDir);
}

// Applies edit k; returns the entries it changed.
std::vector<const GameEntry*> applyEdit(int64_t k, LauncherConfig& config, std::vector<GameEntry>& games) {
    std::vector<const GameEntry*> changed;
    const size_t n = games.size();
    const size_t from = static_cast<size_t>(k * 37) % n;
    config.saveSyncDir = std::to_string(k);
    switch (k % 4) {
        case 0: {
            GameEntry& e = games[from];
            e.title = "Edit " + std::to_string(k);
            e.launchCount += 1;
            changed.push_back(&e);
            break;
        }
        case 1: {
            const std::string name = "Collection " + std::to_string(k);
            config.collections.push_back(name);
            for (size_t i = 0; i < kBulk; ++i) {
                GameEntry& e = games[(from + i) % n];
                e.collections.push_back(name);
                changed.push_back(&e);
            }
            break;
        }
        case 2: {
            const std::string name = "Collection " + std::to_string(k - 1);
            auto& list = config.collections;
            list.erase(std::remove(list.begin(), list.end(), name), list.end());
            for (GameEntry& e : games) {
                auto it = std::find(e.collections.begin(), e.collections.end(), name);
                if (it == e.collections.end()) continue;
                e.collections.erase(it);
                changed.push_back(&e);
            }
            break;
        }
        default:
            for (size_t i = 0; i < kBulk; ++i) {
                GameEntry& e = games[(from + i) % n];
                e.genre = "Genre " + std::to_string(k);
                changed.push_back(&e);
            }
            break;
    }
    return changed;
}

std::string environmentText(const char* name) {
    wchar_t value[MAX_PATH] = {};
    return GetEnvironmentVariableW(utf8ToWide(name).c_str(), value, MAX_PATH) > 0 ? wideToUtf8(value) : std::string();
}

TEST(LibrarySaverChild, DISABLED_SavesUntilKilled) {
    const std::string dir = environmentText(kChildRootVar);
    ASSERT_FALSE(dir.empty());
    LauncherConfig config;
    std::vector<GameEntry> games;
    ASSERT_TRUE(loadLibrary(dir, config, games));
    // As the launcher's start-up does: side files of saves cut short go.
    for (int n = 1; n <= kSaveSideFiles; ++n) removeFileNoFollow(dir + "\\" + saveSideFileName(n));
    // Asked to, the third write stops at one of its steps and says so.
    const std::string hold = environmentText(kChildHoldVar);
    if (!hold.empty()) {
        const LibraryWriteStep holdAt = hold == "begun"     ? LibraryWriteStep::Begun
                                        : hold == "written" ? LibraryWriteStep::Written
                                                            : LibraryWriteStep::Flushed;
        HANDLE reached = OpenEventW(EVENT_MODIFY_STATE, FALSE, utf8ToWide(environmentText(kChildEventVar)).c_str());
        ASSERT_NE(reached, nullptr);
        auto writes = std::make_shared<int>(0);
        setLibraryWriteHook([=](LibraryWriteStep step, const std::filesystem::path&) {
            if (step == LibraryWriteStep::Begun) ++*writes;
            if (step != holdAt || *writes < 3) return;
            SetEvent(reached);
            Sleep(INFINITE);
        });
    }
    LibrarySaver saver;
    saver.start(dir);
    saver.prime(games);
    for (int64_t k = editNumber(config) + 1;; ++k) {
        const std::vector<const GameEntry*> changed = applyEdit(k, config, games);
        saver.save(config, games, changed);
        if (k % 3 == 0) saver.flush();  // now and then a write starts at once
    }
}

// Kills at random moments and at set steps of a write: the library always
// reads whole and is exactly the state after one whole edit, never part of
// one; the next run saves on from it.
TEST(LibrarySaver, AKillDuringASaveLeavesAWholeLibrary) {
    TempDir dir;
    LauncherConfig config;
    std::vector<GameEntry> games;
    for (int i = 0; i < 3000; ++i) games.push_back(fullEntry("g" + std::to_string(i), false));
    for (GameEntry& e : games) e.collections.clear();
    config.collections.clear();
    ASSERT_TRUE(saveLibrary(dir.str(), config, games));
    ASSERT_TRUE(loadLibrary(dir.str(), config, games));  // the state as read back is what edits start from
    SetEnvironmentVariableW(utf8ToWide(kChildRootVar).c_str(), utf8ToWide(dir.str()).c_str());
    const std::wstring eventName = L"lumaro-saver-kill-" + std::to_wstring(GetCurrentProcessId());
    HANDLE reached = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    SetEnvironmentVariableW(utf8ToWide(kChildEventVar).c_str(), eventName.c_str());

    // The parent's copy of the edits, replayed up to the child's last.
    LauncherConfig expectedConfig = config;
    std::vector<GameEntry> expected = games;
    int64_t replayed = 0;
    auto replayTo = [&](int64_t k) {
        for (; replayed < k;) applyEdit(++replayed, expectedConfig, expected);
    };

    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::srand(12345);
    int64_t previous = 0;
    int cutShort = 0;
    int multiEntryEditsSeen = 0;
    const char* const holds[] = {"begun", "", "written", "", "flushed", ""};
    for (int round = 0; round < 9; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string hold = holds[round % 6];
        SetEnvironmentVariableW(utf8ToWide(kChildHoldVar).c_str(), hold.empty() ? nullptr : utf8ToWide(hold).c_str());
        ResetEvent(reached);
        std::wstring command = L"\"" + std::wstring(exe) +
                               L"\" --gtest_filter=LibrarySaverChild.DISABLED_SavesUntilKilled "
                               L"--gtest_also_run_disabled_tests";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;  // the child's test lines are not ours
        PROCESS_INFORMATION pi{};
        const uint64_t before = writeStamp(dir.sub("lumaro.json"));
        ASSERT_TRUE(CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        if (!hold.empty()) {
            // The child stands inside its third write: killed there.
            HANDLE waits[2] = {reached, pi.hProcess};
            EXPECT_EQ(WaitForMultipleObjects(2, waits, FALSE, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
        } else {
            // Once the child's first save has landed, at a different moment of a later one each round.
            for (int i = 0; i < 2000 && writeStamp(dir.sub("lumaro.json")) == before; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(std::rand() % 150));
        }
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        // A save cut short leaves its temporary file behind.
        const bool tempLeft =
            GetFileAttributesW(utf8ToWide(dir.sub("lumaro.json.tmp")).c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!hold.empty()) EXPECT_TRUE(tempLeft);
        if (tempLeft) ++cutShort;

        LauncherConfig c;
        std::vector<GameEntry> g;
        ASSERT_TRUE(loadLibrary(dir.str(), c, g));
        const int64_t k = editNumber(c);
        EXPECT_GT(k, previous) << "no save landed";
        ASSERT_GE(k, replayed);
        replayTo(k);
        if (k % 4 != 0) ++multiEntryEditsSeen;
        // Exactly the state after edit k: settings and every entry.
        ASSERT_EQ(libraryConfigText(c), libraryConfigText(expectedConfig)) << "edit " << k;
        ASSERT_EQ(g.size(), expected.size());
        size_t differing = 0;
        for (size_t i = 0; i < g.size(); ++i)
            if (libraryEntryFingerprint(g[i]) != libraryEntryFingerprint(expected[i])) ++differing;
        ASSERT_EQ(differing, 0u) << "edit " << k << " (kind " << k % 4 << ") stands half-written";
        previous = k;
    }
    EXPECT_GE(cutShort, 4) << "kills fell inside saves only where the child was held";
    EXPECT_GT(multiEntryEditsSeen, 0);
    CloseHandle(reached);
    for (const char* name : {kChildRootVar, kChildHoldVar, kChildEventVar})
        SetEnvironmentVariableW(utf8ToWide(name).c_str(), nullptr);
}

}  // namespace
}  // namespace ql::test
