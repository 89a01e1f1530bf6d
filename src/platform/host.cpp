// Host services (see host.h).
//
// Sections: text, host identity, user folders, clipboard, dialogs, files,
// window, time and sizes.

#include "platform/host.h"

#include <windows.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace ql {

// --- Text ---

std::wstring utf8ToWide(const std::string& text) {
    if (text.empty()) return {};
    // The first call only measures, the second fills. Because the length is passed explicitly, no
    // terminator is counted and embedded zero characters survive, which a -1 length would cut off.
    // Empty input has to return earlier, since the call rejects a length of 0.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), out.data(), n);
    return out;
}

// Mirror of utf8ToWide with the same measure-then-fill steps; n counts bytes here, so one wide
// character can need up to three.
std::string wideToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), out.data(), n, nullptr, nullptr);
    return out;
}

// --- Host identity ---

std::string portableRootFromModulePath(const std::string& modulePath) {
    // Works on the text alone and does not touch the disk: "C:\Games\app.exe" gives "C:\Games".
    // The detour through wide text keeps non-ASCII folder names out of the ANSI code page.
    std::filesystem::path p(utf8ToWide(modulePath));
    return wideToUtf8(p.parent_path().wstring());
}

std::string getPortableRoot() {
    wchar_t buf[520] = {};
    DWORD n = GetModuleFileNameW(nullptr, buf, 520);
    // A return equal to the buffer size means the path was cut short, so 520 is refused along with
    // 0. Both cases fall through to the current directory.
    if (n > 0 && n < 520) {
        std::string root = portableRootFromModulePath(wideToUtf8(std::wstring(buf, n)));
        if (!root.empty()) return root;
    }
    std::error_code ec;
    return wideToUtf8(std::filesystem::current_path(ec).wstring());
}

namespace {
std::atomic<int> g_wineState{-1};  // -1 not tested, 0 no, 1 yes
}

// The answer cannot change while the process runs, so it is worked out once. Threads that arrive
// together may each run the test, but they store the same value, so no lock is needed.
bool isRunningUnderWine() {
    int s = g_wineState.load();
    if (s >= 0) return s == 1;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and the Windows one does not, so its mere presence is the
    // test; it is not called.
    bool wine = ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    g_wineState.store(wine ? 1 : 0);
    return wine;
}

// Constant, because this is a Win32 program even on a Linux host; that case is told apart by
// isRunningUnderWine.
bool isLinuxPlatform() { return false; }

std::string getSystemDirectory() {
    wchar_t buf[MAX_PATH + 1] = {};
    UINT n = GetSystemDirectoryW(buf, MAX_PATH + 1);
    // A result above MAX_PATH is the size the call would have needed, not a length written to buf,
    // so it must not be used to build the string.
    if (n == 0 || n > MAX_PATH) return "C:\\Windows\\System32";
    return wideToUtf8(std::wstring(buf, n));
}

// Gives a full path, so that a program started by it is not searched for in the current folder or
// along PATH.
std::string systemProgramPath(const std::string& exeName) {
    std::string dir = getSystemDirectory();
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    return dir + exeName;
}

namespace {
std::string knownFolder(REFKNOWNFOLDERID id) {
    PWSTR p = nullptr;
    std::string out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &p)) && p) out = wideToUtf8(p);
    // The buffer belongs to the caller and is released by the COM allocator. On failure the result
    // stays empty, which the user folder functions take as the sign to use their next source.
    if (p) CoTaskMemFree(p);
    return out;
}

// Returns whether the variable exists, not whether it has text: one that is set but empty gives
// true and an empty value. The last error is cleared first so that a stale code from an earlier
// call is not read as this call's answer.
bool readEnv(const wchar_t* name, std::string& value) {
    SetLastError(0);
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) {
        value.clear();
        return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    }
    std::wstring buf(n, L'\0');
    DWORD m = GetEnvironmentVariableW(name, buf.data(), n);
    // n counts the terminator but m does not, so a good read has m < n. If the variable grew
    // between the two calls, m is the new needed size and the value is given as empty.
    buf.resize(m < n ? m : 0);
    value = wideToUtf8(buf);
    return true;
}
}  // namespace

bool readEnvironmentVariable(const std::string& name, std::string& value) {
    return readEnv(utf8ToWide(name).c_str(), value);
}

// Reads the system state in one place, so that the functions ending in From can work on plain
// values. Whether USERPROFILE exists is kept apart from its text, as the text alone cannot tell
// unset from empty.
HostInputs HostInputs::fromSystem() {
    HostInputs in;
    in.underWine = isRunningUnderWine();
    in.knownProfileDir = knownFolder(FOLDERID_Profile);
    in.hasUserProfileEnv = readEnv(L"USERPROFILE", in.userProfileEnv);
    in.knownDocumentsDir = knownFolder(FOLDERID_Documents);
    in.systemDir = getSystemDirectory();
    readEnv(L"PATH", in.pathEnv);
    return in;
}

// --- User folders ---

std::string userHomeDirFrom(const HostInputs& in) {
    // The known folder wins over the environment, which a parent process can change. Without
    // either, the result is empty.
    if (!in.knownProfileDir.empty()) return in.knownProfileDir;
    if (in.hasUserProfileEnv) return in.userProfileEnv;
    return {};
}

std::string userDocumentsDirFrom(const HostInputs& in) {
    if (!in.knownDocumentsDir.empty()) return in.knownDocumentsDir;
    return userHomeDirFrom(in) + "\\Documents";
}

std::string getUserHomeDir() { return userHomeDirFrom(HostInputs::fromSystem()); }
std::string getUserDocumentsDir() { return userDocumentsDirFrom(HostInputs::fromSystem()); }

// --- Clipboard ---

void copyTextToClipboard(const std::string& text) {
    // Gives up silently when another window holds the clipboard; its old content then stays. After
    // this point every path has to reach CloseClipboard, or other programs stay locked out.
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    std::wstring w = utf8ToWide(text);
    // CF_UNICODETEXT needs a terminating zero, hence the extra character: "abc" takes 4 * 2 = 8
    // bytes.
    size_t bytes = (w.size() + 1) * sizeof(wchar_t);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (mem) {
        void* dst = GlobalLock(mem);
        if (dst) {
            memcpy(dst, w.c_str(), bytes);
            GlobalUnlock(mem);
            // On success the system owns the memory, and freeing it here would pull it from under
            // the clipboard. Only a refused block is still ours to free.
            if (!SetClipboardData(CF_UNICODETEXT, mem)) GlobalFree(mem);
        } else {
            GlobalFree(mem);
        }
    }
    CloseClipboard();
}

// --- Dialogs ---

std::vector<DialogFilterRow> fileDialogFilterRows(const std::string& filterName, const std::string& filterPattern) {
    // Row order matters: browseFileDialog preselects the first row, the caller's filter, and the
    // second lets the user get past it.
    std::vector<DialogFilterRow> rows;
    rows.push_back({filterName.empty() ? "All Files" : filterName, filterPattern.empty() ? "*.*" : filterPattern});
    rows.push_back({"All Files (*.*)", "*.*"});
    return rows;
}

// The classic dialog wants name and pattern pairs, each ended by a zero, with one more zero after
// the last. The zeros are appended one by one because a literal with zeros inside would be cut at
// the first. Example: "Programs", 0, "*.exe", 0, "All Files (*.*)", 0, "*.*", 0, 0.
std::wstring classicDialogFilter(const std::string& filterName, const std::string& filterPattern) {
    std::wstring f;
    f += utf8ToWide(filterName);
    f += L'\0';
    f += utf8ToWide(filterPattern);
    f += L'\0';
    f += L"All Files (*.*)";
    f += L'\0';
    f += L"*.*";
    f += L'\0';
    f += L'\0';
    return f;
}

namespace {

// Balances COM initialisation for one dialog call. A thread that already has COM in this mode
// still reports success and needs its matching uninitialise; a thread set up in another mode
// reports failure and must not be uninitialised here.
struct ComScope {
    bool ok;
    ComScope() { ok = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)); }
    ~ComScope() {
        if (ok) CoUninitialize();
    }
};

// A folder that is empty, missing or unreadable is no error: the dialog then opens where it would
// have anyway. The shell item is released here once it has been handed to SetFolder.
void setDialogFolder(IFileOpenDialog* dlg, const std::string& initialFolder) {
    if (initialFolder.empty()) return;
    IShellItem* item = nullptr;
    if (SUCCEEDED(SHCreateItemFromParsingName(utf8ToWide(initialFolder).c_str(), nullptr, IID_PPV_ARGS(&item))) && item) {
        dlg->SetFolder(item);
        item->Release();
    }
}

// The dialog shown on this thread, for cancelOpenFileDialog.
thread_local IFileOpenDialog* t_openDialog = nullptr;

std::string showAndGetPath(IFileOpenDialog* dlg) {
    std::string out;
    // The pointer is set only while Show runs. Show handles messages on this thread, so code run
    // from them can reach cancelOpenFileDialog; clearing it straight afterwards keeps that
    // function from using a dialog the caller is about to release.
    t_openDialog = dlg;
    const HRESULT shown = dlg->Show(nullptr);
    t_openDialog = nullptr;
    // Cancelling also arrives as a failed result, so callers see an empty path both for "nothing
    // chosen" and for an error.
    if (FAILED(shown)) return out;
    IShellItem* item = nullptr;
    if (SUCCEEDED(dlg->GetResult(&item)) && item) {
        PWSTR p = nullptr;
        // Only items with a real file system path give a name here; for others the result stays
        // empty.
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &p)) && p) {
            out = wideToUtf8(p);
            CoTaskMemFree(p);
        }
        item->Release();
    }
    return out;
}

std::string classicFileDialog(const std::string& title, const std::string& filterName, const std::string& filterPattern) {
    std::wstring filter = classicDialogFilter(filterName, filterPattern);
    std::wstring wtitle = utf8ToWide(title);
    // The buffer has to start with a zero, because the dialog reads its content as the file name
    // to show first.
    std::wstring file(4096, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = (DWORD)file.size();
    ofn.lpstrTitle = wtitle.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&ofn)) return {};
    // Going through c_str() stops at the first zero, which drops the unused rest of the 4096
    // characters.
    return wideToUtf8(file.c_str());
}

}  // namespace

std::string browseFileDialog(const std::string& title, const std::string& filterName, const std::string& filterPattern,
                             const std::string& initialFolder) {
    // Declared before the dialog pointer is used, so COM is shut down only after the Release
    // further down. If the modern dialog cannot be made, the classic one takes over; it gets no
    // start folder.
    ComScope com;
    IFileOpenDialog* dlg = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dlg))) || !dlg)
        return classicFileDialog(title, filterName, filterPattern);
    std::string out;
    FILEOPENDIALOGOPTIONS opts = 0;
    dlg->GetOptions(&opts);
    // The new flags are added to the dialog's defaults rather than replacing them. FOS_NOCHANGEDIR
    // keeps browsing from moving the current directory, which getPortableRoot may fall back on.
    dlg->SetOptions(opts | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR);
    dlg->SetTitle(utf8ToWide(title).c_str());
    setDialogFolder(dlg, initialFolder);
    std::vector<DialogFilterRow> rows = fileDialogFilterRows(filterName, filterPattern);
    // The filter specs hold bare pointers into these strings, so all texts are stored before the
    // first pointer is taken: a growing vector would move the strings and leave the pointers
    // dangling. Row i has its name at i * 2 and its pattern at i * 2 + 1, and the vector has to
    // outlive SetFileTypes.
    std::vector<std::wstring> texts;
    for (const DialogFilterRow& r : rows) {
        texts.push_back(utf8ToWide(r.name));
        texts.push_back(utf8ToWide(r.pattern));
    }
    std::vector<COMDLG_FILTERSPEC> specs;
    for (size_t i = 0; i < rows.size(); ++i) specs.push_back({texts[i * 2].c_str(), texts[i * 2 + 1].c_str()});
    dlg->SetFileTypes((UINT)specs.size(), specs.data());
    // This index counts from 1, so 1 is the caller's own filter.
    dlg->SetFileTypeIndex(1);
    out = showAndGetPath(dlg);
    dlg->Release();
    return out;
}

// Works only from the thread that shows the dialog, since the pointer is thread-local; elsewhere,
// or with no dialog open, it does nothing. The failure code given to Close comes back from Show,
// so showAndGetPath returns an empty path as for a user's cancel.
void cancelOpenFileDialog() {
    if (t_openDialog) t_openDialog->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
}

std::string browseFolderDialog(const std::string& title, const std::string& initialFolder) {
    ComScope com;
    IFileOpenDialog* dlg = nullptr;
    // There is no classic fallback for folders: a dialog that cannot be made looks the same to the
    // caller as a cancelled one.
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dlg))) || !dlg)
        return {};
    FILEOPENDIALOGOPTIONS opts = 0;
    dlg->GetOptions(&opts);
    // FOS_PICKFOLDERS turns the file dialog into a folder picker, so it needs no filter rows.
    dlg->SetOptions(opts | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
    dlg->SetTitle(utf8ToWide(title).c_str());
    setDialogFolder(dlg, initialFolder);
    std::string out = showAndGetPath(dlg);
    dlg->Release();
    return out;
}

// --- Files ---

std::string readPeFileVersion(const std::string& path) {
    // Returns the fixed numeric version as "a.b.c.d", or an empty string when the file has no
    // version resource or cannot be read.
    std::wstring wp = utf8ToWide(path);
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(wp.c_str(), &handle);
    if (size == 0) return {};
    std::vector<unsigned char> block(size, 0);
    if (!GetFileVersionInfoW(wp.c_str(), 0, size, block.data())) return {};
    // VerQueryValueW points this into block, so it must not be freed and is valid only while block
    // lives.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(block.data(), L"\\", (void**)&info, &len) || !info || len < sizeof(VS_FIXEDFILEINFO))
        return {};
    // A version of all zeros is treated as not filled in and reported as none.
    if (info->dwFileVersionMS == 0 && info->dwFileVersionLS == 0) return {};
    char buf[64];
    snprintf(buf, sizeof buf, "%u.%u.%u.%u", (unsigned)HIWORD(info->dwFileVersionMS),
             (unsigned)LOWORD(info->dwFileVersionMS), (unsigned)HIWORD(info->dwFileVersionLS),
             (unsigned)LOWORD(info->dwFileVersionLS));
    return buf;
}

// Returns the first listed font that exists, so the arrays are in order of preference. Only
// existence is tested; whether the file loads as a font is left to the caller.
std::string findSystemUIFontIn(const std::string& fontsDir, bool bold) {
    static const char* const kBold[] = {"seguisb.ttf", "segoeuib.ttf", "arialbd.ttf"};
    static const char* const kRegular[] = {"segoeui.ttf", "arial.ttf"};
    std::string dir = fontsDir;
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    auto tryList = [&](const char* const* names, size_t count) -> std::string {
        for (size_t i = 0; i < count; ++i) {
            std::string candidate = dir + names[i];
            if (GetFileAttributesW(utf8ToWide(candidate).c_str()) != INVALID_FILE_ATTRIBUTES) return candidate;
        }
        return {};
    };
    // The counts are written by hand and have to follow the arrays above when a name is added or
    // removed.
    return bold ? tryList(kBold, 3) : tryList(kRegular, 2);
}

// Under Wine the Windows font folder is usually empty: the Linux desktop's
// own sans-serif fonts (through drive Z:) stand in, so the interface does not
// fall back to the tiny built-in bitmap font.
static std::string findLinuxUIFont(bool bold) {
    static const char* const kBold[] = {
        "Z:\\usr\\share\\fonts\\truetype\\noto\\NotoSans-Bold.ttf",
        "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans-Bold.ttf",
        "Z:\\usr\\share\\fonts\\truetype\\liberation\\LiberationSans-Bold.ttf",
        "Z:\\usr\\share\\fonts\\dejavu\\DejaVuSans-Bold.ttf",
    };
    static const char* const kRegular[] = {
        "Z:\\usr\\share\\fonts\\truetype\\noto\\NotoSans-Regular.ttf",
        "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf",
        "Z:\\usr\\share\\fonts\\truetype\\liberation\\LiberationSans-Regular.ttf",
        "Z:\\usr\\share\\fonts\\dejavu\\DejaVuSans.ttf",
    };
    // Both arrays need the same number of entries: with different lengths the conditional
    // expression decays to a plain pointer, which a range-based for cannot walk, and the build
    // breaks.
    for (const char* candidate : bold ? kBold : kRegular) {
        if (GetFileAttributesW(utf8ToWide(candidate).c_str()) != INVALID_FILE_ATTRIBUTES) return candidate;
    }
    return {};
}

namespace {
bool fileExists(const std::string& path) {
    return GetFileAttributesW(utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}
}  // namespace

// Gives at most one font per row, in row order, so up to four from the Windows folder and up to
// four more with the Linux list. Rows with no font installed are skipped, and the result may be
// empty.
std::vector<std::string> findFallbackFontsIn(const std::string& fontsDir, bool withLinuxFonts) {
    // Each row: one script's fonts, best first; the first that exists serves.
    static const std::vector<std::vector<const char*>> kWindows = {
        {"YuGothM.ttc", "meiryo.ttc", "msgothic.ttc"},  // Japanese
        {"msyh.ttc", "simsun.ttc"},                     // Chinese
        {"malgun.ttf", "gulim.ttc"},                    // Korean
        {"LeelawUI.ttf", "tahoma.ttf"},                 // Thai
    };  // the UI font itself (Segoe UI, Arial) has Arabic, Greek and Cyrillic
    static const std::vector<std::vector<const char*>> kLinux = {
        {"Z:\\usr\\share\\fonts\\opentype\\noto\\NotoSansCJK-Regular.ttc",
         "Z:\\usr\\share\\fonts\\truetype\\droid\\DroidSansFallbackFull.ttf"},
        {"Z:\\usr\\share\\fonts\\truetype\\noto\\NotoSansThai-Regular.ttf",
         "Z:\\usr\\share\\fonts\\truetype\\tlwg\\Loma.ttf"},
        {"Z:\\usr\\share\\fonts\\truetype\\noto\\NotoSansArabic-Regular.ttf"},
        {"Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf",
         "Z:\\usr\\share\\fonts\\dejavu\\DejaVuSans.ttf"},
    };
    std::string dir = fontsDir;
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    std::vector<std::string> found;
    // Ends at the first file that exists, even when that path is already in the list; the return
    // sits outside the duplicate test so that a repeated font does not bring in the row's second
    // choice.
    auto pick = [&found](const std::vector<const char*>& row, const std::string& prefix) {
        for (const char* name : row) {
            const std::string path = prefix + name;
            if (!fileExists(path)) continue;
            if (std::find(found.begin(), found.end(), path) == found.end()) found.push_back(path);
            return;
        }
    };
    // Windows rows hold bare file names and need the folder in front; the Linux rows are full
    // paths and get an empty prefix.
    for (const auto& row : kWindows) pick(row, dir);
    if (withLinuxFonts)
        for (const auto& row : kLinux) pick(row, "");
    return found;
}

std::vector<std::string> findFallbackFonts() {
    return findFallbackFontsIn("C:\\Windows\\Fonts", isRunningUnderWine());
}

// The Windows folder is tried first even under Wine, so fonts installed in the prefix win over
// those of the Linux desktop.
std::string findSystemUIFont(bool bold) {
    std::string found = findSystemUIFontIn("C:\\Windows\\Fonts", bold);
    if (found.empty() && isRunningUnderWine()) found = findLinuxUIFont(bold);
    return found;
}

// --- Window ---

uint32_t titleBarCaptionColor(uint8_t r, uint8_t g, uint8_t b) {
    // Packs the colour as a Win32 COLORREF, with red in the lowest byte: (242, 244, 247) becomes
    // 0x00F7F4F2.
    return (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)b << 16);
}

uint32_t titleBarTextColor(bool dark) {
    return dark ? titleBarCaptionColor(242, 244, 247) : titleBarCaptionColor(24, 26, 30);
}

// True only when the system took both the caption and the text colour, so a caller can tell when
// the title bar kept its standard look.
bool applyNativeTitleBarColor(void* window, uint8_t r, uint8_t g, uint8_t b, bool dark) {
    HWND hwnd = (HWND)window;
    if (!hwnd || !IsWindow(hwnd)) return false;
    // Loaded from the system folder only, never from the launcher's folder.
    HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dwm) return false;
    using SetAttr = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    auto setAttr = (SetAttr)(void*)GetProcAddress(dwm, "DwmSetWindowAttribute");
    bool applied = false;
    if (setAttr) {
        BOOL darkValue = dark ? TRUE : FALSE;
        // If the first attribute number is refused, the same value is tried under the second.
        // Neither outcome counts towards the returned result.
        if (FAILED(setAttr(hwnd, 20, &darkValue, sizeof darkValue))) setAttr(hwnd, 19, &darkValue, sizeof darkValue);
        DWORD caption = titleBarCaptionColor(r, g, b);
        DWORD textColor = titleBarTextColor(dark);
        // Each outcome is stored before the two are combined, so the text colour is set even when
        // the caption colour was refused.
        const bool captionTaken = SUCCEEDED(setAttr(hwnd, 35, &caption, sizeof caption));
        const bool textTaken = SUCCEEDED(setAttr(hwnd, 36, &textColor, sizeof textColor));
        applied = captionTaken && textTaken;
    }
    // Undoes this call's own load. setAttr points into the library and must not be used after
    // this.
    FreeLibrary(dwm);
    return applied;
}

// --- Time and sizes ---

int64_t nowEpochSeconds() { return (int64_t)std::time(nullptr); }

namespace {
// Uses the machine's local time zone. A time that cannot be converted, or text that does not fit
// in 64 bytes, gives an empty string.
std::string formatLocal(int64_t epochSeconds, const char* fmt) {
    time_t t = (time_t)epochSeconds;
    struct tm tmv{};
    if (localtime_s(&tmv, &t) != 0) return {};
    char buf[64];
    size_t n = strftime(buf, sizeof buf, fmt, &tmv);
    return std::string(buf, n);
}
}  // namespace

std::string formatTimestamp(int64_t epochSeconds) {
    if (epochSeconds <= 0) return "Never";
    return formatLocal(epochSeconds, "%b %d, %Y  %H:%M");
}

// Has no colons, which Windows forbids in file names, and runs from year to second with fixed
// widths, so sorting by name also sorts by time.
std::string formatDateSlug(int64_t epochSeconds) { return formatLocal(epochSeconds, "%Y-%m-%d_%H-%M-%S"); }

// Seconds are cut off, not rounded: 59 gives "<1m", 3599 gives "59m" and 3660 gives "1h 1m". Hours
// do not roll over into days, so 90000 gives "25h 0m".
std::string formatPlaytime(int64_t s) {
    char buf[64];
    if (s == 0) return "0m";
    if (s < 60) return "<1m";
    if (s < 3600) {
        snprintf(buf, sizeof buf, "%lldm", (long long)(s / 60));
    } else {
        snprintf(buf, sizeof buf, "%lldh %lldm", (long long)(s / 3600), (long long)((s / 60) % 60));
    }
    return buf;
}

// Units step by 1024 and the limit is tested before rounding: 1536 gives "1.5 KB", while 1048575
// is still below the next step and gives "1024.0 KB".
std::string formatFileSize(uint64_t n) {
    char buf[64];
    if (n < 1024ULL)
        snprintf(buf, sizeof buf, "%llu B", (unsigned long long)n);
    else if (n < 1048576ULL)
        snprintf(buf, sizeof buf, "%.1f KB", (double)n / 1024.0);
    else if (n < 1073741824ULL)
        snprintf(buf, sizeof buf, "%.1f MB", (double)n / 1048576.0);
    else
        snprintf(buf, sizeof buf, "%.2f GB", (double)n / 1073741824.0);
    return buf;
}

// --- Processes ---

namespace {

// Joins the two 32-bit halves of the creation time into one number that can be compared directly.
// The other three times are not used, but the call needs a place for each. On failure the caller's
// value is left untouched.
bool creationTimeOf(HANDLE process, uint64_t& time) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
    time = (uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return true;
}

}  // namespace

// The id alone does not identify a process, because Windows hands ids out again after a process
// ends; the creation time tells two holders of the same id apart. The handle from
// GetCurrentProcess is a pseudo handle and needs no closing.
ProcessStamp currentProcessStamp() {
    ProcessStamp stamp;
    stamp.processId = GetCurrentProcessId();
    creationTimeOf(GetCurrentProcess(), stamp.creationTime);
    return stamp;
}

// Answers whether the very process that made the stamp still runs. Id 0 counts as no process. A
// creation time of 0 means it was not known, and then a running process with that id is enough.
bool processStampIsRunning(const ProcessStamp& stamp) {
    if (stamp.processId == 0) return false;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, stamp.processId);
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to look at
    DWORD code = 0;
    uint64_t created = 0;
    // Opening the process does not prove it runs: an ended process can still be opened while
    // someone holds a handle to it, so the exit code is checked as well.
    bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    // A process whose times cannot be read is taken for the writer.
    if (running && stamp.creationTime != 0 && creationTimeOf(h, created)) running = created == stamp.creationTime;
    CloseHandle(h);
    return running;
}

}  // namespace ql
