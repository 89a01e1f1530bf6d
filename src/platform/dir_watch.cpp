// Folder change notifications (see dir_watch.h).

#include "platform/dir_watch.h"

#include <windows.h>

#include <algorithm>

#include "platform/host.h"

namespace ql {

bool DirWatch::start(const std::string& dir, DirWatchFilter filter) {
    close();
    const DWORD what = filter == DirWatchFilter::Names
                           ? FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME
                           : FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                                 FILE_NOTIFY_CHANGE_LAST_WRITE;
    HANDLE h = FindFirstChangeNotificationW(utf8ToWide(dir).c_str(), FALSE, what);
    handle_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
    return active();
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
