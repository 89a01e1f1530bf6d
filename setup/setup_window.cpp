// The installer's setup window: folder, shortcut choices, progress, and the
// install run on a worker thread.

#include "setup_window.h"

#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <uxtheme.h>

#include <atomic>
#include <string>
#include <thread>

#include "setup_engine.h"

namespace setup {
namespace {

// Runs the installer's graphical front end: one fixed-size window whose controls, fonts and
// install state sit in a single global, g_ui. runSetupWindow registers the class, creates the
// window and pumps messages, and SetupWndProc routes them to the painting and action helpers.
// Pressing Install copies the choices into an InstallOptions, sets the busy flag and hands the
// copy to a detached thread, which reports back only through messages to the window. The busy flag
// blocks a second install and closing the window until WM_SETUP_DONE arrives. After a success the
// same button becomes Finish, which may start the installed program before the window is
// destroyed.
enum ControlId {
    IDC_FOLDER = 1001,
    IDC_BROWSE = 1002,
    IDC_DESKTOP = 1003,
    IDC_STARTMENU = 1004,
    IDC_LAUNCH = 1005,
    IDC_PROGRESS = 1006,
    IDC_STATUS = 1007,
    IDC_INSTALL = 1008,
    IDC_CANCEL = 1009,
};

constexpr COLORREF kWindowBg = RGB(0x1A, 0x1C, 0x22);
constexpr COLORREF kBannerFallback = RGB(0x24, 0x27, 0x2F);
constexpr COLORREF kFieldBg = RGB(0x2C, 0x30, 0x3A);
constexpr COLORREF kFieldText = RGB(0xF5, 0xF8, 0xFC);
constexpr COLORREF kDescriptionText = RGB(0xBC, 0xC4, 0xD2);
constexpr COLORREF kHeadingText = RGB(0xEC, 0xF0, 0xF6);
constexpr COLORREF kStatusText = RGB(0x9B, 0xD4, 0xA8);
constexpr COLORREF kCheckText = RGB(0xE0, 0xE6, 0xEE);

// Filled by createSetupControls during WM_CREATE and used on the window's thread. The worker
// lambda works from its own copy of the options and does not touch this struct.
struct SetupUi {
    HWND folder = nullptr, browse = nullptr, desktop = nullptr, startMenu = nullptr, launch = nullptr;
    HWND progress = nullptr, status = nullptr, install = nullptr, cancel = nullptr;
    HFONT heading = nullptr, body = nullptr, small = nullptr;
    HBITMAP banner = nullptr;
    // Both stay 0 when the bitmap cannot be loaded or measured, and paintSetupWindow then fills
    // the banner area with a plain colour.
    int bannerWidth = 0, bannerHeight = 0;
    HBRUSH windowBrush = nullptr, bannerBrush = nullptr, fieldBrush = nullptr;
    // True from the moment onInstall commits to a run until onInstallDone handles its result.
    std::atomic<bool> busy{false};
    // Set after a successful install and not reset; it turns the Install button's click into
    // onFinish.
    bool finished = false;
    // The absolute folder given to the engine, kept so that onFinish launches from where the files
    // went instead of reading the edit field again.
    std::wstring chosenDir;
};

SetupUi g_ui;

HFONT makeFont(int height, int weight) {
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
}

// Returns at most maxChars characters; longer text is cut. The buffer has one extra place because
// GetWindowTextW counts the terminator in its size but not in its result. An empty control and a
// failed call both give an empty string.
std::wstring windowText(HWND control, int maxChars) {
    std::wstring buf(maxChars + 1, L'\0');
    int n = GetWindowTextW(control, buf.data(), maxChars + 1);
    buf.resize(n > 0 ? n : 0);
    return buf;
}

// Cancel is left out: it stays enabled during an install, and its click handler checks busy
// instead.
void setControlsEnabled(bool enabled) {
    for (HWND h : {g_ui.folder, g_ui.browse, g_ui.desktop, g_ui.startMenu, g_ui.launch, g_ui.install})
        EnableWindow(h, enabled);
}

// Needs COM initialised on the calling thread, which runSetupWindow does before the window exists.
// Cancelling and failures both return an empty string, which onBrowse takes as no change.
std::wstring browseForFolderModern(HWND owner, const std::wstring& startFolder) {
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&dialog))))
        return {};
    std::wstring result;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The dialog's default options are kept and extended. FOS_FORCEFILESYSTEM restricts the choice
    // to items with a real path, which SIGDN_FILESYSPATH needs below.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(L"Choose Lumaro Installation Folder");
    // If the typed folder does not exist or cannot be parsed, no shell item is made and the dialog
    // opens at its own default place.
    if (!startFolder.empty()) {
        IShellItem* start = nullptr;
        if (SUCCEEDED(SHCreateItemFromParsingName(startFolder.c_str(), nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(&start)))) {
            dialog->SetFolder(start);
            start->Release();
        }
    }
    if (SUCCEEDED(dialog->Show(owner))) {
        IShellItem* item = nullptr;
        if (SUCCEEDED(dialog->GetResult(&item))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) result = path;
            // The shell allocates the path with the COM allocator, so it must be freed with
            // CoTaskMemFree after the copy into result.
            if (path) CoTaskMemFree(path);
            item->Release();
        }
    }
    dialog->Release();
    return result;
}

// Purely cosmetic: when the library or its function is absent the title bar keeps the system look.
// The results of the calls are ignored, so a Windows release that rejects one attribute can still
// apply the others.
void applyDarkTitleBar(HWND window) {
    HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dwm) return;
    using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    auto set = reinterpret_cast<SetAttribute>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    if (set) {
        BOOL dark = TRUE;
        COLORREF caption = RGB(0x1E, 0x21, 0x27), text = RGB(0xF2, 0xF5, 0xFA);
        set(window, 20, &dark, sizeof dark);
        set(window, 35, &caption, sizeof caption);
        set(window, 36, &text, sizeof text);
    }
    // The function pointer must not be used after this, since it points into the library being
    // released.
    FreeLibrary(dwm);
}

// For a child window the menu parameter carries the control id, which later comes back in
// WM_COMMAND and WM_DRAWITEM. A null font skips WM_SETFONT, as for the progress bar and the
// owner-drawn buttons, which get their font in drawOwnerButton.
HWND makeControl(HWND parent, DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y,
                 int w, int h, int id, HFONT font) {
    HWND c = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (c && font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return c;
}

// Runs inside CreateWindowExW, so the brushes and fonts exist before the first paint. Positions
// are fixed client coordinates; those at the top leave room for the 150-pixel banner and the two
// texts that paintSetupWindow draws above the folder field at y 236.
void createSetupControls(HWND w) {
    applyDarkTitleBar(w);
    g_ui.windowBrush = CreateSolidBrush(kWindowBg);
    g_ui.bannerBrush = CreateSolidBrush(kBannerFallback);
    g_ui.fieldBrush = CreateSolidBrush(kFieldBg);
    g_ui.heading = makeFont(16, 600);
    g_ui.body = makeFont(15, 400);
    g_ui.small = makeFont(13, 400);
    g_ui.banner = static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(102), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (g_ui.banner) {
        BITMAP bm{};
        if (GetObjectW(g_ui.banner, sizeof bm, &bm)) {
            g_ui.bannerWidth = bm.bmWidth;
            g_ui.bannerHeight = bm.bmHeight;
        }
    }

    const DWORD tab = WS_TABSTOP;
    g_ui.folder = makeControl(w, WS_EX_CLIENTEDGE, L"EDIT", getDefaultInstallDir().c_str(), tab | ES_AUTOHSCROLL, 26,
                              236, 412, 28, IDC_FOLDER, g_ui.body);
    g_ui.browse = makeControl(w, 0, L"BUTTON", L"Browse...", tab | BS_OWNERDRAW, 446, 236, 92, 28, IDC_BROWSE, nullptr);
    g_ui.desktop = makeControl(w, 0, L"BUTTON", L"Create Desktop shortcut", tab | BS_AUTOCHECKBOX, 28, 280, 240, 22,
                               IDC_DESKTOP, g_ui.body);
    // The doubled ampersand shows as one; a single one would underline the next character as a
    // shortcut key.
    g_ui.startMenu = makeControl(w, 0, L"BUTTON", L"Create Start Menu shortcut && Uninstaller", tab | BS_AUTOCHECKBOX,
                                 28, 306, 320, 22, IDC_STARTMENU, g_ui.body);
    g_ui.launch = makeControl(w, 0, L"BUTTON", L"Launch Lumaro after installation", tab | BS_AUTOCHECKBOX, 28, 332,
                              300, 22, IDC_LAUNCH, g_ui.body);
    g_ui.progress = makeControl(w, 0, PROGRESS_CLASSW, L"", PBS_SMOOTH, 26, 372, 512, 16, IDC_PROGRESS, nullptr);
    g_ui.status = makeControl(w, 0, L"STATIC", L"Ready to install Lumaro v2.0.0 (Build 26.350.17).", SS_LEFT, 26, 394,
                              512, 20, IDC_STATUS, g_ui.small);
    g_ui.install = makeControl(w, 0, L"BUTTON", L"Install Lumaro", tab | BS_OWNERDRAW, 274, 426, 162, 36, IDC_INSTALL,
                               nullptr);
    g_ui.cancel = makeControl(w, 0, L"BUTTON", L"Cancel", tab | BS_OWNERDRAW, 446, 426, 92, 36, IDC_CANCEL, nullptr);

    for (HWND box : {g_ui.desktop, g_ui.startMenu, g_ui.launch}) {
        SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
        // A themed check box draws its label in the theme's colour, unreadable
        // on this dark window.
        SetWindowTheme(box, L" ", L" ");
    }
    // A themed progress bar ignores its colours: draw this one plain.
    SetWindowTheme(g_ui.progress, L" ", L" ");
    // The range makes the position a percentage, and WM_SETUP_PROGRESS passes its wp straight
    // through as that position.
    SendMessageW(g_ui.progress, PBM_SETRANGE32, 0, 100);
    SendMessageW(g_ui.progress, PBM_SETBARCOLOR, 0, RGB(0x2F, 0x9E, 0x44));
    SendMessageW(g_ui.progress, PBM_SETBKCOLOR, 0, RGB(0x28, 0x2C, 0x36));
}

void paintSetupWindow(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    // The whole client area has to be filled here because WM_ERASEBKGND reports the background as
    // done without drawing anything.
    FillRect(dc, &client, g_ui.windowBrush);

    RECT bannerRect = {0, 0, client.right, 150};
    if (g_ui.banner && g_ui.bannerWidth > 0 && g_ui.bannerHeight > 0) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, g_ui.banner);
        SetStretchBltMode(dc, HALFTONE);
        // HALFTONE stretching needs the brush origin set again after the mode is chosen, or the
        // brush pattern can be misaligned.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, 0, 0, client.right, 150, mem, 0, 0, g_ui.bannerWidth, g_ui.bannerHeight, SRCCOPY);
        // A bitmap must not stay selected when its memory DC is deleted, so the DC's original one
        // goes back first. g_ui.banner itself is kept for the next paint.
        SelectObject(mem, old);
        DeleteDC(mem);
    } else {
        FillRect(dc, &bannerRect, g_ui.bannerBrush);
    }

    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, g_ui.body);
    SetTextColor(dc, kDescriptionText);
    RECT description = {26, 164, client.right - 26, 208};
    DrawTextW(dc,
              L"Includes Steam & Other Launchers auto-scan, FSR/DLSS & Custom DLL Swapper,\nUniversal Controller "
              L"Remapper, SteamGridDB artwork, and Cross-PC Save Sync.",
              -1, &description, DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, g_ui.heading);
    SetTextColor(dc, kHeadingText);
    // TextOutW takes a character count, not a terminated string: 18 is the length of this label
    // and must change with it.
    TextOutW(dc, 26, 212, L"Destination Folder", 18);
    SelectObject(dc, oldFont);
    EndPaint(w, &ps);
}

// Serves Browse, Install and Cancel, told apart only by whether the id is IDC_INSTALL. Captions
// are read from the control each time, so changing Install to Finish needs only SetWindowTextW and
// a repaint.
void drawOwnerButton(const DRAWITEMSTRUCT* d) {
    bool isInstall = d->CtlID == IDC_INSTALL;
    bool disabled = (d->itemState & ODS_DISABLED) != 0;
    bool pressed = (d->itemState & ODS_SELECTED) != 0;
    COLORREF fillColour;
    // Disabled wins over pressed for the install button. The other buttons have no disabled fill;
    // when disabled, only their text colour changes.
    if (isInstall) fillColour = disabled ? RGB(0x2A, 0x4A, 0x30) : (pressed ? RGB(0x24, 0x82, 0x36) : RGB(0x2F, 0x9E, 0x44));
    else fillColour = pressed ? RGB(0x36, 0x3A, 0x44) : RGB(0x2D, 0x31, 0x3A);
    HBRUSH brush = CreateSolidBrush(fillColour);
    HPEN pen = CreatePen(PS_SOLID, 1, isInstall ? RGB(0x48, 0xCC, 0x66) : RGB(0x52, 0x58, 0x66));
    HGDIOBJ oldBrush = SelectObject(d->hDC, brush);
    HGDIOBJ oldPen = SelectObject(d->hDC, pen);
    const RECT& r = d->rcItem;
    RoundRect(d->hDC, r.left, r.top, r.right, r.bottom, 8, 8);
    // The pen and brush are created for each draw. They must be deselected before DeleteObject,
    // which otherwise fails and leaks a GDI object every time.
    SelectObject(d->hDC, oldPen);
    SelectObject(d->hDC, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);

    wchar_t text[129] = {};
    GetWindowTextW(d->hwndItem, text, 129);
    SetBkMode(d->hDC, TRANSPARENT);
    SetTextColor(d->hDC, disabled ? RGB(0xAA, 0xB4, 0xAE) : RGB(0xFF, 0xFF, 0xFF));
    HGDIOBJ oldFont = SelectObject(d->hDC, isInstall ? g_ui.heading : g_ui.body);
    // DrawTextW wants a writable rectangle, while d and its rcItem are const here.
    RECT tr = r;
    DrawTextW(d->hDC, text, -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(d->hDC, oldFont);
}

void onBrowse(HWND w) {
    if (g_ui.busy.load()) return;
    std::wstring chosen = browseForFolderModern(w, windowText(g_ui.folder, 520));
    if (chosen.empty()) return;
    std::wstring trimmed = withoutTrailingSeparators(chosen);
    // Keeps the install out of a general folder. Picking D:\Games appends the product's own folder
    // name, while a last component that already contains that name in any letter case is used
    // unchanged.
    if (lowerCase(fileNameOf(trimmed)).find(L"lumaro") == std::wstring::npos) chosen = joinPath(trimmed, L"Lumaro");
    SetWindowTextW(g_ui.folder, chosen.c_str());
}

// The choices are read on the window's thread before the worker starts, so later changes to the
// controls cannot affect a running install.
void onInstall(HWND w) {
    if (g_ui.busy.load()) return;
    InstallOptions o;
    o.installDir = absoluteFolder(windowText(g_ui.folder, 520));
    o.desktopShortcut = SendMessageW(g_ui.desktop, BM_GETCHECK, 0, 0) == BST_CHECKED;
    o.startMenuShortcut = SendMessageW(g_ui.startMenu, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // Has no check box: uninstall registration is requested for every install started from this
    // window.
    o.registerUninstall = true;
    o.launchAfterInstall = SendMessageW(g_ui.launch, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // The exchange both tests and sets the flag, so only the call that turns it from false to true
    // goes on to start a thread.
    if (g_ui.busy.exchange(true)) return;
    g_ui.chosenDir = o.installDir;
    setControlsEnabled(false);
    // Options and window handle are captured by value because onInstall returns while the thread
    // is still running.
    std::thread([o, w]() {
        std::wstring error;
        bool ok = performInstall(o, w, error);
        // The error text goes to the window's thread as a heap string, because error itself ends
        // with the lambda. onInstallDone takes ownership; on success the pointer is null.
        std::wstring* message = ok ? nullptr : new std::wstring(error);
        PostMessageW(w, WM_SETUP_DONE, ok ? 1 : 0, reinterpret_cast<LPARAM>(message));
    }).detach();
}

// On success the folder field, Browse and the shortcut boxes stay disabled, since their choices
// have been carried out. The launch box is enabled again because onFinish reads it only when
// clicked. On failure all inputs come back for another try.
void onInstallDone(HWND w, bool ok, std::wstring* message) {
    g_ui.busy.exchange(false);
    if (ok) {
        g_ui.finished = true;
        SetWindowTextW(g_ui.install, L"Finish");
        EnableWindow(g_ui.install, TRUE);
        EnableWindow(g_ui.launch, TRUE);
        SetWindowTextW(g_ui.cancel, L"Close");
        InvalidateRect(g_ui.install, nullptr, TRUE);
        InvalidateRect(g_ui.cancel, nullptr, TRUE);
    } else {
        // A null or empty message falls back to a general text, so the status line and the message
        // box are not blank.
        std::wstring text = message && !message->empty() ? *message : L"Installation failed.";
        SetWindowTextW(g_ui.status, text.c_str());
        SendMessageW(g_ui.progress, PBM_SETPOS, 0, 0);
        setControlsEnabled(true);
        MessageBoxW(w, text.c_str(), L"Lumaro Setup Error", MB_OK | MB_ICONERROR);
    }
    // Owned here since the worker posted it; deleting null, the success case, does nothing.
    delete message;
}

void onFinish(HWND w) {
    if (SendMessageW(g_ui.launch, BM_GETCHECK, 0, 0) == BST_CHECKED && !g_ui.chosenDir.empty())
        openLauncher(w, g_ui.chosenDir);
    DestroyWindow(w);
}

// The handles are set to null after deletion, so a repeated call finds nothing to delete.
void releaseSetupResources() {
    for (HGDIOBJ o : std::initializer_list<HGDIOBJ>{g_ui.heading, g_ui.body, g_ui.small, g_ui.banner,
                                                    g_ui.windowBrush, g_ui.bannerBrush, g_ui.fieldBrush})
        if (o) DeleteObject(o);
    g_ui.heading = g_ui.body = g_ui.small = nullptr;
    g_ui.banner = nullptr;
    g_ui.windowBrush = g_ui.bannerBrush = g_ui.fieldBrush = nullptr;
}

LRESULT CALLBACK SetupWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        createSetupControls(w);
        return 0;
    case WM_PAINT:
        paintSetupWindow(w);
        return 0;
    // Claiming the erase is done avoids a flash of background before WM_PAINT fills the window.
    case WM_ERASEBKGND:
        return 1;
    case WM_DRAWITEM:
        drawOwnerButton(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
    case WM_CTLCOLOREDIT: {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetBkColor(dc, kFieldBg);
        SetTextColor(dc, kFieldText);
        // Windows fills the rest of the field with the returned brush, so it must match the text
        // background set above. The brush stays owned by g_ui and is reused for each request.
        return reinterpret_cast<LRESULT>(g_ui.fieldBrush);
    }
    // Covers the status line and check boxes as well as static text; only the status line gets its
    // own text colour.
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wp);
        // A disabled edit control asks with this message too.
        if (reinterpret_cast<HWND>(lp) == g_ui.folder) {
            SetBkColor(dc, kFieldBg);
            SetTextColor(dc, kFieldText);
            return reinterpret_cast<LRESULT>(g_ui.fieldBrush);
        }
        SetBkColor(dc, kWindowBg);
        SetTextColor(dc, reinterpret_cast<HWND>(lp) == g_ui.status ? kStatusText : kCheckText);
        return reinterpret_cast<LRESULT>(g_ui.windowBrush);
    }
    case WM_COMMAND:
        // The edit field also sends WM_COMMAND, for instance on each text change. Those
        // notifications go to the default handler.
        if (HIWORD(wp) != BN_CLICKED) break;
        switch (LOWORD(wp)) {
        case IDC_BROWSE:
            onBrowse(w);
            return 0;
        case IDC_INSTALL:
            if (g_ui.finished) onFinish(w);
            else onInstall(w);
            return 0;
        case IDC_CANCEL:
            // Ignored while installing: destroying the window would end the message loop under a
            // worker that still posts to it. WM_CLOSE follows the same rule for the title bar
            // button.
            if (!g_ui.busy.load()) DestroyWindow(w);
            return 0;
        }
        break;
    case WM_SETUP_PROGRESS:
        SendMessageW(g_ui.progress, PBM_SETPOS, wp, 0);
        // A zero lp moves the bar and leaves the status text as it was. The text is only read
        // here, not freed, unlike the string that comes with WM_SETUP_DONE.
        if (lp) SetWindowTextW(g_ui.status, reinterpret_cast<const wchar_t*>(lp));
        return 0;
    case WM_SETUP_DONE:
        onInstallDone(w, wp != 0, reinterpret_cast<std::wstring*>(lp));
        return 0;
    case WM_CLOSE:
        if (!g_ui.busy.load()) DestroyWindow(w);
        return 0;
    case WM_DESTROY:
        releaseSetupResources();
        // Puts WM_QUIT in the queue, which makes GetMessageW return 0 and ends the loop in
        // runSetupWindow.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

}  // namespace

int runSetupWindow(HINSTANCE instance, int showCommand) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    // The single-threaded apartment is what the shell's folder dialog needs. The result is
    // remembered because CoUninitialize may only balance a successful call.
    bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = SetupWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"LumaroSetupWizardClass";
    RegisterClassExW(&wc);

    const int width = 580, height = 516;
    // Centres the outer window on the primary screen: at 1920 by 1080, x is (1920 - 580) / 2 = 670
    // and y is (1080 - 516) / 2 = 282.
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    // The style leaves out the sizing border and maximise box, because the controls have fixed
    // positions and are not laid out again.
    HWND w = CreateWindowExW(0, wc.lpszClassName, L"Lumaro Setup  |  Build 26.350.17",
                             WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x, y, width, height, nullptr,
                             nullptr, instance, nullptr);
    if (w) {
        ShowWindow(w, showCommand);
        UpdateWindow(w);
        MSG m;
        // Comparing with 0 also ends the loop on -1, the error result, which a plain truth test
        // would treat as a message. The function returns 0 on every path, even when the window
        // could not be created.
        while (GetMessageW(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    if (com) CoUninitialize();
    return 0;
}

}  // namespace setup
