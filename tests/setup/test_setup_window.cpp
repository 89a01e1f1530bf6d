// The setup window of the real program under Xvfb, driven by window
// messages from this process the way a user's clicks arrive.

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb/stb_image_write.h"
#include "support/capability.h"

#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "setup_harness.h"
#include "support/temp_dir.h"

namespace ql::test {
namespace {

// These ids must match the ones the setup program gives its controls, because GetDlgItem and
// WM_COMMAND find a control by nothing else. The browse button has no name here: its id 1002
// stands as a literal where it is used.
constexpr int kFolder = 1001, kDesktop = 1003, kStartMenu = 1004, kLaunch = 1005, kProgress = 1006, kStatus = 1007,
              kInstall = 1008, kCancel = 1009;

// Reads the text of a control in another process. WM_GETTEXT is sent directly because
// GetWindowTextW does not fetch the text of another process's controls. A null or hung window
// leaves the zeroed buffer as it was, so the result is then an empty string; longer texts are cut
// at 1023 characters.
std::string textOf(HWND w) {
    wchar_t buf[1024] = {};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(w, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, &ignored);
    return wideToUtf8(buf);
}

// Polls about twenty times a second, so 15 seconds means 300 tries. The last call after the loop
// catches a condition that came true during the final sleep, and with 0 seconds it is the single
// check made.
bool waitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) return true;
        Sleep(50);
    }
    return done();
}

// Copies what the screen shows of the window into a PNG in the build folder.
bool screenshot(HWND w, const std::string& name) {
    // Other test programs may open windows on the same display meanwhile.
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Raising the window only asks for a repaint; the pause gives it time to reach the screen,
    // which is what gets copied.
    Sleep(300);
    RECT r;
    if (!GetWindowRect(w, &r)) return false;
    int width = r.right - r.left, height = r.bottom - r.top;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so its first row is the top of the window, the
    // row order the PNG writer expects.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    bool ok = BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY) != 0;
    std::vector<unsigned char> rgba(size_t(width) * height * 4);
    const unsigned char* src = static_cast<const unsigned char*>(bits);
    for (size_t i = 0; ok && i < size_t(width) * height; ++i) {
        // A 32-bit DIB keeps its bytes as blue, green, red and an unused one, while the PNG wants
        // red, green, blue, alpha: 10 20 30 0 becomes 30 20 10 255. Alpha is set by hand because a
        // copied 0 would make the picture fully transparent.
        rgba[i * 4] = src[i * 4 + 2];
        rgba[i * 4 + 1] = src[i * 4 + 1];
        rgba[i * 4 + 2] = src[i * 4];
        rgba[i * 4 + 3] = 255;
    }
    // The bitmap has to leave the device context before it is deleted, since GDI does not delete
    // an object that is still selected.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    std::string path = LUMARO_TEST_BINARY_DIR "/" + name;
    return ok && stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

// Waits up to 15 seconds for a dialog with this title that belongs to the given process, and
// returns null if none comes. Class #32770 is the system's dialog class, which message boxes use.
HWND findMessageBox(const wchar_t* title, DWORD processId) {
    HWND box = nullptr;
    waitFor(
        [&] {
            // The first hit may belong to another program with the same title, so the walk goes on
            // through every top-level match and the process id decides.
            for (HWND w = FindWindowW(L"#32770", title); w; w = FindWindowExW(nullptr, w, L"#32770", title)) {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                if (pid == processId) box = w;
            }
            return box != nullptr;
        },
        15);
    return box;
}

// Looks for a child control whose whole text equals the given one; a part of it does not count.
// The message of a box sits in a child control, not in the box's own window text.
bool windowHoldsText(HWND parent, const std::string& text) {
    struct Search {
        std::string text;
        bool found = false;
    } search{text};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM lp) -> BOOL {
            // The callback must convert to a plain function pointer and so cannot capture; the
            // search state travels through the LPARAM instead.
            auto* s = reinterpret_cast<Search*>(lp);
            if (textOf(child) == s->text) s->found = true;
            return !s->found;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Starts the real setup program for each test and waits until its window can be used. The tests
// then act on it by control id through the helpers below, and TearDown ends the process whatever
// the test left behind.
class SetupWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) LUMARO_SKIP_WITHOUT("the setup window needs a display (run under xvfb-run)");
        // An install writes to the registry and the desktop, outside the temp folder, so this call
        // is made both before the program starts and after the test.
        forgetInstall();
        ASSERT_TRUE(makeDirs(tmp));
        process = startProgram(setupExePath(), {}, tmp);
        ASSERT_NE(process, nullptr);
        DWORD pid = GetProcessId(process);
        ASSERT_TRUE(waitFor(
            [&] {
                // A setup window of another process has the same class, so only one owned by the
                // started process is taken.
                for (HWND w = FindWindowW(L"LumaroSetupWizardClass", nullptr); w;
                     w = FindWindowExW(nullptr, w, L"LumaroSetupWizardClass", nullptr)) {
                    DWORD owner = 0;
                    GetWindowThreadProcessId(w, &owner);
                    if (owner == pid) window = w;
                }
                // Found as soon as it exists; ready once its controls are made
                // and it is shown (a first start of a fresh prefix is slow).
                return window != nullptr && IsWindowVisible(window) && GetDlgItem(window, kInstall) &&
                       !textOf(GetDlgItem(window, kInstall)).empty();
            },
            30));
    }
    // Also runs after a skipped or failed SetUp, when process may still be null.
    void TearDown() override {
        if (process) {
            // A wait of 0 only asks whether the process still runs. The longer wait after it lets
            // a killed process really end, since TerminateProcess returns before that.
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 99);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
        forgetInstall();
    }

    HWND item(int id) const { return GetDlgItem(window, id); }
    // Posted, not sent: a click may open a modal box, and a sent message would hold the test until
    // that box closes.
    void click(int id) const { PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)item(id)); }
    // Sent, not posted, so the text is in place before a click posted afterwards is handled. It
    // also keeps the wide string alive while the other process reads it.
    void setFolder(const std::string& text) const {
        std::wstring w = utf8ToWide(text);
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(item(kFolder), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()), SMTO_ABORTIFHUNG,
                            5000, &ignored);
    }
    bool checked(int id) const { return SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

    // Must stay declared before tmp and dir, whose initializers use it.
    TempDir root;
    std::string tmp = root.sub("tmp");
    std::string dir = root.sub("Lumaro");
    HANDLE process = nullptr;
    HWND window = nullptr;
};

TEST_F(SetupWindow, InstallsFromTheWindowAndFinishesWithoutLaunching) {
    wchar_t title[128] = {};
    GetWindowTextW(window, title, 128);
    EXPECT_EQ(wideToUtf8(title), "Lumaro Setup  |  Build 26.350.17");
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.right - r.left, 580);
    EXPECT_EQ(r.bottom - r.top, 516);
    PWSTR local = nullptr;
    // The default folder depends on the current user, so the expected value is built from the
    // system's answer. The returned buffer belongs to the caller, hence CoTaskMemFree.
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)));
    EXPECT_EQ(textOf(item(kFolder)), wideToUtf8(local) + "\\Programs\\Lumaro");
    CoTaskMemFree(local);
    for (int box : {kDesktop, kStartMenu, kLaunch}) EXPECT_TRUE(checked(box)) << box;
    EXPECT_EQ(textOf(item(kStatus)), "Ready to install Lumaro v2.0.0 (Build 26.350.17).");
    EXPECT_EQ(textOf(item(kInstall)), "Install Lumaro");
    Sleep(700);
    EXPECT_TRUE(screenshot(window, "setup-window-idle.png"));

    // An empty folder: the error box, then everything usable again.
    setFolder("");
    click(kInstall);
    HWND box = findMessageBox(L"Lumaro Setup Error", GetProcessId(process));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(windowHoldsText(box, "Please choose a valid installation folder."));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(box); }, 10));
    // The status line keeps the message after the box has closed.
    EXPECT_EQ(textOf(item(kStatus)), "Please choose a valid installation folder.");
    for (int id : {kFolder, 1002, kDesktop, kStartMenu, kLaunch, kInstall}) EXPECT_TRUE(IsWindowEnabled(item(id))) << id;

    // A retry with a real folder; the close request during the run is ignored.
    setFolder(dir);
    click(kInstall);
    // Messages posted from one thread to one window keep their order, so the close request is
    // queued behind the install click.
    PostMessageW(window, WM_CLOSE, 0, 0);
    // The button's new caption is the sign that the install is over; on a timeout the status line
    // tells how far it got.
    ASSERT_TRUE(waitFor([&] { return textOf(item(kInstall)) == "Finish"; }, 120)) << textOf(item(kStatus));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(textOf(item(kStatus)), "Lumaro Build 26.350.17 installed successfully!");
    EXPECT_EQ(SendMessageW(item(kProgress), PBM_GETPOS, 0, 0), 100);
    EXPECT_EQ(textOf(item(kCancel)), "Close");
    EXPECT_FALSE(IsWindowEnabled(item(kFolder)));
    EXPECT_FALSE(IsWindowEnabled(item(kDesktop)));
    EXPECT_TRUE(IsWindowEnabled(item(kLaunch)));
    Sleep(700);
    EXPECT_TRUE(screenshot(window, "setup-window-finished.png"));

    // Cleared before the click so that Finish ends setup without starting the installed program.
    SendMessageW(item(kLaunch), BM_SETCHECK, BST_UNCHECKED, 0);
    click(kInstall);
    ASSERT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
    // Starts at 99 so that a failed query cannot pass for exit code 0.
    DWORD code = 99;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, 0u);

    for (const std::string& f : payloadFiles())
        EXPECT_TRUE(sameFileBytes(dir + "\\" + f, payloadDir() + "\\" + f)) << f;
    EXPECT_NE(fsEntryKindNoFollow(dir + "\\Uninstall-Lumaro.exe"), FsEntryKind::None);
    EXPECT_EQ(readRegString(L"InstallLocation"), dir);
    EXPECT_TRUE(readShortcut(desktopFolder() + "\\Lumaro.lnk").loaded);
}

// The folder picker: a chosen folder that does not name the product gets
// "Lumaro" appended; one that does is used as chosen.
TEST_F(SetupWindow, BrowseAppendsTheProductFolderOnlyWhenMissing) {
    struct Case {
        std::string picked, expected;
    };
    // Apps lacks the name and becomes Apps\Lumaro. Lumaro-2 is not equal to the product name but
    // contains it, and is kept without a second Lumaro below it.
    const Case cases[] = {
        {root.sub("Apps"), root.sub("Apps\\Lumaro")},
        {root.sub("Apps\\Lumaro-2"), root.sub("Apps\\Lumaro-2")},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(makeDirs(c.picked));
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED), (LPARAM)item(1002));
        HWND picker = nullptr;
        // Found by title alone; the assignment inside the condition keeps the handle for the steps
        // that follow.
        ASSERT_TRUE(waitFor(
            [&] { return (picker = FindWindowW(nullptr, L"Choose Lumaro Installation Folder")) != nullptr; }, 15));
        // The file name field of the picker (its children come a moment after it).
        HWND edit = nullptr;
        waitFor(
            [&] {
                // EnumChildWindows also visits nested children, which GetDlgItem would not. The
                // first visible edit field ends the walk.
                EnumChildWindows(
                    picker,
                    [](HWND child, LPARAM lp) -> BOOL {
                        wchar_t cls[32] = {};
                        GetClassNameW(child, cls, 32);
                        if (lstrcmpiW(cls, L"Edit") != 0 || !IsWindowVisible(child)) return TRUE;
                        *reinterpret_cast<HWND*>(lp) = child;
                        return FALSE;
                    },
                    reinterpret_cast<LPARAM>(&edit));
                return edit != nullptr;
            },
            15);
        ASSERT_NE(edit, nullptr);
        std::wstring picked = utf8ToWide(c.picked);
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(picked.c_str()));
        PostMessageW(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(picker, IDOK));
        EXPECT_TRUE(waitFor([&] { return textOf(item(kFolder)) == c.expected; }, 15)) << textOf(item(kFolder));
        // The next round searches by the same title, so a picker still open would be mistaken for
        // the new one.
        ASSERT_TRUE(waitFor([&] { return !IsWindow(picker); }, 10));
    }
}

// Switches are compared whole and case-sensitively: these open the window.
TEST(SetupCommandLine, SwitchesInOtherLetterCaseOpenTheWindow) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) LUMARO_SKIP_WITHOUT("needs a display (run under xvfb-run)");
    TempDir root;
    for (const char* variant : {"/s", "--Silent"}) {
        std::string dir = root.sub(std::string("Lumaro ") + (variant[0] == '/' ? "a" : "b"));
        HANDLE p = startProgram(setupExePath(), {variant, "--no-launch", "--dir", dir}, root.str());
        ASSERT_NE(p, nullptr);
        HWND w = nullptr;
        // An expectation and not an assertion, so that the process is still waited for and closed
        // below when no window shows up.
        EXPECT_TRUE(waitFor([&] { return (w = FindWindowW(L"LumaroSetupWizardClass", nullptr)) != nullptr; }, 30))
            << variant;
        if (w) PostMessageW(w, WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitForSingleObject(p, 30000), WAIT_OBJECT_0) << variant;
        DWORD code = 99;
        GetExitCodeProcess(p, &code);
        EXPECT_EQ(code, 0u) << variant;
        if (WaitForSingleObject(p, 0) == WAIT_TIMEOUT) TerminateProcess(p, 99);
        CloseHandle(p);
        // Closing the window must leave no install folder, even though --dir named one.
        EXPECT_EQ(fsEntryKindNoFollow(dir), FsEntryKind::None) << variant;
    }
}

// The interactive uninstall, its questions answered through their buttons.
class InteractiveUninstall : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) LUMARO_SKIP_WITHOUT("the uninstall questions need a display (run under xvfb-run)");
        forgetInstall();
        ASSERT_TRUE(makeDirs(tmp));
    }
    void TearDown() override { forgetInstall(); }

    // Answers the next box of the running uninstaller with `button`.
    bool answer(HANDLE process, int button, const std::string& expectedText) {
        HWND box = findMessageBox(L"Uninstall Lumaro", GetProcessId(process));
        if (!box) return false;
        // Read before the button is pressed, because the text goes away with the box.
        bool textOk = windowHoldsText(box, expectedText);
        PostMessageW(box, WM_COMMAND, button, 0);
        // The uninstaller's boxes share one title. Without this wait the next call could find the
        // box just answered.
        waitFor([&] { return !IsWindow(box); }, 10);
        return textOk;
    }

    TempDir root;
    std::string tmp = root.sub("tmp");
    std::string dir = root.sub("Lumaro");
};

TEST_F(InteractiveUninstall, AnswersDecideWhatGoes) {
    struct Case {
        int keepData;  // answer to the second question
        bool programFilesGone, dataGone, shortcutsGone;
    };
    // The first question is answered Yes in each round, so these rows differ only in the second:
    // Yes keeps the data, No removes it too, and Cancel still calls off the whole uninstall,
    // shortcuts included.
    const Case cases[] = {
        {IDYES, true, false, true},
        {IDNO, true, true, true},
        {IDCANCEL, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keepData);
        // Each round needs a fresh install, since the one before may have removed the program.
        ASSERT_TRUE(exitedWith(runProgram(setupExePath(), {"--silent", "--no-launch", "--dir", dir}, tmp), 0));
        ASSERT_TRUE(writeFile(dir + "\\Games\\g\\game.exe", "game"));
        ASSERT_TRUE(writeFile(dir + "\\lumaro.json", "{}"));

        HANDLE p = startProgram(setupExePath(), {"--uninstall", "--dir", dir}, tmp);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(answer(p, IDYES, "Are you sure you want to uninstall Lumaro from:\n" + dir + "?"));
        EXPECT_TRUE(answer(p, c.keepData,
                           "Do you want to keep your Games/, Saves/, and custom settings?\n\n"
                           "  Yes  =  Keep Games & Saves safe (Recommended)\n"
                           "  No   =  Remove everything in the Lumaro folder"));
        // A cancelled run shows no closing box; looking for one would use up the full wait and
        // fail.
        if (c.keepData != IDCANCEL) {
            EXPECT_TRUE(answer(p, IDOK, "Lumaro has been uninstalled."));
        }
        EXPECT_EQ(WaitForSingleObject(p, 30000), WAIT_OBJECT_0);
        DWORD code = 99;
        GetExitCodeProcess(p, &code);
        if (WaitForSingleObject(p, 0) == WAIT_TIMEOUT) TerminateProcess(p, 99);
        CloseHandle(p);
        EXPECT_EQ(code, 0u);

        // The comparison yields true when the entry is gone, which is then held against the flag
        // of the case.
        EXPECT_EQ(fsEntryKindNoFollow(dir + "\\Lumaro.exe") == FsEntryKind::None, c.programFilesGone);
        EXPECT_EQ(fsEntryKindNoFollow(dir + "\\Games") == FsEntryKind::None, c.dataGone);
        EXPECT_EQ(fsEntryKindNoFollow(dir + "\\lumaro.json") == FsEntryKind::None, c.dataGone);
        EXPECT_EQ(fsEntryKindNoFollow(desktopFolder() + "\\Lumaro.lnk") == FsEntryKind::None, c.shortcutsGone);
        EXPECT_EQ(fsEntryKindNoFollow(programsFolder() + "\\Lumaro") == FsEntryKind::None, c.shortcutsGone);
        EXPECT_EQ(!uninstallKeyExists(), c.shortcutsGone);
        forgetInstall();
    }
}

}  // namespace
}  // namespace ql::test
