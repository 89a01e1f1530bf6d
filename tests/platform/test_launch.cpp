// Launching: ROM arguments, the environment block, every road of
// launchGameProcess run for real (a recording copy of this program as the
// Windows game, recorder stubs for the Linux programs), installers, and the
// tracking of processes with and without a Windows handle.

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include "library/layout.h"
#include "library/records.h"
#include "platform/fs_nofollow.h"
#include "platform/gpu.h"
#include "platform/launch.h"
#include "test_launch_util.h"

using namespace ql;
using namespace ql::test;

namespace {

// The recording program writes its environment as env=NAME lines. A variable it did not have reads
// back as "<absent>", which differs from one that is set but empty.
std::string envOf(const std::vector<std::string>& report, const std::string& name) {
    return reportValue(report, "env=" + name);
}

// Polls like the frame loop until the process ends; returns the seconds it took.
double pollToEnd(RunningProcess& p, int timeoutMs, int* pollsWhileRunning = nullptr) {
    ULONGLONG start = GetTickCount64();
    int running = 0;
    while (pollRunningProcess(p)) {
        ++running;
        // On a timeout the loop leaves the record marked as running, so a caller that checks
        // p.running afterwards fails instead of hanging.
        if (GetTickCount64() - start > (ULONGLONG)timeoutMs) break;
        Sleep(50);
    }
    // Counts the polls that still saw the process alive. A process taken for ended at the first
    // poll gives 0.
    if (pollsWhileRunning) *pollsWhileRunning = running;
    return (GetTickCount64() - start) / 1000.0;
}

LinuxHost plainWindows() {
    // Handing a host to launchGameProcess replaces the detection of the real one, so the plain
    // Windows rules can be tested under Wine as well.
    return LinuxHost{};  // not under Wine
}

LinuxHost wineWithoutBash(const TempDir& tmp) {
    LinuxHost h;
    h.underWine = true;
    // The one candidate names a file that is never created, so the search for bash has to come up
    // empty.
    h.bashCandidates = {tmp.sub("no\\bash")};
    return h;
}

// A Linux program that records its arguments and folder, then runs `body`.
std::string linuxRecorder(const std::string& windowsPath, const std::string& record, const std::string& body) {
    // IFS is changed inside a subshell, so "$*" joins the arguments with | and `body` keeps the
    // normal splitting. Both lines are appended: each run adds exactly two, first the arguments
    // and then the folder, and tests count on that.
    std::string text = "#!/bin/bash\n( IFS='|'; printf '%s\\n' \"$*\" ) >> " + shSingleQuoteLocal(hostUnixPath(record)) +
                       "\npwd -P >> " + shSingleQuoteLocal(hostUnixPath(record)) + "\n" + body + "\n";
    writeExecutable(windowsPath, text);
    return windowsPath;
}

// A ROM entry started through the emulator profile `emulatorId`.
GameEntry romEntry(const std::string& id, const std::string& title, const std::string& emulatorId,
                   const std::string& romPath, const std::string& launchArgs) {
    GameEntry e;
    e.id = id;
    e.title = title;
    e.sourceStore = "rom";
    e.emulatorId = emulatorId;
    e.romPath = romPath;
    e.launchArgs = launchArgs;
    return e;
}

// The Flatpak game the tracking tests start through the `flatpak` stub.
GameEntry exampleFlatpakEntry() {
    GameEntry e;
    e.id = "flatpak_org_example_game";
    e.title = "Example";
    e.sourceStore = "flatpak";
    e.exeRel = "org.example.Game";
    return e;
}

}  // namespace

// --- ROM arguments ---

TEST(ExpandRomArgs, PlacesTheRomPathQuoted) {
    const std::string rom = "D:\\ROMs\\a.iso";
    // Only the first placeholder is replaced, and a template without one gets the quoted path at
    // its end. In '{rom}' the result closes the single quotes, adds the double-quoted path and
    // opens them again, so the shell joins the three pieces into one argument.
    struct Case {
        const char* tpl;
        const char* expected;
    } cases[] = {
        {"--fullscreen \"{rom}\"", "--fullscreen \"D:\\ROMs\\a.iso\""},
        {"", "\"D:\\ROMs\\a.iso\""},
        {"-f", "-f \"D:\\ROMs\\a.iso\""},
        {"\"{rom}\" \"{rom}\"", "\"D:\\ROMs\\a.iso\" \"{rom}\""},
        {"-f {rom}", "-f \"D:\\ROMs\\a.iso\""},          // bare placeholder gets quoted
        {"-f {rom} -x", "-f \"D:\\ROMs\\a.iso\" -x"},
        {"-x '{rom}'", "-x ''\"D:\\ROMs\\a.iso\"''"},     // inside single quotes
        {"--dvd=\"x {rom}\"", "--dvd=\"x D:\\ROMs\\a.iso\""},
    };
    for (const auto& c : cases) EXPECT_EQ(expandRomArgs(c.tpl, rom, ArgsRoad::Posix), c.expected) << c.tpl;
}

// What a Windows emulator receives, read back the way it reads its command
// line: only double quotes count, and a placeholder outside them is quoted.
TEST(ExpandRomArgs, WindowsRoadFollowsWindowsQuoting) {
    const std::string rom = "Z:\\home\\deck\\ROMs\\Tom's a.iso";
    // Ends in a backslash on purpose. Put right before a closing quote it would read as \" and
    // swallow that quote, so the expansion has to double it there.
    const std::string romDir = "D:\\ROMs\\Game Dir\\";
    struct Case {
        const char* tpl;
        std::string path;
        std::vector<std::string> argv;  // after the program
    } cases[] = {
        {"--fullscreen \"{rom}\"", rom, {"--fullscreen", rom}},
        {"", rom, {rom}},
        {"-f", rom, {"-f", rom}},
        {"-f {rom} -x", rom, {"-f", rom, "-x"}},
        {"-x '{rom}'", rom, {"-x", "'" + rom + "'"}},                  // apostrophes are plain text here
        {"-title Tom's {rom}", rom, {"-title", "Tom's", rom}},
        {"--dvd=\"x {rom}\"", rom, {"--dvd=x " + rom}},
        {"--dvd={rom}", rom, {"--dvd=" + rom}},
        {"-a \\\"{rom}", rom, {"-a", "\"" + rom}},                      // an escaped quote opens nothing
        {"-x \\{rom}", rom, {"-x", "\\" + rom}},
        {"\"{rom}\" -y", romDir, {romDir, "-y"}},                       // trailing backslash before the quote
        {"\"{rom} x\"", romDir, {romDir + " x"}},
        {"{rom}", romDir, {romDir}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tpl);
        // A program name goes first because CommandLineToArgvW parses the first item by different
        // rules; the loop below starts at 1 to leave it out.
        std::string line = "emu.exe " + expandRomArgs(c.tpl, c.path, ArgsRoad::Windows);
        int argc = 0;
        wchar_t** argv = CommandLineToArgvW(utf8ToWide(line).c_str(), &argc);
        ASSERT_NE(argv, nullptr);
        std::vector<std::string> got;
        for (int i = 1; i < argc; ++i) got.push_back(wideToUtf8(argv[i]));
        // The array and its strings are one block, freed with a single call, and the texts have
        // been copied out before that.
        LocalFree(argv);
        EXPECT_EQ(got, c.argv) << line;
    }
    // The raw text shows the difference from the Posix road: apostrophes mean nothing to Windows,
    // so they stay as they are and the path gets quotes of its own inside them.
    EXPECT_EQ(expandRomArgs("-x '{rom}'", "D:\\a.iso", ArgsRoad::Windows), "-x '\"D:\\a.iso\"'");
    EXPECT_EQ(expandRomArgs("-f", "D:\\a.iso", ArgsRoad::Windows), "-f \"D:\\a.iso\"");
}

TEST(ExpandRomArgs, BuiltInTemplatesKeepTheirText) {
    LauncherConfig config;
    ensureDefaultEmulators(config);
    // The exact count makes a profile that is added or dropped show up here, so its template gets
    // looked at together with this test.
    ASSERT_EQ(config.emulators.size(), 13u);
    struct Road {
        ArgsRoad road;
        const char* rom;
    } roads[] = {{ArgsRoad::Posix, "/home/deck/ROMs/Game (USA).iso"},
                 {ArgsRoad::Windows, "Z:\\home\\deck\\ROMs\\Game (USA).iso"}};
    for (const Road& r : roads) {
        for (const EmulatorProfile& p : config.emulators) {
            std::string plain = p.argsTemplate;
            // Replaces the 5 characters of {rom} and nothing else, so the match below shows that
            // the expansion added no quotes or escapes. A template without the placeholder would
            // make replace throw, so each built-in one has to contain it.
            plain.replace(plain.find("{rom}"), 5, r.rom);
            EXPECT_EQ(expandRomArgs(p.argsTemplate, r.rom, r.road), plain) << p.id;
        }
        EXPECT_EQ(expandRomArgs("", r.rom, r.road), "\"" + std::string(r.rom) + "\"");
    }
}

TEST(ExpandRomArgs, HostileRomPathStaysOneLiteralArgumentInBash) {
    TempDir tmp;
    // The name holds characters that bash acts on inside or outside quotes: an apostrophe, a
    // dollar sign, backticks, double quotes and a space. The file need not exist, since only its
    // path is passed along.
    const std::string romWin = tmp.sub("ROMs\\Tom's $HOME `id` \"x\" \\ game.iso");
    const std::string romUnix = hostUnixPath(romWin);
    for (const char* tpl : {"--fullscreen \"{rom}\"", "-f {rom}", "-x '{rom}'", "", "-batch"}) {
        SCOPED_TRACE(tpl);
        std::string out = tmp.sub("args.txt");
        // Removes the previous template's output, so a run that writes nothing cannot pass on old
        // lines.
        DeleteFileW(utf8ToWide(out).c_str());
        // printf repeats its format for each argument, which puts every argument on a line of its
        // own. The path comes last in all five templates, so a path that was split or expanded
        // would leave something else on the last line.
        ASSERT_TRUE(runBashSync("printf '%s\\n' " + expandRomArgs(tpl, romPathShellForm(romWin), ArgsRoad::Posix) + " > " +
                                shSingleQuoteLocal(hostUnixPath(out))));
        std::vector<std::string> args = readLines(out);
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args.back(), romUnix);
    }
    // Inside double quotes bash still acts on $, the backtick and the double quote, so each gets a
    // backslash. The drive Z: becomes the Linux root.
    EXPECT_EQ(romPathShellForm("Z:\\roms\\a$b`c\"d.iso"), "/roms/a\\$b\\`c\\\"d.iso");
}

// --- Environment ---

TEST(LaunchEnvironment, BlockAppliesPairsInOrderAndSorts) {
    // The item that starts with = is how Windows keeps the current folder of a drive. Its name
    // begins with the equals sign, so splitting at the first = would give an empty name and lose
    // it.
    std::vector<std::wstring> base = {L"Path=C:\\x", L"=C:=C:\\games", L"zed=1", L"Apple=2"};
    std::wstring block = buildEnvironmentBlock(
        base, {{"PATH", "C:\\y"}, {"NEW", "a"}, {"new", "b"}, {"EMPTY", ""}, {"ZED", "3"}});
    std::vector<std::wstring> items;
    // Each string ends in a null and an empty string ends the block, so the loop steps over the
    // text plus one and stops at the second null in a row.
    for (const wchar_t* p = block.c_str(); *p; p += wcslen(p) + 1) items.emplace_back(p);
    // Names match without regard to case and the first spelling stays: PATH changes the value of
    // Path, and new overwrites NEW. A later pair beats an earlier one, and an empty value is kept
    // as a set variable.
    EXPECT_EQ(items, (std::vector<std::wstring>{L"=C:=C:\\games", L"Apple=2", L"EMPTY=", L"NEW=b", L"Path=C:\\y",
                                                L"zed=3"}));
    ASSERT_GE(block.size(), 2u);
    EXPECT_EQ(block[block.size() - 1], L'\0');
    EXPECT_EQ(block[block.size() - 2], L'\0');
    // Even an empty block needs both nulls, or a reader would run past its end.
    EXPECT_EQ(buildEnvironmentBlock({}, {}), std::wstring(2, L'\0'));
}

TEST(LaunchEnvironment, ListOrderAndControllerRules) {
    GpuCapabilities gpu;
    GameEntry e;
    // Sets a variable that the controller rules set as well, to show which of the two comes last
    // in the list.
    e.envVars = "A=1;SDL_JOYSTICK_HIDAPI=0";
    auto wine = buildLaunchEnvVars(e, gpu, true, "map-line");
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The list may name a variable twice. The entry's own pairs come last, and the environment
    // block applies pairs in order, so the entry's 0 for SDL_JOYSTICK_HIDAPI wins over the 1 set
    // earlier.
    EXPECT_EQ(wine, (Pairs{{"WINE_FULLSCREEN_FSR", "0"},
                           {"SDL_JOYSTICK_HIDAPI", "1"},
                           {"SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0"},
                           {"SDL_GAMECONTROLLERCONFIG", "map-line"},
                           {"PROTON_ENABLE_HIDRAW", "1"},
                           {"A", "1"},
                           {"SDL_JOYSTICK_HIDAPI", "0"}}));
    auto windows = buildLaunchEnvVars(e, gpu, false, "");
    // Off Wine the WINE_ and PROTON_ pairs go away. The mapping pair is missing for another
    // reason: the line passed in is empty.
    EXPECT_EQ(windows, (Pairs{{"SDL_JOYSTICK_HIDAPI", "1"},
                              {"SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0"},
                              {"A", "1"},
                              {"SDL_JOYSTICK_HIDAPI", "0"}}));
    // Switching the fix off drops all controller pairs, even though a mapping line is passed. The
    // remaining SDL_JOYSTICK_HIDAPI is the entry's own.
    e.controllerAutoFix = false;
    EXPECT_EQ(buildLaunchEnvVars(e, gpu, true, "map"),
              (Pairs{{"WINE_FULLSCREEN_FSR", "0"}, {"A", "1"}, {"SDL_JOYSTICK_HIDAPI", "0"}}));
}

// --- Windows road ---

class WindowsRoad : public ::testing::Test {
protected:
    void SetUp() override {
        config.gamesFolderRel = "Games";
        // Each test gets its own copy of the recording program in its own folder. The report is
        // written beside the copy, so tests cannot read one another's results.
        exe = copyHelperExe(makeGameDir(), "qlhelper_game.exe");
        entry.id = "my_game";
        entry.title = "My Game";
        entry.folderRel = "My Game";
        entry.exeRel = "qlhelper_game.exe";
    }
    std::string makeGameDir() {
        std::string dir = root.sub("Games\\My Game");
        makeDirs(dir);
        return dir;
    }
    TempDir root;
    LauncherConfig config;
    GpuCapabilities gpu;
    GameEntry entry;
    std::string exe;
};

TEST_F(WindowsRoad, StartsWithItsOwnEnvironmentAndIsTrackedToItsEnd) {
    // The sleep keeps the program alive long enough to be seen running. The test asks for only 1.0
    // second below, because part of the 1.5 may pass before polling starts.
    entry.launchArgs = "--sleep-ms=1500 \"two words\"";
    entry.upscalerEnabled = true;
    entry.upscalerMode = "fsr";
    // The pairs are split at a line break here and at a semicolon in the list test above. Blanks
    // around the equals sign are trimmed, so the value arrives as "a b".
    entry.envVars = "WINE_FULLSCREEN_FSR=7\nQL_CUSTOM = a b";
    RunningProcess p;
    // Filled in beforehand to show that starting a game leaves this field alone while it sets the
    // others.
    p.installerTarget = "kept";
    std::string error;
    int64_t before = nowEpochSeconds();
    ASSERT_TRUE(launchGameProcess(entry, root.str(), config, gpu, p, error, "xinput,Pad,a:b0")) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(p.running);
    EXPECT_NE(p.processHandle, nullptr);
    EXPECT_NE(p.processId, 0u);
    EXPECT_EQ(p.gameId, "my_game");
    EXPECT_EQ(p.title, "My Game");
    EXPECT_FALSE(p.isInstaller);
    EXPECT_EQ(p.installerTarget, "kept");
    EXPECT_GE(p.startedEpoch, before);

    double seconds = pollToEnd(p, 20000);
    EXPECT_GE(seconds, 1.0);
    EXPECT_FALSE(p.running);
    EXPECT_EQ(p.processHandle, nullptr);
    EXPECT_FALSE(pollRunningProcess(p));  // seen once, stays ended

    auto report = helperReport(exe);
    // The program path is put in quotes and the entry's arguments follow exactly as typed, with
    // their own quotes kept.
    EXPECT_EQ(reportValue(report, "cmdline"), "\"" + exe + "\" --sleep-ms=1500 \"two words\"");
    EXPECT_EQ(reportValue(report, "cwd"), root.sub("Games\\My Game"));
    EXPECT_EQ(envOf(report, "WINE_FULLSCREEN_FSR"), "7");  // the entry's own value wins
    EXPECT_EQ(envOf(report, "WINE_FULLSCREEN_FSR_MODE"), "quality");
    EXPECT_EQ(envOf(report, "QL_CUSTOM"), "a b");
    EXPECT_EQ(envOf(report, "SDL_GAMECONTROLLERCONFIG"), "xinput,Pad,a:b0");
    EXPECT_EQ(envOf(report, "PROTON_ENABLE_HIDRAW"), "1");
    EXPECT_NE(envOf(report, "PATH"), "<absent>");  // inherited environment stays
    // The launcher's own environment is unchanged.
    EXPECT_EQ(GetEnvironmentVariableW(L"QL_CUSTOM", nullptr, 0), 0u);
    // With no buffer the call returns the size it would need, and 0 means the variable does not
    // exist. The pairs must go into the child's block, or one game's settings would leak into the
    // next start.
    EXPECT_EQ(GetEnvironmentVariableW(L"SDL_GAMECONTROLLERCONFIG", nullptr, 0), 0u);
}

TEST_F(WindowsRoad, PlainWindowsGetsTheNativeVariables) {
    entry.upscalerEnabled = true;
    entry.upscalerMode = "fsr";
    RunningProcess p;
    std::string error;
    // Same upscaler settings as the test before, but with plain Windows passed as the host, so the
    // checks show that the choice of variables follows the host.
    ASSERT_TRUE(launchGameProcess(plainWindows(), entry, root.str(), config, gpu, p, error, "")) << error;
    pollToEnd(p, 20000);
    auto report = helperReport(exe);
    EXPECT_EQ(envOf(report, "AMD_FIDELITYFX_FSR_ENABLED"), "1");
    EXPECT_EQ(envOf(report, "WINE_FULLSCREEN_FSR"), "<absent>");
    EXPECT_EQ(envOf(report, "PROTON_ENABLE_HIDRAW"), "<absent>");
    EXPECT_EQ(envOf(report, "SDL_GAMECONTROLLERCONFIG"), "<absent>");  // no mapping line
    EXPECT_EQ(envOf(report, "SDL_JOYSTICK_HIDAPI"), "1");
}

TEST_F(WindowsRoad, ProgramPathRules) {
    TempDir other;
    makeDirs(other.sub("Custom\\bin"));
    std::string customExe = copyHelperExe(other.sub("Custom\\bin"), "qlhelper_custom.exe");
    GameEntry custom = entry;
    // hostInstallDir takes the place of the games folder, and exeRel is joined to it. The working
    // folder is the one that holds the program, Custom\bin, not hostInstallDir itself.
    custom.hostInstallDir = other.sub("Custom");
    custom.exeRel = "bin/qlhelper_custom.exe";  // stored with forward slashes
    RunningProcess p;
    std::string error;
    ASSERT_TRUE(launchGameProcess(custom, root.str(), config, gpu, p, error)) << error;
    pollToEnd(p, 20000);
    ASSERT_TRUE(waitForFile(customExe + ".report", 5000));
    EXPECT_EQ(reportValue(helperReport(customExe), "cwd"), other.sub("Custom\\bin"));

    // A Steam entry ignores hostInstallDir and looks in the games folder.
    GameEntry steam = custom;
    // Copied from the custom entry so that hostInstallDir is still set. The report beside the copy
    // in the games folder proves that the path was not used.
    steam.isSteamGame = true;
    steam.folderRel = "My Game";
    steam.exeRel = "qlhelper_game.exe";
    ASSERT_TRUE(launchGameProcess(steam, root.str(), config, gpu, p, error)) << error;
    pollToEnd(p, 20000);
    EXPECT_TRUE(waitForFile(exe + ".report", 5000));
}

TEST_F(WindowsRoad, FailuresLeaveTheRecordUntouched) {
    RunningProcess p;
    p.title = "previous";
    GameEntry missing = entry;
    missing.exeRel = "nope.exe";
    std::string error;
    EXPECT_FALSE(launchGameProcess(missing, root.str(), config, gpu, p, error));
    EXPECT_EQ(error, "Executable not found: " + root.sub("Games\\My Game\\nope.exe"));

    // An empty file passes the existence check, so the failure can only come from CreateProcessW
    // and reaches the second error text.
    ASSERT_TRUE(writeFile(root.sub("Games\\My Game\\broken.exe"), ""));
    GameEntry broken = entry;
    broken.exeRel = "broken.exe";
    error.clear();
    EXPECT_FALSE(launchGameProcess(broken, root.str(), config, gpu, p, error));
    // rfind with position 0 tests for a prefix. The error number after it is left open, since it
    // can differ between systems.
    EXPECT_EQ(error.rfind("CreateProcessW failed (Win32 error ", 0), 0u) << error;
    // The record is filled in only after a successful start. A failed one must not overwrite what
    // the launcher showed before.
    EXPECT_EQ(p.title, "previous");
    EXPECT_FALSE(p.running);
    EXPECT_EQ(p.processHandle, nullptr);
}

// --- ROM road ---

TEST(RomRoad, ProfileAndRomErrors) {
    TempDir root;
    GpuCapabilities gpu;
    LauncherConfig config;
    // Two profiles share an id, and the first has no path. The lookup must stop at the first match
    // and report it as not configured instead of falling through to the second.
    config.emulators = {{"psx", "A", "PS1", "", "\"{rom}\"", "", ".iso"},
                        {"psx", "B", "PS1", "C:\\emu.exe", "\"{rom}\"", "", ".iso"}};
    GameEntry e;
    e.sourceStore = "rom";
    struct Case {
        const char* emulatorId;
        const char* platformTag;
        const char* expected;
    } cases[] = {
        {"psp", "", "No emulator configured for psp. Set its emulator path in ROMs & Emulators (Settings / Add Game)."},
        {"psp", "PSP", "No emulator configured for PSP. Set its emulator path in ROMs & Emulators (Settings / Add Game)."},
        // The first profile with the id counts, even with an empty path.
        {"psx", "", "No emulator configured for psx. Set its emulator path in ROMs & Emulators (Settings / Add Game)."},
    };
    RunningProcess p;
    for (const auto& c : cases) {
        e.emulatorId = c.emulatorId;
        e.platformTag = c.platformTag;
        std::string error;
        EXPECT_FALSE(launchGameProcess(e, root.str(), config, gpu, p, error));
        EXPECT_EQ(error, c.expected);
    }
    // With the empty profile gone, the second one is found and the start gets as far as the check
    // of the ROM file.
    config.emulators.erase(config.emulators.begin());
    e.emulatorId = "psx";
    e.romPath = root.sub("ROMs\\gone.iso");
    std::string error;
    EXPECT_FALSE(launchGameProcess(e, root.str(), config, gpu, p, error));
    EXPECT_EQ(error, "ROM file not found: " + e.romPath);
    // An empty ROM path counts as a missing file too, so the emulator is not started without a
    // game.
    e.romPath.clear();
    EXPECT_FALSE(launchGameProcess(e, root.str(), config, gpu, p, error));
    EXPECT_EQ(error, "ROM file not found: ");
    EXPECT_FALSE(p.running);
}

TEST(RomRoad, WindowsEmulatorGetsTheRomAndNoMappingLine) {
    TempDir root;
    makeDirs(root.sub("Emu"));
    std::string emu = copyHelperExe(root.sub("Emu"), "qlhelper_emu.exe");
    const std::string rom = root.sub("ROMs\\My Game.iso");
    writeFile(rom, "rom");
    LauncherConfig config;
    config.emulators = {{"ps2", "PCSX2", "PS2", emu, "-fullscreen -batch \"{rom}\"", "", ".iso"}};
    // The entry's own arguments go after the expanded template, so --exit=0 ends up last on the
    // command line checked below.
    GameEntry e = romEntry("rom_my_game", "My Game", "ps2", rom, "--exit=0");
    RunningProcess p;
    std::string error;
    GpuCapabilities gpu;
    ASSERT_TRUE(launchGameProcess(e, root.str(), config, gpu, p, error, "mapping-line")) << error;
    EXPECT_EQ(p.gameId, "rom_my_game");
    pollToEnd(p, 20000);
    auto report = helperReport(emu);
    EXPECT_EQ(reportValue(report, "cmdline"), "\"" + emu + "\" -fullscreen -batch \"" + rom + "\" --exit=0");
    EXPECT_EQ(reportValue(report, "cwd"), root.sub("Emu"));
    // A mapping line was passed in, yet an emulator must not receive it. The other controller
    // variables still arrive, as the next check shows.
    EXPECT_EQ(envOf(report, "SDL_GAMECONTROLLERCONFIG"), "<absent>");
    EXPECT_EQ(envOf(report, "SDL_JOYSTICK_HIDAPI"), "1");
}

TEST(RomRoad, LinuxEmulatorsGetTheRomLiterally) {
    struct Case {
        const char* name;
        bool flatpak;
    } cases[] = {{"flatpak emulator", true}, {"appimage emulator", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        StubBin stubs(root);
        stubs.add("flatpak", "sleep 1");
        // Unescaped, bash would expand $5 to nothing and run `x` as a command, and the path that
        // arrives would no longer match.
        const std::string rom = root.sub("ROMs\\Cost $5 `x`.iso");
        writeFile(rom, "rom");
        std::string record = root.sub("emu-calls.txt");
        std::string emuPath = "flatpak:org.ppsspp.PPSSPP";
        // The flatpak: prefix selects the Flatpak road. Any other value here is the path of an
        // AppImage, for which the recorder stands in.
        if (!c.flatpak) emuPath = linuxRecorder(root.sub("Emu Dir\\Emu.AppImage"), record, "sleep 1");
        LauncherConfig config;
        config.emulators = {{"psp", "PPSSPP", "PSP", emuPath, "--fullscreen \"{rom}\"", "", ".iso"}};
        GameEntry e = romEntry("rom_cost", "Cost", "psp", rom, "--extra");
        RunningProcess p;
        std::string error;
        GpuCapabilities gpu;
        ASSERT_TRUE(launchGameProcess(e, root.str(), config, gpu, p, error, "m")) << error;
        EXPECT_EQ(p.processHandle, nullptr);  // no junk handle kept
        EXPECT_EQ(p.gameId, "rom_cost");
        pollToEnd(p, 20000);
        if (c.flatpak) {
            // The script is read as well as the call, because the stub cannot tell whether the app
            // id was quoted on its way there.
            EXPECT_NE(readFile(root.sub("linux\\.launch_rom_flatpak.sh")).find("flatpak run 'org.ppsspp.PPSSPP'"),
                      std::string::npos);
            EXPECT_EQ(stubs.calls("flatpak"), std::vector<std::string>{"run|org.ppsspp.PPSSPP|--fullscreen|" +
                                                                       hostUnixPath(rom) + "|--extra"});
        } else {
            auto lines = readLines(record);
            // Two lines mean one run, arguments first and folder second. This has to be an ASSERT
            // because the lines below index into the list.
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0], "--fullscreen|" + hostUnixPath(rom) + "|--extra");
            EXPECT_NE(lines[1].find("Emu Dir"), std::string::npos);  // started in the emulator's folder
        }
    }
}

// --- Flatpak and AppImage roads ---

TEST(LinuxRoads, FlatpakAppIdAndRefusals) {
    TempDir root;
    GpuCapabilities gpu;
    LauncherConfig config;
    struct Case {
        const char* sourceStore;
        const char* launchUri;
        const char* exeRel;
        const char* appId;
    } cases[] = {
        {"flatpak", "", "org.example.Exe", "org.example.Exe"},
        {"flatpak", "flatpak:org.example.Uri", "org.example.Exe", "org.example.Uri"},
        {"epic", "flatpak:com.other.App", "", "com.other.App"},
    };
    for (const auto& c : cases) {
        GameEntry e;
        e.sourceStore = c.sourceStore;
        e.launchUri = c.launchUri;
        e.exeRel = c.exeRel;
        RunningProcess p;
        std::string error;
        // On plain Windows the script is written, then the start is refused.
        EXPECT_FALSE(launchGameProcess(plainWindows(), e, root.str(), config, gpu, p, error, ""));
        EXPECT_EQ(error, "Linux Flatpak / AppImage programs run on Linux / SteamOS (not native Windows).");
        // The script is written before the host is checked, so the chosen app id can be read from
        // it although nothing is started.
        EXPECT_NE(readFile(root.sub("linux\\.launch_flatpak.sh")).find(std::string("exec flatpak run '") + c.appId + "'"),
                  std::string::npos);
        EXPECT_FALSE(p.running);
    }
    GameEntry e;
    e.sourceStore = "flatpak";
    e.exeRel = "a.b";
    RunningProcess p;
    std::string error;
    // Under Wine the refusal has another cause, bash not being found, and gets its own message
    // instead of the one for plain Windows.
    EXPECT_FALSE(launchGameProcess(wineWithoutBash(root), e, root.str(), config, gpu, p, error, ""));
    EXPECT_EQ(error, "Could not locate Linux /bin/bash via Z:\\ drive under Proton.");
}

// An app id that could read as an option, and an AppImage given by a relative
// path, are refused before any script is written: nothing runs.
TEST(LinuxRoads, OptionLikeAppIdsAndRelativeAppImagesNeverRun) {
    TempDir root;
    StubBin stubs(root);
    stubs.add("flatpak", "true");
    const std::string rom = root.sub("ROMs\\a.iso");
    writeFile(rom, "rom");
    std::string record = root.sub("app-calls.txt");
    // A working program that would leave a record if it ran. An empty record at the end therefore
    // means that it was refused, not that it could not be found.
    linuxRecorder(root.sub("Apps\\Loose.AppImage"), record, "true");
    GpuCapabilities gpu;
    struct Case {
        const char* what;
        std::string emulatorPath;  // empty: a Flatpak entry
        std::string exeRel, launchUri, hostInstallDir;
        const char* error;
    } cases[] = {
        {"option as app id", "", "--command=sh", "", "", "Invalid Flatpak app id \"--command=sh\""},
        {"option in launch URI", "", "org.ok.App", "flatpak:-v", "", "Invalid Flatpak app id \"-v\""},
        {"empty launch URI id", "", "", "flatpak:", "", "Invalid Flatpak app id \"\""},
        {"shell text as app id", "", "org.x;sh", "", "", "Invalid Flatpak app id \"org.x;sh\""},
        {"option as emulator id", "flatpak:--command=sh", "", "", "", "Invalid Flatpak app id \"--command=sh\""},
        {"relative emulator AppImage", "Emu.AppImage", "", "", "", "AppImage path is not absolute: Emu.AppImage"},
        {"relative AppImage", "", "", "", "Apps\\Loose.AppImage",
         "AppImage path is not absolute: Apps\\Loose.AppImage"},
    };
    // The relative AppImage exists from the current folder, as a bare lookup would find it.
    wchar_t oldDir[MAX_PATH];
    // The current folder belongs to the whole process and is put back after the loop. The loop
    // uses only EXPECT, because a failed ASSERT would return early and leave later tests in this
    // folder.
    GetCurrentDirectoryW(MAX_PATH, oldDir);
    ASSERT_TRUE(SetCurrentDirectoryW(utf8ToWide(root.str()).c_str()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LauncherConfig config;
        GameEntry e;
        e.id = "g";
        // The filled-in field picks the road: an emulator path makes a ROM entry, an install
        // folder makes an AppImage entry, and the rest are Flatpak entries.
        if (!c.emulatorPath.empty()) {
            config.emulators = {{"psp", "PPSSPP", "PSP", c.emulatorPath, "\"{rom}\"", "", ".iso"}};
            e = romEntry("g", "G", "psp", rom, "");
        } else if (!c.hostInstallDir.empty()) {
            e.isAppImage = true;
            e.hostInstallDir = c.hostInstallDir;
        } else {
            e.sourceStore = "flatpak";
            e.exeRel = c.exeRel;
            e.launchUri = c.launchUri;
        }
        RunningProcess p;
        std::string error;
        EXPECT_FALSE(launchGameProcess(e, root.str(), config, gpu, p, error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_FALSE(p.running);
        EXPECT_EQ(fsEntryKindNoFollow(root.sub("linux")), FsEntryKind::None);  // no script written
    }
    SetCurrentDirectoryW(oldDir);
    // Linux programs start in the background, so one started by mistake gets a moment to leave its
    // record before the checks.
    Sleep(300);
    EXPECT_TRUE(stubs.calls("flatpak").empty());
    EXPECT_TRUE(readLines(record).empty());
}

TEST(LinuxRoads, FlatpakIsTrackedUntilTheProgramEnds) {
    TempDir root;
    StubBin stubs(root);
    stubs.add("flatpak", "sleep 3");
    GameEntry e = exampleFlatpakEntry();
    LauncherConfig config;
    GpuCapabilities gpu;
    RunningProcess p;
    std::string error;
    ASSERT_TRUE(launchGameProcess(e, root.str(), config, gpu, p, error)) << error;
    EXPECT_TRUE(p.running);
    EXPECT_EQ(p.processHandle, nullptr);
    // A Linux program has no Windows handle or process id. It is followed through the id file that
    // the script writes, which is why both fields stay empty while running is true.
    EXPECT_EQ(p.processId, 0u);
    int polls = 0;
    double seconds = pollToEnd(p, 30000, &polls);
    // The stub sleeps for 3 seconds. The lower bound catches tracking that gives up early, and the
    // upper one catches tracking that misses the end.
    EXPECT_GE(seconds, 2.5);  // not "ended at the first poll"
    EXPECT_LT(seconds, 15.0);
    // At one poll every 50 ms, 3 seconds allow about 60. Asking for more than 10 leaves room for a
    // slow machine.
    EXPECT_GT(polls, 10);
    EXPECT_FALSE(p.running);
    EXPECT_EQ(stubs.calls("flatpak"), std::vector<std::string>{"run|org.example.Game"});
    EXPECT_EQ(readLines(root.sub("linux\\last_appimage.log")).at(0), "[Lumaro] Launching Flatpak: org.example.Game");
    EXPECT_EQ(fsEntryKindNoFollow(root.sub("linux\\.launch.pid")), FsEntryKind::None);  // cleaned up
}

TEST(LinuxRoads, ALinkBesideTheScriptsNeverCostsItsTarget) {
    // Under Wine, deleting a Linux file link through Win32 deletes what it
    // points to, and the script's output redirection writes through one; the
    // id file and the log beside the scripts are replaced without either.
    for (const char* name : {".launch.pid", "last_appimage.log"}) {
        SCOPED_TRACE(name);
        TempDir root;
        StubBin stubs(root);
        stubs.add("flatpak", "sleep 1");
        const std::string precious = root.sub("precious.txt");
        writeFile(precious, "keep me");
        ASSERT_TRUE(makeDirs(root.sub("linux")));
        // Made by bash so that it is a real Linux link, the kind the launcher may find beside its
        // scripts.
        ASSERT_TRUE(runBashSync("ln -s " + shSingleQuoteLocal(hostUnixPath(precious)) + " " +
                                shSingleQuoteLocal(hostUnixPath(root.sub("linux")) + "/" + name)));
        // If the name were not seen as a link, the rest of the test would pass without proving
        // anything.
        ASSERT_EQ(fsEntryKindNoFollow(root.sub(std::string("linux\\") + name)), FsEntryKind::Link);

        GameEntry e = exampleFlatpakEntry();
        LauncherConfig config;
        GpuCapabilities gpu;
        RunningProcess p;
        std::string error;
        ASSERT_TRUE(launchGameProcess(e, root.str(), config, gpu, p, error)) << error;
        // The stub runs for 1 second. Tracking that had read "keep me" through the old link would
        // have found no id in it.
        EXPECT_GE(pollToEnd(p, 30000), 0.5);  // followed through the fresh id, not a stale link
        EXPECT_EQ(readFile(precious), "keep me");
        EXPECT_EQ(fsEntryKindNoFollow(root.sub("linux\\.launch.pid")), FsEntryKind::None);
        EXPECT_EQ(readLines(root.sub("linux\\last_appimage.log")).at(0),
                  "[Lumaro] Launching Flatpak: org.example.Game");
    }
}

TEST(LinuxRoads, AppImageRoad) {
    TempDir root;
    GpuCapabilities gpu;
    LauncherConfig config;
    std::string record = root.sub("app-calls.txt");
    linuxRecorder(root.sub("Apps\\MyApp\\My App.AppImage"), record, "sleep 2");
    GameEntry e;
    e.id = "app_my_app";
    e.title = "My App";
    e.isAppImage = true;
    e.folderRel = "MyApp";
    e.exeRel = "My App.AppImage";
    // Arguments are split at the blank, so the program gets two of them, recorded below as
    // --level|3.
    e.launchArgs = "--level 3";

    RunningProcess p;
    std::string error;
    EXPECT_FALSE(launchGameProcess(plainWindows(), e, root.str(), config, gpu, p, error, ""));
    EXPECT_EQ(error, "AppImage programs run natively on Linux / SteamOS (not Windows).");
    // Unlike the Flatpak road, this one checks the host before it writes a script, so a refusal
    // leaves no file behind.
    EXPECT_EQ(fsEntryKindNoFollow(root.sub("linux\\.launch_appimage.sh")), FsEntryKind::None);

    GameEntry gone = e;
    gone.exeRel = "Gone.AppImage";
    // A missing file is reported even on plain Windows, so the file check comes before the host
    // check.
    EXPECT_FALSE(launchGameProcess(plainWindows(), gone, root.str(), config, gpu, p, error, ""));
    EXPECT_EQ(error, "Executable not found: " + root.sub("Apps\\MyApp\\Gone.AppImage"));

    EXPECT_FALSE(launchGameProcess(wineWithoutBash(root), e, root.str(), config, gpu, p, error, ""));
    EXPECT_EQ(error, "Could not locate Linux /bin/bash via Z:\\ drive under Proton. Run native Lumaro-linux instead.");
    EXPECT_FALSE(p.running);

    ASSERT_TRUE(launchGameProcess(e, root.str(), config, gpu, p, error)) << error;
    EXPECT_EQ(p.title, "My App");
    double seconds = pollToEnd(p, 30000);
    EXPECT_GE(seconds, 1.5);
    auto lines = readLines(record);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "--level|3");
    EXPECT_NE(lines[1].find("/MyApp"), std::string::npos);
    // The script adds its closing line after the program has ended, so the last line of the log
    // carries the exit code.
    EXPECT_EQ(readLines(root.sub("linux\\last_appimage.log")).back(), "[Lumaro] Exited with code 0");

    // A loose AppImage directly in Apps, and one given by its host path.
    linuxRecorder(root.sub("Apps\\Loose.AppImage"), record, "true");
    GameEntry loose = e;
    // A folder of "." means Apps itself, so the path becomes Apps\Loose.AppImage.
    loose.folderRel = ".";
    loose.exeRel = "Loose.AppImage";
    ASSERT_TRUE(launchGameProcess(loose, root.str(), config, gpu, p, error)) << error;
    pollToEnd(p, 30000);
    GameEntry hosted = e;
    // For an AppImage this field holds the full path of the file and not a folder. folderRel
    // points nowhere to show that it is ignored here.
    hosted.hostInstallDir = root.sub("Apps\\Loose.AppImage");
    hosted.folderRel = "nowhere";
    ASSERT_TRUE(launchGameProcess(hosted, root.str(), config, gpu, p, error)) << error;
    pollToEnd(p, 30000);
    // Three starts succeeded and each recorded two lines. The refused ones above added none.
    EXPECT_EQ(readLines(record).size(), 6u);
}

// --- Tracking rules ---

TEST(Tracking, NoIdYetMeansRunningOnlyUntilTheDeadline) {
    TempDir tmp;
    RunningProcess p;
    p.running = true;
    p.pidFile = tmp.sub("never.pid");
    // The script needs a moment to write its id, so a missing file counts as running until this
    // time. Without the grace period each Linux start would look ended at the first poll.
    p.pidWaitUntilMs = GetTickCount64() + 60000;
    EXPECT_TRUE(pollRunningProcess(p));
    p.pidWaitUntilMs = GetTickCount64() - 1;
    EXPECT_FALSE(pollRunningProcess(p));  // the no-handle rule after the wait
    EXPECT_FALSE(p.running);
    // Once ended, the record stays ended, and a further poll does not open the wait again.
    EXPECT_FALSE(pollRunningProcess(p));
}

TEST(Tracking, FollowsTheIdAndItsStartTime) {
    TempDir tmp;
    // The background shell writes $BASHPID, its own id, where $$ would give that of the shell
    // around it. exec then turns that shell into sleep without changing the id.
    const std::string pidFile = tmp.sub("sleeper.pid");
    // A background Linux process that writes its id and lives 3 s.
    ASSERT_TRUE(runBashSync("( echo $BASHPID > " + shSingleQuoteLocal(hostUnixPath(pidFile)) +
                            "; exec sleep 3 ) >/dev/null 2>&1 &"));
    ASSERT_TRUE(waitForFile(pidFile, 5000));
    uint32_t pid = 0;
    ASSERT_TRUE(readPidFile(pidFile, pid));
    uint64_t start = 0;
    // Linux hands out process ids again, so an id alone does not name a process. Together with its
    // start time it does.
    ASSERT_TRUE(readLinuxProcessStartTime(pid, start));

    RunningProcess reused;  // same id, other start time: a different process
    reused.running = true;
    reused.pidFile = pidFile;
    reused.linuxPid = pid;
    // One off is enough: the id is alive, but the start time does not match, so the poll must
    // report the tracked process as gone.
    reused.linuxStartTime = start + 1;
    EXPECT_FALSE(pollRunningProcess(reused));

    RunningProcess p;
    p.running = true;
    // Uses a file of its own, so this record does not depend on what the poll above did with the
    // first one.
    p.pidFile = tmp.sub("copy.pid");
    writeFile(p.pidFile, std::to_string(pid) + "\n");
    p.pidWaitUntilMs = GetTickCount64() + 1000;
    // The first poll reads the id from the file and looks up its start time. Both are stored in
    // the record, and later polls compare against them.
    EXPECT_TRUE(pollRunningProcess(p));
    EXPECT_EQ(p.linuxPid, pid);
    EXPECT_EQ(p.linuxStartTime, start);
    double seconds = pollToEnd(p, 15000);
    EXPECT_GE(seconds, 1.0);
    EXPECT_FALSE(p.running);

    EXPECT_FALSE(readLinuxProcessStartTime(0, start));
    // Without the line break the file may be only half written, and 123 could be the start of
    // 12345. It has to be refused until the line is complete.
    writeFile(tmp.sub("partial.pid"), "123");
    EXPECT_FALSE(readPidFile(tmp.sub("partial.pid"), pid));
    writeFile(tmp.sub("junk.pid"), "12a\n");
    EXPECT_FALSE(readPidFile(tmp.sub("junk.pid"), pid));
}

TEST(Tracking, IdleAndShutdown) {
    RunningProcess idle;
    idle.title = "t";
    EXPECT_FALSE(pollRunningProcess(idle));
    EXPECT_EQ(idle.title, "t");
    // Closing a record that tracks nothing is allowed, so shutdown can call it without checking
    // first.
    closeProcessHandle(idle);
    EXPECT_FALSE(idle.running);

    TempDir root;
    makeDirs(root.sub("Games\\G"));
    std::string exe = copyHelperExe(root.sub("Games\\G"), "qlhelper_long.exe");
    GameEntry e;
    e.id = "g";
    e.folderRel = "G";
    e.exeRel = "qlhelper_long.exe";
    e.launchArgs = "--sleep-ms=3000";
    LauncherConfig config;
    GpuCapabilities gpu;
    RunningProcess p;
    std::string error;
    ASSERT_TRUE(launchGameProcess(e, root.str(), config, gpu, p, error)) << error;
    // Kept aside because the record is about to be closed, and the id is needed afterwards to find
    // the process again.
    DWORD pid = p.processId;
    closeProcessHandle(p);
    EXPECT_FALSE(p.running);
    EXPECT_EQ(p.processHandle, nullptr);
    // The game keeps running; the launcher only stopped following it.
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(h, nullptr);
    // A wait of 0 ms only asks for the state, and WAIT_TIMEOUT means that the process has not
    // ended.
    EXPECT_EQ(WaitForSingleObject(h, 0), (DWORD)WAIT_TIMEOUT);
    // Lets the game finish before the test returns, since Windows does not delete a program file
    // while it is running.
    WaitForSingleObject(h, 15000);
    CloseHandle(h);
}

// --- Installer ---

TEST(Installer, RunsInItsTargetFolder) {
    TempDir root;
    std::string installer = copyHelperExe(root.str(), "qlhelper_setup.exe");
    RunningProcess p;
    // A value left from an earlier game. An installer belongs to no game, so the start has to
    // clear it.
    p.gameId = "old";
    std::string error;
    ASSERT_TRUE(launchInstallerProcess(installer, "New Game", root.str(), "MyGames", p, error)) << error;
    const std::string target = root.sub("MyGames\\New Game");
    // The folder did not exist before. It has to be made ahead of the start, because the installer
    // gets it as its working folder.
    EXPECT_TRUE(isDirectoryFollow(target));
    EXPECT_TRUE(p.running);
    EXPECT_TRUE(p.isInstaller);
    EXPECT_EQ(p.gameId, "");
    EXPECT_EQ(p.title, "Installer: New Game");
    EXPECT_EQ(p.installerTarget, "New Game");
    EXPECT_NE(p.processId, 0u);
    pollToEnd(p, 20000);
    EXPECT_FALSE(p.running);
    EXPECT_EQ(reportValue(helperReport(installer), "cwd"), target);

    // The target folder's path is on the clipboard.
    std::string clip;
    // If another program holds the clipboard, this fails, clip stays empty and the comparison
    // below reports it.
    if (OpenClipboard(nullptr)) {
        // The handle stays the property of the clipboard: it is locked to read the text and
        // unlocked again, but must not be freed here.
        HANDLE data = GetClipboardData(CF_UNICODETEXT);
        if (data) {
            const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(data));
            if (text) clip = wideToUtf8(text);
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    EXPECT_EQ(clip, target);
}

TEST(Installer, RefusalsKeepTheRecord) {
    TempDir root;
    RunningProcess p;
    std::string error;
    EXPECT_FALSE(launchInstallerProcess(root.sub("setup.exe"), "X", root.str(), "Games", p, error));
    EXPECT_EQ(error, "Installer file not found: " + root.sub("setup.exe"));

    std::string installer = copyHelperExe(root.str(), "qlhelper_setup2.exe");
    // Marked by hand, with no process behind it. The installer file does exist this time, so the
    // refusal can only come from the record already being in use.
    p.running = true;  // a game is tracked
    p.title = "Portal 2";
    p.gameId = "portal_2";
    error.clear();
    EXPECT_FALSE(launchInstallerProcess(installer, "X", root.str(), "Games", p, error));
    EXPECT_EQ(error, "Another process is already running: Portal 2");
    EXPECT_EQ(p.gameId, "portal_2");
    EXPECT_FALSE(p.isInstaller);
    // Gives an installer started by mistake the time to write its report, so an empty one means
    // that it did not run.
    Sleep(300);
    EXPECT_TRUE(helperReport(installer).empty());
}
