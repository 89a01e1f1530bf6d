#pragma once
// Host services: the launcher's contact with Windows (or Wine / Proton).
// All strings are UTF-8; UTF-16 is used only at the Win32 call.
// None of these functions throws: failures come back as empty results.

#include <cstdint>
#include <string>
#include <vector>

namespace ql {

// --- Text ---
std::wstring utf8ToWide(const std::string& text);
std::string wideToUtf8(const std::wstring& text);

// --- Host identity ---
// Folder of the running executable, without a trailing separator except for
// a drive root ("E:\" for E:\Lumaro.exe). Falls back to the current directory.
std::string getPortableRoot();
// The folder part of a module path by the rule above (empty when it has none).
std::string portableRootFromModulePath(const std::string& modulePath);

// True under Wine or Proton (ntdll exports wine_get_version). Cached on first use.
bool isRunningUnderWine();
// The build's platform flag; false in the Windows build.
bool isLinuxPlatform();

// The Windows system folder (GetSystemDirectoryW), e.g. "C:\windows\system32".
std::string getSystemDirectory();
// Full path of a program in the system folder ("tar.exe" -> "C:\windows\system32\tar.exe").
// Programs are always started this way, never by a bare name that the
// loader would look up in the launcher's own folder first.
std::string systemProgramPath(const std::string& exeName);

// An environment variable of the launcher; false (value empty) when unset.
bool readEnvironmentVariable(const std::string& name, std::string& value);

// What the host-dependent branches of the platform code read. fromSystem()
// reads the real host; tests fill one by hand to take the Windows branches
// under Wine (where isRunningUnderWine() is always true).
struct HostInputs {
    bool underWine = false;
    std::string knownProfileDir;     // known folder Profile; empty when it failed
    bool hasUserProfileEnv = false;  // USERPROFILE set?
    std::string userProfileEnv;      // its value
    std::string knownDocumentsDir;   // known folder Documents; empty when it failed
    std::string systemDir;           // GetSystemDirectoryW
    std::string pathEnv;             // PATH

    static HostInputs fromSystem();
};

// --- Processes ---
// Who wrote something that outlives a run (a marker file, a temporary
// folder): the process id with that process's creation time, so that a
// later process given the same id does not pass for the writer.
struct ProcessStamp {
    uint32_t processId = 0;
    uint64_t creationTime = 0;  // FILETIME ticks (100 ns since 1601)
};
ProcessStamp currentProcessStamp();
// True while the process the stamp names runs: same id and same creation
// time (any creation time when it is 0, unknown). A process that exists but
// cannot be asked counts as running.
bool processStampIsRunning(const ProcessStamp& stamp);

// --- User folders ---
std::string getUserHomeDir();
std::string getUserDocumentsDir();
std::string userHomeDirFrom(const HostInputs& in);
std::string userDocumentsDirFrom(const HostInputs& in);

// --- Clipboard and dialogs ---
void copyTextToClipboard(const std::string& text);

struct DialogFilterRow {
    std::string name;
    std::string pattern;
};
// Rows offered by the item file dialog: (name, pattern) with "All Files" /
// "*.*" in place of empty parts, then ("All Files (*.*)", "*.*").
std::vector<DialogFilterRow> fileDialogFilterRows(const std::string& filterName,
                                                  const std::string& filterPattern);
// Filter text of the classic open-file dialog: name, pattern, "All Files (*.*)",
// "*.*", each ended by a zero character, plus a final zero.
std::wstring classicDialogFilter(const std::string& filterName, const std::string& filterPattern);

std::string browseFileDialog(const std::string& title, const std::string& filterName,
                             const std::string& filterPattern, const std::string& initialFolder);
std::string browseFolderDialog(const std::string& title, const std::string& initialFolder);
// Ends the file or folder dialog open on the calling thread as if cancelled
// (its call returns an empty path); nothing when none is open. A close of the
// main window arrives inside the dialog's own message loop and would
// otherwise wait until the user answers the dialog.
void cancelOpenFileDialog();

// --- Files ---
// "a.b.c.d" from the version resource's fixed file information; empty when
// there is none or it is 0.0.0.0.
std::string readPeFileVersion(const std::string& path);

// First existing UI font file ("C:\Windows\Fonts\segoeui.ttf", ...), else empty.
std::string findSystemUIFont(bool bold);
// Same rule over another Fonts folder (tests use a throw-away one).
std::string findSystemUIFontIn(const std::string& fontsDir, bool bold);
// Font files for the characters the UI font lacks (Japanese, Chinese,
// Korean, Thai, Arabic, ...), in the order to try them: one per script from
// the Windows Fonts folder, then under Wine the Linux desktop's through Z:.
// Only files that exist; no file twice.
std::vector<std::string> findFallbackFonts();
std::vector<std::string> findFallbackFontsIn(const std::string& fontsDir, bool withLinuxFonts);

// --- Window ---
// Tints the native title bar through DWM (HWND passed as an opaque pointer).
// True when the host took the caption and text colours; false for no window
// or a host without them.
bool applyNativeTitleBarColor(void* window, uint8_t r, uint8_t g, uint8_t b, bool dark);
// The COLORREF values used for the caption and its text.
uint32_t titleBarCaptionColor(uint8_t r, uint8_t g, uint8_t b);
uint32_t titleBarTextColor(bool dark);

// --- Time and sizes ---
int64_t nowEpochSeconds();
std::string formatTimestamp(int64_t epochSeconds);  // "Mar 05, 2025  14:07", "Never" for <= 0
std::string formatDateSlug(int64_t epochSeconds);   // "2025-03-05_14-07-09" (local time)
std::string formatPlaytime(int64_t seconds);        // "0m", "<1m", "59m", "2h 2m"
std::string formatFileSize(uint64_t bytes);         // "1023 B", "1.0 KB", "1.00 GB"

}  // namespace ql
