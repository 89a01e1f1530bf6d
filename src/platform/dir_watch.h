#pragma once
// Change notification for one folder: tells that names were added, removed
// or renamed directly inside it (not deeper), so a caller can keep a listing
// between checks and list the folder again only when it changed. The system
// keeps the folder open while it is watched, which holds back its deletion:
// callers close the watch of a folder they find empty. Paths are UTF-8.

#include <cstddef>
#include <string>
#include <vector>

namespace ql {

// What a watch reports: names added, removed or renamed; or, for files,
// also a change of size or write time (a file rewritten in place).
enum class DirWatchFilter { Names, FileContents };

class DirWatch {
public:
    DirWatch() = default;
    ~DirWatch() { close(); }
    DirWatch(const DirWatch&) = delete;
    DirWatch& operator=(const DirWatch&) = delete;

    // Starts (or restarts) watching dir; false when it cannot be watched.
    bool start(const std::string& dir, DirWatchFilter filter = DirWatchFilter::Names);
    bool active() const { return handle_ != nullptr; }
    // True when a change was signalled since the watch was armed; the watch
    // is then armed again. Also true when nothing is watched, so a caller
    // always lists a folder it cannot watch.
    bool takeChanged();
    void close();

private:
    friend void takeChangedDirWatches(const std::vector<DirWatch*>&, std::vector<size_t>&);
    void rearm();  // a watch that cannot be armed again is closed
    void* handle_ = nullptr;
};

// Polls many watches at once without waiting: appends to `changed` the
// positions of the active watches whose change was signalled (each armed
// again). Inactive watches are not reported.
void takeChangedDirWatches(const std::vector<DirWatch*>& watches, std::vector<size_t>& changed);

}  // namespace ql
