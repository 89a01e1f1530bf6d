// No-follow walk, listing, removal and identity keys, with real links.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>

#include "platform/fs_nofollow.h"
#include "support/capability.h"
#include "platform/host.h"
#include "support/temp_dir.h"

using namespace ql;
using ql::test::TempDir;

namespace {

// root/
//   a.txt
//   sub/b.txt
//   sub/deep/c.txt
//   dirlink  -> outside/   (outside holds secret.txt)
//   filelink -> outside/secret.txt
//   sub/loop -> root       (a link back up: a following walk never ends)
struct LinkTree {
    // The whole tree lives under this one folder. root and outside are siblings in it, so a walk
    // started at root can reach secret.txt only by going through a link.
    TempDir tmp;
    std::string root, outside;
    // Stays false when a link could not be made. Some tests then fail at once, while others lower
    // their expected counts and skip the link checks.
    bool linksMade = false;
    LinkTree() {
        root = tmp.sub("root");
        outside = tmp.sub("outside");
        test::writeFile(tmp.sub("root/a.txt"), "a");
        test::writeFile(tmp.sub("root/sub/b.txt"), "bb");
        test::writeFile(tmp.sub("root/sub/deep/c.txt"), "ccc");
        test::writeFile(tmp.sub("outside/secret.txt"), "keep me");
        // The && chain stops at the first failure, so true means that all three links exist. The
        // last argument is true for a link to a folder and false for a link to a file.
        linksMade = test::makeSymlink(outside, tmp.sub("root/dirlink"), true) &&
                    test::makeSymlink(tmp.sub("outside/secret.txt"), tmp.sub("root/filelink"), false) &&
                    test::makeSymlink(root, tmp.sub("root/sub/loop"), true);
    }
};

// The map drops the order, so a whole listing can be compared in one check. A path listed twice
// would collapse into one key, so a test that cares about duplicates must look at the vector's
// size.
std::map<std::string, FsEntryKind> byRel(const std::vector<FsEntry>& v) {
    std::map<std::string, FsEntryKind> m;
    for (const FsEntry& e : v) m[e.relPath] = e.kind;
    return m;
}

}  // namespace

TEST(FsNoFollow, WalkReportsLinksWithoutDescending) {
    LinkTree t;
    ASSERT_TRUE(t.linksMade);
    std::vector<FsEntry> entries;
    // Starts as true so that the check below proves the walk wrote the flag, not merely that it
    // left it alone.
    bool truncated = true;
    ASSERT_TRUE(walkTreeNoFollow(t.root, WalkOptions{}, entries, &truncated));
    EXPECT_FALSE(truncated);
    // Eight entries in all. Had the walk entered a link, names such as dirlink\secret.txt or
    // sub\loop\a.txt would turn up as extra keys and break the comparison.
    std::map<std::string, FsEntryKind> expected = {
        {"a.txt", FsEntryKind::File},     {"sub", FsEntryKind::Dir},
        {"sub\\b.txt", FsEntryKind::File}, {"sub\\deep", FsEntryKind::Dir},
        {"sub\\deep\\c.txt", FsEntryKind::File}, {"sub\\loop", FsEntryKind::Link},
        {"dirlink", FsEntryKind::Link},   {"filelink", FsEntryKind::Link},
    };
    EXPECT_EQ(byRel(entries), expected);
    for (const FsEntry& e : entries) {
        EXPECT_EQ(e.path, t.root + "\\" + e.relPath);
        // Depth counts the separators in the relative path: a.txt is 0, sub\b.txt is 1 and
        // sub\deep\c.txt is 2.
        EXPECT_EQ(e.depth, (int)std::count(e.relPath.begin(), e.relPath.end(), '\\'));
        if (e.relPath == "sub\\b.txt") EXPECT_EQ(e.size, 2u);
        if (e.relPath == "dirlink") EXPECT_TRUE(e.linkToDir);
        // Only a lower bound, because the exact write time is not known here. A time left at zero
        // fails it.
        if (e.kind == FsEntryKind::File) EXPECT_GT(e.mtimeEpoch, 1600000000);
    }
    // Parents come before their children.
    auto pos = [&](const std::string& rel) {
        // A path that is not in the list gives the list's size, which is past every real index. A
        // missing child would therefore pass the order checks; the map comparison above is what
        // proves that it is present.
        return std::find_if(entries.begin(), entries.end(), [&](const FsEntry& e) { return e.relPath == rel; }) -
               entries.begin();
    };
    EXPECT_LT(pos("sub"), pos("sub\\deep"));
    EXPECT_LT(pos("sub\\deep"), pos("sub\\deep\\c.txt"));

    WalkOptions noLinks;
    // Leaving links out removes dirlink, filelink and sub\loop from the eight entries, which gives
    // the five checked below.
    noLinks.includeLinks = false;
    std::vector<FsEntry> plain;
    ASSERT_TRUE(walkTreeNoFollow(t.root, noLinks, plain));
    for (const FsEntry& e : plain) EXPECT_NE(e.kind, FsEntryKind::Link) << e.relPath;
    EXPECT_EQ(plain.size(), 5u);

    // The fast form still recognises directory links and never enters them.
    WalkOptions fast;
    // Without file link detection the kind of filelink is not promised, so it is left unchecked.
    // The number of names must still match the full walk, and both directory links must keep their
    // kind.
    fast.detectFileLinks = false;
    std::vector<FsEntry> quick;
    ASSERT_TRUE(walkTreeNoFollow(t.root, fast, quick));
    auto kinds = byRel(quick);
    EXPECT_EQ(kinds.size(), expected.size());
    EXPECT_EQ(kinds["dirlink"], FsEntryKind::Link);
    EXPECT_EQ(kinds["sub\\loop"], FsEntryKind::Link);
}

TEST(FsNoFollow, WalkLimitsAndVisitorControl) {
    LinkTree t;
    struct Case {
        const char* what;
        int maxDepth;
        size_t maxEntries;
        bool skipSub;
        size_t expectedCount;
        bool expectedTruncated;
    };
    // Without links: a.txt, sub, sub\b.txt, sub\deep, sub\deep\c.txt (+ links when made).
    size_t links = t.linksMade ? 3 : 0;
    // In this table a maxDepth of -1 and a maxEntries of 0 mean no limit. Depth 0 gives a.txt,
    // sub, dirlink and filelink, so 4; depth 1 adds sub\b.txt, sub\deep and sub\loop, so 7.
    // Stopping at a depth or skipping a folder does not count as truncation, but reaching the
    // entry limit does.
    const Case cases[] = {
        {"depth 0 lists direct children", 0, 0, false, 2 + (t.linksMade ? 2u : 0u), false},
        {"depth 1 stops above deep's contents", 1, 0, false, 4 + (t.linksMade ? 3u : 0u), false},
        {"entry limit truncates", -1, 3, false, 3, true},
        {"SkipDir keeps sub's siblings only", -1, 0, true, 2 + (t.linksMade ? 2u : 0u), false},
        {"unlimited", -1, 0, false, 5 + links, false},
    };
    for (const Case& c : cases) {
        WalkOptions o;
        o.maxDepth = c.maxDepth;
        o.maxEntries = c.maxEntries;
        size_t seen = 0;
        bool truncated = false;
        ASSERT_TRUE(walkTreeNoFollow(
            t.root, o,
            [&](const FsEntry& e) {
                // Counted before the decision, because a folder answered with SkipDir has itself
                // been reported. Skipping sub thus gives a.txt, sub and the two links beside them.
                ++seen;
                if (o.maxDepth >= 0) EXPECT_LE(e.depth, o.maxDepth) << c.what;
                return (c.skipSub && e.relPath == "sub") ? WalkAction::SkipDir : WalkAction::Continue;
            },
            &truncated))
            << c.what;
        EXPECT_EQ(seen, c.expectedCount) << c.what;
        EXPECT_EQ(truncated, c.expectedTruncated) << c.what;
    }
    // Stop ends the walk at once.
    size_t seen = 0;
    bool truncated = false;
    // The visitor runs once, for the first entry, and its Stop is reported as truncation just like
    // the entry limit.
    walkTreeNoFollow(t.root, WalkOptions{}, [&](const FsEntry&) { ++seen; return WalkAction::Stop; }, &truncated);
    EXPECT_EQ(seen, 1u);
    EXPECT_TRUE(truncated);
}

TEST(FsNoFollow, WalkAndListOfMissingRootFailLinkedRootIsEntered) {
    LinkTree t;
    std::vector<FsEntry> out;
    EXPECT_FALSE(walkTreeNoFollow(t.tmp.sub("nope"), WalkOptions{}, out));
    // A file is no valid root either: the walk needs a folder and fails instead of reporting the
    // file itself. None of these three failures may leave an entry in out.
    EXPECT_FALSE(walkTreeNoFollow(t.tmp.sub("root/a.txt"), WalkOptions{}, out));
    EXPECT_FALSE(listDirNoFollow(t.tmp.sub("nope"), out));
    EXPECT_TRUE(out.empty());
    if (t.linksMade) {
        // A folder linked in as the root (a relocated save folder) is walked;
        // the links below it still are not.
        ASSERT_TRUE(walkTreeNoFollow(t.tmp.sub("root/dirlink"), WalkOptions{}, out));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].relPath, "secret.txt");
        EXPECT_EQ(out[0].kind, FsEntryKind::File);
        // Emptied between calls so that the next checks see one call's entries, whether or not the
        // walk clears the vector itself.
        out.clear();
        ASSERT_TRUE(walkTreeNoFollow(t.tmp.sub("root/sub/loop"), WalkOptions{}, out));
        // Starting at the loop link enters root, where the same link turns up again as sub\loop
        // and is reported but not entered. The count comes first because operator[] on a map would
        // insert a missing name.
        EXPECT_EQ(byRel(out).count("sub\\loop"), 1u);
        EXPECT_EQ(byRel(out)["sub\\loop"], FsEntryKind::Link);
        EXPECT_EQ(byRel(out).count("sub\\loop\\a.txt"), 0u);
        out.clear();
    }
    ASSERT_TRUE(listDirNoFollow(t.root, out));
    std::map<std::string, FsEntryKind> names;
    for (const FsEntry& e : out) {
        names[e.name] = e.kind;
        // A listing covers direct children only, so the path relative to the listed folder is the
        // bare name.
        EXPECT_EQ(e.relPath, e.name);
    }
    EXPECT_EQ(names["a.txt"], FsEntryKind::File);
    EXPECT_EQ(names["sub"], FsEntryKind::Dir);
    // The skip comes this late so that the checks above, which need no links, still run on a
    // machine that cannot make them.
    if (!t.linksMade) LUMARO_SKIP_WITHOUT("cannot create symbolic links here");
    EXPECT_EQ(names["dirlink"], FsEntryKind::Link);
    EXPECT_EQ(names["filelink"], FsEntryKind::Link);
}

TEST(FsNoFollow, KindAndLinkTests) {
    LinkTree t;
    ASSERT_TRUE(t.linksMade);
    struct Case {
        const char* rel;
        FsEntryKind kind;
        bool link;
        bool existsFollow;
        bool dirFollow;
    };
    // The two link rows show the difference: the no-follow kind is Link for both, while the
    // following queries answer for the target, so dirlink counts as a directory and filelink
    // merely exists.
    const Case cases[] = {
        {"root/a.txt", FsEntryKind::File, false, true, false},
        {"root/sub", FsEntryKind::Dir, false, true, true},
        {"root/dirlink", FsEntryKind::Link, true, true, true},
        {"root/filelink", FsEntryKind::Link, true, true, false},
        {"root/missing", FsEntryKind::None, false, false, false},
    };
    for (const Case& c : cases) {
        std::string p = t.tmp.sub(c.rel);
        EXPECT_EQ(fsEntryKindNoFollow(p), c.kind) << c.rel;
        EXPECT_EQ(isLinkOrReparsePoint(p), c.link) << c.rel;
        EXPECT_EQ(pathExistsFollow(p), c.existsFollow) << c.rel;
        EXPECT_EQ(isDirectoryFollow(p), c.dirFollow) << c.rel;
    }
}

TEST(FsNoFollow, RemoveTreeNeverTouchesLinkTargets) {
    LinkTree t;
    ASSERT_TRUE(t.linksMade);
    // A read-only file must not stop the removal.
    std::string ro = t.tmp.sub("root/sub/readonly.txt");
    test::writeFile(ro, "r");
    // DeleteFileW refuses a file with this attribute, so the removal has to clear it first.
    SetFileAttributesW(utf8ToWide(ro).c_str(), FILE_ATTRIBUTE_READONLY);
    // A link whose target is gone (Wine does not even list it).
    std::string gone = t.tmp.sub("outside/gone.txt");
    test::writeFile(gone, "g");
    // The target has to exist while the link is made and is deleted afterwards, which leaves the
    // link dangling deep inside the tree.
    ASSERT_TRUE(test::makeSymlink(gone, t.tmp.sub("root/sub/deep/dangling"), false));
    ASSERT_TRUE(DeleteFileW(utf8ToWide(gone).c_str()));

    std::string err;
    EXPECT_TRUE(removeTreeNoFollow(t.root, err)) << err;
    EXPECT_EQ(fsEntryKindNoFollow(t.root), FsEntryKind::None);
    // The contents are compared, not just the name, so a target that was emptied or replaced
    // through a link would show up too.
    EXPECT_EQ(test::readFile(t.tmp.sub("outside/secret.txt")), "keep me");
    EXPECT_TRUE(isDirectoryFollow(t.outside));
}

TEST(FsNoFollow, RemoveOfALinkRemovesOnlyTheLink) {
    LinkTree t;
    ASSERT_TRUE(t.linksMade);
    // Both kinds are tried because Win32 removes a directory link as a directory and a file link
    // as a file. Neither may reach through to its target.
    for (const char* rel : {"root/dirlink", "root/filelink"}) {
        std::string err;
        EXPECT_TRUE(removeTreeNoFollow(t.tmp.sub(rel), err)) << rel << ": " << err;
        EXPECT_EQ(fsEntryKindNoFollow(t.tmp.sub(rel)), FsEntryKind::None) << rel;
    }
    EXPECT_EQ(test::readFile(t.tmp.sub("outside/secret.txt")), "keep me");
    // Nothing there: success; an empty path is refused.
    std::string err;
    EXPECT_TRUE(removeTreeNoFollow(t.tmp.sub("never/was"), err));
    // An empty path must fail with a message and must not pass as "nothing there", the way the
    // missing path above does.
    EXPECT_FALSE(removeTreeNoFollow("", err));
    EXPECT_FALSE(err.empty());
}

TEST(FsNoFollow, IdentityKeyResolvesLinksCaseAndSpelling) {
    LinkTree t;
    ASSERT_TRUE(t.linksMade);
    std::string outsideKey = pathIdentityKey(t.outside);
    ASSERT_FALSE(outsideKey.empty());
    EXPECT_EQ(outsideKey.find("\\\\?\\"), std::string::npos);
    EXPECT_EQ(outsideKey.find('/'), std::string::npos);
    // Only ASCII letters are checked here; the test makes no demand on how other letters are
    // folded.
    for (char c : outsideKey) EXPECT_FALSE(c >= 'A' && c <= 'Z') << outsideKey;

    std::string upper = t.outside;
    // The cast to unsigned char matters: toupper is undefined for negative values, which a char of
    // a UTF-8 path can have.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return (char)toupper((unsigned char)c); });
    std::string slashed = t.outside;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    // Each spelling must give the same key. In the last one root\sub\.. is root, the next .. is
    // the temp folder, and \outside leads back to the target.
    const std::string sameAsOutside[] = {
        t.outside + "\\",
        upper,
        slashed,
        "\\\\?\\" + t.outside,
        t.tmp.sub("root/dirlink"),          // through the link
        t.tmp.sub("root/sub/..") + "\\..\\outside",
    };
    for (const std::string& s : sameAsOutside) EXPECT_EQ(pathIdentityKey(s), outsideKey) << s;
    EXPECT_TRUE(isSamePathIdentity(t.outside, t.tmp.sub("root/dirlink")));
    EXPECT_FALSE(isSamePathIdentity(t.outside, t.root));
    // Two empty paths have equal keys, yet they are not the same place. Without this rule, two
    // paths that could not be resolved would count as one.
    EXPECT_FALSE(isSamePathIdentity("", ""));

    // A path that does not exist yet still resolves the links in its existing part.
    EXPECT_EQ(pathIdentityKey(t.tmp.sub("root/dirlink/new/Folder")), outsideKey + "\\new\\folder");
    // An empty key thus stands for "no path", so callers can tell it from a real one.
    EXPECT_EQ(pathIdentityKey(""), "");
}

TEST(FsNoFollow, IdentityKeyOfDriveRootKeepsItsSeparator) {
    // The backslash has to stay, because on Windows "c:" alone means the current folder of that
    // drive, not its root.
    EXPECT_EQ(pathIdentityKey("C:\\"), "c:\\");
}

// Links whose targets are gone are not listed by Wine at all; removing a
// folder that holds some must still remove it, or say it could not.
TEST(FsNoFollow, RemoveTreeTakesLinksWhoseTargetsAreGone) {
    struct Case {
        const char* what;
        bool targetFirst;  // the target lies in the tree and is removed on the way
    };
    const Case cases[] = {{"targets removed beforehand", false}, {"targets removed by the same removal", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        std::string root = tmp.sub("tree");
        // "A targets" sorts before "Z", so a removal that goes by name has already deleted the
        // targets when it gets to the links in Z. Those links turn dangling halfway through the
        // same call.
        std::string targets = c.targetFirst ? tmp.sub("tree/A targets") : tmp.sub("targets");
        ASSERT_TRUE(test::writeFile(targets + "\\file.txt", "f"));
        ASSERT_TRUE(test::makeDirs(targets + "\\dir"));
        ASSERT_TRUE(test::makeDirs(tmp.sub("tree/Z/deeper")));
        ASSERT_TRUE(test::makeSymlink(targets + "\\dir", tmp.sub("tree/Z/dirlink"), true));
        ASSERT_TRUE(test::makeSymlink(targets + "\\file.txt", tmp.sub("tree/Z/deeper/filelink"), false));
        if (!c.targetFirst) {
            std::string err;
            ASSERT_TRUE(removeTreeNoFollow(targets, err)) << err;
        }
        std::string err;
        EXPECT_TRUE(removeTreeNoFollow(root, err)) << err;
        EXPECT_EQ(fsEntryKindNoFollow(root), FsEntryKind::None);
        std::vector<FsEntry> left;
        // The parent is listed as a second witness, since the query on the name itself may call
        // something absent that is still there.
        ASSERT_TRUE(listDirNoFollow(tmp.str(), left));
        for (const FsEntry& e : left) EXPECT_NE(e.name, "tree");
    }
}

// A dangling link named directly looks absent to Wine's queries; it must
// still be removed, not reported removed while it stays.
TEST(FsNoFollow, RemoveOfADanglingLinkRemovesIt) {
    TempDir tmp;
    ASSERT_TRUE(test::writeFile(tmp.sub("gone.txt"), "g"));
    ASSERT_TRUE(test::makeSymlink(tmp.sub("gone.txt"), tmp.sub("dangling"), false));
    // From here on the link points at nothing. It was made first because the target should exist
    // at that time.
    ASSERT_TRUE(DeleteFileW(utf8ToWide(tmp.sub("gone.txt")).c_str()));
    std::string err;
    EXPECT_TRUE(removeTreeNoFollow(tmp.sub("dangling"), err)) << err;
    // The name is free again: a folder can be made there.
    EXPECT_TRUE(CreateDirectoryW(utf8ToWide(tmp.sub("dangling")).c_str(), nullptr));
    // The probe leaves nothing behind where nothing was.
    EXPECT_TRUE(removeTreeNoFollow(tmp.sub("never"), err));
    EXPECT_EQ(fsEntryKindNoFollow(tmp.sub("never")), FsEntryKind::None);
}

// A folder that cannot be removed (here: a file in it is held open without
// sharing) is reported, never counted as removed.
TEST(FsNoFollow, RemoveTreeReportsAFolderItCouldNotRemove) {
    TempDir tmp;
    ASSERT_TRUE(test::writeFile(tmp.sub("tree/held/a.txt"), "a"));
    ASSERT_TRUE(test::writeFile(tmp.sub("tree/b.txt"), "b"));
    // A share mode of 0 lets nobody else open the file, not even to delete it, for as long as this
    // handle is open.
    HANDLE h = CreateFileW(utf8ToWide(tmp.sub("tree/held/a.txt")).c_str(), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string err;
    bool removed = removeTreeNoFollow(tmp.sub("tree"), err);
    bool gone = fsEntryKindNoFollow(tmp.sub("tree")) == FsEntryKind::None;
    CloseHandle(h);
    // Whether the open file really blocks the removal depends on the system, so both outcomes
    // pass. What must hold is that the result agrees with what is on disk, which is why both were
    // read before the handle was closed.
    EXPECT_EQ(removed, gone) << err;
    if (!removed) EXPECT_FALSE(err.empty());
    err.clear();
    // The first attempt may have removed part of the tree, such as b.txt. A second call has to
    // cope with what is left and finish the job.
    EXPECT_TRUE(removeTreeNoFollow(tmp.sub("tree"), err)) << err;
    EXPECT_EQ(fsEntryKindNoFollow(tmp.sub("tree")), FsEntryKind::None);
}
