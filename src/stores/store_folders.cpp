// Folder launchers: the Xbox app's XboxGames folders, Amazon Games, itch and
// the EA app's game folder in the Linux home.
#include <string>
#include <vector>

#include "sources/exe_heuristics.h"
#include "sources/scanner.h"
#include "stores/store_common.h"
#include "stores/store_sources.h"

namespace ql {

namespace {

const char* const kAmazonFolders[] = {"C:\\Amazon Games\\Library", "D:\\Amazon Games\\Library",
                                      "E:\\Amazon Games\\Library"};

}  // namespace

// The id is the prefix plus the slug of name, while idName keeps the name as read and the title is
// a prettified form. exeRel is relative to folder. Whether this becomes a new entry or updates a
// known one is left to ctx.merge.
void addFolderItem(StoreScanContext& ctx, const std::string& idPrefix, const char* store, const char* tag,
                   const std::string& name, const std::string& folder, const std::string& exeRel) {
    StoreItem item;
    item.id = idPrefix + makeSlug(name);
    item.idName = name;
    item.title = prettifyTitle(name);
    item.sourceStore = store;
    item.platformTag = tag;
    item.installDir = folder;
    item.exeRel = exeRel;
    ctx.merge.addOrUpdateStoreEntry(item);
}

void addFolderGame(StoreScanContext& ctx, const FsEntry& game, const std::string& idPrefix, const char* store,
                   const char* tag) {
    // A subfolder in which no executable is found gives no entry, which keeps empty or leftover
    // folders out of the library.
    const std::string exe = bestExecutable(game.path, game.name);
    if (!exe.empty()) addFolderItem(ctx, idPrefix, store, tag, game.name, game.path, exe);
}

// A plain text search, not an XML parser: it returns the first double-quoted value after the
// attribute name, with entities left as written. Asking for "Name" would also match the end of
// DisplayName="...", so the text passed in matters; scanXboxApp cuts out a single tag before
// asking for it.
std::string xmlAttributeValue(const std::string& text, const std::string& attribute) {
    const std::string needle = attribute + "=\"";
    const size_t at = text.find(needle);
    if (at == std::string::npos) return {};
    const size_t start = at + needle.size();
    const size_t end = text.find('"', start);
    if (end == std::string::npos) return {};
    return text.substr(start, end - start);
}

// --- Xbox app ---

void scanXboxApp(StoreScanContext& ctx) {
    if (ctx.host.underWine) return;
    for (char letter : ctx.host.fixedDrives) {
        // Expects upper-case letters and passes over A and B.
        if (letter < 'C' || letter > 'Z') continue;
        const std::string xboxDir = std::string(1, letter) + ":\\XboxGames";
        if (!isDirectoryFollow(xboxDir)) continue;
        for (const FsEntry& game : listSubfolders(xboxDir)) {
            const std::string content = joinPathText(game.path, "Content");
            // Where a Content subfolder exists, it becomes the install folder, and the config, the
            // executable and the stored path are all taken relative to it.
            const std::string install = isDirectoryFollow(content) ? content : game.path;
            std::string name = game.name;
            std::string exe;
            const std::string configPath = joinPathText(install, "MicrosoftGame.config");
            if (pathExistsFollow(configPath)) {
                std::string text;
                // With empty text the lookups below find nothing, so an unreadable or oversized
                // config falls back to the folder's name and the executable search.
                if (!readManifestText(configPath, text)) text.clear();
                const std::string display = xmlAttributeValue(text, "DefaultDisplayName");
                // A value starting with "ms-resource:" refers to a string in the package's
                // resources and is no readable title, so the folder's name is kept.
                if (!display.empty() && display.rfind("ms-resource:", 0) != 0) name = display;
                // The blank after the word keeps "<ExecutableList>" from matching. The first
                // matching tag is the one used.
                const size_t open = text.find("<Executable ");
                const size_t close = open == std::string::npos ? open : text.find('>', open);
                if (close != std::string::npos) {
                    // Cut at the closing '>' so that a Name attribute of a later element cannot be
                    // picked up.
                    const std::string named = xmlAttributeValue(text.substr(open, close - open), "Name");
                    // Only a file inside the install folder; the config is another program's text.
                    if (isContainedRelativePath(named) && pathExistsFollow(joinPathText(install, named)))
                        exe = toForwardSlashes(named);
                }
            }
            // Reached when the config is absent, names no executable, or names one that is outside
            // the install folder or does not exist.
            if (exe.empty()) exe = bestExecutable(install, name);
            // The entry's id is made from name, so a display name read from the config shapes the
            // id as well as the title.
            if (!exe.empty()) addFolderItem(ctx, "xbox_", "xbox", "XBOX", name, install, exe);
        }
    }
}

// --- Amazon Games ---

void scanAmazonGames(StoreScanContext& ctx) {
    if (ctx.host.underWine) return;
    for (const char* base : kAmazonFolders) {
        if (!isDirectoryFollow(base)) continue;
        for (const FsEntry& game : listSubfolders(base)) addFolderGame(ctx, game, "amazon_", "amazon", "AMAZON");
    }
}

// --- itch and the EA app on Linux ---

void scanItchAndEaLinux(StoreScanContext& ctx) {
    std::vector<std::string> roots;
    // The Windows itch folder is used off Wine alone; the folders under the home depend just on a
    // home being known.
    if (!ctx.host.underWine && !ctx.host.appData.empty()) roots.push_back(joinPathText(ctx.host.appData, "itch\\apps"));
    if (!ctx.host.home.empty()) {
        roots.push_back(joinPathText(ctx.host.home, ".config\\itch\\apps"));
        roots.push_back(joinPathText(ctx.host.home, "Games\\itch"));
        roots.push_back(joinPathText(ctx.host.home, "Games\\ea-app"));
    }
    for (const std::string& root : roots) {
        if (!isDirectoryFollow(root)) continue;
        // Decided by the last part of the path: "Games\ea-app" gives "ea-app", while the itch
        // roots end in "apps" or "itch". The answer picks the id prefix and store for all games of
        // that root.
        const bool eaApp = asciiLower(lastPathComponent(root)) == "ea-app";
        for (const FsEntry& game : listSubfolders(root)) {
            if (eaApp)
                addFolderGame(ctx, game, "ea_lin_", "ea", "EA");
            else
                addFolderGame(ctx, game, "itch_", "itch", "ITCH.IO");
        }
    }
}

}  // namespace ql
