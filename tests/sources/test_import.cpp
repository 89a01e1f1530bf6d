// Folder and archive imports, the recursive no-follow copy and custom covers.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "library/records.h"
#include "support/capability.h"
#include "platform/archive.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/games_signature.h"
#include "sources/import.h"
#include "sources/write_gate.h"
#include "support/temp_dir.h"

using namespace ql;
using ql::test::TempDir;
using ql::test::makeDirs;
using ql::test::readFile;
using ql::test::writeFile;

namespace {

constexpr size_t kMiB = 1024 * 1024;

// Paths below dir, relative, '/' separators, sorted; folders end in '/'.
std::vector<std::string> treeOf(const std::string& dir) {
    std::vector<FsEntry> all;
    walkTreeNoFollow(dir, WalkOptions{}, all);
    std::vector<std::string> out;
    for (const FsEntry& e : all) {
        std::string rel = toForwardSlashes(e.relPath);
        if (e.kind == FsEntryKind::Dir) rel += "/";
        if (e.kind == FsEntryKind::Link) rel += "@";
        out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

uint64_t sizeOf(const std::string& path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(std::filesystem::path(utf8ToWide(path)), ec);
    return ec ? 0 : n;
}

// Keeps a file open without sharing, so nobody else can read it.
class LockedFile {
public:
    explicit LockedFile(const std::string& path)
        : h_(CreateFileW(utf8ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~LockedFile() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

std::string systemTempDir() {
    wchar_t buf[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, buf);
    return wideToUtf8(buf);
}

// This process's archive extraction folders (other test programs run beside it).
long ownImportTempDirs() {
    const std::string prefix = "lumaro_gameimport_" + std::to_string(GetCurrentProcessId()) + "_";
    std::vector<FsEntry> list;
    listDirNoFollow(systemTempDir(), list);
    return long(std::count_if(list.begin(), list.end(),
                              [&](const FsEntry& e) { return e.name.rfind(prefix, 0) == 0; }));
}

class Import : public ::testing::Test {
protected:
    TempDir t;
    LauncherConfig config;
    std::string root() const { return t.sub("Portable"); }
    std::string gamesDir() const { return t.sub("Portable/Games"); }
    void SetUp() override { makeDirs(gamesDir()); }
    void makeSource() {
        writeFile(t.sub("Src/My Game/game.exe"), "MZ game");
        writeFile(t.sub("Src/My Game/data/levels/1.dat"), "level one");
        writeFile(t.sub("Src/My Game/data/empty.txt"), "");
        makeDirs(t.sub("Src/My Game/saves"));
    }
};

}  // namespace

TEST_F(Import, CopiesAFolderTreeUnderItsOwnName) {
    makeSource();
    std::string message;
    ASSERT_TRUE(importGameFolder(t.sub("Src/My Game"), "", root(), config, message, nullptr)) << message;
    EXPECT_EQ(treeOf(gamesDir() + "\\My Game"), treeOf(t.sub("Src/My Game")));
    EXPECT_EQ(readFile(gamesDir() + "\\My Game\\data\\levels\\1.dat"), "level one");

    // A chosen name, and a second import over it overwrites files.
    writeFile(t.sub("Src/My Game/game.exe"), "MZ v2");
    ASSERT_TRUE(importGameFolder(t.sub("Src/My Game"), "Renamed", root(), config, message, nullptr)) << message;
    EXPECT_EQ(readFile(gamesDir() + "\\Renamed\\game.exe"), "MZ v2");
    writeFile(t.sub("Src/My Game/game.exe"), "MZ 3");  // shorter than what it replaces
    ASSERT_TRUE(importGameFolder(t.sub("Src/My Game"), "Renamed", root(), config, message, nullptr)) << message;
    EXPECT_EQ(readFile(gamesDir() + "\\Renamed\\game.exe"), "MZ 3");
}

TEST_F(Import, DerivedNamesIgnoreTrailingSeparatorsAndFallBackToImportedGame) {
    makeSource();
    std::string message;
    // A trailing separator still gives the folder's own name.
    ASSERT_TRUE(importGameFolder(t.sub("Src/My Game") + "\\", "", root(), config, message, nullptr)) << message;
    EXPECT_TRUE(pathExistsFollow(gamesDir() + "\\My Game\\game.exe"));
    ImportJobState job;
    job.sourcePath = t.sub("Src/My Game") + "/";
    EXPECT_EQ(importDisplayName(job), "My Game");
    // A derived name that is not one plain folder name (an archive " .zip"
    // whose stem is a blank) falls back.
    std::string error;
    ASSERT_TRUE(createZipFromDir(t.sub("Src/My Game"), t.sub(" .zip"), error)) << error;
    ASSERT_TRUE(importGameArchive(t.sub(" .zip"), "", root(), config, message, nullptr)) << message;
    EXPECT_TRUE(pathExistsFollow(gamesDir() + "\\Imported Game\\game.exe"));
}

TEST_F(Import, TargetNameMustBeOnePlainFolderName) {
    makeSource();
    const char* bad[] = {"..", ".", "../Escaped", "..\\Escaped", "a/b", "a\\b", "C:\\Abs",
                         "C:Rel",  "name:stream", "   ", ". .", "bad|name", "tab\tname"};
    std::vector<std::string> before = treeOf(t.str());
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        std::string message;
        EXPECT_FALSE(importGameFolder(t.sub("Src/My Game"), name, root(), config, message, nullptr));
        EXPECT_NE(message.find("Invalid folder name"), std::string::npos) << message;
        std::string archiveMessage;
        EXPECT_FALSE(importGameArchive(t.sub("Src/x.zip"), name, root(), config, archiveMessage, nullptr));
        EXPECT_NE(archiveMessage.find("Invalid folder name"), std::string::npos);
    }
    EXPECT_EQ(treeOf(t.str()), before);  // nothing written anywhere
}

TEST_F(Import, SourceProblems) {
    std::string message;
    EXPECT_FALSE(importGameFolder(t.sub("nope"), "", root(), config, message, nullptr));
    EXPECT_EQ(message, "Source folder does not exist.");

    // The folder that already is the target: success, nothing copied.
    writeFile(gamesDir() + "\\Here\\here.exe", "MZ");
    message.clear();
    EXPECT_TRUE(importGameFolder(gamesDir() + "\\Here", "", root(), config, message, nullptr));
    EXPECT_TRUE(importGameFolder(gamesDir() + "\\HERE\\", "Here", root(), config, message, nullptr));
    EXPECT_EQ(treeOf(gamesDir()), (std::vector<std::string>{"Here/", "Here/here.exe"}));

    // A folder that holds the games folder (the portable root itself).
    message.clear();
    EXPECT_FALSE(importGameFolder(root(), "Whole", root(), config, message, nullptr));
    EXPECT_EQ(message,
              "Destination Games/ folder is inside the selected folder. Use 'Link Folder Directly' instead!");
    EXPECT_FALSE(pathExistsFollow(gamesDir() + "\\Whole"));
}

// A file that cannot be read: the rest is copied, but the import is not a success.
TEST_F(Import, PartialCopyIsNotSuccess) {
    makeSource();
    writeFile(t.sub("Src/My Game/locked.bin"), std::string(1000, 'L'));
    LockedFile lock(t.sub("Src/My Game/locked.bin"));
    ASSERT_TRUE(lock.ok());

    auto job = std::make_shared<ImportJobState>();
    job->sourcePath = t.sub("Src/My Game");
    std::string message;
    EXPECT_FALSE(importGameFolder(job->sourcePath, "", root(), config, message, job.get()));
    EXPECT_NE(message.find("1 of 4 files could not be copied"), std::string::npos) << message;
    EXPECT_NE(message.find("locked.bin"), std::string::npos) << message;
    EXPECT_EQ(job->filesFailed.load(), 1);
    EXPECT_EQ(job->filesDone.load(), 4);
    // The folder the import made goes with the failure.
    EXPECT_EQ(fsEntryKindNoFollow(gamesDir() + "\\My Game"), FsEntryKind::None);

    // The plain copy used by the tools keeps going and reports through the message.
    std::string copyMessage;
    EXPECT_TRUE(copyDirRecursive(t.sub("Src/My Game"), t.sub("Copy"), copyMessage));
    EXPECT_EQ(copyMessage.rfind("Failed copying locked.bin: ", 0), 0u) << copyMessage;
    EXPECT_EQ(readFile(t.sub("Copy/game.exe")), "MZ game");
}

// A large file that cannot be read while streaming must not leave a
// shortened copy behind that looks complete.
TEST_F(Import, StreamedFileThatCannotBeReadIsAnErrorAndLeavesNoTruncatedCopy) {
    writeFile(t.sub("Src/Big/big.bin"), std::string(6 * kMiB, 'B'));
    writeFile(t.sub("Src/Big/ok.txt"), "ok");
    LockedFile lock(t.sub("Src/Big/big.bin"));
    ASSERT_TRUE(lock.ok());
    makeDirs(gamesDir() + "\\Big");  // there before, so it stays with what was copied
    auto job = std::make_shared<ImportJobState>();
    std::string message;
    EXPECT_FALSE(importGameFolder(t.sub("Src/Big"), "", root(), config, message, job.get()));
    EXPECT_NE(message.find("big.bin"), std::string::npos) << message;
    EXPECT_FALSE(pathExistsFollow(gamesDir() + "\\Big\\big.bin"));
    EXPECT_EQ(readFile(gamesDir() + "\\Big\\ok.txt"), "ok");
}

// An overwrite that fails (here: the source is held open) must leave the
// file already at the target, e.g. a save being restored over, untouched.
TEST_F(Import, FailedOverwriteKeepsTheExistingFile) {
    writeFile(t.sub("Src/Game/save.dat"), "new save");
    writeFile(t.sub("Src/Game/big.pak"), std::string(5 * kMiB, 'N'));
    writeFile(t.sub("Src/Game/other.txt"), "other");
    writeFile(gamesDir() + "\\Game\\save.dat", "old save");
    writeFile(gamesDir() + "\\Game\\big.pak", "old pak");
    LockedFile lockSave(t.sub("Src/Game/save.dat"));
    LockedFile lockBig(t.sub("Src/Game/big.pak"));
    ASSERT_TRUE(lockSave.ok() && lockBig.ok());

    std::string message;
    EXPECT_TRUE(copyDirRecursive(t.sub("Src/Game"), gamesDir() + "\\Game", message));
    EXPECT_EQ(message.rfind("Failed copying ", 0), 0u) << message;
    EXPECT_EQ(readFile(gamesDir() + "\\Game\\save.dat"), "old save");
    EXPECT_EQ(readFile(gamesDir() + "\\Game\\big.pak"), "old pak");
    EXPECT_EQ(readFile(gamesDir() + "\\Game\\other.txt"), "other");

    // The streamed road of an import with a job keeps it too.
    auto job = std::make_shared<ImportJobState>();
    message.clear();
    EXPECT_FALSE(importGameFolder(t.sub("Src/Game"), "", root(), config, message, job.get()));
    EXPECT_NE(message.find("2 of 3 files could not be copied"), std::string::npos) << message;
    EXPECT_EQ(readFile(gamesDir() + "\\Game\\big.pak"), "old pak");
    EXPECT_EQ(readFile(gamesDir() + "\\Game\\save.dat"), "old save");
}

TEST_F(Import, LinkAtTheTargetIsNotWrittenThrough) {
    writeFile(t.sub("Outside/secret.txt"), "secret");
    writeFile(t.sub("S/secret.txt"), "replacement");
    writeFile(t.sub("S/plain.txt"), "plain");
    makeDirs(t.sub("D"));
    if (!ql::test::makeSymlink(t.sub("Outside/secret.txt"), t.sub("D/secret.txt"), false))
        LUMARO_SKIP_WITHOUT("cannot create file links here");
    std::string message;
    EXPECT_TRUE(copyDirRecursive(t.sub("S"), t.sub("D"), message));
    EXPECT_EQ(message.rfind("Failed copying secret.txt: ", 0), 0u) << message;
    EXPECT_EQ(readFile(t.sub("Outside/secret.txt")), "secret");
    EXPECT_EQ(readFile(t.sub("D/plain.txt")), "plain");

    // A cover file that is a link is not written through either.
    GameEntry e;
    e.id = "foo";
    writeFile(t.sub("pick/new.png"), "new png");
    makeDirs(root() + "\\Covers");
    ASSERT_TRUE(ql::test::makeSymlink(t.sub("Outside/secret.txt"), root() + "\\Covers\\foo.png", false));
    std::string error;
    EXPECT_FALSE(setGameCustomCover(e, t.sub("pick/new.png"), root(), error));
    EXPECT_EQ(readFile(t.sub("Outside/secret.txt")), "secret");
}

TEST_F(Import, WorkerThreadReportsProgressAndPublishesLast) {
    makeSource();
    writeFile(t.sub("Src/My Game/big.pak"), std::string(9 * kMiB, 'P'));
    auto job = std::make_shared<ImportJobState>();
    job->running = true;
    job->sourcePath = t.sub("Src/My Game");
    job->destName = "Copied";
    EXPECT_EQ(importDisplayName(*job), "Copied");
    std::thread worker(runImportJob, job, root(), config);
    while (!job->done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker.join();

    EXPECT_TRUE(job->success.load()) << job->getResultMessage();
    EXPECT_FALSE(job->running.load());
    EXPECT_EQ(job->filesTotal.load(), 4);
    EXPECT_EQ(job->filesDone.load(), 4);
    EXPECT_EQ(job->bytesTotal.load(), 9 * kMiB + 7 + 9);
    EXPECT_EQ(job->bytesDone.load(), job->bytesTotal.load());
    EXPECT_EQ(sizeOf(gamesDir() + "\\Copied\\big.pak"), 9 * kMiB);
    EXPECT_TRUE(job->getResultMessage().empty());
}

TEST_F(Import, CancelStopsWithinAChunkAndRemovesThePartFile) {
    const int kFiles = 8;
    for (int i = 0; i < kFiles; ++i)
        writeFile(t.sub("Src/Huge/part" + std::to_string(i) + ".bin"), std::string(12 * kMiB, 'H'));
    makeDirs(gamesDir() + "\\Huge");  // there before, so what was copied stays to be looked at
    auto job = std::make_shared<ImportJobState>();
    job->running = true;
    job->sourcePath = t.sub("Src/Huge");
    EXPECT_EQ(importDisplayName(*job), "Huge");
    std::thread worker(runImportJob, job, root(), config);
    while (job->bytesDone.load() == 0 && !job->done.load()) std::this_thread::yield();
    job->cancelRequested = true;
    while (!job->done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker.join();

    EXPECT_FALSE(job->success.load());
    EXPECT_EQ(job->getResultMessage(), "Import cancelled.");
    EXPECT_LT(job->bytesDone.load(), job->bytesTotal.load());
    // Whatever is left in the target is complete; the file being copied is gone.
    int complete = 0;
    for (const std::string& rel : treeOf(gamesDir() + "\\Huge")) {
        EXPECT_EQ(sizeOf(gamesDir() + "\\Huge\\" + rel), 12 * kMiB) << rel;
        ++complete;
    }
    EXPECT_LT(complete, kFiles);
}

TEST_F(Import, CancelBeforeCopyingStops) {
    makeSource();
    ImportJobState job;
    job.cancelRequested = true;
    std::string message;
    EXPECT_FALSE(copyDirRecursive(t.sub("Src/My Game"), t.sub("Out"), message, &job));
    EXPECT_EQ(message, "Import cancelled.");
    EXPECT_FALSE(pathExistsFollow(t.sub("Out/game.exe")));
}

TEST_F(Import, CopyDirRecursiveBasics) {
    std::string message;
    makeDirs(t.sub("EmptySrc"));
    EXPECT_TRUE(copyDirRecursive(t.sub("EmptySrc"), t.sub("Deep/New/Dest"), message));
    EXPECT_TRUE(isDirectoryFollow(t.sub("Deep/New/Dest")));
    EXPECT_TRUE(message.empty());

    EXPECT_FALSE(copyDirRecursive(t.sub("NoSuchSource"), t.sub("Dest2"), message));
    EXPECT_EQ(message, "Failed scanning source folder.");

    // Onto itself: nothing is copied and nothing is lost.
    writeFile(t.sub("Self/a.txt"), "keep me");
    EXPECT_TRUE(copyDirRecursive(t.sub("Self"), t.sub("Self") + "\\", message));
    EXPECT_EQ(readFile(t.sub("Self/a.txt")), "keep me");

    writeFile(t.sub("AFile"), "x");
    message.clear();
    EXPECT_FALSE(copyDirRecursive(t.sub("EmptySrc"), t.sub("AFile"), message));
    EXPECT_EQ(message, "Cannot create directory: " + t.sub("AFile"));
}

TEST_F(Import, CopyDirRecursiveSkipsLinks) {
    writeFile(t.sub("Outside/secret.txt"), "secret");
    writeFile(t.sub("S/real.txt"), "real");
    if (!ql::test::makeSymlink(t.sub("Outside"), t.sub("S/dirlink"), true))
        LUMARO_SKIP_WITHOUT("cannot create symbolic links here");
    if (!ql::test::makeSymlink(t.sub("Outside/secret.txt"), t.sub("S/filelink.txt"), false))
        LUMARO_SKIP_WITHOUT("cannot create file links here");
    std::string message;
    ASSERT_TRUE(copyDirRecursive(t.sub("S"), t.sub("D"), message)) << message;
    EXPECT_EQ(treeOf(t.sub("D")), (std::vector<std::string>{"real.txt"}));
}

TEST_F(Import, ArchiveExtractsIntoTheGamesFolder) {
    writeFile(t.sub("Pack/game.exe"), "MZ packed");
    writeFile(t.sub("Pack/data/a.dat"), "aaa");
    std::string error;
    ASSERT_TRUE(createZipFromDir(t.sub("Pack"), t.sub("Game.zip"), error)) << error;

    auto job = std::make_shared<ImportJobState>();
    job->running = true;
    job->isArchive = true;
    job->sourcePath = t.sub("Game.zip");
    EXPECT_EQ(importDisplayName(*job), "Game.zip");
    std::thread worker(runImportJob, job, root(), config);
    while (!job->done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    worker.join();
    ASSERT_TRUE(job->success.load()) << job->getResultMessage();
    EXPECT_EQ(job->getCurrentFile(), "Game.zip");
    EXPECT_EQ(readFile(gamesDir() + "\\Game\\game.exe"), "MZ packed");
    EXPECT_EQ(readFile(gamesDir() + "\\Game\\data\\a.dat"), "aaa");

    // A broken archive fails with tar's message.
    writeFile(t.sub("Broken.zip"), "this is not an archive");
    std::string message;
    EXPECT_FALSE(importGameArchive(t.sub("Broken.zip"), "", root(), config, message, nullptr));
    EXPECT_NE(message.find("Archive extraction failed"), std::string::npos) << message;
}

TEST_F(Import, ArchiveIsUnpackedApartAndNeverLandsThroughALink) {
    writeFile(t.sub("Outside/keep.txt"), "keep");
    writeFile(t.sub("Outside/target.txt"), "target");
    makeDirs(gamesDir() + "\\mA");
    makeDirs(gamesDir() + "\\mB");
    if (!ql::test::makeSymlink(t.sub("Outside"), gamesDir() + "\\mA\\linkdir", true) ||
        !ql::test::makeSymlink(t.sub("Outside/target.txt"), gamesDir() + "\\mB\\flink", false))
        LUMARO_SKIP_WITHOUT("cannot create symbolic links here");
    writeFile(t.sub("PackA/linkdir/new.txt"), "through the link");
    writeFile(t.sub("PackA/ok.txt"), "ok");
    writeFile(t.sub("PackB/flink"), "replaces the link");
    writeFile(t.sub("PackB/ok.txt"), "ok");
    std::string error;
    ASSERT_TRUE(createZipFromDir(t.sub("PackA"), t.sub("mA.zip"), error)) << error;
    ASSERT_TRUE(createZipFromDir(t.sub("PackB"), t.sub("mB.zip"), error)) << error;

    const auto tempBefore = ownImportTempDirs();
    const std::vector<std::string> outsideBefore = treeOf(t.sub("Outside"));

    for (const char* stem : {"mA", "mB"}) {
        SCOPED_TRACE(stem);
        std::string message;
        EXPECT_FALSE(importGameArchive(t.sub(std::string(stem) + ".zip"), "", root(), config, message, nullptr));
        EXPECT_NE(message.find("1 of 2 files could not be copied"), std::string::npos) << message;
        EXPECT_EQ(readFile(gamesDir() + "\\" + stem + "\\ok.txt"), "ok");
    }
    EXPECT_EQ(treeOf(t.sub("Outside")), outsideBefore);
    EXPECT_EQ(readFile(t.sub("Outside/keep.txt")), "keep");
    EXPECT_EQ(readFile(t.sub("Outside/target.txt")), "target");
    EXPECT_EQ(fsEntryKindNoFollow(gamesDir() + "\\mA\\linkdir"), FsEntryKind::Link);
    EXPECT_EQ(fsEntryKindNoFollow(gamesDir() + "\\mB\\flink"), FsEntryKind::Link);

    // A failed extraction leaves the games folder as it was, an existing
    // game folder of that name included.
    writeFile(gamesDir() + "\\Broken\\old.txt", "old");
    writeFile(t.sub("Broken.zip"), "this is not an archive");
    writeFile(t.sub("Fresh.zip"), "neither is this");
    const std::vector<std::string> gamesBefore = treeOf(gamesDir());
    for (const char* name : {"Broken.zip", "Fresh.zip"}) {
        SCOPED_TRACE(name);
        std::string message;
        EXPECT_FALSE(importGameArchive(t.sub(name), "", root(), config, message, nullptr));
        EXPECT_NE(message.find("Archive extraction failed"), std::string::npos) << message;
    }
    EXPECT_EQ(treeOf(gamesDir()), gamesBefore);
    EXPECT_EQ(ownImportTempDirs(), tempBefore);  // the extraction folders are gone
}

// A cancelled import takes away the target folder it made, never one that was
// there before; an archive import sees the cancel after tar and during the copy.
TEST_F(Import, CancelledImportTakesAwayOnlyTheFolderItMade) {
    for (int i = 0; i < 20; ++i) writeFile(t.sub("Src/Game/data/f" + std::to_string(i) + ".dat"), "data");
    writeFile(t.sub("Src/Game/game.exe"), "MZ game");
    std::string error;
    ASSERT_TRUE(createZipFromDir(t.sub("Src/Game"), t.sub("Game.zip"), error)) << error;
    const long tempBefore = ownImportTempDirs();

    struct Case {
        const char* what;
        bool archive;
        bool targetExisted;
        int32_t cancelAfterFiles;  // 0: cancelled before the worker starts
    };
    const Case cases[] = {
        {"folder, early", false, false, 0},
        {"folder, late", false, false, 5},
        {"folder into an existing folder", false, true, 5},
        {"archive, before the copy", true, false, 0},
        {"archive, late", true, false, 5},
        {"archive into an existing folder", true, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = gamesDir() + "\\Game";
        removeTreeNoFollow(target);
        if (c.targetExisted) writeFile(target + "\\old.sav", "old");
        auto job = std::make_shared<ImportJobState>();
        job->running = true;
        job->isArchive = c.archive;
        job->sourcePath = c.archive ? t.sub("Game.zip") : t.sub("Src/Game");
        job->cancelRequested = c.cancelAfterFiles == 0;
        ImportJobState* raw = job.get();
        job->onFileCopied = [raw, &c](int32_t done) {
            if (done == c.cancelAfterFiles) raw->cancelRequested = true;
        };
        runImportJob(job, root(), config);

        EXPECT_FALSE(job->success.load());
        EXPECT_EQ(job->getResultMessage(), "Import cancelled.");
        EXPECT_EQ(job->filesDone.load(), c.cancelAfterFiles);
        if (c.targetExisted) {
            EXPECT_EQ(readFile(target + "\\old.sav"), "old");
        } else {
            EXPECT_EQ(fsEntryKindNoFollow(target), FsEntryKind::None);
        }
    }
    EXPECT_EQ(ownImportTempDirs(), tempBefore);
}

// Extraction folders of a run that ended mid-import go at the next start;
// those of a copy still running stay, and nothing is removed through a link.
// The owner is its process id and creation time: a later process that got
// the same id is not the owner.
TEST_F(Import, LeftoverExtractionFoldersOfEndedRunsAreRemoved) {
    // A temporary folder of its own: every launcher started beside this
    // program (other test programs) clears ended runs' folders from the
    // shared one, this case's fixture among them.
    const ql::test::ScopedTempFolder ownTemp(t.sub("Temp"));
    const std::string temp = systemTempDir();
    const ProcessStamp self = currentProcessStamp();
    ASSERT_NE(self.creationTime, 0u);
    const std::string own = std::to_string(self.processId);
    struct Case {
        std::string name;
        bool stays;
    };
    const Case cases[] = {
        {"lumaro_gameimport_4294967295_1700000000", false},                          // ended
        {"lumaro_gameimport_x", false},                                              // no owner
        {"lumaro_gameimport_" + own + "_1700000000", true},                          // older form: id only
        {"lumaro_gameimport_" + own + "_" + std::to_string(self.creationTime + 1) + "_1700000000", false},
        {"lumaro_gameimport_" + own + "_" + std::to_string(self.creationTime) + "_1700000000", true},  // this run
        {"lumaro_saveimport_4294967295_1", true},                                   // another tool's
    };
    for (const Case& c : cases) writeFile(temp + c.name + "\\game\\data.bin", "half");
    writeFile(t.sub("Outside/keep.txt"), "keep");
    const bool linked = ql::test::makeSymlink(t.sub("Outside"), temp + cases[0].name + "\\link", true);

    removeLeftoverImportTempDirs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fsEntryKindNoFollow(temp + c.name) != FsEntryKind::None, c.stays);
        removeTreeNoFollow(temp + c.name);
    }
    EXPECT_EQ(readFile(t.sub("Outside/keep.txt")), "keep");
    // Without the link the folder's removal proved nothing about links.
    if (!linked) LUMARO_SKIP_WITHOUT("cannot create symbolic links here");
}

// The watch's baseline taken while an import copies (here from inside the
// copy itself) must not hold the target open: when the import then fails or
// is cancelled, the folder it made is really gone afterwards, and the
// signature is the one of the games folder without it.
TEST_F(Import, AFolderTheBaselineWatchesIsRemovedByAFailedImportAndIsGoneAfterwards) {
    for (int i = 0; i < 8; ++i) writeFile(t.sub("Src/Game/data/f" + std::to_string(i) + ".dat"), "data");
    writeFile(t.sub("Src/Game/game.exe"), "MZ game");
    writeFile(t.sub("Src/Game/locked.dat"), "locked");
    writeFile(gamesDir() + "\\Other\\other.exe", "MZ other");
    const uint64_t without = computeGamesDirSignature(root(), config);
    struct Case {
        const char* what;
        bool lockOneFile;  // else cancelled after the baseline
    };
    for (const Case& c : {Case{"failed", true}, Case{"cancelled", false}}) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<LockedFile> lock;
        if (c.lockOneFile) lock = std::make_unique<LockedFile>(t.sub("Src/Game/locked.dat"));
        auto job = std::make_shared<ImportJobState>();
        job->running = true;
        job->sourcePath = t.sub("Src/Game");
        ImportJobState* raw = job.get();
        bool baselineTaken = false;
        job->onFileCopied = [&, raw](int32_t done) {
            if (done != 1) return;
            computeGamesDirSignature(root(), config);
            baselineTaken = true;
            if (!c.lockOneFile) raw->cancelRequested = true;
        };
        runImportJob(job, root(), config);
        EXPECT_TRUE(baselineTaken);
        EXPECT_FALSE(job->success.load());
        EXPECT_EQ(job->getLeftFolderError(), "");
        EXPECT_EQ(fsEntryKindNoFollow(gamesDir() + "\\Game"), FsEntryKind::None);
        EXPECT_EQ(computeGamesDirSignature(root(), config), without);
    }
}

// While the copy runs its target is behind the write gate and holds the
// marker (this process, and whether the import made the folder); a copy
// finished whole leaves neither.
TEST_F(Import, ATargetCarriesTheMarkerUntilItsCopyHasFinishedWhole) {
    makeSource();
    const std::string target = gamesDir() + "\\My Game";
    const ProcessStamp self = currentProcessStamp();
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "into an existing folder" : "into a new folder");
        removeTreeNoFollow(target);
        if (existed) writeFile(target + "\\old.sav", "old");
        ImportJobState job;
        bool gated = false;
        ImportMarker marker;
        bool markerRead = false;
        job.onFileCopied = [&](int32_t done) {
            if (done != 1) return;
            gated = isFolderBeingWritten(target);
            markerRead = readImportMarker(target, marker);
        };
        std::string message;
        ASSERT_TRUE(importGameFolder(t.sub("Src/My Game"), "", root(), config, message, &job)) << message;
        EXPECT_TRUE(gated);
        ASSERT_TRUE(markerRead);
        EXPECT_EQ(marker.writer.processId, self.processId);
        EXPECT_EQ(marker.writer.creationTime, self.creationTime);
        EXPECT_EQ(marker.createdFolder, !existed);
        EXPECT_FALSE(isFolderBeingWritten(target));
        EXPECT_EQ(fsEntryKindNoFollow(target + "\\" + kImportMarkerName), FsEntryKind::None);
        EXPECT_EQ(readFile(target + "\\game.exe"), "MZ game");
    }
}

// At start-up a marked folder whose writer has ended is removed when its
// import made it; of one that was there before only the marker goes. A
// folder whose writer still runs is left alone; a reused process id is not
// that writer.
TEST_F(Import, StartUpUndoesTheImportsOfARunThatEnded) {
    const ProcessStamp self = currentProcessStamp();
    auto markerText = [](uint64_t pid, uint64_t created, bool made) {
        return "processId=" + std::to_string(pid) + "\ncreationTime=" + std::to_string(created) +
               "\ncreatedFolder=" + (made ? "1" : "0") + "\n";
    };
    struct Case {
        const char* folder;
        std::string marker;
        bool folderStays;
        bool markerStays;
        bool reported;
        bool reportedRemoved;
    };
    const Case cases[] = {
        {"Made", markerText(4294967295u, 1, true), false, false, true, true},
        {"There Before", markerText(4294967295u, 1, false), true, false, true, false},
        {"Reused Id", markerText(self.processId, self.creationTime + 1, true), false, false, true, true},
        {"Still Copying", markerText(self.processId, self.creationTime, true), true, true, false, false},
        {"Unreadable", "garbage", true, false, true, false},
        {"Plain", "", true, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string folder = gamesDir() + "\\" + c.folder;
        writeFile(folder + "\\game.exe", "MZ");
        writeFile(folder + "\\data\\level.dat", "level");
        if (!c.marker.empty()) writeFile(folder + "\\" + kImportMarkerName, c.marker);
    }
    const std::vector<InterruptedImport> found = cleanUpInterruptedImports(gamesDir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = gamesDir() + "\\" + c.folder;
        EXPECT_EQ(fsEntryKindNoFollow(folder) == FsEntryKind::Dir, c.folderStays);
        if (c.folderStays) EXPECT_EQ(readFile(folder + "\\data\\level.dat"), "level");
        EXPECT_EQ(fsEntryKindNoFollow(folder + "\\" + kImportMarkerName) == FsEntryKind::File, c.markerStays);
        auto it = std::find_if(found.begin(), found.end(),
                               [&](const InterruptedImport& f) { return f.folderName == c.folder; });
        ASSERT_EQ(it != found.end(), c.reported);
        if (it == found.end()) continue;
        EXPECT_EQ(it->folderRemoved, c.reportedRemoved);
        EXPECT_EQ(it->error, "");
    }
}

// A clean-up cut short by the program's end leaves every folder it did not
// reach as it was, marker and all: the next start finishes it.
TEST_F(Import, AStoppedStartUpCleanUpLeavesTheRestForTheNextStart) {
    const std::string marker = "processId=4294967295\ncreationTime=1\ncreatedFolder=1\n";
    for (const char* name : {"Made A", "Made B"}) {
        writeFile(gamesDir() + "\\" + name + "\\game.exe", "MZ");
        writeFile(gamesDir() + "\\" + name + "\\" + kImportMarkerName, marker);
    }
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(cleanUpInterruptedImports(gamesDir(), stopped.get_token()).empty());
    for (const char* name : {"Made A", "Made B"})
        EXPECT_EQ(fsEntryKindNoFollow(gamesDir() + "\\" + name + "\\" + kImportMarkerName), FsEntryKind::File) << name;

    EXPECT_EQ(cleanUpInterruptedImports(gamesDir()).size(), 2u);
    for (const char* name : {"Made A", "Made B"})
        EXPECT_EQ(fsEntryKindNoFollow(gamesDir() + "\\" + name), FsEntryKind::None) << name;
}

TEST_F(Import, CustomCover) {
    GameEntry e;
    e.id = "foo";
    writeFile(root() + "\\Covers\\foo.png", "old png");
    writeFile(root() + "\\Covers\\foo.bmp", "old bmp");
    writeFile(t.sub("pick/Shot.JPG"), "new jpg");
    std::string error;
    ASSERT_TRUE(setGameCustomCover(e, t.sub("pick/Shot.JPG"), root(), error)) << error;
    EXPECT_EQ(e.coverRel, "Covers/foo.jpg");
    EXPECT_EQ(readFile(root() + "\\Covers\\foo.jpg"), "new jpg");
    EXPECT_FALSE(pathExistsFollow(root() + "\\Covers\\foo.png"));
    EXPECT_FALSE(pathExistsFollow(root() + "\\Covers\\foo.bmp"));

    // Picking the current cover again keeps it.
    ASSERT_TRUE(setGameCustomCover(e, root() + "\\Covers\\foo.jpg", root(), error)) << error;
    EXPECT_EQ(readFile(root() + "\\Covers\\foo.jpg"), "new jpg");

    // An image that cannot be read leaves the current cover as it was.
    writeFile(t.sub("pick/busy.jpg"), "busy");
    {
        LockedFile lock(t.sub("pick/busy.jpg"));
        ASSERT_TRUE(lock.ok());
        EXPECT_FALSE(setGameCustomCover(e, t.sub("pick/busy.jpg"), root(), error));
        EXPECT_EQ(error, "Failed to copy cover image into Covers/ folder.");
    }
    EXPECT_EQ(readFile(root() + "\\Covers\\foo.jpg"), "new jpg");
    EXPECT_EQ(treeOf(root() + "\\Covers"), (std::vector<std::string>{"foo.jpg"}));

    struct Bad {
        std::string path;
        const char* error;
    };
    writeFile(t.sub("pick/anim.gif"), "gif");
    const Bad bad[] = {
        {t.sub("pick/anim.gif"), "Unsupported image format (use PNG, JPG, or BMP)."},
        {t.sub("pick/missing.png"), "Selected image file not found."},
    };
    for (const Bad& b : bad) {
        std::string err;
        EXPECT_FALSE(setGameCustomCover(e, b.path, root(), err));
        EXPECT_EQ(err, b.error);
        EXPECT_EQ(e.coverRel, "Covers/foo.jpg");
    }
}
