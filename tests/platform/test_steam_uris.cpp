// Steam roots (registry, fixed folders, the Linux home through Z:) and the
// URIs handed to the shell, received by a recorder registered for the scheme.

#include <gtest/gtest.h>

#include <windows.h>

#include "platform/fs_nofollow.h"
#include "platform/steam_uris.h"
#include "test_launch_util.h"

using namespace ql;
using namespace ql::test;

namespace {

// HKCU Software\Valve\Steam "SteamPath" for the scope (the previous value comes back).
class ScopedSteamPath {
public:
    // Any type other than REG_DWORD is written as a string. With REG_DWORD the text argument is
    // ignored, and with an empty text the value still exists but holds just its terminator.
    explicit ScopedSteamPath(const std::wstring& value, DWORD type = REG_SZ) {
        // This call creates the key or opens the one already there, so the tests also work where
        // Steam was never installed. The destructor undoes the value but leaves the key itself in
        // place.
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                        nullptr);
        // The size is in bytes and works both ways: it goes in as the capacity of the buffer and
        // comes back as the length of the stored data. That length is kept so that the destructor
        // can write back the same bytes.
        DWORD size = sizeof(old_);
        had_ = RegQueryValueExW(key_, L"SteamPath", nullptr, &oldType_, (BYTE*)old_, &size) == ERROR_SUCCESS;
        oldSize_ = size;
        if (type == REG_DWORD) {
            DWORD v = 7;
            RegSetValueExW(key_, L"SteamPath", 0, REG_DWORD, (const BYTE*)&v, sizeof(v));
        } else {
            // The registry wants a byte count that includes the terminating null, hence the extra
            // character. With two-byte wchar_t, an empty text is stored as 2 bytes.
            RegSetValueExW(key_, L"SteamPath", 0, REG_SZ, (const BYTE*)value.c_str(),
                           (DWORD)((value.size() + 1) * sizeof(wchar_t)));
        }
    }
    // The old value goes back with its own type and length, so one that was not REG_SZ keeps its
    // kind. If none was read, deleting the value restores the earlier absence.
    ~ScopedSteamPath() {
        if (had_)
            RegSetValueExW(key_, L"SteamPath", 0, oldType_, (const BYTE*)old_, oldSize_);
        else
            RegDeleteValueW(key_, L"SteamPath");
        RegCloseKey(key_);
    }

private:
    HKEY key_ = nullptr;
    bool had_ = false;
    DWORD oldType_ = 0;
    DWORD oldSize_ = 0;
    wchar_t old_[2048] = {};
};

// The folder gets just one of the two marks of a Steam root, either steamapps or
// config\libraryfolders.vdf, so a test can show that each is enough by itself.
std::string steamLike(const TempDir& tmp, const std::string& rel, bool viaConfig = false) {
    std::string dir = tmp.sub(rel);
    if (viaConfig)
        writeFile(dir + "\\config\\libraryfolders.vdf", "\"libraryfolders\" {}");
    else
        makeDirs(dir + "\\steamapps");
    return dir;
}

// Switching Wine off keeps the Linux home out of the search. The registry value is still
// consulted, so tests pair this probe with a ScopedSteamPath.
SteamRootProbe probeWith(std::vector<std::string> fixed) {
    SteamRootProbe p;
    p.underWine = false;
    p.fixedCandidates = std::move(fixed);
    return p;
}

// The report lines of every run of a recorder, waiting for `runs` of them.
std::vector<std::string> recordedCommandLines(const std::string& recorder, size_t runs) {
    ULONGLONG until = GetTickCount64() + 15000;
    std::vector<std::string> out;
    while (true) {
        // The whole report is read again on each pass, so lines from the pass before must go or
        // they would be counted twice.
        out.clear();
        size_t ends = 0;
        for (const std::string& l : helperReport(recorder)) {
            // The prefix has 8 characters, so cmdline="a.exe" is stored as "a.exe" with its quotes
            // kept.
            if (l.rfind("cmdline=", 0) == 0) out.push_back(l.substr(8));
            if (l == "end") ++ends;
        }
        // Finished runs are counted by their "end" lines, so a report that is still being written
        // does not stop the wait early. After 15 seconds whatever has arrived is returned, and
        // callers must therefore check the number of lines.
        if (ends >= runs || GetTickCount64() > until) break;
        Sleep(50);
    }
    return out;
}

bool mentions(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

// --- Steam roots ---

TEST(SteamRoots, KeepsRealSteamFoldersOnceInDiscoveryOrder) {
    TempDir tmp;
    std::string a = steamLike(tmp, "SteamA");
    std::string b = steamLike(tmp, "SteamB", true);  // only config\libraryfolders.vdf
    // A config folder without libraryfolders.vdf is no mark of a Steam root, so this one must be
    // left out.
    makeDirs(tmp.sub("NotSteam\\config"));
    std::string forward = a;
    for (char& c : forward)
        if (c == '\\') c = '/';

    ScopedSteamPath reg(utf8ToWide(forward));
    // The fixed list names b before a, yet a is expected first because it comes from the registry.
    // Its forward slashes come back as backslashes, and the second a is dropped as a duplicate.
    auto roots = findHostSteamRoots(probeWith({tmp.sub("NotSteam"), b, a, tmp.sub("Missing"), ""}));
    EXPECT_EQ(roots, (std::vector<std::string>{a, b}));
}

TEST(SteamRoots, LetterCaseDifferencesStaySeparate) {
    TempDir tmp;
    std::string a = steamLike(tmp, "SteamA");
    // This folder is never created. The path resolves to SteamA because the file system ignores
    // letter case, and the result shows that such spellings are not merged.
    std::string lower = tmp.sub("steama");
    ScopedSteamPath reg(L"");
    auto roots = findHostSteamRoots(probeWith({a, lower}));
    EXPECT_EQ(roots, (std::vector<std::string>{a, lower}));
}

TEST(SteamRoots, NonStringRegistryValueIsIgnored) {
    TempDir tmp;
    ScopedSteamPath reg(L"", REG_DWORD);
    EXPECT_TRUE(findHostSteamRoots(probeWith({})).empty());
}

TEST(SteamRoots, LinuxHomeOnlyUnderWine) {
    TempDir tmp;
    ScopedSteamPath reg(L"");
    std::string home = tmp.sub("home");
    // These two sit beside the real home, so that the fallback further down has something to skip.
    makeDirs(home + "\\lost+found");
    makeDirs(home + "\\.hidden");
    std::string real = steamLike(tmp, "home\\deck\\.local\\share\\Steam");
    // .steam/steam and .steam/root are links to the same Steam folder.
    ASSERT_TRUE(makeDirs(home + "\\deck\\.steam"));
    std::string target = hostUnixPath(real);
    // The links are made through bash with host paths, so this test needs a Linux host with a
    // working bash.
    ASSERT_TRUE(runBashSync("cd " + shSingleQuoteLocal(hostUnixPath(home + "\\deck\\.steam")) + " && ln -s " +
                            shSingleQuoteLocal(target) + " steam && ln -s " + shSingleQuoteLocal(target) + " root"));

    SteamRootProbe p = probeWith({});
    p.linuxHomeParent = home;
    p.underWine = true;
    p.user = "deck";
    EXPECT_EQ(findLinuxHomeDir(p), home + "\\deck");
    auto roots = findHostSteamRoots(p);
    ASSERT_EQ(roots.size(), 1u);
    // The folder can be reached through the links as well as directly, so the test compares
    // identity and does not depend on which spelling was kept.
    EXPECT_TRUE(isSamePathIdentity(roots[0], real)) << roots[0];

    p.user = "";  // the first real folder of the home parent
    EXPECT_EQ(findLinuxHomeDir(p), home + "\\deck");
    p.user = "nobody-here";
    EXPECT_EQ(findLinuxHomeDir(p), home + "\\deck");

    // The same probe would still find deck through the fallback, so an empty result shows that the
    // flag alone shuts off the home search.
    p.underWine = false;
    EXPECT_TRUE(findHostSteamRoots(p).empty());
}

TEST(SteamRoots, NoHomeWhenOnlyDotFoldersAndLostFound) {
    TempDir tmp;
    makeDirs(tmp.sub("home\\lost+found"));
    makeDirs(tmp.sub("home\\.cache"));
    writeFile(tmp.sub("home\\afile"), "x");
    SteamRootProbe p;
    p.underWine = true;
    p.linuxHomeParent = tmp.sub("home");
    EXPECT_EQ(findLinuxHomeDir(p), "");
}

TEST(SteamRoots, SystemProbeHasTheFixedFolders) {
    SteamRootProbe p = SteamRootProbe::fromSystem();
    // This expectation ties the test to a run under Wine.
    EXPECT_TRUE(p.underWine);
    EXPECT_EQ(p.fixedCandidates,
              (std::vector<std::string>{"C:\\Program Files (x86)\\Steam", "C:\\Program Files\\Steam", "D:\\Steam",
                                        "D:\\SteamLibrary", "E:\\Steam", "E:\\SteamLibrary"}));
    EXPECT_EQ(p.linuxHomeParent, "Z:\\home");
    findHostSteamRoots();  // never fails on the real host
}

// --- Steam addresses ---

TEST(SteamUris, InvalidAppIdsNeverReachTheShell) {
    TempDir tmp;
    std::string recorder = copyHelperExe(tmp.str(), "qlhelper_steam0.exe");
    ScopedUrlHandler handler("steam", recorder);
    std::string error;
    EXPECT_FALSE(launchSteamGameUri(0, error));
    EXPECT_EQ(error, "Invalid Steam AppID.");
    error.clear();
    EXPECT_FALSE(triggerSteamGameUpdate(-5, true, error));
    EXPECT_EQ(error, "Invalid Steam AppID.");
    error.clear();
    EXPECT_FALSE(validateSteamGameFiles(0, error));
    EXPECT_EQ(error, "Invalid Steam AppID.");
    error.clear();
    EXPECT_FALSE(openSteamControllerConfig(-1, error));
    EXPECT_EQ(error, "Invalid Steam AppID.");
    // The shell starts handlers on its own time, so an empty report means something only after a
    // pause in which a stray run could have written to it.
    Sleep(500);
    EXPECT_TRUE(helperReport(recorder).empty());
}

TEST(SteamUris, EachActionOpensItsAddress) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, which gives calls with
        // different arguments one common signature.
        bool (*call)(std::string&);
        std::vector<std::string> expected;
    } cases[] = {
        {"launch", [](std::string& e) { return launchSteamGameUri(480, e); }, {"steam://rungameid/480"}},
        {"update", [](std::string& e) { return triggerSteamGameUpdate(480, false, e); },
         {"steam://run/480", "steam://open/downloads"}},
        {"downloads", [](std::string& e) { return triggerSteamGameUpdate(480, true, e); }, {"steam://open/downloads"}},
        {"validate", [](std::string& e) { return validateSteamGameFiles(70, e); }, {"steam://validate/70"}},
        {"controller", [](std::string& e) { return openSteamControllerConfig(70, e); },
         {"steam://controllerconfig/70"}},
        {"raw", [](std::string& e) { return openSteamUriRaw("steam://open/games", e); }, {"steam://open/games"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and recorder, so runs from an earlier case cannot be
        // counted. The handler is declared later than the folder and is therefore destroyed first.
        TempDir tmp;
        std::string recorder = copyHelperExe(tmp.str(), "qlhelper_steam.exe");
        ScopedUrlHandler handler("steam", recorder);
        std::string error;
        ASSERT_TRUE(c.call(error)) << error;
        EXPECT_TRUE(error.empty());
        auto lines = recordedCommandLines(recorder, c.expected.size());
        ASSERT_EQ(lines.size(), c.expected.size());
        // Update sends two addresses through separate recorder runs. The count must match exactly,
        // but the order in which they arrive is not checked.
        for (const auto& uri : c.expected) EXPECT_TRUE(mentions(lines, "\"" + uri + "\"")) << uri;
    }
}

TEST(SteamUris, ShellRefusalIsReported) {
    // No handler for steam:// in the test prefix.
    std::string error;
    EXPECT_FALSE(launchSteamGameUri(480, error));
    EXPECT_EQ(error, "Could not launch Steam URI (is Steam installed?).");
    error.clear();
    EXPECT_FALSE(triggerSteamGameUpdate(480, true, error));
    EXPECT_EQ(error, "Could not open Steam URI (is Steam installed?).");
    error.clear();
    EXPECT_FALSE(triggerSteamGameUpdate(480, false, error));
    EXPECT_EQ(error, "Could not open Steam URI (is Steam installed?).");
    error.clear();
    EXPECT_FALSE(openSteamControllerConfig(480, error));
    EXPECT_EQ(error, "Could not launch URI: steam://controllerconfig/480");
}

// --- Other launchers' addresses ---

TEST(ExternalUris, OnlyRealSchemesAreOpened) {
    struct Case {
        const char* uri;
        bool ok;
    } cases[] = {
        {"com.epicgames.launcher://apps/Fortnite?action=launch", true},
        {"uplay://launch/635/0", true},
        {"lutris:rungame/celeste", true},
        {"battlenet://WoW", true},
        {"heroic://launch/legendary/abc", true},
        {"a+b-c.d:x", true},
        {"C:\\Windows\\system32\\calc.exe", false},
        {"c:/x", false},
        {"\\\\server\\share\\setup.exe", false},
        {"file:///C:/Windows/notepad.exe", false},
        {"FILE:C:/x", false},
        {"1abc:x", false},
        {"no colon at all", false},
        {":empty", false},
        {"sp ace:x", false},
    };
    // A single letter before the colon counts as a drive, so c:/x is refused, and file: is refused
    // in either letter case. A scheme must start with a letter, after which digits, plus, minus
    // and dot are accepted.
    for (const auto& c : cases) EXPECT_EQ(hasLaunchableUriScheme(c.uri), c.ok) << c.uri;

    std::string error;
    EXPECT_FALSE(launchExternalUri("", error));
    EXPECT_EQ(error, "Empty launch URI.");
    EXPECT_FALSE(launchExternalUri("C:\\Windows\\system32\\calc.exe", error));
    EXPECT_EQ(error, "Not a launcher URI: C:\\Windows\\system32\\calc.exe");
}

TEST(ExternalUris, ShellGetsNoRawSpacesQuotesOrControls) {
    // Space, both quotes, tab and DEL become %20, %22, %27, %09 and %7F. The existing %41 is
    // copied as it stands and does not turn into %2541.
    EXPECT_EQ(encodeUriForShell("x://a b\"c'd\te\x7f%41"), "x://a%20b%22c%27d%09e%7F%41");
    EXPECT_EQ(encodeUriForShell("uplay://launch/635/0"), "uplay://launch/635/0");

    TempDir tmp;
    std::string recorder = copyHelperExe(tmp.str(), "qlhelper_uri.exe");
    ScopedUrlHandler handler("qltesturi", recorder);
    std::string error;
    // With its spaces and quotes encoded, the text reaches the handler as one quoted argument, and
    // --evil stays inside it.
    ASSERT_TRUE(launchExternalUri("qltesturi://launch/My Game \"x\" --evil", error)) << error;
    auto lines = recordedCommandLines(recorder, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(mentions(lines, "\"qltesturi://launch/My%20Game%20%22x%22%20--evil\"")) << lines[0];
}

TEST(ExternalUris, HeroicAndLutrisGoToXdgOpenUnderWine) {
    TempDir tmp;
    StubBin stubs(tmp);
    stubs.add("xdg-open");
    std::string error;
    ASSERT_TRUE(launchExternalUri("heroic://launch/legendary/it's a \"game\"", error)) << error;
    ASSERT_TRUE(waitForFile(stubs.dir() + "\\xdg-open.calls", 15000));
    // On this route the address arrives unencoded, so the apostrophe, spaces and double quotes
    // must survive the quoting for bash.
    EXPECT_EQ(stubs.calls("xdg-open"), std::vector<std::string>{"heroic://launch/legendary/it's a \"game\""});
    // The added newline lets the search match LD_PRELOAD at the start of a line, the first one
    // included, and not inside a longer variable name.
    std::string env = "\n" + stubs.env("xdg-open");
    EXPECT_EQ(env.find("\nLD_PRELOAD="), std::string::npos);
}

TEST(ExternalUris, LutrisUsesTheShellWithoutTheFirstTwoBashes) {
    struct Case {
        const char* name;
        bool underWine;
        bool onlySh;
    } cases[] = {
        {"plain Windows", false, false},
        {"Wine with only sh", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        StubBin stubs(tmp);
        stubs.add("xdg-open");
        std::string recorder = copyHelperExe(tmp.str(), "qlhelper_lutris.exe");
        ScopedUrlHandler handler("lutris", recorder);
        LinuxHost host;
        host.underWine = c.underWine;
        // The first two candidates do not exist. The third entry does not bring xdg-open back into
        // use, even in the Wine case, and the address goes to the registered handler.
        host.bashCandidates = {tmp.sub("no\\bash"), tmp.sub("no\\usr-bash"), "Z:\\bin\\bash"};
        std::string error;
        ASSERT_TRUE(launchExternalUri(host, "lutris:rungame/celeste", error)) << error;
        auto lines = recordedCommandLines(recorder, 1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(mentions(lines, "\"lutris:rungame/celeste\""));
        // The stub is installed so that a wrong turn to xdg-open would leave a visible call.
        EXPECT_TRUE(stubs.calls("xdg-open").empty());
    }
}

TEST(ExternalUris, UnhandledSchemeIsAFailure) {
    std::string error;
    EXPECT_FALSE(launchExternalUri("qlnothandled://x", error));
    EXPECT_EQ(error, "Could not launch URI: qlnothandled://x");
}
