/*
 * Builds the surroundings that store scans are tested in and takes down what it added to the
 * system. The guards for folders, registry keys and drive letters share one pattern: the
 * constructor first probes whether the name is taken, creates it only if free and records that in
 * a member, and the destructor acts on that record alone. A test should therefore check the
 * guard's state before relying on it. The drive guard also needs Wine, as it starts Linux programs
 * to make and remove its link and polls until the effect is visible.
 */
#include "store_fixtures.h"

#include <gtest/gtest.h>

#include "platform/fs_nofollow.h"
#include "platform/host.h"

namespace ql::test {

// A failed ASSERT returns from this helper only. The test is marked as failed but carries on.
void writeSizedFile(const std::string& path, size_t bytes) {
    ASSERT_TRUE(writeFile(path, std::string(bytes, 'x'))) << path;
}

StoreScanHost emptyHost() { return StoreScanHost{}; }

// A fixture that overrides SetUp has to call this one first if it puts anything below root.
void StoreScanTest::SetUp() { makeDirs(root); }

ScanResult StorefrontScanTest::scan() { return scanOtherStorefronts(root, config, games, host); }

ScopedPrefixDir::ScopedPrefixDir(std::string path) : path_(std::move(path)) {
    if (pathExistsFollow(path_)) {
        ADD_FAILURE() << "fixture folder already exists, not touching it: " << path_;
        return;
    }
    owned_ = makeDirs(path_);
    EXPECT_TRUE(owned_) << path_;
}

// owned_ stays false when the folder was found in place, so it is left alone. Links inside the
// tree are not followed.
ScopedPrefixDir::~ScopedPrefixDir() {
    if (owned_) removeTreeNoFollow(path_);
}

// Accepts forward slashes: "a/b" gives path_\a\b. An empty rel gives the folder itself, without a
// trailing backslash.
std::string ScopedPrefixDir::sub(const std::string& rel) const {
    std::string r = rel;
    for (char& c : r)
        if (c == '/') c = '\\';
    return r.empty() ? path_ : path_ + "\\" + r;
}

ScopedHklmKey::ScopedHklmKey(const std::wstring& path) : path_(path) {
    HKEY probe = nullptr;
    // The probe is needed because RegCreateKeyExW also succeeds on an existing key, which the
    // destructor would then delete.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_READ, &probe) == ERROR_SUCCESS) {
        RegCloseKey(probe);
        ADD_FAILURE() << "registry fixture key already exists, not touching it";
        return;
    }
    HKEY key = nullptr;
    ok_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    EXPECT_TRUE(ok_);
}

ScopedHklmKey::~ScopedHklmKey() {
    if (!ok_) return;
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path_.c_str());  // everything below the key
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, path_.c_str());   // and the key itself
}

bool ScopedHklmKey::setString(const std::wstring& sub, const std::wstring& name, const std::string& utf8Value,
                              DWORD type) {
    if (!ok_) return false;
    const std::wstring full = sub.empty() ? path_ : path_ + L"\\" + sub;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, full.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const std::wstring value = utf8ToWide(utf8Value);
    // The size is in bytes and includes the terminator: "abc" is stored as (3 + 1) * 2 = 8 bytes.
    const LONG rc = RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

namespace {

// Starts a Linux program (Wine runs it from its Z: path). Its exit code does
// not come back through Wine, so callers check the effect themselves.
bool runLinux(const std::string& commandLine) {
    std::wstring cmd = utf8ToWide(commandLine);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets the string's own writable buffer.
    // True means only that the program started.
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    WaitForSingleObject(pi.hProcess, 20000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// Waits (up to 10 s) until the path exists or not, as asked.
bool waitForPath(const std::string& path, bool exists) {
    for (int i = 0; i < 200; ++i) {
        if (pathExistsFollow(path) == exists) return true;
        Sleep(50);
    }
    return false;
}

std::string unixPathOf(const std::string& winPath) {
    using Fn = char*(CDECL*)(LPCWSTR);
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // The function is exported by Wine alone. On Windows the lookup gives null and the result is
    // empty.
    if (!fn) return {};
    char* p = fn(utf8ToWide(winPath).c_str());
    if (!p) return {};
    std::string out(p);
    // Wine allocates the returned path on the process heap, so it is copied first and then freed
    // there.
    HeapFree(GetProcessHeap(), 0, p);
    return out;
}

}  // namespace

ScopedWineDrive::ScopedWineDrive(char letter, const std::string& targetFolder) {
    wchar_t prefix[4096];
    const DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, 4096);
    const std::string target = unixPathOf(targetFolder);
    // A result of 4096 or more means the buffer was too small. Leaving here keeps link_ empty, so
    // the destructor does nothing.
    if (n == 0 || n >= 4096 || target.empty()) return;
    // Setting bit 0x20 makes the letter lower case, as the link names are: 'D' (0x44) becomes 'd'
    // (0x64).
    const std::string drive = std::string(1, static_cast<char>(letter | 0x20)) + ":";
    link_ = wideToUtf8(std::wstring(prefix, n)) + "/dosdevices/" + drive;
    if (pathExistsFollow(drive + "\\")) {
        link_.clear();  // taken: never replace a drive the prefix already has
        return;
    }
    root_ = drive + "\\";
    ok_ = runLinux("Z:\\bin\\ln -s \"" + target + "\" \"" + link_ + "\"") && waitForPath(root_, true);
}

ScopedWineDrive::~ScopedWineDrive() {
    // Tests link_ and not ok_, because the link may exist even if the drive did not appear in
    // time.
    if (link_.empty()) return;
    runLinux("Z:\\bin\\rm -f \"" + link_ + "\"");
    waitForPath(root_, false);
}

// The pointer goes into the vector and is invalid once the vector reallocates.
const GameEntry* findEntry(const std::vector<GameEntry>& games, const std::string& id) {
    for (const GameEntry& e : games)
        if (e.id == id) return &e;
    return nullptr;
}

}  // namespace ql::test
