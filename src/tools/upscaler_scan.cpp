// Upscaler file classification, the per-game manifest reader, the listing of
// a game folder's upscaler files and the quick "changed by us" test.
#include <algorithm>
#include <fstream>

#include "library/fs_path.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/scanner.h"
#include "tools/tools_fs.h"
#include "tools/upscalers.h"

namespace ql {

using namespace tools_detail;

namespace {

// Bounds of the listing and the backup test: they run on the UI thread
// whenever the tab is shown and before launches.
constexpr int kScanMaxEntries = 400;
// Lower than the installer's kInstallMaxDepth, so a restore can reach backups that the listing and
// the quick test do not see.
constexpr int kScanMaxDepth = 4;

// Expects a lower-case name and matches it exactly, at whatever level the folder lies.
bool isSkippedScanFolder(const std::string& lowerName) {
    return lowerName == ".git" || lowerName == "saves" || lowerName == "backups" ||
           lowerName == "__pycache__" || lowerName == "node_modules";
}

// Walks at most kScanMaxEntries entries (every reached entry counts) down to
// kScanMaxDepth; folders for which skipDir is true are not entered.
template <typename Visit>
void walkBounded(const std::string& folder, bool useSkipList, Visit&& visitFile) {
    int reached = 0;
    WalkOptions opts;
    opts.maxDepth = kScanMaxDepth + 1;  // deeper entries are reached (and counted) but skipped
    walkTreeNoFollow(folder, opts, [&](const FsEntry& e) {
        ++reached;
        WalkAction next = WalkAction::Continue;
        if (e.depth > kScanMaxDepth) {
            next = WalkAction::SkipDir;
        } else if (e.kind == FsEntryKind::Dir) {
            if (useSkipList && isSkippedScanFolder(asciiLower(e.name))) next = WalkAction::SkipDir;
        } else if (e.kind == FsEntryKind::File) {
            // A false from the visitor ends the whole walk, not just the current folder. Links
            // match neither branch, so they are at most counted.
            if (!visitFile(e)) return WalkAction::Stop;
        }
        // Checked after the visit, so the entry that reaches the limit is still handed to the
        // visitor.
        return reached >= kScanMaxEntries ? WalkAction::Stop : next;
    });
}

}  // namespace

std::string resolveGameInstallDir(const GameEntry& entry, const std::string& root,
                                  const LauncherConfig& config) {
    // AppImages, ROMs and Flatpaks are ruled out before hostInstallDir is read, so they get no
    // folder even when that field is filled.
    if (entry.isAppImage) return {};
    if (entry.sourceStore == "rom" || entry.sourceStore == "flatpak") return {};
    if (!entry.hostInstallDir.empty()) return entry.hostInstallDir;
    // "." would name the games folder itself, and a scan or install would then work on all the
    // games in it.
    if (entry.folderRel == ".") return {};
    if (!entry.folderRel.empty())
        return joinPathText(joinPathText(root, config.gamesFolderRel), entry.folderRel);
    return {};
}

std::string classifyUpscalerFile(const std::string& name) {
    auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    // The substring test also accepts variants such as "nvngx_dlss_old.dll", whatever their
    // extension. Plain "nvngx.dll" lacks the "_dlss" part and becomes "custom" further down.
    if (name == "nvngx_dlss.dll" || name == "nvngx_dlssg.dll" || name == "nvngx_dlssd.dll" ||
        has("nvngx_dlss"))
        return "dlss";
    static const char* const fsrNames[] = {
        "amd_fidelityfx_dx12.dll",          "amd_fidelityfx_vk.dll",
        "amd_fidelityfx_upscaler_dx12.dll", "amd_fidelityfx_framegeneration_dx12.dll",
        "ffx_fsr2_api_x64.dll",             "ffx_fsr2_api_dx12_x64.dll",
        "ffx_fsr2_api_vk_x64.dll",          "ffx_fsr3upscaler_x64.dll",
        "fsr2.dll",
    };
    for (const char* n : fsrNames)
        if (name == n) return "fsr";
    // Catches variants of the names above; of those names only "fsr2.dll" depends on the table.
    if (has("fidelityfx") || has("ffx_fsr")) return "fsr";
    if (name == "libxess.dll" || name == "libxess_fg.dll") return "xess";
    if (name == "optiscaler.ini" || name == "optiscaler.dll" || name == "nvngx.dll") return "custom";
    return {};
}

// A file that cannot be opened gives the same empty list as an absent one. Lines are returned
// unchecked, so a caller that deletes by them must first test that they stay inside the game
// folder, as the restore does.
std::vector<std::string> readUpscalerManifest(const std::string& folder) {
    std::vector<std::string> lines;
    std::ifstream in(pathFromUtf8(folder + "/" + kUpscalerManifestName));
    if (!in) return lines;
    std::string line;
    // getline drops the '\n' but can leave the '\r' of a CRLF file, and with it the line would
    // match no path.
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.empty()) continue;
        lines.push_back(toForwardSlashes(line));
    }
    return lines;
}

std::vector<UpscalerDllInfo> scanGameUpscalerDlls(const std::string& folder) {
    std::vector<UpscalerDllInfo> out;
    if (folder.empty() || !isDirectoryFollow(folder)) return out;
    std::vector<std::string> manifest = readUpscalerManifest(folder);
    // Lower-cased once here and compared with relLower below, so a file whose case differs from
    // its manifest line is still recognised.
    for (std::string& line : manifest) line = asciiLower(line);

    walkBounded(folder, true, [&](const FsEntry& e) {
        const std::string lower = asciiLower(e.name);
        // Needed before the classification: "nvngx_dlss.dll.lumaro_orig" contains "nvngx_dlss" and
        // would be listed as a DLSS file.
        if (isUpscalerBackupName(lower)) return true;
        UpscalerDllInfo info;
        info.relPath = toForwardSlashes(e.relPath);
        info.kind = classifyUpscalerFile(lower);
        const std::string relLower = asciiLower(info.relPath);
        info.inManifest = std::find(manifest.begin(), manifest.end(), relLower) != manifest.end();
        // A file without a known name is kept only if the manifest lists it, and is then shown as
        // "custom".
        if (info.kind.empty() && !info.inManifest) return true;
        if (info.kind.empty()) info.kind = "custom";
        info.fileName = e.name;
        info.fullPath = e.path;
        if (isDllName(lower)) info.version = readPeFileVersion(e.path);
        // Any entry under the backup name counts, even a folder or a link.
        info.hasBackup =
            fsEntryKindNoFollow(e.path + kUpscalerBackupSuffix) != FsEntryKind::None;
        out.push_back(std::move(info));
        return true;
    });

    // Kinds sort as text: custom, dlss, fsr, xess.
    std::stable_sort(out.begin(), out.end(), [](const UpscalerDllInfo& a, const UpscalerDllInfo& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        return asciiLower(a.relPath) < asciiLower(b.relPath);
    });
    return out;
}

bool hasGameUpscalerBackupOrCustom(const std::string& folder) {
    if (folder.empty() || !isDirectoryFollow(folder)) return false;
    // The manifest alone settles the answer, which saves the walk.
    if (fsEntryKindNoFollow(folder + "/" + kUpscalerManifestName) != FsEntryKind::None) return true;
    bool found = false;
    // The skip list is off: the restore walk enters folders such as "saves" too, so a backup there
    // must count.
    walkBounded(folder, false, [&](const FsEntry& e) {
        found = isUpscalerBackupName(asciiLower(e.name));
        // Stopping at the first backup keeps found true; the next file would otherwise overwrite
        // it.
        return !found;
    });
    return found;
}

}  // namespace ql
