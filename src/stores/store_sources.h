// The sources of scanOtherStorefronts, one function each, run by the frame in
// store_frame.cpp in a fixed order. Each checks its own conditions (Wine, home
// folder, APPDATA, folders or keys present) and quietly does nothing when they fail.
#pragma once

#include <string>
#include <vector>

#include "library/records.h"
#include "stores/store_host.h"
#include "stores/storefronts.h"

namespace ql {

struct StoreScanContext {
    const std::string& root;
    const StoreScanHost& host;
    StoreEntryMerge& merge;
};

// Manifest launchers.
void scanEpicManifests(StoreScanContext& ctx);
void scanHeroicLists(StoreScanContext& ctx);
void scanGogFolders(StoreScanContext& ctx);
void scanLutrisFiles(StoreScanContext& ctx);

// Registry launchers (with their default folders).
void scanUbisoftRegistry(StoreScanContext& ctx);
void scanUbisoftFolders(StoreScanContext& ctx);
// EA registry keys, then EA default folders; one folder gives one entry.
void scanEaRegistryAndFolders(StoreScanContext& ctx);
void scanBattlenet(StoreScanContext& ctx);

// Folder launchers.
void scanXboxApp(StoreScanContext& ctx);
void scanAmazonGames(StoreScanContext& ctx);
void scanItchAndEaLinux(StoreScanContext& ctx);

// Adds the item of a game folder without a launch URI: the id is idPrefix +
// the slug of name, the title the prettified name.
void addFolderItem(StoreScanContext& ctx, const std::string& idPrefix, const char* store, const char* tag,
                   const std::string& name, const std::string& folder, const std::string& exeRel);
// The same for a listed folder, with its best executable; nothing when it has none.
void addFolderGame(StoreScanContext& ctx, const FsEntry& game, const std::string& idPrefix, const char* store,
                   const char* tag);

// Best executable of a game folder (first of findExecutablesInGameDir), or "".
std::string bestExecutable(const std::string& folder, const std::string& name);

// Direct children of dir that are folders (links followed), in listing order.
std::vector<FsEntry> listSubfolders(const std::string& dir);

}  // namespace ql
