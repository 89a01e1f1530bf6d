// Putting things into the portable tree from outside: game folders and
// archives into the games folder (on a worker thread, with progress and
// cancel through ImportJobState), a recursive no-follow folder copy that the
// save and upscaler tools use too, and custom cover images. Paths are UTF-8.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "library/records.h"
#include "library/slim_sync.h"

namespace ql {

// Shared between the UI thread and one import worker. Flags and counters are
// atomic; the mutex guards currentFile and resultMessage only. At its end the
// worker publishes resultMessage, then success, then running = false, then
// done = true; the UI collects the job only after it sees done.
struct ImportJobState {
    std::atomic<bool> running{false};
    std::atomic<bool> done{false};
    std::atomic<bool> success{false};
    std::atomic<bool> cancelRequested{false};
    std::atomic<int32_t> filesDone{0};
    std::atomic<int32_t> filesTotal{0};
    std::atomic<uint64_t> bytesDone{0};
    std::atomic<uint64_t> bytesTotal{0};
    std::atomic<int32_t> filesFailed{0};  // files that could not be copied

    bool isArchive = false;  // fixed before the worker starts
    std::string destName;    // folder name under the games folder; empty = derive
    std::string sourcePath;  // folder or archive being imported
    int64_t startedEpoch = 0;    // when the import was asked for
    bool targetExisted = false;  // the target folder was there before it (set by the worker first)
    // Called on the worker after each file of the copy with the number done
    // so far, before the next cancel check; fixed
    // before the worker starts. Tests hold the copy here.
    std::function<void(int32_t filesDone)> onFileCopied;

    SlimMutex mutex;
    std::string currentFile;
    std::string resultMessage;
    // Set when a failed or cancelled import could not take away the folder
    // it made: "Games/<name> could not be removed: <reason>".
    std::string leftFolderError;

    void setCurrentFile(const std::string& name);
    std::string getCurrentFile();
    std::string getResultMessage();
    void setLeftFolderError(const std::string& text);
    std::string getLeftFolderError();
};

// One plain folder name: no separators, "..", drive letters, streams or
// names Windows would silently change. The import target and the
// installer's target folder must pass it.
bool isPlainFolderName(const std::string& name);

// Name shown in messages: destName, else the file name of sourcePath.
std::string importDisplayName(const ImportJobState& job);

// The folder under the games folder an import writes into: destName, else
// the source's name (an archive's without its last extension), else
// "Imported Game". Empty when destName is not one plain folder name.
std::string importTargetFolder(const std::string& sourcePath, const std::string& destName, bool isArchive);

// Removes the archive imports' temporary folders that an earlier run left
// (it ended during an import); those of another running copy stay.
void removeLeftoverImportTempDirs();

// Copies the folder `source` into games folder / (destName or the source's
// name). The target name must be one plain folder name. Importing the target
// itself is a no-op success; a source that contains the games folder is
// refused. Files that could not be copied make the result false. While the
// copy runs the target is behind the write gate and holds the import marker
// (write_gate.h). A failed or cancelled import takes away the target folder
// when it made it (checking that it is gone); a folder that was there before
// stays (with what was copied into it). job may be null.
bool importGameFolder(const std::string& source, const std::string& destName,
                      const std::string& root, const LauncherConfig& config,
                      std::string& message, ImportJobState* job);

// Extracts an archive (through tar.exe) into a fresh temporary folder, then
// copies the result into games folder / (destName or the archive's stem)
// the way importGameFolder does; a failed extraction leaves the games folder
// as it was. A cancel ends a running tar, and is seen during the copy, whose
// counters move as for a folder.
bool importGameArchive(const std::string& archive, const std::string& destName,
                       const std::string& root, const LauncherConfig& config,
                       std::string& message, ImportJobState* job);

// Body of the import worker: runs the import the job describes and
// publishes its outcome in the documented order. Safe to run on any thread.
void runImportJob(const std::shared_ptr<ImportJobState>& job, const std::string& root,
                  const LauncherConfig& config);

// Recursive copy that never follows links (linked files and folders are
// skipped), creates destination first and overwrites files. False only when
// destination cannot be created, source cannot be walked, or on cancel; a
// file that fails to copy is reported through message (first failure wins)
// and the copy goes on. Each file goes through copyFileReplacing: a failed
// copy never leaves a shortened file and leaves an existing target (and a
// link in its place) as it was. Below destination (which itself may be a
// link) nothing is created or written through a link: a file whose target
// path passes through one is a failed file. job may be null.
bool copyDirRecursive(const std::string& source, const std::string& destination,
                      std::string& message,
                      ImportJobState* job = nullptr);

// Copies an image (.png .jpg .jpeg .bmp, any letter case) to
// root/Covers/<id><ext>, removes the entry's other cover files and sets
// entry.coverRel. The caller saves and refreshes textures.
bool setGameCustomCover(GameEntry& entry, const std::string& imagePath, const std::string& root,
                        std::string& error);

}  // namespace ql
