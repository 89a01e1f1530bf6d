/*
 * Gives tests throw-away folders, simple file access, a redirected temporary folder and real
 * symbolic links. Paths come in as UTF-8 and are widened for Windows calls. TempDir and
 * ScopedTempFolder undo their work in their destructors, and the second steers the first: a
 * TempDir made while TMP is redirected lands in the redirected folder. makeSymlink picks its
 * method by host and then checks for the link itself instead of relying on the tool's result.
 */
#include "support/temp_dir.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/command_line.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"

namespace ql::test {

namespace {
// Shared by every TempDir in the process, so two made in the same clock tick still get different
// names.
std::atomic<unsigned> g_counter{0};
}

TempDir::TempDir() {
    wchar_t buf[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    std::wstring base = (n > 0 && n <= MAX_PATH) ? std::wstring(buf, n) : std::wstring(L"C:\\");
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    // CreateDirectoryW fails on an existing name, so a folder is never shared; after 1000 failures
    // str_ stays empty.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        wchar_t name[96];
        swprintf(name, 96, L"lumaro_test_%lu_%lu_%u", (unsigned long)GetCurrentProcessId(),
                 (unsigned long)GetTickCount(), g_counter.fetch_add(1));
        std::wstring candidate = base + name;
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = std::filesystem::path(candidate);
            str_ = ql::wideToUtf8(candidate);
            return;
        }
    }
}

TempDir::~TempDir() {
    if (!str_.empty()) ql::removeTreeNoFollow(str_);
}

std::string TempDir::sub(const std::string& rel) const {
    std::string r = rel;
    for (char& c : r)
        if (c == '/') c = '\\';
    while (!r.empty() && r.front() == '\\') r.erase(r.begin());
    return r.empty() ? str_ : str_ + "\\" + r;
}

bool makeDirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(ql::utf8ToWide(path)), ec);
    // The folder's presence decides, so one that already existed counts as success.
    return ql::isDirectoryFollow(path);
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::path p(ql::utf8ToWide(path));
    std::error_code ec;
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)f;
}

std::string readFile(const std::string& path) {
    std::ifstream f(std::filesystem::path(ql::utf8ToWide(path)), std::ios::binary);
    if (!f) return {};
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

namespace {
std::string unixPathOf(const std::string& winPath) {
    using WineUnixName = char*(__cdecl*)(LPCWSTR);
    // Only Wine's kernel32 exports this, so on Windows the lookup gives null and the result is
    // empty.
    auto toUnix = (WineUnixName)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!toUnix) return {};
    char* s = toUnix(ql::utf8ToWide(winPath).c_str());
    if (!s) return {};
    std::string out(s);
    HeapFree(GetProcessHeap(), 0, s);
    return out;
}

// True means the program started, not that it succeeded: its exit code is not read.
bool runHostProgram(const std::vector<std::string>& argv) {
    std::wstring prog = ql::utf8ToWide(argv[0]);
    std::wstring cmd = ql::utf8ToWide(ql::buildWindowsCommandLine(argv));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(prog.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return false;
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}
}  // namespace

namespace {
bool readEnv(const wchar_t* name, std::wstring& out) {
    wchar_t buf[32768];
    DWORD n = GetEnvironmentVariableW(name, buf, 32768);
    // Zero covers an unset and an empty variable; either is later restored by deleting it.
    if (n == 0 || n >= 32768) return false;
    out.assign(buf, n);
    return true;
}
}  // namespace

ScopedTempFolder::ScopedTempFolder(const std::string& dir) {
    // Old values are read before the change; nested objects must go in reverse order to restore
    // them.
    hadTmp_ = readEnv(L"TMP", oldTmp_);
    hadTemp_ = readEnv(L"TEMP", oldTemp_);
    makeDirs(dir);
    SetEnvironmentVariableW(L"TMP", utf8ToWide(dir).c_str());
    SetEnvironmentVariableW(L"TEMP", utf8ToWide(dir).c_str());
}

ScopedTempFolder::~ScopedTempFolder() {
    SetEnvironmentVariableW(L"TMP", hadTmp_ ? oldTmp_.c_str() : nullptr);
    SetEnvironmentVariableW(L"TEMP", hadTemp_ ? oldTemp_.c_str() : nullptr);
}

bool makeSymlink(const std::string& target, const std::string& linkPath, bool isDir) {
    // Under Wine a link whose target is missing answers no query, so it is
    // made to a stand-in at the target, removed once the link shows.
    const std::wstring wt = ql::utf8ToWide(target);
    bool standIn = false;
    if (ql::fsEntryKindNoFollow(target) == ql::FsEntryKind::None) {
        if (isDir) {
            // Set only when this call created the target, so an existing one is never deleted
            // below.
            standIn = CreateDirectoryW(wt.c_str(), nullptr) != 0;
        } else if (HANDLE h = CreateFileW(wt.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
                   h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            standIn = true;
        }
    }
    bool made = false;
    if (ql::isRunningUnderWine()) {
        std::string t = unixPathOf(target), l = unixPathOf(linkPath);
        for (const char* ln : {"Z:\\usr\\bin\\ln", "Z:\\bin\\ln"}) {
            if (t.empty() || l.empty() || GetFileAttributesA(ln) == INVALID_FILE_ATTRIBUTES) continue;
            runHostProgram({ln, "-s", "--", t, l});
            break;
        }
    } else {
        DWORD flags = (isDir ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
        CreateSymbolicLinkW(ql::utf8ToWide(linkPath).c_str(), wt.c_str(), flags);
    }
    // A Linux program started from Wine may still be running when its
    // process handle reports the end: wait for the link to show up.
    std::wstring wl = ql::utf8ToWide(linkPath);
    // Up to 200 tries of 25 ms, about five seconds.
    for (int i = 0; i < 200 && !made; ++i) {
        made = GetFileAttributesW(wl.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!made) Sleep(25);
    }
    // Removed only after the wait, because the check above needs the target to exist under Wine.
    if (standIn && isDir) RemoveDirectoryW(wt.c_str());
    if (standIn && !isDir) DeleteFileW(wt.c_str());
    return made;
}

}  // namespace ql::test
