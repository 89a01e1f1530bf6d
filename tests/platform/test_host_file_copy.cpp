// The one file copy: side file then one move, write time kept, an existing
// target survives every failure, links at the target are never written through.

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/fs_nofollow.h"
#include "support/capability.h"
#include "platform/host.h"
#include "support/temp_dir.h"

using namespace ql;
using ql::test::TempDir;
using ql::test::readFile;
using ql::test::writeFile;

namespace {

// Keeps a file open without sharing, so nobody else can read it.
class LockedFile {
public:
    // Share mode 0 makes other opens for reading or writing fail while this object lives. The file
    // must already exist. A failed open does not throw, so the test has to ask ok() before relying
    // on the lock.
    explicit LockedFile(const std::string& path)
        : h_(CreateFileW(utf8ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    // Closing the handle ends the lock. The test declares the lock after its TempDir, so it is
    // destroyed first and no open handle stands in the way of removing the tree.
    ~LockedFile() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

// Reads the time without opening the file. On failure out keeps its old value, so the result has
// to be checked before out is used.
bool writeTimeOf(const std::string& path, FILETIME& out) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(utf8ToWide(path).c_str(), GetFileExInfoStandard, &d)) return false;
    out = d.ftLastWriteTime;
    return true;
}

// Changing times needs only attribute access, not the right to write data. The two null arguments
// leave the creation and access times as they are.
bool setWriteTime(const std::string& path, const FILETIME& when) {
    HANDLE h = CreateFileW(utf8ToWide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = SetFileTime(h, nullptr, nullptr, &when) != 0;
    CloseHandle(h);
    return ok;
}

// A fixed time far from the present: a copy that merely got the current time could not match it by
// chance.
FILETIME someTimeIn2001() {
    SYSTEMTIME st{};
    st.wYear = 2001;
    st.wMonth = 9;
    st.wDay = 3;
    st.wHour = 10;
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    return ft;
}

}  // namespace

TEST(FileCopy, ReplacesTheTargetKeepingTheWriteTime) {
    TempDir t;
    const std::string src = t.sub("src.bin"), dst = t.sub("out/dst.bin");
    std::string bytes(3500, 'x');
    // The bytes repeat every 256 positions, and the chunk size of 1000 is no multiple of that. A
    // chunk that was swapped, repeated or put at the wrong offset would therefore change the
    // content.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(writeFile(src, bytes));
    ASSERT_TRUE(setWriteTime(src, someTimeIn2001()));
    ASSERT_TRUE(writeFile(dst, std::string(9000, 'o')));  // longer than what replaces it

    FileCopyOptions options;
    // 3500 bytes in chunks of 1000 give calls with 1000, 1000, 1000 and 500, which explains the
    // four chunks and the sum checked below.
    options.chunkSize = 1000;
    uint64_t seen = 0;
    int chunks = 0;
    // The callback gets the size of each chunk, not a running total, and returning true lets the
    // copy go on.
    options.onChunk = [&](uint64_t n) {
        seen += n;
        ++chunks;
        return true;
    };
    // Starts at a failure value on purpose, so the check for None proves that a successful copy
    // sets the step itself.
    FileCopyStep step = FileCopyStep::Read;
    std::string error;
    ASSERT_TRUE(copyFileReplacing(src, dst, options, step, error)) << error;
    EXPECT_EQ(step, FileCopyStep::None);
    EXPECT_EQ(readFile(dst), bytes);
    EXPECT_EQ(seen, bytes.size());
    EXPECT_EQ(chunks, 4);
    FILETIME a, b;
    ASSERT_TRUE(writeTimeOf(src, a) && writeTimeOf(dst, b));
    EXPECT_EQ(CompareFileTime(&a, &b), 0);
    // The side file is named after the target plus a suffix, and after the final move nothing may
    // be left under that name.
    EXPECT_EQ(fsEntryKindNoFollow(dst + ".lumaro_part"), FsEntryKind::None);

    // A new target, an empty source, and a side file left by an interrupted copy.
    ASSERT_TRUE(writeFile(t.sub("empty"), ""));
    // The leftover has content and the source is empty. A copy that reused the side file without
    // emptying it would bring the old text into the target, and one that insisted on a new side
    // file would fail.
    ASSERT_TRUE(writeFile(t.sub("fresh.lumaro_part"), "stale half copy"));
    EXPECT_TRUE(copyFileReplacing(t.sub("empty"), t.sub("fresh"), error)) << error;
    // Existence is checked on its own, so an empty read cannot be mistaken for a missing file.
    EXPECT_TRUE(pathExistsFollow(t.sub("fresh")));
    EXPECT_EQ(readFile(t.sub("fresh")), "");
    EXPECT_EQ(fsEntryKindNoFollow(t.sub("fresh.lumaro_part")), FsEntryKind::None);
}

// The fault this guards against: an overwrite that fails half-way must not
// cost the user the file that was there (a save, a cover).
TEST(FileCopy, FailedCopyLeavesTheExistingTargetAsItWas) {
    TempDir t;
    const std::string dst = t.sub("save.dat");
    ASSERT_TRUE(writeFile(t.sub("locked.bin"), std::string(5000, 'L')));
    ASSERT_TRUE(writeFile(t.sub("big.bin"), std::string(5000, 'B')));
    ASSERT_TRUE(test::makeDirs(t.sub("folder")));
    // Held until the test ends. It comes after the file is written, because the helper could not
    // write to it once it is locked.
    LockedFile lock(t.sub("locked.bin"));
    ASSERT_TRUE(lock.ok());

    struct Case {
        const char* what;
        std::string from;
        FileCopyStep step;
        std::function<bool(uint64_t)> onChunk;
    };
    // The stopping callback raises this and returns 1 < 1, which is false, so the copy must end
    // after 1024 of the 5000 bytes. The total of 1 checked after the loop shows that the callback
    // is not asked again once it has said no.
    int calls = 0;
    const Case cases[] = {
        {"source held open without sharing", t.sub("locked.bin"), FileCopyStep::Source, nullptr},
        {"source missing", t.sub("nope.bin"), FileCopyStep::Source, nullptr},
        {"source is a folder", t.sub("folder"), FileCopyStep::Source, nullptr},
        {"stopped after the first chunk", t.sub("big.bin"), FileCopyStep::Stopped,
         [&](uint64_t) { return ++calls < 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target is written anew in every round, so damage from one case cannot hide in or
        // spill over to the next.
        ASSERT_TRUE(writeFile(dst, "precious save"));
        FileCopyOptions options;
        options.chunkSize = 1024;
        options.onChunk = c.onChunk;
        // Starts as None, the value for success, so each failing case has to report its own stage.
        FileCopyStep step = FileCopyStep::None;
        std::string error;
        EXPECT_FALSE(copyFileReplacing(c.from, dst, options, step, error));
        EXPECT_EQ(step, c.step);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(readFile(dst), "precious save");
        // The half-written side file has to go as well, not just leave the target alone.
        EXPECT_EQ(fsEntryKindNoFollow(dst + ".lumaro_part"), FsEntryKind::None);
    }
    EXPECT_EQ(calls, 1);

    // A target that is a folder is refused and left alone.
    std::string error;
    ASSERT_TRUE(writeFile(t.sub("folder/inside.txt"), "in"));
    // The shorter overload takes no options and reports no step. The folder's content is read
    // afterwards to show that it was neither replaced nor emptied.
    EXPECT_FALSE(copyFileReplacing(t.sub("big.bin"), t.sub("folder"), error));
    EXPECT_EQ(readFile(t.sub("folder/inside.txt")), "in");
    // An empty source or an empty target path is refused too.
    EXPECT_FALSE(copyFileReplacing("", dst, error));
    EXPECT_FALSE(copyFileReplacing(t.sub("big.bin"), "", error));
}

TEST(FileCopy, LinksAtTheTargetAreNeverWrittenThrough) {
    TempDir t;
    ASSERT_TRUE(writeFile(t.sub("outside/secret.txt"), "keep me"));
    ASSERT_TRUE(writeFile(t.sub("new.txt"), "new bytes"));
    ASSERT_TRUE(test::makeDirs(t.sub("in")));
    // Three places where a write could be led astray: the target is a link to a file, the target
    // is a link to a folder, and the side file's name is already taken by a link. Windows allows
    // symbolic links only with a privilege or in developer mode, so the test is skipped where they
    // cannot be made.
    if (!test::makeSymlink(t.sub("outside/secret.txt"), t.sub("in/filelink.txt"), false) ||
        !test::makeSymlink(t.sub("outside"), t.sub("in/dirlink"), true) ||
        !test::makeSymlink(t.sub("outside/secret.txt"), t.sub("in/side.txt.lumaro_part"), false))
        LUMARO_SKIP_WITHOUT("cannot create symbolic links here");

    for (const char* rel : {"in/filelink.txt", "in/dirlink", "in/side.txt"}) {
        SCOPED_TRACE(rel);
        FileCopyStep step = FileCopyStep::None;
        std::string error;
        EXPECT_FALSE(copyFileReplacing(t.sub("new.txt"), t.sub(rel), FileCopyOptions{}, step, error));
        // All three are blamed on the target, including in/side.txt, where the target itself is
        // missing and only its side name is a link.
        EXPECT_EQ(step, FileCopyStep::Target);
        EXPECT_EQ(readFile(t.sub("outside/secret.txt")), "keep me");
    }
    // Refusal also means that the links are still links: none was deleted or replaced by a regular
    // file, and the side link was not cleaned up as a leftover.
    EXPECT_EQ(fsEntryKindNoFollow(t.sub("in/filelink.txt")), FsEntryKind::Link);
    EXPECT_EQ(fsEntryKindNoFollow(t.sub("in/dirlink")), FsEntryKind::Link);
    EXPECT_EQ(fsEntryKindNoFollow(t.sub("in/side.txt.lumaro_part")), FsEntryKind::Link);
    EXPECT_EQ(fsEntryKindNoFollow(t.sub("in/side.txt")), FsEntryKind::None);
    std::vector<FsEntry> outside;
    ASSERT_TRUE(listDirNoFollow(t.sub("outside"), outside));
    EXPECT_EQ(outside.size(), 1u);  // nothing was put into the linked folder

    // The source may be a link: it is read through.
    std::string error;
    EXPECT_TRUE(copyFileReplacing(t.sub("in/filelink.txt"), t.sub("copied.txt"), error)) << error;
    EXPECT_EQ(readFile(t.sub("copied.txt")), "keep me");
    // The result is a regular file holding the linked content, not a second link.
    EXPECT_EQ(fsEntryKindNoFollow(t.sub("copied.txt")), FsEntryKind::File);
}

TEST(FileCopy, BelowADestinationRootNoFolderLinkIsWrittenThrough) {
    TempDir t;
    ASSERT_TRUE(writeFile(t.sub("outside/secret.txt"), "keep me"));
    ASSERT_TRUE(writeFile(t.sub("new.txt"), "new bytes"));
    const std::string dest = t.sub("dest");
    // A real folder next to linkdir, so the same root has one way down that is allowed and one
    // that is not.
    ASSERT_TRUE(test::makeDirs(dest + "\\real"));
    if (!test::makeSymlink(t.sub("outside"), dest + "\\linkdir", true) ||
        !test::makeSymlink(dest, t.sub("rootlink"), true))
        LUMARO_SKIP_WITHOUT("cannot create symbolic links here");
    // Counts everything below the outside folder. It starts at 1 for secret.txt, so any file or
    // folder made through a link raises the number even if secret.txt is untouched.
    auto outsideNames = [&] {
        std::vector<FsEntry> list;
        walkTreeNoFollow(t.sub("outside"), WalkOptions{}, list);
        return list.size();
    };

    // "dest2" begins with the text "dest", so a plain prefix comparison would wrongly accept it.
    // In real\..\..\x.txt the first ".." returns to dest and the second leaves it. The last row is
    // accepted because links count only below the root: the caller chose the root, and via.txt
    // ends up in dest\real.
    struct Case {
        const char* what;
        std::string root, target;
        bool ok;
    } cases[] = {
        {"file below a folder link", dest, dest + "\\linkdir\\secret.txt", false},
        {"new file below a folder link", dest, dest + "\\linkdir\\new.txt", false},
        {"missing folder below a folder link", dest, dest + "\\linkdir\\deeper\\new.txt", false},
        {"target not below the root", dest, t.sub("elsewhere.txt"), false},
        {"a root that is a prefix of a name", dest, t.sub("dest2/x.txt"), false},
        {"target that climbs out", dest, dest + "\\real\\..\\..\\x.txt", false},
        {"real folders", dest, dest + "\\real\\copied.txt", true},
        {"root spelt with '/' and a trailing separator", t.sub("dest") + "/", dest + "\\real\\slash.txt", true},
        {"a root that is itself a link", t.sub("rootlink"), t.sub("rootlink") + "\\real\\via.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileCopyOptions options;
        options.destinationRoot = c.root;
        FileCopyStep step = FileCopyStep::None;
        std::string error;
        EXPECT_EQ(copyFileReplacing(t.sub("new.txt"), c.target, options, step, error), c.ok) << error;
        // A refusal counts as a target problem, whether the path crosses a link or lies outside
        // the root.
        EXPECT_EQ(step, c.ok ? FileCopyStep::None : FileCopyStep::Target);
        if (c.ok) {
            EXPECT_EQ(readFile(c.target), "new bytes");
        }
        // Checked after accepted cases as well, so a copy that succeeds in the right place cannot
        // also have touched the outside folder.
        EXPECT_EQ(readFile(t.sub("outside/secret.txt")), "keep me");
        EXPECT_EQ(outsideNames(), 1u);
    }
    EXPECT_EQ(fsEntryKindNoFollow(t.sub("elsewhere.txt")), FsEntryKind::None);

    // Making folders below the root stops at a link, a file or a missing root's escape.
    std::string error;
    // Both missing levels, a and then b, are made in one call.
    EXPECT_TRUE(makeDirsBelowNoFollow(dest, dest + "\\real\\a\\b", error)) << error;
    EXPECT_TRUE(isDirectoryFollow(dest + "\\real\\a\\b"));
    // The root itself may be missing, in which case it is made along with the folder below it.
    EXPECT_TRUE(makeDirsBelowNoFollow(t.sub("fresh"), t.sub("fresh/x"), error)) << error;
    EXPECT_TRUE(isDirectoryFollow(t.sub("fresh/x")));
    EXPECT_FALSE(makeDirsBelowNoFollow(dest, dest + "\\linkdir\\made", error));
    EXPECT_NE(error.find("link"), std::string::npos) << error;
    ASSERT_TRUE(writeFile(dest + "\\afile", "x"));
    // A regular file in the middle of the path stops the walk, since no folder can be made below
    // it.
    EXPECT_FALSE(makeDirsBelowNoFollow(dest, dest + "\\afile\\made", error));
    // A path beside the root is refused before anything is made, as the next check shows.
    EXPECT_FALSE(makeDirsBelowNoFollow(dest, t.sub("beside"), error));
    EXPECT_EQ(fsEntryKindNoFollow(t.sub("beside")), FsEntryKind::None);
    EXPECT_EQ(outsideNames(), 1u);

    // The link test of a relative path below a root.
    struct Rel {
        const char* rel;
        bool crosses;
    } rels[] = {
        {"real/copied.txt", false}, {"real\\a\\b", false},  {"missing/x", false}, {"linkdir", true},
        {"linkdir/secret.txt", true}, {"../dest/real", true}, {"/abs", true},    {"C:x", true},
    };
    // A link counts even as the last part of the path, and a missing part does not. True also
    // covers paths that are not plainly below the root: "../dest/real" climbs out although it
    // comes back, and "/abs" and "C:x" are not relative to it. The two real paths exist because of
    // the steps above.
    for (const Rel& r : rels) EXPECT_EQ(relPathCrossesLink(dest, r.rel), r.crosses) << r.rel;
}

TEST(FileWrite, FixedNamesAreWrittenAndRemovedWithoutFollowingLinks) {
    TempDir t;
    ASSERT_TRUE(writeFile(t.sub("outside/secret.txt"), "keep me"));
    // Empty on purpose: a removal that followed the link to this folder would succeed in deleting
    // it, and the test would notice.
    ASSERT_TRUE(test::makeDirs(t.sub("outside/emptydir")));
    ASSERT_TRUE(test::makeDirs(t.sub("in/folder")));
    std::string error;

    // New file, then a replacement of it; no side file stays.
    ASSERT_TRUE(writeFileReplacing(t.sub("in/list.txt"), "one\n", error)) << error;
    // Writing over an existing regular file is the normal case. Links and folders under the same
    // name are what gets refused.
    ASSERT_TRUE(writeFileReplacing(t.sub("in/list.txt"), "two\n", error)) << error;
    EXPECT_EQ(readFile(t.sub("in/list.txt")), "two\n");
    EXPECT_EQ(fsEntryKindNoFollow(t.sub("in/list.txt.lumaro_part")), FsEntryKind::None);
    // Even an empty folder is not replaced by a file.
    EXPECT_FALSE(writeFileReplacing(t.sub("in/folder"), "x", error));
    EXPECT_TRUE(isDirectoryFollow(t.sub("in/folder")));

    if (!test::makeSymlink(t.sub("outside/secret.txt"), t.sub("in/filelink.txt"), false) ||
        !test::makeSymlink(t.sub("outside/emptydir"), t.sub("in/dirlink"), true))
        LUMARO_SKIP_WITHOUT("cannot create symbolic links here");
    EXPECT_FALSE(writeFileReplacing(t.sub("in/filelink.txt"), "through", error));
    // The text is compared exactly, so a refusal for some other reason, such as a failed open,
    // would not pass.
    EXPECT_EQ(error, "The target is a link.");
    EXPECT_EQ(readFile(t.sub("outside/secret.txt")), "keep me");
    EXPECT_EQ(fsEntryKindNoFollow(t.sub("in/filelink.txt")), FsEntryKind::Link);

    // Removals: a link goes itself, a folder stays, a missing name is fine.
    EXPECT_FALSE(removeEmptyDirNoFollow(t.sub("in/dirlink")));
    // The folder removal refuses the link outright, and the folder behind it must still be there.
    EXPECT_TRUE(isDirectoryFollow(t.sub("outside/emptydir")));
    // File removal takes away the link itself and leaves the file it points to, as the two checks
    // after it show.
    EXPECT_TRUE(removeFileNoFollow(t.sub("in/filelink.txt")));
    EXPECT_EQ(fsEntryKindNoFollow(t.sub("in/filelink.txt")), FsEntryKind::None);
    EXPECT_EQ(readFile(t.sub("outside/secret.txt")), "keep me");
    // The folder is empty here, so the refusal comes from its kind and not from its content.
    EXPECT_FALSE(removeFileNoFollow(t.sub("in/folder")));
    EXPECT_TRUE(isDirectoryFollow(t.sub("in/folder")));
    EXPECT_TRUE(removeFileNoFollow(t.sub("in/list.txt")));
    // The second call finds nothing and still succeeds, so callers can remove a name without first
    // testing for it.
    EXPECT_TRUE(removeFileNoFollow(t.sub("in/list.txt")));
    EXPECT_EQ(fsEntryKindNoFollow(t.sub("in/list.txt")), FsEntryKind::None);

    ASSERT_TRUE(writeFile(t.sub("in/full/x.txt"), "x"));
    // A folder with content is refused as a whole: the file in it must survive, so nothing is
    // deleted on the way to the failure.
    EXPECT_FALSE(removeEmptyDirNoFollow(t.sub("in/full")));
    EXPECT_EQ(readFile(t.sub("in/full/x.txt")), "x");
    // The success case, on the same folder that the file removal refused earlier.
    EXPECT_TRUE(removeEmptyDirNoFollow(t.sub("in/folder")));
    EXPECT_EQ(fsEntryKindNoFollow(t.sub("in/folder")), FsEntryKind::None);
}
