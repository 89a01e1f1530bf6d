// The write gate: which folders are being written right now (an import's
// target while its copy runs, an installer's folder while it runs). Nothing
// on a worker watches, lists or scans such a folder: the watch's signature
// and the scans skip it, and an entry that exists for it stays as it was.
//
// An import also leaves a marker file in its target until the copy or
// extraction has finished whole. It names the writing process (id and
// creation time) and whether the import made the folder, so that a run cut
// off mid-import leaves something the next start can recognise and undo.
// Paths are UTF-8.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "platform/host.h"

namespace ql {

// File name of the marker inside a folder being written.
inline constexpr const char* kImportMarkerName = ".lumaro_import_in_progress";

// This process writes folderPath from now until the matching endFolderWrite
// (calls nest). Begin before the folder is created, so that a listing that
// sees the folder also sees the gate.
void beginFolderWrite(const std::string& folderPath);
void endFolderWrite(const std::string& folderPath);

// The write gate's one question: is folderPath being written, by this process
// (beginFolderWrite) or by an import that left its marker there? Safe on any
// thread; costs one lookup and one attribute read.
bool isFolderBeingWritten(const std::string& folderPath);

// Two paths of one folder as text ('/' and '\\' alike, repeated and trailing
// separators and ASCII letter case ignored); nothing is opened.
bool isSameFolderPathText(const std::string& a, const std::string& b);

struct ImportMarker {
    ProcessStamp writer;
    bool createdFolder = false;  // the import made the folder (it was not there before)
};

// Writes the marker of this process into folder.
bool writeImportMarker(const std::string& folder, bool createdFolder, std::string& error);
// False when folder has no readable marker.
bool readImportMarker(const std::string& folder, ImportMarker& marker);
bool removeImportMarker(const std::string& folder);

// Takes away a marked folder, the marker last (it stays while anything else
// does), so that what a failed or cut-off removal leaves is still marked. A success report is not trusted:
// the folder must be gone afterwards; while something else holds it open
// (a removal then reports success but the name stays), it is tried again for
// a while. False with the reason when it is still there.
bool removeMarkedFolder(const std::string& folder, std::string& error);

// What the start-up clean-up did with one marked folder of the games folder.
struct InterruptedImport {
    std::string folderName;
    bool folderRemoved = false;  // the import had made it; it is gone
    std::string error;           // the folder or its marker could not be removed
};

// Start-up: each folder of gamesDir marked by an import whose writer no
// longer runs is removed when that import made it; of a folder that was
// there before only the marker goes (the game in it may be incomplete).
// Folders whose writer still runs are left alone. A stop leaves the folders
// not yet looked at for the next start.
std::vector<InterruptedImport> cleanUpInterruptedImports(const std::string& gamesDir, std::stop_token stop = {});

}  // namespace ql
