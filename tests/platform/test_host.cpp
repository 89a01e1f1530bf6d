// Host services: text, host identity, user folders, clipboard, dialogs,
// version resources, fonts, title bar and display formats.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>

#include "platform/fs_nofollow.h"
#include "support/capability.h"
#include "platform/host.h"
#include "support/temp_dir.h"

using namespace ql;
using ql::test::TempDir;

// The samples cover two-, three- and four-byte UTF-8. The four-byte emoji matters most, because it
// needs two UTF-16 units and a conversion working unit by unit would break it.
TEST(HostText, Utf8AndWideRoundTrip) {
    EXPECT_EQ(utf8ToWide(""), L"");
    EXPECT_EQ(wideToUtf8(L""), "");
    const std::string samples[] = {"plain", "Café Ünïcødé", "日本語のゲーム", "emoji \xF0\x9F\x8E\xAE pad"};
    for (const std::string& s : samples) EXPECT_EQ(wideToUtf8(utf8ToWide(s)), s);
    EXPECT_EQ(utf8ToWide("\xC3\xA9"), L"\u00e9");
    EXPECT_EQ(utf8ToWide("\xF0\x9F\x8E\xAE").size(), 2u);  // a surrogate pair
    // Invalid input is replaced, not dropped or reported.
    std::wstring bad = utf8ToWide("a\xFF" "b");
    // Stops here on a wrong length, since the lines below index the string.
    ASSERT_EQ(bad.size(), 3u);
    EXPECT_EQ(bad[0], L'a');
    EXPECT_EQ(bad[1], 0xFFFD);
    EXPECT_EQ(bad[2], L'b');
}

// A drive root keeps its backslash, because "E:" alone means the current folder on that drive.
// Other roots have none, so callers can append one. A module path without a folder gives an empty
// root.
TEST(HostIdentity, PortableRootIsTheExecutablesFolder) {
    struct Case {
        const char* module;
        const char* root;
    } cases[] = {
        {"D:\\Games\\Lumaro.exe", "D:\\Games"},
        {"E:\\Lumaro.exe", "E:\\"},
        {"\\\\nas\\share\\Lumaro\\Lumaro.exe", "\\\\nas\\share\\Lumaro"},
        {"C:\\Pörtable Ünï\\Lumaro.exe", "C:\\Pörtable Ünï"},
        {"Lumaro.exe", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(portableRootFromModulePath(c.module), c.root) << c.module;

    wchar_t self[1024];
    DWORD n = GetModuleFileNameW(nullptr, self, 1024);
    ASSERT_GT(n, 0u);
    std::string root = getPortableRoot();
    EXPECT_TRUE(isDirectoryFollow(root)) << root;
    // Ties the result to the running program: the test executable has to keep this name and lie
    // directly in the root.
    EXPECT_TRUE(pathExistsFollow(root + "\\platform_tests.exe")) << root;
    // Holds as long as the tests are not run from the top of a drive, where the root ends in a
    // backslash.
    EXPECT_NE(root.back(), '\\');
}

// Wine exports wine_get_version from its ntdll and Windows does not, so the expected value is
// worked out here independently. The second call must repeat the first answer. isLinuxPlatform
// stays false even under Wine, as this is a Windows build.
TEST(HostIdentity, WineIsDetectedAndCached) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    bool expected = ntdll && GetProcAddress(ntdll, "wine_get_version");
    EXPECT_EQ(isRunningUnderWine(), expected);
    EXPECT_EQ(isRunningUnderWine(), expected);
    EXPECT_FALSE(isLinuxPlatform());
}

TEST(HostIdentity, SystemProgramsComeFromTheSystemFolder) {
    wchar_t buf[MAX_PATH];
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    // GetSystemDirectoryW returns the length without the terminator, so the string is built from
    // exactly that many characters.
    EXPECT_EQ(getSystemDirectory(), wideToUtf8(std::wstring(buf, n)));
    std::string tar = systemProgramPath("tar.exe");
    EXPECT_EQ(tar, getSystemDirectory() + "\\tar.exe");
    EXPECT_EQ(fsEntryKindNoFollow(tar), FsEntryKind::File);
}

// HostInputs carries what would otherwise be read from the system, so failures can be staged
// without changing the machine. A known folder wins over the environment, and Documents is looked
// up on its own: it can be known while the profile is not. USERPROFILE is not tidied, hence the
// double backslash in the second row.
TEST(HostFolders, HomeAndDocumentsFallbacks) {
    struct Case {
        const char* what;
        std::string knownProfile;
        bool hasEnv;
        std::string env;
        std::string knownDocs;
        std::string home, docs;
    } cases[] = {
        {"known folders", "C:\\Users\\Ann", true, "C:\\Other", "D:\\Docs", "C:\\Users\\Ann", "D:\\Docs"},
        {"profile fails: USERPROFILE as it is", "", true, "C:\\Users\\Bob\\", "", "C:\\Users\\Bob\\",
         "C:\\Users\\Bob\\\\Documents"},
        {"USERPROFILE set but empty", "", true, "", "", "", "\\Documents"},
        {"nothing at all", "", false, "", "", "", "\\Documents"},
        {"documents known, profile not", "", false, "", "E:\\Docs", "", "E:\\Docs"},
    };
    for (const Case& c : cases) {
        HostInputs in;
        in.knownProfileDir = c.knownProfile;
        in.hasUserProfileEnv = c.hasEnv;
        in.userProfileEnv = c.env;
        in.knownDocumentsDir = c.knownDocs;
        EXPECT_EQ(userHomeDirFrom(in), c.home) << c.what;
        EXPECT_EQ(userDocumentsDirFrom(in), c.docs) << c.what;
    }
    // The real host: Wine has a profile folder with Documents.
    std::string home = getUserHomeDir();
    EXPECT_TRUE(isDirectoryFollow(home)) << home;
    EXPECT_FALSE(getUserDocumentsDir().empty());
    // Checks the real snapshot only for facts that hold on each test host: the Wine flag agrees
    // with the direct query and PATH is not empty.
    HostInputs real = HostInputs::fromSystem();
    EXPECT_EQ(real.underWine, isRunningUnderWine());
    EXPECT_FALSE(real.pathEnv.empty());
}

// Reads the clipboard back through the Windows API rather than through the program's own code, so
// a mistake in the text format cannot cancel itself out.
TEST(HostClipboard, TextArrivesAsUnicode) {
    const std::string text = "C:\\Games\\Spiel für dich ✓";
    copyTextToClipboard(text);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    std::string got;
    if (h) {
        const wchar_t* p = (const wchar_t*)GlobalLock(h);
        // Copies the text while the memory is locked; the handle belongs to the clipboard and must
        // not be freed here.
        if (p) got = wideToUtf8(p);
        GlobalUnlock(h);
    }
    // Closed before the next copy, since the clipboard can be held open by only one owner at a
    // time.
    CloseClipboard();
    EXPECT_EQ(got, text);
    copyTextToClipboard("");
    ASSERT_TRUE(OpenClipboard(nullptr));
    h = GetClipboardData(CF_UNICODETEXT);
    // Copying an empty string must still place text on the clipboard, replacing the earlier path;
    // a missing handle would mean it was merely cleared.
    EXPECT_TRUE(h != nullptr && std::wstring((const wchar_t*)GlobalLock(h)).empty());
    if (h) GlobalUnlock(h);
    CloseClipboard();
}

// There are two rows whatever the input, and the last one shows all files. An empty name and an
// empty pattern are filled in separately, so a pattern without a name keeps its pattern.
TEST(HostDialogs, FilterRows) {
    struct Case {
        std::string name, pattern;
        std::string first, firstPattern;
    } cases[] = {
        {"Executables", "*.exe", "Executables", "*.exe"},
        {"", "", "All Files", "*.*"},
        {"Images", "", "Images", "*.*"},
        {"", "*.zip;*.7z", "All Files", "*.zip;*.7z"},
    };
    for (const Case& c : cases) {
        auto rows = fileDialogFilterRows(c.name, c.pattern);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].name, c.first);
        EXPECT_EQ(rows[0].pattern, c.firstPattern);
        EXPECT_EQ(rows[1].name, "All Files (*.*)");
        EXPECT_EQ(rows[1].pattern, "*.*");
    }
    // The explicit length is needed because the text contains null characters and would otherwise
    // end at the first. It counts 4 for "Exe", 6 for "*.exe", 16 for the all-files name and 4 for
    // its pattern, each with its null, plus the closing null: 31.
    EXPECT_EQ(classicDialogFilter("Exe", "*.exe"), std::wstring(L"Exe\0*.exe\0All Files (*.*)\0*.*\0\0", 31));
    EXPECT_EQ(classicDialogFilter("", ""), std::wstring(L"\0\0All Files (*.*)\0*.*\0\0", 23));
}

namespace {
// Cancels the top-level window with this title once it appears, and again
// until the dialog call has returned: a window can show its title before it
// handles messages, and a cancel posted then is lost.
void cancelWindowWhenShown(const std::wstring& title, std::atomic<bool>& closed, std::atomic<bool>& found) {
    for (int i = 0; i < 1200 && !closed; ++i) {
        HWND w = FindWindowW(nullptr, title.c_str());
        if (w) {
            // Both messages are posted because a dialog may answer to its Cancel button or to a
            // close of its window. Posting does not wait, so a window that is still busy cannot
            // block this thread.
            PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
            PostMessageW(w, WM_CLOSE, 0, 0);
            found = true;
        }
        Sleep(50);
    }
}
}  // namespace

TEST(HostDialogs, CancelGivesAnEmptyPath) {
    if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) LUMARO_SKIP_WITHOUT("needs a display (xvfb-run)");
    TempDir tmp;
    struct Case {
        const char* title;
        bool folder;
    } cases[] = {{"Lumaro test pick file", false}, {"Lumaro test pick folder", true}};
    for (const Case& c : cases) {
        std::atomic<bool> closed{false}, found{false};
        // Thread arguments are copied, so the two flags are wrapped in std::ref to be shared with
        // this test. The call below returns only when the dialog has gone.
        std::thread closer(cancelWindowWhenShown, utf8ToWide(c.title), std::ref(closed), std::ref(found));
        std::string got = c.folder ? browseFolderDialog(c.title, tmp.str())
                                   : browseFileDialog(c.title, "", "", tmp.str());
        // Set before the join; otherwise the helper would keep looking for the window until its
        // minute is over.
        closed = true;
        closer.join();
        EXPECT_EQ(got, "") << c.title;
        // Without this a dialog that failed to open would pass too, since it also gives an empty
        // path.
        EXPECT_TRUE(found) << c.title << ": the dialog never showed";
    }
}

namespace {
// The title of the dialog the timer below waits for, and what it did.
std::wstring g_dialogTitle;
// A timer callback receives no pointer to user data, so it shares globals with the test. A plain
// bool is enough: the callback runs on the thread that later reads it.
bool g_cancelCalled = false;

// Runs inside the dialog's own message loop on the thread that opened it, as
// a close of the main window does.
void CALLBACK cancelOnceShown(HWND, UINT, UINT_PTR timer, DWORD) {
    // The title isn't there yet, so the timer keeps running and looks again at its next tick.
    if (!FindWindowW(nullptr, g_dialogTitle.c_str())) return;
    // Stopped before the cancel, so no later tick can repeat it.
    KillTimer(nullptr, timer);
    g_cancelCalled = true;
    cancelOpenFileDialog();
}
}  // namespace

TEST(HostDialogs, CancelFromItsOwnThreadEndsTheOpenDialog) {
    if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) LUMARO_SKIP_WITHOUT("needs a display (xvfb-run)");
    TempDir tmp;
    cancelOpenFileDialog();  // none open: nothing happens
    struct Case {
        const char* title;
        bool folder;
    } cases[] = {{"Lumaro test end file picker", false}, {"Lumaro test end folder picker", true}};
    for (const Case& c : cases) {
        g_dialogTitle = utf8ToWide(c.title);
        g_cancelCalled = false;
        // With no window given, the timer belongs to this thread and its messages are handled by
        // whichever loop runs here. That is the dialog's own loop once the call below blocks. The
        // returned id is needed to stop it.
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, cancelOnceShown);
        ASSERT_NE(timer, 0u);
        // Should the cancel not work, this ends the dialog after a while so
        // the test fails instead of waiting for ever.
        std::atomic<bool> returned{false}, forced{false};
        // Waits up to 400 rounds of 50 ms, about 20 seconds, before stepping in. It reads the
        // title from the global, which stays unchanged until this thread has been joined.
        std::thread fallback([&] {
            for (int i = 0; i < 400 && !returned; ++i) Sleep(50);
            if (returned) return;
            std::atomic<bool> found{false};
            // Noted before the forced close. The path would come back empty in that case too, so
            // this flag is what makes the test fail.
            forced = true;
            cancelWindowWhenShown(g_dialogTitle, returned, found);
        });
        const std::string got = c.folder ? browseFolderDialog(c.title, tmp.str())
                                         : browseFileDialog(c.title, "", "", tmp.str());
        returned = true;
        fallback.join();
        // Needed when the dialog ended without the callback having found it; after a normal cancel
        // the timer is already gone and the failed call is ignored.
        KillTimer(nullptr, timer);
        EXPECT_TRUE(g_cancelCalled) << c.title;
        EXPECT_FALSE(forced) << c.title << ": the dialog stayed open after the cancel";
        EXPECT_EQ(got, "") << c.title;
    }
}

namespace {
// A VS_VERSIONINFO block with only the fixed file information.
std::string versionBlock(uint32_t ms, uint32_t ls) {
    std::string b;
    auto u16 = [&](uint16_t v) { b.append((const char*)&v, 2); };
    auto u32 = [&](uint32_t v) { b.append((const char*)&v, 4); };
    // The header takes 6 bytes, the key with its terminator 32 and the padding 2, which puts the
    // fixed information at offset 40; its 52 bytes bring the total to 92. Adding a field means
    // changing this number.
    u16(92);  // total length
    u16(52);  // sizeof(VS_FIXEDFILEINFO)
    u16(0);   // binary
    for (wchar_t c : std::wstring(L"VS_VERSION_INFO")) u16((uint16_t)c);
    u16(0);
    u16(0);  // pad to 32 bits
    u32(0xFEEF04BD);
    u32(0x00010000);
    // The pair is written twice, first as the file version and then as the product version. Both
    // are equal, so the tests do not show which one the reader uses.
    u32(ms);
    u32(ls);
    u32(ms);
    u32(ls);
    u32(0x3F);
    u32(0);
    u32(VOS_NT_WINDOWS32);
    u32(VFT_DLL);
    u32(0);
    u32(0);
    u32(0);
    return b;
}

// A copy of this test program carrying the given version resource.
std::string programWithVersion(const TempDir& tmp, const std::string& name, const std::string* block) {
    wchar_t self[1024];
    GetModuleFileNameW(nullptr, self, 1024);
    std::string dst = tmp.sub(name);
    if (!CopyFileW(self, utf8ToWide(dst).c_str(), FALSE)) return {};
    if (block) {
        HANDLE u = BeginUpdateResourceW(utf8ToWide(dst).c_str(), FALSE);
        if (!u) return {};
        UpdateResourceW(u, RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                        (void*)block->data(), (DWORD)block->size());
        // FALSE here means do not discard: this call writes the change to the file, which must
        // happen before the path is handed out.
        if (!EndUpdateResourceW(u, FALSE)) return {};
    }
    return dst;
}
}  // namespace

// A version of all zeros is treated like a missing one and gives an empty string, as do a text
// file named .dll and a missing file. The name with accents checks that the path is opened as
// Unicode.
TEST(HostFiles, PeFileVersion) {
    TempDir tmp;
    const std::string v10 = versionBlock((10u << 16) | 0u, (19041u << 16) | 1u);
    const std::string v37 = versionBlock((3u << 16) | 7u, (10u << 16) | 0u);
    const std::string zero = versionBlock(0, 0);
    struct Case {
        const char* name;
        const std::string* block;
        const char* expected;
    } cases[] = {
        {"v10.dll", &v10, "10.0.19041.1"},
        {"v37 ünï.dll", &v37, "3.7.10.0"},
        {"zero.dll", &zero, ""},
        {"none.dll", nullptr, ""},
    };
    for (const Case& c : cases) {
        std::string path = programWithVersion(tmp, c.name, c.block);
        ASSERT_FALSE(path.empty()) << c.name;
        EXPECT_EQ(readPeFileVersion(path), c.expected) << c.name;
    }
    test::writeFile(tmp.sub("text.dll"), "not a program");
    EXPECT_EQ(readPeFileVersion(tmp.sub("text.dll")), "");
    EXPECT_EQ(readPeFileVersion(tmp.sub("missing.dll")), "");
}

// For bold, semibold Segoe comes before bold Segoe and Arial Bold comes last; for regular, Segoe
// comes before Arial. The two are looked up separately, so a folder with only bold files gives an
// empty regular path.
TEST(HostFiles, UiFontCandidates) {
    struct Case {
        const char* what;
        std::vector<const char*> files;
        const char* bold;
        const char* regular;
    } cases[] = {
        {"only Arial", {"arial.ttf", "arialbd.ttf"}, "arialbd.ttf", "arial.ttf"},
        {"Segoe first", {"arial.ttf", "arialbd.ttf", "segoeui.ttf", "segoeuib.ttf"}, "segoeuib.ttf", "segoeui.ttf"},
        {"semibold beats bold", {"seguisb.ttf", "segoeuib.ttf"}, "seguisb.ttf", ""},
        {"no fonts", {}, "", ""},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        std::string fonts = tmp.sub("Fonts");
        test::makeDirs(fonts);
        for (const char* f : c.files) test::writeFile(fonts + "\\" + f, "ttf");
        std::string b = findSystemUIFontIn(fonts, true), r = findSystemUIFontIn(fonts, false);
        // An empty name in the table means no font is expected, so the folder is not put in front
        // of it.
        EXPECT_EQ(b, *c.bold ? fonts + "\\" + c.bold : "") << c.what;
        EXPECT_EQ(r, *c.regular ? fonts + "\\" + c.regular : "") << c.what;
    }
    // Any kind of entry counts.
    TempDir tmp;
    test::makeDirs(tmp.sub("Fonts/arial.ttf"));
    EXPECT_EQ(findSystemUIFontIn(tmp.sub("Fonts"), false), tmp.sub("Fonts/arial.ttf"));
    // The real lookup answers a path that exists or nothing.
    for (bool bold : {true, false}) {
        std::string f = findSystemUIFont(bold);
        if (!f.empty()) EXPECT_TRUE(pathExistsFollow(f)) << f;
    }
}

// Each script takes the first font found from its own list, so msgothic is left out when YuGothM
// exists, and simsun when msyh does. In the second row the older fonts fill the same places in the
// same order.
TEST(HostFonts, FallbackFontsOnePerScriptInOrder) {
    struct Case {
        const char* what;
        std::vector<const char*> files;
        std::vector<const char*> expected;
    } cases[] = {
        {"a full Windows folder",
         {"YuGothM.ttc", "msgothic.ttc", "msyh.ttc", "simsun.ttc", "malgun.ttf", "LeelawUI.ttf", "tahoma.ttf"},
         {"YuGothM.ttc", "msyh.ttc", "malgun.ttf", "LeelawUI.ttf"}},
        {"older fonts stand in", {"msgothic.ttc", "simsun.ttc", "gulim.ttc", "tahoma.ttf"},
         {"msgothic.ttc", "simsun.ttc", "gulim.ttc", "tahoma.ttf"}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        const std::string fonts = tmp.sub("Fonts");
        test::makeDirs(fonts);
        for (const char* f : c.files) test::writeFile(fonts + "\\" + f, "ttf");
        std::vector<std::string> want;
        for (const char* f : c.expected) want.push_back(fonts + "\\" + f);
        EXPECT_EQ(findFallbackFontsIn(fonts, false), want) << c.what;
    }
    // With the Linux desktop's fonts: after the Windows ones, each once.
    TempDir tmp;
    test::writeFile(tmp.sub("Fonts/msyh.ttc"), "ttf");
    const auto found = findFallbackFontsIn(tmp.sub("Fonts"), true);
    // Stops before front() is called, which is undefined on an empty list.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), tmp.sub("Fonts") + "\\msyh.ttc");
    for (size_t i = 1; i < found.size(); ++i) {
        // Wine maps drive Z: to the Unix root, so Linux fonts appear under it. If the machine has
        // none, the loop has nothing to check and the test still passes.
        EXPECT_EQ(found[i].rfind("Z:\\", 0), 0u) << found[i];
        EXPECT_TRUE(pathExistsFollow(found[i])) << found[i];
        EXPECT_EQ(std::count(found.begin(), found.end(), found[i]), 1);
    }
}

TEST(HostWindow, TitleBarColours) {
    // Windows stores a colour with red in the lowest byte, so red 0x12, green 0x34 and blue 0x56
    // become 0x563412. The text colours below follow the same order: near white on a dark bar,
    // near black on a light one.
    EXPECT_EQ(titleBarCaptionColor(0x12, 0x34, 0x56), 0x563412u);
    EXPECT_EQ(titleBarTextColor(true), 242u + 244u * 256u + 247u * 65536u);
    EXPECT_EQ(titleBarTextColor(false), 24u + 26u * 256u + 30u * 65536u);
    EXPECT_FALSE(applyNativeTitleBarColor(nullptr, 1, 2, 3, true));

    // The window is never made visible; a valid handle is all the colour call needs.
    HWND w = CreateWindowExW(0, L"STATIC", L"lumaro title test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(w, nullptr) << GetLastError();
    HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(dwm, nullptr);
    using GetAttr = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);
    auto getAttr = (GetAttr)(void*)GetProcAddress(dwm, "DwmGetWindowAttribute");
    struct Case {
        uint8_t r, g, b;
        bool dark;
    };
    for (const Case& c : {Case{20, 21, 23, true}, Case{240, 240, 240, false}}) {
        SCOPED_TRACE(c.dark ? "dark" : "light");
        EXPECT_TRUE(applyNativeTitleBarColor(w, c.r, c.g, c.b, c.dark));
        // Read back where the host keeps the attributes (Wine does not).
        DWORD caption = 0, text = 0;
        // Compared only if the attribute can be read, so a host that does not keep it is not
        // counted as a failure.
        if (getAttr && SUCCEEDED(getAttr(w, 35, &caption, sizeof caption)))
            EXPECT_EQ(caption, titleBarCaptionColor(c.r, c.g, c.b));
        if (getAttr && SUCCEEDED(getAttr(w, 36, &text, sizeof text))) EXPECT_EQ(text, titleBarTextColor(c.dark));
    }
    // Released after the loop because getAttr points into this library.
    FreeLibrary(dwm);
    DestroyWindow(w);
    // A window that is gone takes nothing.
    EXPECT_FALSE(applyNativeTitleBarColor(w, 1, 2, 3, true));
}

namespace {
// Turns local calendar time into epoch seconds, so the expected texts do not depend on the time
// zone of the machine. The tm structure counts years from 1900 and months from zero: March 2025 is
// stored as 125 and 2.
int64_t localEpoch(int y, int mo, int d, int h, int mi, int s) {
    struct tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // Lets mktime work out whether daylight saving applies; a fixed 0 could shift summer dates by
    // an hour.
    t.tm_isdst = -1;
    return (int64_t)mktime(&t);
}
}  // namespace

TEST(HostFormat, TimestampsAndSlugs) {
    int64_t t = localEpoch(2025, 3, 5, 14, 7, 9);
    EXPECT_EQ(formatTimestamp(t), "Mar 05, 2025  14:07");
    EXPECT_EQ(formatDateSlug(t), "2025-03-05_14-07-09");
    EXPECT_EQ(formatTimestamp(localEpoch(2024, 12, 31, 23, 59, 59)), "Dec 31, 2024  23:59");
    EXPECT_EQ(formatDateSlug(localEpoch(2024, 1, 2, 3, 4, 5)), "2024-01-02_03-04-05");
    // Zero and negative times stand for a missing date and are not shown as 1970.
    EXPECT_EQ(formatTimestamp(0), "Never");
    EXPECT_EQ(formatTimestamp(-100), "Never");
    int64_t now = nowEpochSeconds();
    // Leaves two seconds for the clock to move on between the two readings.
    EXPECT_LE(std::llabs(now - (int64_t)time(nullptr)), 2);
}

// Units are cut, not rounded: 3599 seconds give 59 minutes, and 7322 leave 122 after two hours, so
// "2h 2m". Hours never turn into days. Only exactly 0 gives "0m"; negative values join the "<1m"
// group.
TEST(HostFormat, PlaytimeAndSizes) {
    struct P {
        int64_t s;
        const char* out;
    } play[] = {{0, "0m"}, {59, "<1m"}, {-5, "<1m"}, {60, "1m"}, {3599, "59m"}, {3600, "1h 0m"}, {7322, "2h 2m"},
                {360000 + 59, "100h 0m"}};
    for (const P& c : play) EXPECT_EQ(formatPlaytime(c.s), c.out) << c.s;
    // The unit is chosen from the byte count before rounding, so 1048575 stays in KB and shows as
    // "1024.0 KB". GB is the largest unit and the only one with two decimals; 5 times 2 to the
    // 40th gives "5120.00 GB".
    struct S {
        uint64_t n;
        const char* out;
    } sizes[] = {{0, "0 B"},           {1023, "1023 B"},        {1024, "1.0 KB"},
                 {1536, "1.5 KB"},     {1048575, "1024.0 KB"},  {1048576, "1.0 MB"},
                 {1073741823, "1024.0 MB"}, {1073741824, "1.00 GB"}, {5ull << 40, "5120.00 GB"}};
    for (const S& c : sizes) EXPECT_EQ(formatFileSize(c.n), c.out) << c.n;
}
