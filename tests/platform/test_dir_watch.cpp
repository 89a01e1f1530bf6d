// Folder change watches: names added, removed or renamed directly inside.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dir_watch.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "support/temp_dir.h"
#include "test_launch_util.h"

using namespace ql;
using ql::test::TempDir;

namespace {

// A notification may arrive a moment after the change.
bool changedSoon(DirWatch& w) {
    for (int i = 0; i < 100; ++i) {
        if (w.takeChanged()) return true;
        Sleep(10);
    }
    return false;
}

}  // namespace

TEST(DirWatch, SignalsNameChangesDirectlyInsideOnly) {
    TempDir t;
    ASSERT_TRUE(test::writeFile(t.sub("w/sub/deep.txt"), "d"));
    DirWatch w;
    EXPECT_TRUE(w.takeChanged());  // nothing watched: always "changed"
    ASSERT_TRUE(w.start(t.sub("w")));
    EXPECT_FALSE(w.takeChanged());

    ASSERT_TRUE(test::writeFile(t.sub("w/new.txt"), "n"));
    EXPECT_TRUE(changedSoon(w));
    Sleep(50);
    while (w.takeChanged()) Sleep(20);  // drain the events of that one change
    EXPECT_FALSE(w.takeChanged());      // armed again, nothing new

    ASSERT_TRUE(MoveFileW(utf8ToWide(t.sub("w/new.txt")).c_str(), utf8ToWide(t.sub("w/renamed.txt")).c_str()));
    EXPECT_TRUE(changedSoon(w));
    while (w.takeChanged()) Sleep(20);

    w.close();
    EXPECT_FALSE(w.active());
    EXPECT_FALSE(DirWatch().start(t.sub("missing")));
}

TEST(DirWatch, PollsManyWatchesAtOnce) {
    TempDir t;
    const size_t kCount = 150;  // more than one wait call can take
    std::vector<std::unique_ptr<DirWatch>> owned;
    std::vector<DirWatch*> watches;
    for (size_t i = 0; i < kCount; ++i) {
        std::string dir = t.sub("d" + std::to_string(i));
        ASSERT_TRUE(test::makeDirs(dir));
        owned.push_back(std::make_unique<DirWatch>());
        ASSERT_TRUE(owned.back()->start(dir));
        watches.push_back(owned.back().get());
    }
    watches.insert(watches.begin() + 5, nullptr);  // gaps are passed over
    DirWatch idle;
    watches.push_back(&idle);                       // so are inactive watches

    std::vector<size_t> changed;
    takeChangedDirWatches(watches, changed);
    EXPECT_TRUE(changed.empty());

    const size_t touched[] = {0, 63, 64, 127, 149};
    for (size_t i : touched) ASSERT_TRUE(test::writeFile(t.sub("d" + std::to_string(i) + "/x.txt"), "x"));
    std::vector<size_t> expected;
    for (size_t i : touched) expected.push_back(i < 5 ? i : i + 1);  // positions in `watches`
    std::vector<size_t> seen;
    for (int round = 0; round < 100 && seen != expected; ++round) {
        changed.clear();
        takeChangedDirWatches(watches, changed);
        for (size_t p : changed)
            if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
        std::sort(seen.begin(), seen.end());
        Sleep(10);
    }
    EXPECT_EQ(seen, expected);
}

// A watch follows its folder, not the path: once another folder holds the
// path (renamed in, or made after a delete) the watch no longer counts for it.
// The Linux side does what a file manager or shell would; a Win32 delete of a
// folder still open only marks it (it lingers until the watch lets go).
TEST(DirWatch, KnowsWhetherItsPathStillNamesItsFolder) {
    auto onHost = [](const std::string& command) {
        int code = -1;
        return test::runBashSync(command, 20000, &code) && code == 0;
    };
    auto q = [](const std::string& dir) { return shSingleQuoteLocal(hostUnixPath(dir)); };
    auto renameAway = [](const std::string& dir) {
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(utf8ToWide(dir)), std::filesystem::path(utf8ToWide(dir + ".old")),
                                ec);
        return !ec;
    };
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> change;
        bool same;
    } cases[] = {
        {"changed inside", [](const std::string& d) { return test::writeFile(d + "\\more.txt", "m"); }, true},
        {"renamed away", renameAway, false},
        {"renamed away and replaced",
         [&](const std::string& d) { return renameAway(d) && test::writeFile(d + "\\x.txt", "x"); }, false},
        {"moved away and replaced on Linux",
         [&](const std::string& d) {
             return onHost("mv " + q(d) + " " + q(d + ".old") + " && mkdir " + q(d) + " && touch " + q(d) + "/x");
         },
         false},
        {"deleted and made again on Linux",
         [&](const std::string& d) {
             return onHost("rm -rf " + q(d) + " && mkdir " + q(d) + " && touch " + q(d) + "/x");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const std::string dir = t.sub("w");
        ASSERT_TRUE(test::writeFile(dir + "\\a.txt", "a"));
        DirWatch w;
        EXPECT_FALSE(w.watchesFolderAtPath());  // nothing watched
        ASSERT_TRUE(w.start(dir));
        EXPECT_TRUE(w.watchesFolderAtPath());
        ASSERT_TRUE(c.change(dir));
        EXPECT_EQ(w.watchesFolderAtPath(), c.same);
        w.close();
        // A new folder at the path is watched afresh; no folder, no watch.
        bool folderThere = fsEntryKindNoFollow(dir) == FsEntryKind::Dir;
        EXPECT_EQ(w.start(dir), folderThere);
        EXPECT_EQ(w.watchesFolderAtPath(), folderThere);
    }
}
