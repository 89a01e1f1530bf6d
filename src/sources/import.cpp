// Game imports (folder copy, archive extraction), the recursive no-follow
// copy and custom cover art.
//
//   --- Job state ---
//   --- Names ---
//   --- Recursive copy ---
//   --- Imports ---
//   --- Custom covers ---

#include "sources/import.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "library/fs_path.h"
#include "library/slim_sync.h"
#include "platform/archive.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/exe_heuristics.h"
#include "sources/games_signature.h"
#include "sources/scanner.h"
#include "sources/write_gate.h"

namespace ql {

// --- Job state ---

void ImportJobState::setCurrentFile(const std::string& name) {
    std::lock_guard<SlimMutex> lock(mutex);
    currentFile = name;
}

std::string ImportJobState::getCurrentFile() {
    std::lock_guard<SlimMutex> lock(mutex);
    return currentFile;
}

std::string ImportJobState::getResultMessage() {
    std::lock_guard<SlimMutex> lock(mutex);
    return resultMessage;
}

void ImportJobState::setLeftFolderError(const std::string& text) {
    std::lock_guard<SlimMutex> lock(mutex);
    leftFolderError = text;
}

std::string ImportJobState::getLeftFolderError() {
    std::lock_guard<SlimMutex> lock(mutex);
    return leftFolderError;
}

// One plain folder name: nothing that could lead out of the games folder
// (separators, "..", drive letters, alternate streams) or that Windows would
// silently turn into another name.
bool isPlainFolderName(const std::string& name) {
    if (name.empty()) return false;
    bool onlyDotsAndSpaces = true;
    for (unsigned char c : name) {
        if (c < 0x20) return false;
        switch (c) {
            case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                return false;
            default: break;
        }
        if (c != '.' && c != ' ') onlyDotsAndSpaces = false;
    }
    return !onlyDotsAndSpaces;
}

namespace {

// --- Names ---


std::string stemOf(const std::string& fileName) {
    size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0) return fileName;
    return fileName.substr(0, dot);
}

std::string invalidNameMessage(const std::string& name) {
    return "Invalid folder name '" + name +
           "': use a single folder name without \\ / : * ? \" < > | and not \".\" or \"..\".";
}

// Target name from the user's choice or from the source; false when the user's
// choice is not one plain folder name.
bool chooseTargetName(const std::string& destName, const std::string& derived, std::string& name,
                      std::string& message) {
    if (!destName.empty()) {
        if (!isPlainFolderName(destName)) {
            message = invalidNameMessage(destName);
            return false;
        }
        name = destName;
        return true;
    }
    name = isPlainFolderName(derived) ? derived : "Imported Game";
    return true;
}

// The folder name an import takes from its source when none is given.
std::string derivedTargetName(const std::string& sourcePath, bool isArchive) {
    const std::string file = lastPathName(sourcePath);
    return isArchive ? stemOf(file) : file;
}

std::string gamesFolderOf(const std::string& root, const LauncherConfig& config) {
    return joinPathText(root, config.gamesFolderRel);
}

// --- Recursive copy ---

constexpr const char* kImportTempPrefix = "lumaro_gameimport_";
constexpr uint64_t kStreamThreshold = 4194304;  // 4 MiB
constexpr size_t kChunkSize = 1048576;          // 1 MiB

bool cancelled(ImportJobState* job) { return job && job->cancelRequested.load(); }


enum class FileCopy { Ok, Failed, Cancelled };

// Copies one file over `to`, which lies below destinationRoot. With a job
// and a file above 4 MiB the copy is streamed: progress moves per 1 MiB
// chunk and a cancel takes effect within one chunk. A failed or cancelled
// copy leaves an existing target as it was and never a shortened file. A
// target whose path below the root passes through a link is not written.
FileCopy copyOneFile(const std::string& from, const std::string& to, const std::string& destinationRoot,
                     ImportJobState* job, std::string& error) {
    const std::string name = lastPathName(from);
    std::string reason;
    const std::string parent = wideToUtf8(pathFromUtf8(to).parent_path().wstring());
    if (!makeDirsBelowNoFollow(destinationRoot, parent, reason)) {
        error = "Failed copying " + name + ": " + reason;
        return FileCopy::Failed;
    }
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(pathFromUtf8(from), ec);
    if (ec) size = 0;
    const bool streamed = job && size > kStreamThreshold;
    FileCopyOptions options;
    options.chunkSize = kChunkSize;
    options.destinationRoot = destinationRoot;
    if (streamed) {
        options.onChunk = [job](uint64_t bytes) {
            job->bytesDone.fetch_add(bytes);
            return !cancelled(job);
        };
    }
    FileCopyStep step = FileCopyStep::None;
    if (copyFileReplacing(from, to, options, step, reason)) {
        if (job && !streamed) job->bytesDone.fetch_add(size);
        return FileCopy::Ok;
    }
    if (step == FileCopyStep::Stopped) {
        error = "Import cancelled.";
        return FileCopy::Cancelled;
    }
    if (!streamed) {
        error = "Failed copying " + name + ": " + reason;
    } else if (step == FileCopyStep::Source) {
        error = "Cannot open source file: " + name;
    } else if (step == FileCopyStep::Target || step == FileCopyStep::Replace) {
        error = "Cannot write destination file: " + lastPathName(to);
    } else if (step == FileCopyStep::Read) {
        error = "Read error copying " + name;
    } else {
        error = "Disk write error copying " + name;
    }
    return FileCopy::Failed;
}

struct CopyStats {
    int32_t total = 0;
    int32_t failed = 0;
};

bool copyTree(const std::string& source, const std::string& destination, std::string& message,
              ImportJobState* job, CopyStats& stats) {
    // Copying a folder onto itself would truncate every file it holds.
    if (isDirectoryFollow(source) && isSamePathIdentity(source, destination)) return true;
    std::error_code ec;
    std::filesystem::path dstRoot = pathFromUtf8(destination);
    std::filesystem::create_directories(dstRoot, ec);
    if (ec || !std::filesystem::is_directory(dstRoot, ec)) {
        message = "Cannot create directory: " + destination;
        return false;
    }

    struct Pair {
        std::string from;
        std::string to;
    };
    std::vector<Pair> files;
    uint64_t totalBytes = 0;
    bool cancelledWhileListing = false;
    WalkOptions opts;
    bool listed = walkTreeNoFollow(source, opts, [&](const FsEntry& e) {
        if (cancelled(job)) {
            cancelledWhileListing = true;
            return WalkAction::Stop;
        }
        if (e.kind == FsEntryKind::Link || e.relPath.empty()) return WalkAction::Continue;
        std::string target = joinPathText(destination, e.relPath);
        if (e.kind == FsEntryKind::Dir) {
            // A link in the way is not entered; the files below it fail one by one.
            std::string dirError;
            makeDirsBelowNoFollow(destination, target, dirError);
        } else if (e.kind == FsEntryKind::File) {
            totalBytes += e.size;
            files.push_back({e.path, std::move(target)});
        }
        return WalkAction::Continue;
    });
    if (cancelledWhileListing) {
        message = "Import cancelled.";
        return false;
    }
    if (!listed) {
        message = "Failed scanning source folder.";
        return false;
    }

    stats.total = static_cast<int32_t>(files.size());
    if (job) {
        job->filesTotal.store(stats.total);
        job->bytesTotal.store(totalBytes);
    }
    int32_t processed = 0;
    for (const Pair& p : files) {
        if (cancelled(job)) {
            message = "Import cancelled.";
            return false;
        }
        // An archive job names its archive throughout.
        if (job && !job->isArchive) job->setCurrentFile(lastPathName(p.from));
        std::string error;
        FileCopy r = copyOneFile(p.from, p.to, destination, job, error);
        ++processed;
        if (r == FileCopy::Cancelled || (r == FileCopy::Failed && cancelled(job))) {
            message = "Import cancelled.";
            return false;
        }
        if (r == FileCopy::Failed) {
            stats.failed += 1;
            if (job) job->filesFailed.fetch_add(1);
            if (message.empty()) message = error;
        }
        if (job) {
            job->filesDone.store(processed);
            if (job->onFileCopied) job->onFileCopied(processed);
        }
    }
    return true;
}

// The copy of an import into the games folder; a copy in which some file
// failed is not a success. The target is behind the write gate and carries
// the import marker until the copy has finished whole, so nothing scans it
// meanwhile and a run cut off mid-copy is undone at the next start. A
// half-done game is not left behind: a target folder this copy made goes
// again when it fails, one that was there before stays.
bool copyIntoGamesFolder(const std::string& source, const std::string& destination, const std::string& name,
                         ImportJobState* job, std::string& message) {
    beginFolderWrite(destination);
    const bool existed = fsEntryKindNoFollow(destination) != FsEntryKind::None;
    CopyStats stats;
    std::string firstError;
    std::error_code ec;
    std::filesystem::create_directories(pathFromUtf8(destination), ec);
    bool ok = fsEntryKindNoFollow(destination) == FsEntryKind::Dir;
    if (!ok) {
        message = "Cannot create directory: " + destination;
    } else if (!writeImportMarker(destination, !existed, firstError)) {
        message = "Cannot write into Games/" + name + ": " + firstError;
        ok = false;
    } else {
        ok = copyTree(source, destination, firstError, job, stats);
        if (!ok) {
            message = firstError;
        } else if (stats.failed > 0) {
            message = std::to_string(stats.failed) + " of " + std::to_string(stats.total) +
                      " files could not be copied into Games/" + name + ". First error: " + firstError;
            ok = false;
        } else if (!removeImportMarker(destination)) {
            message = "Could not finish Games/" + name + ": its import marker could not be removed.";
            ok = false;
        }
    }
    if (!ok && !existed) {
        // The signature never watches a folder behind the gate; a watch
        // opened before would keep the removed folder's name taken.
        closeGamesDirWatchOn(destination);
        std::string reason;
        if (!removeMarkedFolder(destination, reason)) {
            const std::string left = "Games/" + name + " could not be removed: " + reason;
            if (job) job->setLeftFolderError(left);
            if (!cancelled(job)) message += " " + left;
        }
    } else if (!ok) {
        removeImportMarker(destination);
    }
    endFolderWrite(destination);
    return ok;
}

}  // namespace

bool copyDirRecursive(const std::string& source, const std::string& destination,
                      std::string& message, ImportJobState* job) {
    CopyStats stats;
    return copyTree(source, destination, message, job, stats);
}

// --- Imports ---

std::string importDisplayName(const ImportJobState& job) {
    return job.destName.empty() ? lastPathName(job.sourcePath) : job.destName;
}

std::string importTargetFolder(const std::string& sourcePath, const std::string& destName, bool isArchive) {
    std::string name, message;
    return chooseTargetName(destName, derivedTargetName(sourcePath, isArchive), name, message) ? name
                                                                                                : std::string();
}

void removeLeftoverImportTempDirs() { removeStaleOwnedTempDirs(kImportTempPrefix); }

bool importGameFolder(const std::string& source, const std::string& destName,
                      const std::string& root, const LauncherConfig& config,
                      std::string& message, ImportJobState* job) {
    if (source.empty() || !isDirectoryFollow(source)) {
        message = "Source folder does not exist.";
        return false;
    }
    std::string name;
    if (!chooseTargetName(destName, derivedTargetName(source, false), name, message)) return false;
    std::string destination = joinPathText(gamesFolderOf(root, config), name);

    std::string a = pathIdentityKey(source);
    std::string b = pathIdentityKey(destination);
    if (a.empty()) a = source;
    if (b.empty()) b = destination;
    if (a == b) return true;  // the chosen folder already is the target
    std::string prefix = (!a.empty() && a.back() == '\\') ? a : a + "\\";
    if (!a.empty() && b.compare(0, prefix.size(), prefix) == 0) {
        message = "Destination Games/ folder is inside the selected folder. Use 'Link Folder Directly' instead!";
        return false;
    }

    return copyIntoGamesFolder(source, destination, name, job, message);
}

bool importGameArchive(const std::string& archive, const std::string& destName,
                       const std::string& root, const LauncherConfig& config,
                       std::string& message, ImportJobState* job) {
    std::string name;
    if (!chooseTargetName(destName, derivedTargetName(archive, true), name, message)) return false;
    if (job) job->setCurrentFile(lastPathName(archive));
    // tar follows links already in a game folder, so it unpacks into a fresh
    // folder and the no-follow copy brings the result over. The counters stay
    // still while tar runs (the dialog shows "Extracting archive...").
    std::string temp;
    if (!makeOwnedTempDir(kImportTempPrefix, temp, message)) return false;
    ArchiveJobOptions options;
    if (job) options.cancel = &job->cancelRequested;
    bool ok = extractArchiveToDir(archive, temp, options, message);
    if (cancelled(job)) {
        message = "Import cancelled.";
        ok = false;
    }
    ok = ok && copyIntoGamesFolder(temp, joinPathText(gamesFolderOf(root, config), name), name, job, message);
    removeTreeNoFollow(temp);
    return ok;
}

void runImportJob(const std::shared_ptr<ImportJobState>& job, const std::string& root,
                  const LauncherConfig& config) {
    // Looked up here, not on the caller's thread: under Wine a name not in a
    // folder of thousands is found missing only by reading the whole folder.
    const std::string target = importTargetFolder(job->sourcePath, job->destName, job->isArchive);
    job->targetExisted =
        !target.empty() &&
        fsEntryKindNoFollow(joinPathText(joinPathText(root, config.gamesFolderRel), target)) != FsEntryKind::None;
    std::string message;
    bool ok = job->isArchive
                  ? importGameArchive(job->sourcePath, job->destName, root, config, message, job.get())
                  : importGameFolder(job->sourcePath, job->destName, root, config, message, job.get());
    {
        std::lock_guard<SlimMutex> lock(job->mutex);
        job->resultMessage = message;
    }
    job->success.exchange(ok);
    job->running.exchange(false);
    job->done.exchange(true);
}

// --- Custom covers ---

bool setGameCustomCover(GameEntry& entry, const std::string& imagePath, const std::string& root,
                        std::string& error) {
    if (imagePath.empty() || !pathExistsFollow(imagePath)) {
        error = "Selected image file not found.";
        return false;
    }
    std::string name = lastPathName(imagePath);
    size_t dot = name.rfind('.');
    std::string ext = (dot == std::string::npos || dot == 0) ? "" : asciiLower(name.substr(dot));
    if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".bmp") {
        error = "Unsupported image format (use PNG, JPG, or BMP).";
        return false;
    }
    std::string covers = joinPathText(root, "Covers");
    std::error_code ec;
    std::filesystem::create_directories(pathFromUtf8(covers), ec);

    std::string target = joinPathText(covers, entry.id + ext);
    // Picking the current cover again copies nothing; a failed copy leaves
    // the old cover in place.
    std::string copyError;
    if (!isSamePathIdentity(imagePath, target) && !copyFileReplacing(imagePath, target, copyError)) {
        error = "Failed to copy cover image into Covers/ folder.";
        return false;
    }
    for (const char* other : coverExtensions) {
        if (ext == other) continue;
        // A link of that name goes itself, never its target; a folder stays.
        removeFileNoFollow(joinPathText(covers, entry.id + other));
    }
    entry.coverRel = "Covers/" + entry.id + ext;
    return true;
}

}  // namespace ql
