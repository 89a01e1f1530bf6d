// The installer's engine and command line: puts the launcher and its
// companion files (a ZIP archive in this program's resources) into a folder,
// prepares the portable folder tree, writes shortcuts and a per-user
// uninstall entry, and uninstalls.
//
// Sections: constants, text and paths, small Windows services, no-follow
// removal, payload, install steps, command line and silent install, uninstall.

#include "setup_engine.h"

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "setup_build_settings.h"

namespace setup {

namespace {

// ---------------------------------------------------------------- constants

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumaro";
const wchar_t kUninstallerName[] = L"Uninstall-Lumaro.exe";
const wchar_t kSilentInstallLogName[] = L"Lumaro-Setup.log";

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

}  // namespace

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

namespace {

bool containsChar(const std::wstring& s, const wchar_t* chars) { return s.find_first_of(chars) != std::wstring::npos; }

}  // namespace

std::wstring withoutTrailingSeparators(std::wstring p) {
    while (p.size() > 1 && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
    return p;
}

std::wstring fileNameOf(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

namespace {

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

}  // namespace

std::wstring absoluteFolder(const std::wstring& dir) {
    if (dir.empty()) return dir;
    DWORD n = GetFullPathNameW(dir.c_str(), 0, nullptr, nullptr);
    if (n == 0) return dir;
    std::wstring out(n, L'\0');
    n = GetFullPathNameW(dir.c_str(), n, out.data(), nullptr);
    if (n == 0 || n >= out.size()) return dir;
    out.resize(n);
    return out;
}

// ---------------------------------------------------------------- Windows services

std::wstring getSelfExePath() {
    wchar_t buf[1040] = {};
    DWORD n = GetModuleFileNameW(nullptr, buf, 1040);
    if (n == 0 || n >= 1040) return {};
    return std::wstring(buf, n);
}

namespace {

std::wstring getKnownFolderW(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) out = path;
    if (path) CoTaskMemFree(path);
    return out;
}

}  // namespace

std::wstring getDefaultInstallDir() {
    std::wstring local = getKnownFolderW(FOLDERID_LocalAppData);
    if (local.empty()) return L"C:\\Lumaro";
    return joinPath(local, L"Programs\\Lumaro");
}

namespace {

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

// Text of the C library or the system in the current code page.
std::wstring wideOf(const std::string& s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), (int)s.size(), nullptr, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.c_str(), (int)s.size(), out.data(), n);
    return out;
}

// The system's text for an error code, without its line end.
std::wstring systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring out = n && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ')) out.pop_back();
    return out.empty() ? L"error " + std::to_wstring(code) : out;
}

// Starts `program` (a full path) with `commandLine`, hidden, no inherited
// handles; waits without limit unless `wait` is false. True when it started
// and (when waited for) exited with 0. startError (when given) gets the
// reason it could not start, 0 when it did.
bool startHidden(const std::wstring& program, const std::wstring& commandLine, const wchar_t* workingFolder,
                 bool wait, DWORD& exitCode, DWORD* startError = nullptr) {
    exitCode = 1;
    if (startError) *startError = 0;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = commandLine;  // CreateProcessW may write into it
    if (!CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        workingFolder, &si, &pi)) {
        if (startError) *startError = GetLastError();
        return false;
    }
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

// Runs program hidden and waits for it; on failure `why` gets what became
// of it (the file name of program and the reason).
bool runHiddenProcess(const std::wstring& program, const std::wstring& commandLine, std::wstring& why) {
    DWORD exitCode = 1, startError = 0;
    if (startHidden(program, commandLine, nullptr, true, exitCode, &startError)) return true;
    why = fileNameOf(program) + (startError ? L" could not be started: " + systemMessage(startError)
                                            : L" ended with exit code " + std::to_wstring(exitCode));
    return false;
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

// Every payload file is in place with the size the archive gives it; else
// `why` names the first one that is not.
bool payloadInPlace(const std::wstring& dir, const Payload& zip, std::wstring& why) {
    std::map<std::wstring, uint64_t> sizes = zipMemberSizes(zip);
    for (const wchar_t* member : kPayloadFiles) {
        std::wstring quoted = L"\"" + std::wstring(member) + L"\"";
        auto it = sizes.find(lowerCase(member));
        if (it == sizes.end()) {
            why = quoted + L" is not in the archive";
            return false;
        }
        std::wstring path = joinPath(dir, member);
        WIN32_FILE_ATTRIBUTE_DATA info{};
        if (!isPlainFile(path) || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) {
            why = quoted + L" is not in place";
            return false;
        }
        if ((((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow) != it->second) {
            why = quoted + L" is not whole";
            return false;
        }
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

bool extractWithTar(const std::wstring& archive, const std::wstring& dir, std::wstring& why) {
    std::wstring tar = joinPath(systemFolder(), L"tar.exe");
    return runHiddenProcess(tar, quoteArgument(tar) + L" -xf " + quoteArgument(archive) + L" -C " + quoteArgument(dir),
                            why);
}

bool extractWithPowerShell(const std::wstring& archive, const std::wstring& dir, std::wstring& why) {
    std::wstring ps = joinPath(systemFolder(), L"WindowsPowerShell\\v1.0\\powershell.exe");
    std::wstring command = L"Expand-Archive -LiteralPath " + powershellQuoted(archive) + L" -DestinationPath " +
                           powershellQuoted(dir) + L" -Force";
    return runHiddenProcess(ps,
                            L"\"" + ps + L"\" -NoProfile -NonInteractive -ExecutionPolicy Bypass -WindowStyle Hidden "
                                         L"-Command \"" + command + L"\"",
                            why);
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

bool writeTempArchive(const Payload& payload, std::wstring& path, std::wstring& error, std::wstring& why) {
    HANDLE h = createTempArchive(path);
    if (h == INVALID_HANDLE_VALUE) {
        why = systemMessage(GetLastError());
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
    if (!ok) why = systemMessage(GetLastError());
    ok = CloseHandle(h) && ok;
    if (!ok) {
        DeleteFileW(path.c_str());
        error = L"Disk write error while unpacking temporary archive.";
    }
    return ok;
}

bool canWriteInto(const std::wstring& dir, std::wstring& why) {
    std::wstring probe = joinPath(dir, L".lumaro_write_test");
    for (int attempt = 0; attempt < 2; ++attempt) {
        // CREATE_NEW never writes through something already there (a link).
        HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        DWORD code = GetLastError();
        why = systemMessage(code);
        if (code != ERROR_FILE_EXISTS || !removeFileNoFollow(probe)) return false;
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

}  // namespace

bool performInstall(const InstallOptions& o, HWND window, std::wstring& error, std::wstring* reason) {
    std::wstring ownReason;
    std::wstring& why = reason ? *reason : ownReason;
    why.clear();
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
        why = ec ? wideOf(ec.message()) : L"it is not a folder";
        error = L"Could not create installation folder (check permissions or choose a user folder).";
        return false;
    }
    if (!canWriteInto(dir, why)) {
        error = L"Cannot write to the selected folder. Choose a folder inside your user directory or run as "
                L"Administrator.";
        return false;
    }

    progress(25, L"Unpacking Lumaro Build 26.350.17 archive...");
    Payload payload;
    std::wstring archive;
    if (!loadPayload(payload, error) || !writeTempArchive(payload, archive, error, why)) return false;

    progress(50, L"Installing Lumaro files...");
    PreviousLauncher previous(dir);
    std::wstring tarWhy, powerShellWhy, placeWhy;
    bool extracted = extractWithTar(archive, dir, tarWhy) || extractWithPowerShell(archive, dir, powerShellWhy);
    DeleteFileW(archive.c_str());
    // An extractor can report success without having written anything (the
    // PowerShell of Wine is a stub): what counts is the files in place.
    if (!extracted || !payloadInPlace(dir, payload, placeWhy)) {
        for (const std::wstring* part : {&tarWhy, &powerShellWhy, &placeWhy})
            if (!part->empty()) why += (why.empty() ? L"" : L"; ") + *part;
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
            cl.dir = absoluteFolder(argv[++i]);
        }
    }
    LocalFree(argv);
    return cl;
}

void openLauncher(HWND owner, const std::wstring& dir) {
    std::wstring exe = joinPath(dir, L"Lumaro.exe");
    ShellExecuteW(owner, L"open", exe.c_str(), nullptr, dir.c_str(), SW_SHOWNORMAL);
}

namespace {

std::string utf8Of(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), out.data(), n, nullptr, nullptr);
    return out;
}

void writeAll(HANDLE h, const std::string& bytes) {
    DWORD put = 0;
    WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr);
}

}  // namespace

std::wstring silentInstallLogPath() {
    wchar_t buf[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH) return {};
    return joinPath(std::wstring(buf, n), kSilentInstallLogName);
}

// A silent install has no window to show its error in: the reason goes to
// standard error (when the caller gave one) and to the log file.
void reportSilentInstallFailure(const std::wstring& dir, const std::wstring& error, const std::wstring& reason) {
    std::wstring text = L"Lumaro Setup could not install into \"" + dir + L"\": " + error;
    if (!reason.empty()) text += L" (" + reason + L")";
    std::string line = utf8Of(text) + "\r\n";
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE) writeAll(err, line);
    std::wstring log = silentInstallLogPath();
    if (log.empty()) return;
    // Only a plain file there is replaced; a link is left alone.
    if (entryAt(log).kind == EntryKind::Link) return;
    HANDLE h = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    writeAll(h, line);
    CloseHandle(h);
}

int runSilentInstall(const CommandLine& cl) {
    InstallOptions o;
    o.installDir = cl.hasDir ? cl.dir : getDefaultInstallDir();
    o.desktopShortcut = o.startMenuShortcut = !cl.noShortcuts;
    o.registerUninstall = !cl.noRegistry;
    o.launchAfterInstall = !cl.noLaunch;
    std::wstring error, reason;
    if (!performInstall(o, nullptr, error, &reason)) {
        reportSilentInstallFailure(o.installDir, error, reason);
        return 2;
    }
    if (o.launchAfterInstall) openLauncher(nullptr, o.installDir);
    return 0;
}

namespace {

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

}  // namespace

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

}  // namespace setup
