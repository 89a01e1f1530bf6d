// The update-state poll's folder watches: a quiet poll reads nothing, and
// every change Steam (or a Linux process) makes to a manifest, a new manifest
// or a deleted one is still seen at the next poll.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "library/records.h"
#include "support/capability.h"
#include "platform/command_line.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/steam_library.h"
#include "sources/test_steam_fixtures.h"
#include "support/temp_dir.h"

namespace ql {
namespace {

using test::makeDirs;
using test::writeFile;

// Write times this far in the past count as settled for the poll.
constexpr int64_t kLongAgo = 600;

bool setWriteTime(const std::string& path, int64_t epoch) {
    HANDLE h = CreateFileW(utf8ToWide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ULARGE_INTEGER u;
    u.QuadPart = static_cast<ULONGLONG>(epoch + 11644473600LL) * 10000000ULL;
    FILETIME ft{u.LowPart, u.HighPart};
    BOOL ok = SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
    return ok != FALSE;
}

std::string stateLines(const std::string& flags) { return "\t\"StateFlags\"\t\t\"" + flags + "\"\n"; }

class SteamPollTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    std::string portable = tmp.sub("portable");
    std::string steam = tmp.sub("Steam");
    std::string lib = steam + "\\steamapps";
    std::string lib2 = tmp.sub("Lib2") + "\\steamapps";
    std::vector<GameEntry> games;
    const int64_t longAgo = nowEpochSeconds() - kLongAgo;

    std::string manifestPath(const std::string& library, int32_t id) {
        return library + "\\appmanifest_" + std::to_string(id) + ".acf";
    }
    std::string manifest(int32_t id, const std::string& flags) {
        std::string n = "App" + std::to_string(id);
        return test::manifestText(id, n, n, stateLines(flags));
    }
    // A manifest whose write time lies well in the past, with its install folder.
    void addApp(const std::string& library, int32_t id, const std::string& flags = "4") {
        std::string n = "App" + std::to_string(id);
        ASSERT_TRUE(writeFile(manifestPath(library, id), manifest(id, flags)));
        ASSERT_TRUE(setWriteTime(manifestPath(library, id), longAgo));
        test::writeSizedFile(library + "\\common\\" + n + "\\" + n + ".exe", 1000);
    }
    void scan() {
        std::string list = "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"";
        for (char c : tmp.sub("Lib2")) list += c == '\\' ? std::string("\\\\") : std::string(1, c);
        writeFile(lib + "\\libraryfolders.vdf", list + "\"\n\t}\n}\n");
        scanHostSteamLibrary(portable, LauncherConfig{}, games, {steam});
    }
    // Polls until `seen` holds (at most about 5 s): a change notification
    // reaches the watch a moment after the change under Wine. The figures are
    // summed over those polls.
    template <class Pred>
    SteamPollStats pollUntil(Pred seen) {
        SteamPollStats sum;
        for (int i = 0; i < 250; ++i) {
            refreshSteamUpdateStates(games);
            SteamPollStats st = lastSteamPollStats();
            sum.foldersListed += st.foldersListed;
            sum.manifestsRead += st.manifestsRead;
            sum.foldersWatched = st.foldersWatched;
            if (seen()) break;
            Sleep(20);
        }
        return sum;
    }
    GameEntry& entry(int32_t id) {
        for (GameEntry& g : games)
            if (g.steamAppId == id) return g;
        ADD_FAILURE() << "no entry for " << id;
        return games.front();
    }
    void SetUp() override {
        makeDirs(portable);
        makeDirs(lib);
        makeDirs(lib2);
    }
    // Later tests' folders must not meet this one's watches.
    void TearDown() override {
        std::vector<GameEntry> none;
        refreshSteamUpdateStates(none);
    }
};

TEST_F(SteamPollTest, QuietPollReadsNothingAndAChangeIsSeenAtTheNextPoll) {
    addApp(lib, 10);
    addApp(lib, 20, "6");
    addApp(lib2, 30);
    scan();
    ASSERT_EQ(games.size(), 3u);
    refreshSteamUpdateStates(games);  // the first poll of a run reads every manifest
    EXPECT_EQ(lastSteamPollStats().manifestsRead, 3);

    for (int round = 0; round < 2; ++round) {
        entry(10).steamStateFlags = 99;  // restored from the last read, without a read
        refreshSteamUpdateStates(games);
        SteamPollStats quiet = lastSteamPollStats();
        EXPECT_EQ(quiet.foldersListed, 0) << round;
        EXPECT_EQ(quiet.manifestsRead, 0) << round;
        EXPECT_EQ(quiet.foldersWatched, 2) << round;
        EXPECT_EQ(entry(10).steamStateFlags, 4);
        EXPECT_TRUE(entry(20).steamUpdatePending);
    }

    // Same length, new content: only the watch of its own folder fires.
    ASSERT_TRUE(writeFile(manifestPath(lib, 10), manifest(10, "6")));
    SteamPollStats st = pollUntil([&] { return entry(10).steamUpdatePending; });
    EXPECT_TRUE(entry(10).steamUpdatePending);
    EXPECT_EQ(st.foldersListed, 1);
    EXPECT_EQ(st.manifestsRead, 1);

    // Rewritten again at once, same size (and most often the same second).
    ASSERT_TRUE(writeFile(manifestPath(lib, 10), manifest(10, "4")));
    pollUntil([&] { return !entry(10).steamUpdatePending; });
    EXPECT_FALSE(entry(10).steamUpdatePending);
    ASSERT_TRUE(writeFile(manifestPath(lib2, 30), manifest(30, "1026")));
    pollUntil([&] { return entry(30).steamUpdating; });
    EXPECT_TRUE(entry(30).steamUpdating);
    EXPECT_FALSE(entry(10).steamUpdatePending);
    EXPECT_TRUE(entry(20).steamUpdatePending);
}

TEST_F(SteamPollTest, DeletedAndNewManifestsAreSeen) {
    addApp(lib, 10);
    addApp(lib, 20);
    scan();
    ASSERT_EQ(games.size(), 2u);
    refreshSteamUpdateStates(games);

    // Deleted: the entry keeps its state, and later polls stay quiet.
    ASSERT_TRUE(DeleteFileW(utf8ToWide(manifestPath(lib, 20)).c_str()));
    SteamPollStats st = pollUntil([&] { return lastSteamPollStats().foldersListed == 1; });
    EXPECT_EQ(st.foldersListed, 1);
    EXPECT_EQ(entry(20).steamStateFlags, 4);
    refreshSteamUpdateStates(games);
    EXPECT_EQ(lastSteamPollStats().foldersListed, 0);
    EXPECT_EQ(lastSteamPollStats().manifestsRead, 0);

    // Back with the same size and the same write time as before: read again.
    ASSERT_TRUE(writeFile(manifestPath(lib, 20), manifest(20, "6")));
    ASSERT_TRUE(setWriteTime(manifestPath(lib, 20), longAgo));
    st = pollUntil([&] { return entry(20).steamUpdatePending; });
    EXPECT_TRUE(entry(20).steamUpdatePending);
    EXPECT_EQ(st.manifestsRead, 1);

    // A new app found by a rescan is read at the next poll, the others are not.
    addApp(lib, 40, "1026");
    scan();
    ASSERT_EQ(games.size(), 3u);
    refreshSteamUpdateStates(games);
    EXPECT_TRUE(entry(40).steamUpdating);
    EXPECT_EQ(lastSteamPollStats().manifestsRead, 1);
    EXPECT_TRUE(entry(20).steamUpdatePending);
    EXPECT_FALSE(entry(10).steamUpdatePending);
}

TEST_F(SteamPollTest, ALibraryRemovedAndMadeAgainIsWatchedAfresh) {
    addApp(lib2, 30);
    scan();
    ASSERT_EQ(games.size(), 1u);
    refreshSteamUpdateStates(games);
    EXPECT_EQ(lastSteamPollStats().foldersWatched, 1);

    // The watch does not keep the library from being removed.
    ASSERT_TRUE(removeTreeNoFollow(tmp.sub("Lib2")));
    refreshSteamUpdateStates(games);
    EXPECT_EQ(entry(30).steamStateFlags, 4);
    EXPECT_EQ(lastSteamPollStats().foldersWatched, 0);

    // Same path again: its changes are seen, now and after a quiet poll.
    addApp(lib2, 30, "6");
    refreshSteamUpdateStates(games);
    EXPECT_TRUE(entry(30).steamUpdatePending);
    EXPECT_EQ(lastSteamPollStats().foldersWatched, 1);
    pollUntil([&] { return lastSteamPollStats().foldersListed == 0; });
    EXPECT_EQ(lastSteamPollStats().foldersListed, 0);
    ASSERT_TRUE(writeFile(manifestPath(lib2, 30), manifest(30, "4")));
    pollUntil([&] { return !entry(30).steamUpdatePending; });
    EXPECT_FALSE(entry(30).steamUpdatePending);
}

TEST_F(SteamPollTest, ALibraryReplacedAtItsPathIsWatchedAfresh) {
    addApp(lib2, 30);
    scan();
    ASSERT_EQ(games.size(), 1u);
    refreshSteamUpdateStates(games);
    pollUntil([&] { return lastSteamPollStats().foldersListed == 0; });

    // Moved away whole (the old folder's watch stays quiet) and another
    // library takes its path.
    ASSERT_TRUE(MoveFileW(utf8ToWide(tmp.sub("Lib2")).c_str(), utf8ToWide(tmp.sub("Lib2.old")).c_str()));
    makeDirs(lib2);
    addApp(lib2, 30, "6");
    pollUntil([&] { return entry(30).steamUpdatePending; });
    EXPECT_TRUE(entry(30).steamUpdatePending);

    // And the new folder's own changes are seen from then on.
    ASSERT_TRUE(writeFile(manifestPath(lib2, 30), manifest(30, "4")));
    pollUntil([&] { return !entry(30).steamUpdatePending; });
    EXPECT_FALSE(entry(30).steamUpdatePending);
}

// Steam on Linux writes the manifests from outside Wine.
TEST_F(SteamPollTest, ManifestWrittenByALinuxProcessIsSeen) {
    if (!isRunningUnderWine()) LUMARO_SKIP_WITHOUT("needs Wine");
    const char* cp = "Z:\\bin\\cp";
    if (GetFileAttributesA(cp) == INVALID_FILE_ATTRIBUTES) cp = "Z:\\usr\\bin\\cp";
    if (GetFileAttributesA(cp) == INVALID_FILE_ATTRIBUTES) LUMARO_SKIP_WITHOUT("no cp on the host");
    addApp(lib, 10);
    scan();
    ASSERT_EQ(games.size(), 1u);
    refreshSteamUpdateStates(games);
    refreshSteamUpdateStates(games);
    ASSERT_EQ(lastSteamPollStats().foldersListed, 0);

    std::string staged = tmp.sub("staged.acf");
    std::string text = manifest(10, "6");
    ASSERT_TRUE(writeFile(staged, text));
    std::vector<std::string> argv = {cp, test::linuxPathOf(staged), test::linuxPathOf(manifestPath(lib, 10))};
    std::wstring cmd = utf8ToWide(buildWindowsCommandLine(argv));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(utf8ToWide(cp).c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The Linux side may finish after its handle says so.
    for (int i = 0; i < 200 && test::readFile(manifestPath(lib, 10)) != text; ++i) Sleep(25);
    ASSERT_EQ(test::readFile(manifestPath(lib, 10)), text);

    // The notification reaches the watch on its own time; the poll must not
    // need a listing of its own to see the change.
    SteamPollStats st = pollUntil([&] { return entry(10).steamUpdatePending; });
    EXPECT_TRUE(entry(10).steamUpdatePending);
    EXPECT_EQ(st.manifestsRead, 1);
}

}  // namespace
}  // namespace ql
