// The write gate and the import marker.

#include "sources/write_gate.h"

#include <chrono>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "library/fs_path.h"
#include "library/slim_sync.h"
#include "platform/fs_nofollow.h"
#include "sources/keyvalues.h"
#include "sources/scan_keys.h"
#include "sources/scanner.h"

namespace ql {

namespace {

// Guards g_writes. It is held for in-memory work only, not while the disk is read.
SlimMutex g_writesMutex;
// A multiset, so that nested writes of one folder are counted: after two begins and one end the
// folder is still gated.
std::multiset<std::string> g_writes;

// Paths are compared as text (letter case folded as the file system does):
// the folder may not exist yet, and resolving it would open the folder
// being written.
std::string writeKey(const std::string& path) {
    // Example: "C:/Games//Foo/" becomes "C:\Games\Foo" before the case is folded. The length limit
    // of 3 on trimming keeps the separator of a drive root such as "C:\".
    std::string key;
    key.reserve(path.size());
    for (char c : path) {
        const char s = c == '/' ? '\\' : c;
        if (s == '\\' && !key.empty() && key.back() == '\\') continue;
        key.push_back(s);
    }
    while (key.size() > 3 && key.back() == '\\') key.pop_back();
    return foldScanKey(key);
}

std::string markerPath(const std::string& folder) { return joinPathText(folder, kImportMarkerName); }

// How long a removal waits for another holder of the folder to let it go.
constexpr int kRemoveAttempts = 30;
// The pause comes before each attempt but the first, so 30 attempts wait about 2.9 seconds in
// total, plus the time the removals take.
constexpr auto kRemoveRetryPause = std::chrono::milliseconds(100);

}  // namespace

void beginFolderWrite(const std::string& folderPath) {
    std::lock_guard<SlimMutex> lock(g_writesMutex);
    g_writes.insert(writeKey(folderPath));
}

void endFolderWrite(const std::string& folderPath) {
    std::lock_guard<SlimMutex> lock(g_writesMutex);
    auto it = g_writes.find(writeKey(folderPath));
    // Erasing by iterator takes out one entry; erasing by key would end all nested writes of the
    // folder at once. An end without a begin changes nothing.
    if (it != g_writes.end()) g_writes.erase(it);
}

bool isFolderBeingWritten(const std::string& folderPath) {
    {
        // The inner scope releases the lock before the marker is looked up on disk, so a slow
        // drive does not hold up other threads. With no writes registered, the key is not even
        // built.
        std::lock_guard<SlimMutex> lock(g_writesMutex);
        if (!g_writes.empty() && g_writes.count(writeKey(folderPath)) > 0) return true;
    }
    return fsEntryKindNoFollow(markerPath(folderPath)) == FsEntryKind::File;
}

bool isSameFolderPathText(const std::string& a, const std::string& b) { return writeKey(a) == writeKey(b); }

bool writeImportMarker(const std::string& folder, bool createdFolder, std::string& error) {
    // The creation time goes with the id because the system reuses process ids: a later process
    // with the same number must not pass for the writer.
    const ProcessStamp self = currentProcessStamp();
    const std::string text = "processId=" + std::to_string(self.processId) + "\n" +
                             "creationTime=" + std::to_string(self.creationTime) + "\n" +
                             "createdFolder=" + (createdFolder ? "1" : "0") + "\n";
    return writeFileReplacing(markerPath(folder), text, error);
}

bool readImportMarker(const std::string& folder, ImportMarker& marker) {
    std::string text;
    if (fsEntryKindNoFollow(markerPath(folder)) != FsEntryKind::File ||
        !readFileCapped(markerPath(folder), 4096, text))
        return false;
    // Clears what the caller's marker held, so keys absent from the file read as defaults. On the
    // early return above, the marker is left untouched.
    marker = ImportMarker();
    std::istringstream in(text);
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        uint64_t n = 0;
        for (char c : value) {
            // Reading stops at the first character that is no digit, so a trailing carriage return
            // does no harm; a value with no leading digit reads as 0.
            if (c < '0' || c > '9') break;
            n = n * 10 + uint64_t(c - '0');
        }
        if (key == "processId") marker.writer.processId = uint32_t(n);
        else if (key == "creationTime") marker.writer.creationTime = n;
        else if (key == "createdFolder") marker.createdFolder = n != 0;
        else continue;
        any = true;
    }
    // One recognised key is enough for success; unknown keys are skipped and do not count.
    return any;
}

bool removeImportMarker(const std::string& folder) { return removeFileNoFollow(markerPath(folder)); }

bool removeMarkedFolder(const std::string& folder, std::string& error) {
    std::string lastError;
    for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(kRemoveRetryPause);
        // A folder that is already gone is a success, also on the first attempt.
        if (fsEntryKindNoFollow(folder) == FsEntryKind::None) return true;
        std::vector<FsEntry> entries;
        listDirNoFollow(folder, entries, false);
        bool rest = false;  // something besides the marker could not be removed
        for (const FsEntry& e : entries) {
            if (asciiLower(e.name) == asciiLower(kImportMarkerName)) continue;
            std::string reason;
            if (!removeTreeNoFollow(e.path, reason) || fsEntryKindNoFollow(e.path) != FsEntryKind::None) {
                lastError = reason.empty() ? "held open by another program" : reason;
                rest = true;
            }
        }
        // Going on to the folder itself now could delete the marker while other content survives,
        // and the next start would no longer recognise the leftovers.
        if (rest) continue;  // the marker stays while anything else does
        std::string reason;
        // Takes the marker and the folder together. The reason is only remembered, since the test
        // that follows decides.
        if (!removeTreeNoFollow(folder, reason)) lastError = reason;
        if (fsEntryKindNoFollow(folder) == FsEntryKind::None) return true;
    }
    error = lastError.empty() ? "the folder is still there (another program may hold it open)" : lastError;
    return false;
}

std::vector<InterruptedImport> cleanUpInterruptedImports(const std::string& gamesDir, std::stop_token stop) {
    std::vector<InterruptedImport> out;
    std::vector<FsEntry> entries;
    listDirNoFollow(gamesDir, entries, false);
    for (const FsEntry& e : entries) {
        // One marker read a folder: thousands of folders take a while.
        if (stop.stop_requested()) break;
        if (e.kind != FsEntryKind::Dir) continue;
        // Most folders have no marker: one test each tells.
        if (fsEntryKindNoFollow(markerPath(e.path)) != FsEntryKind::File) continue;
        // Stays at its defaults when the marker cannot be read. createdFolder is then false, so
        // the folder and its content are kept and only the marker goes.
        ImportMarker marker;
        // A marker that cannot be read names no live writer either.
        if (readImportMarker(e.path, marker) && processStampIsRunning(marker.writer)) continue;
        InterruptedImport report;
        report.folderName = e.name;
        if (marker.createdFolder) {
            report.folderRemoved = removeMarkedFolder(e.path, report.error);
        } else if (!removeImportMarker(e.path)) {
            report.error = "its import marker could not be removed";
        }
        // Successes are reported too: an empty error with folderRemoved false means that only the
        // marker was taken away.
        out.push_back(std::move(report));
    }
    return out;
}

}  // namespace ql
