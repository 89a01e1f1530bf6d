/*
 * Starts programs and reads back what they left in the file system, the current user's registry
 * and the shell shortcuts. Paths are UTF-8 at the interface and widened for the Windows calls.
 * runProgram waits for the end and fills a SetupRun, which exitedWith turns into a test result;
 * startProgram returns at once with a process handle. The registry helpers share the one key
 * kUninstallKey, and readShortcut reads any link file it is given. Key and shortcuts belong to the
 * user and not to a test's folder, so forgetInstall has to run between installs.
 */
#include "setup_harness.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace ql::test {

// Relative to HKEY_CURRENT_USER. A const at namespace scope is private to its file by default; the
// extern declaration in the included header is what lets the tests link to it.
const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumaro";

namespace {

// The build hands over unix paths; under Wine they live on drive Z:.
std::string windowsPathOfUnix(std::string p) {
    for (char& c : p)
        if (c == '/') c = '\\';
    return "Z:" + p;
}

// Between double quotes; backslashes before the closing quote are doubled
// so they stay part of the argument.
std::wstring quoted(const std::string& arg) {
    std::wstring w = utf8ToWide(arg);
    size_t trailing = 0;
    while (trailing < w.size() && w[w.size() - 1 - trailing] == L'\\') ++trailing;
    return L"\"" + w + std::wstring(trailing, L'\\') + L"\"";
}

// Gives an empty string when the folder cannot be found, which callers test before they build a
// path on it.
std::wstring knownFolder(REFKNOWNFOLDERID id) {
    PWSTR p = nullptr;
    std::wstring out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &p)) && p) out = p;
    // The shell allocates the path and the caller frees it, whatever the call returned.
    if (p) CoTaskMemFree(p);
    return out;
}

// The current environment with TMP and TEMP replaced.
std::wstring environmentWithTemp(const std::string& tempDir) {
    std::wstring block;
    wchar_t* env = GetEnvironmentStringsW();
    // The block is a row of null-ended "NAME=value" strings closed by an empty one, so each step
    // skips the text and its null.
    for (const wchar_t* p = env; p && *p; p += wcslen(p) + 1) {
        std::wstring entry = p;
        // Five characters hold the longer prefix, "TEMP=". Names ignore case, so "tmp=C:\x" turns
        // into "TMP=C" and is dropped, while "TMPDIR=..." turns into "TMPDI" and is kept.
        std::wstring upper = entry.substr(0, 5);
        CharUpperBuffW(upper.data(), (DWORD)upper.size());
        if (upper.rfind(L"TMP=", 0) == 0 || upper.rfind(L"TEMP=", 0) == 0) continue;
        block += entry;
        block += L'\0';
    }
    if (env) FreeEnvironmentStringsW(env);
    // The null is added as a character; inside a string literal it would end the text and be lost.
    block += L"TMP=" + utf8ToWide(tempDir) + L'\0';
    block += L"TEMP=" + utf8ToWide(tempDir) + L'\0';
    // The extra null closes the whole block.
    block += L'\0';
    return block;
}

// The caller closes the key. A key that is missing and one that cannot be opened both give null.
HKEY openUninstallKey() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
    return key;
}

}  // namespace

std::string setupExePath() { return windowsPathOfUnix(LUMARO_SETUP_EXE); }
std::string payloadDir() { return windowsPathOfUnix(LUMARO_SETUP_PAYLOAD_DIR); }

const std::vector<std::string>& payloadFiles() {
    // Built on first use. Backslashes let a name be joined directly to an install folder or to
    // payloadDir().
    static const std::vector<std::string> files = {
        "Lumaro.exe", "SDL2.dll", "gamecontrollerdb.txt", "README.txt",
        "assets\\lumaro-icon.png", "assets\\lumaro-steam-grid.png", "assets\\lumaro-steam-hero.png",
        "assets\\lumaro-steam-logo.png", "assets\\lumaro-steam-wide-banner.png", "assets\\lumaro.ico",
    };
    return files;
}

const std::vector<std::string>& dataFolders() {
    static const std::vector<std::string> folders = {
        "Games", "Apps", "ROMs", "Covers", "Covers\\Heroes", "Saves", "Saves\\Backups", "Saves\\Exports",
        "Upscalers", "Upscalers\\DLSS", "Upscalers\\FSR", "Prefixes",
    };
    return folders;
}

HANDLE startProgram(const std::string& program, const std::vector<std::string>& args, const std::string& tempDir,
                    const std::string& workDir) {
    // The command line begins with the program itself, as the started program expects its own name
    // first.
    std::wstring cmd = quoted(program);
    for (const std::string& a : args) cmd += L" " + quoted(a);
    // An empty block is passed on as null below, and the child then inherits this process's
    // environment.
    std::wstring env = tempDir.empty() ? std::wstring() : environmentWithTemp(tempDir);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const std::wstring cwd = utf8ToWide(workDir);
    // CreateProcessW may write into the command line, so it gets cmd's own buffer. The Unicode
    // flag is needed because the environment block is wide text.
    if (!CreateProcessW(utf8ToWide(program).c_str(), cmd.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, env.empty() ? nullptr : env.data(),
                        cwd.empty() ? nullptr : cwd.c_str(), &si, &pi))
        return nullptr;
    // Only the process handle is passed on; the thread handle would leak if it stayed open.
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

SetupRun runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& tempDir,
                    DWORD timeoutMs, const std::string& workDir) {
    std::vector<std::pair<std::string, std::string>> env;
    if (!tempDir.empty()) env = {{"TMP", tempDir}, {"TEMP", tempDir}};
    // This is the overload from the support header. Its third argument is the working folder,
    // where this function takes the temporary folder.
    ProgramRun p = runProgram(program, args, workDir, (int)timeoutMs, env);
    SetupRun run;
    run.started = p.started;
    // A run that never started does not count as timed out, so exitedWith can tell the two apart.
    run.timedOut = p.started && !p.finished;
    run.exitCode = p.exitCode;
    run.output = p.output;
    return run;
}

::testing::AssertionResult exitedWith(const SetupRun& run, DWORD code) {
    // The exit code counts only for a run that started and ended; SetupRun's default code of 0
    // would otherwise look like success.
    if (run.started && !run.timedOut && run.exitCode == code) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (!run.started ? "not started"
                                             : run.timedOut ? "timed out"
                                                            : "exit code " + std::to_string(run.exitCode))
                                         << " (expected " << code << "); output: \"" << run.output << "\"";
}

bool uninstallKeyExists() {
    HKEY key = openUninstallKey();
    if (key) RegCloseKey(key);
    return key != nullptr;
}

std::string readRegString(const wchar_t* name, bool* found) {
    wchar_t buf[2048] = {};
    // The size is in bytes, not characters. A value that does not fit or is not a REG_SZ fails and
    // reads as an empty string; found tells that apart from a value that is empty.
    DWORD size = sizeof buf;
    bool ok = RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, name, RRF_RT_REG_SZ, nullptr, buf, &size) ==
              ERROR_SUCCESS;
    if (found) *found = ok;
    return ok ? wideToUtf8(buf) : std::string();
}

DWORD readRegDword(const wchar_t* name, bool* found) {
    // A missing value reads as 0, so a caller that expects 0 needs found.
    DWORD value = 0, size = sizeof value;
    bool ok = RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
              ERROR_SUCCESS;
    if (found) *found = ok;
    return ok ? value : 0;
}

std::string desktopFolder() { return wideToUtf8(knownFolder(FOLDERID_Desktop)); }
std::string programsFolder() { return wideToUtf8(knownFolder(FOLDERID_Programs)); }

ShortcutInfo readShortcut(const std::string& lnkPath) {
    ShortcutInfo info;
    // A second initialisation on a thread also succeeds and needs its own CoUninitialize. A failed
    // one must not be paired with it, hence the test at the end.
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            if (SUCCEEDED(file->Load(utf8ToWide(lnkPath).c_str(), STGM_READ))) {
                // Set once the file is read, whatever the getters do; a getter that fails leaves
                // its field empty.
                info.loaded = true;
                wchar_t buf[MAX_PATH * 2] = {};
                int icon = 0;
                // The raw path is the target as stored in the link, with environment variables
                // left unexpanded.
                if (SUCCEEDED(link->GetPath(buf, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) info.target = wideToUtf8(buf);
                // Emptied before each getter, so one that succeeds without writing cannot return
                // the text of the one before.
                buf[0] = 0;
                if (SUCCEEDED(link->GetArguments(buf, MAX_PATH * 2))) info.arguments = wideToUtf8(buf);
                buf[0] = 0;
                if (SUCCEEDED(link->GetWorkingDirectory(buf, MAX_PATH * 2))) info.workingFolder = wideToUtf8(buf);
                buf[0] = 0;
                if (SUCCEEDED(link->GetDescription(buf, MAX_PATH * 2))) info.description = wideToUtf8(buf);
                buf[0] = 0;
                if (SUCCEEDED(link->GetIconLocation(buf, MAX_PATH * 2, &icon))) info.iconPath = wideToUtf8(buf);
            }
            file->Release();
        }
        link->Release();
    }
    // Comes after both releases, as the objects must be gone before COM is.
    if (SUCCEEDED(init)) CoUninitialize();
    return info;
}

void forgetInstall() {
    // Results are ignored throughout: on a prefix without an install there is nothing to remove,
    // and that is fine.
    RegDeleteKeyW(HKEY_CURRENT_USER, kUninstallKey);
    std::string desktop = desktopFolder();
    // Without the test for an empty folder the path would become "\Lumaro.lnk" in the root of the
    // current drive.
    if (!desktop.empty()) removeFileNoFollow(desktop + "\\Lumaro.lnk");
    std::string programs = programsFolder();
    if (!programs.empty()) removeTreeNoFollow(programs + "\\Lumaro");
}

bool sameFileBytes(const std::string& a, const std::string& b) {
    std::string x = readFile(a), y = readFile(b);
    // Empty content never counts as the same, so two reads that both give nothing do not pass as a
    // match.
    return !x.empty() && x == y;
}

bool samePathText(const std::string& a, const std::string& b) {
    std::wstring x = utf8ToWide(a), y = utf8ToWide(b);
    // Compares ignoring case and nothing else: "C:\Lumaro" equals "c:\lumaro" but not
    // "C:\Lumaro\".
    return CompareStringOrdinal(x.c_str(), (int)x.size(), y.c_str(), (int)y.size(), TRUE) == CSTR_EQUAL;
}

}  // namespace ql::test
