// No-follow file-system helpers (see fs_nofollow.h).
//
// Sections: path text helpers, link detection, walk and listing, removal,
// file copy and writes, destination roots, identity key.
//
// Wine notes that shape this file:
// - A Linux directory symlink is listed with FILE_ATTRIBUTE_REPARSE_POINT,
//   but a Linux FILE symlink is listed as a plain file. It is recognised by
//   its final path (GetFinalPathNameByHandleW resolves it) differing from
//   the folder's final path + its own name.
// - DeleteFileW on such a file link deletes the link's TARGET, and
//   RemoveDirectoryW on a directory link works on the target folder. Links
//   are therefore removed under Wine by the Linux unlink(1), which never
//   follows; when that is not possible the link is left in place.

#include "platform/fs_nofollow.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/host.h"
#include "platform/linux_bridge.h"

namespace ql {

namespace {

// --- Path text helpers ---

std::wstring backslashes(std::wstring p) {
    for (wchar_t& c : p)
        if (c == L'/') c = L'\\';
    return p;
}

// Path handed to Win32: '\' separators and the "\\?\" prefix for long
// absolute drive paths so deep trees stay reachable.
std::wstring win32Path(const std::wstring& in) {
    std::wstring p = backslashes(in);
    if (p.size() >= 240 && p.size() > 2 && p[1] == L':' && p[2] == L'\\')
        return L"\\\\?\\" + p;
    return p;
}

std::wstring joinPath(const std::wstring& dir, const std::wstring& name) {
    if (dir.empty()) return name;
    wchar_t last = dir.back();
    if (last == L'\\' || last == L'/') return dir + name;
    return dir + L"\\" + name;
}

std::wstring stripVerbatimPrefix(const std::wstring& p) {
    if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + p.substr(8);
    if (p.rfind(L"\\\\?\\", 0) == 0) return p.substr(4);
    return p;
}

std::wstring asciiLower(std::wstring s) {
    for (wchar_t& c : s)
        if (c >= L'A' && c <= L'Z') c = (wchar_t)(c - L'A' + L'a');
    return s;
}

int64_t fileTimeToEpoch(const FILETIME& ft) {
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    const uint64_t kEpochDiff = 116444736000000000ULL;  // 1601 -> 1970 in 100 ns
    if (u.QuadPart < kEpochDiff) return 0;
    return (int64_t)((u.QuadPart - kEpochDiff) / 10000000ULL);
}

// Final path of what p names (links resolved), "\\?\" stripped; false when
// it cannot be opened.
bool finalPathOf(const std::wstring& p, std::wstring& out) {
    HANDLE h = CreateFileW(win32Path(p).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::wstring buf(512, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), (DWORD)buf.size(), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= buf.size()) {
        buf.assign(n + 1, L'\0');
        n = GetFinalPathNameByHandleW(h, buf.data(), (DWORD)buf.size(), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(h);
    if (n == 0 || n >= buf.size()) return false;
    buf.resize(n);
    out = stripVerbatimPrefix(buf);
    return true;
}

// --- Link detection ---

// Under Wine: a listed "file" whose final path is not its folder's final
// path + its name is a Linux symlink. dirFinal is the folder's final path.
bool isHiddenWineFileLink(const std::wstring& fullPath, const std::wstring& dirFinal, const std::wstring& name) {
    if (dirFinal.empty()) return false;
    std::wstring fin;
    if (!finalPathOf(fullPath, fin)) return false;
    std::wstring expected = joinPath(dirFinal, name);
    return CompareStringOrdinal(fin.c_str(), (int)fin.size(), expected.c_str(), (int)expected.size(), TRUE) !=
           CSTR_EQUAL;
}

struct Classified {
    FsEntryKind kind = FsEntryKind::None;
    bool linkToDir = false;
};

Classified classifyAttributes(DWORD attrs) {
    Classified c;
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
        c.kind = FsEntryKind::Link;
        c.linkToDir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } else if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
        c.kind = FsEntryKind::Dir;
    } else {
        c.kind = FsEntryKind::File;
    }
    return c;
}

Classified classifyPath(const std::wstring& p) {
    Classified c;
    DWORD attrs = GetFileAttributesW(win32Path(p).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return c;
    c = classifyAttributes(attrs);
    if (c.kind == FsEntryKind::File && isRunningUnderWine()) {
        std::filesystem::path fp(backslashes(p));
        std::wstring parent = fp.parent_path().wstring();
        std::wstring name = fp.filename().wstring();
        std::wstring parentFinal;
        if (parent.empty()) {
            wchar_t cwd[MAX_PATH + 1] = {};
            if (GetCurrentDirectoryW(MAX_PATH + 1, cwd)) parent = cwd;
        }
        if (!parent.empty() && finalPathOf(parent, parentFinal) && isHiddenWineFileLink(p, parentFinal, name))
            c.kind = FsEntryKind::Link;
    }
    return c;
}

// --- Walk and listing ---

// Lists dir; calls fn(entry) for each child. False when dir cannot be opened.
template <typename Fn>
bool forEachChild(const std::wstring& dir, bool detectFileLinks, Fn&& fn) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileExW(win32Path(joinPath(dir, L"*")).c_str(), FindExInfoBasic, &fd,
                                FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::wstring dirFinal;
    bool wine = isRunningUnderWine();
    bool haveDirFinal = wine && detectFileLinks && finalPathOf(dir, dirFinal);
    bool go = true;
    do {
        const wchar_t* n = fd.cFileName;
        if ((n[0] == L'.' && n[1] == 0) || (n[0] == L'.' && n[1] == L'.' && n[2] == 0)) continue;
        std::wstring name(n);
        std::wstring full = joinPath(dir, name);
        Classified c = classifyAttributes(fd.dwFileAttributes);
        if (c.kind == FsEntryKind::File && haveDirFinal && isHiddenWineFileLink(full, dirFinal, name))
            c.kind = FsEntryKind::Link;
        FsEntry e;
        e.kind = c.kind;
        e.linkToDir = c.linkToDir;
        e.name = wideToUtf8(name);
        e.path = wideToUtf8(full);
        if (c.kind == FsEntryKind::File)
            e.size = ((uint64_t)fd.nFileSizeHigh << 32) | fd.nFileSizeLow;
        e.mtimeEpoch = fileTimeToEpoch(fd.ftLastWriteTime);
        go = fn(e, full);
    } while (go && FindNextFileW(h, &fd));
    FindClose(h);
    return true;
}

struct WalkState {
    const WalkOptions& opt;
    const std::function<WalkAction(const FsEntry&)>& visit;
    size_t reported = 0;
    bool stopped = false;
};

bool walkDir(const std::wstring& dir, const std::string& relPrefix, int depth, WalkState& st) {
    // Children of this folder are collected first so the find handle is not
    // held open while the visitor and the deeper levels run.
    std::vector<std::pair<FsEntry, std::wstring>> children;
    bool listed = forEachChild(dir, st.opt.detectFileLinks, [&](FsEntry& e, const std::wstring& full) {
        children.emplace_back(std::move(e), full);
        return true;
    });
    for (auto& [e, full] : children) {
        if (st.stopped) break;
        if (e.kind == FsEntryKind::Link && !st.opt.includeLinks) continue;
        e.depth = depth;
        e.relPath = relPrefix.empty() ? e.name : relPrefix + "\\" + e.name;
        WalkAction a = st.visit(e);
        ++st.reported;
        if (a == WalkAction::Stop || (st.opt.maxEntries && st.reported >= st.opt.maxEntries)) {
            st.stopped = true;
            break;
        }
        if (e.kind == FsEntryKind::Dir && a == WalkAction::Continue &&
            (st.opt.maxDepth < 0 || depth < st.opt.maxDepth))
            walkDir(full, e.relPath, depth + 1, st);
    }
    return listed;
}

// --- Removal ---

// Under Wine a link whose target is gone looks absent to every query, but
// the name is still taken: creating a file there fails with "exists". A
// probe that does get created is deleted again when closed.
bool isHiddenDanglingLink(const std::wstring& p) {
    HANDLE h = CreateFileW(win32Path(p).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    DWORD code = GetLastError();
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

// Runs a Linux tool (Z:\usr\bin\<tool> or Z:\bin\<tool>) on the unix path
// of p, then waits (bounded) until p is gone: the process handle of a Linux
// program can report its end before the program has finished.
bool removeThroughHostTool(const wchar_t* tool, const std::vector<std::string>& flags, const std::wstring& p) {
    std::string unixPath;
    if (!wineUnixFileName(wideToUtf8(backslashes(p)), unixPath) || unixPath.empty()) return false;
    for (const wchar_t* dir : {L"Z:\\usr\\bin\\", L"Z:\\bin\\"}) {
        std::wstring prog = std::wstring(dir) + tool;
        if (GetFileAttributesW(prog.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        std::vector<std::string> argv{wideToUtf8(prog)};
        argv.insert(argv.end(), flags.begin(), flags.end());
        argv.push_back("--");
        argv.push_back(unixPath);
        BashStartResult started;
        if (!startHiddenBash(prog, utf8ToWide(buildWindowsCommandLine(argv)), true, started)) continue;
        if (started.processHandle) {
            WaitForSingleObject(started.processHandle, 10000);
            CloseHandle(started.processHandle);
        }
        std::wstring wp = win32Path(p);
        for (int i = 0; i < 200; ++i) {
            // A link whose target is gone looks absent before it is.
            if (GetFileAttributesW(wp.c_str()) == INVALID_FILE_ATTRIBUTES && !isHiddenDanglingLink(p)) return true;
            Sleep(25);
        }
        return false;
    }
    return false;
}

bool removeLink(const std::wstring& p, bool linkToDir) {
    // unlink(1) removes exactly the one name and never follows it.
    if (isRunningUnderWine()) return removeThroughHostTool(L"unlink", {}, p);
    std::wstring wp = win32Path(p);
    if (linkToDir) return RemoveDirectoryW(wp.c_str()) != 0;
    return DeleteFileW(wp.c_str()) != 0;
}

void clearReadOnly(const std::wstring& wp) {
    DWORD a = GetFileAttributesW(wp.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(wp.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
}

void noteFailure(std::string& error, const char* what, const std::wstring& p) {
    if (error.empty()) error = std::string(what) + wideToUtf8(p);
}

bool removeClassified(const std::wstring& p, const Classified& c, std::string& error) {
    std::wstring wp = win32Path(p);
    switch (c.kind) {
    case FsEntryKind::None:
        return true;
    case FsEntryKind::Link:
        if (removeLink(p, c.linkToDir)) return true;
        noteFailure(error, "Could not remove link (left in place): ", p);
        return false;
    case FsEntryKind::File:
        clearReadOnly(wp);
        if (DeleteFileW(wp.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
        noteFailure(error, "Could not delete file: ", p);
        return false;
    case FsEntryKind::Dir: {
        bool ok = true;
        std::vector<std::pair<Classified, std::wstring>> children;
        forEachChild(p, true, [&](FsEntry& e, const std::wstring& full) {
            children.push_back({Classified{e.kind, e.linkToDir}, full});
            return true;
        });
        for (auto& [cc, full] : children) ok = removeClassified(full, cc, error) && ok;
        clearReadOnly(wp);
        if (RemoveDirectoryW(wp.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return ok;
        // Wine lists no dangling Linux symlink, so a folder can still hold
        // some after everything visible is gone. rm -r removes links
        // themselves and never descends through them.
        if (ok && GetLastError() == ERROR_DIR_NOT_EMPTY && isRunningUnderWine() &&
            removeThroughHostTool(L"rm", {"-r", "-f", "--one-file-system"}, p))
            return true;
        noteFailure(error, "Could not remove folder: ", p);
        return false;
    }
    }
    return false;
}

// --- File copy ---

std::string systemMessage(DWORD code) {
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
    std::wstring text = (n && buf) ? std::wstring(buf, n) : std::wstring();
    if (buf) LocalFree(buf);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    if (text.empty()) return "System error " + std::to_string(code);
    return wideToUtf8(text);
}

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    bool close() {
        bool closed = true;
        if (ok()) closed = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE h_;
};

// Copies the bytes of `in` into the new file `side`, with the source's write time.
FileCopyStep writeSideFile(HANDLE in, const std::wstring& side, const FileCopyOptions& options,
                           std::string& error) {
    // CREATE_NEW never opens what is already there, a link included.
    Handle out(CreateFileW(side.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.ok()) {
        error = systemMessage(GetLastError());
        return FileCopyStep::Target;
    }
    std::vector<char> buffer(options.chunkSize ? options.chunkSize : 1048576);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            error = systemMessage(GetLastError());
            return FileCopyStep::Read;
        }
        if (got == 0) break;
        DWORD put = 0;
        if (!WriteFile(out.get(), buffer.data(), got, &put, nullptr) || put != got) {
            DWORD code = GetLastError();
            error = code ? systemMessage(code) : "Short write.";
            return FileCopyStep::Write;
        }
        if (options.onChunk && !options.onChunk(got)) {
            error = "Copy stopped.";
            return FileCopyStep::Stopped;
        }
    }
    FILETIME written;
    if (GetFileTime(in, nullptr, nullptr, &written)) SetFileTime(out.get(), nullptr, nullptr, &written);
    if (!out.close()) {
        error = systemMessage(GetLastError());
        return FileCopyStep::Write;
    }
    return FileCopyStep::None;
}

// Clears a side file left by an interrupted write (ours to replace) and
// refuses a link or folder at the target or in the side file's place.
FileCopyStep checkTargetAndSide(const std::wstring& wto, const std::wstring& side, std::string& error) {
    switch (classifyPath(wto).kind) {
    case FsEntryKind::Dir:
        error = "The target is a folder.";
        return FileCopyStep::Target;
    case FsEntryKind::Link:
        error = "The target is a link.";
        return FileCopyStep::Target;
    default:
        break;
    }
    const std::wstring wside = win32Path(side);
    switch (classifyPath(side).kind) {
    case FsEntryKind::None:
        return FileCopyStep::None;
    case FsEntryKind::File:
        clearReadOnly(wside);
        DeleteFileW(wside.c_str());
        return FileCopyStep::None;
    default:
        error = "Something other than a file is in the way: " + wideToUtf8(side);
        return FileCopyStep::Target;
    }
}

// Moves the finished side file over the target; on any earlier failure
// removes it (only a side file we made with CREATE_NEW, never one refused).
FileCopyStep commitSideFile(FileCopyStep step, const std::wstring& wside, const std::wstring& wto,
                            std::string& error) {
    if (step == FileCopyStep::None &&
        !MoveFileExW(wside.c_str(), win32Path(wto).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        step = FileCopyStep::Replace;
        error = systemMessage(GetLastError());
    }
    if (step != FileCopyStep::None && step != FileCopyStep::Target) DeleteFileW(wside.c_str());
    return step;
}

// --- Destination roots ---

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::vector<std::wstring> splitComponents(const std::wstring& rel) {
    std::vector<std::wstring> out;
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = start;
        while (end < rel.size() && !isSeparator(rel[end])) ++end;
        if (end > start) out.push_back(rel.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Plain names only: nothing that climbs out, names a drive or a stream.
bool isPlainComponent(const std::wstring& c) {
    return c != L"." && c != L".." && c.find(L':') == std::wstring::npos;
}

std::wstring withoutTrailingSeparators(std::wstring p) {
    while (p.size() > 1 && isSeparator(p.back()) && !(p.size() == 3 && p[1] == L':')) p.pop_back();
    return p;
}

// The components of path below root (empty for root itself); false when
// path does not lie below root by its text or climbs out of it.
bool componentsBelowRoot(const std::wstring& root, const std::wstring& path, std::vector<std::wstring>& out) {
    out.clear();
    std::wstring r = withoutTrailingSeparators(backslashes(stripVerbatimPrefix(backslashes(root))));
    std::wstring p = withoutTrailingSeparators(backslashes(stripVerbatimPrefix(backslashes(path))));
    if (r.empty() || p.size() < r.size()) return false;
    if (CompareStringOrdinal(p.c_str(), (int)r.size(), r.c_str(), (int)r.size(), TRUE) != CSTR_EQUAL) return false;
    if (p.size() == r.size()) return true;
    if (!isSeparator(r.back()) && !isSeparator(p[r.size()])) return false;  // "C:\Saves2" is not below "C:\Saves"
    out = splitComponents(p.substr(r.size()));
    for (const std::wstring& c : out)
        if (!isPlainComponent(c)) return false;
    return true;
}

enum class FolderState { Folder, Missing, Link, NotAFolder };

// What stands at p, from its own attributes (a link is never followed).
FolderState folderStateOf(const std::wstring& p) {
    DWORD a = GetFileAttributesW(win32Path(p).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return FolderState::Missing;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return FolderState::Link;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return FolderState::Folder;
    return FolderState::NotAFolder;
}

std::string folderProblem(FolderState state, const std::wstring& p) {
    switch (state) {
    case FolderState::Link:
        return "The target path passes through a link: " + wideToUtf8(p);
    case FolderState::Missing:
        return "Folder not found: " + wideToUtf8(p);
    default:
        return "Not a folder: " + wideToUtf8(p);
    }
}

// Every folder between root and target (both excluded) is a real folder.
bool foldersBelowRootAreReal(const std::wstring& root, const std::wstring& target, std::string& error) {
    std::vector<std::wstring> parts;
    if (!componentsBelowRoot(root, target, parts) || parts.empty()) {
        error = "The target does not lie below " + wideToUtf8(root);
        return false;
    }
    std::wstring cur = withoutTrailingSeparators(backslashes(root));
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        cur = joinPath(cur, parts[i]);
        FolderState state = folderStateOf(cur);
        if (state != FolderState::Folder) {
            error = folderProblem(state, cur);
            return false;
        }
    }
    return true;
}

// --- Identity key ---

std::wstring normaliseKey(std::wstring p) {
    p = backslashes(stripVerbatimPrefix(backslashes(p)));
    std::wstring out;
    out.reserve(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        // Keep the two leading separators of a UNC path; collapse all others.
        if (p[i] == L'\\' && !out.empty() && out.back() == L'\\' && !(i == 1 && out.size() == 1)) continue;
        out += p[i];
    }
    while (out.size() > 1 && out.back() == L'\\' && !(out.size() == 3 && out[1] == L':') &&
           !(out.size() == 2 && out[0] == L'\\'))
        out.pop_back();
    if (out.size() == 2 && out[1] == L':') out += L'\\';
    return asciiLower(out);
}

// Weakly canonical form that resolves links in the part that exists:
// the final path of the longest existing prefix, then the rest.
std::wstring weaklyCanonicalResolved(const std::wstring& in) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(backslashes(in)), ec);
    if (ec) abs = std::filesystem::path(backslashes(in));
    abs = abs.lexically_normal();
    std::filesystem::path head = abs;
    std::vector<std::filesystem::path> tail;
    while (true) {
        std::wstring fin;
        if (finalPathOf(head.wstring(), fin)) {
            std::filesystem::path r(fin);
            for (auto it = tail.rbegin(); it != tail.rend(); ++it) r /= *it;
            return r.lexically_normal().wstring();
        }
        if (!head.has_relative_path()) break;
        std::filesystem::path parent = head.parent_path();
        if (parent == head) break;
        tail.push_back(head.filename());
        head = parent;
    }
    return abs.wstring();
}

}  // namespace

bool walkTreeNoFollow(const std::string& root, const WalkOptions& options,
                      const std::function<WalkAction(const FsEntry&)>& visit, bool* truncated) {
    if (truncated) *truncated = false;
    std::wstring wroot = backslashes(utf8ToWide(root));
    if (wroot.empty()) return false;
    // The root itself may be a directory link (a save or game folder moved
    // elsewhere and linked back): the caller named it, so it is entered.
    // Links below it are never followed.
    Classified rc = classifyPath(wroot);
    if (rc.kind != FsEntryKind::Dir && !(rc.kind == FsEntryKind::Link && rc.linkToDir)) return false;
    WalkState st{options, visit};
    // A root that cannot be listed is a failure; deeper ones are skipped.
    bool listed = walkDir(wroot, std::string(), 0, st);
    if (truncated) *truncated = st.stopped;
    return listed;
}

bool walkTreeNoFollow(const std::string& root, const WalkOptions& options, std::vector<FsEntry>& out,
                      bool* truncated) {
    return walkTreeNoFollow(
        root, options,
        [&](const FsEntry& e) {
            out.push_back(e);
            return WalkAction::Continue;
        },
        truncated);
}

bool listDirNoFollow(const std::string& dir, std::vector<FsEntry>& out, bool detectFileLinks) {
    std::wstring wdir = backslashes(utf8ToWide(dir));
    if (wdir.empty()) return false;
    return forEachChild(wdir, detectFileLinks, [&](FsEntry& e, const std::wstring&) {
        e.relPath = e.name;
        out.push_back(std::move(e));
        return true;
    });
}

FsEntryKind fsEntryKindNoFollow(const std::string& path) {
    if (path.empty()) return FsEntryKind::None;
    return classifyPath(utf8ToWide(path)).kind;
}

bool isLinkOrReparsePoint(const std::string& path) {
    return fsEntryKindNoFollow(path) == FsEntryKind::Link;
}

std::string resolveFinalPath(const std::string& path) {
    std::wstring fin;
    if (path.empty() || !finalPathOf(backslashes(utf8ToWide(path)), fin)) return {};
    return wideToUtf8(fin);
}

bool pathExistsFollow(const std::string& path) {
    if (path.empty()) return false;
    std::wstring fin;
    return finalPathOf(utf8ToWide(path), fin);
}

bool isDirectoryFollow(const std::string& path) {
    if (path.empty()) return false;
    HANDLE h = CreateFileW(win32Path(utf8ToWide(path)).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool removeTreeNoFollow(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "No path given.";
        return false;
    }
    std::wstring wp = backslashes(utf8ToWide(path));
    std::string err;
    Classified c = classifyPath(wp);
    if (c.kind == FsEntryKind::None && isRunningUnderWine() && isHiddenDanglingLink(wp)) c.kind = FsEntryKind::Link;
    bool ok = removeClassified(wp, c, err);
    if (!ok) error = err;
    return ok;
}

bool removeTreeNoFollow(const std::string& path) {
    std::string ignored;
    return removeTreeNoFollow(path, ignored);
}

bool removeFileNoFollow(const std::string& path) {
    if (path.empty()) return false;
    std::wstring wp = backslashes(utf8ToWide(path));
    Classified c = classifyPath(wp);
    if (c.kind == FsEntryKind::None && isRunningUnderWine() && isHiddenDanglingLink(wp)) c.kind = FsEntryKind::Link;
    if (c.kind == FsEntryKind::Dir) return false;
    std::string ignored;
    return removeClassified(wp, c, ignored);
}

bool removeEmptyDirNoFollow(const std::string& path) {
    if (path.empty()) return false;
    std::wstring wp = backslashes(utf8ToWide(path));
    if (classifyPath(wp).kind != FsEntryKind::Dir) return false;
    // A real folder: RemoveDirectoryW only takes it when it is empty.
    return RemoveDirectoryW(win32Path(wp).c_str()) != 0;
}

bool relPathCrossesLink(const std::string& root, const std::string& rel) {
    std::wstring wrel = utf8ToWide(rel);
    if (wrel.empty()) return false;
    if (isSeparator(wrel[0])) return true;
    std::wstring cur = withoutTrailingSeparators(backslashes(utf8ToWide(root)));
    for (const std::wstring& part : splitComponents(wrel)) {
        if (!isPlainComponent(part)) return true;
        cur = joinPath(cur, part);
        FsEntryKind kind = classifyPath(cur).kind;
        if (kind == FsEntryKind::Link) return true;
        if (kind == FsEntryKind::None) return false;  // nothing deeper can exist
    }
    return false;
}

bool makeDirsBelowNoFollow(const std::string& root, const std::string& dir, std::string& error) {
    const std::wstring wroot = withoutTrailingSeparators(backslashes(utf8ToWide(root)));
    std::vector<std::wstring> parts;
    if (!componentsBelowRoot(wroot, backslashes(utf8ToWide(dir)), parts)) {
        error = dir + " does not lie below " + root;
        return false;
    }
    if (folderStateOf(wroot) == FolderState::Missing) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(wroot), ec);
    }
    if (!isDirectoryFollow(root)) {
        error = "Cannot create directory: " + root;
        return false;
    }
    std::wstring cur = wroot;
    for (const std::wstring& part : parts) {
        cur = joinPath(cur, part);
        FolderState state = folderStateOf(cur);
        if (state == FolderState::Folder) continue;
        // A name that looks absent may still be a link whose target is gone;
        // CreateDirectoryW then fails instead of following it.
        if (state == FolderState::Missing && CreateDirectoryW(win32Path(cur).c_str(), nullptr)) continue;
        error = state == FolderState::Missing ? "Cannot create directory: " + wideToUtf8(cur) : folderProblem(state, cur);
        return false;
    }
    return true;
}

bool copyFileReplacing(const std::string& from, const std::string& to, const FileCopyOptions& options,
                       FileCopyStep& failedStep, std::string& error) {
    failedStep = FileCopyStep::None;
    auto fail = [&](FileCopyStep step, const std::string& text) {
        failedStep = step;
        error = text;
        return false;
    };
    if (from.empty()) return fail(FileCopyStep::Source, "No source file given.");
    if (to.empty()) return fail(FileCopyStep::Target, "No target file given.");
    const std::wstring wfrom = backslashes(utf8ToWide(from));
    const std::wstring wto = backslashes(utf8ToWide(to));
    const std::wstring side = wto + L".lumaro_part";

    Handle in(CreateFileW(win32Path(wfrom).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.ok()) return fail(FileCopyStep::Source, systemMessage(GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(in.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return fail(FileCopyStep::Source, "The source is a folder.");

    std::string text;
    if (!options.destinationRoot.empty() &&
        !foldersBelowRootAreReal(backslashes(utf8ToWide(options.destinationRoot)), wto, text))
        return fail(FileCopyStep::Target, text);
    FileCopyStep step = checkTargetAndSide(wto, side, text);
    if (step != FileCopyStep::None) return fail(step, text);

    const std::wstring wside = win32Path(side);
    step = writeSideFile(in.get(), wside, options, text);
    in.close();
    step = commitSideFile(step, wside, wto, text);
    if (step != FileCopyStep::None) return fail(step, text);
    return true;
}

bool copyFileReplacing(const std::string& from, const std::string& to, std::string& error) {
    FileCopyStep step;
    return copyFileReplacing(from, to, FileCopyOptions{}, step, error);
}

bool copyFileReplacing(const std::string& from, const std::string& to) {
    std::string ignored;
    return copyFileReplacing(from, to, ignored);
}

bool writeFileReplacing(const std::string& path, const std::string& bytes, std::string& error) {
    if (path.empty()) {
        error = "No target file given.";
        return false;
    }
    const std::wstring wto = backslashes(utf8ToWide(path));
    const std::wstring side = wto + L".lumaro_part";
    FileCopyStep step = checkTargetAndSide(wto, side, error);
    if (step != FileCopyStep::None) return false;
    const std::wstring wside = win32Path(side);
    {
        // CREATE_NEW never opens what is already there, a link included.
        Handle out(CreateFileW(wside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out.ok()) {
            error = systemMessage(GetLastError());
            return false;
        }
        size_t done = 0;
        while (done < bytes.size() && step == FileCopyStep::None) {
            DWORD part = (DWORD)std::min<size_t>(bytes.size() - done, 1u << 20);
            DWORD put = 0;
            if (!WriteFile(out.get(), bytes.data() + done, part, &put, nullptr) || put != part) {
                DWORD code = GetLastError();
                error = code ? systemMessage(code) : "Short write.";
                step = FileCopyStep::Write;
            }
            done += part;
        }
        if (!out.close() && step == FileCopyStep::None) {
            error = systemMessage(GetLastError());
            step = FileCopyStep::Write;
        }
    }
    return commitSideFile(step, wside, wto, error) == FileCopyStep::None;
}

bool makeFreshTempDir(const std::string& prefix, std::string& outDir, std::string& error) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec || base.empty()) {
        error = "Cannot find the temporary folder.";
        return false;
    }
    const std::wstring stem = utf8ToWide(prefix + std::to_string(nowEpochSeconds()));
    for (int n = 1; n < 1000; ++n) {
        std::wstring name = n == 1 ? stem : stem + L"_" + std::to_wstring(n);
        std::wstring dir = joinPath(backslashes(base.wstring()), name);
        if (CreateDirectoryW(win32Path(dir).c_str(), nullptr)) {
            outDir = wideToUtf8(dir);
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;  // the folder cannot be made at all
    }
    error = "Cannot create a temporary folder in " + wideToUtf8(base.wstring());
    return false;
}

bool makeOwnedTempDir(const std::string& prefix, std::string& outDir, std::string& error) {
    const ProcessStamp self = currentProcessStamp();
    return makeFreshTempDir(prefix + std::to_string(self.processId) + "_" + std::to_string(self.creationTime) + "_",
                            outDir, error);
}

namespace {

// FILETIME ticks of 1 January 2000; any process's creation time is later,
// and any epoch in seconds far smaller.
constexpr uint64_t kOldestProcessCreationTime = 125911584000000000ULL;

// Reads the decimal number at text[pos...], moving pos past it and one '_'.
uint64_t readOwnerNumber(const std::string& text, size_t& pos) {
    uint64_t n = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) n = n * 10 + uint64_t(text[pos] - '0');
    if (pos < text.size() && text[pos] == '_') ++pos;
    return n;
}

}  // namespace

void removeStaleOwnedTempDirs(const std::string& prefix) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec || base.empty()) return;
    std::vector<FsEntry> list;
    if (!listDirNoFollow(wideToUtf8(base.wstring()), list, false)) return;
    for (const FsEntry& e : list) {
        if (e.kind != FsEntryKind::Dir || e.name.compare(0, prefix.size(), prefix) != 0) continue;
        // After the prefix: the owner's process id and creation time. A name
        // without them (or of an older form) is a leftover too.
        size_t pos = prefix.size();
        ProcessStamp owner;
        owner.processId = uint32_t(readOwnerNumber(e.name, pos));
        owner.creationTime = readOwnerNumber(e.name, pos);
        // The older form has the folder's epoch there: only the id is known.
        if (owner.creationTime < kOldestProcessCreationTime) owner.creationTime = 0;
        if (!processStampIsRunning(owner)) removeTreeNoFollow(e.path);
    }
}

std::string pathIdentityKey(const std::string& path) {
    if (path.empty()) return {};
    std::wstring wp = backslashes(utf8ToWide(path));
    std::wstring fin;
    if (!finalPathOf(wp, fin)) fin = weaklyCanonicalResolved(wp);
    return wideToUtf8(normaliseKey(fin));
}

bool isSamePathIdentity(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    return pathIdentityKey(a) == pathIdentityKey(b);
}

}  // namespace ql
