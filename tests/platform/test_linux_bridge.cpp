// Linux bridge: path mapping, quoting, environment text, the generated
// scripts (golden text, then run by the real host bash with recorder stubs)
// and opening folders / web pages.

#include <gtest/gtest.h>

#include <functional>

#include "library/records.h"
#include "platform/fs_nofollow.h"
#include "platform/linux_bridge.h"
#include "test_launch_util.h"

using namespace ql;
using namespace ql::test;

namespace {

// Stands in scripts that are only inspected as text. Tests that run a script pass a log inside
// their own temporary folder instead.
const char* kLog = "/home/deck/Lumaro/linux/last_appimage.log";

// Compares whole lines, so a longer line that merely holds the text does not count.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

}  // namespace

// --- Paths and quoting ---

TEST(WineToUnixPath, MapsDriveZAndLeavesTheRest) {
    // Drive Z is the Linux root, so its prefix goes and backslashes turn into slashes; an empty
    // path also becomes "/". Another drive keeps its letter, which is why "C:/Games" is no usable
    // Linux path. Lower-case web and steam addresses pass through with even their backslashes
    // kept.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Z:\\home\\deck\\Games", "/home/deck/Games"},
        {"z:\\", "/"},
        {"Z:", "/"},
        {"C:\\Games", "C:/Games"},
        {"https://x.org/a\\b", "https://x.org/a\\b"},
        {"http://x", "http://x"},
        {"steam://rungameid/10", "steam://rungameid/10"},
        {"HTTPS://x\\y", "HTTPS://x/y"},  // the prefixes are case-sensitive
        {"", "/"},
        {"relative\\dir", "relative/dir"},
    };
    for (const auto& c : cases) EXPECT_EQ(wineToUnixPath(c.in), c.out) << c.in;
}

TEST(HostUnixPath, OtherDrivesReachBashAsRealLinuxPaths) {
    TempDir tmp;  // lives on C: under Wine
    // These two checks guard the premise: on drive Z the test would exercise just the plain prefix
    // mapping.
    ASSERT_EQ(tmp.str().substr(1, 1), ":");
    ASSERT_NE(tmp.str()[0], 'Z');
    const std::string file = tmp.sub("Dir With Space\\it's.txt");
    ASSERT_TRUE(writeFile(file, "payload-123"));

    std::string mapped = hostUnixPath(file);
    ASSERT_EQ(mapped.substr(0, 1), "/") << mapped;
    std::string out = tmp.sub("cat.out");
    int code = -1;
    // The proof is the content: bash must open the mapped path and copy the payload. The space and
    // the apostrophe in the name test the quoting on the way.
    ASSERT_TRUE(runBashSync("cat " + shSingleQuoteLocal(mapped) + " > " + shSingleQuoteLocal(hostUnixPath(out)), 20000,
                            &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(out), "payload-123");

    // A file that does not exist yet (the log before the first run) maps through its folder.
    std::string later = hostUnixPath(tmp.sub("Dir With Space\\new\\later.log"));
    // Neither "new" nor the log exists, so the nearest existing folder is resolved and the missing
    // rest is appended with slashes.
    EXPECT_EQ(later, hostUnixPath(tmp.sub("Dir With Space")) + "/new/later.log");

    // Z: paths and addresses keep the plain mapping.
    EXPECT_EQ(hostUnixPath("Z:\\home\\deck\\x"), "/home/deck/x");
    EXPECT_EQ(hostUnixPath("https://a\\b"), "https://a\\b");
}

TEST(ShSingleQuote, FormAndRoundTripThroughBash) {
    EXPECT_EQ(shSingleQuoteLocal(""), "''");
    // Nothing can be escaped inside single quotes, so the text closes the quote, adds \' and opens
    // a new one: it's becomes 'it'\''s'.
    EXPECT_EQ(shSingleQuoteLocal("it's"), "'it'\\''s'");
    EXPECT_EQ(shSingleQuoteLocal("a b"), "'a b'");

    TempDir tmp;
    // Each text holds something bash would act on if the quoting failed: expansion, command
    // substitution, separators, a line break or file patterns.
    const std::string hostile[] = {
        "it's", "$HOME `id` $(id)", "\"double\" \\back\\", "semi; rm -rf x && echo", "''''", "line1\nline2", "*?[a]~",
    };
    int i = 0;
    for (const std::string& text : hostile) {
        std::string out = tmp.sub("q" + std::to_string(i++) + ".out");
        // printf '%s' adds no line feed, so the file must equal the text byte for byte. Every text
        // gets its own output file, so a stale result cannot pass.
        ASSERT_TRUE(runBashSync("printf '%s' " + shSingleQuoteLocal(text) + " > " +
                                shSingleQuoteLocal(hostUnixPath(out))));
        EXPECT_EQ(readFile(out), text);
    }
}

// --- Environment text ---

TEST(ParseEnvVars, SplitsTrimsAndSkips) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Entries end at ';' or a line end, and the first '=' splits name from value, so "A=1=2" gives
    // the value "1=2". Both sides are trimmed. Entries without '=' or with a blank name are
    // dropped, an empty value is kept, and repeated names stay in order.
    struct Case {
        const char* text;
        Pairs expected;
    } cases[] = {
        {"", {}},
        {"A=1", {{"A", "1"}}},
        {"A=1=2", {{"A", "1=2"}}},
        {"A=1;B = two words", {{"A", "1"}, {"B", "two words"}}},
        {"A=1\nB=2\n", {{"A", "1"}, {"B", "2"}}},
        {"A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
        {"=x;noequals;  =blank;C=", {{"C", ""}}},
        {"X=1;X=2", {{"X", "1"}, {"X", "2"}}},
        {" \tPATH_EXTRA = /a b ;;", {{"PATH_EXTRA", "/a b"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseEnvVars(c.text), c.expected) << c.text;
}

// --- Host bash ---

TEST(FindHostBash, FirstExistingCandidateInOrder) {
    TempDir tmp;
    ASSERT_TRUE(writeFile(tmp.sub("second"), "x"));
    ASSERT_TRUE(makeDirs(tmp.sub("third")));  // any kind of entry counts
    LinuxHost host;
    host.underWine = true;
    host.bashCandidates = {tmp.sub("missing")};
    EXPECT_TRUE(findHostBash(host).empty());
    // The second and third entries both exist, so the result depends on the order alone. The next
    // list swaps them to show the same from the other side.
    host.bashCandidates = {tmp.sub("missing"), tmp.sub("second"), tmp.sub("third")};
    EXPECT_EQ(wideToUtf8(findHostBash(host)), tmp.sub("second"));
    host.bashCandidates = {tmp.sub("third"), tmp.sub("second")};
    EXPECT_EQ(wideToUtf8(findHostBash(host)), tmp.sub("third"));

    // This part looks at the machine itself, so the test needs Wine and a host bash at /bin/bash.
    LinuxHost real = LinuxHost::detect();
    EXPECT_TRUE(real.underWine);
    ASSERT_EQ(real.bashCandidates.size(), 4u);
    EXPECT_EQ(real.bashCandidates[0], "Z:\\bin\\bash");
    EXPECT_EQ(wideToUtf8(findHostBash()), "Z:\\bin\\bash");
}

// --- Scripts: golden text ---

TEST(LauncherScripts, MatchGoldenText) {
    TempDir tmp;
    std::string error;

    // A default entry has no options set, so this golden text is the bare script.
    GameEntry basic;
    const std::string flatpakBasic = tmp.sub("linux\\.launch_flatpak.sh");
    ASSERT_TRUE(writeFlatpakLauncherScript(flatpakBasic, "org.example.Game", "", kLog, basic, error)) << error;
    EXPECT_EQ(readFile(flatpakBasic), readGolden("flatpak_basic.sh"));

    GameEntry full;
    full.useMangoHud = true;
    full.useGameMode = true;
    // Mixes both separators, spaces around '=' and an apostrophe, so the golden text also fixes
    // how parsed values are quoted again for bash.
    full.envVars = "A=1;B = two words\r\nQUOTE=it's";
    full.launchArgs = "-novid";
    const std::string flatpakFull = tmp.sub("linux\\.launch_rom_flatpak.sh");
    ASSERT_TRUE(writeFlatpakLauncherScript(flatpakFull, "net.pcsx2.PCSX2",
                                           "-fullscreen -batch \"/home/deck/ROMs/a b.iso\"", kLog, full, error));
    EXPECT_EQ(readFile(flatpakFull), readGolden("flatpak_full.sh"));

    GameEntry app;
    app.launchArgs = "--windowed";
    const std::string appDefault = tmp.sub("linux\\.launch_appimage.sh");
    ASSERT_TRUE(writeAppImageLauncherScript(appDefault, "/home/deck/Apps/Tom's Game.AppImage", "/home/deck/Apps", kLog,
                                            app, error));
    EXPECT_EQ(readFile(appDefault), readGolden("appimage_default.sh"));

    GameEntry emu;
    emu.appImageExtractAndRun = true;
    emu.useGameMode = true;
    emu.useMangoHud = true;
    emu.envVars = "DXVK_HUD=fps";
    // Writes to the same path as the previous AppImage script on purpose, so text remaining from
    // the earlier one would break the comparison.
    ASSERT_TRUE(writeAppImageLauncherScript(appDefault, "/opt/apps/Emu.AppImage", "/opt/apps", kLog, emu, error));
    EXPECT_EQ(readFile(appDefault), readGolden("appimage_extract_gamemode.sh"));  // rewritten, nothing left over
}

TEST(LauncherScripts, UnwritablePathFails) {
    TempDir tmp;
    // A plain file sits where the script's parent folder would have to be, so the folder cannot be
    // created and both writers must fail with the full path in their message.
    ASSERT_TRUE(writeFile(tmp.sub("blocker"), "a file, not a folder"));
    const std::string script = tmp.sub("blocker\\linux\\.launch_flatpak.sh");
    GameEntry e;
    std::string error;
    EXPECT_FALSE(writeFlatpakLauncherScript(script, "a.b", "", kLog, e, error));
    EXPECT_EQ(error, "Could not create Flatpak launcher script: " + script);
    error.clear();
    EXPECT_FALSE(writeAppImageLauncherScript(script, "/a", "/", kLog, e, error));
    EXPECT_EQ(error, "Could not create AppImage launcher script: " + script);
}

TEST(LauncherScripts, ALinkInTheScriptsPlaceIsReplacedNotWrittenThrough) {
    TempDir tmp;
    const std::string precious = tmp.sub("precious.txt");
    ASSERT_TRUE(writeFile(precious, "keep me"));
    ASSERT_TRUE(makeDirs(tmp.sub("linux")));
    const std::string script = tmp.sub("linux\\.launch_flatpak.sh");
    ASSERT_TRUE(runBashSync("ln -s " + shSingleQuoteLocal(hostUnixPath(precious)) + " " +
                            shSingleQuoteLocal(hostUnixPath(tmp.sub("linux")) + "/.launch_flatpak.sh")));
    // Without this check the test could pass with no link in place, and would then show nothing
    // about replacing one.
    ASSERT_EQ(fsEntryKindNoFollow(script), FsEntryKind::Link);
    GameEntry e;
    std::string error;
    ASSERT_TRUE(writeFlatpakLauncherScript(script, "a.b", "", kLog, e, error)) << error;
    // Writing through the link would have put the script text into this file.
    EXPECT_EQ(readFile(precious), "keep me");
    EXPECT_EQ(fsEntryKindNoFollow(script), FsEntryKind::File);
    EXPECT_EQ(readFile(script).rfind("#!/usr/bin/env bash\n", 0), 0u);
}

// Each generated script meets a file link and a folder link at its name:
// the link goes, the script takes its place, and what the link pointed to
// is left as it was (neither rewritten nor deleted).
TEST(LauncherScripts, EveryScriptReplacesALinkAtItsNameAndLeavesItsTarget) {
    // Pairs a script name with the call that generates it, so that one loop can put every writer
    // through the same link checks.
    struct Writer {
        const char* name;
        std::function<bool(const TempDir& tmp, const std::string& script)> write;
    };
    const Writer writers[] = {
        {".launch_flatpak.sh",
         [](const TempDir&, const std::string& script) {
             GameEntry e;
             std::string error;
             return writeFlatpakLauncherScript(script, "a.b", "", kLog, e, error);
         }},
        {".launch_rom_flatpak.sh",
         [](const TempDir&, const std::string& script) {
             GameEntry e;
             std::string error;
             return writeFlatpakLauncherScript(script, "net.pcsx2.PCSX2", "-batch", kLog, e, error);
         }},
        {".launch_appimage.sh",
         [](const TempDir&, const std::string& script) {
             GameEntry e;
             std::string error;
             return writeAppImageLauncherScript(script, "/opt/a.AppImage", "/opt", kLog, e, error);
         }},
        {".open_target.sh",
         [](const TempDir& tmp, const std::string&) {
             // This script has no writer of its own in the test, so openInFileManager generates it
             // below the given root. The stub takes the place of the real opener.
             StubBin stubs(tmp);
             stubs.add("xdg-open");
             openInFileManager(LinuxHost::detect(), tmp.sub("root"), "Z:\\home\\deck\\Games");
             // The opener runs in the background. Waiting for its record keeps the stub folder and
             // BASH_ENV in place until the call has arrived.
             return waitForFile(stubs.dir() + "\\xdg-open.calls", 15000);
         }},
    };
    for (const Writer& w : writers) {
        // The two kinds fail differently: writing through a file link changes its target, while a
        // folder link could lead to a new file inside the target or to the loss of its contents.
        for (bool dirLink : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (dirLink ? " (folder link)" : " (file link)"));
            TempDir tmp;
            const std::string precious = tmp.sub("outside\\precious.txt");
            ASSERT_TRUE(writeFile(precious, "keep me"));
            ASSERT_TRUE(makeDirs(tmp.sub("root\\linux")));
            const std::string script = tmp.sub("root\\linux\\") + w.name;
            ASSERT_TRUE(makeSymlink(dirLink ? tmp.sub("outside") : precious, script, dirLink));
            ASSERT_EQ(fsEntryKindNoFollow(script), FsEntryKind::Link);

            ASSERT_TRUE(w.write(tmp, script));
            EXPECT_EQ(readFile(precious), "keep me");
            std::vector<FsEntry> outside;
            ASSERT_TRUE(listDirNoFollow(tmp.sub("outside"), outside));
            // Exactly one entry shows both that nothing was deleted from the linked folder and
            // that no script was dropped into it.
            ASSERT_EQ(outside.size(), 1u);
            EXPECT_EQ(outside[0].name, "precious.txt");
            EXPECT_EQ(fsEntryKindNoFollow(script), FsEntryKind::File);
            const std::string text = readFile(script);
            EXPECT_EQ(text.rfind("#!/usr/bin/env bash\n", 0), 0u);
            // bash treats a carriage return as part of the word before it, so Windows line ends
            // would break the script.
            EXPECT_EQ(text.find('\r'), std::string::npos);
            // No part file may stay beside the finished script.
            EXPECT_EQ(fsEntryKindNoFollow(script + ".lumaro_part"), FsEntryKind::None);
        }
    }
}

// --- Scripts: run by the host bash ---

// Which host program the Flatpak script ends in, by what the host offers.
TEST(LauncherScripts, FlatpakScriptTakesTheFirstReachableRoad) {
    // The flags choose which stubs exist, recorder names the program that must receive the launch,
    // and expected is its one recorded line. The order is the Steam runtime client, then
    // flatpak-spawn, then gamemoderun if asked for, then flatpak itself. The last two rows also
    // ask for gamemode, yet the host road wins and gamemoderun does not appear.
    struct Case {
        const char* name;
        bool steamRuntime, flatpakSpawn, gamemode, useGameMode;
        const char* recorder;
        const char* expected;
    } cases[] = {
        {"direct", false, false, false, false, "flatpak", "run|org.example.Game|--big|-novid"},
        {"gamemode asked, missing", false, false, false, true, "flatpak", "run|org.example.Game|--big|-novid"},
        {"gamemode", false, false, true, true, "gamemoderun", "flatpak|run|org.example.Game|--big|-novid"},
        {"gamemode present, not asked", false, false, true, false, "flatpak", "run|org.example.Game|--big|-novid"},
        {"flatpak-spawn", false, true, true, true, "flatpak-spawn",
         "--host|/usr/bin/env|-u|LD_LIBRARY_PATH|-u|LD_PRELOAD|flatpak|run|org.example.Game|--big|-novid"},
        {"steam runtime first", true, true, true, true, "steam-runtime-launch-client",
         "--alongside-steam|--host|--|/usr/bin/env|-u|LD_LIBRARY_PATH|-u|LD_PRELOAD|flatpak|run|org.example.Game|--big|"
         "-novid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        // Stubs are put in front of the real PATH and hide nothing else, so a row that leaves a
        // tool out relies on the host not having it.
        StubBin stubs(tmp);
        stubs.add("flatpak");
        if (c.gamemode) stubs.add("gamemoderun");
        if (c.steamRuntime) stubs.addHostEscape("steam-runtime-launch-client");
        if (c.flatpakSpawn) stubs.addHostEscape("flatpak-spawn");

        GameEntry e;
        e.useGameMode = c.useGameMode;
        e.useMangoHud = true;
        e.envVars = "B = two words;DOLLAR=$HOME";
        e.launchArgs = "-novid";
        const std::string script = tmp.sub("linux\\.launch_flatpak.sh");
        const std::string log = tmp.sub("linux\\last_appimage.log");
        std::string error;
        ASSERT_TRUE(writeFlatpakLauncherScript(script, "org.example.Game", "--big", hostUnixPath(log), e, error));
        // The preload names a library that does not exist; the loader only warns about it and bash
        // still runs. It is there so that the script has something to remove.
        ASSERT_TRUE(runBashSync("LD_PRELOAD=/nonexistent.so bash " + shSingleQuoteLocal(hostUnixPath(script))));

        std::vector<std::string> calls = stubs.calls(c.recorder);
        // A single line also shows that the reachability probe was not mistaken for a launch.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], c.expected);
        std::string env = stubs.env(c.recorder);
        // The line feeds on both sides demand a whole line, so neither a longer name ending in B
        // nor a longer value can match.
        EXPECT_NE(env.find("\nB=two words\n"), std::string::npos);
        EXPECT_NE(env.find("\nDOLLAR=$HOME\n"), std::string::npos);  // never expanded
        EXPECT_NE(env.find("\nMANGOHUD=1\n"), std::string::npos);
        // Searched without a leading line feed, so the variable is noticed even on the first line.
        EXPECT_EQ(env.find("LD_PRELOAD="), std::string::npos);
        // at() throws on an empty log, which fails the test instead of reading past the end.
        EXPECT_EQ(readLines(log).at(0), "[Lumaro] Launching Flatpak: org.example.Game");
    }
}

// The AppImage script: missing file, FUSE choice, the one retry, exit codes.
TEST(LauncherScripts, AppImageScriptRunsRetriesAndReports) {
    // In the quick failure row the first run exits with 3 and sees no extract variable, then the
    // second sees it as 1 and exits with 3 again: two runs, result 3. With six seconds of running
    // the same code gives one run. If extraction is already on, a failure is final. A missing file
    // gives 127, the shell's usual code for a command not found.
    struct Case {
        const char* name;
        bool createApp;
        bool fuseAvailable;  // a stub ldconfig that lists libfuse.so.2
        bool extractSetting;
        int exitCode;
        int runSeconds;
        int expectedRuns;
        const char* firstExtract;  // APPIMAGE_EXTRACT_AND_RUN seen by the first run
        int expectedRc;
    } cases[] = {
        {"missing file", false, true, false, 0, 0, 0, "", 127},
        {"clean run", true, true, false, 0, 0, 1, "", 0},
        {"quick failure is retried once", true, true, false, 3, 0, 2, "", 3},
        {"late failure is not retried", true, true, false, 3, 6, 1, "", 3},
        {"no FUSE: extract from the start", true, false, false, 3, 0, 1, "1", 3},
        {"extract asked: no FUSE test, no retry", true, true, true, 4, 0, 1, "1", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        StubBin stubs(tmp);
        // The line has the form of a real ldconfig listing, so the script finds libfuse.so.2
        // whatever the host has installed.
        if (c.fuseAvailable) stubs.add("ldconfig", "echo '\tlibfuse.so.2 (libc6,x86-64) => /usr/lib/libfuse.so.2'");
        // Without FUSE an empty ldconfig and the real library folders decide;
        // this host has neither libfuse.so.2 nor a listing of it.
        else stubs.add("ldconfig", "true");
        const std::string app = tmp.sub("Apps\\My Game's.AppImage");
        const std::string runs = tmp.sub("runs.txt");
        if (c.createApp) {
            ASSERT_TRUE(writeExecutable(
                app, "#!/bin/bash\necho \"run extract=${APPIMAGE_EXTRACT_AND_RUN:-} args=$*\" >> " +
                         shSingleQuoteLocal(hostUnixPath(runs)) + "\nsleep " + std::to_string(c.runSeconds) +
                         "\nexit " + std::to_string(c.exitCode) + "\n"));
        }
        GameEntry e;
        e.appImageExtractAndRun = c.extractSetting;
        e.launchArgs = "--level \"two words\"";
        const std::string script = tmp.sub("linux\\.launch_appimage.sh");
        const std::string log = tmp.sub("linux\\last_appimage.log");
        std::string error;
        ASSERT_TRUE(writeAppImageLauncherScript(script, hostUnixPath(app), hostUnixPath(tmp.sub("Apps")),
                                                hostUnixPath(log), e, error));
        int rc = -1;
        // runBashSync returns true for any finished command, so a failing script is judged by rc.
        // The longer limit leaves room for the row that sleeps six seconds.
        ASSERT_TRUE(runBashSync("bash " + shSingleQuoteLocal(hostUnixPath(script)), 30000, &rc));
        EXPECT_EQ(rc, c.expectedRc);

        std::vector<std::string> lines = readLines(runs);
        // If the app is missing, the runs file is never created and the count is 0. The log is
        // printed on a mismatch because it tells which way the script went.
        ASSERT_EQ((int)lines.size(), c.expectedRuns) << readFile(log);
        if (c.expectedRuns > 0) {
            // The quotes around "two words" are gone, which shows that the launch arguments were
            // split by shell rules and not passed on literally.
            EXPECT_EQ(lines[0], std::string("run extract=") + c.firstExtract + " args=--level two words");
        }
        if (c.expectedRuns == 2) {
            // The retry switches extraction on and must hand over the same arguments.
            EXPECT_EQ(lines[1], "run extract=1 args=--level two words");
        }
        std::vector<std::string> logLines = readLines(log);
        // Needed before the first and last lines are taken below, as neither exists in an empty
        // log.
        ASSERT_FALSE(logLines.empty());
        EXPECT_EQ(logLines[0], "[Lumaro] Launching AppImage: " + hostUnixPath(app));
        if (!c.createApp) {
            EXPECT_TRUE(contains(logLines, "ERROR: File not found: " + hostUnixPath(app)));
        } else {
            EXPECT_EQ(logLines.back(), "[Lumaro] Exited with code " + std::to_string(c.expectedRc));
        }
    }
}

// --- Opening folders and web pages ---

TEST(OpenInFileManager, EmptyTargetDoesNothing) {
    TempDir root;
    openInFileManager(LinuxHost::detect(), root.str(), "");
    // Not even the script folder may appear, so the empty target has to be refused before anything
    // is written.
    EXPECT_EQ(fsEntryKindNoFollow(root.sub("linux")), FsEntryKind::None);
}

TEST(OpenInFileManager, DesktopOpenerGetsTheLinuxFormThroughBash) {
    // A null golden skips the text comparison, so the steam address is judged only by what the
    // opener receives.
    struct Case {
        const char* target;
        const char* golden;
        const char* expectedArg;
    } cases[] = {
        {"Z:\\home\\deck\\Games\\It's here", "open_target_folder.sh", "/home/deck/Games/It's here"},
        {"https://example.invalid/search?q=it's", "open_target_web.sh", "https://example.invalid/search?q=it's"},
        // steam:// is not a web address: folder form, handed over unchanged.
        {"steam://open/games", nullptr, "steam://open/games"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        TempDir root;
        StubBin stubs(root);
        stubs.add("xdg-open");
        openInFileManager(LinuxHost::detect(), root.str(), c.target);
        const std::string script = root.sub("linux\\.open_target.sh");
        if (c.golden) {
            EXPECT_EQ(readFile(script), readGolden(c.golden));
        }
        ASSERT_TRUE(waitForFile(stubs.dir() + "\\xdg-open.calls", 15000));
        // Comparing the whole list checks two things at once: the opener ran once, and it got the
        // target as a single argument with its space or apostrophe intact.
        EXPECT_EQ(stubs.calls("xdg-open"), std::vector<std::string>{c.expectedArg});
        // The opener does not inherit the launcher's library paths.
        EXPECT_EQ(stubs.env("xdg-open").find("\nWINEDLLPATH="), std::string::npos);
    }
}

TEST(OpenInFileManager, ALocalFolderReachesTheOpenerAsARealPath) {
    TempDir root;
    StubBin stubs(root);
    // The body runs after recording and lists the folder it was given, so the test passes only if
    // the path is real for a Linux program and not merely well formed.
    stubs.add("xdg-open", "ls \"$1\" > " + shSingleQuoteLocal(hostUnixPath(root.sub("listing.txt"))));
    ASSERT_TRUE(writeFile(root.sub("Games\\marker.txt"), "x"));
    openInFileManager(LinuxHost::detect(), root.str(), root.sub("Games"));
    ASSERT_TRUE(waitForFile(root.sub("listing.txt"), 15000));
    EXPECT_EQ(readFile(root.sub("listing.txt")), "marker.txt\n");
}

TEST(OpenInFileManager, FallsBackToTheShellWithoutBash) {
    TempDir root;
    std::string recorder = copyHelperExe(root.str(), "qlhelper_open.exe");
    // The recorder is a copy of this program, registered for a test scheme. Whatever the shell
    // opens therefore ends up in a report file.
    ScopedUrlHandler handler("qltestopen", recorder);

    LinuxHost noBash;
    noBash.underWine = true;
    // The single candidate does not exist, so the bash search comes back empty although the host
    // still counts as Wine.
    noBash.bashCandidates = {root.sub("no\\bash")};
    openInFileManager(noBash, root.str(), "qltestopen:library/folder");
    // The script is still written (folder form), then the shell opens the target.
    EXPECT_NE(readFile(root.sub("linux\\.open_target.sh")).find("exec xdg-open 'qltestopen:library/folder'"),
              std::string::npos);
    // The shell starts the handler as a separate process, so the report is awaited before it is
    // read.
    ASSERT_TRUE(waitForFile(recorder + ".report", 15000));
    EXPECT_NE(reportValue(helperReport(recorder), "cmdline").find("qltestopen:library/folder"), std::string::npos);

    // On Windows the shell alone opens it; no script is written.
    TempDir winRoot;
    std::string recorder2 = copyHelperExe(winRoot.str(), "qlhelper_open2.exe");
    // The second half has its own scheme, program name and folder, so a report from the first half
    // cannot satisfy it.
    ScopedUrlHandler handler2("qltestopentwo", recorder2);
    // Left at its defaults, unlike noBash above, which sets underWine; this is the plain Windows
    // case.
    LinuxHost windows;
    openInFileManager(windows, winRoot.str(), "qltestopentwo:x");
    ASSERT_TRUE(waitForFile(recorder2 + ".report", 15000));
    EXPECT_EQ(fsEntryKindNoFollow(winRoot.sub("linux")), FsEntryKind::None);
}
