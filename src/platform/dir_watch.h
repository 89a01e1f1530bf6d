#pragma once
// Change notification for one folder: tells that names were added, removed
// or renamed directly inside it (not deeper), so a caller can keep a listing
// between checks and list the folder again only when it changed. The system
// keeps the folder open while it is watched, which holds back its deletion:
// callers close the watch of a folder they find empty. Paths are UTF-8.
//
// A watch follows the folder object, not its path: when the folder is renamed
// away or deleted and another one takes its name, the watch keeps following
// the old one and never fires for the new. Callers therefore ask
// watchesFolderAtPath before trusting a quiet watch.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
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

    // Starts (or restarts) watching dir; false when it cannot be watched
    // (also when the folder cannot be identified). `knownFileId`, when not 0,
    // is the folder's id as listFolderEntryIds gave it, and spares one open.
    bool start(const std::string& dir, DirWatchFilter filter = DirWatchFilter::Names, uint64_t knownFileId = 0);
    bool active() const { return handle_ != nullptr; }
    // True while the folder now at the watched path (links followed) is the
    // folder the watch was started on (same file id). False when nothing is
    // watched. Costs one open of the folder (about 0.2 ms under Wine).
    bool watchesFolderAtPath() const;
    // True when a change was signalled since the watch was armed; the watch
    // is then armed again. Also true when nothing is watched, so a caller
    // always lists a folder it cannot watch.
    bool takeChanged();
    void close();

private:
    friend void takeChangedDirWatches(const std::vector<DirWatch*>&, std::vector<size_t>&);
    void rearm();  // a watch that cannot be armed again is closed
    void* handle_ = nullptr;
    std::string dir_;
    uint64_t fileId_ = 0;
};

// File ids of the entries directly inside dir, by name, from one listing: a
// caller with many watched sub-folders tells a replaced one by its id without
// opening each. False when dir cannot be listed this way.
bool listFolderEntryIds(const std::string& dir, std::unordered_map<std::string, uint64_t>& ids);

// Polls many watches at once without waiting: appends to `changed` the
// positions of the active watches whose change was signalled (each armed
// again). Inactive watches are not reported.
void takeChangedDirWatches(const std::vector<DirWatch*>& watches, std::vector<size_t>& changed);

}  // namespace ql
