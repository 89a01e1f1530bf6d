// Steam roots of the host and the URIs handed to the system.
//
//   --- Steam roots ---
//   --- Steam addresses ---
//   --- Other launchers' addresses ---

#include "platform/steam_uris.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/command_line.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"

namespace ql {

namespace {

// A string value (REG_SZ) of at most 4096 bytes; empty otherwise.
std::string readRegistryString(HKEY hive, const wchar_t* key, const wchar_t* value) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(hive, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
    wchar_t buf[2048 + 1] = {};
    DWORD type = 0;
    // 4096 bytes are 2048 characters, one fewer than the buffer holds, which leaves room for the
    // terminator below. A longer value makes the query fail, so it comes back empty rather than
    // cut.
    DWORD bytes = 4096;
    LONG rc = RegQueryValueExW(h, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &bytes);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
    // A registry string may be stored without its ending zero, so one is set after the bytes read:
    // 16 bytes give index 8, and a full 4096 give 2048, the last element.
    buf[std::min<DWORD>(bytes / sizeof(wchar_t), 2048)] = 0;
    return wideToUtf8(buf);
}

std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

// The weakly canonical text of an existing folder, with links resolved (this
// toolchain's std::filesystem does not see them under Wine). The letter case
// stays as given unless a link changed the path.
std::string steamRootKey(const std::string& candidate) {
    std::error_code ec;
    std::filesystem::path p(utf8ToWide(candidate));
    p.make_preferred();
    std::filesystem::path canon = std::filesystem::weakly_canonical(p, ec);
    std::string weak = ec ? std::string() : wideToUtf8(canon.wstring());
    while (weak.size() > 3 && weak.back() == '\\') weak.pop_back();
    std::string fin = resolveFinalPath(weak.empty() ? candidate : weak);
    while (fin.size() > 3 && fin.back() == '\\') fin.pop_back();
    // A difference in letter case alone does not count as a link, so the weak text keeps its own
    // case. Only a path that differs otherwise is replaced by the resolved one.
    if (!fin.empty() && asciiLower(fin) != asciiLower(weak)) return fin;
    return weak.empty() ? candidate : weak;
}

// Adds a candidate when it is a folder that holds steamapps or config\libraryfolders.vdf. The key,
// not the candidate, is stored and compared, so two links to one root give one entry, at the
// position of the first.
void offerSteamRoot(const std::string& candidate, std::vector<std::string>& roots) {
    if (candidate.empty()) return;
    if (!isDirectoryFollow(candidate)) return;
    bool looksLikeSteam = isDirectoryFollow(candidate + "\\steamapps") ||
                          fsEntryKindNoFollow(candidate + "\\config\\libraryfolders.vdf") != FsEntryKind::None;
    if (!looksLikeSteam) return;
    std::string key = steamRootKey(candidate);
    if (std::find(roots.begin(), roots.end(), key) == roots.end()) roots.push_back(key);
}

bool validAppId(int32_t appId, std::string& error) {
    if (appId > 0) return true;
    error = "Invalid Steam AppID.";
    return false;
}

}  // namespace

// --- Steam roots ---

SteamRootProbe SteamRootProbe::fromSystem() {
    SteamRootProbe probe;
    probe.underWine = isRunningUnderWine();
    readEnvironmentVariable("USER", probe.user);
    probe.fixedCandidates = {"C:\\Program Files (x86)\\Steam", "C:\\Program Files\\Steam", "D:\\Steam",
                             "D:\\SteamLibrary",              "E:\\Steam",              "E:\\SteamLibrary"};
    return probe;
}

// Prefers the folder named after the user. Otherwise it takes the first visible child in listing
// order, so with several homes and no usable USER the result depends on that order.
std::string findLinuxHomeDir(const SteamRootProbe& probe) {
    if (!probe.user.empty()) {
        std::string home = probe.linuxHomeParent + "\\" + probe.user;
        if (isDirectoryFollow(home)) return home;
    }
    std::vector<FsEntry> children;
    if (!listDirNoFollow(probe.linuxHomeParent, children)) return {};
    for (const FsEntry& e : children) {
        if (e.name.empty() || e.name[0] == '.' || e.name == "lost+found") continue;
        if (isDirectoryFollow(e.path)) return e.path;
    }
    return {};
}

std::vector<std::string> findHostSteamRoots() {
    return findHostSteamRoots(SteamRootProbe::fromSystem());
}

// The order of the offers is the order of the result, and a root found twice keeps its earlier
// place. Absent registry values arrive as empty strings, which offerSteamRoot drops.
std::vector<std::string> findHostSteamRoots(const SteamRootProbe& probe) {
    std::vector<std::string> roots;
    offerSteamRoot(readRegistryString(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamPath"), roots);
    offerSteamRoot(readRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Valve\\Steam", L"InstallPath"),
                   roots);
    offerSteamRoot(readRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Valve\\Steam", L"InstallPath"), roots);
    for (const std::string& c : probe.fixedCandidates) offerSteamRoot(c, roots);
    if (probe.underWine) {
        std::string home = findLinuxHomeDir(probe);
        if (!home.empty()) {
            for (const char* suffix : {"\\.steam\\steam", "\\.local\\share\\Steam", "\\.steam\\root",
                                       "\\.var\\app\\com.valvesoftware.Steam\\.local\\share\\Steam"})
                offerSteamRoot(home + suffix, roots);
        }
    }
    return roots;
}

// --- Steam addresses ---

bool openSteamUriRaw(const std::string& uri, std::string& error) {
    if (shellOpenTarget(uri)) return true;
    error = "Could not open Steam URI (is Steam installed?).";
    return false;
}

bool launchSteamGameUri(int32_t appId, std::string& error) {
    if (appId < 1) {
        error = "Invalid Steam AppID.";
        return false;
    }
    if (shellOpenTarget("steam://rungameid/" + std::to_string(appId))) return true;
    error = "Could not launch Steam URI (is Steam installed?).";
    return false;
}

// With downloadsOnly the id is still checked, although the downloads address does not carry it.
// Otherwise success rests on the run request alone.
bool triggerSteamGameUpdate(int32_t appId, bool downloadsOnly, std::string& error) {
    if (!validAppId(appId, error)) return false;
    if (downloadsOnly) return openSteamUriRaw("steam://open/downloads", error);
    if (!openSteamUriRaw("steam://run/" + std::to_string(appId), error)) return false;
    std::string ignored;
    // The run request has already been accepted, so a failure to show the downloads page goes into
    // a separate string and leaves the caller's error untouched.
    openSteamUriRaw("steam://open/downloads", ignored);
    return true;
}

bool validateSteamGameFiles(int32_t appId, std::string& error) {
    if (!validAppId(appId, error)) return false;
    return openSteamUriRaw("steam://validate/" + std::to_string(appId), error);
}

bool openSteamControllerConfig(int32_t appId, std::string& error) {
    if (!validAppId(appId, error)) return false;
    return launchExternalUri("steam://controllerconfig/" + std::to_string(appId), error);
}

// --- Other launchers' addresses ---

bool hasLaunchableUriScheme(const std::string& uri) {
    size_t colon = uri.find(':');
    // A colon at index 1 is read as a drive letter, so "C:\game.exe" is refused, as is a text
    // starting with a colon.
    if (colon == std::string::npos || colon < 2) return false;
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(uri[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = uri[i];
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return asciiLower(uri.substr(0, colon)) != "file";
}

std::string encodeUriForShell(const std::string& uri) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : uri) {
        // Unsigned, because a UTF-8 byte of 0x80 or more in a signed char would be negative and
        // pass the test for control characters. A space (0x20) becomes "%20": high half 2, low
        // half 0. A percent sign is left alone, so parts already encoded are not encoded twice.
        unsigned char c = (unsigned char)ch;
        if (c < 0x20 || c == 0x7F || c == ' ' || c == '"' || c == '\'') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

bool launchExternalUri(const std::string& uri, std::string& error) {
    return launchExternalUri(LinuxHost::detect(), uri, error);
}

bool launchExternalUri(const LinuxHost& host, const std::string& uri, std::string& error) {
    if (uri.empty()) {
        error = "Empty launch URI.";
        return false;
    }
    if (!hasLaunchableUriScheme(uri)) {
        error = "Not a launcher URI: " + uri;
        return false;
    }
    if (host.underWine && (uri.rfind("heroic://", 0) == 0 || uri.rfind("lutris:", 0) == 0)) {
        // The list is shortened in a copy, so the caller's host keeps all its candidates.
        LinuxHost firstTwo = host;
        if (firstTwo.bashCandidates.size() > 2) firstTwo.bashCandidates.resize(2);
        std::wstring bash = findHostBash(firstTwo);
        if (!bash.empty()) {
            // Single quotes keep the address one literal word for bash, so it goes in unencoded.
            // Clearing the library variables keeps xdg-open from inheriting library paths set for
            // this process, and the final & lets bash end without waiting for it.
            std::string command =
                "unset LD_LIBRARY_PATH LD_PRELOAD; xdg-open " + shSingleQuoteLocal(uri) + " >/dev/null 2>&1 &";
            std::string line =
                quoteWindowsArgument(wideToUtf8(bash), true) + " -c " + quoteWindowsArgument(command, true);
            BashStartResult started;
            // True means only that bash started; with the output discarded, a failing xdg-open
            // goes unnoticed. When bash cannot start, the shell route below is tried.
            if (startHiddenBash(bash, utf8ToWide(line), false, started)) return true;
        }
    }
    if (shellOpenTarget(encodeUriForShell(uri))) return true;
    error = "Could not launch URI: " + uri;
    return false;
}

}  // namespace ql
