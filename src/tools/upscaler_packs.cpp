// The store of custom upscaler packs under root/Upscalers (DLSS, FSR and
// loose packs), importing a picked file or folder into it, and the caller
// rules that turn an entry's settings into install arguments.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "library/fs_path.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/import.h"
#include "sources/scanner.h"
#include "tools/tools_fs.h"
#include "tools/upscalers.h"

namespace fs = std::filesystem;

namespace ql {

using namespace tools_detail;

namespace {

// Appends one pack for each folder, archive or DLL lying directly in folder; nothing deeper is
// looked at. An empty category marks the store's top level, where ids are bare names. An empty
// kindHint means the kind is guessed from the name.
void listPackFolder(const std::string& folder, const std::string& kindHint,
                    const std::string& category, std::vector<CustomUpscalerPack>& out) {
    std::vector<FsEntry> entries;
    if (!isDirectoryFollow(folder)) return;
    listDirNoFollow(folder, entries);
    for (const FsEntry& e : entries) {
        const std::string& name = e.name;
        if (name.empty() || name[0] == '.') continue;
        // A link to a folder is listed like a folder. A link to a file can still be listed,
        // because the extension test below does not look at the entry kind.
        const bool isDir = e.kind == FsEntryKind::Dir || (e.kind == FsEntryKind::Link && e.linkToDir);
        const std::string lower = asciiLower(name);
        // These two folders get their own calls with a category; without this test the top level
        // would also offer them as packs. The lower-case name is compared, so "Dlss" is left out
        // too.
        if (category.empty() && isDir && (lower == "dlss" || lower == "fsr")) continue;
        const std::string ext = asciiLower(wideToUtf8(pathFromUtf8(name).extension().wstring()));
        // Judged by the name alone, so a folder called "mods.zip" gets both flags. The installer
        // asks the disk whether a path is a folder before it unpacks anything.
        const bool isArchive = ext == ".zip" || ext == ".7z";
        const bool isDll = ext == ".dll";
        if (!isDir && !isArchive && !isDll) continue;

        CustomUpscalerPack pack;
        // Gives "DLSS/foo.zip" in a category and "foo.zip" at the top level. Both forms are
        // relative to root/Upscalers, which is what resolveUpscalerPackPath expects.
        pack.id = category.empty() ? name : category + "/" + name;
        pack.path = e.path;
        pack.isArchive = isArchive;
        pack.isDirectory = isDir;
        // The folder decides the kind when it can; otherwise the first matching name part wins, so
        // "dlss-fsr-mix.zip" becomes "dlss". OptiScaler packs count as "fsr" here, although
        // classifyUpscalerFile calls optiscaler.dll itself "custom".
        if (!kindHint.empty())
            pack.kind = kindHint;
        else if (lower.find("dlss") != std::string::npos || lower.find("nvngx") != std::string::npos)
            pack.kind = "dlss";
        else if (lower.find("fsr") != std::string::npos ||
                 lower.find("fidelity") != std::string::npos ||
                 lower.find("optiscaler") != std::string::npos)
            pack.kind = "fsr";
        else
            pack.kind = "custom";
        const std::string version = isDll ? readPeFileVersion(e.path) : std::string();
        pack.displayLabel = pack.kind == "dlss" ? "[DLSS] " : pack.kind == "fsr" ? "[FSR] " : "[Custom] ";
        pack.displayLabel += name;
        if (!version.empty()) pack.displayLabel += " (v" + version + ")";
        out.push_back(std::move(pack));
    }
}

}  // namespace

std::vector<CustomUpscalerPack> listCustomUpscalerPacks(const std::string& root) {
    std::vector<CustomUpscalerPack> out;
    const std::string base = joinPathText(root, "Upscalers");
    if (!isDirectoryFollow(base)) return out;
    listPackFolder(joinPathText(base, "DLSS"), "dlss", "DLSS", out);
    listPackFolder(joinPathText(base, "FSR"), "fsr", "FSR", out);
    listPackFolder(base, "", "", out);
    // Labels begin with the kind tag, so the sort also groups them: [Custom], [DLSS], [FSR]. Packs
    // with equal labels keep the order of the three calls above.
    std::stable_sort(out.begin(), out.end(),
                     [](const CustomUpscalerPack& a, const CustomUpscalerPack& b) {
                         return asciiLower(a.displayLabel) < asciiLower(b.displayLabel);
                     });
    return out;
}

// On success packId holds the id under which listCustomUpscalerPacks will show the pack; on
// failure only error is set.
bool importCustomUpscalerPack(const std::string& source, const std::string& kindHint,
                              const std::string& root, std::string& packId, std::string& error) {
    if (source.empty() || !pathExistsFollow(source)) {
        error = "Selected upscaler file or folder does not exist.";
        return false;
    }
    // A path such as "D:/packs/foo/" has an empty filename(), so trailing separators go first. The
    // loop leaves at least one character, so "/" stays "/" and is turned down by the name check.
    std::string trimmed = source;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
    const std::string name = wideToUtf8(pathFromUtf8(trimmed).filename().wstring());
    if (!isPlainPathComponent(name)) {
        // A drive root has no name to store the pack under.
        error = "Could not copy custom upscaler folder: choose a pack folder, not a drive.";
        return false;
    }
    const std::string lower = asciiLower(name);
    // The name can override the hint: "nvngx_dlss.dll" picked with the hint "fsr" still lands in
    // DLSS. Whatever matches none of these tests goes to FSR, since imports know only two folders.
    const std::string category = (asciiLower(kindHint) == "dlss" ||
                                  lower.find("dlss") != std::string::npos ||
                                  lower.find("nvngx") != std::string::npos)
                                     ? "DLSS"
                                     : "FSR";
    const std::string folder = joinPathText(joinPathText(root, "Upscalers"), category);
    std::error_code ec;
    // Creates both folder levels as needed; the error_code form reports a failure without
    // throwing.
    fs::create_directories(pathFromUtf8(folder), ec);
    const std::string dest = joinPathText(folder, name);

    // Has to come before the folder branch, where a pack picked from the store would be refused as
    // lying inside itself.
    if (isSamePathIdentity(source, dest)) {
        // Picked from the store itself: already in place.
    } else if (isDirectoryFollow(source)) {
        std::string message;
        // Picking root itself, for example, puts dest below source, and the copy could then run
        // into its own output.
        if (isSameOrInside(dest, source)) {
            error = "Could not copy custom upscaler folder: the Upscalers folder lies inside it.";
            return false;
        }
        bool ok = copyDirRecursive(source, dest, message, nullptr);
        // A non-empty message counts as a failure even when the copy returned true.
        if (!ok || !message.empty()) {
            error = "Could not copy custom upscaler folder: " + (message.empty() ? std::string("copy failed.") : message);
            return false;
        }
    } else {
        std::string copyError;
        // The link test comes first and leaves copyError empty; the text below relies on that to
        // tell a link from a failed copy.
        if (isLinkOrReparsePoint(dest) || !copyFileOver(source, dest, true, copyError)) {
            error = "Could not copy custom upscaler file: " +
                    (copyError.empty() ? std::string("the stored pack is a link.") : copyError);
            return false;
        }
    }
    packId = category + "/" + name;
    return true;
}

// Cuts the value at both kinds of slash and looks for a piece that is exactly "..", so "a..b" and
// "..." pass. Absolute paths and the empty value pass as well.
bool isSafeUpscalerPackValue(const std::string& value) {
    size_t start = 0;
    // Runs up to and including size() so that the last piece is tested: in "a/.." the second round
    // has start 2 and end 4, and the value is refused.
    while (start <= value.size()) {
        size_t end = value.find_first_of("/\\", start);
        if (end == std::string::npos) end = value.size();
        if (end - start == 2 && value.compare(start, 2, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// Does no ".." check of its own; that is the task of isSafeUpscalerPackValue.
std::string resolveUpscalerPackPath(const std::string& root, const std::string& packValue) {
    if (isAbsoluteSetting(packValue)) return packValue;
    return joinPathText(joinPathText(root, "Upscalers"), packValue);
}

std::string resolveUpscalerPreferredFolder(const GameEntry& entry,
                                           const std::string& installFolder) {
    if (installFolder.empty()) return {};
    if (!entry.exeRel.empty() && !entry.isSteamGame) {
        const std::string exe = joinPathText(installFolder, entry.exeRel);
        // With exeRel "bin/x64/game.exe" the result is installFolder/bin/x64. An executable that
        // is not on disk falls through to installFolder.
        if (pathExistsFollow(exe)) return wideToUtf8(pathFromUtf8(exe).parent_path().wstring());
    }
    return installFolder;
}

}  // namespace ql
