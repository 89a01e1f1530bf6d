// Installing an upscaler pack into a game folder and putting the game's own
// files back.
//
// What keeps the user's files safe: a game file is overwritten only after
// its ".lumaro_orig" backup exists (an existing backup is never replaced);
// nothing is written through a link or outside the game folder; a restore
// deletes only manifest lines that stay inside the game folder.
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "library/fs_path.h"
#include "library/records.h"
#include "platform/archive.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/scanner.h"
#include "tools/tools_fs.h"
#include "tools/upscalers.h"

namespace ql {

using namespace tools_detail;

namespace {

constexpr int kInstallMaxDepth = 6;  // files down to six folder levels below the game folder

struct PackFile {
    std::string source;
    std::string rel;  // '\'-separated, below the extraction root / pack folder
};

// A pack must never supply our own bookkeeping files: a file named like a
// backup would replace the game's original.
bool isReservedPackName(const std::string& lowerName) {
    return isUpscalerBackupName(lowerName) || lowerName == asciiLower(kUpscalerManifestName);
}

void collectFiles(const std::string& root, bool skipHidden, std::vector<PackFile>& out) {
    WalkOptions opts;
    opts.includeLinks = false;
    walkTreeNoFollow(root, opts, [&](const FsEntry& e) {
        if (e.kind != FsEntryKind::File) return WalkAction::Continue;
        if (skipHidden && !e.name.empty() && e.name[0] == '.') return WalkAction::Continue;
        if (isReservedPackName(asciiLower(e.name))) return WalkAction::Continue;
        out.push_back({e.path, e.relPath});
        return WalkAction::Continue;
    });
}

// Makes f's backup unless one is there. False when no backup exists
// afterwards, in which case f must not be overwritten.
bool ensureBackup(const std::string& f) {
    const std::string b = f + kUpscalerBackupSuffix;
    switch (fsEntryKindNoFollow(b)) {
    case FsEntryKind::File:
        return true;  // the file from before the first install stays
    case FsEntryKind::None: {
        std::string error;
        return copyFileOver(f, b, false, error);
    }
    default:
        return false;  // a folder or link under the backup name is not a backup
    }
}

bool containsCaseless(const std::vector<std::string>& lines, const std::string& item) {
    const std::string lower = asciiLower(item);
    for (const std::string& l : lines)
        if (asciiLower(l) == lower) return true;
    return false;
}

// The folder below gameFolder that receives non-DLL files, as a relative
// path; empty for the game folder itself.
std::string targetRelFor(const std::string& preferredFolder, const std::string& gameFolder) {
    if (preferredFolder.empty() || !isDirectoryFollow(preferredFolder)) return {};
    const std::filesystem::path relPath =
        pathFromUtf8(preferredFolder).lexically_normal().lexically_relative(
            pathFromUtf8(gameFolder).lexically_normal());
    std::string rel = wideToUtf8(relPath.wstring());
    if (rel.empty() || rel == ".") return {};
    if (!isContainedRelativePath(rel) || relPathCrossesLink(gameFolder, rel) ||
        !isSameOrInside(preferredFolder, gameFolder))
        return {};  // outside the game, or through a link: use the game folder
    return rel;
}

}  // namespace

bool installUpscalerPackToGame(const std::string& packPath, const std::string& gameFolder,
                               const std::string& preferredFolder, std::string& message,
                               std::string& error) {
    if (packPath.empty() || !pathExistsFollow(packPath)) {
        error = "Upscaler package not found: " + packPath;
        return false;
    }
    if (gameFolder.empty() || !isDirectoryFollow(gameFolder)) {
        error = "Game install folder is not accessible on disk.";
        return false;
    }
    if (isDriveRoot(gameFolder)) {
        error = "Game install folder is a drive root; choose the game's own folder.";
        return false;
    }
    const std::string targetRel = targetRelFor(preferredFolder, gameFolder);
    // The list of added files is what a restore goes by; with a link or folder
    // under its name it could not be kept, so nothing is installed.
    const std::string manifestPath = joinPathText(gameFolder, kUpscalerManifestName);
    const FsEntryKind manifestKind = fsEntryKindNoFollow(manifestPath);
    if (manifestKind == FsEntryKind::Link || manifestKind == FsEntryKind::Dir) {
        error = "Cannot keep the upscaler file list in the game folder: " + manifestPath +
                " is a link or folder.";
        return false;
    }

    // --- Pack file list ---
    std::vector<PackFile> files;
    std::string temp;
    const std::string ext = asciiLower(wideToUtf8(pathFromUtf8(packPath).extension().wstring()));
    const bool isArchive = (ext == ".zip" || ext == ".7z") && !isDirectoryFollow(packPath);
    if (isArchive) {
        if (!makeFreshTempDir("lumaro_upscaler_", temp, error)) return false;
        if (!extractArchiveToDir(packPath, temp, error)) {
            removeTreeNoFollow(temp);
            return false;
        }
        std::string extractRoot = temp;
        std::vector<FsEntry> top;
        if (listDirNoFollow(temp, top) && top.size() == 1 && top[0].kind == FsEntryKind::Dir)
            extractRoot = top[0].path;
        collectFiles(extractRoot, true, files);
    } else if (isDirectoryFollow(packPath)) {
        collectFiles(packPath, false, files);
    } else {
        std::string name = wideToUtf8(pathFromUtf8(packPath).filename().wstring());
        if (!isReservedPackName(asciiLower(name))) files.push_back({packPath, name});
    }
    if (files.empty()) {
        if (!temp.empty()) removeTreeNoFollow(temp);
        error = "No files found inside the selected upscaler package.";
        return false;
    }

    // --- Game index: DLL name -> every copy in the game ---
    std::unordered_map<std::string, std::vector<std::string>> index;
    WalkOptions opts;
    opts.maxDepth = kInstallMaxDepth;
    opts.includeLinks = false;
    walkTreeNoFollow(gameFolder, opts, [&](const FsEntry& e) {
        if (e.kind == FsEntryKind::File) {
            std::string lower = asciiLower(e.name);
            if (isDllName(lower)) index[lower].push_back(e.path);
        }
        return WalkAction::Continue;
    });

    std::vector<std::string> manifest = readUpscalerManifest(gameFolder);
    int replaced = 0, added = 0;

    for (const PackFile& pf : files) {
        const std::string name = asciiLower(wideToUtf8(pathFromUtf8(pf.source).filename().wstring()));
        const std::string kind = classifyUpscalerFile(name);
        auto hit = index.find(name);
        if (!kind.empty() && hit != index.end()) {
            for (const std::string& p : hit->second) {
                if (isSamePathIdentity(p, pf.source)) continue;  // the pack lies in the game
                if (!ensureBackup(p)) continue;                  // never overwrite without a backup
                std::string copyError;
                if (copyFileOver(pf.source, p, true, copyError)) ++replaced;
            }
            continue;
        }

        const std::string destRel = targetRel.empty() ? pf.rel : joinPathText(targetRel, pf.rel);
        if (!isContainedRelativePath(destRel) || relPathCrossesLink(gameFolder, destRel)) continue;
        const std::string dest = joinPathText(gameFolder, destRel);
        if (isSamePathIdentity(dest, pf.source)) continue;
        std::string copyError;
        if (!makeDirsBelowNoFollow(gameFolder, wideToUtf8(pathFromUtf8(dest).parent_path().wstring()), copyError))
            continue;
        switch (fsEntryKindNoFollow(dest)) {
        case FsEntryKind::File:
            if (ensureBackup(dest) && copyFileOver(pf.source, dest, true, copyError)) ++replaced;
            break;
        case FsEntryKind::None:
            if (copyFileOver(pf.source, dest, false, copyError)) {
                std::string r = toForwardSlashes(destRel);
                if (!containsCaseless(manifest, r)) manifest.push_back(r);
                ++added;
            }
            break;
        default:
            break;  // a folder or link in the way is left alone
        }
    }

    std::string manifestError;
    bool manifestKept = true;
    if (!manifest.empty()) {
        std::string text;
        for (const std::string& line : manifest) text += toForwardSlashes(line) + '\n';
        manifestKept = writeFileReplacing(manifestPath, text, manifestError);
    }
    if (!temp.empty()) removeTreeNoFollow(temp);
    if (!manifestKept) {
        error = "Could not write the upscaler file list " + manifestPath + ": " + manifestError;
        return false;
    }

    if (replaced + added == 0) {
        error = "Could not copy upscaler files into game directory (check folder permissions).";
        return false;
    }
    message = "Installed custom upscaler";
    if (replaced > 0) message += " (" + std::to_string(replaced) + " DLL replaced with backup)";
    if (added > 0) message += " (" + std::to_string(added) + " file(s) added)";
    return true;
}

bool restoreGameOriginalUpscalers(const std::string& gameFolder, std::string& message,
                                  std::string& error) {
    if (gameFolder.empty() || !isDirectoryFollow(gameFolder)) {
        error = "Game directory not found.";
        return false;
    }
    std::vector<std::string> backups;
    WalkOptions opts;
    opts.maxDepth = kInstallMaxDepth;
    opts.includeLinks = false;
    walkTreeNoFollow(gameFolder, opts, [&](const FsEntry& e) {
        if (e.kind == FsEntryKind::File && isUpscalerBackupName(asciiLower(e.name))) backups.push_back(e.path);
        return WalkAction::Continue;
    });

    int restored = 0, removed = 0;
    const size_t suffixLen = std::string(kUpscalerBackupSuffix).size();
    for (const std::string& b : backups) {
        const std::string original = b.substr(0, b.size() - suffixLen);
        const FsEntryKind kind = fsEntryKindNoFollow(original);
        if (kind == FsEntryKind::Dir || kind == FsEntryKind::Link) continue;  // backup stays
        std::string copyError;
        if (!copyFileOver(b, original, true, copyError)) continue;
        removeFileNoFollow(b);
        ++restored;
    }

    for (const std::string& line : readUpscalerManifest(gameFolder)) {
        // Only lines that stay inside the game folder, and never through a link.
        if (!isContainedRelativePath(line) || relPathCrossesLink(gameFolder, line)) continue;
        const std::string p = joinPathText(gameFolder, line);
        const FsEntryKind kind = fsEntryKindNoFollow(p);
        if (kind == FsEntryKind::File && removeFileNoFollow(p)) ++removed;
        if (kind == FsEntryKind::Dir && removeEmptyDirNoFollow(p)) ++removed;  // a folder only when empty
    }
    // A link under the list's name goes itself, never what it points to.
    removeFileNoFollow(joinPathText(gameFolder, kUpscalerManifestName));

    if (restored + removed > 0) {
        message = "Restored original game files";
        if (restored > 0) message += " (" + std::to_string(restored) + " backup restored)";
        if (removed > 0) message += " (" + std::to_string(removed) + " custom file removed)";
    } else {
        message = "No Lumaro upscaler changes found to restore.";
    }
    return true;
}

}  // namespace ql
