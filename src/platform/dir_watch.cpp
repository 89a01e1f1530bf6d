// Folder change notifications (see dir_watch.h).

#include "platform/dir_watch.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>

#include "platform/host.h"

namespace ql {

namespace {

using NtQueryInformationFileFn = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, ULONG);
constexpr ULONG kFileInternalInformation = 6;  // FILE_INTERNAL_INFORMATION: the file id alone

NtQueryInformationFileFn ntQueryInformationFile() {
    static NtQueryInformationFileFn fn = reinterpret_cast<NtQueryInformationFileFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    return fn;
}

// File id of the folder now at `dir` (links followed). The id alone is asked
// for: the volume part of GetFileInformationByHandle costs some 1 ms under
// Wine, five times the open. Opened for its attributes only and sharing
// everything, so nothing is held back.
bool readFolderId(const std::string& dir, uint64_t& fileId) {
    NtQueryInformationFileFn query = ntQueryInformationFile();
    if (!query) return false;
    HANDLE h = CreateFileW(utf8ToWide(dir).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    IO_STATUS_BLOCK io{};
    LARGE_INTEGER id{};
    bool ok = query(h, &io, &id, sizeof(id), kFileInternalInformation) >= 0;
    CloseHandle(h);
    if (!ok) return false;
    fileId = static_cast<uint64_t>(id.QuadPart);
    return true;
}

}  // namespace

bool DirWatch::start(const std::string& dir, DirWatchFilter filter, uint64_t knownFileId) {
    close();
    // Identified before the watch is armed: should the folder be replaced in
    // between, the next check sees another id and starts a new watch. (An id
    // stays unique while the watch holds its folder open: a Linux file system
    // hands a deleted folder's number to the next one made only once the
    // last handle is gone.)
    fileId_ = knownFileId;
    if (fileId_ == 0 && !readFolderId(dir, fileId_)) return false;
    const DWORD what = filter == DirWatchFilter::Names
                           ? FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME
                           : FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                                 FILE_NOTIFY_CHANGE_LAST_WRITE;
    HANDLE h = FindFirstChangeNotificationW(utf8ToWide(dir).c_str(), FALSE, what);
    handle_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
    if (!active()) return false;
    dir_ = dir;
    return true;
}

bool DirWatch::watchesFolderAtPath() const {
    if (!active()) return false;
    uint64_t fileId = 0;
    return readFolderId(dir_, fileId) && fileId == fileId_;
}

void DirWatch::rearm() {
    if (active() && !FindNextChangeNotification(handle_)) close();
}

bool DirWatch::takeChanged() {
    if (!active()) return true;
    if (WaitForSingleObject(handle_, 0) != WAIT_OBJECT_0) return false;
    rearm();
    return true;
}

void DirWatch::close() {
    if (active()) FindCloseChangeNotification(handle_);
    handle_ = nullptr;
    dir_.clear();
}

bool listFolderEntryIds(const std::string& dir, std::unordered_map<std::string, uint64_t>& ids) {
    ids.clear();
    HANDLE h = CreateFileW(utf8ToWide(dir).c_str(), FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    alignas(8) static thread_local char buffer[64 * 1024];
    bool ok = true;
    for (bool first = true;; first = false) {
        if (!GetFileInformationByHandleEx(h, first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                                          buffer, sizeof(buffer))) {
            ok = GetLastError() == ERROR_NO_MORE_FILES;
            break;
        }
        for (size_t at = 0;;) {
            const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
            std::wstring name(e->FileName, e->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") ids[wideToUtf8(name)] = static_cast<uint64_t>(e->FileId.QuadPart);
            if (e->NextEntryOffset == 0) break;
            at += e->NextEntryOffset;
        }
    }
    CloseHandle(h);
    if (!ok) ids.clear();
    return ok;
}

void takeChangedDirWatches(const std::vector<DirWatch*>& watches, std::vector<size_t>& changed) {
    std::vector<size_t> where;
    std::vector<HANDLE> handles;
    for (size_t i = 0; i < watches.size(); ++i) {
        if (watches[i] && watches[i]->active()) {
            where.push_back(i);
            handles.push_back(watches[i]->handle_);
        }
    }
    // One wait call answers for up to 64 handles: the first signalled one
    // from `start` on, so each batch is asked again past its last hit.
    for (size_t base = 0; base < handles.size(); base += MAXIMUM_WAIT_OBJECTS) {
        size_t start = base;
        size_t end = std::min(handles.size(), base + MAXIMUM_WAIT_OBJECTS);
        while (start < end) {
            DWORD r = WaitForMultipleObjects(static_cast<DWORD>(end - start), &handles[start], FALSE, 0);
            if (r >= WAIT_OBJECT_0 + (end - start)) break;  // none signalled (or failed)
            size_t hit = start + (r - WAIT_OBJECT_0);
            watches[where[hit]]->rearm();
            changed.push_back(where[hit]);
            start = hit + 1;
        }
    }
}

}  // namespace ql
