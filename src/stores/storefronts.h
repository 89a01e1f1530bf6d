// Games installed by other launchers: Epic, Heroic, GOG, Lutris, Ubisoft, EA,
// Xbox app, Battle.net, Amazon and itch. One scan runs every source in a
// fixed order; each hands its games to addOrUpdateStoreEntry.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "library/records.h"
#include "sources/scanner.h"
#include "stores/store_host.h"

namespace ql {

// True exactly for the other-launcher store ids "ea", "gog", "epic", "heroic",
// "lutris", "ubisoft", "battlenet", "xbox", "amazon", "itch" (case-sensitive).
bool isOtherLauncherStore(const std::string& sourceStore);

// Adds or refreshes entries for other launchers' installed games. Entries of
// those stores that no source reports stay flagged missing; nothing is saved.
// missingCount stays 0. The first form reads the real host. A stop ends it
// between sources, its result to be dropped; stopped before it starts,
// nothing changes.
ScanResult scanOtherStorefronts(const std::string& root, const LauncherConfig& config,
                                std::vector<GameEntry>& games, const std::stop_token& stop = {});
ScanResult scanOtherStorefronts(const std::string& root, const LauncherConfig& config,
                                std::vector<GameEntry>& games, const StoreScanHost& host,
                                const std::stop_token& stop = {});

// One game as a source reports it.
struct StoreItem {
    std::string id;
    std::string title;
    std::string sourceStore;
    std::string platformTag;
    std::string launchUri;       // may be empty
    std::string installDir;      // hostInstallDir; may be empty
    std::string exeRel;          // relative to installDir, '/' separators; may be empty
    // The store's own id or name the id's slug was made of (empty: the id
    // itself). Two items of one store with the same one are one game.
    std::string idName;
};

// The merge every source goes through during one scan. The items are
// gathered, then finish() matches them all at once: an item's key (launch
// address or install folder) finds its own entry; a missing entry of the
// same store may re-attach by folded name; a known id of another source takes
// the store fields; anything else becomes a new entry with an id of its own.
class StoreEntryMerge {
public:
    StoreEntryMerge(const std::string& root, std::vector<GameEntry>& games, ScanResult& result);
    void addOrUpdateStoreEntry(const StoreItem& item);
    // Applies the items gathered since the last call, in the order they came.
    void finish();
    // The items gathered and not yet applied.
    const std::vector<StoreItem>& pendingItems() const { return pending_; }
    std::vector<GameEntry>& games() { return games_; }

private:
    const std::string& root_;
    std::vector<GameEntry>& games_;
    ScanResult& result_;
    std::vector<StoreItem> pending_;
};

// --- Pieces of the sources, exposed for tests ---

// Lutris slug from a game file's stem: a trailing "-" + at least 8 digits is a
// configuration number and is cut when at least three characters precede it.
std::string lutrisSlugFromStem(const std::string& stem);

// Value of attribute="..." found by plain text search (first occurrence,
// case-sensitive, no entity decoding); "" when absent or unterminated.
std::string xmlAttributeValue(const std::string& text, const std::string& attribute);

// True for folder texts unusable as a game folder: shorter than 3 characters
// (a bare drive) or ending in "program files", "program files (x86)" or "windows".
bool isSystemFolderPath(const std::string& path);

// Battle.net launch address for a display name; "" when no known title matches.
std::string battlenetLaunchUri(const std::string& displayName);

}  // namespace ql
