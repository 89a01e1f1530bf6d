#pragma once
// The bridge to the Linux host when the launcher runs under Wine or Proton:
// Z: paths to Linux paths, the host's bash, the generated launcher scripts in
// the portable "linux" folder, and opening folders / web pages on the desktop.
//
// Text put into a script or a bash command line is always written in the
// single-quote form (shSingleQuoteLocal); only launch arguments and emulator
// arguments are shell words and go in unchanged.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ql {

struct GameEntry;

// Z:\home\deck -> /home/deck; "http://", "https://", "steam://" unchanged;
// other drives keep their letter (C:\Games -> C:/Games); empty -> "/".
std::string wineToUnixPath(const std::string& path);

// The Linux path bash must be given for a Windows path. Under Wine a path on
// a drive other than Z: is mapped through Wine itself (the usual case for a
// portable root installed under Wine); everything else as wineToUnixPath.
std::string hostUnixPath(const std::string& windowsPath);
// Wine's own Linux name of a Windows path (wine_get_unix_file_name); missing
// trailing parts are mapped through their deepest existing parent. False when
// not under Wine or when Wine cannot map it.
bool wineUnixFileName(const std::string& windowsPath, std::string& unixPath);

// 'text' with every ' written as '\''.
std::string shSingleQuoteLocal(const std::string& text);

// A Flatpak application id in reverse-domain form: non-empty, only ASCII
// letters, digits, '_', '-' and '.', not starting with '-' (so it can never
// turn into an option of "flatpak run"). Checked when scanned and at launch.
bool isReverseDomainAppId(const std::string& appId);

// What the bridge reads of the host. detect() reads the real one; tests fill
// it by hand (no bash, or a plain-Windows host while running under Wine).
struct LinuxHost {
    bool underWine = false;
    std::vector<std::string> bashCandidates;  // Windows form, tried in order

    static LinuxHost detect();  // isRunningUnderWine(), Z:\bin\bash ... Z:\usr\bin\sh
};

// First existing bash candidate (any kind of entry), or empty. Never cached.
std::wstring findHostBash();
std::wstring findHostBash(const LinuxHost& host);

// NAME=VALUE items split at line feeds and ';', both sides trimmed; parts
// without '=' or with an empty name are skipped; order and duplicates kept.
std::vector<std::pair<std::string, std::string>> parseEnvVars(const std::string& text);

// Opens a folder or web address: the shell's "open" on Windows; under Wine
// the desktop's opener through ".open_target.sh" and the host bash.
void openInFileManager(const std::string& target);
// The shell's "open" verb (no owner, parameters or folder; normal window).
// True when the shell accepted the target (result above 32).
bool shellOpenTarget(const std::string& target);
void openInFileManager(const LinuxHost& host, const std::string& portableRoot, const std::string& target);

// The generated scripts (text fixed line by line; see the .cpp). logPath and
// the other paths are already in Linux form.
bool writeFlatpakLauncherScript(const std::string& scriptPath, const std::string& appId,
                                const std::string& extraArgs, const std::string& logPath,
                                const GameEntry& entry, std::string& error);
bool writeAppImageLauncherScript(const std::string& scriptPath, const std::string& appImage,
                                 const std::string& workDir, const std::string& logPath,
                                 const GameEntry& entry, std::string& error);

// The plain command line of a script: "bash" "script-in-Linux-form".
std::wstring bashScriptCommandLine(const std::wstring& bash, const std::string& scriptWindowsPath);

// Hidden start of the host bash (no window, no console, no inherited handles,
// the launcher's environment and folder). Under Wine a Linux program comes
// back without a usable handle: `processHandle` is then null and nothing is
// closed. With keepHandle false every real handle is closed at once.
struct BashStartResult {
    void* processHandle = nullptr;  // real process handle, or null
    uint32_t processId = 0;         // Windows id, 0 when there is no real process
};
bool startHiddenBash(const std::wstring& bash, const std::wstring& commandLine, bool keepHandle,
                     BashStartResult& result);

// The tracked form of a script start: bash first writes its own process id
// to pidFile, then hands over (exec) to the script, so the script and the
// game it execs keep that id and can be followed through /proc.
std::wstring trackedBashScriptCommandLine(const std::wstring& bash, const std::string& scriptWindowsPath,
                                          const std::string& pidFileWindowsPath);

// --- Following a Linux process from the Windows side (Z:\proc) ---
// Start time (field 22 of /proc/<pid>/stat) of a live process; false when the
// process is gone or has ended (zombie / dead state).
bool readLinuxProcessStartTime(uint32_t pid, uint64_t& startTime);
// The process id bash wrote; false while the file is missing or incomplete.
bool readPidFile(const std::string& pidFileWindowsPath, uint32_t& pid);

}  // namespace ql
