// Manifest launchers: Epic install manifests, Heroic's install lists, GOG game
// info files and Lutris game files.
#include <cctype>
#include <string>
#include <vector>

#include "library/json.h"
#include "library/records.h"
#include "sources/exe_heuristics.h"
#include "sources/scanner.h"
#include "stores/store_common.h"
#include "stores/store_sources.h"

namespace ql {

namespace {

const char* const kEpicManifestDir = "C:\\ProgramData\\Epic\\EpicGamesLauncher\\Data\\Manifests";

// An executable named by a manifest, relative to its install folder with '/'
// separators; "" when the manifest names none or one that would leave the folder.
std::string manifestExeRel(const std::string& value) {
    if (!isContainedRelativePath(value)) return {};
    return toForwardSlashes(value);
}

std::vector<FsEntry> listFiles(const std::string& dir) {
    std::vector<FsEntry> all, files;
    // An unreadable folder gives an empty list, so the callers' loops simply do nothing.
    if (!listDirNoFollow(dir, all)) return files;
    for (FsEntry& e : all)
        if (entryIsFile(e)) files.push_back(std::move(e));
    return files;
}

}  // namespace

// --- Epic Games Launcher ---

void scanEpicManifests(StoreScanContext& ctx) {
    // The manifest folder is a fixed Windows path, so this source has nothing to read under Wine.
    if (ctx.host.underWine || !isDirectoryFollow(kEpicManifestDir)) return;
    for (const FsEntry& f : listFiles(kEpicManifestDir)) {
        if (fileExtensionLower(f.name) != ".item") continue;
        JsonValue m;
        if (!readJsonObjectFile(f.path, m)) continue;
        const std::string title = m.getStr("DisplayName", "");
        const std::string appName = m.getStr("AppName", "");
        const std::string ns = m.getStr("CatalogNamespace", "");
        const std::string itemId = m.getStr("CatalogItemId", "");
        const std::string install = m.getStr("InstallLocation", "");
        const std::string exe = m.getStr("LaunchExecutable", "");
        // A manifest can outlive its game, so the install folder must still exist on disk. The
        // executable is not required, because the launch address starts the game without it.
        if (title.empty() || appName.empty() || install.empty() || !isDirectoryFollow(install)) continue;
        StoreItem item;
        item.id = "epic_" + makeSlug(appName);
        // The raw name goes along with the slugged id, so finish() recognises repeated reports by
        // the store's exact name rather than by the slug.
        item.idName = appName;
        item.title = title;
        item.sourceStore = "epic";
        item.platformTag = "EPIC";
        // The address joins three parts with "%3A", an encoded colon. Each part is encoded
        // separately, so a colon inside one is encoded too. Parts "a", "b" and "c" give
        // "apps/a%3Ab%3Ac?action=launch&silent=true".
        item.launchUri = "com.epicgames.launcher://apps/" + percentEncodeUriValue(ns) + "%3A" +
                         percentEncodeUriValue(itemId) + "%3A" + percentEncodeUriValue(appName) +
                         "?action=launch&silent=true";
        item.installDir = install;
        // A path that would leave the install folder becomes empty here; the item is still
        // reported, and finish() then keeps the executable an existing entry has.
        item.exeRel = manifestExeRel(exe);
        ctx.merge.addOrUpdateStoreEntry(item);
    }
}

// --- Heroic ---

// One installed game of a Heroic list; `runner` is Heroic's name for the store.
static void addHeroicItem(StoreScanContext& ctx, const char* idKind, const char* tag, const char* runner,
                          const std::string& appName, const std::string& title, const std::string& install) {
    StoreItem item;
    // idKind keeps ids from the two Heroic lists apart: one starts with "heroic_epic_", the other
    // with "heroic_gog_". sourceStore is "heroic" for both, so only the id, the tag and the
    // address tell them apart.
    item.id = std::string("heroic_") + idKind + "_" + makeSlug(appName);
    item.idName = appName;
    item.title = title;
    item.sourceStore = "heroic";
    item.platformTag = tag;
    item.launchUri = std::string("heroic://launch/") + runner + "/" + percentEncodeUriValue(appName);
    item.installDir = install;
    ctx.merge.addOrUpdateStoreEntry(item);
}

// Reads two lists of different shape: the first is an object whose member names are the app names,
// the second holds an array under "installed". A missing or unreadable first list does not stop
// the second from being read.
static void readHeroicFolder(StoreScanContext& ctx, const std::string& dir) {
    JsonValue legendary;
    const std::string legendaryFile = joinPathText(dir, "legendaryConfig\\legendary\\installed.json");
    if (pathExistsFollow(legendaryFile) && readJsonObjectFile(legendaryFile, legendary)) {
        for (const auto& [name, rec] : legendary.objectMembers) {
            if (rec.type != JsonType::Object) continue;
            const std::string title = rec.getStr("title", "");
            if (title.empty() || name.empty()) continue;
            // The install path is passed on as written and may be empty; it is not looked up on
            // disk.
            addHeroicItem(ctx, "epic", "HEROIC", "legendary", name, title, rec.getStr("install_path", ""));
        }
    }
    JsonValue gog;
    const std::string gogFile = joinPathText(dir, "gog_store\\installed.json");
    // has() must come before at(), which needs the member to exist.
    if (pathExistsFollow(gogFile) && readJsonObjectFile(gogFile, gog) && gog.has("installed")) {
        const JsonValue& list = gog.objectMembers.at("installed");
        if (list.type != JsonType::Array) return;
        for (const JsonValue& rec : list.arrayItems) {
            if (rec.type != JsonType::Object) continue;
            const std::string appName = rec.getStr("appName", "");
            const std::string install = rec.getStr("install_path", "");
            std::string title = rec.getStr("title", "");
            // A record without a title is named after its install folder, so a path ending in
            // "Some Game" gives "Some Game". With neither title nor path it is skipped.
            if (title.empty() && !install.empty()) title = lastPathComponent(install);
            if (title.empty() || appName.empty()) continue;
            addHeroicItem(ctx, "gog", "GOG", "gog", appName, title, install);
        }
    }
}

void scanHeroicLists(StoreScanContext& ctx) {
    std::vector<std::string> dirs;
    // The home folders are tried on Windows and under Wine alike, the APPDATA one only outside
    // Wine. A game listed in two of these folders has the same idName in both, so finish() treats
    // it as one.
    if (!ctx.host.home.empty()) {
        dirs.push_back(joinPathText(ctx.host.home, ".config\\heroic"));
        dirs.push_back(joinPathText(ctx.host.home, ".var\\app\\com.heroicgameslauncher.hgl\\config\\heroic"));
    }
    if (!ctx.host.underWine && !ctx.host.appData.empty()) dirs.push_back(joinPathText(ctx.host.appData, "heroic"));
    for (const std::string& dir : dirs)
        if (isDirectoryFollow(dir)) readHeroicFolder(ctx, dir);
}

// --- GOG ---

// Reads the first usable info file of one game folder.
static void readGogGameFolder(StoreScanContext& ctx, const FsEntry& game) {
    for (const FsEntry& f : listFiles(game.path)) {
        const std::string lower = asciiLower(f.name);
        // rfind with position 0 can match only at the start, which makes it a prefix test. Both
        // tests ignore letter case.
        if (lower.rfind("goggame-", 0) != 0 || fileExtensionLower(f.name) != ".info") continue;
        JsonValue info;
        if (!readJsonObjectFile(f.path, info)) continue;

        std::string title = info.getStr("name", "");
        const std::string gameId = info.getStr("gameId", "");
        std::string exe;
        if (info.has("playTasks")) {
            const JsonValue& tasks = info.objectMembers.at("playTasks");
            if (tasks.type == JsonType::Array) {
                for (const JsonValue& t : tasks.arrayItems) {
                    if (t.type == JsonType::Object && t.getBool("isPrimary", false)) {
                        // The first primary task ends the search even when its path is rejected.
                        // exe is then empty and the folder search below picks one instead.
                        exe = manifestExeRel(t.getStr("path", ""));
                        break;
                    }
                }
            }
        }
        // The title must be settled before the next step, because it guides the choice of
        // executable and may also become the id.
        if (title.empty()) title = game.name;
        if (exe.empty()) exe = bestExecutable(game.path, title);
        // GOG items carry no launch address, so a game without an executable would have nothing to
        // start and is not reported.
        if (!exe.empty()) {
            StoreItem item;
            // With a gameId, the id and idName both come from it; without one, both come from the
            // title. The title may therefore differ between scans without changing the id only
            // when a gameId is present.
            item.id = "gog_" + (gameId.empty() ? makeSlug(title) : storeIdKey(gameId));
            item.idName = gameId.empty() ? title : gameId;
            item.title = title;
            item.sourceStore = "gog";
            item.platformTag = "GOG";
            item.installDir = game.path;
            item.exeRel = exe;
            ctx.merge.addOrUpdateStoreEntry(item);
        }
        return;  // one parsed info file per game folder
    }
}

void scanGogFolders(StoreScanContext& ctx) {
    std::vector<std::string> roots;
    if (!ctx.host.underWine) {
        // These fixed roots are Windows only. Under Wine just the two home folders remain, and
        // without a home the list is empty.
        roots = {"C:\\GOG Games", "D:\\GOG Games", "E:\\GOG Games", "C:\\Program Files (x86)\\GOG Galaxy\\Games"};
    }
    if (!ctx.host.home.empty()) {
        roots.push_back(joinPathText(ctx.host.home, "Games\\GOG"));
        roots.push_back(joinPathText(ctx.host.home, "GOG Games"));
    }
    for (const std::string& root : roots) {
        if (!isDirectoryFollow(root)) continue;
        for (const FsEntry& game : listSubfolders(root)) readGogGameFolder(ctx, game);
    }
}

// --- Lutris ---

std::string lutrisSlugFromStem(const std::string& stem) {
    // For "doom-1612345678" the last dash is at 4 and ten digits follow, so the result is "doom".
    // "ab-12345678" stays whole because its dash is at 2, and "half-life-2" because its tail has
    // one character.
    const size_t dash = stem.rfind('-');
    if (dash == std::string::npos || dash < 3) return stem;
    const std::string tail = stem.substr(dash + 1);
    if (tail.size() < 8) return stem;
    for (unsigned char c : tail)
        if (c < '0' || c > '9') return stem;
    return stem.substr(0, dash);
}

void scanLutrisFiles(StoreScanContext& ctx) {
    // Nothing here tests for Wine; a known home folder is the only condition.
    if (ctx.host.home.empty()) return;
    const std::string dirs[] = {joinPathText(ctx.host.home, ".config\\lutris\\games"),
                                joinPathText(ctx.host.home, ".local\\share\\lutris\\games")};
    for (const std::string& dir : dirs) {
        if (!isDirectoryFollow(dir)) continue;
        for (const FsEntry& f : listFiles(dir)) {
            const std::string ext = fileExtensionLower(f.name);
            if (ext != ".yml" && ext != ".yaml") continue;
            // Files "doom-11111111.yml" and "doom-22222222.yml" both give "doom". They share an
            // idName, so finish() makes one game of them.
            const std::string slug = lutrisSlugFromStem(fileStem(f.name));
            if (slug.empty()) continue;
            std::string title = prettifyTitle(slug);
            // Dashes still left in the title become spaces.
            for (char& c : title)
                if (c == '-') c = ' ';
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values, which UTF-8 bytes can be in a signed char.
            if (!title.empty()) title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
            StoreItem item;
            item.id = "lutris_" + makeSlug(slug);
            item.idName = slug;
            item.title = title;
            item.sourceStore = "lutris";
            item.platformTag = "LUTRIS";
            // The file contents are not read, so there is no install folder or executable; this
            // address is what finds the entry again on the next scan.
            item.launchUri = "lutris:rungame/" + percentEncodeUriValue(slug);
            ctx.merge.addOrUpdateStoreEntry(item);
        }
    }
}

}  // namespace ql
