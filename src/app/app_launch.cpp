// The one road by which an entry is started, and the background import.
#include "app/app.h"

#include <SDL.h>

#include "library/fs_path.h"
#include "library/library_file.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "platform/own_thread.h"
#include "platform/steam_uris.h"
#include "stores/storefronts.h"

namespace ql {


// Readies the upscaler files first, then takes one of three roads: Steam, another launcher's URI,
// or a process of its own. A road that fails shows a toast and returns before the launch count,
// last-played time or controller mapper is touched. Trouble with the upscaler is only reported;
// the launch still goes on.
void QuillonApp::launchSelectedGame(GameEntry& entry) {
    const std::string installDir = resolveGameInstallDir(entry, rootDir, config);
    // Without a known install folder there is nowhere to put or restore upscaler files, so the
    // whole step is skipped.
    if (!installDir.empty()) {
        const std::string mode = resolveEffectiveUpscalerMode(entry, gpu);
        std::string message, error;
        if (entry.upscalerEnabled) {
            if (mode == "custom" && !entry.customUpscalerPack.empty() &&
                !isSafeUpscalerPackValue(entry.customUpscalerPack)) {
                pushToast("Custom upscaler note: the pack path must not contain \"..\"", toast::kAmber, 4.5);
            } else if (mode == "custom" && !entry.customUpscalerPack.empty() &&
                       !hasGameUpscalerBackupOrCustom(installDir)) {
                // Reached only when the folder shows no backup or custom files yet, so a pack put
                // in at one launch is not copied again at the next.
                const std::string pack = resolveUpscalerPackPath(rootDir, entry.customUpscalerPack);
                const std::string target = resolveUpscalerPreferredFolder(entry, installDir);
                if (installUpscalerPackToGame(pack, installDir, target, message, error)) {
                    pushToast(message, currentTheme().accentLight, 3.6);
                    // The cache describes one game at a time, so it is refreshed only when that
                    // game is this one.
                    if (upscalerCacheGameId == entry.id) refreshUpscalerCache(false);
                } else {
                    pushToast("Custom upscaler note: " + error, toast::kAmber, 4.5);
                }
            }
        } else if (hasGameUpscalerBackupOrCustom(installDir)) {
            if (restoreGameOriginalUpscalers(installDir, message, error)) {
                pushToast("Upscaler OFF \xE2\x80\x94 " + message, toast::kGreyBlue, 3.4);
                if (upscalerCacheGameId == entry.id) refreshUpscalerCache(false);
            }
        }
    }

    const std::string upscalerTag = entry.upscalerEnabled ? " [" + getUpscalerShortLabel(entry) + " ON]" : "";
    const bool usesMapper = !entry.controllerProfile.empty() && entry.controllerProfile != "native";
    const std::string padTag = usesMapper ? " [Pad Map: " + getControllerProfileLabel(entry.controllerProfile) + "]" : "";
    // To be called only after a start has succeeded. It also stops a mapper left running from an
    // earlier game when this entry uses none. The count and time change in memory only, so
    // persist(entry) must follow.
    auto mapperStep = [&](bool external) {
        if (usesMapper) inputMapper.startForGame(entry, external);
        else if (inputMapper.active) inputMapper.stop();
        entry.launchCount += 1;
        entry.lastPlayedEpoch = nowEpochSeconds();
    };
    auto minimise = [&] {
        if (config.minimizeOnLaunch && window) SDL_MinimizeWindow(window);
    };

    std::string error;
    if (entry.isSteamGame) {
        // While Steam is updating the game, a launch request opens Steam's downloads and starts
        // nothing.
        if (entry.steamUpdating) {
            if (triggerSteamGameUpdate(entry.steamAppId, true, error))
                pushToast("Opening Steam Downloads for " + entry.title + "...", toast::kSteamBlue, 3.6);
            else
                pushToast("Could not open Steam Downloads: " + error, toast::kRed, 5.0);
            return;
        }
        if (entry.steamUpdatePending) {
            if (triggerSteamGameUpdate(entry.steamAppId, false, error)) {
                // Both flags are turned here without waiting for the next Steam poll, so a second
                // launch request in the meantime takes the downloads branch above and does not ask
                // for the update again.
                entry.steamUpdatePending = false;
                entry.steamUpdating = true;
                pushToast("Starting Steam update for " + entry.title + "...", toast::kSteamBlue, 4.2);
            } else {
                pushToast("Steam update failed: " + error, toast::kRed, 5.5);
            }
            return;
        }
        if (!launchSteamGameUri(entry.steamAppId, error)) {
            pushToast("Steam launch failed: " + error, toast::kRed, 5.5);
            return;
        }
        mapperStep(true);
        persist(entry);
        // Counted on the tick's clock: a launch at 100.0 holds the pad cooldown until 102.0. The
        // focus check in tick() can only move that end later, never nearer.
        padCooldownUntil = nowSeconds + 2.0;
        pushToast("Launching " + entry.title + " via Steam" + upscalerTag + padTag + "...", toast::kSteamLaunchBlue, 4.2);
        minimise();
        return;
    }
    // An entry from another store that has no URI falls through and is started as a process below.
    if (isOtherLauncherStore(entry.sourceStore) && !entry.launchUri.empty()) {
        if (!launchExternalUri(entry.launchUri, error)) {
            pushToast("Launcher URI failed: " + error, toast::kRed, 5.5);
            return;
        }
        mapperStep(true);
        persist(entry);
        padCooldownUntil = nowSeconds + 2.0;
        pushToast("Launching " + entry.title + " via " + entry.platformTag + upscalerTag + padTag + "...",
                  currentTheme().accentLight, 4.2);
        minimise();
        return;
    }
    // There is one runningProcess record, so only one directly started process can be followed at
    // a time. The two roads above do not use the record and are not held up by it.
    if (runningProcess.running) {
        pushToast("Another process is already running: " + runningProcess.title, toast::kAmber, 4.2);
        return;
    }
    if (!launchGameProcess(entry, rootDir, config, gpu, runningProcess, error, gamepad.activeMappingString())) {
        pushToast("Launch failed: " + error, toast::kRed, 6.0);
        return;
    }
    // False marks the game as started by this program: handleTrackedProcessExit() stops the mapper
    // only when it was not launched externally.
    mapperStep(false);
    persist(entry);
    pushToast("Launching " + entry.title + upscalerTag + padTag + "...", currentTheme().accentLight, 4.2);
    minimise();
}

// Runs one import at a time on its own thread. The thread and importJob share the job object;
// tick() watches its done flag and hands the result to collectFinishedImport().
void QuillonApp::startAsyncImport(bool isArchive, const std::string& sourcePath, const std::string& destName,
                                  std::function<void(int32_t)> onFileCopied) {
    if (importJob && importJob->running) {
        pushToast("An import is already running \xE2\x80\x94 wait for it to finish or cancel it first.", toast::kAmber, 3.5);
        return;
    }
    // A job that finished before the tick saw it is collected first, so its
    // notification, rescan and selection are not lost.
    if (importJob && importJob->done) collectFinishedImport();

    auto job = std::make_shared<ImportJobState>();
    // Set before the thread exists, so that a second request is refused and
    // gamesFolderBeingWritten() holds from this moment on.
    job->running = true;
    job->isArchive = isArchive;
    job->sourcePath = sourcePath;
    job->destName = destName;
    // Compared later with an entry's addedEpoch, to tell entries made during the import from older
    // ones.
    job->startedEpoch = nowEpochSeconds();
    job->onFileCopied = std::move(onFileCopied);
    importJob = job;
    // The job holds its own state: the thread is never waited for.
    if (!startOwnThread([job, root = rootDir, cfg = config] { runImportJob(job, root, cfg); })) {
        // A job left here would say "running" for good, which would refuse each later import and
        // keep the folder watch switched off.
        importJob.reset();
        pushToast("Import failed: no thread could be started for it", toast::kRed, 6.0);
    }
}

// Holds back the folder watch while files are still arriving. A running game does not count, only
// an installer or an import.
bool QuillonApp::gamesFolderBeingWritten() const {
    return (importJob && importJob->running) || (runningProcess.running && runningProcess.isInstaller);
}

// Needs a finished job in importJob; both callers check this first.
void QuillonApp::collectFinishedImport() {
    // Taking the job out frees the slot, while the local pointer keeps its state alive for the
    // rest of this method.
    std::shared_ptr<ImportJobState> job = std::move(importJob);
    importJob.reset();
    const std::string message = job->getResultMessage();
    const std::string name = importDisplayName(*job);
    const std::string destFolder = importTargetFolder(job->sourcePath, job->destName, job->isArchive);
    if (job->success) {
        // The end of the user's own action: once the scan is merged, the
        // library shows the imported game, whatever was chosen meanwhile.
        rescanWrittenGameFolder(destFolder, [this, destFolder, name] {
            // This runs after the method has returned, so it works from its own copies of the
            // folder and the name.
            pushToast("Imported '" + name + "' into Games/!", currentTheme().accentLight, 4.5);
            currentView = int32_t(MainView::Library);
            libraryFilter = int32_t(LibraryFilter::Installed);
            detailPageOpen = false;
            sidebarPadFocus = false;
            installedBarFocus = false;
            // games.back() below needs at least one entry.
            if (games.empty()) return;
            // The imported entry is the one whose folder is the destination.
            const GameEntry* pick = findGamesFolderEntry(destFolder);
            if (!pick) pick = &games.back();
            selectGame(pick->id);
            scrollToSelection = true;
        });
        importSourceBuffer.clear();
        importFolderBuffer.clear();
        // The view changes at once, before the scan has ended; the callback above sets it again
        // when the game is there.
        currentView = int32_t(MainView::Library);
        libraryFilter = int32_t(LibraryFilter::Installed);
        detailPageOpen = false;
        sidebarPadFocus = false;
        installedBarFocus = false;
        if (addGameModalOpen) addGameModalCloseRequest = true;
        return;
    }
    // The import has taken away the folder it made; an entry a rescan made
    // for it meanwhile (one the user asked for) goes too.
    const GameEntry* made = job->targetExisted ? nullptr : findGamesFolderEntry(destFolder);
    // An entry older than the import is kept. With a job started at 1000, an entry added at 1000
    // or 1005 is removed and one added at 990 stays. A target that existed before the import
    // leaves the pointer null, so nothing is removed.
    if (made && made->addedEpoch >= job->startedEpoch) {
        // The id is copied because the pointer looks into games and no longer names this entry
        // after the erase.
        const std::string id = made->id;
        games.erase(games.begin() + (made - games.data()));
        if (selectedGameId == id) selectedGameId.clear();
        persistAll();
    }
    const std::string leftFolder = job->getLeftFolderError();
    // Only an import that did not succeed gets here, so a cancel that came too late is reported as
    // a success above.
    if (job->cancelRequested) {
        if (leftFolder.empty()) pushToast("Import cancelled: " + name, toast::kAmber, 3.6);
        else pushToast("Import cancelled, but " + leftFolder, toast::kRed, 8.0);
    } else {
        pushToast("Import failed: " + (message.empty() ? std::string("Unknown error") : message), toast::kRed, 6.0);
    }
    // The watch looked away from the folder while it was written.
    postWatchBaseline();
}

}  // namespace ql
