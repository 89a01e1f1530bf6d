// Library verbs shared by several views: rescans, custom folders, metadata
// queueing, selection, collections, runtimes and the per-entry caches.
#include "app/app.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <exception>
#include <optional>
#include <system_error>

#include "imgui_internal.h"
#include "library/fs_path.h"
#include "library/library_file.h"
#include "metadata/search_text.h"
#include "platform/host.h"
#include "sources/games_scan.h"
#include "sources/games_signature.h"
#include "sources/scan_keys.h"
#include "sources/scanner.h"
#include "sources/steam_library.h"
#include "stores/emulators.h"
#include "stores/flatpak.h"
#include "stores/roms.h"
#include "stores/storefronts.h"

namespace ql {

namespace {

// Comparison form of a custom games folder: the file system's (forward
// slashes, letter case folded in every script), no trailing slashes.
std::string folderKey(const std::string& path) {
    // The size test leaves a path made only of slashes as "/" instead of emptying it. With the
    // folding, "D:\Games\" and "d:/games" both give "d:/games", so one folder typed two ways
    // compares equal.
    std::string s = foldScanKey(path);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Returns an empty string when the text is all blanks, which createCollection relies on to refuse
// such names. The casts matter: std::isspace is undefined for negative values, and bytes of
// non-ASCII text are negative where char is signed.
std::string trimBlanks(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// True for entries that no store, Steam or AppImage scan owns. The custom folder code uses it as a
// filter so that removing a folder cannot take store entries with it.
bool isPlainLocalEntry(const GameEntry& e) {
    return !e.isSteamGame && !e.isAppImage && e.sourceStore.empty();
}

}  // namespace

void QuillonApp::doRescan(bool userInitiated) {
    doRescanWith(userInitiated, userInitiated ? ScanCaches::Refresh : ScanCaches::Reuse);
}

// Runs the scanners one after another on the caller's config and games, so a later step sees what
// an earlier one added: emulator detection precedes the ROM scan, which gets the same config.
// After a stop the totals are empty but config and games may be partly changed, so the caller must
// discard them.
QuillonApp::ScanTotals QuillonApp::runScannersOn(const std::string& rootDir, LauncherConfig& config,
                                                 std::vector<GameEntry>& games, ScanCaches caches,
                                                 const std::stop_token& stop) {
    // Emulator detection has no slot because it adds nothing to the totals. The slots follow step
    // order, so the first title reported comes from the earliest scanner that added something.
    ScanResult results[6];
    const std::function<void()> steps[] = {
        [&] { results[0] = scanGamesFolder(rootDir, config, games, caches, stop); },
        [&] { results[1] = scanHostSteamLibrary(rootDir, config, games, {}, stop); },
        [&] { results[2] = scanAppsFolder(rootDir, games, stop); },
        [&] { results[3] = scanFlatpakApps(rootDir, config, games, stop); },
        [&] { results[4] = scanOtherStorefronts(rootDir, config, games, stop); },
        [&] { autoDetectEmulators(rootDir, config, games, stop); },
        [&] { results[5] = scanRomLibraries(rootDir, config, games, stop); },
    };
    for (const auto& step : steps) {
        // Checked between steps as well as by the scanners, which get the same token, so a stop
        // does not start the next scanner.
        if (stop.stop_requested()) return {};
        step();
    }
    ScanTotals totals;
    for (const auto& r : results) {
        totals.added += r.added;
        totals.updated += r.updated;
        if (totals.firstAddedTitle.empty() && !r.addedTitles.empty()) totals.firstAddedTitle = r.addedTitles.front();
    }
    return totals;
}

void QuillonApp::doRescanWith(bool userInitiated, ScanCaches caches, std::function<void()> then) {
    ScanRequest request;
    request.userInitiated = userInitiated;
    request.caches = caches;
    // An empty function is not queued, so callers may leave out the follow-up.
    if (then) request.then.push_back(std::move(then));
    requestScan(std::move(request));
}

// Starts a scan, or folds the request into the single waiting one. A quiet Reuse request followed
// by a user's Refresh request during a running scan becomes one user-initiated Refresh scan that
// runs both follow-ups in the order asked.
void QuillonApp::requestScan(ScanRequest request) {
    if (!scanInFlight) {
        postScan(std::move(request));
        return;
    }
    // One scan at a time: what is asked meanwhile becomes one scan after it.
    if (!pendingScan) {
        pendingScan = std::move(request);
        return;
    }
    ScanRequest& next = *pendingScan;
    next.userInitiated = next.userInitiated || request.userInitiated;
    // Refresh wins and is never turned back into Reuse, because a requester that needs fresh
    // caches must not be served from old ones.
    if (request.caches == ScanCaches::Refresh) next.caches = ScanCaches::Refresh;
    for (auto& step : request.then) next.then.push_back(std::move(step));
}

namespace {
// Share of a frame the copy of the library for a scan may take; a library of
// a few hundred entries is copied whole in the frame that asks for the scan.
constexpr double kScanCopyBudgetMs = 0.5;
// Up to this many entries the copy loop ignores the clock and finishes in one call; from 257 on it
// may be split over frames.
constexpr size_t kScanCopyWholeUpTo = 256;
}  // namespace

// Marks the scan as running before any copying, so requests made during the copy wait their turn
// too. The first slice is copied right here; a small library can therefore reach the worker in
// this same call.
void QuillonApp::postScan(ScanRequest request) {
    scanInFlight = true;
    scanStartedAt = nowSeconds;
    if (request.kind == ScanKind::Startup) startupScanInFlight = true;
    copyingScan = std::move(request);
    scanCopy.clear();
    scanCopy.reserve(games.size());
    continueScanCopy();
}

// Resumable: it does nothing unless a request waits in copyingScan and this tick still has copy
// budget. When the last entry is in, it hands the snapshot to the worker.
void QuillonApp::continueScanCopy() {
    // The worker gets the scanned fields only, copied a slice per frame.
    if (!copyingScan || scanCopyMsThisTick >= kScanCopyBudgetMs) return;
    // The size of the partial copy doubles as the index of the next entry to copy.
    size_t next = scanCopy.size();
    // An entry removed or put in among those copied: the copy starts over.
    if (next > 0 && (next > games.size() || games[next - 1].id != scanCopy.back().id)) {
        // Comparing the last copied id with the entry now at that position reveals a shift. With
        // 300 copied and entry 10 then erased, games[299] holds another id, and going on would
        // skip an entry.
        scanCopy.clear();
        next = 0;
    }
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const bool whole = games.size() <= kScanCopyWholeUpTo;
    while (next < games.size()) {
        // The index is advanced before the clock test, so the clock is read after 8, 16, 24
        // entries and so on. A call that gets past the first check thus copies at least eight
        // entries or all that are left, and the copy cannot stall.
        scanCopy.push_back(scannedFieldsOf(games[next++]));
        // The clock is read every few entries only.
        if (!whole && (next & 7) == 0 &&
            scanCopyMsThisTick + std::chrono::duration<double, std::milli>(Clock::now() - started).count() >
                kScanCopyBudgetMs)
            break;
    }
    // Time is added even when the copy is unfinished, so another call in the same tick sees the
    // budget as used.
    scanCopyMsThisTick += std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (next < games.size()) return;  // the rest in the next frames
    // The snapshot is constant and shared: the worker scans a second copy and later compares it
    // with this one.
    auto before = std::make_shared<const std::vector<GameEntry>>(std::move(scanCopy));
    // A moved-from vector has no specified content, so it is emptied explicitly before the next
    // copy measures its size.
    scanCopy.clear();
    auto req = std::make_shared<ScanRequest>(std::move(*copyingScan));
    // With the request gone, further calls of continueScanCopy return at once until the next scan
    // is posted.
    copyingScan.reset();
    // What the watch sees before the scanners look: a change after it and
    // before the baseline taken at the scan's end was not seen by the scan.
    const bool watchBefore = req->kind != ScanKind::Startup && config.autoWatchGamesDir;
    // Root and config are captured by value, and the lambda is mutable because the scanners write
    // into that config copy. The worker leaves games and config alone; only the function it
    // returns changes them.
    tickWork.post([this, before, req, root = rootDir, cfg = config, watchBefore,
                   stop = tickWork.cancelToken()]() mutable -> BackgroundWork::Apply {
        // Kept before the scanners run, since emulator detection may change the profiles in cfg.
        const std::vector<EmulatorProfile> emulatorsBefore = cfg.emulators;
        std::optional<uint64_t> signatureBefore;
        if (watchBefore) signatureBefore = computeGamesDirSignature(root, cfg, stop);
        std::vector<GameEntry> scanned = *before;
        const ScanTotals totals = runScannersOn(root, cfg, scanned, req->caches, stop);
        if (scanScannedHook) scanScannedHook();
        if (stop.stop_requested()) return {};  // half-scanned: dropped
        // Only the differences travel back. The library may have been edited during the scan, and
        // replacing it with the scanned copy would lose those edits.
        auto changes = std::make_shared<ChangeList>(diffScannedEntries(*before, scanned));
        auto emulators = std::make_shared<std::pair<std::vector<EmulatorProfile>, std::vector<EmulatorProfile>>>(
            emulatorsBefore, std::move(cfg.emulators));
        return [this, req, changes, emulators, signatureBefore, updated = totals.updated] {
            // Cleared before finishScan so that a follow-up step asking for another scan can start
            // it directly instead of leaving it pending.
            scanInFlight = false;
            startupScanInFlight = false;
            // Profiles found by the scan, unless the user edited them meanwhile.
            const bool profilesFound = config.emulators == emulators->first && emulators->second != emulators->first;
            if (profilesFound) config.emulators = std::move(emulators->second);
            // The outcome holds indices into games, so nothing may insert or erase entries before
            // finishScan has used them.
            const MergeOutcome merged = mergeChanges(games, *changes);
            finishScan(*req, merged, updated, signatureBefore);
            // Saving entries also passes the settings to the saver, so a separate settings save is
            // needed only when the merge touched no entry.
            if (profilesFound && merged.added.empty() && merged.changed.empty()) persistSettings();
            // A follow-up step may already have started a scan. The pending request then stays
            // where it is and is taken up when that one ends.
            if (pendingScan && !scanInFlight) {
                ScanRequest next = std::move(*pendingScan);
                pendingScan.reset();
                postScan(std::move(next));
            }
        };
    });
}

// Saves what the merge changed, reports it, then runs the follow-ups. A start-up scan leaves its
// notices, metadata and selection to finishStartupScan; other scans also renew the watch baseline.
void QuillonApp::finishScan(const ScanRequest& request, const MergeOutcome& merged, int updatedByScanners,
                            std::optional<uint64_t> signatureBefore) {
    // These pointers go into games and hold only while that vector is not resized.
    std::vector<const GameEntry*> touched;
    touched.reserve(merged.added.size() + merged.changed.size());
    for (size_t i : merged.changed) touched.push_back(&games[i]);
    for (size_t i : merged.added) touched.push_back(&games[i]);
    if (!touched.empty()) persistEntries(touched);

    ScanTotals totals;
    // Added counts what the merge really put into the library, while updated is the scanners' own
    // count from their copy.
    totals.added = static_cast<int>(merged.added.size());
    totals.updated = updatedByScanners;
    if (!merged.added.empty()) totals.firstAddedTitle = games[merged.added.front()].title;

    if (request.kind == ScanKind::Startup) {
        finishStartupScan(totals);
    } else {
        postWatchBaseline(signatureBefore);
        if (totals.added == 1) {
            pushToast("Added: " + totals.firstAddedTitle, currentTheme().accentLight, 4.2);
            // A single new game is selected only when nothing is selected, so a background scan
            // does not move the user away from a game.
            if (selectedGameId.empty()) selectGame(games[merged.added.front()].id);
        } else if (totals.added >= 2) {
            pushToast("Added " + std::to_string(totals.added) + " items (Games, Steam, Storefronts, ROMs & Apps)",
                      currentTheme().accentLight, 4.2);
        } else if (request.userInitiated) {
            const auto present =
                std::count_if(games.begin(), games.end(), [](const GameEntry& e) { return !e.missing; });
            pushToast("Library up to date (" + std::to_string(present) + " items)", currentTheme().accentLight, 2.8);
        }
        if (totals.added > 0 && config.autoFetchMetadata) {
            // Walks the whole library, not just the new entries, so present games whose metadata
            // was never fetched are queued again.
            for (const auto& e : games)
                if (!e.missing && !e.metadataFetched) queueMetadataForGame(e, false, "");
        }
    }
    // Last, so the steps find the merged library, with its changes handed to the saver and any
    // single new game selected.
    for (const auto& step : request.then)
        if (step) step();
}

// Finds the plain entry for a folder inside the launcher's own games folder; entries with a host
// install directory are passed over. The pointer is good only until games changes size.
GameEntry* QuillonApp::findGamesFolderEntry(const std::string& folderName) {
    const std::string key = foldScanKey(folderName);
    // Without this an empty name would match the first plain entry that has no relative folder.
    if (key.empty()) return nullptr;
    for (GameEntry& e : games)
        if (isPlainLocalEntry(e) && e.hostInstallDir.empty() && foldScanKey(e.folderRel) == key)
            return &e;
    return nullptr;
}

void QuillonApp::rescanWrittenGameFolder(const std::string& folderName, std::function<void()> then) {
    // A rescan while the folder was being written (one the user asked for)
    // may have chosen from the part that existed then. The scan's own choice
    // is its first candidate; any other executable was picked by hand.
    if (GameEntry* e = findGamesFolderEntry(folderName)) {
        if (!e->candidateExes.empty() && e->exeRel == e->candidateExes.front()) e->exeRel.clear();
        // The closing slash limits the match to this folder: art under "Games/Foo/" is dropped,
        // art under "Games/Foobar/" stays.
        const std::string folderArt = foldScanKey(config.gamesFolderRel + "/" + folderName + "/");
        if (foldScanKey(e->coverRel).rfind(folderArt, 0) == 0) e->coverRel.clear();
        persist(*e);
    }
    // The fields were cleared first, so the snapshot for this scan carries them empty. If a scan
    // is already running, this request waits for the next one and does not depend on the running
    // one's older copy.
    doRescanWith(false, ScanCaches::Refresh, std::move(then));
}

void QuillonApp::addCustomGamesFolderFromPath(const std::string& path) {
    if (path.empty()) return;
    try {
        std::string folder = path;
        std::error_code ec;
        // The weak form accepts a path whose last parts do not exist, and the error code keeps
        // failures from throwing. On failure the path is used as given.
        const auto canon = std::filesystem::weakly_canonical(pathFromUtf8(path), ec);
        if (!ec && !canon.empty()) folder = wideToUtf8(canon.wstring());
        const std::string key = folderKey(folder);
        for (const auto& existing : config.customGamesDirs) {
            if (folderKey(existing) == key) {
                pushToast("Custom games folder already added: " + folder, toast::kAmber, 3.4);
                return;
            }
        }
        // The readable spelling is stored; the folded key serves only for comparing.
        config.customGamesDirs.push_back(folder);
        currentView = int32_t(MainView::Library);
        libraryFilter = int32_t(LibraryFilter::Installed);
        detailPageOpen = false;
        installedBarFocus = false;
        persistSettings();
        std::string shown = lastPathName(folder);
        if (shown.empty()) shown = folder;
        // Runs after the merge, long after this function has returned, hence the captured copy of
        // the name. finishScan may have selected a single new game by then; otherwise the first
        // visible plain entry is chosen.
        doRescanWith(true, ScanCaches::Refresh, [this, shown] {
            if (selectedGameId.empty()) {
                for (const auto& e : games) {
                    if (!e.hidden && !e.missing && isPlainLocalEntry(e)) {
                        selectGame(e.id);
                        break;
                    }
                }
            }
            pushToast("Added custom games folder: " + shown, currentTheme().accentLight, 3.8);
        });
    } catch (const std::exception& ex) {
        pushToast(std::string("Could not add folder: ") + ex.what(), toast::kRed, 5.0);
    } catch (...) {
        pushToast("Could not add custom games folder (unexpected error).", toast::kRed, 5.0);
    }
}

void QuillonApp::addCustomGamesFolderDialog() {
    try {
        // A connected pad used within the last 8 seconds opens the browser that a pad can drive:
        // input 3 seconds ago does, 10 seconds ago gives the system dialog.
        if (!gamepad.controllers.empty() && nowSeconds - gamepad.lastInputTime < 8.0) {
            openPadBrowser(PadBrowserTarget::CustomGamesFolder, "Select Custom Games Folder", true, "", "", false);
            return;
        }
        const std::string picked = browseFolderDialog("Select Custom Installed Games Folder", "");
        // An empty result means no folder was chosen, and nothing is reported.
        if (!picked.empty()) addCustomGamesFolderFromPath(picked);
    } catch (const std::exception& ex) {
        pushToast(std::string("Could not add folder: ") + ex.what(), toast::kRed, 5.0);
    } catch (...) {
        pushToast("Could not add custom games folder (unexpected error).", toast::kRed, 5.0);
    }
}

void QuillonApp::removeCustomGamesFolder(const std::string& folder) {
    const std::string key = folderKey(folder);
    auto& dirs = config.customGamesDirs;
    // Erased before the entries are examined, so the later check against dirs sees only the
    // folders that remain.
    dirs.erase(std::remove_if(dirs.begin(), dirs.end(), [&](const std::string& d) { return folderKey(d) == key; }),
               dirs.end());
    // Matches the folder itself or anything below it. The slash test stops "d:/games" from
    // claiming "d:/games2/foo"; the size test makes reading that character valid.
    auto under = [](const std::string& dirKey, const std::string& k) {
        return dirKey == k || (dirKey.size() > k.size() && dirKey.compare(0, k.size(), k) == 0 && dirKey[k.size()] == '/');
    };
    // Removing "d:/games" while "d:/games/rpg" is still listed drops "d:/games/foo" and keeps
    // "d:/games/rpg/foo".
    games.erase(std::remove_if(games.begin(), games.end(),
                               [&](const GameEntry& e) {
                                   if (!isPlainLocalEntry(e) || e.hostInstallDir.empty()) return false;
                                   const std::string dirKey = folderKey(e.hostInstallDir);
                                   if (!under(dirKey, key)) return false;
                                   // An entry that still lies under another listed
                                   // folder stays, with its play time and settings.
                                   for (const auto& other : dirs)
                                       if (under(dirKey, folderKey(other))) return false;
                                   return true;
                               }),
                games.end());
    // The selected entry may have just been erased; clearing the selection also ends any text edit
    // tied to it.
    if (!selectedGameId.empty() && !findGameById(selectedGameId)) selectGame({});
    persistAll();  // the folder and its entries go at once; the rescan follows on the worker
    doRescan(false);
    pushToast("Removed custom games folder", toast::kGreyBlue, 3.2);
}

void QuillonApp::queueMetadataForGame(const GameEntry& entry, bool force, const std::string& searchOverride) {
    MetadataRequest req;
    req.gameId = entry.id;
    req.title = entry.title;
    req.searchOverride = searchOverride;
    req.rootDir = rootDir;
    req.steamGridDbApiKey = config.steamGridDbApiKey;
    req.steamAppId = entry.steamAppId;
    req.preferSteamGridDB = config.preferSteamGridDB;
    req.force = force;
    // Art counts as present whether it is stored relative to the launcher or found on the host,
    // here and for the hero image.
    req.hasCover = !entry.coverRel.empty() || !entry.hostCoverPath.empty();
    req.wantHero = config.showHeroBanners;
    req.hasHero = !entry.heroRel.empty() || !entry.hostHeroPath.empty();
    req.fetchProtonDb = config.fetchProtonDb;
    // Incremented for each request, so two requests for one game keep separate records in
    // metadataStarts.
    req.tag = ++nextMetadataTag;
    MetadataStart& start = metadataStarts[req.tag];
    start.gameId = entry.id;
    // Stores the looked-up fields as they are at queueing time, in the order of kLookedUpFields.
    // This is done before enqueue, so the record exists before the request can be answered.
    for (EntryField f : kLookedUpFields) start.values.push_back(readField(entry, f));
    metadata.enqueue(req);
}

void QuillonApp::queueMetadataRefreshAll(bool force) {
    int queued = 0;
    for (const auto& e : games) {
        if (e.missing) continue;
        const bool noCover = e.coverRel.empty() && e.hostCoverPath.empty();
        const bool noHero = config.showHeroBanners && e.heroRel.empty() && e.hostHeroPath.empty();
        const bool needsTier = config.fetchProtonDb && e.steamAppId > 0 && e.protonDbTier.empty();
        // Any one gap is enough. A missing hero counts only while banners are shown, and a missing
        // tier only for entries with a Steam id while that lookup is on.
        if (force || noCover || !e.metadataFetched || noHero || needsTier) {
            queueMetadataForGame(e, force, "");
            ++queued;
        }
    }
    if (queued > 0)
        pushToast("Downloading metadata for " + std::to_string(queued) + (queued == 1 ? " game..." : " games..."),
                  currentTheme().accentLight, 3.2);
    else
        pushToast("All games already have metadata! Use 'Update All (Force)' to re-download.",
                  currentTheme().accentLight, 3.4);
}

// The running edit is ended before the id changes, because an active ImGui text field keeps its
// own text and could carry the old game's words over to the new one. An unknown or empty id leaves
// the edit buffers as they were.
void QuillonApp::selectGame(const std::string& id) {
    if (id == selectedGameId) return;
    endEntryEdit();
    selectedGameId = id;
    if (const GameEntry* e = findGameById(id)) syncEditBuffers(*e);
}

void QuillonApp::endEntryEdit() {
    const ImGuiID field = entryEditFieldId;
    entryEditFieldId = 0;
    entryEditBuffer = nullptr;
    ImGuiContext* g = ImGui::GetCurrentContext();
    // Focus is dropped only if the remembered field still holds it; otherwise another widget would
    // lose its input. The remembered state is cleared in either case.
    if (field == 0 || !g || g->ActiveId != field) return;
    ImGui::ClearActiveID();
}

// Returns the first match or null. The pointer must not be kept across anything that adds or
// removes entries.
GameEntry* QuillonApp::findGameById(const std::string& id) {
    for (auto& e : games)
        if (e.id == id) return &e;
    return nullptr;
}

bool QuillonApp::gameInCollection(const GameEntry& entry, const std::string& name) const {
    return std::find(entry.collections.begin(), entry.collections.end(), name) != entry.collections.end();
}

void QuillonApp::toggleGameCollection(GameEntry& entry, const std::string& name) {
    auto it = std::find(entry.collections.begin(), entry.collections.end(), name);
    if (it != entry.collections.end()) entry.collections.erase(it);
    else entry.collections.push_back(name);
    persist(entry);
}

void QuillonApp::createCollection(const std::string& rawName) {
    const std::string name = trimBlanks(rawName);
    if (name.empty()) return;
    // Names are compared exactly, so "RPG" and "rpg" can exist side by side.
    if (std::find(config.collections.begin(), config.collections.end(), name) != config.collections.end()) return;
    config.collections.push_back(name);
    persistSettings();
    pushToast("Created collection: " + name, currentTheme().accentLight, 2.8);
}

void QuillonApp::deleteCollection(const std::string& name) {
    auto eraseFirst = [&](std::vector<std::string>& list) {
        auto it = std::find(list.begin(), list.end(), name);
        if (it != list.end()) list.erase(it);
    };
    eraseFirst(config.collections);
    std::vector<const GameEntry*> changed;
    for (auto& e : games) {
        const size_t before = e.collections.size();
        eraseFirst(e.collections);
        // A shorter list shows that the name was there, so only entries that really changed are
        // passed to the saver.
        if (e.collections.size() != before) changed.push_back(&e);
    }
    // If the deleted collection is on view, the filter falls back to all games; it would otherwise
    // point at a name that no longer exists.
    if (libraryFilter == int32_t(LibraryFilter::Collection) && activeCollection == name) {
        libraryFilter = int32_t(LibraryFilter::All);
        activeCollection.clear();
    }
    // Called even when no entry changed, because the collection list in the settings has to be
    // saved.
    persistEntries(changed);
}

void QuillonApp::refreshProtons(bool showToast) {
    protons = scanInstalledProtons(config.customProtonDirs);
    // A default already chosen is kept, even if it is not among those found. Otherwise the first
    // proton or wine entry in scan order is taken; this function does not save that choice itself.
    if (config.defaultProtonId.empty()) {
        for (const auto& p : protons) {
            if (p.kind == "proton" || p.kind == "wine") {
                config.defaultProtonId = p.id;
                break;
            }
        }
    }
    if (showToast) {
        const auto n = std::count_if(protons.begin(), protons.end(),
                                     [](const ProtonEntry& p) { return p.kind == "proton" || p.kind == "wine"; });
        pushToast("Proton list updated (" + std::to_string(n) + " custom entries saved for Linux)", toast::kCyan, 4.2);
    }
}

void QuillonApp::refreshUpscalerCache(bool force) {
    // An empty list counts as not yet read, so it is listed again on each call while no packs
    // exist.
    if (force || customUpscalerPacks.empty()) customUpscalerPacks = listCustomUpscalerPacks(rootDir);
    if (const GameEntry* e = findGameById(selectedGameId)) {
        upscalerCacheGameId = e->id;
        // Resolved first, since the two checks below read this directory.
        upscalerInstallDir = resolveGameInstallDir(*e, rootDir, config);
        upscalerDlls = scanGameUpscalerDlls(upscalerInstallDir);
        upscalerHasBackupOrCustom = hasGameUpscalerBackupOrCustom(upscalerInstallDir);
    } else {
        upscalerCacheGameId.clear();
        upscalerInstallDir.clear();
        upscalerDlls.clear();
        upscalerHasBackupOrCustom = false;
    }
}

void QuillonApp::refreshSaveCache() {
    if (const GameEntry* e = findGameById(selectedGameId)) {
        saveCacheGameId = e->id;
        saveCacheDir = resolveGameSaveDir(*e, rootDir, config);
        saveCacheFiles = listSaveFiles(saveCacheDir.path);
        saveCacheBackups = listSaveBackups(rootDir, e->id);
        int count = 0;
        // Only the count written through the last argument is used, not the return value; it
        // starts at zero in case nothing is written.
        hasSyncedSavesInSyncDir(e->id, config, count);
        saveCacheSyncedCount = count;
    } else {
        saveCacheGameId.clear();
        saveCacheFiles.clear();
        saveCacheBackups.clear();
        saveCacheSyncedCount = 0;
    }
}

void QuillonApp::syncEditBuffers(const GameEntry& entry) {
    editGameId = entry.id;
    editBuffers.title = entry.title;
    editBuffers.genre = entry.genre;
    editBuffers.launchArgs = entry.launchArgs;
    editBuffers.envVars = entry.envVars;
    editBuffers.notes = entry.notes;
    editBuffers.savePathOverride = entry.savePathOverride;
    // The search box starts from a cleaned form of the title, while the title buffer keeps the
    // exact text.
    editBuffers.searchTitle = cleanGameSearchTitle(entry.title);
}

// An explicit mode wins over what the GPU supports. Any other value, including an empty one, gets
// an automatic label, with DLSS tested before FSR 4.
std::string QuillonApp::getUpscalerShortLabel(const GameEntry& entry) const {
    const std::string mode = asciiLower(entry.upscalerMode);
    if (mode == "fsr") return gpu.supportsFsr4 ? "FSR 4 / 3.1" : "FSR";
    if (mode == "dlss") return "DLSS";
    if (mode == "custom")
        return entry.customUpscalerPack.empty() ? "Custom FSR/DLSS" : "Custom (" + lastPathName(entry.customUpscalerPack) + ")";
    if (gpu.supportsDlss) return "DLSS (Auto)";
    if (gpu.supportsFsr4) return "FSR 4 (Auto)";
    return "FSR (Auto)";
}

std::string QuillonApp::getProtonDisplayName(const std::string& id) const {
    if (id.empty()) return "Auto-Detect Proton (Linux)";
    for (const auto& p : protons)
        if (p.id == id) return p.displayName;
    // Covers a saved id that is not in the current list. The prefix is 7 characters long, so
    // "proton:Foo" is shown as "Foo (Saved)"; other unknown ids are shown unchanged.
    if (id.rfind("proton:", 0) == 0) return id.substr(7) + " (Saved)";
    return id;
}

}  // namespace ql
