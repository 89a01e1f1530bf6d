#pragma once
// File-system helpers that never follow links.
//
// Under Wine this toolchain's std::filesystem does not see symbolic links or
// reparse points: is_symlink() is false, a recursive walk follows a self-link
// until the path gets too long, and remove_all() deletes THROUGH a directory
// link into its target. Every folder walk, folder removal and "same folder"
// comparison in the launcher goes through these functions instead.
//
// All paths are UTF-8; Win32 is used underneath.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ql {

enum class FsEntryKind {
    None,  // does not exist (or cannot be queried)
    File,
    Dir,
    Link,  // symbolic link, junction or any other reparse point; never followed
};

struct FsEntry {
    std::string path;     // full path (root joined with relPath, '\' separators)
    std::string relPath;  // path below the walk root ('\' separators); the name for a listing
    std::string name;     // last component
    FsEntryKind kind = FsEntryKind::None;
    bool linkToDir = false;   // kind == Link and the link carries the directory attribute
    uint64_t size = 0;        // bytes, files only
    int64_t mtimeEpoch = 0;   // last write time, seconds since 1970 UTC
    int depth = 0;            // 0 for direct children of the walk root
};

struct WalkOptions {
    int maxDepth = -1;        // deepest depth reported (0 = direct children only); -1 = unlimited
    size_t maxEntries = 0;    // stop after this many reported entries; 0 = unlimited
    bool includeLinks = true; // report links (they are never descended into either way)
    // Under Wine a Linux FILE symlink is listed as a plain file; telling it
    // apart costs one open per file (about 0.1 ms). Scans that only read
    // names and sizes may turn this off (such links then show as File);
    // copies must not. Directory links are always recognised.
    bool detectFileLinks = true;
};

enum class WalkAction {
    Continue,   // go on (descend into this entry when it is a directory)
    SkipDir,    // do not descend into this directory; go on with its siblings
    Stop,       // end the walk
};

// Walks below root depth-first, parents before children, siblings in the
// order the system lists them. A root that is itself a directory link is
// entered; below it, never descends into links or reparse points;
// folders that cannot be read are skipped silently. Returns false only when
// the root itself cannot be listed. `truncated` (when given) is set when the
// entry limit or the visitor ended the walk early.
bool walkTreeNoFollow(const std::string& root, const WalkOptions& options,
                      const std::function<WalkAction(const FsEntry&)>& visit,
                      bool* truncated = nullptr);

// Convenience form collecting every reported entry.
bool walkTreeNoFollow(const std::string& root, const WalkOptions& options,
                      std::vector<FsEntry>& out, bool* truncated = nullptr);

// Direct children of dir ("." and ".." left out). False when dir cannot be listed.
bool listDirNoFollow(const std::string& dir, std::vector<FsEntry>& out, bool detectFileLinks = true);

// Kind of the entry itself (a link is reported as Link, not as its target).
FsEntryKind fsEntryKindNoFollow(const std::string& path);

// True when path is a symbolic link, junction or other reparse point
// (from the file attributes; the target is not consulted).
bool isLinkOrReparsePoint(const std::string& path);

// The final path of what path names (links resolved, letter case as
// stored, "\\?\" stripped); empty when it cannot be opened.
std::string resolveFinalPath(const std::string& path);

// Existence / directory test through links (what the path finally names).
bool pathExistsFollow(const std::string& path);
bool isDirectoryFollow(const std::string& path);

// Deletes path and everything below it. Links met on the way are removed
// themselves (never what they point to); a link that cannot be removed is
// left in place (a link whose target is gone is removed too). A path that
// does not exist counts as success. When path is
// itself a link only the link is removed. False (with a message) when
// something could not be removed.
bool removeTreeNoFollow(const std::string& path, std::string& error);
bool removeTreeNoFollow(const std::string& path);

// Removes a file kept under a fixed name, or a link in its place (the link
// itself, never its target). A folder of that name is left alone (false).
// A path that does not exist counts as success.
bool removeFileNoFollow(const std::string& path);

// Removes path when it is an empty real folder; a link, a file or a folder
// with something in it is left alone (false).
bool removeEmptyDirNoFollow(const std::string& path);

// --- Writing below a destination root ---
// A destination root is a folder the caller writes into (a save folder, a
// game folder, a sync folder). The root itself may be a link; below it,
// nothing is ever created or written through a link.

// True when rel ('/' or '\' separators) leaves root ("..", a drive, a
// root) or some component of root + rel below root, the last one included,
// is a link or reparse point.
bool relPathCrossesLink(const std::string& root, const std::string& rel);

// Creates dir (which lies below root, or is root) with its missing parents.
// Root is created normally when missing; below it every existing component
// must be a real folder: a link, a file or anything unreadable in the way
// stops the walk (false with a message) and nothing is made beyond it.
bool makeDirsBelowNoFollow(const std::string& root, const std::string& dir, std::string& error);

// --- File copy ---
// The one file copy of the launcher. The bytes go to a side file beside the
// target (target + ".lumaro_part"), which then replaces the target in one
// move; the source's last write time is kept. A failed or stopped copy
// leaves an existing target exactly as it was and removes the side file. A
// link or folder at the target (or at the side file) is refused, never
// written through. The source is read through links.

// Where a copy failed, for callers that word their own messages.
enum class FileCopyStep {
    None,     // no failure
    Source,   // the source cannot be opened (missing, locked, a folder)
    Target,   // the target is a link or folder, or the side file cannot be made
    Read,     // reading the source failed
    Write,    // writing the side file failed
    Replace,  // the side file could not be moved over the target
    Stopped,  // onChunk asked to stop
};

struct FileCopyOptions {
    size_t chunkSize = 1048576;
    // Called after each chunk written with its byte count; returning false
    // stops the copy (the target is left as it was).
    std::function<bool(uint64_t)> onChunk;
    // When set, the target must lie below this folder and every folder
    // between it and the target must be a real folder, not a link (the root
    // itself may be one); otherwise the copy is refused at FileCopyStep::Target
    // and nothing is written.
    std::string destinationRoot;
};

// error gets the system's reason (or a short text for a refused target).
bool copyFileReplacing(const std::string& from, const std::string& to, const FileCopyOptions& options,
                       FileCopyStep& failedStep, std::string& error);
bool copyFileReplacing(const std::string& from, const std::string& to, std::string& error);
bool copyFileReplacing(const std::string& from, const std::string& to);

// Writes bytes to path by the same road as the copy: a side file beside it,
// then one move over it. A link or folder at path (or at the side file) is
// refused, never written through; a failure leaves an existing file as it was.
bool writeFileReplacing(const std::string& path, const std::string& bytes, std::string& error);

// A new, empty folder prefix + <epoch>[_<n>] in the system temporary
// folder; never an existing one. Archives are extracted there and copied
// out with the no-follow copy, so nothing they hold lands through a link.
bool makeFreshTempDir(const std::string& prefix, std::string& outDir, std::string& error);

// makeFreshTempDir for work that the program's end may cut off: the name is
// prefix + <process id>_<process creation time>_<epoch>[_<n>] (see
// ProcessStamp), so a later start can tell the leftovers of a run that ended
// from the live folders of another running copy, even under a reused id.
bool makeOwnedTempDir(const std::string& prefix, std::string& outDir, std::string& error);

// Removes (no-follow) the folders of the system temporary folder whose name
// starts with prefix and whose owning process (the id and creation time
// after the prefix, see makeOwnedTempDir) no longer runs.
void removeStaleOwnedTempDirs(const std::string& prefix);

// Identity key for comparing folders: the final path (links resolved,
// letter case as stored), "\\?\" stripped, '\' as the one separator, no
// trailing separator except for a drive root, ASCII lower case. A path that
// does not exist gets the weakly canonical form, normalised the same way.
// Empty input gives an empty key.
std::string pathIdentityKey(const std::string& path);

// pathIdentityKey(a) == pathIdentityKey(b) for non-empty paths.
bool isSamePathIdentity(const std::string& a, const std::string& b);

}  // namespace ql
