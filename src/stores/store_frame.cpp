// The frame of the other-launcher scan: switch, missing flags, the id merge
// and the order of the sources.
#include <utility>

#include "platform/host.h"
#include "sources/exe_heuristics.h"
#include "sources/scan_keys.h"
#include "stores/store_common.h"
#include "stores/store_sources.h"
#include "stores/storefronts.h"

namespace ql {

// This list decides both which entries scanOtherStorefronts flags missing and which ones the
// matcher in finish() may treat as its own. A source that writes a sourceStore absent from it
// would leave its entries unflagged after the game is gone. The comparison is exact, so "Epic"
// does not match.
bool isOtherLauncherStore(const std::string& s) {
    static const char* const kStores[] = {"ea",      "gog",       "epic", "heroic", "lutris",
                                          "ubisoft", "battlenet", "xbox", "amazon", "itch"};
    for (const char* id : kStores)
        if (s == id) return true;
    return false;
}

StoreEntryMerge::StoreEntryMerge(const std::string& root, std::vector<GameEntry>& games, ScanResult& result)
    : root_(root), games_(games), result_(result) {}

void StoreEntryMerge::addOrUpdateStoreEntry(const StoreItem& item) { pending_.push_back(item); }

namespace {

bool isStoreSliceEntry(const GameEntry& e) { return isOtherLauncherStore(e.sourceStore); }

GameEntry probeOf(const StoreItem& item) {
    GameEntry e;
    e.id = item.id;
    e.title = item.title;
    e.sourceStore = item.sourceStore;
    e.launchUri = item.launchUri;
    e.hostInstallDir = item.installDir;
    return e;
}

}  // namespace

void StoreEntryMerge::finish() {
    // The items move into a local because both callbacks below look them up by index. clear() then
    // gives pending_ a defined empty state, so a later finish() cannot apply the same items twice.
    std::vector<StoreItem> items = std::move(pending_);
    pending_.clear();
    ScanKeyMatcher matcher(games_, isStoreSliceEntry);
    matcher.adoptOtherSourcesIds();
    for (const StoreItem& item : items) {
        // One store's own id, or the same name, reported twice is one game.
        const std::string sameGame =
            item.idName.empty() ? "id|" + item.id : "name|" + item.sourceStore + "|" + item.idName;
        // Each item is added exactly once and in order, because the index the callbacks receive is
        // used as a position in items. Skipping one here would pair entries with the wrong item.
        matcher.addItem(probeOf(item), item.id, {{}, sameGame, 0});
    }
    matcher.apply(
        result_,
        [&](size_t i, GameEntry& e) {
            // An existing entry keeps its title and id; the store fields are overwritten with what
            // the source reports now.
            const StoreItem& item = items[i];
            e.missing = false;
            e.sourceStore = item.sourceStore;
            e.platformTag = item.platformTag;
            e.launchUri = item.launchUri;
            e.hostInstallDir = item.installDir;
            // Heroic and Lutris items carry no executable, so an empty exeRel must not erase one
            // the entry already has.
            if (!item.exeRel.empty()) e.exeRel = item.exeRel;
            if (e.coverRel.empty()) e.coverRel = findCoverForId(root_, e.id);
            result_.updated += 1;
        },
        [&](size_t i, const std::string& id) {
            const StoreItem& item = items[i];
            GameEntry e;
            // The new entry takes the id handed in, which may differ from item.id, and its cover
            // is looked up under that same id.
            e.id = id;
            e.title = item.title;
            e.sourceStore = item.sourceStore;
            e.platformTag = item.platformTag;
            e.launchUri = item.launchUri;
            e.hostInstallDir = item.installDir;
            e.folderRel = lastPathComponent(item.installDir);
            e.exeRel = item.exeRel;
            e.coverRel = findCoverForId(root_, e.id);
            return e;
        });
}

std::string bestExecutable(const std::string& folder, const std::string& name) {
    std::vector<std::string> found = findExecutablesInGameDir(folder, name);
    return found.empty() ? std::string() : found.front();
}

std::vector<FsEntry> listSubfolders(const std::string& dir) {
    std::vector<FsEntry> all, dirs;
    if (!listDirNoFollow(dir, all)) return dirs;
    for (FsEntry& e : all)
        if (entryIsDir(e)) dirs.push_back(std::move(e));
    return dirs;
}

ScanResult scanOtherStorefronts(const std::string& root, const LauncherConfig& config,
                                std::vector<GameEntry>& games, const std::stop_token& stop) {
    // Tested here as well as in the overload, so that a disabled or stopped scan does not query
    // the environment and drives.
    if (!config.scanOtherStorefronts || stop.stop_requested()) return {};
    return scanOtherStorefronts(root, config, games, StoreScanHost::fromSystem(), stop);
}

ScanResult scanOtherStorefronts(const std::string& root, const LauncherConfig& config,
                                std::vector<GameEntry>& games, const StoreScanHost& host,
                                const std::stop_token& stop) {
    ScanResult result;
    if (!config.scanOtherStorefronts || stop.stop_requested()) return result;
    // Flagging comes before the merge: finish() clears the flag for each entry it updates, and
    // what stays flagged was reported by no source.
    for (GameEntry& e : games)
        if (isOtherLauncherStore(e.sourceStore)) e.missing = true;

    StoreEntryMerge merge(root, games, result);
    StoreScanContext ctx{root, host, merge};
    // Order matters, since items are applied in the order they are gathered. scanUbisoftFolders
    // must follow scanUbisoftRegistry because it skips folders already pending from it.
    static void (*const kSources[])(StoreScanContext&) = {
        scanEpicManifests, scanHeroicLists,          scanGogFolders, scanLutrisFiles, scanUbisoftRegistry,
        scanUbisoftFolders, scanEaRegistryAndFolders, scanXboxApp,    scanBattlenet,   scanAmazonGames,
        scanItchAndEaLinux,
    };
    for (auto* source : kSources) {
        // Returning here leaves the entries flagged and the gathered items unapplied, so games is
        // not in a usable final state.
        if (stop.stop_requested()) return result;
        source(ctx);
    }
    merge.finish();
    return result;
}

}  // namespace ql
