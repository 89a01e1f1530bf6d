// The controller file browser: quick roots, one folder listed at a time with
// an extension filter, the modal (sized from the font, within the window),
// and the delivery of a pick.
//
// Sections: path rules, opening and listing, delivering a pick, window.
#include "app/pad_browser.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "app/app.h"
#include "imgui_internal.h"
#include "library/library_file.h"
#include "library/utf8_text.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/import.h"
#include "sources/scanner.h"
#include "tools/saves.h"
#include "tools/upscalers.h"

namespace ql {

// --- path rules ---

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The length test makes "C:" and "C:\Games" fail. The separator is required because "C:" alone
// means the current folder on that drive, not its root.
bool isDriveRoot(const std::string& s) { return s.size() == 3 && s[1] == ':' && isSeparator(s[2]); }

// Changes the bytes A to Z and nothing else, so UTF-8 text stays valid and keeps its length.
// Accented letters therefore still compare with their case.
std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

// Text made of blanks alone gives an empty string, which padBrowserFilterAccepts relies on when it
// decides whether to add a dot.
std::string trimSpaces(const std::string& text) {
    const char* kSpace = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// Without trailing separators, except where they make the root ("C:\", "/").
std::string withoutTrailingSeparators(std::string s) {
    while (s.size() > 1 && isSeparator(s.back()) && !isDriveRoot(s)) s.pop_back();
    // "C:\Games\\" becomes "C:\Games", while "C:\\" stops at the three characters of "C:\".
    return s;
}

// "C:\Games\" gives "Games" and a bare name comes back whole. A root such as "C:\" or "/" has
// nothing after its separator and gives an empty string, so a caller that shows the result needs a
// fallback.
std::string lastComponent(const std::string& path) {
    const std::string s = withoutTrailingSeparators(path);
    const size_t p = s.find_last_of("/\\");
    return p == std::string::npos ? s : s.substr(p + 1);
}

// ".7z" of "Game.7z"; empty for "README" and for dot files such as ".config".
std::string extensionOf(const std::string& name) {
    // The last dot decides: "a.tar.gz" has the extension ".gz", and "Game." has ".".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot);
}

// The extension is a suffix of the same name, so the subtraction cannot go below zero.
// "D:\Setup\Game.7z" gives "Game" and ".config" stays ".config".
std::string stemOf(const std::string& path) {
    const std::string name = lastComponent(path);
    const std::string ext = extensionOf(name);
    return name.substr(0, name.size() - ext.size());
}

}  // namespace

// Works on the text alone and touches no disk. A root is its own parent, and an empty result means
// there is no way up, so callers have to test for both.
std::string padBrowserParentDir(const std::string& dir) {
    const std::string s = withoutTrailingSeparators(dir);
    if (s.empty() || isDriveRoot(s) || (s.size() == 1 && isSeparator(s[0]))) return s;
    const size_t p = s.find_last_of("/\\");
    if (p == std::string::npos) return {};
    // In "\\server" the last separator is at index 1, part of the prefix, and cutting there would
    // leave a lone separator. "\\server\share" has its last one at index 8 and goes on to the
    // plain cut, giving "\\server".
    if (p < 2 && s.size() > 1 && isSeparator(s[0]) && isSeparator(s[1])) return {};  // "\\server"
    // "/home" has its only separator at index 0; cutting before it would leave nothing, so the
    // root itself is kept.
    if (p == 0) return s.substr(0, 1);
    // "C:\Games" has its last separator at index 2. Keeping three characters gives "C:\"; two
    // would give "C:", which is not the root.
    if (p == 2 && s[1] == ':') return s.substr(0, 3);
    return s.substr(0, p);
}

// Compares the file's extension with the items of a comma-separated list, without letter case, and
// stops at the first match. With the filter "7z, .ZIP" the items become ".7z" and ".zip", so
// "Game.Zip" passes on the second.
bool padBrowserFilterAccepts(const std::string& filter, const std::string& fileName) {
    if (filter.empty()) return true;
    const std::string ext = lowerAscii(extensionOf(fileName));
    const std::string lowered = lowerAscii(filter);
    size_t start = 0;
    while (true) {
        const size_t comma = lowered.find(',', start);
        std::string part = trimSpaces(lowered.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // The dot is optional in the filter, while extensionOf returns it. A blank item gets none
        // and so equals the empty extension of a name like "README".
        if (!part.empty() && part[0] != '.') part.insert(part.begin(), '.');
        if (part == ext) return true;
        if (comma == std::string::npos) return false;
        // After a trailing comma this equals the string's length, which find and substr both
        // accept, so the last item is simply empty.
        start = comma + 1;
    }
}

// For comparing only: paths that are shown or opened keep their own spelling.
std::string padBrowserComparisonForm(const std::string& path) { return lowerAscii(toForwardSlashes(path)); }

// True for the root itself and for what lies below it. "C:\" is reduced to "c:", and "C:\Games" to
// "c:/games", which starts with "c:" and has a slash at index 2.
bool padBrowserRootContains(const std::string& rootPath, const std::string& dir) {
    std::string root = padBrowserComparisonForm(rootPath);
    while (!root.empty() && root.back() == '/') root.pop_back();
    std::string folder = padBrowserComparisonForm(dir);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Tests the arguments and not the reduced root, because "/" is reduced to an empty string and
    // is still a valid root that contains each path starting with a slash.
    if (rootPath.empty() || dir.empty()) return false;
    if (folder == root) return true;
    // The slash after the prefix keeps "c:/games2" from counting as inside "c:/games". The length
    // test comes first so that this index exists.
    return folder.size() > root.size() && folder.compare(0, root.size(), root) == 0 && folder[root.size()] == '/';
}

// --- opening and listing ---

namespace {

// The rows of one folder: the way up, then folders, then the files the
// filter lets through, each group sorted once without letter case.
std::vector<QuillonApp::PadBrowserEntry> listPadBrowserFolder(const std::string& dir, const std::string& filter,
                                                             bool folderMode, bool showHidden) {
    std::vector<QuillonApp::PadBrowserEntry> rows;
    // Without a folder there is not even a row for the way up, so the window shows an empty list.
    if (!isDirectoryFollow(dir)) return rows;
    const std::string parent = padBrowserParentDir(dir);
    // A drive root is its own parent and "\\server" has an empty one; neither gets this row. The
    // row is placed before the sort and so stays on top whatever the names below it are.
    if (!parent.empty() && parent != dir) rows.push_back({"..  (Parent Folder)", parent, true, true});
    std::vector<FsEntry> listing;
    // A failed listing leaves what was gathered: nothing.
    listDirNoFollow(dir, listing, false);
    // Holds the lower-case name beside the row so that it is made once per entry and not in each
    // comparison of the sort.
    struct Keyed {
        std::string key;
        QuillonApp::PadBrowserEntry row;
    };
    std::vector<Keyed> folders;
    std::vector<Keyed> files;
    for (FsEntry& e : listing) {
        if (e.name.empty()) continue;
        // Hidden is judged by a leading dot in the name. The test runs here and not while drawing,
        // so a change of the setting needs a new listing.
        if (e.name[0] == '.' && !showHidden) continue;
        // Links to folders (common under Wine: the Linux home) browse like folders.
        if (e.kind == FsEntryKind::Dir || (e.kind == FsEntryKind::Link && e.linkToDir)) {
            // Braced initialisers are evaluated from left to right, so the key is made from the
            // name before the name is moved away. Swapping the members of Keyed would break that.
            folders.push_back({lowerAscii(e.name), {std::move(e.name), std::move(e.path), true, false}});
        } else if (!folderMode && e.kind == FsEntryKind::File && padBrowserFilterAccepts(filter, e.name)) {
            // Reached by plain files alone, and not in folder mode. A link that does not lead to a
            // folder falls through both branches and gets no row.
            files.push_back({lowerAscii(e.name), {std::move(e.name), std::move(e.path), false, false}});
        }
    }
    // Compares byte by byte, so "disc10" comes before "disc2". Names that differ in ASCII case
    // alone have equal keys, and std::sort promises no order between them.
    auto byKey = [](const Keyed& x, const Keyed& y) { return x.key < y.key; };
    std::sort(folders.begin(), folders.end(), byKey);
    std::sort(files.begin(), files.end(), byKey);
    rows.reserve(rows.size() + folders.size() + files.size());
    // Folders before files is decided by the order of this list; the two groups are never sorted
    // together.
    for (auto* group : {&folders, &files})
        for (Keyed& k : *group) rows.push_back(std::move(k.row));
    return rows;
}

// The quick roots: under Wine the Linux root and media, else the fixed and
// removable drives; then the home folders and the portable folder, each
// existing path once.
std::vector<std::pair<std::string, std::string>> padBrowserQuickRoots(const std::string& rootDir) {
    std::vector<std::pair<std::string, std::string>> roots;
    // Adds a root if the folder exists and no earlier root has the same comparison form. The first
    // label wins, so the order of the calls below decides both the row of buttons and the names on
    // it.
    auto addRoot = [&roots](const std::string& label, const std::string& path) {
        if (path.empty() || !isDirectoryFollow(path)) return;
        const std::string form = padBrowserComparisonForm(path);
        for (const auto& root : roots) {
            if (padBrowserComparisonForm(root.second) == form) return;
        }
        roots.emplace_back(label, path);
    };
    const std::string home = getUserHomeDir();
    if (isRunningUnderWine()) {
        // Wine maps drive Z: to the Linux root by default. If that mapping is absent, addRoot
        // drops this entry and the media one.
        addRoot("Linux /", "Z:\\");
        addRoot("Home", home);
        addRoot("SD / Media", "Z:\\run\\media");
    } else {
        // Bit 0 stands for A:, so D: is tested with 1 << 3. The loop starts at C, which leaves out
        // the traditional floppy letters.
        const DWORD drives = GetLogicalDrives();
        for (char letter = 'C'; letter <= 'Z'; ++letter) {
            if (!(drives & (1u << (letter - 'A')))) continue;
            // GetDriveTypeW expects the root with its trailing backslash.
            const std::wstring rootW = {wchar_t(letter), L':', L'\\'};
            const UINT type = GetDriveTypeW(rootW.c_str());
            // Network and optical drives are left out here. A removable drive that passes still
            // has to get through the folder test in addRoot.
            if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED) continue;
            addRoot(std::string(1, letter) + ":", std::string(1, letter) + ":\\");
        }
    }
    if (!home.empty()) {
        // Under Wine the home folder is already in the list, and addRoot drops this second one.
        addRoot("Home", home);
        addRoot("Desktop", joinPathText(home, "Desktop"));
        addRoot("Downloads", joinPathText(home, "Downloads"));
    }
    addRoot("Documents", getUserDocumentsDir());
    addRoot("Lumaro", rootDir);
    return roots;
}

}  // namespace

// Resets the state, posts the first listing and raises padBrowserOpenRequest. The popup itself is
// opened by renderPadBrowserModal, since ImGui looks popups up in the ID scope they were opened
// in; this method can thus be called from other windows.
void QuillonApp::openPadBrowser(PadBrowserTarget target, const std::string& title, bool folderMode,
                                const std::string& filter, const std::string& startDir, bool returnToModal) {
    padBrowserTarget = target;
    padBrowserTitle = title;
    padBrowserFolderMode = folderMode;
    padBrowserFilter = filter;
    padBrowserReturnToModal = returnToModal;
    // Set anew at each opening, so the toggle in the path bar lasts until the browser is next
    // opened.
    padBrowserShowHidden = target == PadBrowserTarget::AppImage;
    // A pick made through the host dialog raises this flag after its popup has been closed, so the
    // flag can still be set here. Left on, it would close the new window on its first frame.
    padBrowserCloseRequest = false;

    // Every folder test runs on the worker with the listing; until it is back
    // the window shows the asked folder and no rows.
    padBrowserRoots.clear();
    // Shown while the worker runs. The worker may settle on another folder, and its result then
    // replaces this one.
    padBrowserDir = startDir.empty() ? rootDir : startDir;
    padBrowserRootIndex = 0;
    padBrowserEntries.clear();
    padBrowserCursor = 0;
    padBrowserScrollToCursor = true;
    padBrowserListing = true;
    // refreshPadBrowserEntries takes its numbers from the same counter, so the highest number
    // belongs to the latest request, whichever method made it.
    const uint64_t id = ++padBrowserListingId;
    // The worker half uses its captured copies and no members; those are written in the function
    // it returns. The lists sit behind shared pointers so that this function, whose captures are
    // const, can still move them out.
    padBrowserWork.post([this, id, startDir, root = rootDir, filter, folderMode,
                         hidden = padBrowserShowHidden]() -> BackgroundWork::Apply {
        auto roots = std::make_shared<std::vector<std::pair<std::string, std::string>>>(padBrowserQuickRoots(root));
        // The start folder is used if it exists, otherwise the first quick root, and the portable
        // folder only if there are no roots at all.
        std::string dir = root;
        if (!startDir.empty() && isDirectoryFollow(startDir)) dir = startDir;
        else if (!roots->empty()) dir = roots->front().second;
        auto rows = std::make_shared<std::vector<PadBrowserEntry>>(listPadBrowserFolder(dir, filter, folderMode, hidden));
        return [this, id, roots, dir, rows] {
            // Taken over before the number is compared, because the roots do not depend on the
            // folder and a refresh does not collect them. If the user has moved on meanwhile,
            // dropping them would leave the row of roots empty.
            padBrowserRoots = std::move(*roots);
            if (id != padBrowserListingId) return;  // another folder was asked for since
            padBrowserDir = dir;
            padBrowserEntries = std::move(*rows);
            padBrowserListing = false;
        };
    });
    padBrowserOpen = true;
    padBrowserOpenRequest = true;
}

// Lists padBrowserDir again with the current filter and settings, so callers change the folder or
// the hidden setting first. The old rows go at once, which keeps a click from landing on a row of
// the previous folder. The quick roots are left alone.
void QuillonApp::refreshPadBrowserEntries() {
    padBrowserEntries.clear();
    padBrowserCursor = 0;
    padBrowserScrollToCursor = true;
    padBrowserListing = true;
    const uint64_t id = ++padBrowserListingId;
    padBrowserWork.post([this, id, dir = padBrowserDir, filter = padBrowserFilter, folderMode = padBrowserFolderMode,
                         hidden = padBrowserShowHidden]() -> BackgroundWork::Apply {
        auto rows = std::make_shared<std::vector<PadBrowserEntry>>(listPadBrowserFolder(dir, filter, folderMode, hidden));
        // An outdated result leaves padBrowserListing set as well; the newer request clears it
        // when its own rows arrive.
        return [this, id, rows] {
            if (id != padBrowserListingId) return;  // another folder was asked for since
            padBrowserEntries = std::move(*rows);
            padBrowserListing = false;
        };
    });
}

// --- delivering a pick ---

void QuillonApp::completePadBrowserSelection(const std::string& path) {
    // The popup can be closed only while it is being built, so this asks renderPadBrowserModal to
    // do it on its next pass. With padBrowserOpen cleared, a popup that is already gone is not
    // taken for one closed from the title bar.
    padBrowserCloseRequest = true;
    padBrowserOpen = false;
    const bool returnToModal = padBrowserReturnToModal;

    // An empty path delivers nothing but still closes the browser and goes back to the modal if
    // that was asked for.
    if (!path.empty()) {
        const ImVec4 accentLight = currentTheme().accentLight;
        switch (padBrowserTarget) {
        case PadBrowserTarget::CustomGamesFolder:
            addCustomGamesFolderFromPath(path);
            break;
        case PadBrowserTarget::InstallerExe:
            installerPathBuffer = path;
            // A folder name that is already filled in is kept. The import cases below replace
            // theirs with each pick.
            if (installerFolderBuffer.empty()) installerFolderBuffer = stemOf(path);
            addGameTab = int32_t(AddGameTab::Installer);
            break;
        case PadBrowserTarget::ImportFolder:
            importIsArchive = false;
            importSourceBuffer = path;
            // The whole last component, because a dot in a folder name starts no extension:
            // "Game.v2" stays as it is. An archive named "Game.7z" gives "Game" through stemOf.
            importFolderBuffer = lastComponent(path);
            addGameTab = int32_t(AddGameTab::ImportFolder);
            break;
        case PadBrowserTarget::ImportArchive:
            // Archives and folders share one tab and one source buffer, so this flag is what tells
            // them apart and has to be set along with the path.
            importIsArchive = true;
            importSourceBuffer = path;
            importFolderBuffer = stemOf(path);
            addGameTab = int32_t(AddGameTab::ImportFolder);
            break;
        case PadBrowserTarget::AppImage:
            appImagePathBuffer = path;
            appImageTitleBuffer = stemOf(path);
            addGameTab = int32_t(AddGameTab::AppImage);
            break;
        case PadBrowserTarget::UpscalerPack:
        case PadBrowserTarget::CoverArt:
        case PadBrowserTarget::SaveFolder:
        case PadBrowserTarget::SaveImportFile:
        case PadBrowserTarget::SaveImportFolder:
        case PadBrowserTarget::SaveImportPack:
        case PadBrowserTarget::SaveSyncFolder: {
            // These targets act on the game selected at the moment of the pick. If it can no
            // longer be found, the pick is dropped without a message, though the return to the
            // modal below still happens.
            GameEntry* entry = findGameById(selectedGameId);
            if (!entry) break;
            const std::string title = entry->title;
            switch (padBrowserTarget) {
            case PadBrowserTarget::SaveFolder:
                // The entry and its edit buffer are set together, so the field being edited does
                // not keep the old path.
                entry->savePathOverride = path;
                editBuffers.savePathOverride = path;
                persist(*entry);
                refreshSaveCache();
                pushToast("Custom save folder set for " + title, accentLight, 4.2);
                break;
            case PadBrowserTarget::CoverArt: {
                std::string error;
                if (!setGameCustomCover(*entry, path, rootDir, error)) {
                    pushToast(error, toast::kRed, 4.2);
                    break;
                }
                // Without this the textures already loaded for the game could go on showing the
                // old cover.
                textures.invalidateGame(entry->id);
                persist(*entry);
                pushToast("Updated cover art for " + title, accentLight, 4.2);
                break;
            }
            case PadBrowserTarget::UpscalerPack: {
                // Has to be read before the mode is set to "custom" below, since it depends on the
                // mode the game had before the pick.
                const std::string kind = entry->upscalerMode == "dlss" ? "dlss" : "";
                std::string packName;
                std::string error;
                if (!importCustomUpscalerPack(path, kind, rootDir, packName, error)) {
                    pushToast(error, toast::kRed, 4.5);
                    break;
                }
                // The pack is in the library from here on, and the entry refers to it even if the
                // installation below fails.
                entry->customUpscalerPack = packName;
                entry->upscalerMode = "custom";
                entry->upscalerEnabled = true;
                refreshUpscalerCache(true);
                std::string message;
                std::string installError;
                bool installed = false;
                // With no install folder nothing is tried and installError stays empty, so the
                // message ends after the pack's name. A failed attempt adds its reason after a
                // dash.
                if (!upscalerInstallDir.empty()) {
                    const std::string target = resolveUpscalerPreferredFolder(*entry, upscalerInstallDir);
                    installed = installUpscalerPackToGame(resolveUpscalerPackPath(rootDir, packName),
                                                          upscalerInstallDir, target, message, installError);
                }
                // Runs after success and failure alike, and the cache is refreshed a second time
                // because the installation may have changed the game's folder.
                persist(*entry);
                refreshUpscalerCache(true);
                if (installed) {
                    pushToast(message, accentLight, 4.5);
                } else {
                    std::string text = "Saved to Upscalers/" + packName;
                    if (!installError.empty()) text += " \xE2\x80\x94 " + installError;
                    pushToast(text, toast::kAmber, 5.0);
                }
                break;
            }
            case PadBrowserTarget::SaveImportFile:
            case PadBrowserTarget::SaveImportFolder:
            case PadBrowserTarget::SaveImportPack: {
                std::string message;
                std::string backupName;
                // The three save targets take the same route: the target is not passed on, so the
                // import has just the path to go by. On failure the entry is not stored and the
                // message gives the reason.
                if (importSaveFromSource(rootDir, *entry, config, path, message, backupName)) {
                    persist(*entry);
                    refreshSaveCache();
                    pushToast("Imported saves for " + title +
                                  (backupName.empty() ? std::string() : std::string(" (auto-backed up old saves)")),
                              accentLight, 5.0);
                } else {
                    pushToast("Import failed: " + message, toast::kRed, 5.5);
                }
                break;
            }
            case PadBrowserTarget::SaveSyncFolder:
                // This is a setting of the program and not of the game, so it is stored with
                // persistSettings instead of persist.
                config.saveSyncDir = path;
                editBuffers.saveSyncDir = path;
                persistSettings();
                refreshSaveCache();
                pushToast("Save sync folder updated!", accentLight, 3.2);
                break;
            default:
                break;
            }
            break;
        }
        default:
            break;
        }
    }
    // Also reached after a failed import or cover change, so the modal comes back whatever the
    // outcome was.
    if (returnToModal) addGameModalRequested = true;
}

// --- window ---

namespace {

// Sums may exceed 1; ImGui clamps the channels when it packs a colour. The result is opaque
// whatever the alpha of the input.
ImVec4 plus(const ImVec4& c, float r, float g, float b) { return ImVec4(c.x + r, c.y + g, c.z + b, 1.0f); }
ImVec4 scaled(const ImVec4& c, float f, float alpha) { return ImVec4(c.x * f, c.y * f, c.z * f, alpha); }

// Text drawn as it stands, clipped to a rectangle and logged like a label:
// file names may hold "##" or "%", which a widget label would cut or format.
// Text wider than the rectangle ends in "..." at its right edge.
void drawLiteralText(const ImVec2& at, const std::string& text, const ImVec2& clipMin, const ImVec2& clipMax) {
    // The last argument intersects with the current clip rectangle, so a row half scrolled out of
    // the list does not draw over its border.
    ImGui::PushClipRect(clipMin, clipMax, true);
    const float right = clipMax.x - ImGui::GetStyle().FramePadding.x * 0.5f;
    // Passing false measures the text after "##" too, as it is drawn here.
    const ImVec2 size = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size(), false);
    ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), at, ImVec2(right, at.y + size.y), right, text.c_str(),
                              text.c_str() + text.size(), &size);
    ImGui::PopClipRect();
}

// Height of the browser's bottom buttons: a frame with room around the label.
float padButtonHeight() { return ImGui::GetFrameHeight() + ImGui::GetStyle().FramePadding.y * 2.0f; }

// A button showing `text` literally; `id` is its whole label ("##...").
bool literalButton(const char* id, const std::string& text, ImVec2 size) {
    // A width or height of zero or less is fitted to the text plus padding. The button is made
    // first and the text drawn over its frame; ImGui itself shows nothing for a label that starts
    // with "##".
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 textSize = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size(), false);
    if (size.x <= 0.0f) size.x = textSize.x + style.FramePadding.x * 2.0f;
    if (size.y <= 0.0f) size.y = textSize.y + style.FramePadding.y * 2.0f;
    const bool pressed = ImGui::Button(id, size);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // Centres the text, but starts it at the left padding when it is too wide, so its beginning
    // stays visible. With edges at 100 and 200 and a padding of 4, text 60 wide starts at 120;
    // text 140 wide would start at 80 and is moved to 104.
    const ImVec2 at(std::max(min.x + style.FramePadding.x, (min.x + max.x - textSize.x) * 0.5f),
                    (min.y + max.y - textSize.y) * 0.5f);
    drawLiteralText(at, text, min, max);
    return pressed;
}

// Pushes even for a null font, which together with size 0 keeps the current font and size, so
// callers can call PopFont without a test.
void pushFontIf(ImFont* font) {
    ImGui::PushFont(font, font ? font->LegacySize : 0.0f);
}

}  // namespace

// Has to run each frame, even with the browser closed, because opening and closing reach it as
// flags that it consumes here. On every way out it clears padBrowserOpen, so that the return to
// the add-game modal is requested once.
void QuillonApp::renderPadBrowserModal() {
    static const char* kPopup = "Controller File Browser##PadBrowserModal";
    if (padBrowserOpenRequest) {
        ImGui::OpenPopup(kPopup);
        padBrowserOpenRequest = false;
    }
    const ThemePalette theme = currentTheme();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // About fifty characters by thirty-seven lines, never more than the window
    // less a margin on every side.
    const float fontSize = ImGui::GetFontSize();
    const ImVec2 margin(ImGui::GetStyle().WindowPadding.x * 2.0f, ImGui::GetStyle().WindowPadding.y * 2.0f);
    // With a font of 16 and a padding of 8 the window is 800 by 592. At a font of 32 a work area
    // of 1280 by 720 limits it to 1248 by 688. The size is set when the window appears, so a later
    // change of font shows at the next opening.
    ImGui::SetNextWindowSize(ImVec2(std::min(fontSize * 50.0f, viewport->WorkSize.x - 2.0f * margin.x),
                                    std::min(fontSize * 37.0f, viewport->WorkSize.y - 2.0f * margin.y)),
                             ImGuiCond_Appearing);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, theme.cardBg);
    ImGui::PushStyleColor(ImGuiCol_Border, theme.accentLight);
    bool keepOpen = true;
    const bool open =
        ImGui::BeginPopupModal(kPopup, &keepOpen, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
    // Popped before the early return so that the style stack is balanced on both paths.
    ImGui::PopStyleColor(2);
    // EndPopup must not be called when BeginPopupModal returns false. The other ways of closing
    // have cleared padBrowserOpen by now, which is how the title-bar button is recognised.
    if (!open) {
        if (padBrowserOpen) {  // closed with the title-bar button
            padBrowserOpen = false;
            if (padBrowserReturnToModal) addGameModalRequested = true;
        }
        return;
    }
    padBrowserOpen = true;
    // Finishes a pick made on an earlier pass. CloseCurrentPopup works on the popup being built,
    // and EndPopup is still owed after it.
    if (padBrowserCloseRequest) {
        padBrowserCloseRequest = false;
        padBrowserOpen = false;
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }

    // Title.
    pushFontIf(fontHeading);
    ImGui::PushStyleColor(ImGuiCol_Text, theme.accentLight);
    ImGui::TextUnformatted(padBrowserTitle.c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();

    // Quick roots.
    if (!padBrowserRoots.empty()) {
        ImGui::Spacing();
        pushFontIf(fontSmall);
        for (size_t i = 0; i < padBrowserRoots.size(); ++i) {
            // A root that no longer fits on the row starts the next one.
            const float width = ImGui::CalcTextSize(padBrowserRoots[i].first.c_str()).x +
                                ImGui::GetStyle().FramePadding.x * 2.0f;
            // SameLine comes first so that the room is measured from the end of the previous
            // button; NewLine then undoes it if the next one does not fit.
            if (i > 0) {
                ImGui::SameLine(0.0f, 6.0f);
                if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
            }
            // Follows the folder shown and not the last button pressed, so several can be lit:
            // inside the home folder both its own root and that of its drive are.
            const bool lit = padBrowserRootContains(padBrowserRoots[i].second, padBrowserDir);
            ImGui::PushStyleColor(ImGuiCol_Button, lit ? theme.accent : theme.raisedBg);
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, lit ? theme.accentBright : plus(theme.raisedBg, 0.06f, 0.06f, 0.08f));
            // The buttons share one label, so the index is what gives each its own ID.
            ImGui::PushID(int(i));
            const bool clicked = literalButton("##pbPl", padBrowserRoots[i].first, ImVec2(0, 0));
            ImGui::PopID();
            ImGui::PopStyleColor(2);
            if (clicked) {
                padBrowserRootIndex = int32_t(i);
                // The refresh leaves padBrowserRoots untouched, so the loop can go on after a
                // click. The rows further down do not have that freedom.
                padBrowserDir = padBrowserRoots[i].second;
                refreshPadBrowserEntries();
            }
        }
        ImGui::PopFont();
    }

    // Path bar.
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme.windowBg);
    // One small-font line with the window padding above and below.
    pushFontIf(fontSmall);
    const float pathBarHeight = ImGui::GetFrameHeight() + ImGui::GetStyle().WindowPadding.y * 2.0f;
    ImGui::PopFont();
    ImGui::BeginChild("##PadCurPathBar", ImVec2(0.0f, pathBarHeight), ImGuiChildFlags_Borders,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const float barWidth = ImGui::GetContentRegionAvail().x;
    pushFontIf(fontSmall);
    const char* hiddenLabel = padBrowserShowHidden ? "Hidden: ON##pbHid" : "Hidden: OFF##pbHid";
    // The button is as wide as its longer label so it stays put when toggled;
    // the path takes the rest and ends in "..." when longer.
    const float hiddenWidth = ImGui::CalcTextSize("Hidden: OFF").x + ImGui::GetStyle().FramePadding.x * 2.0f;
    // The lower limit keeps the width positive when the window is narrower than the button.
    const float pathRoom = std::max(barWidth - hiddenWidth - ImGui::GetStyle().ItemSpacing.x, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.86f, 0.9f, 0.96f, 1.0f));
    ImGui::AlignTextToFramePadding();
    const ImVec2 pathAt = ImGui::GetCursorScreenPos();
    // The text is drawn straight into the window and takes up no layout space; this item reserves
    // it, so the button lands on the same line.
    ImGui::Dummy(ImVec2(pathRoom, ImGui::GetFrameHeight()));
    drawLiteralText(ImVec2(pathAt.x, pathAt.y + ImGui::GetStyle().FramePadding.y), padBrowserDir, pathAt,
                    ImVec2(pathAt.x + pathRoom, pathAt.y + ImGui::GetFrameHeight()));
    ImGui::PopStyleColor();
    // The offset counts from the window's edge and barWidth from inside the padding, so the
    // padding is added to bring the button flush with the right side.
    ImGui::SameLine(barWidth - hiddenWidth + ImGui::GetStyle().WindowPadding.x);
    if (ImGui::Button(hiddenLabel, ImVec2(hiddenWidth, 0.0f))) {
        padBrowserShowHidden = !padBrowserShowHidden;
        // Hidden names are left out when the folder is listed, so the rows in hand cannot answer
        // the toggle.
        refreshPadBrowserEntries();
    }
    ImGui::PopFont();
    ImGui::EndChild();
    ImGui::PopStyleColor();

    // The list.
    ImGui::Spacing();
    // Room below the list: the help line (two small lines when it wraps) and
    // the buttons, each after a spacing; the list keeps at least a few rows.
    const ImGuiStyle& style = ImGui::GetStyle();
    pushFontIf(fontSmall);
    const float helpHeight = ImGui::GetTextLineHeight() * 2.0f + style.ItemSpacing.y;
    ImGui::PopFont();
    const float below = helpHeight + padButtonHeight() + 4.0f * style.ItemSpacing.y;
    // In a very short window the minimum of four rows wins, and the buttons end up below the
    // visible part, where the window has to be scrolled.
    const float listHeight = std::max(ImGui::GetContentRegionAvail().y - below, ImGui::GetFrameHeightWithSpacing() * 4.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, plus(theme.windowBg, 0.01f, 0.01f, 0.015f));
    ImGui::BeginChild("##PadBrowserList", ImVec2(0.0f, listHeight), ImGuiChildFlags_Borders);
    // Rows of one height: only those in view (and the cursor's, to scroll to
    // it) are laid out.
    ImGuiListClipper clipper;
    clipper.Begin(int(padBrowserEntries.size()));
    // While a listing is under way there are no rows and the cursor is at 0, hence the range test.
    // The scroll request stays set until the cursor's row has been drawn, so it outlasts the wait.
    if (padBrowserScrollToCursor && padBrowserCursor >= 0 && size_t(padBrowserCursor) < padBrowserEntries.size())
        clipper.IncludeItemByIndex(padBrowserCursor);
    std::string picked;  // a row opened this frame
    bool pickedDir = false;
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const PadBrowserEntry& row = padBrowserEntries[size_t(i)];
            const bool isCursor = i == padBrowserCursor;
            const char* kind = row.isParent ? "  <  " : row.isDir ? "  [DIR]  " : "  [FILE] ";
            if (isCursor) {
                ImGui::PushStyleColor(ImGuiCol_Header, scaled(theme.accent, 0.45f, 0.96f));
                ImGui::PushStyleColor(ImGuiCol_HeaderHovered, scaled(theme.accent, 0.58f, 1.0f));
            }
            ImGui::PushID(i);
            // With AllowDoubleClick the second press is reported as well. A single click moves the
            // cursor, and a double click also opens the row.
            const bool clicked =
                ImGui::Selectable("##pbRow", isCursor, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(0.0f, 28.0f));
            ImGui::PopID();
            if (isCursor) ImGui::PopStyleColor(2);
            const ImVec2 min = ImGui::GetItemRectMin();
            const ImVec2 max = ImGui::GetItemRectMax();
            drawLiteralText(ImVec2(min.x, (min.y + max.y - ImGui::GetTextLineHeight()) * 0.5f), kind + row.name, min,
                            max);
            if (isCursor) {
                ImGui::GetWindowDrawList()->AddRect(min, max, ImGui::GetColorU32(theme.accentLight), 5.0f, 0, 1.8f);
                if (padBrowserScrollToCursor) {
                    ImGui::SetScrollHereY(0.45f);
                    padBrowserScrollToCursor = false;
                }
            }
            if (clicked) {
                padBrowserCursor = i;
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && picked.empty()) {
                    // Copied, because the row it comes from is gone once the folder is refreshed.
                    picked = row.path;
                    pickedDir = row.isDir;
                }
            }
        }
    }
    clipper.End();
    // Below the way up, when the folder holds nothing else.
    if (std::all_of(padBrowserEntries.begin(), padBrowserEntries.end(),
                    [](const PadBrowserEntry& row) { return row.isParent; })) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.6f, 0.66f, 0.74f, 1.0f));
        // The test above is also true for no rows at all. A folder that cannot be listed yields
        // none and so reads as empty.
        ImGui::TextUnformatted(padBrowserListing ? "Listing..." : "This folder is empty.");
        ImGui::PopStyleColor();
    }
    // Acted on after the loop: opening a folder replaces the rows.
    if (!picked.empty()) {
        // Folders open in both modes. File rows do not exist in folder mode, so the other branch
        // is reached in file mode alone.
        if (pickedDir) {
            padBrowserDir = picked;
            refreshPadBrowserEntries();
        } else {
            completePadBrowserSelection(picked);
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();

    // Help line.
    const ControllerPrompts p = gamepad.activePrompts();
    ImGui::Spacing();
    pushFontIf(fontSmall);
    ImGui::PushTextWrapPos(0.0f);
    if (padBrowserFolderMode) {
        ImGui::TextColored(theme.accentLight,
                           "[%s] Open Folder   [%s] Select This Folder   [%s] Switch Drive   [%s] Up / Back   [%s/%s] Hidden",
                           p.a, p.x, p.y, p.b, p.lb, p.rb);
    } else {
        ImGui::TextColored(theme.accentLight, "[%s] Open / Pick File   [%s] Switch Drive   [%s] Up / Back   [%s/%s] Hidden",
                           p.a, p.y, p.b, p.lb, p.rb);
    }
    ImGui::PopTextWrapPos();
    ImGui::PopFont();

    // Buttons.
    ImGui::Spacing();
    // Host Explorer and Cancel at their labels' widths; the pick button takes
    // the rest of the row, its folder name ending in "..." when longer.
    const float buttonHeight = padButtonHeight();
    // Measured before the bold font is pushed, in the font these two buttons are drawn with.
    const float hostWidth = ImGui::CalcTextSize("Use Host Explorer").x + style.FramePadding.x * 4.0f;
    const float cancelWidth = ImGui::CalcTextSize("Cancel").x + style.FramePadding.x * 4.0f;
    if (padBrowserFolderMode) {
        // At a drive root such as "C:\" the last component is empty, so the whole path is shown.
        // Lengths are counted in bytes: a name of 30 is cut to 19 at most and, with the dots, fits
        // in 22.
        std::string name = lastComponent(padBrowserDir);
        if (name.empty()) name = padBrowserDir;
        // Cut on a character boundary so the label stays valid UTF-8.
        if (name.size() > 22) name = utf8Truncate(name, 19) + "...";
        pushFontIf(fontBold);
        ImGui::PushStyleColor(ImGuiCol_Button, theme.accent);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme.accentBright);
        const std::string pickLabel = std::string("[") + p.x + "] Select \"" + name + "\"";
        // The 16 are the two gaps of 8 between the three buttons. With 780 available and widths of
        // 150 and 70, the pick button may take 544.
        const float pickRoom = ImGui::GetContentRegionAvail().x - hostWidth - cancelWidth - 16.0f;
        // The lower limit matters beyond looks: literalButton reads a width of zero or less as
        // "fit the text", which would push the other buttons out of the row.
        const float pickWidth = std::max(std::min(ImGui::CalcTextSize(pickLabel.c_str()).x + style.FramePadding.x * 4.0f,
                                                  pickRoom),
                                         ImGui::GetFrameHeight());
        const bool pick = literalButton("##pbPickCur", pickLabel, ImVec2(pickWidth, buttonHeight));
        ImGui::PopStyleColor(2);
        ImGui::PopFont();
        // Delivers the folder being shown, not the row under the cursor.
        if (pick) completePadBrowserSelection(padBrowserDir);
        ImGui::SameLine(0.0f, 8.0f);
    }
    if (ImGui::Button("Use Host Explorer##pbHost", ImVec2(hostWidth, buttonHeight))) {
        // Target, title and folder are copied before the popup is closed and the host dialog runs.
        // The target is put back afterwards, so the pick goes where this browser was opened for.
        const PadBrowserTarget target = padBrowserTarget;
        const std::string title = padBrowserTitle;
        const std::string dir = padBrowserDir;
        padBrowserOpen = false;
        ImGui::CloseCurrentPopup();
        // The host dialog starts in the folder shown here. It gets "*.*" and not padBrowserFilter,
        // and its result is delivered without a filter test.
        const std::string picked = padBrowserFolderMode ? browseFolderDialog(title, dir)
                                                        : browseFileDialog(title, "Files", "*.*", dir);
        padBrowserTarget = target;
        // completePadBrowserSelection requests the return to the modal itself, so the other branch
        // covers just a host dialog that was cancelled.
        if (!picked.empty()) completePadBrowserSelection(picked);
        else if (padBrowserReturnToModal) addGameModalRequested = true;
    }
    ImGui::SameLine(0.0f, 8.0f);
    if (ImGui::Button("Cancel##pbCancel", ImVec2(cancelWidth, buttonHeight))) {
        // Cleared before the next pass, which would otherwise take the vanished popup for a
        // title-bar close and request the modal again.
        padBrowserOpen = false;
        ImGui::CloseCurrentPopup();
        if (padBrowserReturnToModal) addGameModalRequested = true;
    }
    ImGui::EndPopup();
}

}  // namespace ql
