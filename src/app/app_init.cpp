// Construction, start-up sequence, save and shutdown of the application.
#include "app/app.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "library/layout.h"
#include "library/library_file.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/import.h"
#include "sources/scanner.h"
#include "sources/steam_shortcuts.h"
#include "sources/write_gate.h"
#include "stores/storefronts.h"
#include "app/embedded_icon.h"
#include "app/startup_steps.h"

namespace ql {

QuillonApp::QuillonApp() = default;

QuillonApp::~QuillonApp() = default;

namespace {

bool isAppEntry(const GameEntry& e) { return e.isAppImage || e.sourceStore == "flatpak"; }

std::string glString(unsigned int name) {
    if (!SDL_GL_GetCurrentContext()) return {};
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? std::string(s) : std::string();
}

void setWindowIconFromPng(SDL_Window* window) {
    if (!window) return;
    int w = 0, h = 0;
    unsigned char* px = decodeImageRGBA(embeddedIconPng(), embeddedIconPngSize(), 0, w, h);
    if (!px) return;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(px, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
    freeDecodedImage(px);
}

}  // namespace

void QuillonApp::init(SDL_Window* windowIn, bool smoke) { initAt(windowIn, smoke, getPortableRoot()); }

void QuillonApp::initAt(SDL_Window* windowIn, bool smoke, const std::string& root) {
    StartupTimer timer;
    window = windowIn;
    smokeTest = smoke;
    rootDir = root;

    logoTexture = textures.loadFromMemory(embeddedIconPng(), embeddedIconPngSize());
    setWindowIconFromPng(window);

    ensurePortableLayout(rootDir, config);
    const LibraryRead read = readLibrary(rootDir, config, games);
    ensureDefaultEmulators(config);
    applyTheme();
    timer.mark("load");
    if (read.writable()) {
        if (!read.message.empty()) pushToast(read.message, toast::kAmber, 12.0);
        startLibraryWriter();
    } else {
        // Nothing may save over a file not read whole. One that cannot be
        // read now is tried again for a moment off this thread.
        libraryReadOnly = true;
        libraryReadOnlyMessage = read.message;
        if (read.status == LibraryReadStatus::Unreadable) postLibraryRead();
        else pushToast(read.message, toast::kAmber, 12.0);
    }
    timer.mark("save-texts");

    gpu = detectHostGpu(glString(GL_VENDOR), glString(GL_RENDERER));
    customUpscalerPacks = listCustomUpscalerPacks(rootDir);
    editBuffers.steamGridDbApiKey = config.steamGridDbApiKey;
    editBuffers.saveSyncDir = config.saveSyncDir;

    gamepad.init(rootDir);
    metadata.start();
    refreshProtons(false);

    // Before any scan of the games folder, on the tick worker. The watch's
    // listings (a worker of their own) pass over the marked folders it undoes.
    postInterruptedImportCleanUp();
    // The start-up scan runs on the tick worker (the first frame does not
    // wait for it); what needs the scanned library follows when it is back.
    // A library still being read gets its scan once it is in.
    if (!libraryReadOnly) startLibraryWork();
    timer.mark("scanners");

    // The watch's first listing of every game folder runs on the watch's
    // worker, beside the start-up scan.
    postWatchBaseline();
    timer.mark("signature");

    if (!smokeTest) {
        if (config.checkUpdatesOnStartup) metadata.requestUpdateCheck();
        const SteamArtworkSyncResult art = syncLumaroSteamArtwork(rootDir, false, {});
        if (art.copied > 0)
            pushToast("Auto-synced Lumaro artwork into Steam (Grid, Hero, Banner, Logo & Icon)!",
                      currentTheme().accentLight, 5.5);
    }
    chooseStartupSelection();
    startupChosenFilter = libraryFilter;
    startupChosenId = selectedGameId;
    timer.finish();
}

void QuillonApp::startLibraryWriter() {
    libraryReadOnly = false;
    libraryReadOnlyMessage.clear();
    librarySaver.start(rootDir);
    librarySaver.prime(games);
    // Side files of saves cut short are never read; left there they block saving.
    for (int n = 1; n <= kSaveSideFiles; ++n) removeFileNoFollow(rootDir + "\\" + saveSideFileName(n));
    const std::string failedRecord = rootDir + "\\" + failedSaveRecordName();
    const std::string failed = readFailedSaveRecord(rootDir);
    if (!failed.empty()) {
        pushToast(failed, toast::kAmber, 12.0);
        removeFileNoFollow(failedRecord);
    }
}

void QuillonApp::startLibraryWork() {
    if (config.autoScanOnStartup) postStartupScan();
    else if (!smokeTest && config.autoFetchMetadata) queueStartupMetadata();
}

// A short wait between reads of a file another program holds, and how long
// they go on before the library is left read-only.
constexpr int kLibraryReadRetryMs = 100;
constexpr int kLibraryReadPatienceMs = 2000;

void QuillonApp::postLibraryRead() {
    libraryReadInFlight = true;
    tickWork.post([this, root = rootDir]() -> BackgroundWork::Apply {
        auto readConfig = std::make_shared<LauncherConfig>();
        auto readGames = std::make_shared<std::vector<GameEntry>>();
        LibraryRead read;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLibraryReadPatienceMs);
        for (;;) {
            *readConfig = LauncherConfig();
            readGames->clear();
            read = readLibrary(root, *readConfig, *readGames);
            if (read.status != LibraryReadStatus::Unreadable || std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(kLibraryReadRetryMs));
        }
        return [this, read, readConfig, readGames] {
            finishLibraryRead(read, std::move(*readConfig), std::move(*readGames));
        };
    });
}

void QuillonApp::retryLibraryRead() {
    if (!libraryReadOnly || libraryReadInFlight) return;
    postLibraryRead();
}

void QuillonApp::finishLibraryRead(const LibraryRead& read, LauncherConfig&& readConfig,
                                   std::vector<GameEntry>&& readGames) {
    libraryReadInFlight = false;
    if (!read.writable()) {
        libraryReadOnlyMessage = read.message;
        pushToast(read.message, toast::kAmber, 12.0);
        return;
    }
    if (read.status == LibraryReadStatus::Loaded) {
        // The file wins over what was changed while it could not be read.
        config = std::move(readConfig);
        games = std::move(readGames);
        ensurePortableLayout(rootDir, config);
        ensureDefaultEmulators(config);
        applyTheme();
        editBuffers.steamGridDbApiKey = config.steamGridDbApiKey;
        editBuffers.saveSyncDir = config.saveSyncDir;
        selectGame({});
        detailPageOpen = false;
        refreshProtons(false);
        postWatchBaseline();
    }
    if (!read.message.empty()) pushToast(read.message, toast::kAmber, 12.0);
    startLibraryWriter();
    startLibraryWork();
    chooseStartupSelection();
}

void QuillonApp::queueStartupMetadata() {
    for (const auto& e : games) {
        if (e.missing) continue;
        const bool needsTier = config.fetchProtonDb && e.steamAppId > 0 && e.protonDbTier.empty();
        const bool noCover = e.coverRel.empty() && e.hostCoverPath.empty();
        if (needsTier || noCover || !e.metadataFetched) queueMetadataForGame(e, false, "");
    }
}

void QuillonApp::chooseStartupSelection() {
    // First filter and selection.
    if (games.empty()) {
        libraryFilter = int32_t(LibraryFilter::Installed);
        return;
    }
    bool visibleSteam = false;
    for (const auto& e : games)
        if (e.isSteamGame && !e.hidden && !e.missing) visibleSteam = true;
    libraryFilter = int32_t(visibleSteam ? LibraryFilter::Steam : LibraryFilter::Installed);
    if (selectedGameId.empty()) {
        for (const auto& e : games) {
            if (e.hidden || e.missing) continue;
            const bool fits = visibleSteam ? e.isSteamGame
                                           : (!e.isSteamGame && !isAppEntry(e) &&
                                              !isOtherLauncherStore(e.sourceStore) && e.sourceStore != "rom");
            if (fits) {
                selectGame(e.id);
                break;
            }
        }
    }
    if (selectedGameId.empty()) {
        for (const auto& e : games) {
            if (!e.hidden && !e.missing) {
                selectGame(e.id);
                break;
            }
        }
    }
}

void QuillonApp::postStartupScan() {
    ScanRequest request;
    request.kind = ScanKind::Startup;
    requestScan(std::move(request));
}

void QuillonApp::postInterruptedImportCleanUp() {
    const std::string gamesDir = joinPathText(rootDir, config.gamesFolderRel);
    tickWork.post([this, gamesDir, stop = tickWork.cancelToken()]() -> BackgroundWork::Apply {
        removeLeftoverImportTempDirs();
        std::vector<InterruptedImport> found = cleanUpInterruptedImports(gamesDir, stop);
        return [this, found = std::move(found)] {
            for (const InterruptedImport& f : found) {
                const std::string folder = config.gamesFolderRel + "/" + f.folderName;
                if (!f.error.empty())
                    pushToast("An import into " + folder + " did not finish, and " + folder +
                                  " could not be cleaned up: " + f.error,
                              toast::kRed, 8.0);
                else if (!f.folderRemoved)
                    pushToast(folder + " may be incomplete: an import into it did not finish.", toast::kAmber, 8.0);
            }
        };
    });
}

void QuillonApp::finishStartupScan(const ScanTotals& totals) {
    const int added = totals.added;
    const std::string& firstTitle = totals.firstAddedTitle;
    // The entries the scan changed were handed to the writer with its result.
    if (added == 1)
        pushToast("Detected: " + firstTitle, currentTheme().accentLight, 4.2);
    else if (added > 1)
        pushToast("Detected " + std::to_string(added) + " new games, ROMs & apps", currentTheme().accentLight, 4.2);
    if (!smokeTest && config.autoFetchMetadata) queueStartupMetadata();
    // Entries the scan marked missing or found first can change the choice,
    // but only while the choice is still the launcher's own: what the user
    // picked meanwhile, or a detail page open on a game now missing, stays.
    const bool userChose = libraryFilter != startupChosenFilter || selectedGameId != startupChosenId ||
                           detailPageOpen || currentView != int32_t(MainView::Library);
    if (userChose) return;
    const GameEntry* selected = selectedGameId.empty() ? nullptr : findGameById(selectedGameId);
    if (!selected || selected->missing) {
        selectedGameId.clear();
        chooseStartupSelection();
    }
}

bool QuillonApp::hasDetachedWorkers() const {
    return (importJob && !importJob->done) || metadata.hasDetachedWorker();
}

namespace {

// Share of a frame's tick the saver's check of the entries fills up to: a
// tick that applied a result or copied for a scan leaves it less.
constexpr double kSaveSweepBudgetMs = 1.0;
constexpr double kSaveSweepLeastMs = 0.1;

}  // namespace

void QuillonApp::persist(const GameEntry& changed) { persistEntries({&changed}); }

void QuillonApp::persistSettings() { persistEntries({}); }

void QuillonApp::persistAll() { librarySaver.saveAll(config, games); }

void QuillonApp::persistEntries(const std::vector<const GameEntry*>& changed) {
    librarySaver.save(config, games, changed);
}

void QuillonApp::reportFailedFinalSave() {
    // Never a box that holds up the exit: stderr now, and the next start
    // shows the record when one can be written.
    const std::string text = "The last changes could not be saved to lumaro.json when Lumaro closed "
                             "(locked by another program, or the disk is full?).";
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    writeFailedSaveRecord(rootDir, text);
}

bool QuillonApp::waitForSaves() {
    librarySaver.sweep(config, games, 0);
    return librarySaver.flush();
}

void QuillonApp::tickLibrarySaves() {
    const double tickSoFarMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tickStartedAt).count();
    librarySaver.sweep(config, games, std::max(kSaveSweepLeastMs, kSaveSweepBudgetMs - tickSoFarMs));
    const uint64_t runs = librarySaver.failureRuns();
    if (runs == saveFailureRunsShown) return;
    // One notice per run of failures, not one per edit.
    saveFailureRunsShown = runs;
    pushToast("Could not save lumaro.json (locked by another program, or the disk is full?). "
              "Your changes are kept and saving is tried again in a moment.",
              toast::kAmber, 8.0);
}

void QuillonApp::shutdown() {
    // The final state goes to the writer before anything else: a quit that
    // seems to hang on a worker and is then killed keeps every edit.
    librarySaver.saveAll(config, games);
    tickWork.stop();
    watchWork.stop();
    padBrowserWork.stop();
    inputMapper.stop();
    // An import is not waited for: its marker lets the next start undo a
    // copy the program's end cuts off.
    if (importJob) importJob->cancelRequested = true;
    if (!installerGateFolder.empty()) endFolderWrite(installerGateFolder);
    installerGateFolder.clear();
    metadata.stop();
    if (runningProcess.running) closeProcessHandle(runningProcess);
    gamepad.shutdown();
    // What the workers' ends changed, then the wait for the disk (a write
    // under way is finished, then the newest state written).
    librarySaver.saveAll(config, games);
    if (!librarySaver.stop()) reportFailedFinalSave();
    textures.clearAll();
    if (logoTexture.textureId != 0) {
        GLuint tex = logoTexture.textureId;
        glDeleteTextures(1, &tex);
        logoTexture = {};
    }
}

}  // namespace ql
