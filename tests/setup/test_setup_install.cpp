// The installer's silent install and its uninstall, run as the real program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "setup_harness.h"
#include "support/temp_dir.h"

namespace ql::test {
namespace {

// Gives each test a folder of its own for the install and for the installer's temporary files. The
// registry key and the shortcuts lie outside that folder, so they are cleared before and after
// each test.
class SetupProgram : public ::testing::Test {
protected:
    void SetUp() override {
        forgetInstall();
        // Only the temporary folder is made here; making the install folder is left to the
        // installer or to the test.
        ASSERT_TRUE(makeDirs(tmp));
    }
    void TearDown() override { forgetInstall(); }

    // TMP and TEMP point at tmp, so a test can see exactly what the installer left there.
    SetupRun run(std::vector<std::string> args) { return runProgram(setupExePath(), args, tmp); }
    // A list given by the caller replaces the default, so it has to name --no-launch again if the
    // launcher is not to start.
    SetupRun installSilently(const std::vector<std::string>& extra = {"--no-launch"}) {
        std::vector<std::string> args = {"--silent", "--dir", dir};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    std::string in(const std::string& rel) const { return dir + "\\" + rel; }
    // Links are not followed: a link counts as existing even when its target is gone.
    bool exists(const std::string& rel) const { return fsEntryKindNoFollow(in(rel)) != FsEntryKind::None; }

    // Must stay the first member, since the two paths below are built from it and members are
    // initialised in this order.
    TempDir root;
    std::string tmp = root.sub("tmp");
    // The space in the folder name makes each test depend on correct quoting.
    std::string dir = root.sub("Install Dir\\Lumaro");
};

// Adds up plain files only. Links are seen as links, so the size of what they point to does not
// count.
uint64_t bytesBelow(const std::string& dir) {
    uint64_t total = 0;
    walkTreeNoFollow(dir, WalkOptions{}, [&](const FsEntry& e) {
        if (e.kind == FsEntryKind::File) total += e.size;
        return WalkAction::Continue;
    });
    return total;
}

TEST_F(SetupProgram, SilentInstallPutsEveryPartInPlace) {
    SetupRun r = installSilently();
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(exitedWith(r, 0));

    for (const std::string& f : payloadFiles())
        EXPECT_TRUE(sameFileBytes(in(f), payloadDir() + "\\" + f)) << f;
    for (const std::string& d : dataFolders()) EXPECT_EQ(fsEntryKindNoFollow(in(d)), FsEntryKind::Dir) << d;
    // The uninstaller is a byte-for-byte copy of the setup program, which therefore has to handle
    // both jobs.
    EXPECT_TRUE(sameFileBytes(in("Uninstall-Lumaro.exe"), setupExePath()));
    // Neither the file that probes for write access nor the copy of an earlier launcher may stay
    // behind after a success.
    EXPECT_FALSE(exists(".lumaro_write_test"));
    EXPECT_FALSE(exists("Lumaro.exe.setup-previous"));
    std::vector<FsEntry> leftInTemp;
    listDirNoFollow(tmp, leftInTemp);
    // The message reads front() only when the check fails, and then the list has an entry.
    EXPECT_TRUE(leftInTemp.empty()) << leftInTemp.front().name;

    // These texts carry the version and build number and have to change along with them.
    EXPECT_EQ(readRegString(L"DisplayName"), "Lumaro (Build 26.350.17)");
    EXPECT_EQ(readRegString(L"DisplayVersion"), "2.0.0 (Build 26.350.17)");
    EXPECT_EQ(readRegString(L"Publisher"), LUMARO_SETUP_PUBLISHER);
    EXPECT_EQ(readRegString(L"URLInfoAbout"), LUMARO_SETUP_PUBLISHER_URL);
    EXPECT_EQ(readRegString(L"DisplayIcon"), in("Lumaro.exe"));
    EXPECT_EQ(readRegString(L"InstallLocation"), dir);
    // The quotes close before the switch; without them the space in "Install Dir" would split the
    // command.
    EXPECT_EQ(readRegString(L"UninstallString"), "\"" + in("Uninstall-Lumaro.exe") + "\" --uninstall");
    EXPECT_EQ(readRegDword(L"NoModify"), 1u);
    EXPECT_EQ(readRegDword(L"NoRepair"), 1u);
    uint64_t total = bytesBelow(dir);
    ASSERT_GT(total, 1049599u);
    // The entry is in whole KiB with the remainder dropped: 1049600 bytes, the smallest total let
    // through above, give 1025. The count covers every file below the folder, the uninstaller
    // included.
    EXPECT_EQ(readRegDword(L"EstimatedSize"), (DWORD)(total >> 10));

    struct Expected {
        std::string lnk, target, arguments, description;
    };
    const Expected shortcuts[] = {
        {desktopFolder() + "\\Lumaro.lnk", in("Lumaro.exe"), "", "Lumaro Portable Games Launcher"},
        {programsFolder() + "\\Lumaro\\Lumaro.lnk", in("Lumaro.exe"), "", "Lumaro Portable Games Launcher"},
        {programsFolder() + "\\Lumaro\\Uninstall Lumaro.lnk", in("Uninstall-Lumaro.exe"), "--uninstall",
         "Uninstall Lumaro"},
    };
    for (const Expected& e : shortcuts) {
        ShortcutInfo s = readShortcut(e.lnk);
        // Stops here, because a link that did not load has only empty fields to compare.
        ASSERT_TRUE(s.loaded) << e.lnk;
        // Paths are compared without regard to case, arguments and description exactly.
        EXPECT_TRUE(samePathText(s.target, e.target)) << s.target;
        EXPECT_EQ(s.arguments, e.arguments);
        EXPECT_TRUE(samePathText(s.workingFolder, dir)) << s.workingFolder;
        EXPECT_EQ(s.description, e.description);
        // The icon is expected from the program that the shortcut starts, not from a separate icon
        // file.
        EXPECT_TRUE(samePathText(s.iconPath, e.target)) << s.iconPath;
    }
}

TEST_F(SetupProgram, NoSwitchesLeaveOutShortcutsAndUninstallEntry) {
    SetupRun r = installSilently({"--no-shortcuts", "--no-registry", "--no-launch"});
    // The defaults of installSilently do not apply with a list of its own, hence the third switch.
    EXPECT_TRUE(exitedWith(r, 0));
    EXPECT_TRUE(exists("Lumaro.exe"));
    EXPECT_FALSE(uninstallKeyExists());
    EXPECT_EQ(fsEntryKindNoFollow(desktopFolder() + "\\Lumaro.lnk"), FsEntryKind::None);
    // The whole start menu folder must be missing, not only the links in it.
    EXPECT_EQ(fsEntryKindNoFollow(programsFolder() + "\\Lumaro"), FsEntryKind::None);
}

// Without a window the reason still reaches the caller: on standard error
// and in the log file of the temporary folder, the message and (in
// parentheses) what the system said.
TEST_F(SetupProgram, FolderThatCannotBeUsedGivesExitCode2) {
    // A plain file in the place of a parent folder makes it impossible to create the folder below
    // it.
    ASSERT_TRUE(writeFile(root.sub("a file"), "x"));
    // A folder where the write probe must go keeps the probe from being made.
    ASSERT_TRUE(makeDirs(root.sub("no writing\\.lumaro_write_test")));
    struct Case {
        std::string target, message;
        bool systemReason;
    };
    const Case cases[] = {
        {root.sub("a file\\Lumaro"), "Could not create installation folder (check permissions or choose a user folder).",
         true},
        {"", "Please choose a valid installation folder.", false},
        {root.sub("no writing"),
         "Cannot write to the selected folder. Choose a folder inside your user directory or run as Administrator.",
         true},
    };
    const std::string log = tmp + "\\Lumaro-Setup.log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Removed before each run, so the log compared below is the one this case wrote.
        removeFileNoFollow(log);
        SetupRun r = run({"--silent", "--no-launch", "--dir", c.target});
        EXPECT_TRUE(exitedWith(r, 2));
        const std::string head = "Lumaro Setup could not install into \"" + c.target + "\": " + c.message;
        ASSERT_EQ(r.output.compare(0, head.size(), head), 0) << r.output;
        const std::string rest = r.output.substr(head.size());
        // With a system reason, the rest is " (" plus the reason plus ")" and a line end. The
        // frame alone takes 5 characters, so more than 5 means that the reason is not empty.
        if (c.systemReason) {
            EXPECT_GT(rest.size(), 5u) << rest;
            EXPECT_EQ(rest.compare(0, 2, " ("), 0) << rest;
            EXPECT_EQ(rest.substr(rest.size() - 3), ")\r\n");
        } else {
            EXPECT_EQ(rest, "\r\n");
        }
        // The log must hold the very same bytes as the captured output, line end included.
        EXPECT_EQ(readFile(log), r.output);
    }
    EXPECT_FALSE(uninstallKeyExists());
}

// A trailing '\\' must not escape the quote around the folder for tar.
TEST_F(SetupProgram, FolderWithTrailingSeparatorInstalls) {
    SetupRun r = run({"--silent", "--no-launch", "--no-shortcuts", "--no-registry", "--dir", dir + "\\"});
    EXPECT_TRUE(exitedWith(r, 0));
    // in() joins to the folder without the extra separator, so this also shows that the files went
    // to the same place.
    for (const std::string& f : payloadFiles())
        EXPECT_TRUE(sameFileBytes(in(f), payloadDir() + "\\" + f)) << f;
}

// A folder typed relative to where the installer runs is the one installed
// into, and the uninstall entry and the shortcuts hold it in full.
TEST_F(SetupProgram, RelativeFolderIsMadeAbsolute) {
    // This is the parent of dir, so "Lumaro" taken from here has to come out as dir itself.
    const std::string runFrom = root.sub("Install Dir");
    ASSERT_TRUE(makeDirs(runFrom));
    for (const char* typed : {"Lumaro", ".\\Lumaro"}) {
        SCOPED_TRACE(typed);
        SetupRun r = runProgram(setupExePath(), {"--silent", "--no-launch", "--dir", typed}, tmp, 120000, runFrom);
        ASSERT_TRUE(exitedWith(r, 0));
        EXPECT_TRUE(exists("Lumaro.exe"));
        // An exact comparison: the ".\" of the second form must be gone from the stored path as
        // well.
        EXPECT_EQ(readRegString(L"InstallLocation"), dir);
        EXPECT_EQ(readRegString(L"UninstallString"), "\"" + in("Uninstall-Lumaro.exe") + "\" --uninstall");
        ShortcutInfo s = readShortcut(desktopFolder() + "\\Lumaro.lnk");
        ASSERT_TRUE(s.loaded);
        EXPECT_TRUE(samePathText(s.target, in("Lumaro.exe"))) << s.target;
        EXPECT_TRUE(samePathText(s.workingFolder, dir)) << s.workingFolder;
        // Clears the entry and the shortcuts, so the second round cannot pass on those of the
        // first. The installed files stay, which makes the second round a reinstall.
        forgetInstall();
    }
    // The uninstaller takes the same relative form.
    SetupRun r = runProgram(setupExePath(), {"--silent", "--no-launch", "--no-shortcuts", "--no-registry",
                                             "--dir", "Lumaro"}, tmp, 120000, runFrom);
    ASSERT_TRUE(exitedWith(r, 0));
    r = runProgram(setupExePath(), {"--uninstall", "--silent", "--dir", "Lumaro"}, tmp, 120000, runFrom);
    EXPECT_TRUE(exitedWith(r, 0));
    EXPECT_FALSE(exists("Lumaro.exe"));
}

// tar cannot put README.txt where a folder of that name holds a file; the
// fallback extractor reports success without writing (Wine's PowerShell),
// so only the check of the files in place can tell.
TEST_F(SetupProgram, FailedExtractionGivesExitCode2AndKeepsEarlierLauncher) {
    // Stands for a launcher from an earlier install, which a failed run must leave usable.
    ASSERT_TRUE(writeFile(in("Lumaro.exe"), "earlier launcher"));
    ASSERT_TRUE(writeFile(in("README.txt\\blocker.txt"), "x"));
    SetupRun r = installSilently();
    EXPECT_TRUE(exitedWith(r, 2));
    // Compared inside EXPECT_TRUE, so a failure does not print the bytes of a whole program.
    EXPECT_TRUE(readFile(in("Lumaro.exe")) == "earlier launcher");  // not the new bytes
    // The launcher must be back under its own name, with no set-aside copy next to it.
    EXPECT_FALSE(exists("Lumaro.exe.setup-previous"));
    EXPECT_FALSE(uninstallKeyExists());
    // Which extractor failed and which file is wrong.
    for (const char* part : {"Failed to extract Lumaro files into destination folder.", "tar.exe ended with exit code",
                             "\"README.txt\" is not in place"})
        EXPECT_NE(r.output.find(part), std::string::npos) << part << " in " << r.output;
    // No archive is left behind: only the log of the failure.
    std::vector<FsEntry> leftInTemp;
    listDirNoFollow(tmp, leftInTemp);
    // Stops on any other count, since the next line reads the first entry.
    ASSERT_EQ(leftInTemp.size(), 1u);
    EXPECT_EQ(leftInTemp[0].name, "Lumaro-Setup.log");
}

TEST_F(SetupProgram, ReinstallReplacesProgramFilesAndKeepsUserData) {
    ASSERT_TRUE(exitedWith(installSilently(), 0));
    // The files are changed so that they differ from the payload; a reinstall that skipped
    // existing files would fail below.
    ASSERT_TRUE(writeFile(in("Lumaro.exe"), "old launcher"));
    ASSERT_TRUE(writeFile(in("assets\\lumaro-icon.png"), "old icon"));
    // User files go both inside the data folders and, with lumaro.json, next to the launcher, as
    // an install has to spare both.
    ASSERT_TRUE(writeFile(in("Games\\My Game\\game.exe"), "game"));
    ASSERT_TRUE(writeFile(in("Saves\\Backups\\slot1.zip"), "save"));
    ASSERT_TRUE(writeFile(in("lumaro.json"), "{\"games\":[]}"));

    EXPECT_TRUE(exitedWith(installSilently(), 0));
    EXPECT_TRUE(sameFileBytes(in("Lumaro.exe"), payloadDir() + "\\Lumaro.exe"));
    EXPECT_TRUE(sameFileBytes(in("assets\\lumaro-icon.png"), payloadDir() + "\\assets\\lumaro-icon.png"));
    EXPECT_EQ(readFile(in("Games\\My Game\\game.exe")), "game");
    EXPECT_EQ(readFile(in("Saves\\Backups\\slot1.zip")), "save");
    EXPECT_EQ(readFile(in("lumaro.json")), "{\"games\":[]}");
}

// --- Uninstall ---

// An install with the user's data, their own file and links to data kept
// on "another drive" (a folder outside the install).
class InstalledLumaro : public SetupProgram {
protected:
    // The order counts: the base prepares the folders, then the install runs, and the user's data
    // and links are laid over its result.
    void SetUp() override {
        SetupProgram::SetUp();
        ASSERT_TRUE(exitedWith(installSilently(), 0));
        ASSERT_TRUE(writeFile(in("Saves\\game1\\save.dat"), "save"));
        ASSERT_TRUE(writeFile(in("lumaro.json"), "{}"));
        ASSERT_TRUE(writeFile(in("my notes.txt"), "mine"));
        ASSERT_TRUE(writeFile(other + "\\big game\\game.exe", "elsewhere"));
        ASSERT_TRUE(writeFile(other + "\\cover.png", "cover"));
        // The install made Games as a real folder; it has to go before a link can take its name.
        ASSERT_TRUE(removeTreeNoFollow(in("Games")));
        // The last argument tells links to folders from links to files. The links stand at two
        // depths: in place of a data folder and inside one.
        ASSERT_TRUE(makeSymlink(other, in("Games"), true));
        ASSERT_TRUE(makeSymlink(other + "\\big game", in("Saves\\linked game"), true));
        ASSERT_TRUE(makeSymlink(other + "\\cover.png", in("Covers\\linked.png"), false));
    }
    void expectOtherDriveUntouched() {
        // Read through the real folder and not through the links, so it holds even after the links
        // are removed.
        EXPECT_EQ(readFile(other + "\\big game\\game.exe"), "elsewhere");
        EXPECT_EQ(readFile(other + "\\cover.png"), "cover");
    }
    void expectProgramFilesGone() {
        // The assets entry is the folder itself, so it must be gone and not merely emptied.
        for (const char* f : {"Lumaro.exe", "SDL2.dll", "gamecontrollerdb.txt", "README.txt", "assets"})
            EXPECT_FALSE(exists(f)) << f;
    }

    // Lies beside the install folder, so removing the install can reach it only by following a
    // link.
    std::string other = root.sub("other drive");
};

TEST_F(InstalledLumaro, SilentUninstallKeepsDataShortcutsAndEntry) {
    SetupRun r = run({"--uninstall", "--silent", "--dir", dir});
    EXPECT_TRUE(exitedWith(r, 0));
    expectProgramFilesGone();
    // Games is left out because it is a link in this fixture; it is checked as one below.
    for (const char* d : {"Apps", "ROMs", "Covers", "Saves", "Upscalers", "Prefixes"})
        EXPECT_EQ(fsEntryKindNoFollow(in(d)), FsEntryKind::Dir) << d;
    EXPECT_EQ(readFile(in("Saves\\game1\\save.dat")), "save");
    EXPECT_EQ(readFile(in("lumaro.json")), "{}");
    EXPECT_EQ(readFile(in("my notes.txt")), "mine");
    EXPECT_EQ(fsEntryKindNoFollow(in("Games")), FsEntryKind::Link);
    expectOtherDriveUntouched();
    // A silent uninstall started from the setup program leaves the registry entry and the
    // shortcuts alone.
    EXPECT_TRUE(uninstallKeyExists());
    EXPECT_NE(fsEntryKindNoFollow(desktopFolder() + "\\Lumaro.lnk"), FsEntryKind::None);
    EXPECT_NE(fsEntryKindNoFollow(programsFolder() + "\\Lumaro\\Uninstall Lumaro.lnk"), FsEntryKind::None);
}

TEST_F(InstalledLumaro, PurgeRemovesDataButNeverThroughLinks) {
    SetupRun r = run({"--uninstall", "--silent", "--purge", "--dir", dir});
    EXPECT_TRUE(exitedWith(r, 0));
    expectProgramFilesGone();
    // For Games this means that the link itself is removed; the check of the other drive shows
    // that its target was not.
    for (const char* d : {"Games", "Apps", "ROMs", "Covers", "Saves", "Upscalers", "Prefixes", "lumaro.json"})
        EXPECT_FALSE(exists(d)) << d;
    // A file that the launcher does not own survives even a purge, and so does the folder that
    // holds it.
    EXPECT_EQ(readFile(in("my notes.txt")), "mine");
    expectOtherDriveUntouched();
    // The setup program did the work here, so the installed uninstaller stays; the next test runs
    // that copy itself.
    EXPECT_TRUE(exists("Uninstall-Lumaro.exe"));
}

// Looks ten times a second, so 15 seconds mean up to 150 looks, and returns as soon as the path is
// gone. Waiting is needed because Windows does not delete a program that is still running, so the
// removal can end after the process has.
bool waitUntilGone(const std::string& path, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (fsEntryKindNoFollow(path) == FsEntryKind::None) return true;
        Sleep(100);
    }
    return false;
}

TEST_F(InstalledLumaro, UninstallerRemovesItselfAndTheEmptiedFolder) {
    // Neither --uninstall nor --dir is given: the program has to take the mode from its name and
    // the folder from where it lies.
    SetupRun r = runProgram(in("Uninstall-Lumaro.exe"), {"--silent"}, tmp);
    EXPECT_TRUE(exitedWith(r, 0));
    EXPECT_TRUE(waitUntilGone(in("Uninstall-Lumaro.exe"), 15));
    EXPECT_TRUE(exists("lumaro.json"));  // not purged: the folder stays

    // A purge keeps the user's own file, and with it the folder would never become empty.
    ASSERT_TRUE(removeFileNoFollow(in("my notes.txt")));
    // The first round removed the program files, so the second needs a new install. The links are
    // still in place and are put to the test again by the purge.
    ASSERT_TRUE(exitedWith(installSilently(), 0));
    r = runProgram(in("Uninstall-Lumaro.exe"), {"--silent", "--purge"}, tmp);
    EXPECT_TRUE(exitedWith(r, 0));
    // The uninstaller lies inside this folder, so the folder can go only after the program has
    // ended.
    EXPECT_TRUE(waitUntilGone(dir, 15));
    expectOtherDriveUntouched();
}

// Run from a downloads folder (a copy whose name asks for uninstall mode, or
// with the folder given), nothing there is an install: nothing is removed.
TEST_F(SetupProgram, UninstallOutsideAnInstallRemovesNothing) {
    std::string downloads = root.sub("Downloads");
    // Several names are the same as those of an install, so a removal that went by names alone
    // would take them. Lumaro.exe is not among them.
    const char* files[] = {"README.txt", "SDL2.dll", "assets\\photo.png", "Games\\demo.exe", "holiday.jpg"};
    // Each file holds its own name as content, which the check at the end compares.
    for (const char* f : files) ASSERT_TRUE(writeFile(downloads + "\\" + f, f));
    ASSERT_TRUE(CopyFileW(utf8ToWide(setupExePath()).c_str(), utf8ToWide(downloads + "\\uninstall-tool.exe").c_str(),
                          FALSE));

    SetupRun byName = runProgram(downloads + "\\uninstall-tool.exe", {"--silent", "--purge"}, tmp);
    // Exit code 1 tells this refusal from the code 2 of a failed install.
    EXPECT_EQ(byName.exitCode, 1u);
    // The same folder again, this time named outright and with the setup program under its own
    // name.
    SetupRun byDir = run({"--uninstall", "--silent", "--purge", "--dir", downloads});
    EXPECT_EQ(byDir.exitCode, 1u);
    for (const char* f : files) EXPECT_EQ(readFile(downloads + "\\" + f), f) << f;
    // The copy must not have removed itself either.
    EXPECT_NE(fsEntryKindNoFollow(downloads + "\\uninstall-tool.exe"), FsEntryKind::None);
}

}  // namespace
}  // namespace ql::test
