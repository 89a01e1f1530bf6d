// The fixtures of test_launch_util.h, and the helper mode of this program:
// a copy named "qlhelper*.exe" records how it was started and exits before
// GoogleTest's main runs.

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/command_line.h"
#include "platform/fs_nofollow.h"
#include "test_launch_util.h"

namespace ql::test {

namespace {

// Numbers the bash runs of this process. Together with the process id it gives each completion
// file its own name, so overlapping runs cannot take each other's status.
std::atomic<unsigned> g_bashRuns{0};

// Gives an empty string when Windows reports no path. The hook then finds no "qlhelper" prefix and
// the program goes on as a normal test run.
std::string moduleFileName() {
    wchar_t buf[4096] = {};
    DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
    return n ? wideToUtf8(std::wstring(buf, n)) : std::string();
}

// --- Helper mode ---

void runHelperAndExit(const std::string& exe) {
    // The raw command line is recorded before any splitting, so a test can check the exact quoting
    // the launcher produced.
    std::string report = "cmdline=" + wideToUtf8(GetCommandLineW()) + "\n";
    wchar_t cwd[4096] = {};
    GetCurrentDirectoryW(4096, cwd);
    report += "cwd=" + wideToUtf8(cwd) + "\n";
    // The environment block is a row of null-terminated strings closed by an empty one. Adding
    // wcslen(p) + 1 steps over each terminator, and *p == 0 ends the walk.
    for (const wchar_t* p = GetEnvironmentStringsW(); p && *p; p += wcslen(p) + 1)
        report += "env=" + wideToUtf8(p) + "\n";
    report += "end\n";
    // Several runs of one helper can end at once (two addresses opened in a
    // row): one append-only write each, so no run's report overwrites another's.
    const std::wstring reportPath = utf8ToWide(exe + ".report");
    for (int attempt = 0; attempt < 100; ++attempt) {
        // FILE_APPEND_DATA without general write access makes the system place each write at the
        // current end of the file, and the share flags let other helpers hold it open meanwhile.
        HANDLE h = CreateFileW(reportPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // A failed open is tried again every 20 ms, up to 100 times. After about two seconds
            // the helper gives up on the report but still honours its options and exits.
            Sleep(20);
            continue;
        }
        DWORD written = 0;
        WriteFile(h, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
        CloseHandle(h);
        break;
    }

    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    UINT code = 0;
    // Options are read only after the report is written, so a waiting test sees the report before
    // any sleep ends. The offsets 11 and 7 are the prefix lengths: "--sleep-ms=500 --exit=3"
    // sleeps half a second and exits with 3.
    for (int i = 1; argv && i < argc; ++i) {
        std::wstring a = argv[i];
        if (a.rfind(L"--sleep-ms=", 0) == 0) Sleep((DWORD)_wtoi(a.c_str() + 11));
        if (a.rfind(L"--exit=", 0) == 0) code = (UINT)_wtoi(a.c_str() + 7);
    }
    ExitProcess(code);
}

// The constructor does the work because objects at namespace scope are built before main. In a
// copy named "qlhelper*" it never returns, since runHelperAndExit ends the process. The prefix
// test is case-sensitive.
struct HelperHook {
    HelperHook() {
        std::string exe = moduleFileName();
        size_t slash = exe.find_last_of("\\/");
        std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
        if (name.rfind("qlhelper", 0) == 0) runHelperAndExit(exe);
    }
};
HelperHook g_helperHook;

}  // namespace

// --- Environment ---

ScopedEnvVar::ScopedEnvVar(const std::string& name, const char* value) : name_(utf8ToWide(name)) {
    // With no buffer the call returns the size including the terminator, or 0 when the variable is
    // absent. For "abc" n is 4 and the second call returns 3, so the resize drops the terminator.
    // A variable that is set but empty still counts as had_.
    DWORD n = GetEnvironmentVariableW(name_.c_str(), nullptr, 0);
    if (n > 0) {
        std::wstring buf(n, L'\0');
        DWORD got = GetEnvironmentVariableW(name_.c_str(), buf.data(), n);
        buf.resize(got);
        had_ = true;
        old_ = buf;
    }
    SetEnvironmentVariableW(name_.c_str(), value ? utf8ToWide(value).c_str() : nullptr);
}

// Restores the value seen at construction, so nested scopes for one name must end in reverse
// order.
ScopedEnvVar::~ScopedEnvVar() {
    SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr);
}

// --- Linux side ---

bool waitForFile(const std::string& path, int timeoutMs) {
    ULONGLONG until = GetTickCount64() + (ULONGLONG)timeoutMs;
    // The file is read at least once even with a zero time-out, and once more after the loop to
    // catch a write made during the last sleep.
    do {
        if (!readFile(path).empty()) return true;
        Sleep(20);
    } while (GetTickCount64() < until);
    return !readFile(path).empty();
}

bool runBashSync(const std::string& command, int timeoutMs, int* exitCode) {
    wchar_t tmp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, tmp);
    std::string done = wideToUtf8(tmp) + "ql_bash_done_" + std::to_string(GetCurrentProcessId()) + "_" +
                       std::to_string(g_bashRuns.fetch_add(1));
    // A leftover from an earlier process with the same id would end the wait at once and deliver
    // an old status.
    DeleteFileW(utf8ToWide(done).c_str());
    std::string doneUnix = hostUnixPath(done);
    // The parentheses run the command in a subshell, so an "exit 3" inside it still lets the echo
    // record 3. The status goes to a .tmp file that is then renamed, so the waiter cannot read a
    // half-written file.
    std::string full = "( " + command + " ); echo $? > " + shSingleQuoteLocal(doneUnix + ".tmp") + " && mv " +
                       shSingleQuoteLocal(doneUnix + ".tmp") + " " + shSingleQuoteLocal(doneUnix);
    std::wstring bash = L"Z:\\bin\\bash";
    std::wstring line = L"\"Z:\\bin\\bash\" -c " + utf8ToWide(quoteWindowsArgument(full, true));
    BashStartResult started;
    if (!startHiddenBash(bash, line, false, started)) return false;
    bool ok = waitForFile(done, timeoutMs);
    if (ok && exitCode) *exitCode = std::atoi(readFile(done).c_str());
    DeleteFileW(utf8ToWide(done).c_str());
    return ok;
}

// --- Stubs ---

StubBin::StubBin(const TempDir& dir) : dir_(dir.sub("stubbin")) {
    makeDirs(dir_);
    std::string envFile = dir_ + "\\bash_env.sh";
    // Wine's own path of a C: folder holds "dosdevices/c:", and a ':' would
    // split PATH: the stub folder goes in by its resolved path.
    writeFile(envFile, "export PATH=\"$(cd " + shSingleQuoteLocal(hostUnixPath(dir_)) + " && pwd -P)\":\"$PATH\"\n");
    // A non-interactive bash reads the file named by BASH_ENV before its script, which puts the
    // stubs ahead of the real programs. The old value comes back when this member is destroyed.
    bashEnv_ = std::make_unique<ScopedEnvVar>("BASH_ENV", hostUnixPath(envFile).c_str());
}

StubBin::~StubBin() = default;

// IFS is changed in a subshell, so "$*" joins with '|' there while the body keeps normal
// splitting. The .calls file grows with each call, but .env is overwritten and shows the latest
// one.
void StubBin::add(const std::string& name, const std::string& body) {
    std::string base = hostUnixPath(dir_) + "/" + name;
    std::string text = "#!/bin/bash\n"
                       "( IFS='|'; printf '%s\\n' \"$*\" ) >> " + shSingleQuoteLocal(base + ".calls") + "\n"
                       "env > " + shSingleQuoteLocal(base + ".env") + "\n" + body + "\n";
    writeExecutable(dir_ + "\\" + name, text);
}

// The two probe forms leave with 0 before anything is recorded, so calls() holds just the real
// launches. Here "$*" joins with spaces, as IFS is untouched.
void StubBin::addHostEscape(const std::string& name) {
    std::string base = hostUnixPath(dir_) + "/" + name;
    std::string text = "#!/bin/bash\n"
                       "if [ \"$*\" = \"--alongside-steam --host -- true\" ] || [ \"$*\" = \"--host true\" ]; then exit 0; fi\n"
                       "( IFS='|'; printf '%s\\n' \"$*\" ) >> " + shSingleQuoteLocal(base + ".calls") + "\n"
                       "env > " + shSingleQuoteLocal(base + ".env") + "\n";
    writeExecutable(dir_ + "\\" + name, text);
}

std::vector<std::string> StubBin::calls(const std::string& name) const {
    return readLines(dir_ + "\\" + name + ".calls");
}

std::string StubBin::env(const std::string& name) const {
    return readFile(dir_ + "\\" + name + ".env");
}

// Succeeds only if the write, the bash run and chmod itself all succeed; code starts at -1 so that
// an unset status cannot pass for success.
bool writeExecutable(const std::string& windowsPath, const std::string& text) {
    if (!writeFile(windowsPath, text)) return false;
    int code = -1;
    return runBashSync("chmod +x " + shSingleQuoteLocal(hostUnixPath(windowsPath)), 20000, &code) && code == 0;
}

// --- Helper program ---

std::string copyHelperExe(const std::string& dir, const std::string& name) {
    std::string target = dir + "\\" + name;
    CopyFileW(utf8ToWide(moduleFileName()).c_str(), utf8ToWide(target).c_str(), FALSE);
    return target;
}

std::vector<std::string> helperReport(const std::string& exePath) {
    return readLines(exePath + ".report");
}

// An environment variable is looked up with the key "env=NAME", because its line reads
// "env=NAME=VALUE". The plain key "env" would give the first variable listed.
std::string reportValue(const std::vector<std::string>& report, const std::string& key) {
    for (const std::string& line : report)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "<absent>";
}

// --- URI handlers ---

ScopedUrlHandler::ScopedUrlHandler(const std::string& scheme, const std::string& exePath)
    : key_(L"Software\\Classes\\" + utf8ToWide(scheme)) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_.c_str());
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) ==
        ERROR_SUCCESS) {
        std::wstring desc = L"URL:" + utf8ToWide(scheme);
        // The size is in bytes and includes the terminator: "URL:qltestopen" has 14 characters, so
        // 15 * 2 = 30.
        RegSetValueExW(h, nullptr, 0, REG_SZ, (const BYTE*)desc.c_str(), (DWORD)((desc.size() + 1) * 2));
        RegSetValueExW(h, L"URL Protocol", 0, REG_SZ, (const BYTE*)L"", 2);
        RegCloseKey(h);
    }
    std::wstring cmdKey = key_ + L"\\shell\\open\\command";
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, cmdKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) ==
        ERROR_SUCCESS) {
        std::wstring cmd = L"\"" + utf8ToWide(exePath) + L"\" \"%1\"";
        RegSetValueExW(h, nullptr, 0, REG_SZ, (const BYTE*)cmd.c_str(), (DWORD)((cmd.size() + 1) * 2));
        RegCloseKey(h);
    }
}

// Removes the scheme's whole key and brings back no earlier registration, so tests must use
// schemes that nothing else needs.
ScopedUrlHandler::~ScopedUrlHandler() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_.c_str());
}

// --- Files ---

std::string goldenPath(const std::string& name) {
    std::string dir = LUMARO_TEST_SOURCE_DIR;
    // A Linux source folder is reached through Wine's drive Z: "/src/t" becomes "Z:/src/t" and
    // then "Z:\src\t".
    if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir;
    for (char& c : dir)
        if (c == '/') c = '\\';
    return dir + "\\golden\\" + name;
}

std::string readGolden(const std::string& name) {
    return readFile(goldenPath(name));
}

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> out;
    std::string text = readFile(path);
    std::istringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) {
        // getline cuts at the line feed only, so a carriage return is dropped here: "a\r\nb\n"
        // gives "a" and "b", with no empty last line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

}  // namespace ql::test
