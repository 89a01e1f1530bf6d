// Lumaro-Setup: puts the launcher and its companion files (a ZIP archive in
// this program's resources) into a folder, prepares the portable folder tree,
// writes shortcuts and a per-user uninstall entry, and serves as the
// uninstaller ("Uninstall-Lumaro.exe", a copy of itself in the install folder).
//
// It shares no code with the launcher: the only ties are the payload, the
// file and folder names both programs use, and starting "Lumaro.exe".
//
// Sections: constants, small Windows services, no-follow removal, payload,
// install steps, silent install, uninstall, setup window, entry point.

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <uxtheme.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "setup_build_settings.h"

namespace {

// ---------------------------------------------------------------- constants

constexpr UINT WM_SETUP_PROGRESS = WM_APP + 10;  // wParam percent, lParam constant text or null
constexpr UINT WM_SETUP_DONE = WM_APP + 11;      // wParam 1/0, lParam heap std::wstring* or null

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumaro";
const wchar_t kUninstallerName[] = L"Uninstall-Lumaro.exe";

// Every file of the payload, as it lies in the install folder.
const wchar_t* const kPayloadFiles[] = {
    L"Lumaro.exe",
    L"SDL2.dll",
    L"gamecontrollerdb.txt",
    L"README.txt",
    L"assets\\lumaro-icon.png",
    L"assets\\lumaro-steam-grid.png",
    L"assets\\lumaro-steam-hero.png",
    L"assets\\lumaro-steam-logo.png",
    L"assets\\lumaro-steam-wide-banner.png",
    L"assets\\lumaro.ico",
};

const wchar_t* const kDataFolders[] = {
    L"Games",   L"Apps",          L"ROMs",          L"Covers",    L"Covers\\Heroes",  L"Saves",
    L"Saves\\Backups", L"Saves\\Exports", L"Upscalers", L"Upscalers\\DLSS", L"Upscalers\\FSR", L"Prefixes",
};

// Folders and files of the user's that only a purge removes.
const wchar_t* const kUserFolders[] = {L"Games", L"Apps", L"ROMs", L"Covers", L"Saves", L"Upscalers", L"Prefixes"};

struct InstallOptions {
    std::wstring installDir;
    bool desktopShortcut = true;
    bool startMenuShortcut = true;
    bool registerUninstall = true;
    bool launchAfterInstall = true;
};

// ---------------------------------------------------------------- text and paths

std::wstring joinPath(const std::wstring& dir, const std::wstring& name) {
    if (dir.empty()) return name;
    if (dir.back() == L'\\' || dir.back() == L'/') return dir + name;
    return dir + L"\\" + name;
}

std::wstring lowerCase(std::wstring s) {
    if (!s.empty()) CharLowerBuffW(s.data(), (DWORD)s.size());
    return s;
}

bool containsChar(const std::wstring& s, const wchar_t* chars) { return s.find_first_of(chars) != std::wstring::npos; }

std::wstring withoutTrailingSeparators(std::wstring p) {
    while (p.size() > 1 && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
    return p;
}

std::wstring fileNameOf(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::wstring parentOf(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

bool sameText(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), (int)a.size(), b.c_str(), (int)b.size(), TRUE) == CSTR_EQUAL;
}

std::wstring weakCanonical(const std::wstring& p) {
    std::error_code ec;
    std::filesystem::path c = std::filesystem::weakly_canonical(std::filesystem::path(p), ec);
    return ec ? p : c.wstring();
}

// ---------------------------------------------------------------- Windows services

std::wstring getSelfExePath() {
    wchar_t buf[1040] = {};
    DWORD n = GetModuleFileNameW(nullptr, buf, 1040);
    if (n == 0 || n >= 1040) return {};
    return std::wstring(buf, n);
}

std::wstring getKnownFolderW(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) out = path;
    if (path) CoTaskMemFree(path);
    return out;
}

std::wstring getDefaultInstallDir() {
    std::wstring local = getKnownFolderW(FOLDERID_LocalAppData);
    if (local.empty()) return L"C:\\Lumaro";
    return joinPath(local, L"Programs\\Lumaro");
}

// The system folder; programs the installer starts come from there by full
// path, so a file planted beside the installer never runs in their place.
std::wstring systemFolder() {
    wchar_t buf[MAX_PATH + 1] = {};
    UINT n = GetSystemDirectoryW(buf, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return L"C:\\Windows\\System32";
    return std::wstring(buf, n);
}

bool isRunningUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// One argument between double quotes for the command-line splitting of the
// started program (a trailing '\' cannot escape the closing quote).
std::wstring quoteArgument(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        if (c == L'"') out.append(slashes * 2 + 1, L'\\');
        else out.append(slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

// Starts `program` (a full path) with `commandLine`, hidden, no inherited
// handles; waits without limit unless `wait` is false. True when it started
// and (when waited for) exited with 0.
bool startHidden(const std::wstring& program, const std::wstring& commandLine, const wchar_t* workingFolder,
                 bool wait, DWORD& exitCode) {
    exitCode = 1;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = commandLine;  // CreateProcessW may write into it
    if (!CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        workingFolder, &si, &pi))
        return false;
    bool ok = true;
    if (wait) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 1;
        ok = GetExitCodeProcess(pi.hProcess, &code) != 0;
        exitCode = ok ? code : 1;
        ok = ok && code == 0;
    } else {
        exitCode = 0;
    }
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
    return ok;
}

bool runHiddenProcess(const std::wstring& program, const std::wstring& commandLine, DWORD& exitCode) {
    return startHidden(program, commandLine, nullptr, true, exitCode);
}

void createShortcutLnk(const std::wstring& linkPath, const std::wstring& target, const std::wstring& arguments,
                       const std::wstring& workingFolder, const std::wstring& description,
                       const std::wstring& iconPath) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(parentOf(linkPath)), ec);
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return;
    link->SetPath(target.c_str());
    if (!arguments.empty()) link->SetArguments(arguments.c_str());
    if (!workingFolder.empty()) link->SetWorkingDirectory(workingFolder.c_str());
    if (!description.empty()) link->SetDescription(description.c_str());
    if (!iconPath.empty()) link->SetIconLocation(iconPath.c_str(), 0);
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        file->Save(linkPath.c_str(), TRUE);
        file->Release();
    }
    link->Release();
}

void setString(HKEY key, const wchar_t* name, const std::wstring& value) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   (DWORD)((value.size() + 1) * sizeof(wchar_t)));
}

void setDword(HKEY key, const wchar_t* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void writeUninstallRegistry(const std::wstring& installDir, uint64_t totalBytes) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    setString(key, L"DisplayName", L"Lumaro (Build 26.350.17)");
    setString(key, L"DisplayVersion", L"2.0.0 (Build 26.350.17)");
    setString(key, L"Publisher", LUMARO_SETUP_PUBLISHER);
    setString(key, L"URLInfoAbout", LUMARO_SETUP_ABOUT_URL);
    setString(key, L"DisplayIcon", joinPath(installDir, L"Lumaro.exe"));
    setString(key, L"InstallLocation", installDir);
    setString(key, L"UninstallString", L"\"" + joinPath(installDir, kUninstallerName) + L"\" --uninstall");
    setDword(key, L"NoModify", 1);
    setDword(key, L"NoRepair", 1);
    setDword(key, L"EstimatedSize", totalBytes > 1049599 ? (DWORD)(totalBytes >> 10) : 1024);
    RegCloseKey(key);
}

// ---------------------------------------------------------------- no-follow removal
//
// Removals never act on what a link points to. Under Wine a Linux directory
// symlink is listed with FILE_ATTRIBUTE_REPARSE_POINT, but a Linux FILE
// symlink looks like a plain file; it is told apart by its final path, which
// differs from its folder's final path + its name. DeleteFileW on such a file
// link deletes its target and RemoveDirectoryW on a directory link works on
// the target folder, so under Wine a link is removed by the host's unlink(1),
// which removes exactly the one name. A link that cannot be removed that way
// is left in place.

enum class EntryKind { None, File, Dir, Link };

struct Entry {
    EntryKind kind = EntryKind::None;
    bool linkToDir = false;
};

bool finalPathOf(const std::wstring& p, std::wstring& out) {
    HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::wstring buf(1024, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), (DWORD)buf.size(), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    if (n == 0 || n >= buf.size()) return false;
    buf.resize(n);
    if (buf.rfind(L"\\\\?\\", 0) == 0) buf.erase(0, 4);
    out = buf;
    return true;
}

bool isHiddenWineFileLink(const std::wstring& path, const std::wstring& dirFinal) {
    std::wstring fin;
    if (dirFinal.empty() || !finalPathOf(path, fin)) return false;
    return !sameText(fin, joinPath(dirFinal, fileNameOf(path)));
}

// Under Wine a link whose target is gone looks absent, but its name is
// taken: a probe file cannot be created there.
bool isHiddenDanglingLink(const std::wstring& p) {
    HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    DWORD code = GetLastError();
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

Entry classify(DWORD attrs) {
    Entry e;
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
        e.kind = EntryKind::Link;
        e.linkToDir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } else {
        e.kind = (attrs & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Dir : EntryKind::File;
    }
    return e;
}

// What stands at path itself; a link is reported as a link.
Entry entryAt(const std::wstring& path) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        Entry e;
        if (isRunningUnderWine() && isHiddenDanglingLink(path)) e.kind = EntryKind::Link;
        return e;
    }
    Entry e = classify(attrs);
    if (e.kind == EntryKind::File && isRunningUnderWine()) {
        std::wstring dirFinal;
        if (finalPathOf(parentOf(path), dirFinal) && isHiddenWineFileLink(path, dirFinal)) e.kind = EntryKind::Link;
    }
    return e;
}

// Runs the host's unlink(1) or rm(1) on the unix name of path and waits
// (bounded) until the name is gone.
bool removeThroughHostTool(const wchar_t* tool, const std::vector<std::wstring>& flags, const std::wstring& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    auto toUnix = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return false;
    char* mapped = toUnix(path.c_str());
    if (!mapped) return false;
    std::string unixName(mapped);
    HeapFree(GetProcessHeap(), 0, mapped);
    int n = MultiByteToWideChar(CP_UTF8, 0, unixName.c_str(), (int)unixName.size(), nullptr, 0);
    std::wstring wideUnix(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, unixName.c_str(), (int)unixName.size(), wideUnix.data(), n);
    for (const wchar_t* dir : {L"Z:\\usr\\bin\\", L"Z:\\bin\\"}) {
        std::wstring program = std::wstring(dir) + tool;
        if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        std::wstring cmd = quoteArgument(program);
        for (const std::wstring& f : flags) cmd += L" " + quoteArgument(f);
        cmd += L" -- " + quoteArgument(wideUnix);
        DWORD code = 0;
        if (!startHidden(program, cmd, nullptr, false, code)) continue;
        // The handle of a host program may report its end early: watch the name.
        for (int i = 0; i < 400; ++i) {
            if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && !isHiddenDanglingLink(path))
                return true;
            Sleep(25);
        }
        return false;
    }
    return false;
}

bool removeLinkItself(const std::wstring& path, bool linkToDir) {
    if (isRunningUnderWine()) return removeThroughHostTool(L"unlink", {}, path);
    return linkToDir ? RemoveDirectoryW(path.c_str()) != 0 : DeleteFileW(path.c_str()) != 0;
}

bool deletePlainFile(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool removeEntry(const std::wstring& path, Entry e);

bool removeFolderContents(const std::wstring& dir) {
    std::vector<std::pair<std::wstring, Entry>> children;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(joinPath(dir, L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::wstring dirFinal;
    bool wine = isRunningUnderWine();
    if (wine) finalPathOf(dir, dirFinal);
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring full = joinPath(dir, name);
        Entry e = classify(fd.dwFileAttributes);
        if (e.kind == EntryKind::File && wine && isHiddenWineFileLink(full, dirFinal)) e.kind = EntryKind::Link;
        children.emplace_back(full, e);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    bool ok = true;
    for (auto& [full, e] : children) ok = removeEntry(full, e) && ok;
    return ok;
}

bool removeEntry(const std::wstring& path, Entry e) {
    switch (e.kind) {
    case EntryKind::None:
        return true;
    case EntryKind::Link:
        return removeLinkItself(path, e.linkToDir);
    case EntryKind::File:
        return deletePlainFile(path);
    case EntryKind::Dir: {
        bool ok = removeFolderContents(path);
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (RemoveDirectoryW(path.c_str())) return ok;
        // Wine lists no dangling symlink, so a folder can still hold some
        // after everything visible is gone; rm -r removes links themselves.
        if (ok && GetLastError() == ERROR_DIR_NOT_EMPTY && isRunningUnderWine())
            return removeThroughHostTool(L"rm", {L"-r", L"-f", L"--one-file-system"}, path);
        return false;
    }
    }
    return false;
}

// Removes path and everything below it; links are removed, never followed.
bool removeTreeNoFollow(const std::wstring& path) { return removeEntry(path, entryAt(path)); }

// Removes a file (or a link standing in its place); a folder is left alone.
bool removeFileNoFollow(const std::wstring& path) {
    Entry e = entryAt(path);
    if (e.kind == EntryKind::Dir) return false;
    return removeEntry(path, e);
}

bool isPlainFile(const std::wstring& path) { return entryAt(path).kind == EntryKind::File; }

// Bytes of the regular files below dir. Links are not followed: a linked
// Games folder on another drive is not part of the install, and a link loop
// would never end.
uint64_t totalFileBytes(const std::wstring& dir) {
    uint64_t total = 0;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(joinPath(dir, L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L".." || (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) total += totalFileBytes(joinPath(dir, name));
        else total += ((uint64_t)fd.nFileSizeHigh << 32) | fd.nFileSizeLow;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return total;
}

// ---------------------------------------------------------------- payload

struct Payload {
    const unsigned char* data = nullptr;
    size_t size = 0;
};

bool loadPayload(Payload& out, std::wstring& error) {
    HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(101), RT_RCDATA);
    if (!res) {
        error = L"Embedded Lumaro payload resource was not found.";
        return false;
    }
    HGLOBAL loaded = LoadResource(nullptr, res);
    DWORD size = SizeofResource(nullptr, res);
    if (!loaded || size == 0) {
        error = L"Could not load embedded Lumaro payload.";
        return false;
    }
    const void* bytes = LockResource(loaded);
    if (!bytes) {
        error = L"Could not lock embedded Lumaro payload.";
        return false;
    }
    out.data = static_cast<const unsigned char*>(bytes);
    out.size = size;
    return true;
}

uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const unsigned char* p) { return le16(p) | (le16(p + 2) << 16); }

// File sizes by lower-case path ('\' separators) from the archive's central
// directory; empty when the directory cannot be read.
std::map<std::wstring, uint64_t> zipMemberSizes(const Payload& zip) {
    std::map<std::wstring, uint64_t> sizes;
    if (zip.size < 22) return sizes;
    size_t eocd = zip.size - 22;
    size_t lowest = zip.size > 22 + 65535 ? zip.size - 22 - 65535 : 0;
    while (le32(zip.data + eocd) != 0x06054b50) {
        if (eocd == lowest) return sizes;
        --eocd;
    }
    uint32_t count = le16(zip.data + eocd + 10);
    size_t at = le32(zip.data + eocd + 16);
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 46 > zip.size || le32(zip.data + at) != 0x02014b50) return {};
        uint32_t nameLen = le16(zip.data + at + 28), extraLen = le16(zip.data + at + 30),
                 commentLen = le16(zip.data + at + 32);
        if (at + 46 + nameLen > zip.size) return {};
        std::string name(reinterpret_cast<const char*>(zip.data + at + 46), nameLen);
        int n = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), (int)name.size(), nullptr, 0);
        std::wstring wide(n, L'\0');
        MultiByteToWideChar(CP_UTF8, 0, name.c_str(), (int)name.size(), wide.data(), n);
        for (wchar_t& c : wide)
            if (c == L'/') c = L'\\';
        if (!wide.empty() && wide.back() != L'\\') sizes[lowerCase(wide)] = le32(zip.data + at + 24);
        at += 46 + nameLen + extraLen + commentLen;
    }
    return sizes;
}

// Every payload file is in place with the size the archive gives it.
bool payloadInPlace(const std::wstring& dir, const Payload& zip) {
    std::map<std::wstring, uint64_t> sizes = zipMemberSizes(zip);
    for (const wchar_t* member : kPayloadFiles) {
        auto it = sizes.find(lowerCase(member));
        if (it == sizes.end()) return false;
        std::wstring path = joinPath(dir, member);
        WIN32_FILE_ATTRIBUTE_DATA info{};
        if (!isPlainFile(path) || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) return false;
        if ((((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow) != it->second) return false;
    }
    return true;
}

// A new file in the temporary folder that no other run uses; its name ends
// in ".zip" (Expand-Archive insists on it).
HANDLE createTempArchive(std::wstring& path) {
    wchar_t buf[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH) return INVALID_HANDLE_VALUE;
    std::wstring base = std::wstring(buf, n) + L"lumaro_setup_payload_2635016_" + std::to_wstring(GetCurrentProcessId());
    for (unsigned i = 0; i < 1000; ++i) {
        path = base + L"_" + std::to_wstring(GetTickCount() + i) + L".zip";
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

// Doubles every single quote (the typographic ones too, which PowerShell
// treats alike) so a path cannot end PowerShell's quoted text.
std::wstring powershellQuoted(const std::wstring& s) {
    std::wstring out = L"'";
    for (wchar_t c : s) {
        out += c;
        if (c == L'\'' || c == 0x2018 || c == 0x2019 || c == 0x201A || c == 0x201B) out += c;
    }
    return out + L"'";
}

bool extractWithTar(const std::wstring& archive, const std::wstring& dir) {
    std::wstring tar = joinPath(systemFolder(), L"tar.exe");
    DWORD code = 0;
    return runHiddenProcess(tar, quoteArgument(tar) + L" -xf " + quoteArgument(archive) + L" -C " + quoteArgument(dir),
                            code);
}

bool extractWithPowerShell(const std::wstring& archive, const std::wstring& dir) {
    std::wstring ps = joinPath(systemFolder(), L"WindowsPowerShell\\v1.0\\powershell.exe");
    std::wstring command = L"Expand-Archive -LiteralPath " + powershellQuoted(archive) + L" -DestinationPath " +
                           powershellQuoted(dir) + L" -Force";
    DWORD code = 0;
    return runHiddenProcess(ps,
                            L"\"" + ps + L"\" -NoProfile -NonInteractive -ExecutionPolicy Bypass -WindowStyle Hidden "
                                         L"-Command \"" + command + L"\"",
                            code);
}

// ---------------------------------------------------------------- install

// Keeps an earlier Lumaro.exe aside while the new files are extracted, so a
// failed update leaves the old launcher in place.
class PreviousLauncher {
public:
    explicit PreviousLauncher(const std::wstring& dir)
        : exe_(joinPath(dir, L"Lumaro.exe")), aside_(joinPath(dir, L"Lumaro.exe.setup-previous")) {
        if (!isPlainFile(exe_)) return;
        removeFileNoFollow(aside_);
        moved_ = MoveFileExW(exe_.c_str(), aside_.c_str(), 0) != 0;
    }
    void restore() {
        if (!moved_) return;
        removeFileNoFollow(exe_);
        if (MoveFileExW(aside_.c_str(), exe_.c_str(), 0)) moved_ = false;
    }
    // After a good install the aside copy (or one a crashed run left) goes.
    void discard() {
        removeFileNoFollow(aside_);
        moved_ = false;
    }

private:
    std::wstring exe_, aside_;
    bool moved_ = false;
};

bool writeTempArchive(const Payload& payload, std::wstring& path, std::wstring& error) {
    HANDLE h = createTempArchive(path);
    if (h == INVALID_HANDLE_VALUE) {
        error = L"Could not write temporary installer archive.";
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < payload.size) {
        DWORD part = (DWORD)std::min<size_t>(payload.size - done, 1u << 20), put = 0;
        ok = WriteFile(h, payload.data + done, part, &put, nullptr) && put == part;
        done += part;
    }
    ok = CloseHandle(h) && ok;
    if (!ok) {
        DeleteFileW(path.c_str());
        error = L"Disk write error while unpacking temporary archive.";
    }
    return ok;
}

bool canWriteInto(const std::wstring& dir) {
    std::wstring probe = joinPath(dir, L".lumaro_write_test");
    for (int attempt = 0; attempt < 2; ++attempt) {
        // CREATE_NEW never writes through something already there (a link).
        HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS || !removeFileNoFollow(probe)) return false;
    }
    return false;
}

void createShortcuts(const InstallOptions& o) {
    const std::wstring& dir = o.installDir;
    std::wstring launcher = joinPath(dir, L"Lumaro.exe");
    std::wstring uninstaller = joinPath(dir, kUninstallerName);
    bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    std::wstring desktop = getKnownFolderW(FOLDERID_Desktop);
    if (o.desktopShortcut && !desktop.empty())
        createShortcutLnk(joinPath(desktop, L"Lumaro.lnk"), launcher, L"", dir, L"Lumaro Portable Games Launcher",
                          launcher);
    std::wstring programs = getKnownFolderW(FOLDERID_Programs);
    if (o.startMenuShortcut && !programs.empty()) {
        std::wstring folder = joinPath(programs, L"Lumaro");
        createShortcutLnk(joinPath(folder, L"Lumaro.lnk"), launcher, L"", dir, L"Lumaro Portable Games Launcher",
                          launcher);
        createShortcutLnk(joinPath(folder, L"Uninstall Lumaro.lnk"), uninstaller, L"--uninstall", dir,
                          L"Uninstall Lumaro", uninstaller);
    }
    if (com) CoUninitialize();
}

bool performInstall(const InstallOptions& o, HWND window, std::wstring& error) {
    auto progress = [&](int percent, const wchar_t* text) {
        if (window) SendMessageW(window, WM_SETUP_PROGRESS, (WPARAM)percent, (LPARAM)text);
    };
    const std::wstring& dir = o.installDir;
    if (dir.empty()) {
        error = L"Please choose a valid installation folder.";
        return false;
    }

    progress(10, L"Creating Lumaro installation folders...");
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dir), ec);
    bool isDir = std::filesystem::is_directory(std::filesystem::path(dir));
    if (ec || !isDir) {
        error = L"Could not create installation folder (check permissions or choose a user folder).";
        return false;
    }
    if (!canWriteInto(dir)) {
        error = L"Cannot write to the selected folder. Choose a folder inside your user directory or run as "
                L"Administrator.";
        return false;
    }

    progress(25, L"Unpacking Lumaro Build 26.350.17 archive...");
    Payload payload;
    std::wstring archive;
    if (!loadPayload(payload, error) || !writeTempArchive(payload, archive, error)) return false;

    progress(50, L"Installing Lumaro files...");
    PreviousLauncher previous(dir);
    bool extracted = extractWithTar(archive, dir) || extractWithPowerShell(archive, dir);
    DeleteFileW(archive.c_str());
    // An extractor can report success without having written anything (the
    // PowerShell of Wine is a stub): what counts is the files in place.
    if (!extracted || !payloadInPlace(dir, payload)) {
        previous.restore();
        error = L"Failed to extract Lumaro files into destination folder.";
        return false;
    }
    previous.discard();

    progress(72, L"Preparing Games, Saves, Covers & Upscalers folders...");
    for (const wchar_t* folder : kDataFolders) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(joinPath(dir, folder)), ignored);
    }

    std::wstring self = getSelfExePath();
    std::wstring uninstaller = joinPath(dir, kUninstallerName);
    if (!self.empty() && !sameText(weakCanonical(self), weakCanonical(uninstaller))) {
        if (entryAt(uninstaller).kind == EntryKind::Link) removeFileNoFollow(uninstaller);
        CopyFileW(self.c_str(), uninstaller.c_str(), FALSE);
    }

    progress(86, L"Creating shortcuts...");
    createShortcuts(o);

    if (o.registerUninstall) {
        progress(94, L"Registering Lumaro in Windows Installed Apps...");
        writeUninstallRegistry(dir, totalFileBytes(dir));
    }

    progress(100, L"Lumaro Build 26.350.17 installed successfully!");
    return true;
}

// ---------------------------------------------------------------- command line

struct CommandLine {
    bool uninstall = false, silent = false, noShortcuts = false, noRegistry = false, noLaunch = false, purge = false;
    bool hasDir = false;
    std::wstring dir;
};

CommandLine parseCommandLine() {
    CommandLine cl;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return cl;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"--uninstall" || a == L"/uninstall") cl.uninstall = true;
        else if (a == L"--silent" || a == L"/S") cl.silent = true;
        else if (a == L"--no-shortcuts") cl.noShortcuts = true;
        else if (a == L"--no-registry") cl.noRegistry = true;
        else if (a == L"--no-launch") cl.noLaunch = true;
        else if (a == L"--purge") cl.purge = true;
        else if ((a == L"--dir" || a == L"/D") && i + 1 < argc) {
            cl.hasDir = true;
            cl.dir = argv[++i];
        }
    }
    LocalFree(argv);
    return cl;
}

void openLauncher(HWND owner, const std::wstring& dir) {
    std::wstring exe = joinPath(dir, L"Lumaro.exe");
    ShellExecuteW(owner, L"open", exe.c_str(), nullptr, dir.c_str(), SW_SHOWNORMAL);
}

int runSilentInstall(const CommandLine& cl) {
    InstallOptions o;
    o.installDir = cl.hasDir ? cl.dir : getDefaultInstallDir();
    o.desktopShortcut = o.startMenuShortcut = !cl.noShortcuts;
    o.registerUninstall = !cl.noRegistry;
    o.launchAfterInstall = !cl.noLaunch;
    std::wstring error;
    if (!performInstall(o, nullptr, error)) return 2;
    if (o.launchAfterInstall) openLauncher(nullptr, o.installDir);
    return 0;
}

// ---------------------------------------------------------------- uninstall

// Only a folder that holds the launcher, the uninstaller or the library file
// is an install: run from anywhere else (a downloads folder) the uninstaller
// must not delete that folder's files.
bool looksLikeInstall(const std::wstring& dir) {
    for (const wchar_t* marker : {L"Lumaro.exe", kUninstallerName, L"lumaro.json"})
        if (isPlainFile(joinPath(dir, marker))) return true;
    return false;
}

// Deletes the running uninstaller about a second after it exits, then the
// install folder when nothing else is left in it.
void scheduleSelfDelete(const std::wstring& self, const std::wstring& dir) {
    if (containsChar(self, L"\"%") || containsChar(dir, L"\"%")) return;
    std::wstring sys = systemFolder();
    std::wstring cmd = joinPath(sys, L"cmd.exe");
    std::wstring ping = joinPath(sys, L"PING.EXE");
    std::wstring line = L"\"" + cmd + L"\" /c \"\"" + ping + L"\" -n 2 127.0.0.1 >nul & del /f /q \"" + self +
                        L"\" & rmdir \"" + dir + L"\" 2>nul\"";
    DWORD code = 0;
    // Started in the system folder so its working folder never holds the
    // install folder open.
    startHidden(cmd, line, sys.c_str(), false, code);
}

int runUninstall(const CommandLine& cl) {
    std::wstring self = getSelfExePath();
    std::wstring dir = cl.hasDir ? cl.dir : parentOf(self);
    dir = withoutTrailingSeparators(dir);
    if (dir.empty() || !looksLikeInstall(dir)) return 1;

    bool purge = cl.purge;
    if (!cl.silent) {
        std::wstring question = L"Are you sure you want to uninstall Lumaro from:\n" + dir + L"?";
        if (MessageBoxW(nullptr, question.c_str(), L"Uninstall Lumaro", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return 0;
        if (!cl.purge) {
            int answer = MessageBoxW(nullptr,
                                     L"Do you want to keep your Games/, Saves/, and custom settings?\n\n"
                                     L"  Yes  =  Keep Games & Saves safe (Recommended)\n"
                                     L"  No   =  Remove everything in the Lumaro folder",
                                     L"Uninstall Lumaro", MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL) return 0;
            purge = answer == IDNO;
        }
        std::wstring desktop = getKnownFolderW(FOLDERID_Desktop);
        if (!desktop.empty()) removeFileNoFollow(joinPath(desktop, L"Lumaro.lnk"));
        std::wstring programs = getKnownFolderW(FOLDERID_Programs);
        if (!programs.empty()) removeTreeNoFollow(joinPath(programs, L"Lumaro"));
        RegDeleteKeyW(HKEY_CURRENT_USER, kUninstallKey);
    }

    for (const wchar_t* file : {L"Lumaro.exe", L"SDL2.dll", L"gamecontrollerdb.txt", L"README.txt"})
        removeFileNoFollow(joinPath(dir, file));
    removeTreeNoFollow(joinPath(dir, L"assets"));
    if (purge) {
        for (const wchar_t* folder : kUserFolders) removeTreeNoFollow(joinPath(dir, folder));
        removeFileNoFollow(joinPath(dir, L"lumaro.json"));
    }

    if (!cl.silent) MessageBoxW(nullptr, L"Lumaro has been uninstalled.", L"Uninstall Lumaro", MB_OK | MB_ICONINFORMATION);

    if (lowerCase(fileNameOf(self)).find(L"uninstall-lumaro.exe") != std::wstring::npos)
        scheduleSelfDelete(self, dir);
    return 0;
}

// ---------------------------------------------------------------- setup window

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

struct SetupUi {
    HWND folder = nullptr, browse = nullptr, desktop = nullptr, startMenu = nullptr, launch = nullptr;
    HWND progress = nullptr, status = nullptr, install = nullptr, cancel = nullptr;
    HFONT heading = nullptr, body = nullptr, small = nullptr;
    HBITMAP banner = nullptr;
    int bannerWidth = 0, bannerHeight = 0;
    HBRUSH windowBrush = nullptr, bannerBrush = nullptr, fieldBrush = nullptr;
    std::atomic<bool> busy{false};
    bool finished = false;
    std::wstring chosenDir;
};

SetupUi g_ui;

HFONT makeFont(int height, int weight) {
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
}

std::wstring windowText(HWND control, int maxChars) {
    std::wstring buf(maxChars + 1, L'\0');
    int n = GetWindowTextW(control, buf.data(), maxChars + 1);
    buf.resize(n > 0 ? n : 0);
    return buf;
}

void setControlsEnabled(bool enabled) {
    for (HWND h : {g_ui.folder, g_ui.browse, g_ui.desktop, g_ui.startMenu, g_ui.launch, g_ui.install})
        EnableWindow(h, enabled);
}

std::wstring browseForFolderModern(HWND owner, const std::wstring& startFolder) {
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&dialog))))
        return {};
    std::wstring result;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(L"Choose Lumaro Installation Folder");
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
            if (path) CoTaskMemFree(path);
            item->Release();
        }
    }
    dialog->Release();
    return result;
}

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
    FreeLibrary(dwm);
}

HWND makeControl(HWND parent, DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y,
                 int w, int h, int id, HFONT font) {
    HWND c = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (c && font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return c;
}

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

    for (HWND box : {g_ui.desktop, g_ui.startMenu, g_ui.launch}) SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    // A themed progress bar ignores its colours: draw this one plain.
    SetWindowTheme(g_ui.progress, L" ", L" ");
    SendMessageW(g_ui.progress, PBM_SETRANGE32, 0, 100);
    SendMessageW(g_ui.progress, PBM_SETBARCOLOR, 0, RGB(0x2F, 0x9E, 0x44));
    SendMessageW(g_ui.progress, PBM_SETBKCOLOR, 0, RGB(0x28, 0x2C, 0x36));
}

void paintSetupWindow(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    FillRect(dc, &client, g_ui.windowBrush);

    RECT bannerRect = {0, 0, client.right, 150};
    if (g_ui.banner && g_ui.bannerWidth > 0 && g_ui.bannerHeight > 0) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, g_ui.banner);
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, 0, 0, client.right, 150, mem, 0, 0, g_ui.bannerWidth, g_ui.bannerHeight, SRCCOPY);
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
    TextOutW(dc, 26, 212, L"Destination Folder", 18);
    SelectObject(dc, oldFont);
    EndPaint(w, &ps);
}

void drawOwnerButton(const DRAWITEMSTRUCT* d) {
    bool isInstall = d->CtlID == IDC_INSTALL;
    bool disabled = (d->itemState & ODS_DISABLED) != 0;
    bool pressed = (d->itemState & ODS_SELECTED) != 0;
    COLORREF fillColour;
    if (isInstall) fillColour = disabled ? RGB(0x2A, 0x4A, 0x30) : (pressed ? RGB(0x24, 0x82, 0x36) : RGB(0x2F, 0x9E, 0x44));
    else fillColour = pressed ? RGB(0x36, 0x3A, 0x44) : RGB(0x2D, 0x31, 0x3A);
    HBRUSH brush = CreateSolidBrush(fillColour);
    HPEN pen = CreatePen(PS_SOLID, 1, isInstall ? RGB(0x48, 0xCC, 0x66) : RGB(0x52, 0x58, 0x66));
    HGDIOBJ oldBrush = SelectObject(d->hDC, brush);
    HGDIOBJ oldPen = SelectObject(d->hDC, pen);
    const RECT& r = d->rcItem;
    RoundRect(d->hDC, r.left, r.top, r.right, r.bottom, 8, 8);
    SelectObject(d->hDC, oldPen);
    SelectObject(d->hDC, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);

    wchar_t text[129] = {};
    GetWindowTextW(d->hwndItem, text, 129);
    SetBkMode(d->hDC, TRANSPARENT);
    SetTextColor(d->hDC, disabled ? RGB(0xAA, 0xB4, 0xAE) : RGB(0xFF, 0xFF, 0xFF));
    HGDIOBJ oldFont = SelectObject(d->hDC, isInstall ? g_ui.heading : g_ui.body);
    RECT tr = r;
    DrawTextW(d->hDC, text, -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(d->hDC, oldFont);
}

void onBrowse(HWND w) {
    if (g_ui.busy.load()) return;
    std::wstring chosen = browseForFolderModern(w, windowText(g_ui.folder, 520));
    if (chosen.empty()) return;
    std::wstring trimmed = withoutTrailingSeparators(chosen);
    if (lowerCase(fileNameOf(trimmed)).find(L"lumaro") == std::wstring::npos) chosen = joinPath(trimmed, L"Lumaro");
    SetWindowTextW(g_ui.folder, chosen.c_str());
}

void onInstall(HWND w) {
    if (g_ui.busy.load()) return;
    InstallOptions o;
    o.installDir = windowText(g_ui.folder, 520);
    o.desktopShortcut = SendMessageW(g_ui.desktop, BM_GETCHECK, 0, 0) == BST_CHECKED;
    o.startMenuShortcut = SendMessageW(g_ui.startMenu, BM_GETCHECK, 0, 0) == BST_CHECKED;
    o.registerUninstall = true;
    o.launchAfterInstall = SendMessageW(g_ui.launch, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (g_ui.busy.exchange(true)) return;
    g_ui.chosenDir = o.installDir;
    setControlsEnabled(false);
    std::thread([o, w]() {
        std::wstring error;
        bool ok = performInstall(o, w, error);
        std::wstring* message = ok ? nullptr : new std::wstring(error);
        PostMessageW(w, WM_SETUP_DONE, ok ? 1 : 0, reinterpret_cast<LPARAM>(message));
    }).detach();
}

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
        std::wstring text = message && !message->empty() ? *message : L"Installation failed.";
        SetWindowTextW(g_ui.status, text.c_str());
        SendMessageW(g_ui.progress, PBM_SETPOS, 0, 0);
        setControlsEnabled(true);
        MessageBoxW(w, text.c_str(), L"Lumaro Setup Error", MB_OK | MB_ICONERROR);
    }
    delete message;
}

void onFinish(HWND w) {
    if (SendMessageW(g_ui.launch, BM_GETCHECK, 0, 0) == BST_CHECKED && !g_ui.chosenDir.empty())
        openLauncher(w, g_ui.chosenDir);
    DestroyWindow(w);
}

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
    case WM_ERASEBKGND:
        return 1;
    case WM_DRAWITEM:
        drawOwnerButton(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
    case WM_CTLCOLOREDIT: {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetBkColor(dc, kFieldBg);
        SetTextColor(dc, kFieldText);
        return reinterpret_cast<LRESULT>(g_ui.fieldBrush);
    }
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
            if (!g_ui.busy.load()) DestroyWindow(w);
            return 0;
        }
        break;
    case WM_SETUP_PROGRESS:
        SendMessageW(g_ui.progress, PBM_SETPOS, wp, 0);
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
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

int runSetupWindow(HINSTANCE instance, int showCommand) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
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
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    HWND w = CreateWindowExW(0, wc.lpszClassName, L"Lumaro Setup  |  Build 26.350.17",
                             WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x, y, width, height, nullptr,
                             nullptr, instance, nullptr);
    if (w) {
        ShowWindow(w, showCommand);
        UpdateWindow(w);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    if (com) CoUninitialize();
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    CommandLine cl = parseCommandLine();
    std::wstring self = getSelfExePath();
    if (cl.uninstall || lowerCase(fileNameOf(self)).find(L"uninstall") != std::wstring::npos) return runUninstall(cl);
    if (cl.silent) return runSilentInstall(cl);
    return runSetupWindow(instance, showCommand);
}
