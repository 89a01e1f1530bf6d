// The per-frame tick, notifications, SDL events and dropped files.
#include "app/app.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

#include <algorithm>
#include <sstream>
#include <system_error>

#include "library/fs_path.h"
#include "library/library_file.h"
#include "library/utf8_text.h"
#include "platform/host.h"
#include "sources/games_signature.h"
#include "sources/import.h"
#include "sources/keyvalues.h"
#include "sources/scanner.h"
#include "sources/steam_library.h"
#include "sources/write_gate.h"
#include "stores/store_common.h"
#include "tools/saves.h"

#ifndef LUMARO_SITE_NAME
// Used only when the build does not define the name itself.
#define LUMARO_SITE_NAME "lumaro.app"
#endif

namespace ql {

namespace {
// Limits how long one tick spends on uploading covers; at 60 frames a second a whole frame has
// about 16.7 ms.
constexpr double kTextureUploadBudgetMs = 3.0;
}

// Keeps what follows the first blank: "day 14:32" gives "14:32". Text with no blank, or with
// nothing after it, comes back unchanged.
std::string toastTimeLabel(const std::string& formatted) {
    const size_t blank = formatted.find(' ');
    if (blank == std::string::npos || blank + 1 >= formatted.size()) return formatted;
    return formatted.substr(blank + 1);
}

// Finds the last line worth showing, reading the log from the top and overwriting the candidate
// each time. Returns false with an empty line when nothing qualifies.
bool lastLaunchLogLine(const std::string& logText, std::string& line) {
    line.clear();
    std::istringstream in(logText);
    std::string current;
    bool found = false;
    while (std::getline(in, current)) {
        while (!current.empty() && (current.back() == '\r' || current.back() == '\n')) current.pop_back();
        // The launcher's own heading says nothing about why a program ended. A log holding only
        // that gives false, and the caller falls back to its general message.
        if (current.empty() || current.rfind("[Lumaro] Launching", 0) == 0) continue;
        line = current;
        found = true;
    }
    // An ASCII line of 95 bytes stays whole; one of 96 is cut to 92 and gets three dots, which
    // makes 95 again.
    if (found && line.size() > 95) line = utf8Truncate(line, 92) + "...";
    return found;
}

void QuillonApp::pushToast(const std::string& text, const ImVec4& color, double seconds) {
    ToastMsg msg;
    msg.text = text;
    // The label comes from the wall clock, while the posting and expiry times below use the tick's
    // clock and can be compared with nowSeconds.
    msg.timeLabel = toastTimeLabel(formatTimestamp(nowEpochSeconds()));
    msg.color = color;
    msg.expiresAt = nowSeconds + seconds;
    msg.postedAt = nowSeconds;
    // The newest message stands in front, where the status pill reads it; beyond 40 the oldest
    // drop off the back.
    messageLog.push_front(std::move(msg));
    while (messageLog.size() > 40) messageLog.pop_back();
    ++unreadMessages;
}

bool QuillonApp::statusPillShowsScan() const {
    if (!scanRunning()) return false;
    // A message that came after the scan began has the pill while it shows.
    const ToastMsg* newest = messageLog.empty() ? nullptr : &messageLog.front();
    // With a scan begun at 10, a message posted at 12 for 4 seconds holds the pill until 16, then
    // the scan text returns. A message posted at 9 does not hide the scan at all.
    return !newest || newest->postedAt < scanStartedAt || newest->expiresAt <= nowSeconds;
}

std::string QuillonApp::statusPillText() const {
    if (statusPillShowsScan()) return "Looking for games...";
    // The newest message stays as the text even after it has expired; "Ready" appears only while
    // the log is empty.
    return messageLog.empty() ? std::string("Ready") : messageLog.front().text;
}

bool QuillonApp::isWindowFocused() const {
    // With no window there is no focus to lose, so input is not held back.
    if (!window) return true;
    const Uint32 flags = SDL_GetWindowFlags(window);
    if (!(flags & SDL_WINDOW_INPUT_FOCUS) || (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN))) return false;
    SDL_SysWMinfo info;
    // SDL reads the version from the struct to know its layout, so it must be filled in before the
    // call.
    SDL_VERSION(&info.version);
    // Without a native handle, the answer SDL's flags gave above stands.
    if (!SDL_GetWindowWMInfo(window, &info) || !info.info.win.window) return true;
    HWND own = info.info.win.window;
    HWND fg = GetForegroundWindow();
    // A foreground window owned by ours, such as a dialog, counts as focus. So does having no
    // foreground window, which Windows can report while activation is passing from one window to
    // another.
    return !fg || fg == own || GetWindow(fg, GW_OWNER) == own;
}

// One frame's work on the UI thread. Requests from the user and finished jobs come first, then
// results from the workers, then new polls, and the pad last, so that input is judged by the state
// the earlier steps left.
void QuillonApp::tick(double now) {
    // Must come first: toasts and cooldowns made by the steps below are timed from nowSeconds.
    nowSeconds = now;
    tickStartedAt = std::chrono::steady_clock::now();
    scanCopyMsThisTick = 0;

    if (pendingAddFolderDialog) {
        // Cleared before the call, so one request opens the dialog once.
        pendingAddFolderDialog = false;
        addCustomGamesFolderDialog();
    }
    if (!pendingRemoveFolder.empty()) {
        const std::string folder = std::move(pendingRemoveFolder);
        // A moved-from string need not be empty, and the test above relies on it being empty.
        pendingRemoveFolder.clear();
        removeCustomGamesFolder(folder);
    }
    if (importJob && importJob->done) collectFinishedImport();
    // The running flag is tested first, so the poll and the exit handling happen once for each
    // process.
    if (runningProcess.running && !pollRunningProcess(runningProcess)) handleTrackedProcessExit();
    // Catches an installer that was started since the last tick; an exit has already been handled
    // in the line above.
    syncInstallerWriteGate();

    const double sinceInput = now - gamepad.lastInputTime;
    tickWork.collect();
    watchWork.collect();
    continueScanCopy();
    padBrowserWork.collect();
    // Waits for 5 seconds since the last check and 1.5 seconds without pad input. At 20.0 with the
    // last check at 14.9, a pad press at 19.0 still puts the check off until 20.5.
    if (config.autoWatchGamesDir && !watchCheckInFlight && !gamesFolderBeingWritten() && now - lastWatchCheck >= 5.0 &&
        sinceInput >= 1.5) {
        lastWatchCheck = now;
        postWatchCheck();
    }
    if (config.scanHostSteamGames && !steamPollInFlight && now - lastSteamPoll >= 8.0 && sinceInput >= 1.5) {
        // Set even if postSteamPoll() finds nothing to ask about, so an empty library is looked
        // through only every 8 seconds.
        lastSteamPoll = now;
        postSteamPoll();
    }

    collectMetadataResults();
    collectUpdateResult();
    collectKeyTestResult();
    // Covers decoded since the last frame; the rest wait for the next one.
    textures.uploadDecoded(kTextureUploadBudgetMs);
    tickLibrarySaves();

    const bool focused = isWindowFocused();
    // Coming back to the window gives a quarter second of cooldown. The maximum keeps a longer
    // one, such as the 2 seconds set by a launch, from being cut short.
    if (focused && !windowFocusedLastFrame) padCooldownUntil = std::max(padCooldownUntil, now + 0.25);
    windowFocusedLastFrame = focused;

    if (inputMapper.active) {
        bool toggled = false;
        if (inputMapper.update(now, gamepad, !focused, toggled) && toggled) {
            pushToast(inputMapper.userPaused ? "Lumaro Input Mapper paused (hold Back+Start to resume)"
                                             : "Lumaro Input Mapper resumed",
                      currentTheme().accentLight, 3.0);
        }
    }

    // Asked after the focus check, which may have moved the cooldown in this very tick.
    padInputAccepted = canAcceptGamepadInput(now);
    padFrame = gamepad.pollFrame(now, padInputAccepted);

    // ImGui::GetIO() must not be called without a context.
    if (ImGui::GetCurrentContext()) {
        const bool menuZone = detailPageOpen && (detailFocusZone == int32_t(DetailFocusZone::Content) || moreMenuOpen);
        // Decided anew each tick, so the flag is also taken away again. In the plain Library view
        // ImGui's own pad navigation is off; opening the add-game dialog turns it on, unless the
        // sidebar or the pad browser has the pad.
        const bool imguiPad = padInputAccepted && !gamepad.controllers.empty() && !sidebarPadFocus &&
                              !padBrowserOpen &&
                              (addGameModalOpen || currentView != int32_t(MainView::Library) || menuZone);
        ImGuiIO& io = ImGui::GetIO();
        if (imguiPad) io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        else io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    }
}

// --- watch and poll on the worker ---

size_t QuillonApp::backgroundWorkInFlight() const { return tickWork.inFlight() + watchWork.inFlight(); }

// Returns only after a pass that leaves no scan being copied and nothing in flight, as applying
// one result can post further work. The pad browser's work is not waited for here.
void QuillonApp::finishBackgroundWork() {
    // A scan's end posts the watch's baseline, a check's change a rescan.
    do {
        while (copyingScan) continueScanCopy();
        tickWork.finish();
        watchWork.finish();
    } while (copyingScan || backgroundWorkInFlight() > 0);
}

// Takes a fresh signature of the games folders for later checks to compare with. Raising the
// generation makes the results of older baselines and checks void. A caller that passes seenBefore
// also gets a rescan if the folders have changed since that signature.
void QuillonApp::postWatchBaseline(std::optional<uint64_t> seenBefore) {
    const uint64_t generation = ++watchGeneration;
    watchCheckInFlight = true;  // no check before the baseline is known
    // The in-flight flag stays set on this path on purpose: no check may run until the write has
    // ended and a new baseline is in.
    if (gamesFolderBeingWritten()) return;  // the end of the write takes it
    // The worker gets copies of the root and the settings, as the UI thread may change its own
    // while the signature is computed.
    watchWork.post([this, generation, seenBefore, root = rootDir, cfg = config,
                    stop = watchWork.cancelToken()]() -> BackgroundWork::Apply {
        const uint64_t sig = computeGamesDirSignature(root, cfg, stop);
        // A stopped computation may have covered only part of the folders, so its value must not
        // become the baseline.
        if (stop.stop_requested()) return {};
        return [this, generation, seenBefore, sig] {
            // The flag is left alone here, because it now belongs to the newer request.
            if (generation != watchGeneration) return;
            gamesDirSignature = sig;
            watchCheckInFlight = false;
            // Had the caller seen 7 and the worker found 9, files changed in between and the
            // library is scanned again. Without seenBefore the value is just recorded.
            if (seenBefore && *seenBefore != sig) doRescan(false);
        };
    });
}

// Compares the folder an installer should be holding with the one held now, and acts only on a
// difference. It can therefore be called at will, and each begin gets one matching end.
void QuillonApp::syncInstallerWriteGate() {
    const std::string folder = runningProcess.running && runningProcess.isInstaller && !runningProcess.installerTarget.empty()
                                   ? joinPathText(joinPathText(rootDir, config.gamesFolderRel), runningProcess.installerTarget)
                                   : std::string();
    if (folder == installerGateFolder) return;
    // The old folder is released before the new one is taken, which also covers one installer
    // following another between two calls.
    if (!installerGateFolder.empty()) endFolderWrite(installerGateFolder);
    if (!folder.empty()) beginFolderWrite(folder);
    installerGateFolder = folder;
}

void QuillonApp::postWatchCheck() {
    watchCheckInFlight = true;
    // Read but not raised: a check gives way to a baseline posted while it runs, never the other
    // way round.
    const uint64_t generation = watchGeneration;
    watchWork.post([this, generation, root = rootDir, cfg = config,
                    stop = watchWork.cancelToken()]() -> BackgroundWork::Apply {
        const uint64_t sig = computeGamesDirSignature(root, cfg, stop);
        if (stop.stop_requested()) return {};
        return [this, generation, sig] {
            if (generation != watchGeneration) return;  // a rescan set a newer baseline
            watchCheckInFlight = false;
            if (sig != gamesDirSignature) {
                // Stored before the rescan, so the same change is not taken for a new one by the
                // next check.
                gamesDirSignature = sig;
                doRescan(false);
            }
        };
    });
}

namespace {

// The part of a Steam entry the update poll reads and writes (a whole entry
// costs too much to build on the UI thread for every Steam game).
struct SteamPollRow {
    // The entry's place in games when the poll was posted. It is passed on only as a hint, since
    // games may change before the result is merged; the id names the entry.
    size_t index = 0;
    std::string id;
    std::string manifestPath;
    int32_t flags = 0;
    uint64_t downloaded = 0;
    uint64_t toDownload = 0;
    bool updating = false;
    bool pending = false;
};

// The two copies and kFields in steamPollChanges() cover the same five fields. A new field must be
// added to all three, or its change is lost on the way.
void copySteamState(const GameEntry& e, SteamPollRow& row) {
    row.flags = e.steamStateFlags;
    row.downloaded = e.steamBytesDownloaded;
    row.toDownload = e.steamBytesToDownload;
    row.updating = e.steamUpdating;
    row.pending = e.steamUpdatePending;
}

void copySteamState(const SteamPollRow& row, GameEntry& e) {
    e.steamStateFlags = row.flags;
    e.steamBytesDownloaded = row.downloaded;
    e.steamBytesToDownload = row.toDownload;
    e.steamUpdating = row.updating;
    e.steamUpdatePending = row.pending;
}

// The poll's result as changes from the state it started from.
ChangeList steamPollChanges(const std::vector<SteamPollRow>& rows, const std::vector<GameEntry>& polled) {
    static constexpr EntryField kFields[] = {EntryField::SteamStateFlags, EntryField::SteamBytesDownloaded,
                                             EntryField::SteamBytesToDownload, EntryField::SteamUpdating,
                                             EntryField::SteamUpdatePending};
    ChangeList list;
    // One entry serves for all rows: the copy overwrites each field that is compared, so nothing
    // of the previous row shows through.
    GameEntry before;
    // Row i and polled[i] must be the same game, so the refresh may neither reorder nor resize the
    // list.
    for (size_t i = 0; i < rows.size(); ++i) {
        copySteamState(rows[i], before);
        EntryChange change;
        for (EntryField f : kFields) {
            FieldValue was = readField(before, f);
            // Only real differences are sent. If the flags stay at 4 and the downloaded bytes go
            // from 100 to 250, the change holds the bytes alone and leaves the entry's other
            // fields out of the merge.
            if (fieldHolds(polled[i], f, was)) continue;
            change.sets.push_back({f, std::move(was), readField(polled[i], f)});
        }
        if (change.sets.empty()) continue;
        change.id = rows[i].id;
        change.hint = rows[i].index;
        list.changes.push_back(std::move(change));
    }
    return list;
}

}  // namespace

// Copies the few fields the poll needs on the UI thread, lets a worker refresh them, and merges
// only the differences when the result is collected.
void QuillonApp::postSteamPoll() {
    std::vector<SteamPollRow> rows;
    // The previous poll's count is a good guess at this one's size and saves regrowing the vector.
    rows.reserve(lastSteamPollRows);
    for (size_t i = 0; i < games.size(); ++i) {
        const GameEntry& e = games[i];
        if (!e.isSteamGame || e.steamManifestPath.empty()) continue;
        SteamPollRow& row = rows.emplace_back();
        row.index = i;
        row.id = e.id;
        row.manifestPath = e.steamManifestPath;
        copySteamState(e, row);
    }
    lastSteamPollRows = rows.size();
    // Must return before the flag is set, as only the result of a posted poll clears it.
    if (rows.empty()) return;
    steamPollInFlight = true;
    tickWork.post([this, rows = std::move(rows)]() mutable -> BackgroundWork::Apply {
        std::vector<GameEntry> polled(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            // These are otherwise blank entries, filled with just the manifest path and the Steam
            // state.
            polled[i].isSteamGame = true;
            polled[i].steamManifestPath = rows[i].manifestPath;
            copySteamState(rows[i], polled[i]);
        }
        refreshSteamUpdateStates(polled);
        auto changes = std::make_shared<ChangeList>(steamPollChanges(rows, polled));
        return [this, changes] {
            steamPollInFlight = false;
            mergeChanges(games, *changes);
        };
    });
}

void QuillonApp::collectMetadataResults() {
    std::vector<MetadataResult> results;
    metadata.pollCompleted(results);
    applyMetadataResults(results);
}

// Turns each lookup result into changes measured from the values the entry had when the lookup was
// queued. Failed lookups change nothing but still tell the user.
void QuillonApp::applyMetadataResults(const std::vector<MetadataResult>& results) {
    // Holds pointers into games until the save at the end, so nothing in the loop may add or
    // remove entries.
    std::vector<const GameEntry*> changed;
    for (const auto& r : results) {
        // What the lookup's fields held when it was queued; records of older
        // requests for the game (replaced in the queue) go with it.
        std::vector<FieldValue> startedFrom;
        // With records 3 and 5 for one game, result 5 takes the values of 5 and erases both, while
        // result 3 erases only its own and leaves 5 waiting. This comes before the search for the
        // entry, so records of removed games are cleared too.
        for (auto it = metadataStarts.begin(); it != metadataStarts.end();) {
            if (it->first == r.tag) startedFrom = std::move(it->second.values);
            if (it->first <= r.tag && it->second.gameId == r.gameId) it = metadataStarts.erase(it);
            else ++it;
        }
        GameEntry* e = findGameById(r.gameId);
        // The game may have been removed while the lookup ran; its result is dropped without a
        // message.
        if (!e) continue;
        if (!r.success) {
            pushToast("Metadata: " + r.error, toast::kAmber, 4.0);
            continue;
        }
        GameEntry found;
        found.genre = r.genre;
        found.developer = r.developer;
        found.publisher = r.publisher;
        found.releaseDate = r.releaseDate;
        found.description = r.description;
        found.metadataSource = r.metadataSource;
        found.protonDbTier = r.protonDbTier;
        found.steamAppId = r.steamAppId;
        found.metacriticScore = r.metacriticScore;
        found.coverRel = r.coverRel;
        found.heroRel = r.heroRel;
        // A default entry stands for "nothing found": a looked-up field equal to its default is
        // not written.
        const GameEntry blank;
        EntryChange change;
        change.id = e->id;
        change.hint = static_cast<size_t>(e - games.data());
        for (size_t i = 0; i < std::size(kLookedUpFields); ++i) {
            const EntryField f = kLookedUpFields[i];
            FieldValue after = readField(found, f);
            if (fieldHolds(blank, f, after)) continue;  // nothing found: the entry keeps its value
            // The stored values are matched by position, so they must follow the order of
            // kLookedUpFields. When no record was kept, the entry's present value serves as the
            // starting point.
            FieldValue before = i < startedFrom.size() ? startedFrom[i] : readField(*e, f);
            change.sets.push_back({f, std::move(before), std::move(after)});
        }
        // A successful lookup is marked and dated even when it found no field to fill.
        change.sets.push_back({EntryField::MetadataFetched, readField(*e, EntryField::MetadataFetched), true});
        change.sets.push_back({EntryField::MetadataUpdatedEpoch, readField(*e, EntryField::MetadataUpdatedEpoch),
                               int64_t(nowEpochSeconds())});
        // Kept from before the merge, to see afterwards whether the pictures really changed.
        const std::string coverBefore = e->coverRel, heroBefore = e->heroRel;
        ChangeList list;
        list.changes.push_back(std::move(change));
        mergeChanges(games, list);
        changed.push_back(e);
        // A result that names a picture drops the textures even if the path is the same, as the
        // file behind that path may be new.
        if (e->coverRel != coverBefore || e->heroRel != heroBefore || !r.coverRel.empty() || !r.heroRel.empty())
            textures.invalidateGame(e->id);
        if (e->id == editGameId) {
            // The search text stays as the user typed it for this entry; a
            // field being typed in whose text the result replaced is ended,
            // so its own copy of the old text cannot write over the result.
            const std::string typedSearch = editBuffers.searchTitle;
            const std::string activeBefore = entryEditBuffer ? *entryEditBuffer : std::string();
            syncEditBuffers(*e);
            // Put back before the comparison below, so that typing in the search field is not
            // ended by the sync.
            editBuffers.searchTitle = typedSearch;
            if (entryEditBuffer && *entryEditBuffer != activeBefore) endEntryEdit();
        }
        pushToast("Metadata updated: " + e->title + " (" + r.metadataSource + ")", currentTheme().accentLight, 3.6);
    }
    // One save covers all the entries this batch changed.
    if (!changed.empty()) persistEntries(changed);
}

void QuillonApp::collectUpdateResult() {
    UpdateCheckResult result;
    if (!metadata.pollUpdateResult(result)) return;
    updateResult = result;
    if (result.updateAvailable) {
        pushToast("Lumaro v" + result.latestVersion + " is available on " LUMARO_SITE_NAME "!",
                  currentTheme().accentLight, 6.5);
    } else if (updateCheckUserInitiated) {
        // A check the user did not ask for stays silent when it fails or finds nothing new.
        if (result.failed) pushToast(result.error, toast::kAmber, 4.5);
        else pushToast(std::string("Lumaro v") + kLumaroVersion + " is up to date!", currentTheme().accentLight, 3.6);
    }
    // Cleared after each result, so a later automatic check is not taken for one the user asked
    // for.
    updateCheckUserInitiated = false;
}

void QuillonApp::collectKeyTestResult() {
    bool ok = false;
    std::string message;
    if (metadata.pollKeyTestResult(ok, message)) pushToast(message, ok ? toast::kGreen : toast::kAmber, 4.5);
}

// Closes the record of a process that has ended. The write gate is let go first, so an installer's
// folder is no longer held when its rescan is asked for. Installers leave early, as they have no
// playtime, saves or mapper to settle.
void QuillonApp::handleTrackedProcessExit() {
    // pollRunningProcess has already marked the record as not running.
    syncInstallerWriteGate();
    if (runningProcess.isInstaller) {
        pushToast("Installer finished! Scanning " + config.gamesFolderRel + "/" + runningProcess.installerTarget + "...",
                  toast::kGreen, 4.2);
        rescanWrittenGameFolder(runningProcess.installerTarget);
        return;
    }
    // A mapper launched externally serves a game from Steam or another launcher, so the end of
    // this process must not stop it.
    if (inputMapper.active && !inputMapper.launchedExternally) inputMapper.stop();
    const int64_t elapsed = nowEpochSeconds() - runningProcess.startedEpoch;
    // The wall clock can be set back while a game runs; a negative span counts as no time played.
    const int64_t played = elapsed < 1 ? 0 : elapsed;
    bool quickAppExit = false;
    // The entry may have been removed while the game ran. Its time is then not recorded, but the
    // closing toast still appears, with the title kept in runningProcess.
    if (GameEntry* e = findGameById(runningProcess.gameId)) {
        const bool isApp = e->isAppImage || e->sourceStore == "flatpak";
        e->playtimeSeconds += played;
        // Runs shorter than 5 seconds are not synced, and neither are AppImage or Flatpak entries.
        if (config.autoSyncSavesOnExit && !config.saveSyncDir.empty() && !isApp && elapsed >= 5) {
            std::string message;
            if (pushSavesToSyncDir(rootDir, *e, config, message))
                pushToast("Auto-synced saves: " + e->title, currentTheme().accentLight, 3.8);
        }
        persist(*e);  // the played time is handed to the writer now, selected or not
        if (saveCacheGameId == e->id) refreshSaveCache();
        // An app that ends after 3 seconds is reported as a quick exit; one that ends after 4 gets
        // the ordinary closing toast.
        quickAppExit = isApp && elapsed < 4;
    }
    if (quickAppExit) reportQuickAppExit();
    else
        pushToast("Closed " + runningProcess.title + " (+" + formatPlaytime(played) + ")", toast::kClosedGreen, 4.2);
    // Undoes the minimising done at launch, under the same setting.
    if (config.minimizeOnLaunch && window) SDL_RestoreWindow(window);
}

void QuillonApp::reportQuickAppExit() {
    std::string text, line;
    const std::string logPath = wideToUtf8(joinUtf8Path(rootDir, "linux/last_appimage.log").wstring());
    // At most 4 MiB (4,194,304 bytes) is asked for. If the log cannot be read or has no usable
    // line, the user is pointed to the file instead.
    if (readFileCapped(logPath, 4u * 1024u * 1024u, text) && lastLaunchLogLine(text, line))
        pushToast(runningProcess.title + " exited: " + line, toast::kOrange, 8.0);
    else
        pushToast(runningProcess.title + " closed quickly (check linux/last_appimage.log)", toast::kAmberOrange, 6.5);
}

void QuillonApp::handleSDLEvent(const SDL_Event& event) {
    std::string message;
    bool connected = false;
    if (gamepad.handleEvent(event, message, connected))
        pushToast(message, connected ? toast::kGreen : toast::kAmber, 3.8);
}

// Sorts a dropped path by kind. A picture is applied to the selected game at once; the other known
// kinds only fill in the add-game dialog, where the user still has to confirm. Other files are
// ignored without a message.
void QuillonApp::handleDroppedFile(const std::string& path) {
    std::error_code ec;
    const auto p = pathFromUtf8(path);
    // The error-code form is used so that a bad path ends the method quietly and does not throw.
    const auto status = std::filesystem::status(p, ec);
    if (ec || !std::filesystem::exists(status)) return;
    const std::string name = lastPathName(path);
    if (std::filesystem::is_directory(status)) {
        addGameModalRequested = true;
        addGameTab = int32_t(AddGameTab::ImportFolder);
        importIsArchive = false;
        importSourceBuffer = path;
        importFolderBuffer = name;
        pushToast("Dropped folder ready to import into " + config.gamesFolderRel + "/", toast::kCyan, 4.2);
        return;
    }
    const size_t dot = name.find_last_of('.');
    // Only the part from the last dot counts, in lower case: "Game.TAR.GZ" gives ".gz". A name
    // without a dot gives an empty text that matches no branch.
    const std::string ext = dot == std::string::npos ? std::string() : asciiLower(name.substr(dot));
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp") {
        GameEntry* e = selectedGameId.empty() ? nullptr : findGameById(selectedGameId);
        if (!e) {
            pushToast("Select a game first to drop cover art onto it.", toast::kAmber, 4.2);
            return;
        }
        std::string error;
        if (setGameCustomCover(*e, path, rootDir, error)) {
            // Drops the textures already loaded for this game, so the new cover is the one that
            // gets shown.
            textures.invalidateGame(e->id);
            persist(*e);
            pushToast("Updated cover art for " + e->title, toast::kGreen, 4.2);
        } else {
            pushToast(error, toast::kRed, 4.2);
        }
    } else if (ext == ".appimage") {
        addGameModalRequested = true;
        addGameTab = int32_t(AddGameTab::AppImage);
        appImagePathBuffer = path;
        appImageTitleBuffer = fileStem(name);
        pushToast("AppImage ready to add to Lumaro!", toast::kViolet, 4.2);
    } else if (ext == ".exe" || ext == ".msi") {
        addGameModalRequested = true;
        addGameTab = int32_t(AddGameTab::Installer);
        installerPathBuffer = path;
        installerFolderBuffer = fileStem(name);
        pushToast("Installer ready: pick target folder name & run", toast::kCyan, 4.2);
    } else if (ext == ".zip" || ext == ".7z" || ext == ".tar" || ext == ".gz") {
        addGameModalRequested = true;
        addGameTab = int32_t(AddGameTab::ImportFolder);
        // Tells the import tab, which folders and archives share, to unpack the source; the folder
        // branch above sets it to false.
        importIsArchive = true;
        importSourceBuffer = path;
        importFolderBuffer = fileStem(name);
        pushToast("Archive ready to extract into " + config.gamesFolderRel + "/", toast::kCyan, 4.2);
    }
}

}  // namespace ql
