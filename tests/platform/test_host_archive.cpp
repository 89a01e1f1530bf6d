// Archives through the real tar.exe of the test prefix.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/archive.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "support/temp_dir.h"

using namespace ql;
using ql::test::TempDir;

// The first check uses the host itself: a tar.exe has to exist in the system folder, and the
// lookup must settle on that copy. The table then calls findTarExecutableIn, which takes the
// system folder and the PATH text as arguments, so the search order is tested without changing the
// process environment.
TEST(Archive, TarIsFoundInTheSystemFolderFirst) {
    std::string found = findTarExecutable();
    EXPECT_TRUE(isSamePathIdentity(found, systemProgramPath("tar.exe"))) << found;

    TempDir tmp;
    std::string sys = tmp.sub("sys"), a = tmp.sub("a"), b = tmp.sub("b"), empty = tmp.sub("empty");
    test::writeFile(tmp.sub("sys/tar.exe"), "x");
    test::writeFile(tmp.sub("a/tar.exe"), "x");
    test::writeFile(tmp.sub("b/tar.exe"), "x");
    // A folder that exists but holds no tar.exe, so the search has to step past a valid entry and
    // not just past missing ones.
    test::makeDirs(empty);
    // A relative PATH entry would resolve against the working folder (where
    // a planted copy could sit): it is never searched.
    SetCurrentDirectoryW(utf8ToWide(a).c_str());
    // The working folder is now a, which does hold a tar.exe. For ".;tar;;" + b the entries ".",
    // "tar" and the empty one must be skipped, giving b\tar.exe. With "." alone the result is an
    // empty string, which means that no tar was found.
    struct Case {
        const char* what;
        std::string systemDir, pathEnv, expected;
    } cases[] = {
        {"system folder wins over PATH", sys, a + ";" + b, sys + "\\tar.exe"},
        {"then PATH in order", empty, empty + ";" + b + ";" + a, b + "\\tar.exe"},
        {"quoted PATH entry", empty, "\"" + b + "\"", b + "\\tar.exe"},
        {"relative entries skipped", empty, ".;tar;;" + b, b + "\\tar.exe"},
        {"relative only", empty, ".", ""},
        {"none at all", "", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(findTarExecutableIn(c.systemDir, c.pathEnv), c.expected) << c.what;
    SetCurrentDirectoryW(utf8ToWide(tmp.str()).c_str());
    // Windows refuses to delete a folder that is some process's current folder, so the process has
    // to be outside the temp tree before that tree can be removed. The setting is process-wide and
    // would otherwise carry over into later tests.
    SetCurrentDirectoryW(L"C:\\");
}

TEST(Archive, CommandLinesQuoteEveryPath) {
    EXPECT_EQ(tarExtractCommandLine("C:\\windows\\system32\\tar.exe", "D:\\My Games\\a.zip", "E:\\"),
              "\"C:\\windows\\system32\\tar.exe\" -xf \"D:\\My Games\\a.zip\" -C \"E:\\\\\"");
    // With -a tar picks the format from the archive's extension. The final "." is taken relative
    // to the -C folder, so the entries get names relative to it and the folder's own name stays
    // out of the archive.
    EXPECT_EQ(tarZipCommandLine("C:\\t\\tar.exe", "C:\\out\\s.zip", "C:\\save dir\\"),
              "\"C:\\t\\tar.exe\" -a -cf \"C:\\out\\s.zip\" -C \"C:\\save dir\\\\\" .");
    EXPECT_EQ(archiveExtractFailureMessage(2),
              "Archive extraction failed (tar exit code 2). Try .zip or extract manually into Games/.");
}

// The names with spaces and brackets go through the real command line twice, once for packing and
// once for unpacking. A quoting mistake shows up as a failed call or as a file in the wrong place.
TEST(Archive, ZipRoundTripThroughFoldersWithSpacesAndTrailingSeparators) {
    TempDir tmp;
    std::string src = tmp.sub("save data (1)");
    test::writeFile(src + "\\slot 1.sav", "one");
    test::writeFile(src + "\\sub dir\\slot2.sav", "two");
    for (const char* ext : {".zip", ".tar.gz"}) {
        // The same function makes both formats, since the extension alone decides. Nothing here
        // makes "out dir" beforehand, so the first round also covers an archive whose parent
        // folder is missing.
        std::string zip = tmp.sub(std::string("out dir\\pack ") + ext);
        std::string err;
        // Source given with a trailing separator: naive quoting would turn
        // its final backslash into an escaped quote.
        ASSERT_TRUE(createZipFromDir(src + "\\", zip, err)) << ext << ": " << err;
        std::string dest = tmp.sub(std::string("unpacked ") + ext);
        ASSERT_TRUE(extractArchiveToDir(zip, dest + "\\", err)) << ext << ": " << err;
        EXPECT_EQ(test::readFile(dest + "\\slot 1.sav"), "one") << ext;
        EXPECT_EQ(test::readFile(dest + "\\sub dir\\slot2.sav"), "two") << ext;
        // The folder's contents were packed, not the folder itself.
        EXPECT_EQ(fsEntryKindNoFollow(dest + "\\save data (1)"), FsEntryKind::None) << ext;
    }
}

// The two sources use different file names on purpose. If the second run added to the first
// archive, old.txt would come out next to new.txt in the fresh folder x.
TEST(Archive, ZipOverAnExistingZipReplacesIt) {
    TempDir tmp;
    test::writeFile(tmp.sub("a/old.txt"), "old");
    test::writeFile(tmp.sub("b/new.txt"), "new");
    std::string zip = tmp.sub("pack.zip"), err;
    ASSERT_TRUE(createZipFromDir(tmp.sub("a"), zip, err)) << err;
    ASSERT_TRUE(createZipFromDir(tmp.sub("b"), zip, err)) << err;
    ASSERT_TRUE(extractArchiveToDir(zip, tmp.sub("x"), err)) << err;
    EXPECT_EQ(test::readFile(tmp.sub("x/new.txt")), "new");
    EXPECT_EQ(fsEntryKindNoFollow(tmp.sub("x/old.txt")), FsEntryKind::None);
}

// Three stages of failure are told apart by their messages: tar ran and returned an error, tar
// could not be started, and tar ran but found no source folder.
TEST(Archive, FailuresAreReported) {
    TempDir tmp;
    test::writeFile(tmp.sub("junk.zip"), "this is not an archive at all");
    std::string err;
    EXPECT_FALSE(extractArchiveToDir(tmp.sub("junk.zip"), tmp.sub("dest"), err));
    // A find from the end limited to position 0 is a "starts with" test. The exact exit code is
    // left open, and the next check only rules out 0, which would mean success.
    EXPECT_EQ(err.rfind("Archive extraction failed (tar exit code ", 0), 0u) << err;
    EXPECT_EQ(err.find("(tar exit code 0)"), std::string::npos) << err;
    EXPECT_TRUE(isDirectoryFollow(tmp.sub("dest")));  // destination made first

    // The message is cleared before each call, so text from an earlier failure cannot satisfy a
    // later check.
    err.clear();
    EXPECT_FALSE(extractArchiveToDir(tmp.sub("missing.zip"), tmp.sub("dest2"), err));
    EXPECT_FALSE(err.empty());

    ArchiveJobOptions noTar;
    // A tar path that does not exist makes the process start itself fail. What junk.zip contains
    // plays no part in this case.
    noTar.tarPath = tmp.sub("no\\such\\tar.exe");
    err.clear();
    EXPECT_FALSE(extractArchiveToDir(tmp.sub("junk.zip"), tmp.sub("dest3"), noTar, err));
    EXPECT_EQ(err, "Failed to invoke tar.exe to extract archive.");
    err.clear();
    EXPECT_FALSE(createZipFromDir(tmp.str(), tmp.sub("z.zip"), noTar, err));
    EXPECT_EQ(err, "Failed to create save archive.");
    err.clear();
    // Here tar does start and then fails on the missing folder, so the message differs from the
    // one for a tar that could not be started.
    EXPECT_FALSE(createZipFromDir(tmp.sub("no such folder"), tmp.sub("z2.zip"), err));
    EXPECT_EQ(err, "tar.exe zip creation failed.");
}

namespace {

// A .tar.gz whose one member claims 4 GiB of zeros, written directly as a
// deflate stream of back-references (a few MB on disk), so the real tar is
// still busy writing when the test's short limit or cancel comes.
struct HugeArchive {
    std::string path;
    std::string member;

    // Bit writer for the deflate stream. Bits collect in acc from the low end and n counts them,
    // staying at 0 to 7 between calls; the eighth sends the byte to out. For example put(1, 1) and
    // then put(1, 2) leave acc = 3 and n = 3.
    struct Bits {
        std::string out;
        uint32_t acc = 0;
        int n = 0;
        void put(uint32_t v, int count) {  // LSB first
            for (int i = 0; i < count; ++i) {
                acc |= ((v >> i) & 1u) << n;
                if (++n == 8) flush();
            }
        }
        // Sends the top bit first, one bit per put call. Starting at a byte edge, 0xC5 (11000101)
        // lands in the output as 0xA3, because the first bit sent takes the lowest place.
        void putHuffman(uint32_t code, int len) {  // Huffman codes go MSB first
            for (int i = len - 1; i >= 0; --i) put((code >> i) & 1u, 1);
        }
        void flush() {
            out += (char)acc;
            acc = 0;
            n = 0;
        }
        // Fills the current byte with zero bits, and does nothing at a byte edge, so no stray byte
        // appears. It has to run before bytes are appended to out directly, or the pending bits
        // would end up behind them.
        void align() {
            if (n) flush();
        }
    };

    // Builds one 512-byte ustar header. The block starts as zeros, so text shorter than its field
    // is already terminated, and replacing equal lengths keeps the size at 512.
    static std::string tarHeader(const std::string& name, uint64_t size) {
        std::string h(512, '\0');
        auto field = [&](size_t off, const std::string& v) { h.replace(off, v.size(), v); };
        char buf[32];
        field(0, name);
        field(100, "0000644");
        field(108, "0000000");
        field(116, "0000000");
        // Sizes are octal text of eleven digits. 4 GiB is 40000000000, which just fits; from 8 GiB
        // on a twelfth digit would take the place of the terminator.
        snprintf(buf, sizeof buf, "%011llo", (unsigned long long)size);
        field(124, buf);
        field(136, "14700000000");
        // The checksum is defined over the header with its own field read as eight spaces, so
        // these must be in place before summing. The result then overwrites them as six octal
        // digits, a NUL and a space.
        field(148, "        ");
        h[156] = '0';
        field(257, "ustar");
        field(263, "00");
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        snprintf(buf, sizeof buf, "%06o", sum);
        field(148, buf);
        h[154] = '\0';
        h[155] = ' ';
        return h;
    }

    explicit HugeArchive(const TempDir& tmp) {
        path = tmp.sub("huge.tar.gz");
        member = "big.bin";
        std::string header = tarHeader(member, 4ull << 30);
        Bits b;
        // Stored block with the tar header.
        b.put(0, 1);
        // The single bit above says that more blocks follow, and these two bits choose the stored
        // type. A stored block's length starts on a byte edge, hence the align that comes next.
        b.put(0, 2);
        b.align();
        // The length is followed by its complement, low byte first, and a decoder rejects the
        // block if they disagree. For 512 the four bytes are 00 02 FF FD.
        uint16_t len = (uint16_t)header.size(), nlen = (uint16_t)~len;
        b.out += (char)(len & 0xff);
        b.out += (char)(len >> 8);
        b.out += (char)(nlen & 0xff);
        b.out += (char)(nlen >> 8);
        // The header ends in a NUL, and the first back-reference copies the byte just before it.
        // That is what makes the whole member zeros.
        b.out += header;
        // Fixed-Huffman block: "copy 258 bytes from distance 1" over and over.
        b.put(1, 1);
        b.put(1, 2);
        // Each round costs 13 bits and yields 258 bytes. The division gives 16,647,160 rounds, or
        // 4,294,967,280 bytes, 16 short of the size in the header; the tests stop tar long before
        // that point.
        const uint64_t reps = (4ull << 30) / 258;
        for (uint64_t i = 0; i < reps; ++i) {
            b.putHuffman(0xC5, 8);  // length code 285 (258 bytes)
            b.putHuffman(0, 5);     // distance code 0 (distance 1)
        }
        b.putHuffman(0, 7);  // end of block
        b.align();
        // The explicit length of 10 is needed because the literal contains NULs, and a plain C
        // string would end at the first one.
        std::string gz = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10) + b.out +
                         std::string(8, '\0');  // trailer never reached
        test::writeFile(path, gz);
    }
};

// A missing or unreadable file counts as size 0. The high half is widened before the shift, since
// 4 GiB itself is high = 1 and low = 0.
uint64_t sizeOf(const std::string& p) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!GetFileAttributesExW(utf8ToWide(p).c_str(), GetFileExInfoStandard, &d)) return 0;
    return ((uint64_t)d.nFileSizeHigh << 32) | d.nFileSizeLow;
}

// The tar that was stopped must not go on writing into the target.
void expectOutputSettled(const std::string& file) {
    // Two samples 700 ms apart must agree, and the size must be below 4 GiB, which shows that tar
    // was cut off and had not simply finished. If the partial file was removed, both samples are 0
    // and that is accepted too.
    uint64_t a = sizeOf(file);
    Sleep(700);
    EXPECT_EQ(sizeOf(file), a) << "tar is still writing " << file;
    EXPECT_LT(a, 4ull << 30);
}

}  // namespace

TEST(Archive, ExtractionStillRunningAtItsLimitIsStoppedAndFails) {
    TempDir tmp;
    HugeArchive huge(tmp);
    ArchiveJobOptions opt;
    opt.timeoutMs = 600;
    std::string err, dest = tmp.sub("dest");
    ULONGLONG t0 = GetTickCount64();
    EXPECT_FALSE(extractArchiveToDir(huge.path, dest, opt, err));
    ULONGLONG took = GetTickCount64() - t0;
    // The lower bound shows that tar was really at work until the limit and did not fail at once.
    // It sits 50 ms under the 600 ms limit because the tick counter moves in steps of several
    // milliseconds.
    EXPECT_GE(took, 550u);
    EXPECT_LT(took, 20000u);
    EXPECT_NE(err.find("was stopped"), std::string::npos) << err;
    expectOutputSettled(dest + "\\" + huge.member);
}

TEST(Archive, CallerCanCancelALongExtraction) {
    TempDir tmp;
    HugeArchive huge(tmp);
    // Atomic because the canceller thread sets it while the extraction is running. The options
    // hold only its address, so it has to outlive the call.
    std::atomic<bool> cancel{false};
    ArchiveJobOptions opt;
    opt.cancel = &cancel;
    std::thread canceller([&] {
        Sleep(400);
        cancel = true;
    });
    std::string err, dest = tmp.sub("dest");
    ULONGLONG t0 = GetTickCount64();
    EXPECT_FALSE(extractArchiveToDir(huge.path, dest, opt, err));
    ULONGLONG took = GetTickCount64() - t0;
    // Joined before the locals go away: the thread holds a reference to cancel, and destroying a
    // std::thread that is still joinable ends the process.
    canceller.join();
    EXPECT_LT(took, 20000u);  // far below the 120 s limit
    EXPECT_EQ(err, "Archive extraction cancelled.");
    expectOutputSettled(dest + "\\" + huge.member);
}
