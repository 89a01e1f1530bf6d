// Proton runtime list over folders made by the test.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/fs_nofollow.h"
#include "platform/proton.h"
#include "support/temp_dir.h"

using namespace ql;
using ql::test::TempDir;

namespace {
std::vector<std::string> names(const std::vector<ProtonEntry>& v) {
    std::vector<std::string> out;
    for (const ProtonEntry& e : v) out.push_back(e.displayName);
    return out;
}
const char* kNative = "Native Linux Executable (No Proton)";

// A runtime folder: it holds a "proton" entry.
std::string makeRuntime(const TempDir& tmp, const std::string& rel) {
    test::writeFile(tmp.sub(rel + "/proton"), "#!/usr/bin/env python3\n");
    return tmp.sub(rel);
}
}  // namespace

TEST(Proton, EmptyListGivesOnlyTheNativeEntry) {
    auto list = scanInstalledProtons({}, "C:\\users\\me");
    ASSERT_EQ(list.size(), 1u);
    const ProtonEntry& n = list[0];
    EXPECT_EQ(n.id, "native");
    EXPECT_EQ(n.displayName, kNative);
    EXPECT_EQ(n.path, "");
    EXPECT_EQ(n.steamRoot, "");
    EXPECT_EQ(n.kind, "native");
    EXPECT_EQ(n.source, "Native");
    // Empty texts are skipped.
    EXPECT_EQ(scanInstalledProtons({"", ""}, "h").size(), 1u);
}

TEST(Proton, VerifiedAndTypedFoldersAreDescribed) {
    TempDir tmp;
    std::string ge = makeRuntime(tmp, "compat/GE-Proton9-20");
    std::string typed = tmp.sub("compat/Proton 8.0");  // no marker: taken as typed
    auto list = scanInstalledProtons({ge, typed}, "C:\\users\\me");
    ASSERT_EQ(list.size(), 3u);
    // Descending byte order: "Proton 8.0" before "GE-Proton9-20".
    const ProtonEntry& t = list[0];
    EXPECT_EQ(t.id, "proton:Proton 8.0");
    EXPECT_EQ(t.path, typed);
    EXPECT_EQ(t.steamRoot, "~/.steam/steam");
    EXPECT_EQ(t.kind, "proton");
    EXPECT_EQ(t.source, "Custom");
    const ProtonEntry& v = list[1];
    EXPECT_EQ(v.id, "proton:GE-Proton9-20");
    EXPECT_TRUE(isSamePathIdentity(v.path, ge)) << v.path;
    EXPECT_EQ(v.steamRoot, "C:\\users\\me/.steam/steam");
    EXPECT_EQ(v.source, "Custom");
    EXPECT_EQ(list[2].id, "native");
}

TEST(Proton, SortOrderIsDescendingBytesWithNativeLast) {
    TempDir tmp;
    std::vector<std::string> dirs;
    for (const char* n : {"Proton 8.0", "GE-Proton9-20", "Proton 10.0", "Proton 9.0", "proton-lower", "Proton 9.0 beta"})
        dirs.push_back(makeRuntime(tmp, n));
    auto list = scanInstalledProtons(dirs, "h");
    EXPECT_EQ(names(list), (std::vector<std::string>{"proton-lower", "Proton 9.0 beta", "Proton 9.0", "Proton 8.0",
                                                      "Proton 10.0", "GE-Proton9-20", kNative}));
    // A name that sorts after "native"'s display name still leaves it last.
    auto z = scanInstalledProtons({makeRuntime(tmp, "zzz")}, "h");
    EXPECT_EQ(names(z), (std::vector<std::string>{"zzz", kNative}));
}

TEST(Proton, SameRealFolderIsListedOnce) {
    TempDir tmp;
    std::string dir = makeRuntime(tmp, "runtimes/GE-Proton9-20");
    std::string upper = dir;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return (char)toupper((unsigned char)c); });
    std::string link = tmp.sub("linked-GE");
    bool linked = test::makeSymlink(dir, link, true);
    std::vector<std::string> spellings = {dir, dir + "\\..\\GE-Proton9-20", upper, tmp.sub("runtimes//GE-Proton9-20")};
    if (linked) spellings.push_back(link);
    auto list = scanInstalledProtons(spellings, "h");
    ASSERT_EQ(list.size(), 2u) << "every spelling names one folder";
    EXPECT_EQ(list[0].id, "proton:GE-Proton9-20");
    EXPECT_TRUE(linked) << "no link could be made; the link case was not covered";

    // Two different folders with the same last component: two entries, same id.
    std::string other = makeRuntime(tmp, "elsewhere/GE-Proton9-20");
    auto two = scanInstalledProtons({dir, other}, "h");
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[0].id, two[1].id);
}

TEST(Proton, TypedFoldersAreNeverDeduplicated) {
    TempDir tmp;
    std::string missing = tmp.sub("missing/Proton 7.0");
    auto list = scanInstalledProtons({missing, missing}, "h");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].path, missing);
    EXPECT_EQ(list[1].path, missing);

    // A text ending in a separator: the display name is the whole text.
    std::string trailing = tmp.sub("missing/GE-Proton") + "\\";
    auto t = scanInstalledProtons({trailing}, "h");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].displayName, trailing);
    EXPECT_EQ(t[0].id, "proton:" + trailing);

    // A folder whose "proton" is itself a folder still counts as verified;
    // a file where the folder should be does not.
    test::makeDirs(tmp.sub("odd/Proton X/proton"));
    test::writeFile(tmp.sub("odd/Proton F"), "not a folder");
    auto odd = scanInstalledProtons({tmp.sub("odd/Proton X"), tmp.sub("odd/Proton F")}, "h");
    ASSERT_EQ(odd.size(), 3u);
    EXPECT_EQ(odd[0].displayName, "Proton X");
    EXPECT_EQ(odd[0].steamRoot, "h/.steam/steam");
    EXPECT_EQ(odd[1].steamRoot, "~/.steam/steam");
}
